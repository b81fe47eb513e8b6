// The main window: living in the tray, every way of showing it behind the login, its status
// bar and the named actions the pop-ups call.
#include "common/Clock.h"
#include "common/MiscTools.h"
#include "console/core/service/uServiceStatus.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/LoginFixture.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/bars/PlainFormBar.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/popup/PopupWindows.h"
#include "console/ui/run/synProgres.h"
#include "console/ui/service/frmServiceSettings.h"
#include "console/ui/start/frmLogin.h"
#include "console/ui/start/frmSplashScreen.h"
#include "support/Files.h"
#include "support/Programs.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user database with the system's tables and one user, jan, on the local server.
class MainFormTest : public ConsoleTest {
protected:
    // Folder of the local server that holds the users database.
    testsupport::ServerDir server;
    QString users;
    std::unique_ptr<TDM> dm;
    // This computer's network name; host rows in the tests write "ME" in its place.
    const QString me = GetComputerNetName();

    // Builds the users database with the single user jan, password tajne, and writes a settings
    // file pointing at the server folder. The data module is made only after that file is set. The
    // hooks that follow stop any start-up pause and let every modal dialog return at once
    // unanswered. They also report no administrator rights, a system tray present and no elevation
    // for the service settings, so each test changes only the hook it needs.
    void SetUp() override
    {
        ConsoleTest::SetUp();
        users = makeServerUsersDatabase(server);
        testsupport::runSql(users, "CREATE TABLE UZYTKOWNICY (KLUCZ INTEGER NOT NULL PRIMARY KEY, "
                                   "IDENTYFIKATOR VARCHAR(10), PASS BLOB SUB_TYPE TEXT)");
        testsupport::runSql(users, "INSERT INTO UZYTKOWNICY (KLUCZ, IDENTYFIKATOR, PASS) VALUES (1, 'jan', 'tajne')");
        testsupport::writeSettings(dir.path(), server.path());
        SetAppSettingsFile(dir.file("settings.xml"));
        dm = std::make_unique<TDM>();
        SetStartUpSleep([](int) {});
        SetModalScript([](QDialog&) {}); // no dialog waits for a user
        SetAppElevatedCheck([] { return false; });
        SetSystemTrayCheck([] { return true; });
        SetServiceSettingsElevation([] { return false; });
    }
    // Each hook goes back to its default, and the data module is released before the base
    // fixture's teardown.
    void TearDown() override
    {
        SetModalScript({});
        SetStartUpSleep({});
        SetAppElevatedCheck({});
        SetSystemTrayCheck({});
        SetServiceSettingsElevation(nullptr);
        SetNowFunction({});
        dm.reset();
        ConsoleTest::TearDown();
    }
    // a task row; its key
    int AddTask(const QString& Start, const QVariant& Cykl, const QVariant& Count, int Status,
                const QString& Creator = QStringLiteral("JAN"))
    {
        // The insert returns the generated key, read from the first column of the first row; TYP
        // is always 1 here.
        return testsupport::runSql(
                   users,
                   "insert into SYN_HARMONOGRAM (CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, STATUS, TYP, "
                   "TWORCA) values (:START, :CYKL, :N, :STATUS, 1, :TWORCA) returning KLUCZ",
                   {{"START", Start}, {"CYKL", Cykl}, {"N", Count}, {"STATUS", Status}, {"TWORCA", Creator}})
            .at(0)
            .at(0)
            .toInt();
    }
    // this computer's (or another's) host row, and the status read again
    void HostRow(const QString& Name)
    {
        // Leaves at most one host row: a null name leaves none, while an empty one leaves a row
        // with an empty name. CheckServiceStatus then reads the status again from what is there.
        testsupport::runSql(users, "delete from SYN_SETTINGS");
        if (!Name.isNull())
            testsupport::runSql(users, "insert into SYN_SETTINGS (SERVER_NAME) values (:N)", {{"N", Name}});
        CheckServiceStatus();
    }
    // Display texts of one column of the schedule grid, row by row in the model's order; column 4
    // holds the task keys.
    QStringList GridColumn(TMainForm& Form, int Column)
    {
        QStringList out;
        const QAbstractItemModel* m = Form.ShedulerList->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->data(m->index(r, Column)).toString();
        return out;
    }
    // the modal dialogs opened meanwhile, by class; each is left open, so it is rejected
    void RecordDialogs()
    {
        opened.clear();
        // Records each class name, for example "TAddEditTaskForm", and returns without accepting,
        // so the dialog ends rejected.
        SetModalScript([this](QDialog& d) { opened << QString::fromLatin1(d.metaObject()->className()); });
    }
    QStringList opened;

