/*
 * Checks the login dialog (keys, tab order, layout, centring, wrong password), login from stored
 * settings, and how TMainForm starts for each switch. For each switch it checks whether the start
 * logs in, connects, ends, or shows a message when interface tables are missing. LoginFormTest
 * replaces the start-up sleep with a no-op and can create the interface tables on the test
 * server's USERS.GDB with UpdateUsersDatabase, optionally dropping some again. Further tests cover
 * a second TSingleInstance asking the first to show, and how SplitUsersPath splits a users path
 * into host and folder.
 */
#include "common/GUI_TABLES.h"
#include "console/core/base/ConsoleCore.h"
#include "console/support/LoginFixture.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/start/frmCheckInitSettings.h"
#include "console/ui/start/frmLogin.h"
#include "console/ui/start/frmSplashScreen.h"
#include "console/ui/widgets/ImageListBox.h"
#include "db/Firebird.h"
#include "platform/SingleInstance.h"
#include "support/Files.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

class LoginFormTest : public LoginTest {
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        // Start-up waits become no-ops so tests do not pause; TearDown clears the function again.
        SetStartUpSleep([](int) {});
    }
    // the tables a start with "-u" makes, and then Drop removed again
    void MakeInterfaceTables(const QStringList& Drop = {})
    {
        // Connects as the administrator and runs the same update a "-u" start runs, then drops
        // each named table in its own committed transaction.
        db::Attachment att;
        att.connect(server.connectionString(QStringLiteral("USERS.GDB")), testsupport::adminUser(),
                    testsupport::adminPassword());
        UpdateUsersDatabase(att);
        for (const QString& table : Drop) {
            db::Transaction tr(att);
            att.executeImmediate(tr, QStringLiteral("DROP TABLE ") + table);
            tr.commit();
        }
    }
    void TearDown() override
    {
        SetModalScript({});
        SetStartUpSleep({});
        LoginTest::TearDown();
    }
};

TEST_F(LoginFormTest, KeysSubmitAndCancel)
{
    struct Case {
        QString login, password;
        Qt::Key key;
        bool accepted;
    };
    // Return and F12 submit the login and Escape cancels. F1 does nothing, so the dialog is
    // rejected when the script returns.
    const QList<Case> cases = {
        {"jan", "tajne", Qt::Key_Return, true},
        {"jan", "tajne", Qt::Key_F12, true},
        {"jan", "tajne", Qt::Key_Escape, false},
        {"jan", "tajne", Qt::Key_F1, false}, // no help: nothing happens, the script's close rejects
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Fresh settings per case, so a login accepted in an earlier case does not leave IsLogged
        // true.
        SetAppSettingsFile(dir.file("settings.xml"));
        TLoginForm form;
        SetModalScript([&](QDialog& d) {
            auto& f = static_cast<TLoginForm&>(d);
            QTest::keyClicks(f.edtLogin, c.login);
            QTest::keyClicks(f.edtPassword, c.password);
            QTest::keyClick(f.edtPassword, c.key);
        });
        EXPECT_EQ(ExecModal(form) == QDialog::Accepted, c.accepted);
        EXPECT_EQ(AppSettings().IsLogged(), c.accepted);
        EXPECT_EQ(AppSettings().UserName(), c.accepted ? c.login : QString());
    }
}

TEST_F(LoginFormTest, TabGoesFromTheLoginToThePassword)
{
    TLoginForm form;
    QWidget* afterOne = nullptr;
    QWidget* afterTwo = nullptr;
    SetModalScript([&](QDialog& d) {
        auto& f = static_cast<TLoginForm&>(d);
        // Key focus needs an active window. If the window is not active within two seconds the
        // script returns, and the null pointers then fail the checks below.
        f.activateWindow();
        if (!QTest::qWaitForWindowActive(&f, 2000))
            return;
        f.edtLogin->setFocus();
        QTest::keyClick(f.edtLogin, Qt::Key_Tab);
        afterOne = QApplication::focusWidget();
        QTest::keyClick(afterOne, Qt::Key_Tab);
        afterTwo = QApplication::focusWidget();
    });
    ExecModal(form);
    EXPECT_EQ(afterOne, form.edtPassword);
    // A second Tab must leave both edit fields.
    EXPECT_NE(afterTwo, form.edtPassword);
    EXPECT_NE(afterTwo, form.edtLogin);
}

