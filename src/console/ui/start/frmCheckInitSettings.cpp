/*
 * A first-run dialog that asks where the user database server and its USERS.GDB folder are,
 * connects with what was entered, and saves it to the settings. On construction it imports the
 * registry values when no config file exists yet, then fills its fields from the settings. The
 * folder button reads the host, folder and server type from a chosen DURAZOVA installation.
 * "Zatwierdź" writes the fields into the settings, tries the connection, and saves and closes only
 * when that connection succeeds. GetNewInitSettings runs the dialog modally and publishes it in
 * App() while it is open.
 */
#include "console/ui/start/frmCheckInitSettings.h"

#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/base/SettingsReg.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/start/SettingsDurazova.h"
#include "console/core/start/SettingsFrm.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MiscToolsGui.h"
#include "db/Trace.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

void SplitUsersPath(const QString& UsersPath, QString& HostName, QString& Folder)
{
    QString path = UsersPath;
    const qsizetype at = path.toUpper().indexOf(QStringLiteral("USERS.GDB"));
    if (at >= 0)
        path = path.left(at > 0 ? at - 1 : 0);
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? QString() : path.left(colon);
    // A path with no colon, or a one-letter part before the first colon (a drive letter), is local
    // and stays whole.
    if (colon < 0 || host.size() == 1) {
        HostName = QStringLiteral("localhost");
        Folder = path;
    } else {
        HostName = host;
        Folder = path.mid(colon + 1);
    }
}

TFCheckInitSettings::TFCheckInitSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FCheckInitSettings"));
    setWindowTitle(QStringLiteral("Lokalizacja bazy danych użytkowników"));
    auto* info = new QPlainTextEdit(this);
    info->setReadOnly(true);
    // Disabled as well as read-only, so the explanation takes no focus or typing.
    info->setEnabled(false);
    info->setPlainText(QStringList{
        QStringLiteral("Wystąpił problem z lokalizacją bazy danych użytkowników. "),
        QStringLiteral("Może być to spowodowane błędną konfiguracją bądź brakiem dostępu do serwera bazy danych."),
        QString(),
        QStringLiteral("1.Błędna konfiguracja dostępu"),
        QStringLiteral("Sprawdź, czy poniższe dane dostępowe są poprawne."),
        QStringLiteral("Wypełnij je poprawnie bądź wskaż lokalizację folderu z instalacją DURAZOVA.ERP - ustawienia "
                       "zostaną poprane z konfiguracji systemu."),
        QString(),
        QStringLiteral("2. Brak dostępu do serwera bazy danych"),
        QStringLiteral("Sprawdź swoje połączenie sieciowe. "),
        QStringLiteral("Sprawdź poprawność konfiguracji i działania serwera."),
    }
                           .join(QLatin1Char('\n')));

    edServerType = new QComboBox(this);
    edServerType->setObjectName(QStringLiteral("edServerType"));
    edServerType->addItems({QStringLiteral("Windows"), QStringLiteral("Linux")});
    edHostName = new QLineEdit(this);
    edHostName->setObjectName(QStringLiteral("edHostName"));
    edPathToUsers = new QLineEdit(this);
    edPathToUsers->setObjectName(QStringLiteral("edPathToUsers"));
    edPathToDurazova = new QLineEdit(this);
    edPathToDurazova->setObjectName(QStringLiteral("edPathToDurazova"));
    edPathToDurazova->setReadOnly(true);
    // room for a whole path beside the long captions
    for (QLineEdit* edit : {edHostName, edPathToUsers, edPathToDurazova})
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 48);
    btnFolder = new QPushButton(QStringLiteral("Wskaż folder zawierający instalację DURAZOVA.ERP"), this);
    btnPost = new QPushButton(QStringLiteral("Zatwierdź"), this);
    btnPost->setObjectName(QStringLiteral("acFORM_POST"));
    btnCancel = new QPushButton(QStringLiteral("Porzuć"), this);
    btnCancel->setObjectName(QStringLiteral("acFORM_CANCEL"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Rodzaj serwera"), edServerType);
    form->addRow(QStringLiteral("Serwer bazy danych"), edHostName);
    form->addRow(QStringLiteral("Folder zawierający plik bazy danych użytkowników (USERS.GDB)"), edPathToUsers);
    auto* durazova = new QHBoxLayout;
    durazova->addWidget(edPathToDurazova);
    durazova->addWidget(btnFolder);
    form->addRow(durazova);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPost);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(btnFolder, &QPushButton::clicked, this, &TFCheckInitSettings::SelectDurazovaFolder);
    connect(btnPost, &QPushButton::clicked, this, &TFCheckInitSettings::acFORM_POSTExecute);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The registry import has to run before the fields are read below, so the fields show the
    // imported values on a first run.
    if (!QFileInfo::exists(AppSettings().ConfigFile()))
        CheckRegistrySettings();
    TSettings& s = AppSettings();
    edServerType->setCurrentIndex(s.ServerType() == stLinux ? 1 : 0);
    edHostName->setText(s.HostName());
    edPathToUsers->setText(s.PathToUsers());
    edPathToDurazova->setText(s.PathToDurazova());
}