    // a console started with these switches, as the program block starts it
    std::unique_ptr<TMainForm> Start(const QStringList& Arguments)
    {
        SetAppSettingsFile(dir.file("settings.xml"));
        // Set before the form is made, so the constructor sees it.
        AppSettings().SetStarApplication(true);
        auto form = std::make_unique<TMainForm>(Arguments);
        EXPECT_FALSE(form->Terminated());
        // An exit request records its code instead of ending the test program; APP_CLOSE, for one,
        // adds 0.
        form->TerminateProcess = [this](int Code) { exitCodes << Code; };
        return form;
    }
    // The credentials of the user made in SetUp.
    std::unique_ptr<TMainForm> StartLoggedIn() { return Start({"-l", "jan", "-p", "tajne"}); }
    // the login dialog's answer: a good login, or left open (rejected)
    void AnswerLogin(bool Accept)
    {
        loginDialogs = 0;
        // Dialogs of any other class are left to end rejected. Only login dialogs are counted, and
        // with Accept false they are refused the same way.
        SetModalScript([this, Accept](QDialog& d) {
            if (!qobject_cast<TLoginForm*>(&d))
                return;
            ++loginDialogs;
            if (Accept)
                logInAsJan(d);
        });
    }
    int loginDialogs = 0;
    QList<int> exitCodes;
};

// Four combinations of visibility, permission to exit and a tray. The close is accepted unless the
// window is visible, exiting is not allowed and a tray exists. In every case the window ends
// hidden, Ending matches the accepted close and no exit code is sent.
TEST_F(MainFormTest, ClosingHidesToTheTrayUnlessTheEndIsAllowed)
{
    struct Case {
        bool visible, canExit, tray;
        bool closed; // the close is accepted: the program ends
    };
    const QList<Case> cases = {
        {true, false, true, false}, // the close button: hidden, the program goes on
        {true, true, true, true},   // the session ends
        {false, false, true, true}, // nothing on screen to hide
        {true, false, false, true}, // no tray to come back from: the close button ends it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("visible %1 canExit %2 tray %3").arg(c.visible).arg(c.canExit).arg(c.tray).toStdString());
        // c is captured by reference; it stays valid because each form lives only inside its own
        // iteration.
        SetSystemTrayCheck([&] { return c.tray; });
        auto form = StartLoggedIn();
        if (c.visible)
            form->ShowRequest();
        ASSERT_EQ(form->isVisible(), c.visible);
        form->CanExit = c.canExit;
        EXPECT_EQ(form->close(), c.closed);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->Ending(), c.closed);
        EXPECT_TRUE(exitCodes.isEmpty());
    }
}

