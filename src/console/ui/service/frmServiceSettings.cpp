/*
 * A dialog for the scheduler service's settings (log folder, start delay, check interval and list
 * refresh interval) and for its install, settings change or removal. ServiceSettingsInit has to
 * run first: it refreshes the service status, which the constructor reads to fill the operation
 * list. The constructor throws for any status it does not handle. Zapisz runs save, which either
 * sets status 2 and writes nothing, or checks the values on a scratch settings object, writes them
 * to the application's settings and file, and sets status 5. A failed save is shown and leaves the
 * dialog open.
 */
#include "console/ui/service/frmServiceSettings.h"

#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/service/uServiceStatus.h"
#include "console/ui/bars/PlainFormBar.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/dialogs/uSimpleDialogGui.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/widgets/ImageListBox.h"
#include "db/Trace.h"
#include "platform/Elevation.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Null means the platform's elevation check is used.
TElevationCheck FElevationCheck = nullptr;

// The combo shows these texts, but save tells the operations apart by index, not by text.
const QString InstallItem = QStringLiteral("Instalacja usługi DurazovaSynSrv w harmonogramie zadań");
const QString ChangeItem = QStringLiteral("Zmiana ustawień usługi DurazovaSynSrv w harmonogramie zadań");
const QString UninstallItem = QStringLiteral("Deinstalacja usługi DurazovaSynSrv z harmonogramu zadań");

// A right-aligned field of at most three characters. For example, "-5" passes the validator and
// "12a" does not.
QLineEdit* NumberField(QWidget* Parent, const char* Name)
{
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    // three places of a digit or a sign, as the field's mask allows
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+\\- ]{0,3}")), edit));
    edit->setMaxLength(3);
    edit->setAlignment(Qt::AlignRight);
    edit->setMaximumWidth(60);
    return edit;
}

// Surrounding spaces are trimmed, so " 45" gives 45. An empty field or "1-2" raises ESynError
// naming the text, and acFORM_POSTExecute shows that error.
int FieldNumber(const QLineEdit* Field)
{
    const QString text = Field->text().trimmed();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw ESynError(QStringLiteral("'%1' nie jest liczbą całkowitą").arg(text));
    return value;
}

bool IsAppElevated()
{
    return FElevationCheck ? FElevationCheck() : platform::IsProcessElevated();
}

} // namespace

// Passing nullptr brings back the platform check, because IsAppElevated tests the pointer for
// null.
void SetServiceSettingsElevation(TElevationCheck Check)
{
    FElevationCheck = Check;
}

bool ServiceSettingsInit()
{
    // The status is read afresh here, and the constructor relies on it being current.
    CheckServiceStatus();
    switch (ServiceStatus()) {
    // Status 0 means the status could not be checked.
    case 0:
        Komunikat(QString(), QStringLiteral("Błąd sprawdzenia statusu usługi harmonogramu zadań !"),
                  QStringLiteral("I"), 1);
        return false;
    // Status 5, for which the dialog offers a change of settings, opens without elevated rights.
    case 5:
        return true;
    default:
        // Every other status offers only installation, which needs elevated rights.
        if (IsAppElevated())
            return true;
        Komunikat(QString(),
                  QStringLiteral("Usługa harmonogramu zadań nie jest jeszcze zainstalowana !\r\n"
                                 " Do jej instalacji potrzebne są prawa administratora"),
                  QStringLiteral("I"), 1);
        return false;
    }
}

