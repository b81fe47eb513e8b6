// The main window: living in the tray, every way of showing it behind the login, its status
// bar and the named actions the pop-ups call.
#include "LoginFixture.h"
#include "console/ui/ModalDialogs.h"
#include "console/ui/frmLogin.h"
#include "console/ui/frmMain.h"
#include "console/ui/frmSplashScreen.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {

class MainFormTest : public LoginTest {
protected:
    // The start-up pause is replaced with a no-op so that a console start does not wait.
    void SetUp() override
    {
        LoginTest::SetUp();
        SetStartUpSleep([](int) {});
    }
    void TearDown() override
    {
        // Every hook a test may set is cleared before the base teardown, so a script or check
        // cannot carry into the next test.
        SetModalScript({});
        SetStartUpSleep({});
        SetAppElevatedCheck({});
        LoginTest::TearDown();
    }
    // a console started with these switches, as the program block starts it
    std::unique_ptr<TMainForm> Start(const QStringList& Arguments)
    {
        // Each start uses a settings file in the test's temporary folder.
        SetAppSettingsFile(dir.file("settings.xml"));
        AppSettings().SetStarApplication(true);
        auto form = std::make_unique<TMainForm>(Arguments);
        EXPECT_FALSE(form->Terminated());
        // An exit request only records its code, so the test process keeps running and can check
        // it.
        form->TerminateProcess = [this](int Code) { exitCodes << Code; };
        return form;
    }
    std::unique_ptr<TMainForm> StartLoggedIn() { return Start({"-l", "jan", "-p", "tajne"}); }
    // the login dialog's answer: a good login, or left open (rejected)
    void AnswerLogin(bool Accept)
    {
        // The counter restarts with each script. Dialogs other than the login form pass through
        // untouched, and a refused login leaves its dialog unanswered.
        loginDialogs = 0;
        SetModalScript([this, Accept](QDialog& d) {
            auto* f = qobject_cast<TLoginForm*>(&d);
            if (!f)
                return;
            ++loginDialogs;
            if (Accept) {
                f->edtLogin->setText("jan");
                f->edtPassword->setText("tajne");
                f->btnZatwierdz->click();
            }
        });
    }
    int loginDialogs = 0;
    QList<int> exitCodes;
};

TEST_F(MainFormTest, ClosingHidesToTheTrayUnlessTheEndIsAllowed)
{
    struct Case {
        // visible: the form is shown before the close; canExit: the value given to CanExit.
        bool visible, canExit;
        bool closed; // the close is accepted: the program ends
    };
    const QList<Case> cases = {
        {true, false, false}, // the close button: hidden, the program goes on
        {true, true, true},   // the session ends
        {false, false, true}, // nothing on screen to hide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("visible %1 canExit %2").arg(c.visible).arg(c.canExit).toStdString());
        auto form = StartLoggedIn();
        if (c.visible)
            form->ShowRequest();
        ASSERT_EQ(form->isVisible(), c.visible);
        form->CanExit = c.canExit;
        EXPECT_EQ(form->close(), c.closed);
        EXPECT_FALSE(form->isVisible());
        // In no case does close() itself ask the process to end.
        EXPECT_TRUE(exitCodes.isEmpty());
    }
}

TEST_F(MainFormTest, HiddenAndShownAgainWithoutAnotherLogin)
{
    auto form = StartLoggedIn();
    form->ShowRequest();
    form->close();
    ASSERT_FALSE(form->isVisible());
    // Hiding to the tray turns silent mode on; showing from the tray turns it off without another
    // login dialog.
    EXPECT_TRUE(AppSettings().SilentMode());
    AnswerLogin(false);
    emit form->AppTrayPopup->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(AppSettings().SilentMode());
    EXPECT_EQ(loginDialogs, 0);
}

TEST_F(MainFormTest, EveryWayOfShowingLogsInFirst)
{
    struct Way {
        QString name;
        std::function<void(TMainForm&)> show;
        TActiveOption optionAfter; // when shown
    };
    // Each way is tried with the login refused and then accepted; only APP_SYS_SCHEDULE leaves the
    // scheduler option active.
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
            // "-s" starts without credentials, so every way must first show the login dialog
            // exactly once.
            auto form = Start({"-s"});
            ASSERT_FALSE(AppSettings().IsLogged());
            AnswerLogin(accept);
            way.show(*form);
            EXPECT_EQ(loginDialogs, 1);
            EXPECT_EQ(form->isVisible(), accept);
            EXPECT_EQ(AppSettings().IsLogged(), accept);
            // A refused login leaves the window hidden and the option at its starting
            // aoFreeDatSet.
            EXPECT_EQ(form->FActiveOption, accept ? way.optionAfter : aoFreeDatSet);
            EXPECT_EQ(form->FStart, !accept); // the first showing after a login builds the interface
        }
    }
}