// A synchronisation run and the windows of the console, in every order of events: the main
// window's close, the run's end, "Przerwij" and the progress window's close box (answered yes or
// no). At no moment is the program left running with nothing on the screen and no tray icon.
TEST_F(MainFormTest, ClosingDuringARunNeverLeavesTheProgramWithoutAWindow)
{
    const QString program = dir.file("Velmisync");
    const QString fifo = dir.file("fifo");
    // A named pipe the script reads its ending line from.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // runs until the console (or "Przerwij") sends it a line
    testsupport::writeFile(program, ("#!/bin/bash\nexec 3<>'" + fifo + "'\nread -t 60 line <&3\nexit 0\n").toUtf8(),
                           0700);
    // The script opens the pipe for reading and writing, so its open does not wait for a writer.
    // It then waits up to 60 seconds for one line and exits 0, so a run lasts until endRun or a
    // break writes that line.
    SetSynchronisationProgram(program);
    // the settings a start reads: every option of an ERP-2-B2B run
    auto runOptions = [&] {
        AppSettings().SetServiceLogFolder(dir.path());
        // Every key gets the value x, so the ERP-2-B2B start finds each of its options set.
        for (const char* key : {"ERP2B2B_B2B_HOST", "ERP2B2B_B2B_DB", "ERP2B2B_B2B_USER", "ERP2B2B_B2B_PASS",
                                "ERP2B2B_ERP_HOST", "ERP2B2B_ERP_DB", "ERP2B2B_ERP_USER", "ERP2B2B_ERP_PASS"})
            SaveSynServiceSettings(QString::fromLatin1(key), QStringLiteral("x"));
    };
    // The script holds the pipe open, so this write-only open returns at once; the four bytes
    // "end\n" complete the script's read and let it exit.
    auto endRun = [&] {
        const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "end\n", 4), 4);
        ::close(fd);
    };
    int breaks = 0;
    // Stands in for killing the program: it counts the break, ends the script the way a kill would
    // and reports 1.
    SetKillTaskFunction([&](const QString&) {
        ++breaks;
        endRun();
        return 1;
    });
    // The last progress window among the top-level widgets, or null when none exists.
    auto progress = [] {
        TsynProgressForm* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TsynProgressForm*>(w))
                found = p;
        return found;
    };
    auto closeBox = [&](bool Yes) {
        // The confirmation asked by the close box is answered 6 for yes or 2 for no.
        dialogs.answers = {qint16(Yes ? 6 : 2)};
        QCloseEvent e;
        QSpontaneKeyEvent::setSpontaneous(&e);
        QCoreApplication::instance()->notify(progress(), &e); // sendEvent would make it the program's own
        // Either answer refuses the close, so the progress window stays until the run is over.
        EXPECT_FALSE(e.isAccepted());
    };

    enum Step { CloseMain, RunEnds, Break, CloseBoxYes, CloseBoxNo, ShowAgain };
    struct Case {
        const char* name;
        bool tray;
        QList<Step> during; // while the run goes on, in this order
        bool ended;         // the program ends once the run is over
        int breaks;
    };
    // In these cases the program ends after the run only when the main window was closed with no
    // tray and not shown again. breaks is 1 wherever Przerwij or a yes at the close box stopped
    // the run, and 0 where the run ended by itself.
    const QList<Case> cases = {
        {"the run ends first", false, {RunEnds}, false, 0},
        {"Przerwij first", false, {Break}, false, 1},
        {"the close box first, yes", false, {CloseBoxYes}, false, 1},
        {"the close box first, no", false, {CloseBoxNo, RunEnds}, false, 0},
        {"the main window first, then the run ends", false, {CloseMain, RunEnds}, true, 0},
        {"the main window first, then Przerwij", false, {CloseMain, Break}, true, 1},
        {"the main window first, then the close box", false, {CloseMain, CloseBoxNo, CloseBoxYes}, true, 1},
        {"the main window shown again before the end", false, {CloseMain, ShowAgain, RunEnds}, false, 0},
        {"with a tray the main window goes there", true, {CloseMain, RunEnds}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSystemTrayCheck([&] { return c.tray; });
        // Questions and breaks are counted afresh for each case.
        dialogs.calls.clear();
        breaks = 0;
        auto form = StartLoggedIn();
        runOptions();
        form->ShowRequest();
        // something of the console is on the screen (or in the tray), or it is ending
        auto reachable = [&] {
            if (form->Ending() || (c.tray && form->AppTrayPopup && form->AppTrayPopup->isVisible()))
                return true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->isWindow())
                    return true;
            return false;
        };
        QObject scope; // a call still pending at the end goes with the variables it uses
        // A zero-delay timer fires from the event processing inside RunSynchronisation below, so
        // the steps run while the run is going on.
        QTimer::singleShot(0, &scope, [&] {
            // An ASSERT here leaves only this lambda, not the whole test.
            ASSERT_NE(progress(), nullptr);
            ASSERT_TRUE(progress()->isVisible());
            for (Step step : c.during) {
                switch (step) {
                case CloseMain:
                    // The close during a run only hides the window; the program waits for the run
                    // to finish.
                    form->close();
                    EXPECT_FALSE(form->isVisible());
                    EXPECT_FALSE(form->Ending()) << "not while the run goes on";
                    break;
                case RunEnds:
                    endRun();
                    break;
                case Break:
                    progress()->sbBreak->click();
                    break;
                case CloseBoxYes:
                case CloseBoxNo:
                    closeBox(step == CloseBoxYes);
                    ASSERT_FALSE(dialogs.calls.isEmpty());
                    EXPECT_EQ(dialogs.calls.last().Text, "Czy na pewno przerwać proces synchronizacji ?");
                    EXPECT_EQ(dialogs.calls.last().Kind, "P");
                    EXPECT_EQ(dialogs.calls.last().Buttons, 6);
                    break;
                case ShowAgain:
                    form->ShowRequest();
                    break;
                }
                // Checked after every single step, not only at the end, so no intermediate state
                // can leave the console unreachable.
                EXPECT_TRUE(reachable());
                // the progress window stays until the run is over
                EXPECT_TRUE(progress() && progress()->isVisible());
            }
        });
        // Returns once the run is over; the checks below then find no progress window and nothing
        // running.
        RunSynchronisation(TSynRun::ERP2B2B);
        // The only dialogs shown during the run are the "P" questions of the close box.
        for (const FakeDialogs::Call& call : dialogs.calls)
            EXPECT_EQ(call.Kind, "P") << call.Text.toStdString();
        EXPECT_EQ(progress(), nullptr);
        EXPECT_FALSE(SynchronisationRunning());
        EXPECT_EQ(breaks, c.breaks);
        EXPECT_EQ(form->Ending(), c.ended);
        EXPECT_TRUE(reachable());
        if (!c.ended && !c.tray) {
            // afterwards the close box ends the program at once
            EXPECT_TRUE(form->isVisible());
            form->close();
            EXPECT_TRUE(form->Ending());
        }
    }
    // Reset after all cases, so later tests start no script and kill nothing.
    SetKillTaskFunction({});
    SetSynchronisationProgram({});
}

// Without a tray, a silent start leaves the form hidden yet alive, and minimising a shown form
// keeps it visible.
TEST_F(MainFormTest, WithoutATrayASilentStartStaysHiddenAndMinimisingKeepsTheWindow)
{
    SetSystemTrayCheck([] { return false; });
    auto form = Start({"-s", "-l", "jan", "-p", "tajne"});
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Ending());
    form->ShowRequest();
    form->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible()) << "minimised, it stays in the task bar";
    EXPECT_FALSE(form->Ending());
}

// Closing to the tray turns silent mode on. The tray click shows the form again and clears silent
// mode without a login; with AnswerLogin(false), any login asked for would have left the form
// hidden.
TEST_F(MainFormTest, HiddenAndShownAgainWithoutAnotherLogin)
{
    auto form = StartLoggedIn();
    form->ShowRequest();
    form->close();
    ASSERT_FALSE(form->isVisible());
    EXPECT_TRUE(AppSettings().SilentMode());
    AnswerLogin(false);
    emit form->AppTrayPopup->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(AppSettings().SilentMode());
    EXPECT_EQ(loginDialogs, 0);
}