TEST_F(LoginFormTest, EveryControlFitsTheFixedSizeUncovered)
{
    TLoginForm form;
    form.show();
    // Processing events after show lets the layout give each control its final geometry before
    // sizes are read.
    QCoreApplication::processEvents();
    QList<QWidget*> controls = {form.LoginPicture, form.edtLogin, form.edtPassword};
    controls << form.btnZatwierdz << form.btnPorzuc;
    for (QLabel* label : form.findChildren<QLabel*>()) {
        controls << label;
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    for (QPushButton* button : {form.btnZatwierdz, form.btnPorzuc})
        EXPECT_GE(button->width(), button->minimumSizeHint().width());
    // Each control must lie inside the form, and none of the n*(n-1)/2 pairs may overlap. With the
    // five fixed controls and, say, three labels, that is 28 pairs.
    for (int i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(form.rect().contains(controls[i]->geometry())) << controls[i]->objectName().toStdString();
        for (int j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << " / " << controls[j]->objectName().toStdString();
    }
}

TEST_F(LoginFormTest, WrongPasswordShowsTheMessageAndEmptiesBothFields)
{
    TLoginForm form;
    QString loginAfter = "x", passwordAfter = "x";
    SetModalScript([&](QDialog& d) {
        auto& f = static_cast<TLoginForm&>(d);
        QTest::keyClicks(f.edtLogin, "jan");
        // The password differs from jan's only in letter case, and Enter is pressed in the login
        // field. The dialog must refuse and clear both fields.
        QTest::keyClicks(f.edtPassword, "TAJNE");
        QTest::keyClick(f.edtLogin, Qt::Key_Enter);
        loginAfter = f.edtLogin->text();
        passwordAfter = f.edtPassword->text();
    });
    EXPECT_NE(ExecModal(form), QDialog::Accepted);
    // Exactly one message, of kind "I", carrying the case-sensitivity text.
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Caption, QStringLiteral("Błąd logowania"));
    EXPECT_EQ(
        dialogs.calls[0].Text,
        QStringLiteral(
            "Podany użytkownik lub hasło są nieprawidłowe !\r\n Spróbuj ponownie, rozróżniane są duże/małe litery "));
    EXPECT_EQ(dialogs.calls[0].Kind, QStringLiteral("I"));
    EXPECT_EQ(loginAfter, QString());
    EXPECT_EQ(passwordAfter, QString());
    EXPECT_FALSE(AppSettings().IsLogged());
}

TEST_F(LoginFormTest, OpensInTheMiddleOfTheScreenWithOrWithoutTheSplash)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool splash : {false, true}) {
        SCOPED_TRACE(splash);
        if (splash) {
            App().SplashScreenForm = std::make_unique<TSplashScreenForm>();
            // The splash sits in the screen's top-left corner, so a dialog centred on the splash
            // would miss the screen's centre. Either way the form must be within 2 pixels
            // (Manhattan) of the centre of the available area.
            App().SplashScreenForm->move(screen.topLeft());
        }
        TLoginForm form;
        form.show();
        EXPECT_TRUE(screen.contains(form.frameGeometry()));
        EXPECT_LE((form.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    }
    // Later tests expect no splash form.
    App().SplashScreenForm.reset();
}

TEST_F(LoginFormTest, CommandLineLoginNeedsNoDialog)
{
    // A user name and password already in the settings log in without the dialog, here as user
    // code 2.
    AppSettings().SetUserName("ewa");
    AppSettings().SetPassword("Tajne1");
    bool shown = false;
    SetModalScript([&](QDialog&) { shown = true; });
    EXPECT_TRUE(Login());
    EXPECT_FALSE(shown);
    EXPECT_TRUE(AppSettings().IsLogged());
    EXPECT_EQ(Core().Kod_uzytkownika, 2);
}

TEST_F(LoginFormTest, StartUpPaths)
{
    MakeInterfaceTables();
    const QByteArray before = testsupport::readFile(dir.file("settings.xml"));
    struct Case {
        QStringList args;
        bool dialogAccepts; // the login dialog: a good login, else cancelled
        bool result, logged, dialogShown;
    };
    // -s starts without logging in or connecting, and -h connects the users database but asks no
    // login. No switches shows the dialog, whose refusal terminates the program; -l and -p log in
    // without it.
    const QList<Case> cases = {
        {{"-s"}, true, true, false, false}, // silent: no login at all
        {{"-h"}, true, true, false, false}, // host: the users connection, no login
        {{}, true, true, true, true},
        {{}, false, false, false, true}, // refused login ends the program
        {{"-l", "jan", "-p", "tajne"}, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        SetAppSettingsFile(dir.file("settings.xml"));
        AppSettings().SetStarApplication(true);
        // The old data module is destroyed before the new one is made, so only one exists when the
        // new one takes its place.
        dm.reset(); // the new one becomes DM
        dm = std::make_unique<TDM>();
        bool shown = false;
        SetModalScript([&](QDialog& d) {
            shown = true;
            if (c.dialogAccepts)
                logInAsJan(d);
        });
        TMainForm form(c.args);
        EXPECT_EQ(!form.Terminated(), c.result);
        EXPECT_EQ(AppSettings().IsLogged(), c.logged);
        EXPECT_EQ(shown, c.dialogShown);
        // The connection is open after -h, after a login, and also when the dialog was shown and
        // refused.
        EXPECT_EQ(dm->IBDBDurazovaA.isConnected(), c.args == QStringList{"-h"} || c.logged || c.dialogShown);
        EXPECT_EQ(App().SplashScreenForm, nullptr);
    }
    // None of the starts writes the switches or the login back to the settings file.
    EXPECT_EQ(testsupport::readFile(dir.file("settings.xml")), before);
}

TEST_F(LoginFormTest, UnreachableDatabaseAndCancelledDialogEndTheProgramWithSettingsUnchanged)
{
    // The users path points where the test expects no database, so only the FCheckInitSettings
    // dialog appears. The script leaves it open, which rejects it and ends the program.
    useSettings(dir.path(), server.path() + QStringLiteral("/brak"));
    const QByteArray before = testsupport::readFile(dir.file("settings.xml"));
    AppSettings().SetStarApplication(true);
    QStringList shown;
    SetModalScript([&](QDialog& d) { shown << d.objectName(); });
    TMainForm form({});
    EXPECT_TRUE(form.Terminated());
    EXPECT_EQ(shown, QStringList{"FCheckInitSettings"});
    EXPECT_EQ(testsupport::readFile(dir.file("settings.xml")), before);
}

TEST_F(LoginFormTest, ShowRequestAfterASilentStartGoesThroughTheLogin)
{
    MakeInterfaceTables();
    SetAppSettingsFile(dir.file("settings.xml"));
    AppSettings().SetStarApplication(true);
    SetModalScript([](QDialog&) {}); // login dialog left open: rejected
    TMainForm form({"-h"});
    ASSERT_FALSE(form.Terminated());
    // A -h start is hidden. A show request with the login dialog rejected keeps it hidden, and one
    // with a good login shows it.
    form.ShowRequest();
    EXPECT_FALSE(form.isVisible());
    SetModalScript([](QDialog& d) { logInAsJan(d); });
    form.ShowRequest();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(AppSettings().IsLogged());
}

TEST_F(LoginFormTest, MissingInterfaceTablesAreNamed)
{
    // All fourteen tables in the order MissingInterfaceTables reports them; a partial set is
    // reported in the same order.
    const QStringList all = {"SYN_GUI_UZYTKOWNIK",
                             "SYN_GUI_SCHEMAT",
                             "SYN_GUI_IMAGE",
                             "SYN_GUI_MENU",
                             "SYN_GUI_MENU_SCHEMAT",
                             "SYN_GUI_HOT_KEY",
                             "SYN_POPUP_ACTION_SCHEMAT",
                             "SYN_POPUP_ACTION_USER",
                             "SYN_POPUP_GUI",
                             "SYN_FORM_MAIN_ACTION",
                             "SYN_FORM_MAIN_ACTION_UZYTKOWNIK",
                             "SYN_FORM_GUI_UZYTKOWNIK",
                             "SYN_FORM_BTN_UZYTKOWNIK",
                             "SYN_VIEWER_GUI_UZYTKOWNIK"};
    // The test reconnects before each check, after the tables were made or dropped on a separate
    // attachment.
    dm->ConnectIBDBDurazovaA();
    EXPECT_EQ(dm->MissingInterfaceTables(), all); // an installation that never ran "-u"
    MakeInterfaceTables({"SYN_POPUP_ACTION_USER", "SYN_GUI_HOT_KEY"});
    dm->ConnectIBDBDurazovaA();
    EXPECT_EQ(dm->MissingInterfaceTables(), (QStringList{"SYN_GUI_HOT_KEY", "SYN_POPUP_ACTION_USER"}));
    MakeInterfaceTables();
    dm->ConnectIBDBDurazovaA();
    EXPECT_EQ(dm->MissingInterfaceTables(), QStringList());
}

TEST_F(LoginFormTest, AStartWithoutTheInterfaceTablesSaysWhatIsMissingAndEnds)
{
    // SYN_GUI_MENU is dropped while SYN_GUI_MENU_SCHEMAT stays, so the message must name the exact
    // table, not every name it is a prefix of.
    MakeInterfaceTables({"SYN_POPUP_ACTION_USER", "SYN_GUI_MENU"});
    struct Case {
        QStringList args;
        bool ends;
    };
    const QList<Case> cases = {
        {{"-l", "jan", "-p", "tajne"}, true},
        // "-u" makes them at the login's connection: no message, the window comes
        {{"-u", "-l", "jan", "-p", "tajne"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The fixture's dialogs are shared by every case, so their records are cleared first.
        dialogs.calls.clear();
        dialogs.errors.clear();
        SetAppSettingsFile(dir.file("settings.xml"));
        AppSettings().SetStarApplication(true);
        dm.reset();
        dm = std::make_unique<TDM>();
        SetModalScript([](QDialog&) {});
        TMainForm form(c.args);
        EXPECT_EQ(form.Terminated(), c.ends);
        EXPECT_EQ(App().SplashScreenForm, nullptr);
        if (!c.ends) {
            EXPECT_TRUE(dialogs.calls.isEmpty());
            continue;
        }
        ASSERT_EQ(dialogs.calls.size(), 1);
        const FakeDialogs::Call& said = dialogs.calls[0];
        // One message of kind "L" with one button, listing the missing names comma-separated and
        // ending with a full stop. It also points to the -u switch.
        EXPECT_EQ(said.Kind, QStringLiteral("L"));
        EXPECT_EQ(said.Buttons, 1);
        EXPECT_TRUE(said.Text.contains(QStringLiteral("SYN_GUI_MENU, SYN_POPUP_ACTION_USER.")))
            << said.Text.toStdString();
        EXPECT_FALSE(said.Text.contains(QStringLiteral("SYN_GUI_MENU_SCHEMAT"))) << said.Text.toStdString();
        EXPECT_TRUE(said.Text.contains(QStringLiteral("przełącznikiem -u"))) << said.Text.toStdString();
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString(); // no raw error box
    }
}

TEST_F(LoginFormTest, ShowRequestWithoutTheInterfaceTablesKeepsTheWindowHidden)
{
    SetAppSettingsFile(dir.file("settings.xml"));
    AppSettings().SetStarApplication(true);
    // A -s start with no interface tables created: even after a good login the show request fails,
    // the window stays hidden and the login is dropped again.
    TMainForm form({"-s"});
    ASSERT_FALSE(form.Terminated());
    SetModalScript([](QDialog& d) { logInAsJan(d); });
    EXPECT_FALSE(form.ShowRequest());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(AppSettings().IsLogged()); // the next request asks again
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_TRUE(dialogs.calls[0].Text.contains(QStringLiteral("SYN_VIEWER_GUI_UZYTKOWNIK")));
}

TEST(SingleInstanceTest, SecondStartAsksTheFirstToShow)
{
    testsupport::TempDir dir;
    // Two instances with the same name and folder: the second's Start fails, and the first's
    // OnShowRequest runs once within five seconds.
    platform::TSingleInstance first("DURAZOVA.SYN", dir.path());
    int shows = 0;
    first.OnShowRequest = [&] { ++shows; };
    ASSERT_TRUE(first.Start());
    platform::TSingleInstance second("DURAZOVA.SYN", dir.path());
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows == 1; }, 5000));
}

TEST(SplitUsersPathTest, HostAndFolderOfAnInstallation)
{
    struct Case {
        QString path, host, folder;
    };
    // A leading host and colon gives that host, while a bare drive path or absolute path gives
    // localhost. The folder is the path without its file name, for either slash kind.
    const QList<Case> cases = {
        {"C:\\Dane\\USERS.GDB", "localhost", "C:\\Dane"},
        {"serwer:/opt/dane/USERS.GDB", "serwer", "/opt/dane"},
        {"/opt/dane/USERS.GDB", "localhost", "/opt/dane"},
        {"serwer:C:\\Dane\\users.gdb", "serwer", "C:\\Dane"},
    };
    for (const Case& c : cases) {
        QString host, folder;
        SplitUsersPath(c.path, host, folder);
        EXPECT_EQ(host, c.host) << c.path.toStdString();
        EXPECT_EQ(folder, c.folder) << c.path.toStdString();
    }
}

} // namespace