TEST_F(MainFormTest, DoubleClickDuringAnAutomaticUpdateOnlyAnnouncesIt)
{
    auto form = StartLoggedIn();
    AppSettings().SetInAutoUpdateProcess(true);
    // During an automatic update a double click only puts up an information dialog with one
    // button.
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

TEST_F(MainFormTest, StatusBarShowsTheUserInCapitalsAndTheRights)
{
    struct Case {
        QString user;
        bool elevated;
        QString first, second;
    };
    // The user name is upper-cased, Polish letters included, and the second panel tells standard
    // and administrator mode apart by the elevated check.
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
        SetAppElevatedCheck([&] { return c.elevated; });
        // The panels are refreshed on a repaint, so the test requests one and lets the event loop
        // run it.
        form->update(); // every repaint refreshes it
        QCoreApplication::processEvents();
        EXPECT_EQ(form->AppStatusPanel0->text(), c.first);
        EXPECT_EQ(form->AppStatusPanel1->text(), c.second);
    }
}

TEST_F(MainFormTest, NamedActionsOfTheWindow)
{
    auto form = StartLoggedIn();
    // Accepted by name, yet with the window hidden they change neither visibility nor the active
    // option, and they open no dialog.
    const QStringList inert = {"INFO_PANEL", "USER_PRIV_PANEL", "USER_CONFIG_PANEL", "CREATE_COPY", "COPY_SETTINGS",
                               "COPY_SETTINGS1", "VALIDATE_DB", "VALIDATE_DB1", "RESTORE_COPY", "RESTORE_SETTINGS",
                               "RESTORE_SETTINGS1", "EXPORT_COPY", "IMPORT_COPY", "DELETE_COPY",
                               "APP_SYS_BACKUP_FOLDER", "REFRESH_VIEW", "REFRESH_VIEW1", "REFRESH_VIEW2",
                               "REFRESH_VIEW3", "PAGE_TAX", "PAGE_COPIES"};
    for (const QString& name : inert) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(form->RunNamedAction(name.toLower())); // the pop-ups ask by name, case ignored
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->FActiveOption, aoFreeDatSet);
    }
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_FALSE(form->RunNamedAction("ADD_SECTION")); // the menu's own, not this window's
    EXPECT_TRUE(exitCodes.isEmpty());
    // APP_CLOSE asks the process to end with code 0, which the replaced TerminateProcess records.
    EXPECT_TRUE(form->RunNamedAction("APP_CLOSE"));
    EXPECT_EQ(exitCodes, QList<int>{0});
}

TEST_F(MainFormTest, PagesFollowTheBarAndTheTodayBox)
{
    auto form = StartLoggedIn();
    form->ShowRequest();
    // Once shown, the window has the database page current.
    EXPECT_EQ(form->MainTabPager->currentWidget(), form->pgSysDatabase);
    form->RunNamedAction("PAGE_SHEDULER");
    EXPECT_EQ(form->FActiveOption, aoScheduler);
    EXPECT_EQ(form->MainTabPager->currentWidget(), form->pgSheduler);
    // The today box toggles between aoTodayTask and aoScheduler while the scheduler page stays
    // current.
    form->cbShedulerShowToday->click();
    EXPECT_EQ(form->FActiveOption, aoTodayTask);
    EXPECT_EQ(form->MainTabPager->currentWidget(), form->pgSheduler);
    form->cbShedulerShowToday->click();
    EXPECT_EQ(form->FActiveOption, aoScheduler);
    // PAGE_SYSTEM returns to the database page with the aoSystem option.
    form->RunNamedAction("PAGE_SYSTEM");
    EXPECT_EQ(form->FActiveOption, aoSystem);
    EXPECT_EQ(form->MainTabPager->currentWidget(), form->pgSysDatabase);
}

} // namespace