// Each of six ways of showing is tried with the login refused and then accepted, from a silent
// start without credentials. Exactly one login dialog is shown each time. A refusal leaves the
// form hidden, not logged in, on aoFreeDatSet and with FStart still true. An acceptance shows the
// form on that way's option, aoScheduler for APP_SYS_SCHEDULE.
TEST_F(MainFormTest, EveryWayOfShowingLogsInFirst)
{
    struct Way {
        QString name;
        std::function<void(TMainForm&)> show;
        TActiveOption optionAfter; // when shown
    };
    const QList<Way> ways = {
        {"tray click", [](TMainForm& f) { emit f.AppTrayPopup->activated(QSystemTrayIcon::Trigger); }, aoFreeDatSet},
        {"tray double click", [](TMainForm& f) { emit f.AppTrayPopup->activated(QSystemTrayIcon::DoubleClick); },
         aoFreeDatSet},
        {"second start", [](TMainForm& f) { f.ShowRequest(); }, aoFreeDatSet},
        {"MAIN_FORM_SHOW", [](TMainForm& f) { f.RunNamedAction("MAIN_FORM_SHOW"); }, aoFreeDatSet},
        {"APP_SYS_SCHEDULE", [](TMainForm& f) { f.RunNamedAction("APP_SYS_SCHEDULE"); }, aoScheduler},
        {"APP_SYS_COPY", [](TMainForm& f) { f.RunNamedAction("APP_SYS_COPY"); }, aoFreeDatSet},
    };
    for (const Way& way : ways) {
        for (const bool accept : {false, true}) {
            SCOPED_TRACE((way.name + (accept ? " accepted" : " refused")).toStdString());
            auto form = Start({"-s"});
            ASSERT_FALSE(AppSettings().IsLogged());
            AnswerLogin(accept);
            way.show(*form);
            EXPECT_EQ(loginDialogs, 1);
            EXPECT_EQ(form->isVisible(), accept);
            EXPECT_EQ(AppSettings().IsLogged(), accept);
            EXPECT_EQ(form->FActiveOption, accept ? way.optionAfter : aoFreeDatSet);
            EXPECT_EQ(form->FStart, !accept); // the first showing after a login builds the interface
        }
    }
}

// While an automatic update runs, a double click only shows an "I" notice with one button and
// leaves the form hidden.
TEST_F(MainFormTest, DoubleClickDuringAnAutomaticUpdateOnlyAnnouncesIt)
{
    auto form = StartLoggedIn();
    AppSettings().SetInAutoUpdateProcess(true);
    emit form->AppTrayPopup->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Caption, QStringLiteral("Uwaga"));
    EXPECT_EQ(dialogs.calls[0].Text, QStringLiteral("Trwa wykonywanie zadania automatycznej aktualizacji !"));
    EXPECT_EQ(dialogs.calls[0].Kind, QStringLiteral("I"));
    EXPECT_EQ(dialogs.calls[0].Buttons, 1);
    // a single click shows it all the same
    emit form->AppTrayPopup->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(form->isVisible());
}

// A context click fills the pop-up with three entries for a logged-in user and with none
// otherwise. Neither case asks for a login or shows the form, and the login state stays as it was.
TEST_F(MainFormTest, TrayPopupOnlyForALoggedInUserAndWithoutAnotherLogin)
{
    for (const bool logged : {false, true}) {
        SCOPED_TRACE(logged);
        // the window is not shown, so its popups are not registered yet
        auto form = logged ? StartLoggedIn() : Start({"-s"});
        AnswerLogin(true);
        emit form->AppTrayPopup->activated(QSystemTrayIcon::Context);
        QCoreApplication::processEvents();
        QStringList shown;
        if (App().frmPopupMain) {
            EXPECT_EQ(App().frmPopupMain->GetParentControlName(), "APP_SYS_TRY");
            for (int i = 0; i < App().frmPopupMain->List->ItemCount(); ++i)
                shown << App().frmPopupMain->List->Item(i)->Caption().replace(QLatin1Char('\n'), QString()).trimmed();
            DeleteMainPopupForm();
            // Runs pending deferred deletions, so no pop-up is left over for the next iteration.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(shown, logged ? QStringList({"Przejdź do okna DURAZOVA.SYN", "Przejdź do harmonogramu",
                                               "Zakończ działanie DURAZOVA.SYN"})
                                : QStringList());
        EXPECT_EQ(loginDialogs, 0);
        EXPECT_EQ(AppSettings().IsLogged(), logged);
        EXPECT_FALSE(form->isVisible());
    }
}

// The first panel shows the user name upper-cased, Polish letters too. The second shows the rights
// the elevation hook reports.
TEST_F(MainFormTest, StatusBarShowsTheUserInCapitalsAndTheRights)
{
    struct Case {
        QString user;
        bool elevated;
        QString first, second;
    };
    const QList<Case> cases = {
        {"jan", false, " UŻYTKOWNIK : JAN ", "  PROGRAM URUCHOMIONY W TRYBIE STANDARDOWYM  |"},
        {"Ewa", true, " UŻYTKOWNIK : EWA ", "  PROGRAM URUCHOMIONY W TRYBIE ADMINISTRATORA  |"},
        {"łucja żółć", false, " UŻYTKOWNIK : ŁUCJA ŻÓŁĆ ", "  PROGRAM URUCHOMIONY W TRYBIE STANDARDOWYM  |"},
    };
    auto form = StartLoggedIn();
    form->ShowRequest();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        AppSettings().SetUserName(c.user);
        // c is captured by reference and read during the repaint below, within the same iteration.
        SetAppElevatedCheck([&] { return c.elevated; });
        form->update(); // every repaint refreshes it
        QCoreApplication::processEvents();
        EXPECT_EQ(form->AppStatusPanel0->text(), c.first);
        EXPECT_EQ(form->AppStatusPanel1->text(), c.second);
    }
}