void TFCheckInitSettings::CheckRegistrySettings()
{
    try {
        TSettingsReg reg;
        // An empty users path in the registry means there is nothing to import, and settings.xml
        // is left unwritten.
        if (reg.PathToUsers().isEmpty())
            return;
        TSettings& s = AppSettings();
        s.SetServerType(reg.ServerType());
        s.SetHostName(reg.HostName());
        s.SetPathToUsers(reg.PathToUsers());
        s.SetPathToBackup(reg.PathToBackup());
        // Saved at once, so the import happens only once: the next run finds the config file.
        s.Save();
    } catch (const std::exception&) {
        // nothing imported: the fields show the settings as they were
        db::TraceError("TFCheckInitSettings::CheckRegistrySettings");
    }
}

void TFCheckInitSettings::SelectDurazovaFolder()
{
    const QString folder = SelectDir();
    // An empty result from the folder choice leaves everything as it was.
    if (folder.isEmpty())
        return;
    // The folder is accepted only if it holds the system's boot settings file; otherwise only a
    // message is shown.
    if (!QFileInfo::exists(QDir(folder).filePath(BOOT_FILE_NAME))) {
        Komunikat(windowTitle(), QStringLiteral("W wybranym folderze brak pliku ustawień systemu DURAZOVA"),
                  QStringLiteral("L"), 1);
        return;
    }
    LogAndGoOn(
        [&] {
            // The steps run in order. If one throws, the fields already set keep their new text
            // and the error is shown in the message dialog.
            SetConfigDir(folder);
            edPathToDurazova->setText(folder);
            QString host, path;
            SplitUsersPath(GetPathToUsers(true), host, path);
            edHostName->setText(host);
            edPathToUsers->setText(path);
            LoadBootSettings();
            edServerType->setCurrentIndex(BootSettings().SERVER_LINUX_ON != 0 ? 1 : 0);
        },
        [this](const std::exception& e) { Komunikat(windowTitle(), PostErrorText(e), QStringLiteral("L"), 1); });
}

// Example: a message "Błąd bazy USERS: \r\nX" becomes that prefix, then the sentence, then "X".
// Any other message gets the sentence in front of it.
QString PostErrorText(const std::exception& E)
{
    // the server's own text is often English: one Polish sentence says what failed
    const QString prefix = QStringLiteral("Błąd bazy USERS: \r\n");
    const QString sentence =
        QStringLiteral("Nie udało się połączyć z bazą danych użytkowników na wskazanym serwerze i w folderze.\r\n");
    const QString text = ExceptionMessage(E);
    return text.startsWith(prefix) ? prefix + sentence + text.mid(prefix.size()) : sentence + text;
}

void TFCheckInitSettings::acFORM_POSTExecute()
{
    // The fields go into the in-memory settings before the connection is tried, and they stay
    // there even if it fails. The file is written only after a successful connection.
    TSettings& s = AppSettings();
    s.SetServerType(edServerType->currentIndex() == 1 ? stLinux : stWindows);
    s.SetHostName(edHostName->text());
    s.SetPathToUsers(edPathToUsers->text());
    s.SetPathToDurazova(edPathToDurazova->text());
    bool connected = false;
    LogAndGoOn(
        [&] {
            ConnectToUsersDB();
            connected = true;
        },
        [this](const std::exception& e) { Komunikat(windowTitle(), PostErrorText(e), QStringLiteral("L"), 1); });
    // A failed connection has already been reported; the dialog stays open so the values can be
    // corrected.
    if (!connected)
        return;
    // the connection stands; a refused save says its own reason and keeps the dialog for another try
    LogAndGoOn(
        [&] {
            s.Save();
            // accept() follows Save(), so a save that throws leaves the dialog open.
            accept();
        },
        [this](const std::exception& e) { Komunikat(windowTitle(), ExceptionMessage(e), QStringLiteral("L"), 1); });
}

bool GetNewInitSettings()
{
    // App().FCheckInitSettings points at this stack object only while it is shown modally. It is
    // cleared before the object is destroyed.
    TFCheckInitSettings dialog;
    App().FCheckInitSettings = &dialog;
    const bool ok = ExecModal(dialog) == QDialog::Accepted;
    App().FCheckInitSettings = nullptr;
    return ok;
}
