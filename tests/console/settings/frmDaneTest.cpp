// The synchronisation rules screen over a settings file of a temporary folder.
#include "console/ui/settings/frmDane.h"
#include "console/core/settings/Baza.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/bars/PlainFormBar.h"
#include "console/ui/widgets/OnOffSwitch.h"
#include "support/FakeB2BServer.h"

#include "console/core/base/ConsoleCore.h"
#include "console/support/FormBarFixture.h"
#include <QApplication>
#include <QDir>
#include <QLabel>

#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

namespace {

// Expected text of the warning that ends every failed language fetch. It is compared character for
// character, so it must match the form's wording exactly.
const QString RestBroken =
    QStringLiteral("Usługa REST nie jest poprawnie skonfigurowana lub pojawił się problem z połączeniem");
// Expected text of the warning shown before RestBroken when the login step fails. A bad language
// answer after a good login shows only RestBroken.
const QString LoginFailed =
    QStringLiteral("Nie udało się zalogować do usługi REST, sprawdź poprawność danych lub spróbuj jeszcze raz");

// every data, table and document switch with the option it writes
const QList<QPair<QString, QString>> SwitchKeys = {
    {"SYNC_KM", "SYNC_KM"}, {"SYNC_PHOTO", "SYNC_PHOTO"}, {"SET_B2B", "B2B_WWW"}, {"SYNC_SGT", "SYNC_SGT"},
    {"BB_FOTO", "BB_FOTO"}, {"BB_GRUPY", "BB_GRUPY"},     {"BB_KM", "BB_KM"},     {"BB_SM", "BB_SM"},
    {"BB_CENY", "BB_CENY"}, {"faPDF", "FAPDF"},           {"paPDF", "PAPDF"},     {"exPDF", "EXPDF"},
    {"wzPDF", "WZPDF"},     {"zfPDF", "ZFPDF"},           {"ekPDF", "EKPDF"},     {"fkPDF", "FKPDF"},
    {"zePDF", "ZEPDF"},     {"faJPK", "FAJPK"},           {"paJPK", "PAJPK"},     {"exJPK", "EXJPK"},
    {"wzJPK", "WZJPK"},     {"zfJPK", "ZFJPK"},           {"ekJPK", "EKJPK"},     {"fkJPK", "FKJPK"},
    {"zeJPK", "ZEJPK"},
};
// The three mode switches, in the order modesOn reports them. TheStoredModeShowsAsOneSwitch maps
// stored BB_FULL values "4", "5" and "6" to these in turn.
const QStringList ModeNames = {"BB_FULL", "BB_SYNC", "BB_INC"};

// Each test runs over the base fixture's temporary folder dir, with a form-bar database and a fake
// B2B server built on that same folder. SetUp saves the credentials the server accepts, so a fetch
// from the form reaches it and logs in.
class FrmDaneTest : public ConsoleTest {
protected:
    // Built in SetUp rather than at declaration, so that the base SetUp runs first.
    std::unique_ptr<FormBarsDatabase> formBars;
    // Initialised before SetUp runs but after the base class, so dir already exists when the
    // server takes its path.
    testsupport::FakeB2BServer server{dir.path()};

    void SetUp() override
    {
        // Must come first: the form bars and the saved options below rely on what the base set-up
        // prepares.
        ConsoleTest::SetUp();
        formBars = std::make_unique<FormBarsDatabase>(dir.path());
        // Host, user and password match what the fake server accepts by default.
        // AFailedFetchAddsNothingAndSays restores that login ("b2b", "secret") at the start of
        // each case.
        SaveSynServiceSettings("B2B2ERP_B2B_HOST", server.host());
        SaveSynServiceSettings("B2B2ERP_B2B_USER", "b2b");
        SaveSynServiceSettings("B2B2ERP_B2B_PASS", "secret");
    }
    void TearDown() override
    {
        // Removes a window a test left open so it cannot carry into the next test. When the window
        // was already closed, the pointer is null and delete does nothing.
        delete SynDaneForm();
        ConsoleTest::TearDown();
    }