// At the window's smallest size the user's panel gives way, and the rights are read whole.
TEST_F(MainFormTest, TheStatusBarsRightPanelShowsItsWholeTextAtTheSmallestSize)
{
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "administrator" : "standard");
        SetAppElevatedCheck([elevated] { return elevated; });
        auto form = StartLoggedIn();
        form->ShowRequest();
        QCoreApplication::processEvents();
        // At its normal size the user's panel is 220 wide.
        EXPECT_EQ(form->AppStatusPanel0->width(), 220);

        form->resize(form->minimumSize());
        QCoreApplication::processEvents();
        // The minimum size makes the window 560 wide.
        ASSERT_EQ(form->width(), 560);
        const QLabel* panel = form->AppStatusPanel1;
        ASSERT_TRUE(panel->text().startsWith("  PROGRAM URUCHOMIONY W TRYBIE "));
        // The intersection equals the geometry only when no part of the panel lies outside its
        // parent.
        const QRect shown = panel->geometry().intersected(panel->parentWidget()->rect());
        EXPECT_EQ(shown, panel->geometry()) << "the panel reaches past the bar";
        // The panel's contents are at least as wide as its whole text in its own font.
        EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()))
            << panel->text().toStdString();
    }
}

// None of the inert names shows the window, changes the option or opens a message. An unknown name
// returns false, and APP_CLOSE asks to end with code 0 through TerminateProcess.
TEST_F(MainFormTest, NamedActionsOfTheWindow)
{
    auto form = StartLoggedIn();
    const QStringList inert = {"INFO_PANEL",    "USER_PRIV_PANEL",  "USER_CONFIG_PANEL",     "CREATE_COPY",
                               "COPY_SETTINGS", "COPY_SETTINGS1",   "VALIDATE_DB",           "VALIDATE_DB1",
                               "RESTORE_COPY",  "RESTORE_SETTINGS", "RESTORE_SETTINGS1",     "EXPORT_COPY",
                               "IMPORT_COPY",   "DELETE_COPY",      "APP_SYS_BACKUP_FOLDER", "REFRESH_VIEW",
                               "REFRESH_VIEW1", "REFRESH_VIEW2",    "REFRESH_VIEW3",         "PAGE_TAX",
                               "PAGE_COPIES"};
    for (const QString& name : inert) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(form->RunNamedAction(name.toLower())); // the pop-ups ask by name, case ignored
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->FActiveOption, aoFreeDatSet);
    }
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_FALSE(form->RunNamedAction("NO_SUCH_ACTION"));
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_TRUE(form->RunNamedAction("APP_CLOSE"));
    EXPECT_EQ(exitCodes, QList<int>{0});
}

// PAGE_SHEDULER moves to the schedule page. The today box toggles between aoTodayTask and
// aoScheduler on that same page, and PAGE_SYSTEM goes back to the database page.
TEST_F(MainFormTest, PagesFollowTheBarAndTheTodayBox)
{
    auto form = StartLoggedIn();
    form->ShowRequest();
    EXPECT_EQ(form->MainTabPager->currentWidget(), form->pgSysDatabase);
    form->RunNamedAction("PAGE_SHEDULER");
    EXPECT_EQ(form->FActiveOption, aoScheduler);
    EXPECT_EQ(form->MainTabPager->currentWidget(), form->pgSheduler);
    form->cbShedulerShowToday->click();
    EXPECT_EQ(form->FActiveOption, aoTodayTask);
    EXPECT_EQ(form->MainTabPager->currentWidget(), form->pgSheduler);
    form->cbShedulerShowToday->click();
    EXPECT_EQ(form->FActiveOption, aoScheduler);
    form->RunNamedAction("PAGE_SYSTEM");
    EXPECT_EQ(form->FActiveOption, aoSystem);
    EXPECT_EQ(form->MainTabPager->currentWidget(), form->pgSysDatabase);
}

