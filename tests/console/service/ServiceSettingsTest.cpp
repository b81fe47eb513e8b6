// The service dialog: who may open it, what it offers, and what its post writes and runs.
#include "console/ui/service/frmServiceSettings.h"

#include "common/XMLConf.h"
#include "console/support/FormBarFixture.h"
#include "console/support/ServiceFixture.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "support/Programs.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Read through Elevated(), which the fixture installs as the dialog's elevation check. A case sets
// it to act without elevation.
bool g_elevated = true;
bool Elevated()
{
    return g_elevated;
}

class ServiceSettingsTest : public ServiceInstallTest {
protected:
    void SetUp() override
    {
        ServiceInstallTest::SetUp();
        g_elevated = true;
        // The dialog asks this hook instead of querying the system's rights.
        SetServiceSettingsElevation(&Elevated);
    }
    void TearDown() override
    {
        // Removes the hook and any modal script, so later tests do not see this file's answers.
        SetServiceSettingsElevation(nullptr);
        SetModalScript({});
        ServiceInstallTest::TearDown();
    }
    // the settings file as another program reads it
    QString stored(const QString& Key)
    {
        TXMLConfig cfg(dir.file("settings.xml"), "CONFIG");
        return cfg.GetValue("Tarnivex\\SYN_SERVICE\\" + Key, "<none>");
    }
    // Seeds the host rows, then reruns the status check so the dialog built next reads the status
    // of those rows.
    std::unique_ptr<TServiceSettings> open(const QStringList& Rows)
    {
        seed(Rows);
        CheckServiceStatus();
        auto d = std::make_unique<TServiceSettings>();
        d->show();
        return d;
    }
    static QStringList items(const TServiceSettings& d)
    {
        QStringList out;
        for (int i = 0; i < d.cbOperationType->count(); ++i)
            out << d.cbOperationType->itemText(i);
        return out;
    }
};

const QString Install = "Instalacja usługi DurazovaSynSrv w harmonogramie zadań";
const QString Change = "Zmiana ustawień usługi DurazovaSynSrv w harmonogramie zadań";
const QString Uninstall = "Deinstalacja usługi DurazovaSynSrv z harmonogramu zadań";
// The expected texts of the operation items and of the message shown when opening is refused.
const QString NotInstalled = "Usługa harmonogramu zadań nie jest jeszcze zainstalowana !\r\n"
                             " Do jej instalacji potrzebne są prawa administratora";

// Only the row "SERVICE:ME" offers a change, plus an uninstall when elevated. Every other seeding,
// including an empty name, offers only the install. Without elevation, that install case refuses
// to open with one info message.
TEST_F(ServiceSettingsTest, WhoMayOpenItAndWhatItOffers)
{
    const struct {
        QStringList rows;
        bool elevated;
        bool opens;
        QString message;
        QStringList items;
    } cases[] = {
        {{}, true, true, "", {Install}},
        {{""}, true, true, "", {Install}},
        {{"ME"}, true, true, "", {Install}},
        {{"PC2"}, true, true, "", {Install}},
        {{"SERVICE:PC2"}, true, true, "", {Install}},
        {{"SERVICE:ME"}, true, true, "", {Change, Uninstall}},
        {{"SERVICE:ME"}, false, true, "", {Change}},
        {{}, false, false, NotInstalled, {Install}},
        {{"ME"}, false, false, NotInstalled, {Install}},
        {{"SERVICE:PC2"}, false, false, NotInstalled, {Install}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.join('|').toStdString() + (c.elevated ? " elevated" : ""));
        seed(c.rows);
        g_elevated = c.elevated;
        dialogs.calls.clear();
        EXPECT_EQ(ServiceSettingsInit(), c.opens);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.calls.isEmpty());
        } else {
            ASSERT_EQ(dialogs.calls.size(), 1);
            EXPECT_EQ(dialogs.calls[0].Text, c.message);
            EXPECT_EQ(dialogs.calls[0].Kind, "I");
            EXPECT_EQ(dialogs.calls[0].Buttons, 1);
        }
        // what it would offer, opened anyway
        TServiceSettings d;
        EXPECT_EQ(items(d), c.items);
        EXPECT_EQ(d.cbOperationType->currentIndex(), 0);
        EXPECT_EQ(d.cbOperationType->isEnabled(), c.items.size() > 1);
    }

    // an unreadable status: neither the check nor the dialog goes on
    dm->IBDBDurazovaA.detach();
    dialogs.calls.clear();
    EXPECT_FALSE(ServiceSettingsInit());
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Text, "Błąd sprawdzenia statusu usługi harmonogramu zadań !");
    EXPECT_EQ(dialogs.calls[0].Kind, "I");
    try {
        TServiceSettings d;
        ADD_FAILURE() << "opened without a status";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Procedura ServiceSettingsInit nie była wykonana !");
    }
}