    TfrmDane* open()
    {
        // Creates the single window or brings the existing one forward. OneWindowItsPagesAndKeys
        // relies on a second call returning the same object.
        DisplaySynDaneForm();
        return SynDaneForm();
    }
    bool closed()
    {
        // Closing the window defers its deletion, so posted DeferredDelete events must run before
        // the global pointer reads null. Without the flush, a closed window would still count as
        // open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return SynDaneForm() == nullptr;
    }
    void save(TfrmDane* f)
    {
        // An ASSERT inside a void helper leaves only the helper, so a failed save here does not
        // stop the calling test.
        ASSERT_TRUE(RunFormAction(f, "AC_FORM_POST"));
        ASSERT_TRUE(closed());
    }
    // the option as the file holds it; null when the attribute is missing
    QString stored(const QString& key) { return storedRestOption(dir.file("settings.xml"), key); }
    QStringList modesOn(TfrmDane* f)
    {
        QStringList on;
        // Walks ModeNames in its fixed order, so expected lists must use the same order.
        for (const QString& m : ModeNames)
            if (f->Switch(m)->isChecked())
                on << m;
        return on;
    }
    QStringList languages(TfrmDane* f)
    {
        QStringList out;
        // Renders each language switch as code=number, with " off" appended when unchecked. For
        // example, a checked PL numbered 8 gives "PL=8", and an unchecked GB numbered 38 gives
        // "GB=38 off".
        for (TOnOffSwitch* s : f->LanguageSwitches)
            out << QStringLiteral("%1=%2%3")
                       .arg(s->objectName())
                       .arg(s->property("number").toInt())
                       .arg(s->isChecked() ? "" : " off");
        return out;
    }
    // Tests read dialogs and switches straight after the click, so the fetch is expected to
    // complete within it.
    void fetch(TfrmDane* f) { f->btnPobierzREST->click(); }
};

} // namespace

// With no options stored, every switch starts on, no mode is lit and the day window is 7. Saving
// writes "1" for each switch key and "7" for PDF_DAY, but leaves BB_FULL and LANGUAGES absent.
TEST_F(FrmDaneTest, AFreshFileShowsEverySwitchOnAndNoModeAndSavesThem)
{
    TfrmDane* f = open();
    ASSERT_NE(f, nullptr);
    for (const auto& [name, key] : SwitchKeys) {
        ASSERT_NE(f->Switch(name), nullptr) << name.toStdString();
        EXPECT_TRUE(f->Switch(name)->isChecked()) << name.toStdString();
    }
    EXPECT_TRUE(modesOn(f).isEmpty());
    // SynB2BModelSpecified is true exactly when no mode switch is lit, as
    // TheStoredModeShowsAsOneSwitch also checks.
    EXPECT_TRUE(f->SynB2BModelSpecified());
    EXPECT_EQ(f->spinDAYLIMIT->value(), 7);
    save(f);
    for (const auto& [name, key] : SwitchKeys)
        EXPECT_EQ(stored(key), "1") << key.toStdString();
    EXPECT_EQ(stored("PDF_DAY"), "7");
    EXPECT_TRUE(stored("BB_FULL").isNull());
    EXPECT_TRUE(stored("LANGUAGES").isNull());
}

// Storing "0" under one key at a time and seeing only its own switch off proves no two switches
// share a key.
TEST_F(FrmDaneTest, EachSwitchReadsAndWritesItsOwnKey)
{
    for (const auto& [name, key] : SwitchKeys) {
        SCOPED_TRACE(name.toStdString());
        for (const auto& [other, otherKey] : SwitchKeys)
            SaveSynServiceSettings(otherKey, otherKey == key ? "0" : "1");
        TfrmDane* f = open();
        for (const auto& [other, otherKey] : SwitchKeys)
            EXPECT_EQ(f->Switch(other)->isChecked(), other != name) << other.toStdString();
        // flip it back on and another one off
        f->Switch(name)->click();
        // Choosing a second switch that differs from the one under test keeps exactly one "0" in
        // the file after the save.
        const QString next = name == "SYNC_KM" ? "zeJPK" : "SYNC_KM";
        f->Switch(next)->click();
        save(f);
        for (const auto& [other, otherKey] : SwitchKeys)
            EXPECT_EQ(stored(otherKey), other == next ? "0" : "1") << otherKey.toStdString();
    }
}