// The task commands act only on aoScheduler, where ADD and EDIT open the editor and DELETE asks
// first. On every other option each command still returns true and does nothing.
TEST_F(MainFormTest, TaskCommandsWorkOnlyOnTheWholeSchedule)
{
    AddTask("2030-01-01 08:00", 0, 1, 10);
    HostRow("SERVICE:" + me); // adding is possible here
    auto form = StartLoggedIn();
    form->ShowRequest();
    struct Case {
        TActiveOption option;
        QString command;
        QStringList dialogs;   // opened
        QStringList questions; // asked
    };
    const QString editor = "TAddEditTaskForm";
    const QString ask = "Czy na pewno chcesz usunąć wskazany element ?";
    const QList<Case> cases = {
        {aoScheduler, "ADD_TASK", {editor}, {}}, {aoScheduler, "EDIT_TASK", {editor}, {}},
        {aoScheduler, "DELETE_TASK", {}, {ask}}, {aoTodayTask, "ADD_TASK", {}, {}},
        {aoTodayTask, "EDIT_TASK", {}, {}},      {aoTodayTask, "DELETE_TASK", {}, {}},
        {aoSystem, "ADD_TASK", {}, {}},          {aoSystem, "EDIT_TASK", {}, {}},
        {aoSystem, "DELETE_TASK", {}, {}},       {aoFreeDatSet, "ADD_TASK", {}, {}},
        {aoFreeDatSet, "EDIT_TASK", {}, {}},     {aoFreeDatSet, "DELETE_TASK", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QString::number(c.option) + " " + c.command).toStdString());
        form->FActiveOption = c.option;
        // Applies the option set directly above, as choosing it from the menu would.
        form->SelectMenuOption();
        RecordDialogs();
        dialogs.calls.clear();
        // The delete question is answered no, so the single task survives in every case.
        dialogs.answers = {2}; // no
        EXPECT_TRUE(form->RunNamedAction(c.command));
        EXPECT_EQ(opened, c.dialogs);
        QStringList asked;
        for (const auto& call : dialogs.calls)
            asked << call.Text;
        EXPECT_EQ(asked, c.questions);
        // Rows with a negative status are left out, so a task marked deleted would not be counted.
        EXPECT_EQ(testsupport::runSql(users, "select count(*) from SYN_HARMONOGRAM where STATUS >= 0").at(0).at(0), 1);
    }
}

TEST_F(MainFormTest, DeletingTheSelectedTaskAsksFirst)
{
    // Two tasks with statuses 2 and 12; the deletions below end differently for each.
    const int first = AddTask("2030-01-01 08:00", 0, 1, 2);
    const int second = AddTask("2030-01-02 08:00", 0, 1, 12);
    auto form = StartLoggedIn();
    form->ShowRequest();
    form->RunNamedAction("PAGE_SHEDULER");
    ASSERT_EQ(GridColumn(*form, 4), (QStringList{QString::number(first), QString::number(second)}));
    const QTableView* grid = form->ShedulerList;
    // Selects the second row through a cell of column 1.
    form->ShedulerList->setCurrentIndex(grid->model()->index(1, 1));

    dialogs.answers = {2}; // "&NIE"
    // NIE: the question is asked once and both rows stay.
    form->RunNamedAction("DELETE_TASK");
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Caption, QStringLiteral("Uwaga"));
    EXPECT_EQ(dialogs.calls[0].Text, QStringLiteral("Czy na pewno chcesz usunąć wskazany element ?"));
    EXPECT_EQ(dialogs.calls[0].Kind, QStringLiteral("P"));
    EXPECT_EQ(dialogs.calls[0].Buttons, 6);
    EXPECT_EQ(grid->model()->rowCount(), 2);

    dialogs.answers = {6}; // "&TAK": the selected one goes, the other stays
    form->RunNamedAction("DELETE_TASK");
    // With TAK the selected row leaves the grid, while the database keeps it with STATUS -1.
    EXPECT_EQ(GridColumn(*form, 4), QStringList{QString::number(first)});
    EXPECT_EQ(
        testsupport::runSql(users, "select STATUS from SYN_HARMONOGRAM where KLUCZ = :K", {{"K", second}}).at(0).at(0),
        -1); // a Windows task is left to the service

    dialogs.answers = {6};
    // The remaining first task is then removed from the database altogether.
    form->RunNamedAction("DELETE_TASK");
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_TRUE(testsupport::runSql(users, "select * from SYN_HARMONOGRAM where KLUCZ = :K", {{"K", first}}).isEmpty());

    // an empty list: refused without a question, and nothing to edit without a word
    dialogs.calls.clear();
    // With no rows the delete check refuses.
    EXPECT_FALSE(form->DM_BeforeDelete());
    form->RunNamedAction("DELETE_TASK");
    EXPECT_TRUE(dialogs.calls.isEmpty());
    RecordDialogs();
    form->RunNamedAction("EDIT_TASK");
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