TServiceSettings::TServiceSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ServiceSettings"));
    setWindowTitle(QStringLiteral("KONFIGURACJA USTAWIEŃ USŁUGI  ROREDOZEZADIVODEV"));

    auto* folderGroup = new QGroupBox(
        QStringLiteral("L O K A L I Z A C J A  F O L D E R U   D O  Z A P I S Ó W   P L I K Ó W   L O G Ó W"), this);
    edServiceLogFolder = new QLineEdit(folderGroup);
    edServiceLogFolder->setObjectName(QStringLiteral("edServiceLogFolder"));
    btnServiceLogFolder = new QPushButton(QStringLiteral("..."), folderGroup);
    btnServiceLogFolder->setObjectName(QStringLiteral("btnServiceLogFolder"));
    // Not auto-default, so the button does not become the dialog's default button when it takes
    // focus.
    btnServiceLogFolder->setAutoDefault(false);
    btnServiceLogFolder->setFixedWidth(32);
    auto* folderLayout = new QHBoxLayout(folderGroup);
    folderLayout->addWidget(edServiceLogFolder);
    folderLayout->addWidget(btnServiceLogFolder);

    auto* numbersGroup = new QGroupBox(
        QStringLiteral("U S Ł U G A   H A R M O N O G R A M U   Z A D A Ń   D U R A Z O V A S Y N S R V"), this);
    edServiceStartDelay = NumberField(numbersGroup, "edServiceStartDelay");
    edServiceInterval = NumberField(numbersGroup, "edServiceInterval");
    edServiceRefreshInterval = NumberField(numbersGroup, "edServiceRefreshInterval");
    auto* numbers = new QGridLayout(numbersGroup);
    // Each row is a label, a field and a unit. The labels are UTF-8 because of their Polish
    // letters, while the units are plain Latin-1.
    const struct {
        const char* label;
        QLineEdit* field;
        const char* unit;
    } rows[] = {
        {"Opóźnienie połączenia z bazą danych po uruchomieniu usługi ", edServiceStartDelay, "sec"},
        {"Odstęp czasu między kolejnymi sprawdzeniami zadań do wykonania", edServiceInterval, "sec"},
        {"Odstęp czasu dla odświeżania listy zadań dedykowanych usłudze", edServiceRefreshInterval, "min"},
    };
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(QString::fromUtf8(r.label), numbersGroup);
        label->setBuddy(r.field);
        numbers->addWidget(label, row, 0);
        numbers->addWidget(r.field, row, 1);
        numbers->addWidget(new QLabel(QString::fromLatin1(r.unit), numbersGroup), row, 2);
        ++row;
    }
    // The label column takes the spare width, which keeps the narrow fields and units at the
    // right.
    numbers->setColumnStretch(0, 1);

    auto* operationGroup = new QGroupBox(QStringLiteral("I N S T A L O W A N I E   /   D E I N S T A L O W A N I E   "
                                                        "U S Ł U G I   S Y S T E M O W E J"),
                                         this);
    cbOperationType = new QComboBox(operationGroup);
    cbOperationType->setObjectName(QStringLiteral("cbOperationType"));
    auto* operationLayout = new QHBoxLayout(operationGroup);
    operationLayout->addWidget(cbOperationType);

    acFORM_POST = new QAction(QStringLiteral("Zapisz"), this);
    acFORM_POST->setObjectName(QStringLiteral("acFORM_POST"));
    acFORM_CANCEL = new QAction(QStringLiteral("Porzuć"), this);
    acFORM_CANCEL->setObjectName(QStringLiteral("acFORM_CANCEL"));
    connect(acFORM_POST, &QAction::triggered, this, &TServiceSettings::acFORM_POSTExecute);
    connect(acFORM_CANCEL, &QAction::triggered, this, &TServiceSettings::acFORM_CANCELExecute);
    connect(btnServiceLogFolder, &QPushButton::clicked, this, &TServiceSettings::SelectLogFolder);

    FormBTN = CreateSimpleDialogBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folderGroup);
    layout->addWidget(numbersGroup);
    layout->addWidget(operationGroup);
    layout->addStretch();
    layout->addWidget(FormBTN->parentWidget()); // the bar's panel
    // This is the starting size; the layout may still enlarge it.
    resize(620, 330);

    try {
        // what other consoles and programs saved since this one started
        AppSettings().RefreshDocument();
    } catch (const ESynError&) {
        // the window shows the settings as this console holds them; its save says why it cannot write
        db::TraceError("TServiceSettings");
    }
    TSettings& s = AppSettings();
    edServiceLogFolder->setText(s.ServiceLogFolder());
    edServiceStartDelay->setText(QString::number(s.ServiceStartDelay()));
    // The interval is stored in milliseconds and shown in seconds by integer division: 30000 shows
    // 30 and 1500 shows 1.
    edServiceInterval->setText(QString::number(s.ServiceIntervalMs() / 1000));
    // The refresh interval is stored in seconds and shown in minutes: 600 shows 10.
    edServiceRefreshInterval->setText(QString::number(s.ServiceRefreshInterval() / 60));

    // Statuses 1 to 4 and 6 offer only installation. Status 5 offers a settings change and, with
    // elevated rights, removal. Any other status, such as 0 when ServiceSettingsInit was skipped
    // or failed, throws.
    switch (ServiceStatus()) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
        cbOperationType->addItem(InstallItem);
        break;
    case 5:
        cbOperationType->addItem(ChangeItem);
        if (IsAppElevated())
            cbOperationType->addItem(UninstallItem);
        break;
    default:
        throw ESynError(QStringLiteral("Procedura ServiceSettingsInit nie była wykonana !"));
    }
    cbOperationType->setCurrentIndex(0);
    // With a single item there is nothing to choose, so the combo is disabled.
    cbOperationType->setEnabled(cbOperationType->count() > 1);
}