// Only the exact text "0" turns a switch off. Empty text, "00", " 0" and any other word all read
// as on.
TEST_F(FrmDaneTest, OnlyZeroTurnsASwitchOff)
{
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"0", false}, {"1", true}, {"", true}, {"tak", true}, {"00", true}, {" 0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SaveSynServiceSettings("SYNC_PHOTO", c.value);
        TfrmDane* f = open();
        EXPECT_EQ(f->Switch("SYNC_PHOTO")->isChecked(), c.on);
        // Closing without saving, then confirming deletion, makes the next open build a new window
        // that reads the next value.
        f->close();
        ASSERT_TRUE(closed());
    }
}

// A BB_FULL of "4", "5" or "6" lights one mode. Anything else, such as "9", "0" or "45", lights
// none, and an unchanged save writes the same text back, so "45" stays "45".
TEST_F(FrmDaneTest, TheStoredModeShowsAsOneSwitch)
{
    const struct {
        const char* bbFull;
        QStringList on;
    } cases[] = {
        {"4", {"BB_FULL"}}, {"5", {"BB_SYNC"}}, {"6", {"BB_INC"}}, {"9", {}}, {"", {}}, {"0", {}}, {"45", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bbFull);
        SaveSynServiceSettings("BB_FULL", c.bbFull);
        // Writes the in-memory options out so that the file already holds this BB_FULL when the
        // window opens.
        AppSettings().Save();
        TfrmDane* f = open();
        EXPECT_EQ(modesOn(f), c.on);
        EXPECT_EQ(f->SynB2BModelSpecified(), c.on.isEmpty());
        // saving unchanged writes back what it found, or keeps a value that names no mode
        save(f);
        EXPECT_EQ(stored("BB_FULL"), QString::fromLatin1(c.bbFull));
    }
}