// Two consoles: the other one deletes the task while this one's editor is open. The save asks
// whether to keep it as a new task: NIE saves nothing and the grid drops the task, TAK saves it
// under a key of its own.
TEST_F(MainFormTest, SavingATaskAnotherConsoleDeletedAsksFirst)
{
    HostRow("SERVICE:" + me);
    for (const qint16 answer : {qint16(2), qint16(6)}) {
        SCOPED_TRACE(answer == 6 ? "TAK" : "NIE");
        testsupport::runSql(users, "delete from SYN_HARMONOGRAM");
        const int key = AddTask("2030-01-01 08:00", 0, 1, 10);
        auto form = StartLoggedIn();
        form->ShowRequest();
        form->RunNamedAction("PAGE_SHEDULER");
        ASSERT_EQ(GridColumn(*form, 4), QStringList{QString::number(key)});
        dialogs.calls.clear();
        dialogs.answers = {answer};
        bool deleted = false;
        // The editor's modal script plays the other console: a second data module connected as
        // administrator deletes the task. The editor's post action then saves the task.
        SetModalScript([&](QDialog& d) {
            TDM other;
            other.IBDBDurazovaA.connect(users, testsupport::adminUser(), testsupport::adminPassword());
            other.GetAllTask();
            deleted = other.DeleteTask(key);
            RunFormAction(&d, "acFORM_POST");
        });
        form->RunNamedAction("EDIT_TASK");
        EXPECT_TRUE(deleted);
        ASSERT_EQ(dialogs.calls.size(), 1);
        EXPECT_EQ(dialogs.calls[0].Text, QStringLiteral("Zadanie zostało w międzyczasie usunięte przez innego "
                                                        "użytkownika. Czy zapisać je jako nowe zadanie ?"));
        QStringList stored;
        for (const QVariantList& r : testsupport::runSql(users, "select KLUCZ from SYN_HARMONOGRAM where STATUS >= 0"))
            stored << r.at(0).toString();
        // TAK stores one task under a fresh key and NIE stores none; either way the grid matches
        // the database.
        EXPECT_EQ(stored.size(), answer == 6 ? 1 : 0);
        EXPECT_FALSE(stored.contains(QString::number(key)));
        EXPECT_EQ(GridColumn(*form, 4), stored);
    }
}

// A double click opens the editor when the host row names a service, here or elsewhere, or when
// the user has administrator rights. It never opens the editor on an empty grid.
TEST_F(MainFormTest, GridDoubleClickEditsOnlyWhereTheServiceIsOrWithRights)
{
    struct Case {
        QString hostRow; // null: none
        bool elevated;
        bool rows;
        bool edits;
    };
    const QList<Case> cases = {
        {QString(), false, true, false},     // 1: nothing defined
        {"", false, true, false},            // 2: no host named
        {"ME", false, true, false},          // 3: this console is the host
        {"INNY", false, true, false},        // 4: another console is
        {"SERVICE:ME", false, true, true},   // 5: the service is here
        {"SERVICE:INNY", false, true, true}, // 6: the service is elsewhere
        {QString(), true, true, true},       // rights open it anyway
        {"SERVICE:ME", true, false, false},  // nothing to edit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.hostRow + (c.elevated ? " elevated" : "") + (c.rows ? "" : " empty")).toStdString());
        testsupport::runSql(users, "delete from SYN_HARMONOGRAM");
        if (c.rows)
            AddTask("2030-01-01 08:00", 0, 1, 10);
        auto form = StartLoggedIn();
        // "ME" is replaced with this computer's name.
        HostRow(c.hostRow.isNull() ? QString() : QString(c.hostRow).replace("ME", me));
        SetAppElevatedCheck([&] { return c.elevated; });
        form->ShowRequest();
        form->RunNamedAction("PAGE_SHEDULER");
        RecordDialogs();
        QTableView* grid = form->ShedulerList;
        QCoreApplication::processEvents(); // laid out
        // With no rows, an arbitrary point of the viewport is clicked.
        const QRect cell = c.rows ? grid->visualRect(grid->model()->index(0, 1)) : QRect(5, 5, 10, 10);
        // as a mouse does it: a click, then the second press that makes it a double click
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(opened, c.edits ? QStringList{"TAddEditTaskForm"} : QStringList{});
    }
}