TEST_F(ServiceSettingsTest, OpensCentredOnTheMainWindowThoughItDoesNotOwnItAndWholeOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    const QSize size(700, 500);
    struct Case {
        const char* name;
        bool shown;
        QPoint at;
        bool clamped; // centring would put a part of it off the screen
    };
    // Placed off the screen by 300 by 200, the main window would push a centred dialog off the
    // screen as well, so the dialog is moved to the screen's top-left.
    const Case cases[] = {
        {"on the main window", true, screen.center() - QPoint(size.width() / 2, size.height() / 2), false},
        {"the main window in a corner", true, screen.topLeft() + QPoint(-300, -200), true},
        {"the main window hidden: on the screen", false, screen.topLeft(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main.setGeometry(QRect(c.at, size));
        main.setVisible(c.shown);
        auto d = open({});
        // Centred on the main window yet without a parent.
        EXPECT_EQ(d->parentWidget(), nullptr);
        const QRect placed = d->frameGeometry();
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
        if (c.clamped)
            EXPECT_EQ(placed.topLeft(), screen.topLeft());
        else
            EXPECT_LE((placed.center() - (c.shown ? main.frameGeometry() : screen).center()).manhattanLength(), 2);
    }
}

// The refresh is stored in seconds and shown in whole minutes, rounded down: 3600 gives 60, 119
// gives 1 and 59 gives 0. The interval is shown in seconds as stored.
TEST_F(ServiceSettingsTest, FieldsShowTheSettingsInTheirUnits)
{
    const struct {
        int refreshSeconds;
        int intervalSeconds;
        QString refreshShown;
        QString intervalShown;
    } cases[] = {
        {3600, 60, "60", "60"},
        {119, 1, "1", "1"},
        {59, 999, "0", "999"},
    };
    testsupport::TempDir logs;
    for (const auto& c : cases) {
        TSettings& s = AppSettings();
        s.SetServiceRefreshInterval(c.refreshSeconds);
        s.SetServiceIntervalSeconds(c.intervalSeconds);
        s.SetServiceStartDelay(7);
        s.SetServiceLogFolder(logs.path());
        auto d = open({"ME"});
        EXPECT_EQ(d->edServiceRefreshInterval->text(), c.refreshShown);
        EXPECT_EQ(d->edServiceInterval->text(), c.intervalShown);
        EXPECT_EQ(d->edServiceStartDelay->text(), "7");
        EXPECT_EQ(d->edServiceLogFolder->text(), logs.path());
    }
}

TEST_F(ServiceSettingsTest, BadInputIsShownAndNothingIsWrittenOrRun)
{
    testsupport::TempDir logs;
    const struct {
        const char* field;
        QString text;
        QString error;
    } cases[] = {
        {"edServiceStartDelay", "", "'' nie jest liczbą całkowitą"},
        {"edServiceInterval", "  ", "'' nie jest liczbą całkowitą"},
        {"edServiceRefreshInterval", "", "'' nie jest liczbą całkowitą"},
        {"edServiceRefreshInterval", "-", "'-' nie jest liczbą całkowitą"},
        {"edServiceStartDelay", "-1",
         "Czas opóźnienia połączenia z bazą danych po uruchomieniu usługi musi być większy od zera"},
        {"edServiceInterval", "0",
         "Odstęp czasu między kolejnymi sprawdzeniami zadań do wykonania musi być większy od zera"},
        {"edServiceRefreshInterval", "0", "Odstęp czasu dla odświeżania listy zadań musi być większy od zera"},
        {"edServiceLogFolder", logs.file("missing"), "Folder \"" + logs.file("missing") + "\" nie istnieje"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.text.toStdString() + "'");
        auto d = open({"ME"});
        dialogs.calls.clear();
        // a good value in every other field, the case's own last: only it can be refused
        d->edServiceLogFolder->setText(logs.path());
        d->edServiceStartDelay->setText("5");
        d->edServiceInterval->setText("30");
        d->edServiceRefreshInterval->setText("2");
        // Field names are the widgets' object names, looked up at run time.
        d->findChild<QLineEdit*>(c.field)->setText(c.text);
        // F12 in a field posts the dialog.
        QTest::keyClick(d->edServiceStartDelay, Qt::Key_F12);

        ASSERT_EQ(dialogs.calls.size(), 1);
        EXPECT_EQ(dialogs.calls[0].Text, c.error);
        EXPECT_EQ(dialogs.calls[0].Kind, "L");
        EXPECT_EQ(dialogs.calls[0].Buttons, 1);
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(QFile::exists(dir.file("settings.xml")));
        // nor changed in memory, where a later save would write it
        EXPECT_NE(AppSettings().ServiceLogFolder(), logs.path());
        EXPECT_NE(AppSettings().ServiceIntervalMs(), 30000);
        EXPECT_TRUE(programCalls().isEmpty());
        EXPECT_EQ(settingsRows(), namedSorted({"ME"}));
    }
}

TEST_F(ServiceSettingsTest, PostSavesThenInstallsOrRemoves)
{
    testsupport::TempDir logs;
    {
        // a console host: the settings are saved and the service is installed in its place
        auto d = open({"ME", "PC2"});
        d->edServiceLogFolder->setText(logs.path());
        // Surrounding spaces are trimmed, so " 4 " is stored as 4.
        d->edServiceStartDelay->setText(" 4 ");
        d->edServiceInterval->setText("45");
        d->edServiceRefreshInterval->setText("3");
        QTest::keyClick(d->edServiceInterval, Qt::Key_F12);
        EXPECT_TRUE(dialogs.calls.isEmpty());
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(stored("LOG_FOLDER"), logs.path());
        EXPECT_EQ(stored("START_DELAY"), "4");
        EXPECT_EQ(stored("INTERVAL"), "45");
        // Three minutes are stored as 180 seconds.
        EXPECT_EQ(stored("REFRESH_INTERVAL"), "180");
        EXPECT_EQ(programCalls(), QStringList{"/INSTALL"});
        EXPECT_EQ(systemctl.calls(), QStringList{"start DurazovaSynSrv"});
        // This computer's plain row becomes its service row, and another computer's row stays.
        EXPECT_EQ(settingsRows(), namedSorted({"PC2", "SERVICE:ME"}));
        EXPECT_EQ(ServiceStatus(), 5);
    }
    {
        // installed here: a change of settings runs nothing
        QFile::remove(programDir.file("calls"));
        systemctl.clearCalls();
        auto d = open({"SERVICE:ME"});
        d->edServiceInterval->setText("50");
        d->acFORM_POST->trigger();
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(stored("INTERVAL"), "50");
        EXPECT_TRUE(programCalls().isEmpty());
        EXPECT_TRUE(systemctl.calls().isEmpty());
        EXPECT_EQ(settingsRows(), namedSorted({"SERVICE:ME"}));
    }
    {
        // the uninstall item removes the service and this computer's row and writes no setting
        auto d = open({"SERVICE:ME", "PC2"});
        // The second item is the uninstall, offered because the fixture is elevated. The invalid
        // interval typed next is neither checked nor written.
        d->cbOperationType->setCurrentIndex(1);
        d->edServiceInterval->setText("0");
        ASSERT_TRUE(clickBarItem(d->FormBTN, "Zapisz"));
        EXPECT_TRUE(dialogs.calls.isEmpty());
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(stored("INTERVAL"), "50");
        EXPECT_EQ(programCalls(), QStringList{"/UNINSTALL"});
        EXPECT_EQ(systemctl.calls(), QStringList{"stop DurazovaSynSrv"});
        EXPECT_EQ(settingsRows(), QStringList{"PC2"});
        EXPECT_EQ(ServiceStatus(), 2);
    }
}

TEST_F(ServiceSettingsTest, AFailedInstallKeepsTheDialogAndTheRows)
{
    const struct {
        int exitCode;
        QString message;
    } cases[] = {
        {1, "Instalacja usługi nie powiodła się. Kod zakończenia: 1"},
        {3, "Instalacja usługi nie powiodła się. Kod zakończenia: 3"},
        {2, "Instalacja usługi nie powiodła się. Sprawdź czy program DurazovaSynSrv.exe istnieje w katalogu: " +
                programDir.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        // The fixture's program will exit with this code. Code 2 gets a message that names the
        // program's folder instead of the code.
        exitWith(c.exitCode);
        systemctl.clearCalls();
        auto d = open({"ME"});
        dialogs.calls.clear();
        d->acFORM_POST->trigger();
        ASSERT_EQ(dialogs.calls.size(), 1);
        EXPECT_EQ(dialogs.calls[0].Text, c.message);
        EXPECT_EQ(dialogs.calls[0].Kind, "L");
        EXPECT_TRUE(d->isVisible());
        // A failed install never reaches systemctl, and the host rows keep the plain name.
        EXPECT_TRUE(systemctl.calls().isEmpty());
        EXPECT_EQ(settingsRows(), namedSorted({"ME"}));
        EXPECT_EQ(ServiceStatus(), 3);
    }
}

// The real service program on a machine whose systemctl refuses: the message says why.
TEST_F(ServiceSettingsTest, AFailedInstallSaysTheReasonTheSystemGave)
{
    const QString reason = "System has not been booted with systemd as init system (PID 1). Can't operate.";
    systemctl.refuse("daemon-reload", reason);
    testsupport::TempDir units;
    testsupport::installProgram(programDir.path(), "DurazovaSynSrv");
    testsupport::writeSettings(programDir.path(), programDir.path());
    TXMLConfig cfg(programDir.file("settings.xml"), "CONFIG");
    // Unit files go to a temporary folder, so the real program's install writes nothing outside
    // the test.
    cfg.SetValue("Tarnivex\\SYN_SERVICE\\UNIT_FOLDER", units.path());
    cfg.Save();

    auto d = open({"ME"});
    dialogs.calls.clear();
    QTest::keyClick(d->edServiceStartDelay, Qt::Key_F12);
    ASSERT_EQ(dialogs.calls.size(), 1);
    // The program's own output is appended to the exit-code message.
    EXPECT_EQ(dialogs.calls[0].Text, "Instalacja usługi nie powiodła się. Kod zakończenia: 1\r\nService "
                                     "DurazovaSynSrv not installed: systemctl daemon-reload failed (1): " +
                                         reason);
    EXPECT_EQ(dialogs.calls[0].Kind, "L");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(settingsRows(), namedSorted({"ME"}));
    EXPECT_EQ(ServiceStatus(), 3);
}

TEST_F(ServiceSettingsTest, KeysAndTheFolderChooser)
{
    testsupport::TempDir logs;
    auto d = open({"ME"});
    d->activateWindow();
    d->edServiceStartDelay->setFocus();
    // Return moves focus to the next field instead of closing the dialog.
    QTest::keyClick(d->edServiceStartDelay, Qt::Key_Return);
    EXPECT_EQ(d->focusWidget(), d->edServiceInterval);
    EXPECT_TRUE(d->isVisible());

    QString title;
    // Answers the folder chooser when it opens: records its title, selects the logs folder and
    // accepts.
    SetModalScript([&](QDialog& chooser) {
        title = chooser.windowTitle();
        auto& files = static_cast<QFileDialog&>(chooser);
        files.selectFile(logs.path());
        QMetaObject::invokeMethod(&files, "accept");
    });
    d->btnServiceLogFolder->click();
    EXPECT_EQ(title, "OKREŚ FOLDER W KTÓRYM BĘDĄ ZAPSYWANE PLIKI LOGÓW");
    EXPECT_EQ(d->edServiceLogFolder->text(), logs.path());

    // a cancelled chooser keeps the field
    SetModalScript([](QDialog& chooser) { chooser.reject(); });
    d->btnServiceLogFolder->click();
    EXPECT_EQ(d->edServiceLogFolder->text(), logs.path());

    // Escape rejects the dialog, and nothing is saved or run.
    QTest::keyClick(d->cbOperationType, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(dir.file("settings.xml")));
    EXPECT_TRUE(programCalls().isEmpty());
}

} // namespace

// Another program in the middle of its save of the settings: the dialog waits for the lock within
// its bound, then says so, keeps what was typed and leaves nothing that a later save would write.
TEST_F(ServiceSettingsTest, ASaveThatCannotTakeTheSettingsLockSaysSoAndKeepsTheDialog)
{
    TXMLConfig& xml = AppSettings().XmlConfig();
    // A 50 ms wait keeps the blocked save short.
    xml.SetLockWait(std::chrono::milliseconds(50));
    auto d = open({"SERVICE:ME"});
    dialogs.calls.clear();
    d->edServiceInterval->setText("45");

    // flock locks taken through separate open() calls conflict even within one process, so this
    // descriptor blocks the dialog's own lock.
    const int holder = ::open(QFile::encodeName(xml.LockFileName()).constData(), O_RDONLY | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    d->acFORM_POST->trigger();
    ::close(holder);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_TRUE(dialogs.calls[0].Text.contains("zapisuje go inny program")) << dialogs.calls[0].Text.toStdString();
    EXPECT_EQ(dialogs.calls[0].Kind, "L");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->edServiceInterval->text(), "45");
    EXPECT_FALSE(QFile::exists(dir.file("settings.xml")));

    // another window's save writes its own key alone
    SaveSynServiceSettings("SYNC_KM", "0");
    AppSettings().Save();
    EXPECT_EQ(stored("INTERVAL"), "<none>");
    // A retry with the lock free writes the interval and keeps the key saved by the other window.
    d->acFORM_POST->trigger();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(stored("INTERVAL"), "45");
    EXPECT_EQ(stored("REST\\SYNC_KM"), "0");
}