// Lighting a mode turns off the one already lit, and clicking the lit mode turns it off. A save
// writes 4, 5 or 6 for the lit mode; with none lit, BB_FULL keeps what it held, as in "5" then
// clicking BB_SYNC, which saves "5".
TEST_F(FrmDaneTest, ModesExcludeEachOtherAndMayAllBeOff)
{
    const struct {
        const char* name;
        const char* bbFull;
        QStringList clicks;
        QStringList on;
        QString saved;
    } cases[] = {
        {"incremental replaces full sync", "5", {"BB_INC"}, {"BB_INC"}, "6"},
        {"full from nothing", "", {"BB_FULL"}, {"BB_FULL"}, "4"},
        {"two in a row", "4", {"BB_SYNC", "BB_INC"}, {"BB_INC"}, "6"},
        // turning the one mode off leaves BB_FULL as it was
        {"mode off", "5", {"BB_SYNC"}, {}, "5"},
        {"off again from nothing", "", {"BB_INC", "BB_INC"}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveSynServiceSettings("BB_FULL", c.bbFull);
        AppSettings().Save();
        TfrmDane* f = open();
        for (const QString& s : c.clicks)
            QTest::mouseClick(f->Switch(s), Qt::LeftButton);
        EXPECT_EQ(modesOn(f), c.on);
        save(f);
        EXPECT_EQ(stored("BB_FULL"), c.saved);
    }
}

// Text that is not wholly a number shows 7, and numbers are clamped into 1..1000: "0" and "-3"
// show 1, "5000" shows 1000. The save then writes the shown value back.
TEST_F(FrmDaneTest, DaysOfTheDocumentWindow)
{
    const struct {
        const char* stored;
        int shown;
    } cases[] = {
        {"", 7}, {"abc", 7}, {"12x", 7}, {"30", 30}, {"1", 1}, {"1000", 1000}, {"0", 1}, {"-3", 1}, {"5000", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SaveSynServiceSettings("PDF_DAY", c.stored);
        TfrmDane* f = open();
        EXPECT_EQ(f->spinDAYLIMIT->value(), c.shown);
        save(f);
        EXPECT_EQ(stored("PDF_DAY"), QString::number(c.shown));
    }
    TfrmDane* f = open();
    // A value set directly on the spin box is saved unchanged.
    f->spinDAYLIMIT->setValue(45);
    save(f);
    EXPECT_EQ(stored("PDF_DAY"), "45");
}

// A field being typed in keeps its last good value: F12 on an emptied or too small day count
// is refused by name and leaves the stored one; a number of the range is then saved.
TEST_F(FrmDaneTest, AnEmptiedDayCountIsRefusedNotSavedWithItsLastValue)
{
    const QString refused = "Pole \"Liczba dni (różnica między datą rzeczywistą, a datą wystawienia dokumentu) "
                            "marginesu synchronizacji\" musi zawierać liczbę od 1 do 1000.";
    for (const char* typed : {"", "0"}) {
        SCOPED_TRACE(std::string("typed '") + typed + "'");
        SaveSynServiceSettings("PDF_DAY", "30");
        SaveSynServiceSettings("FAPDF", "1");
        AppSettings().Save();
        TfrmDane* f = open();
        // Moves to the second page before the spin box is focused and typed into.
        ASSERT_TRUE(RunFormAction(f, "AC_REST_PDF"));
        // Turns FAPDF off in the window only, so the refused save below can show that none of the
        // window's edits reached the file.
        f->Switch("faPDF")->click();
        f->spinDAYLIMIT->setFocus();
        // Ctrl+A then Backspace empties the field; typing "" leaves it empty and "0" leaves it at
        // 0, both outside 1..1000.
        QTest::keyClick(f->spinDAYLIMIT, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f->spinDAYLIMIT, Qt::Key_Backspace);
        QTest::keyClicks(f->spinDAYLIMIT, typed);
        ASSERT_EQ(f->spinDAYLIMIT->text(), typed);
        // Cleared so the refusal is the only dialog counted.
        dialogs.calls.clear();
        QTest::keyClick(f->spinDAYLIMIT, Qt::Key_F12);
        ASSERT_EQ(dialogs.calls.size(), 1);
        EXPECT_EQ(dialogs.calls[0].Text, refused);
        // A refused save keeps the window open and returns focus to the field, and the file keeps
        // "30" and "1".
        EXPECT_FALSE(closed());
        EXPECT_EQ(f->focusWidget(), f->spinDAYLIMIT);
        EXPECT_EQ(stored("PDF_DAY"), "30");
        EXPECT_EQ(stored("FAPDF"), "1"); // nothing of the window was written

        // Typing a valid number and pressing F12 again saves without any new dialog, writing 12
        // together with the switch edit.
        QTest::keyClicks(f->spinDAYLIMIT, "12");
        QTest::keyClick(f->spinDAYLIMIT, Qt::Key_F12);
        EXPECT_EQ(dialogs.calls.size(), 1);
        EXPECT_TRUE(closed());
        EXPECT_EQ(stored("PDF_DAY"), "12");
        EXPECT_EQ(stored("FAPDF"), "0");
    }
}

// Answer lines of the form code=number, split on CRLF or LF, become switches in answer order, each
// starting on. The list stops at the first line without "=" or the first empty line, and a
// non-numeric number becomes 0. LANGUAGES then stores the numbers of the checked switches, each
// followed by a space, so PL=8 on with GB=38 off gives "8 ".
TEST_F(FrmDaneTest, FetchedLanguagesBecomeSwitchesThatAreSaved)
{
    const struct {
        const char* name;
        const char* answer;
        QStringList off; // switched off before saving
        QStringList shown;
        QString saved;
    } cases[] = {
        {"both on", "PL=8\r\nGB=38\r\n", {}, {"PL=8", "GB=38"}, "8 38 "},
        {"GB off", "PL=8\r\nGB=38\r\n", {"GB"}, {"PL=8", "GB=38 off"}, "8 "},
        {"all off", "PL=8\r\nGB=38\r\n", {"PL", "GB"}, {"PL=8 off", "GB=38 off"}, ""},
        {"answer order kept", "GB=38\nPL=8", {}, {"GB=38", "PL=8"}, "38 8 "},
        // the list ends at a line without "=" or an empty line
        {"line without =", "PL=8\r\nGB\r\nDE=9\r\n", {}, {"PL=8"}, "8 "},
        {"empty line", "PL=8\r\n\r\nGB=38\r\n", {}, {"PL=8"}, "8 "},
        {"number no number", "PL=abc\r\n", {}, {"PL=0"}, "0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored "1 2 " has no bearing on which fetched switches start on, and a save after a
        // fetch replaces it.
        SaveSynServiceSettings("LANGUAGES", "1 2 ");
        server.setLanguages(c.answer);
        dialogs.calls.clear();
        TfrmDane* f = open();
        fetch(f);
        EXPECT_TRUE(dialogs.calls.isEmpty());
        for (const QString& code : c.off)
            f->findChild<TOnOffSwitch*>(code)->click();
        EXPECT_EQ(languages(f), c.shown);
        // Each switch is labelled with its code and sits inside pnLanguageList.
        for (TOnOffSwitch* s : f->LanguageSwitches) {
            EXPECT_EQ(s->text(), s->objectName());
            EXPECT_TRUE(f->pnLanguageList->isAncestorOf(s));
        }
        save(f);
        EXPECT_EQ(stored("LANGUAGES"), c.saved);
    }
}

// A failed second fetch leaves the first fetch's switches, including GB turned off, untouched.
// Login failures show LoginFailed then RestBroken; a bad language answer shows only RestBroken.
// The last dialog is always a warning captioned "REST".
TEST_F(FrmDaneTest, AFailedFetchAddsNothingAndSays)
{
    const struct {
        const char* name;
        std::function<void(testsupport::FakeB2BServer&)> breakIt;
        QStringList messages;
    } cases[] = {
        {"login refused", [](auto& s) { s.setLogin("b2b", "inne", QString(32, 'x')); }, {LoginFailed, RestBroken}},
        {"31 characters", [](auto& s) { s.setLogin("b2b", "secret", QString(31, 'x')); }, {LoginFailed, RestBroken}},
        {"dropped login", [](auto& s) { s.setRule("/api/logIn", {.dropMidAnswer = true}); }, {LoginFailed, RestBroken}},
        // an answer whose first line has no language
        {"no languages", [](auto& s) { s.setLanguages("\r\nPL=8\r\n"); }, {RestBroken}},
        {"empty answer", [](auto& s) { s.setLanguages(""); }, {RestBroken}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared across cases, so the previous case's breakage is undone before the
        // good first fetch.
        server.setLogin("b2b", "secret", QString(32, 'x'));
        server.clearRules();
        server.setLanguages("PL=8\r\nGB=38\r\n");
        // Emptied so the expected "8 " can only come from the switches.
        SaveSynServiceSettings("LANGUAGES", "");
        TfrmDane* f = open();
        fetch(f);
        f->findChild<TOnOffSwitch*>("GB")->click();
        dialogs.calls.clear();
        c.breakIt(server);
        fetch(f);
        QStringList shown;
        for (const FakeDialogs::Call& call : dialogs.calls)
            shown << call.Text;
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(dialogs.calls.last().Caption, "REST");
        EXPECT_EQ(dialogs.calls.last().Kind, "W");
        // the switches of the good fetch stay as they were
        EXPECT_EQ(languages(f), (QStringList{"PL=8", "GB=38 off"}));
        save(f);
        EXPECT_EQ(stored("LANGUAGES"), "8 ");
    }
}

// An earlier language table in Core() and a stored list do not yield switches when the first fetch
// fails. With no switches, the save keeps the stored "8 38 ".
TEST_F(FrmDaneTest, AFailedFirstFetchMakesNoSwitchesEvenWithAnOldTable)
{
    Core().jezyki = {{"PL", "8"}, {"GB", "38"}};
    SaveSynServiceSettings("LANGUAGES", "8 38 ");
    server.setLogin("b2b", "secret", QString(31, 'x'));
    TfrmDane* f = open();
    fetch(f);
    EXPECT_TRUE(f->LanguageSwitches.isEmpty());
    // With the 31-character login, LoginFailed comes first and RestBroken second.
    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(dialogs.calls[1].Text, RestBroken);
    save(f);
    EXPECT_EQ(stored("LANGUAGES"), "8 38 ");
}

// A second fetch drops the old switches, including GB turned off. The new ones all start on, in
// the new answer's order.
TEST_F(FrmDaneTest, ASecondFetchReplacesTheSwitches)
{
    server.setLanguages("PL=8\r\nGB=38\r\n");
    TfrmDane* f = open();
    fetch(f);
    f->findChild<TOnOffSwitch*>("GB")->click();
    server.setLanguages("DE=9\r\nPL=8\r\nCZ=12\r\n");
    fetch(f);
    // The old switches leave the panel only once posted deletions run, so the flush must come
    // before counting children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(languages(f), (QStringList{"DE=9", "PL=8", "CZ=12"}));
    EXPECT_EQ(f->pnLanguageList->findChildren<TOnOffSwitch*>().size(), 3);
    save(f);
    EXPECT_EQ(stored("LANGUAGES"), "9 8 12 ");
}

// Without a fetch, a save leaves LANGUAGES as stored, and neither opening nor saving sends any
// request to the server.
TEST_F(FrmDaneTest, SavingWithoutAFetchKeepsTheLanguages)
{
    SaveSynServiceSettings("LANGUAGES", "8 38 ");
    AppSettings().Save();
    TfrmDane* f = open();
    f->Switch("SYNC_KM")->click();
    save(f);
    EXPECT_EQ(stored("LANGUAGES"), "8 38 ");
    EXPECT_EQ(stored("SYNC_KM"), "0");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FrmDaneTest, AnUnwritableFileKeepsTheWindowOpenWithItsEdits)
{
    SaveSynServiceSettings("BB_FULL", "4");
    TfrmDane* f = open();
    f->Switch("SYNC_KM")->click();
    f->Switch("BB_INC")->click();
    // Removing the folder makes writing settings.xml fail.
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    // The lower-case action name still runs the save, since action names match regardless of case.
    RunFormAction(f, "ac_form_post");
    EXPECT_FALSE(closed());
    ASSERT_EQ(dialogs.calls.size(), 1);
    // A failed save shows one error dialog and keeps the window open with its edits. The in-memory
    // options stay as they were: SYNC_KM was never set and still reads "", and BB_FULL keeps "4".
    EXPECT_TRUE(dialogs.calls[0].Text.startsWith("Wystąpił błąd w działaniu Aplikacji : "));
    EXPECT_FALSE(f->Switch("SYNC_KM")->isChecked());
    EXPECT_EQ(modesOn(f), QStringList{"BB_INC"});
    EXPECT_EQ(GetSynServiceSettings("SYNC_KM"), "");
    EXPECT_EQ(GetSynServiceSettings("BB_FULL"), "4");

    // Once the folder exists again, the same window saves its kept edits, and the lit BB_INC
    // becomes "6".
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    save(f);
    EXPECT_EQ(stored("SYNC_KM"), "0");
    EXPECT_EQ(stored("BB_FULL"), "6");
}

TEST_F(FrmDaneTest, OneWindowItsPagesAndKeys)
{
    // Opens with a fixed title, caption and 790x515 minimum size, stays on top, and starts on page
    // 0.
    TfrmDane* f = open();
    EXPECT_EQ(f->windowTitle(), "Dane synchronizacji");
    EXPECT_EQ(f->lbCaption->text(), "KONFIGURACJA SYNCHRONIZACJI DANYCH B2B-2-ERP/ERP-2-B2B/B2B-2-B2B");
    EXPECT_EQ(f->size(), QSize(790, 515));
    EXPECT_EQ(f->minimumSize(), QSize(790, 515));
    EXPECT_TRUE(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(f->ActivePage(), 0);

    const struct {
        const char* action;
        int page;
    } steps[] = {{"AC_REST_PDF", 1}, {"AC_B2B_B2B", 2}, {"acINIT", 0}, {"ac_b2b_b2b", 2}, {"ac_rest_syn", 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.action);
        ASSERT_TRUE(RunFormAction(f, s.action));
        EXPECT_EQ(f->ActivePage(), s.page);
    }
    EXPECT_TRUE(clickBarItem(f, "ERP/B2B ustawienia"));
    EXPECT_EQ(f->ActivePage(), 1);

    f->showMinimized();
    // Displaying again restores the minimised window and keeps its page rather than building a new
    // one.
    DisplaySynDaneForm();
    EXPECT_EQ(SynDaneForm(), f);
    EXPECT_EQ(f->ActivePage(), 1);
    EXPECT_FALSE(f->isMinimized());

    // Esc leaves without saving, F12 saves
    f->Switch("faPDF")->click();
    // Esc closes without writing. No settings.xml exists afterwards, which also shows that SetUp's
    // options stay in memory until a save.
    QTest::keyClick(f->spinDAYLIMIT, Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_FALSE(QFileInfo::exists(dir.file("settings.xml")));
    f = open();
    // A new window starts on page 0 again.
    EXPECT_EQ(f->ActivePage(), 0);
    f->Switch("faPDF")->click();
    // F12 saves from whichever child has focus, here a switch.
    QTest::keyClick(f->Switch("SYNC_KM"), Qt::Key_F12);
    EXPECT_TRUE(closed());
    EXPECT_EQ(stored("FAPDF"), "0");
}

// Another console saved the REST login and a rule after this one started: a save of the rules
// keeps both, and the window opens on what the file holds.
TEST_F(FrmDaneTest, ASaveKeepsWhatAnotherConsoleSavedSinceThisOneStarted)
{
    // Puts SYNC_PHOTO "1" in the file first, so the other console's "0" is a visible change.
    SaveSynServiceSettings("SYNC_PHOTO", "1");
    AppSettings().Save();
    {
        // The braces end each other instance once it has saved, before the window reads or writes
        // the file.
        TSettings other(dir.file("settings.xml"));
        other.SaveSynServiceSettings("B2B2ERP_B2B_USER", "nowy");
        other.SaveSynServiceSettings("SYNC_PHOTO", "0");
        other.Save();
    }
    TfrmDane* f = open();
    // The window opens on the file's SYNC_PHOTO "0", not on the "1" this console stored earlier.
    EXPECT_FALSE(f->Switch("SYNC_PHOTO")->isChecked());
    f->Switch("SYNC_KM")->click();
    {
        TSettings other(dir.file("settings.xml"));
        other.SaveSynServiceSettings("B2B2ERP_B2B_PASS", "inne");
        other.Save();
    }
    // The save merges with the file: the other console's user and password survive next to this
    // window's edits, and the in-memory password takes the file's "inne".
    save(f);
    EXPECT_EQ(stored("B2B2ERP_B2B_USER"), "nowy");
    EXPECT_EQ(stored("B2B2ERP_B2B_PASS"), "inne");
    EXPECT_EQ(stored("SYNC_PHOTO"), "0");
    EXPECT_EQ(stored("SYNC_KM"), "0");
    EXPECT_EQ(GetSynServiceSettings("B2B2ERP_B2B_PASS"), "inne");
}
