// The connection settings screen over a settings file of a temporary folder.
#include "console/ui/settings/frmBaza.h"
#include "console/core/settings/Baza.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/bars/PlainFormBar.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "support/FakeB2BServer.h"

#include "console/support/FormBarFixture.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {

// Messages the screen shows, compared verbatim.
const QString HostMessage = QStringLiteral("Niepoprawna nazwa hosta ERP lub B2B !\r\n"
                                           "Wprowadzono niepoprawną nazwę hosta. Musi kończyć się ona znakiem \":\"");
const QString LoginFailed =
    QStringLiteral("Nie udało się zalogować do usługi REST, sprawdź poprawność danych lub spróbuj jeszcze raz");
const QString Connected = QStringLiteral("Udało się połączyć z usługą REST");

// Each test gets a fake REST server over the temporary folder. storeLogin writes its host, the
// user b2b and a password to settings.xml, so the screen's connection test has a saved login to
// use.
class FrmBazaTest : public ConsoleTest {
protected:
    std::unique_ptr<FormBarsDatabase> formBars;
    testsupport::FakeB2BServer server{dir.path()};

    void SetUp() override
    {
        ConsoleTest::SetUp();
        formBars = std::make_unique<FormBarsDatabase>(dir.path());
    }
    void TearDown() override
    {
        SetModalScript({});
        delete SynBazaForm();
        ConsoleTest::TearDown();
    }

    TfrmBaza* open(int page)
    {
        // Shows the single settings window on the given page and returns it. A second call while
        // the window is open returns the same window.
        DisplaySynBazaForm(page);
        return SynBazaForm();
    }
    // the window is gone once its deferred deletion ran
    bool closed()
    {
        // The window removes itself with a deferred deletion. Sending those posted events runs it,
        // after which the instance getter returns null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return SynBazaForm() == nullptr;
    }
    void click(QWidget* form, const QString& caption)
    {
        // A missing bar item fails the check, but the test goes on.
        EXPECT_TRUE(clickBarItem(form, caption)) << "no button " << caption.toStdString();
    }
    // the option as the file on disk holds it; null when the attribute is missing
    QString stored(const QString& key) { return storedRestOption(dir.file("settings.xml"), key); }
    void storeLogin(const QString& password)
    {
        SaveSynServiceSettings("B2B2ERP_B2B_HOST", server.host());
        SaveSynServiceSettings("B2B2ERP_B2B_USER", "b2b");
        SaveSynServiceSettings("B2B2ERP_B2B_PASS", password);
        // Saved to the file, since the connection test uses what is saved rather than what is
        // typed.
        AppSettings().Save();
    }
};

} // namespace

TEST_F(FrmBazaTest, EveryFieldIsSavedUnderItsKeyAndShownAtTheNextOpening)
{
    TfrmBaza* f = open(0);
    ASSERT_NE(f, nullptr);
    QMap<QString, QString> typed;
    for (const Baza::TField& field : Baza::Fields()) {
        // distinct values, with a colon for the hosts and text beyond ASCII
        const QString value = field.Key.toLower() + QStringLiteral(":źł");
        typed.insert(field.Key, value);
        QLineEdit* edit = f->Field(field.Control);
        ASSERT_NE(edit, nullptr) << field.Control.toStdString();
        edit->clear();
        // The ASCII part is typed key by key, and the rest is inserted as text.
        QTest::keyClicks(edit, field.Key.toLower() + ":");
        edit->insert(QStringLiteral("źł"));
    }
    click(f, "Zapisz");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(dialogs.calls.isEmpty());
    for (auto it = typed.begin(); it != typed.end(); ++it)
        EXPECT_EQ(stored(it.key()), it.value()) << it.key().toStdString();

    // Re-reads the settings from the file, so the next opening shows what was written to disk, not
    // what memory still held.
    SetAppSettingsFile(dir.file("settings.xml"));
    f = open(0);
    for (const Baza::TField& field : Baza::Fields())
        EXPECT_EQ(f->Field(field.Control)->text(), typed.value(field.Key)) << field.Control.toStdString();
}