TEST_F(MainFormTest, ScheduleGridColumnsAndTexts)
{
    // Fixes now at 10:00 on 1 March 2019 for the texts and the today filter.
    SetNowFunction([] { return QDateTime(QDate(2019, 3, 1), QTime(10, 0)); });
    // A one-off task with null cycle and count, already in the past.
    const int once = AddTask("2019-02-01 13:45", QVariant(), QVariant(), 10, "JAN");
    // Cycle 1 with count 2 reads "co 2 tyg.", and cycle 0 with count 1 reads "co 1 dzień".
    const int weekly = AddTask("2019-02-25 06:15", 1, 2, 10, "EWA");
    const int today = AddTask("2019-02-28 12:00", 0, 1, 10, "EWA");
    auto form = StartLoggedIn();
    form->ShowRequest();
    form->RunNamedAction("PAGE_SHEDULER");
    const QTableView* grid = form->ShedulerList;
    const QAbstractItemModel* m = grid->model();
    ASSERT_EQ(m->columnCount(), 5);
    struct Column {
        QString title;
        int width;
        Qt::Alignment alignment;
    };
    const QList<Column> columns = {
        {"", 1, Qt::AlignLeft},
        {"HARMONOGRAM", 300, Qt::AlignLeft},
        {"DATA ROZPOCZĘCIA ZADANIA", 180, Qt::AlignHCenter},
        {"ZADANIE UTWORZONE", 140, Qt::AlignLeft},
        {"Klucz", 1, Qt::AlignLeft},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m->headerData(i, Qt::Horizontal).toString(), columns[i].title);
        // The first column and the key column are squeezed to width 1.
        if (columns[i].width == 1) {
            EXPECT_EQ(grid->columnWidth(i), 1);
        } else {
            // at least the set width, and wide enough for the title and every text
            EXPECT_GE(grid->columnWidth(i), columns[i].width);
            const QVariant titleFont = m->headerData(i, Qt::Horizontal, Qt::FontRole);
            const QFontMetrics title(titleFont.isValid() ? titleFont.value<QFont>() : grid->horizontalHeader()->font());
            // Wider than the title in the header's font, or in the header widget's font when the
            // model gives none.
            EXPECT_GT(grid->columnWidth(i), title.horizontalAdvance(columns[i].title));
            for (int r = 0; r < m->rowCount(); ++r) {
                const QVariant cellFont = m->data(m->index(r, i), Qt::FontRole);
                const QFontMetrics cell(cellFont.isValid() ? cellFont.value<QFont>() : grid->font());
                EXPECT_GT(grid->columnWidth(i), cell.horizontalAdvance(m->data(m->index(r, i)).toString())) << r;
            }
        }
        // Only the horizontal part of the first row's alignment is compared.
        EXPECT_EQ(m->data(m->index(0, i), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                  columns[i].alignment);
    }
    EXPECT_TRUE(grid->verticalHeader()->isHidden()); // no indicator
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(GridColumn(*form, 0), (QStringList{"", "", ""}));
    EXPECT_EQ(GridColumn(*form, 1), (QStringList{"Zadanie Windows : 01-02-2019 o 13:45",
                                                 "Zadanie Windows : start 06:15, co 2 tyg., od 25-02-2019",
                                                 "Zadanie Windows : start 12:00, co 1 dzień, od 28-02-2019"}));
    // The past one-off task's start column reads as finished.
    EXPECT_EQ(GridColumn(*form, 2)[0], QStringLiteral("Zadanie zakończone"));
    EXPECT_EQ(GridColumn(*form, 3), (QStringList{"JAN", "EWA", "EWA"}));
    EXPECT_EQ(GridColumn(*form, 4),
              (QStringList{QString::number(once), QString::number(weekly), QString::number(today)}));

    form->cbShedulerShowToday->click(); // only the task due at noon today
    EXPECT_EQ(GridColumn(*form, 4), QStringList{QString::number(today)});
    form->cbShedulerShowToday->click();
    EXPECT_EQ(GridColumn(*form, 4).size(), 3);
}

TEST_F(MainFormTest, AboutAndServiceSettingsCommands)
{
    auto form = StartLoggedIn();
    // this test program carries no version block: the reader's error is shown
    RecordDialogs();
    // No dialog opens; a single message carries the version reader's error.
    form->acAboutExecute();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_TRUE(dialogs.calls[0].Text.contains(QStringLiteral("Niedostępna informacja o wersji.")));

    struct Case {
        QString hostRow;
        bool elevated;
        bool opens;
    };
    // The service settings open with rights or when the service runs here; otherwise one message
    // is shown instead.
    const QList<Case> cases = {
        {QString(), false, false}, // to install it takes the rights
        {QString(), true, true},
        {"SERVICE:ME", false, true}, // installed here: its settings for anyone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.hostRow + (c.elevated ? " elevated" : "")).toStdString());
        HostRow(c.hostRow.isNull() ? QString() : QString(c.hostRow).replace("ME", me));
        if (c.elevated)
            SetServiceSettingsElevation([] { return true; });
        else
            SetServiceSettingsElevation([] { return false; });
        RecordDialogs();
        dialogs.calls.clear();
        form->acToolsServiceSettingsExecute();
        EXPECT_EQ(opened, c.opens ? QStringList{"TServiceSettings"} : QStringList{});
        EXPECT_EQ(dialogs.calls.size(), c.opens ? 0 : 1);
    }
}

// A headless start (-h) on the computer the host row names becomes the server: the title gains
// "-Serwer" and the data module's scheduler refresh timer runs. With the service row for this
// computer, or with a start that logs in, neither happens.
TEST_F(MainFormTest, HeadlessStartOnTheHostComputerIsTheServer)
{
    struct Case {
        QStringList args;
        QString hostRow;
        QString title;
        bool refreshing;
    };
    const QList<Case> cases = {
        {{"-h"}, "ME", "DURAZOVA.SYN-Serwer", true},
        {{"-h"}, "SERVICE:ME", "DURAZOVA.SYN", false},
        {{"-l", "jan", "-p", "tajne"}, "ME", "DURAZOVA.SYN", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        testsupport::runSql(users, "delete from SYN_SETTINGS");
        testsupport::runSql(users, "insert into SYN_SETTINGS (SERVER_NAME) values (:N)",
                            {{"N", QString(c.hostRow).replace("ME", me)}});
        dm.reset(); // the new one becomes DM
        dm = std::make_unique<TDM>();
        CheckServiceStatus(); // no connection yet: undetermined, read again by the start
        auto form = Start(c.args);
        EXPECT_EQ(App().ApplicationTitle, c.title);
        // The display name stays unset or equal to the application name.
        EXPECT_TRUE(QApplication::applicationDisplayName().isEmpty() ||
                    QApplication::applicationDisplayName() == QApplication::applicationName());
        EXPECT_EQ(dm->TimerRefreshSheduler.isActive(), c.refreshing);
        // The window title matches AppTitleBar.
        EXPECT_EQ(form->windowTitle(), AppTitleBar);
    }
}

} // namespace