void TServiceSettings::save()
{
    // Index 1 exists only as the removal item, so choosing it writes none of the typed values.
    if (cbOperationType->currentIndex() == 1) {
        SetServiceStatus(2);
        return;
    }
    const QString folder = edServiceLogFolder->text();
    const int startDelay = FieldNumber(edServiceStartDelay);
    const int interval = FieldNumber(edServiceInterval);
    // Minutes typed are stored as seconds: 10 gives 600.
    const int refresh = FieldNumber(edServiceRefreshInterval) * 60;
    {
        // the setters' own checks on a scratch copy first: a refused value leaves the
        // process's settings as they were
        TSettings scratch{QString()};
        scratch.SetServiceLogFolder(folder);
        scratch.SetServiceStartDelay(startDelay);
        scratch.SetServiceIntervalSeconds(interval);
        scratch.SetServiceRefreshInterval(refresh);
    }
    TSettings& s = AppSettings();
    const TSettingKey keys[] = {SettingKey::LogFolder, SettingKey::StartDelay, SettingKey::Interval,
                                SettingKey::RefreshInterval};
    // The raw stored strings of the four keys are kept, so that a failed write can put them back
    // exactly.
    QStringList stored;
    for (const TSettingKey& key : keys)
        stored << s.XmlConfig().GetValue(key, QString());
    s.SetServiceLogFolder(folder);
    s.SetServiceStartDelay(startDelay);
    s.SetServiceIntervalSeconds(interval);
    s.SetServiceRefreshInterval(refresh);
    try {
        s.Save();
    } catch (const std::exception&) {
        // the settings in memory stay those of the file, so no later save of another window
        // writes these; the dialog keeps what was typed
        for (qsizetype i = 0; i < stored.size(); ++i)
            s.XmlConfig().SetValue(keys[i], stored[i]);
        // The error is rethrown for acFORM_POSTExecute to show.
        throw;
    }
    // After a good write the status is set to 5, unless it already is 5.
    if (ServiceStatus() != 5)
        SetServiceStatus(5);
}

// A failure is shown and the dialog stays open; accept runs only after save returns normally.
void TServiceSettings::acFORM_POSTExecute()
{
    try {
        save();
    } catch (const std::exception& e) {
        Komunikat(windowTitle(), ExceptionMessage(e), QStringLiteral("L"), 1);
        return;
    }
    accept();
}

void TServiceSettings::acFORM_CANCELExecute()
{
    reject();
}

// The chooser starts at the folder typed in the field. The first selected path replaces the text,
// and a cancel leaves the text as it was.
void TServiceSettings::SelectLogFolder()
{
    QFileDialog dialog(this, QStringLiteral("OKREŚ FOLDER W KTÓRYM BĘDĄ ZAPSYWANE PLIKI LOGÓW"),
                       edServiceLogFolder->text());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (ExecModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edServiceLogFolder->setText(dialog.selectedFiles().first());
}

bool TServiceSettings::FormKeyDown(QKeyEvent* Event)
{
    return DataFormKeyDown(
        Event->key(), focusWidget(), [this] { focusNextChild(); },
        [this] { RunFormAction(this, QStringLiteral("acFORM_CANCEL")); },
        [this] { RunFormAction(this, QStringLiteral("acFORM_POST")); });
}

void TServiceSettings::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // owned by the application: its place is the main window's all the same
    CentreOnOwner(this, parentWidget() ? parentWidget()->window() : ApplicationMainWindow());
}

// Keys that FormKeyDown does not handle get QDialog's default handling.
void TServiceSettings::keyPressEvent(QKeyEvent* Event)
{
    if (!FormKeyDown(Event))
        QDialog::keyPressEvent(Event);
}