TEST_F(FrmBazaTest, FieldsCarryTheirCaptionsAndPasswordsEchoAsPasswords)
{
    TfrmBaza* f = open(0);
    int passwords = 0;
    for (const Baza::TField& field : Baza::Fields()) {
        SCOPED_TRACE(field.Control.toStdString());
        QLineEdit* edit = f->Field(field.Control);
        // The six fields whose key ends in _PASS must echo as passwords; the rest echo normally.
        const bool password = field.Key.endsWith("_PASS");
        passwords += password;
        EXPECT_EQ(edit->echoMode(), password ? QLineEdit::Password : QLineEdit::Normal);
        bool captioned = false;
        // A caption counts when a label with its text is the field's buddy, or when a group box
        // with it as title holds the field.
        for (QLabel* l : f->findChildren<QLabel*>())
            captioned = captioned || (l->text() == field.Caption && l->buddy() == edit);
        for (QGroupBox* g : f->findChildren<QGroupBox*>())
            captioned = captioned || (g->title() == field.Caption && edit->parentWidget() == g);
        EXPECT_TRUE(captioned);
    }
    EXPECT_EQ(passwords, 6);
    EXPECT_EQ(f->windowTitle(), "Ustawienia bazy danych");
    // The size is fixed: the minimum equals the opening size.
    EXPECT_EQ(f->size(), QSize(630, 465));
    EXPECT_EQ(f->minimumSize(), QSize(630, 465));
    EXPECT_TRUE(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// Only the active page's host fields are checked for a trailing colon. On page 2 an empty target
// host warns too.
TEST_F(FrmBazaTest, TheHostCheckOfTheActivePageWarnsAndTheSavingGoesOn)
{
    const struct {
        const char* name;
        int page;
        QMap<QString, QString> hosts;
        bool warned;
    } cases[] = {
        {"page 0 without colon", 0, {{"edB2B2ERP_HOST_ERP", "server"}}, true},
        {"page 0 with colon", 0, {{"edB2B2ERP_HOST_ERP", "server:"}}, false},
        // other pages' hosts are not looked at
        {"page 0, bad hosts elsewhere", 0, {{"edB2B2ERP_HOST_ERP", "s:"}, {"edERP2B2B_ERP_HOST", "erp"}}, false},
        {"page 1 ERP host", 1, {{"edERP2B2B_B2B_HOST", "b2b:"}, {"edERP2B2B_ERP_HOST", "erp"}}, true},
        {"page 1 B2B host", 1, {{"edERP2B2B_B2B_HOST", "b2b"}, {"edERP2B2B_ERP_HOST", "erp:"}}, true},
        {"page 2 target", 2, {{"edB2B2B2B_SRC_HOST", "src:"}, {"edB2B2B2B_DEST_HOST", ""}}, true},
        {"page 2 both", 2, {{"edB2B2B2B_SRC_HOST", "src:"}, {"edB2B2B2B_DEST_HOST", "d:"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        TfrmBaza* f = open(c.page);
        ASSERT_EQ(f->ActivePage(), c.page);
        for (auto it = c.hosts.begin(); it != c.hosts.end(); ++it)
            f->Field(it.key())->setText(it.value());
        // The case name goes into the user field as a marker that the save happened.
        f->Field("edB2B2ERP_B2B_USER")->setText(c.name);
        ASSERT_TRUE(RunFormAction(f, "AC_FORM_POST"));
        EXPECT_TRUE(closed());
        if (c.warned) {
            ASSERT_EQ(dialogs.calls.size(), 1);
            EXPECT_EQ(dialogs.calls[0].Text, HostMessage);
            EXPECT_EQ(dialogs.calls[0].Kind, "I");
        } else {
            EXPECT_TRUE(dialogs.calls.isEmpty());
        }
        // saved either way
        EXPECT_EQ(stored("B2B2ERP_B2B_USER"), c.name);
        for (auto it = c.hosts.begin(); it != c.hosts.end(); ++it)
            EXPECT_EQ(stored(it.key().mid(2)), it.value());
    }
}

TEST_F(FrmBazaTest, CancelAndEscapeLeaveTheFileUntouched)
{
    SaveSynServiceSettings("B2B2ERP_B2B_USER", "stary");
    AppSettings().Save();
    // The file's bytes before the test, to show that neither way of leaving writes anything.
    const QByteArray before = testsupport::readFile(dir.file("settings.xml"));
    for (const char* way : {"cancel", "escape"}) {
        SCOPED_TRACE(way);
        TfrmBaza* f = open(0);
        f->Field("edB2B2ERP_B2B_USER")->setText("nowy");
        if (QByteArray(way) == "cancel")
            click(f, "Porzuć");
        else
            QTest::keyClick(f->Field("edB2B2ERP_B2B_USER"), Qt::Key_Escape);
        EXPECT_TRUE(closed());
        EXPECT_EQ(testsupport::readFile(dir.file("settings.xml")), before);
        // No backup file is left either.
        EXPECT_FALSE(QFileInfo::exists(dir.file("settings.xml.bak")));
        // Memory keeps the old value, as does the file.
        EXPECT_EQ(GetSynServiceSettings("B2B2ERP_B2B_USER"), "stary");
    }
}

TEST_F(FrmBazaTest, F12SavesAndEnterMovesToTheNextField)
{
    TfrmBaza* f = open(0);
    // The focus checks need the window active first.
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    QLineEdit* host = f->Field("edB2B2ERP_B2B_HOST");
    host->setFocus();
    // Return and Enter both move the focus on to the next field.
    QTest::keyClick(host, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f->Field("edB2B2ERP_B2B_USER"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), f->Field("edB2B2ERP_B2B_PASS"));

    // The ERP host gets its colon and the user a value, so the F12 save can be found in the file.
    f->Field("edB2B2ERP_HOST_ERP")->setText("localhost:");
    f->Field("edB2B2ERP_ERP_USER")->setText("SYSDBA");
    QTest::keyClick(f->Field("edB2B2ERP_B2B_PASS"), Qt::Key_F12);
    EXPECT_TRUE(closed());
    EXPECT_EQ(stored("B2B2ERP_ERP_USER"), "SYSDBA");
}

TEST_F(FrmBazaTest, AnUnwritableFileKeepsTheWindowOpenWithItsEdits)
{
    TfrmBaza* f = open(0);
    f->Field("edB2B2ERP_HOST_ERP")->setText("localhost:");
    f->Field("edB2B2ERP_B2B_PASS")->setText("tajne-hasło");
    // the file is written by a rename inside its folder
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    RunFormAction(f, "ac_FORM_POST");
    EXPECT_FALSE(closed());
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_TRUE(dialogs.calls[0].Text.startsWith("Wystąpił błąd w działaniu Aplikacji : "));
    // The failure message must not carry the typed password.
    EXPECT_FALSE(dialogs.calls[0].Text.contains("tajne-hasło"));
    EXPECT_EQ(f->Field("edB2B2ERP_B2B_PASS")->text(), "tajne-hasło");
    // what the settings hold in memory is still what the file held
    EXPECT_EQ(GetSynServiceSettings("B2B2ERP_B2B_PASS"), "");

    // Once the folder exists again, the same window saves its kept edits and closes.
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    RunFormAction(f, "ac_FORM_POST");
    EXPECT_TRUE(closed());
    EXPECT_EQ(stored("B2B2ERP_B2B_PASS"), "tajne-hasło");
}

TEST_F(FrmBazaTest, PageActionsAndCaptions)
{
    TfrmBaza* f = open(0);
    const QString rest = "KONFIGURACJA FUNKCJONALNOŚCI B2B-2-ERP / REST";
    const QString erp = "KONFIGURACJA FUNKCJONALNOŚCI ERP-2-B2B";
    const struct {
        const char* action;
        int page;
        QString caption;
        const char* focus; // the field that gets the focus, if any
    } steps[] = {
        {"ac_b2b", 1, erp, "edERP2B2B_B2B_HOST"},
        // page 2 keeps the caption it finds
        {"AC_B2B2B2B", 2, erp, nullptr},
        {"acINIT", 0, rest, nullptr},
        {"AC_B2B2B2B", 2, rest, nullptr},
        {"acB2B_2_B2B", 2, rest, nullptr},
        {"AC_REST", 0, rest, "edB2B2ERP_B2B_HOST"},
    };
    // The steps run in order and each depends on the last. Page 2 keeps whatever caption the
    // previous page set: erp after page 1 and rest after page 0. Only some actions move the focus.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.action);
        ASSERT_TRUE(RunFormAction(f, s.action));
        EXPECT_EQ(f->ActivePage(), s.page);
        EXPECT_EQ(f->lbCaption->text(), s.caption);
        if (s.focus) {
            EXPECT_EQ(f->focusWidget(), f->Field(s.focus));
        }
    }
    // the menu bar runs the same actions
    click(f, "ERP-2-B2B ustawienia");
    EXPECT_EQ(f->ActivePage(), 1);
}

TEST_F(FrmBazaTest, ASecondOpeningBringsTheOpenWindowForwardOnItsPage)
{
    TfrmBaza* first = open(0);
    ASSERT_TRUE(first->isVisible());
    // Minimised, so that the second opening can be checked to restore it.
    first->showMinimized();
    TfrmBaza* second = open(1);
    EXPECT_EQ(second, first);
    // The open window keeps its page 0, though page 1 was asked for.
    EXPECT_EQ(second->ActivePage(), 0);
    EXPECT_EQ(second->lbCaption->text(), "KONFIGURACJA FUNKCJONALNOŚCI B2B-2-ERP / REST");
    EXPECT_FALSE(second->isMinimized());
    // Exactly one TfrmBaza is among the top-level windows.
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_EQ(
        std::count_if(windows.begin(), windows.end(), [](QWidget* w) { return qobject_cast<TfrmBaza*>(w) != nullptr; }),
        1);

    second->close();
    ASSERT_TRUE(closed());
    // After the deletion, a new window opens on the page asked for.
    TfrmBaza* third = open(2);
    EXPECT_EQ(third->ActivePage(), 2);
}

TEST_F(FrmBazaTest, ChoosersFillTheirFields)
{
    const QString db = dir.file("BAZA.GDB");
    // An empty file is enough for the chooser to select.
    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString folder = dir.file("xml");
    ASSERT_TRUE(QDir().mkpath(folder));
    TfrmBaza* f = open(0);

    QStringList filters;
    SetModalScript([&](QDialog& d) {
        auto& chooser = static_cast<QFileDialog&>(d);
        // The filters the database chooser offers are captured for the check below.
        filters = chooser.nameFilters();
        chooser.selectFile(db);
        static_cast<QDialog&>(chooser).accept();
    });
    f->findChild<QAction*>("choose_edB2B2ERP_ERP_DB")->trigger();
    EXPECT_EQ(QFileInfo(f->Field("edB2B2ERP_ERP_DB")->text()), QFileInfo(db));
    EXPECT_EQ(filters, QStringList{"baza.gbd (*.gdb)"});

    SetModalScript([&](QDialog& d) {
        auto& chooser = static_cast<QFileDialog&>(d);
        // The folder is chosen from its parent directory.
        chooser.setDirectory(dir.path());
        chooser.selectFile(folder);
        static_cast<QDialog&>(chooser).accept();
    });
    f->findChild<QAction*>("choose_edB2B2ERP_XML_FILES")->trigger();
    EXPECT_EQ(QFileInfo(f->Field("edB2B2ERP_XML_FILES")->text()), QFileInfo(folder));

    // a chooser left without a choice changes nothing
    SetModalScript([](QDialog& d) { d.reject(); });
    f->findChild<QAction*>("choose_edERP2B2B_ERP_DB")->trigger();
    f->findChild<QAction*>("choose_edB2B2ERP_XML_FILES")->trigger();
    EXPECT_EQ(f->Field("edERP2B2B_ERP_DB")->text(), "");
    EXPECT_EQ(QFileInfo(f->Field("edB2B2ERP_XML_FILES")->text()), QFileInfo(folder));
}

TEST_F(FrmBazaTest, TheRestTestUsesTheStoredLogin)
{
    // The test logs in with the stored password, not the typed one. A 32-character session passes
    // and a 31-character one fails. A login answer cut off midway fails. No stored password gives
    // two messages and posts nothing. A language list starting with an empty line shows nothing,
    // though languages were asked for once.
    const struct {
        const char* name;
        QString storedPassword;
        QString typedPassword; // not saved
        QString session;
        testsupport::FakeAnswerRule loginRule;
        QString languages;
        QStringList messages;
        QString sentPassword; // empty: nothing posted
        int languageRequests;
    } cases[] = {
        {"connected", "secret", "secret", QString(32, 's'), {}, "PL=8\r\n", {Connected}, "secret", 1},
        {"unsaved wrong password", "secret", "zle", QString(32, 's'), {}, "PL=8\r\n", {Connected}, "secret", 1},
        {"unsaved right password", "zle", "secret", QString(32, 's'), {}, "PL=8\r\n", {LoginFailed}, "zle", 0},
        {"31 characters", "secret", "secret", QString(31, 's'), {}, "PL=8\r\n", {LoginFailed}, "secret", 0},
        {"dropped",
         "secret",
         "secret",
         QString(64, 's'),
         {.dropMidAnswer = true},
         "PL=8\r\n",
         {LoginFailed},
         "secret",
         0},
        {"no password",
         "",
         "secret",
         QString(32, 's'),
         {},
         "PL=8\r\n",
         {"Nie określono hasła użytkownika do zalogowania do hosta REST / B2B usługi synchronizacji daych ",
          LoginFailed},
         "",
         0},
        // a list that starts without a code is no success, nor a failure
        {"no language", "secret", "secret", QString(32, 's'), {}, "\r\nPL=8\r\n", {}, "secret", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.clearRules();
        server.setLogin("b2b", "secret", c.session);
        server.setLanguages(c.languages);
        // Rules are cleared before each case, and the drop rule is set on the login path only for
        // the case that asks for it.
        if (c.loginRule.dropMidAnswer)
            server.setRule("/api/logIn", c.loginRule);
        storeLogin(c.storedPassword);
        dialogs.calls.clear();
        TfrmBaza* f = open(0);
        f->Field("edB2B2ERP_B2B_PASS")->setText(c.typedPassword);
        click(f, "Test połączenia");
        QStringList shown;
        for (const FakeDialogs::Call& call : dialogs.calls) {
            shown << call.Text;
            EXPECT_EQ(call.Kind, "I");
            // No message may contain the typed password.
            EXPECT_FALSE(call.Text.contains(c.typedPassword)) << call.Text.toStdString();
        }
        EXPECT_EQ(shown, c.messages);
        if (!c.messages.isEmpty()) {
            // The last message, when there is one, carries the caption REST.
            EXPECT_EQ(dialogs.calls.last().Caption, "REST");
        }
        const QList<testsupport::FakeRequest> posts = server.requests();
        if (c.sentPassword.isEmpty()) {
            EXPECT_TRUE(posts.isEmpty());
        } else {
            ASSERT_FALSE(posts.isEmpty());
            EXPECT_EQ(posts[0].form.value("password"), c.sentPassword);
        }
        // Languages are asked for only after a passing login: once in the passing cases and not at
        // all in the failing ones.
        EXPECT_EQ(server.requestCount("/api/getLanguages/"), c.languageRequests);
        // the test saves nothing
        EXPECT_EQ(GetSynServiceSettings("B2B2ERP_B2B_PASS"), c.storedPassword);
        f->close();
        // The window is closed and deleted before the next case opens a fresh one.
        ASSERT_TRUE(closed());
    }
}

// Another console and an administrator change other keys while the window is open: a save writes
// the fields typed here and keeps theirs.
TEST_F(FrmBazaTest, ASaveWritesWhatWasTypedAndKeepsOtherWritersKeys)
{
    storeLogin("stare");
    TfrmBaza* f = open(0);
    {
        // A second settings object on the same file, saved and destroyed before the window saves,
        // acts as the other writer.
        TSettings other(dir.file("settings.xml"));
        other.SaveSynServiceSettings("B2B2ERP_B2B_USER", "z-innej-konsoli");
        other.SetServiceIntervalSeconds(30);
        other.Save();
    }
    f->Field("edB2B2ERP_B2B_PASS")->setText("nowe");
    ASSERT_TRUE(RunFormAction(f, "ac_FORM_POST"));
    EXPECT_TRUE(closed());
    EXPECT_EQ(stored("B2B2ERP_B2B_PASS"), "nowe");
    EXPECT_EQ(stored("B2B2ERP_B2B_USER"), "z-innej-konsoli");
    // The other writer's 30 seconds read back as 30000 ms.
    EXPECT_EQ(TSettings(dir.file("settings.xml")).ServiceIntervalMs(), 30000);
    // the window opens on what the file holds
    f = open(0);
    EXPECT_EQ(f->Field("edB2B2ERP_B2B_USER")->text(), "z-innej-konsoli");
}
