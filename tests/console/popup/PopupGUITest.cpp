// The popups' rows: registration of a form's built-in buttons, each user's rows kept in step
// with them, the lookup of one popup, saving the user's edits, pictures and the control check,
// against a user database of the embedded engine.
#include "console/support/PicturesFixture.h"

#include "common/SettingsXml.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/popup/PopupGUI.h"
#include "console/ui/run/DataSyncLog.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QObject>

#include <memory>

namespace {

// Gathers one named column of every record as text, in record order; a table with no records gives
// an empty list.
QStringList column(const TLocalTable& t, const char* name)
{
    QStringList out;
    for (int r = 0; r < t.RecordCount(); ++r)
        out << t.Value(r, QString::fromLatin1(name)).toString();
    return out;
}

// Builds a minimal record: the caption doubles as the hint, there is no hot key, the tag serves as
// both order and tag, it has no children and is not a child, it is shown (ITEM_USER 1) and it
// carries the given picture id.
TPopupRecord row(const char* form, const char* control, const char* action, int tag, const char* caption = "c",
                 int imageId = 0)
{
    return TPopupRecord{form, control, action, caption, caption, "", tag, tag, 0, 0, 1, imageId};
}

class PopupGUITest : public AppGUIPicturesTest {
protected:
    // Every test starts as user 1, so the first lookup copies the popup rows for that user; tests
    // that switch users set it back to 1 before checking user 1's rows.
    void SetUp() override
    {
        AppGUIPicturesTest::SetUp();
        Core().Kod_uzytkownika = 1;
    }
    // Both switches are turned off again here because some tests turn them on, and a test that
    // fails early would otherwise leave them on for the next test.
    void TearDown() override
    {
        AppSettings().SetUpdateTable(false);
        AppSettings().SetPopupDebug(false);
        AppGUIPicturesTest::TearDown();
    }

    // a form registered with its built-in rows, as the user logged in now
    std::unique_ptr<QObject> form(const char* name, std::span<const TPopupRecord> rows)
    {
        auto f = std::make_unique<QObject>();
        f->setObjectName(QString::fromLatin1(name));
        std::unique_ptr<TPopupCDS> cds;
        // Writes the built-in rows into the schema table and hands back the form's in-memory copy
        // of them, which the lookups later find on the form.
        PopupCreate(f.get(), rows, cds);
        cds.release(); // the form's child from here
        return f;
    }
    // The lookup's result is not checked, so a caller sees only the captions; a key with no rows
    // compares equal to an empty list.
    QStringList captions(QObject* f, const QString& key)
    {
        TLocalTable q;
        GetPopupDataItems(f, key, q);
        return column(q, "ITEM_CAPTION");
    }
    // Takes the first cell of the first row; with no rows, value() falls back to defaults, so the
    // result is 0.
    int count(const QString& sql) { return rows(sql).value(0).value(0).toInt(); }
    // ITEM_USER of the user's rows of one popup, as "tag=shown" by tag
    QStringList shown(int user, const QString& form, const QString& control)
    {
        // Each entry is "tag=shown". For example, after tag 2 is removed from the schedule list,
        // the result is "1=1", "2=0", "3=1".
        QStringList out;
        for (const QVariantList& r :
             rows(QStringLiteral("select ITEM_TAG, ITEM_USER from SYN_POPUP_ACTION_USER where UZYTKOWNIK = %1 and "
                                 "PARENT_FORM = '%2' and CONTROL = '%3' order by ITEM_TAG")
                      .arg(user)
                      .arg(form, control)))
            out << QStringLiteral("%1=%2").arg(r.value(0).toInt()).arg(r.value(1).toInt());
        return out;
    }
    // the user's edit in a popup window: ITEM_USER 0 for the tag, saved and carried to the form
    void removeButton(QObject* f, const QString& key, int tag)
    {
        TLocalTable q;
        // An ASSERT here ends only this helper; the calling test goes on, with the failure already
        // recorded.
        ASSERT_TRUE(GetPopupDataItems(f, key, q));
        ASSERT_TRUE(q.Locate({QStringLiteral("ITEM_TAG")}, {tag}));
        q.Edit();
        q.SetFieldValue(QStringLiteral("ITEM_USER"), 0);
        q.Post();
        // The edit is saved to the user's rows before the form's copy is refreshed, so both agree
        // once the helper returns.
        ASSERT_TRUE(SavePopupRecords(q));
        RefreshParentFormPopupData(f, &q);
    }
};

TEST_F(PopupGUITest, NewUserGetsTheSchemaRowsAndTheSchedulePopupInOrder)
{
    auto f = form("MainForm", FMainFormPopup());
    // The main form's table also holds rows whose parent is another popup, such as
    // EXTRA_BUTTON_MENU, so 55 of its 62 rows are MAINFORM's and 7 belong to the other parents.
    EXPECT_EQ(count("select count(*) from SYN_POPUP_ACTION_SCHEMAT where PARENT_FORM = 'MAINFORM'"), 55);
    EXPECT_EQ(count("select count(*) from SYN_POPUP_ACTION_SCHEMAT"), 62);
    // Registration writes only schema rows; a user's rows appear at the first lookup.
    EXPECT_EQ(count("select count(*) from SYN_POPUP_ACTION_USER"), 0);

    // This first lookup copies all 62 schema rows for user 1, which the next check confirms, and
    // the mixed-case key still finds the upper-case control.
    EXPECT_EQ(captions(f.get(), "ShedulerList"),
              QStringList({"Dodaj nowe zadanie ", "Edytuj zadanie ", "Usuń zadanie "}));
    // every schema row copied for the user, shown
    EXPECT_EQ(count("select count(*) from SYN_POPUP_ACTION_USER where UZYTKOWNIK = 1 and ITEM_USER = 1"), 62);
    EXPECT_EQ(captions(f.get(), "APP_SYS_TRY"), QStringList({"Przejdź do okna DURAZOVA.SYN", "Przejdź do harmonogramu",
                                                             "Zakończ działanie DURAZOVA.SYN"}));
    // the user's own section has no rows
    EXPECT_TRUE(captions(f.get(), "APPTAB__MENU_UŻYTKOWNIKA_").isEmpty());
}

TEST_F(PopupGUITest, BuiltInTablesAsStored)
{
    auto f = form("MainForm", FMainFormPopup());
    const auto one = [&](const char* control, const char* action) {
        return rows(QStringLiteral("select ITEM_CAPTION, ITEM_HINT, ITEM_HOT_KEY, ITEM_ORDER, ITEM_TAG, HAS_CHILDREN, "
                                   "IS_CHILDREN, ITEM_USER, ITEM_IMAGE_ID, PARENT_FORM from SYN_POPUP_ACTION_SCHEMAT "
                                   "where CONTROL = '%1' and ACTION_NAME = '%2'")
                        .arg(QString::fromLatin1(control), QString::fromLatin1(action)))
            .value(0);
    };
    // The expected values follow the query's column order; for EXTRA_BUTTON_MENU the order (5) and
    // the tag (7) differ, so neither can be derived from the other.
    EXPECT_EQ(one("COPIESGRID", "DELETE_COPY"), QVariantList({"Usuń kopię zapasową ", "Usuwa wybraną kopię zapasową ",
                                                              "Del", 7, 7, 0, 0, 1, 298, "MAINFORM"}));
    EXPECT_EQ(one("POPUP_USER_HOT_KEY", "DEL_ALL_USER_HOT_KEY"),
              QVariantList({"Usuń wszystkie \"prywatne\" skróty klawiszowe",
                            "Usuń wszystkie \"prywatne\" skróty klawiszowe", "", 3, 3, 0, 1, 1, 239, "MAINFORM"}));
    EXPECT_EQ(one("EXTRA_BUTTON_MENU", "EXTRA_MENU_DEFAULT_RESTORE"),
              QVariantList({"Przywróć domyślne przyciski menu", "Przywróć domyślne przyciski menu", "", 5, 7, 0, 1, 1,
                            345, "EXTRA_BUTTON_MENU"}));
    EXPECT_EQ(one("APPTAB__BAZA_", "POPUP_BUTTONS"),
              QVariantList({"Przyciski", "Przyciski", "", 1, 1, 1, 0, 1, 241, "MAINFORM"}));

    TDataSyncLogForm log;
    std::unique_ptr<TPopupCDS> cds;
    // The log form's rows are stored under LOG_FORM rather than the form's own object name.
    PopupCreate(&log, BUTTON_POPUP_LOG_FORM(), cds);
    EXPECT_EQ(rows("select ACTION_NAME, HAS_CHILDREN, ITEM_HINT from SYN_POPUP_ACTION_SCHEMAT where PARENT_FORM = "
                   "'LOG_FORM' order by ITEM_ORDER"),
              QList<QVariantList>({{"AC_POPUP_LOAD_LOG_FILE", 1, "Otwórz plik logu ze wskazanej lokalizacji "},
                                   {"AC_POPUP_SAVE_LOG_FILE", 0, "Zapisz plik logu w określonej lokalizacji"}}));
}

TEST_F(PopupGUITest, EmptyRowFormsRegisterOneEmptyRowAndShowNothing)
{
    // Both tables hold only an empty row, and the count stays 1 through both iterations, so each
    // registration overwrites that one row rather than adding another.
    for (auto table : {BUTTON_POPUP_BAZA(), BUTTON_POPUP_SYN_DANE()}) {
        auto f = form("frmBaza", table);
        auto g = form("frmBaza", table); // a second opening writes it again over itself
        EXPECT_EQ(count("select count(*) from SYN_POPUP_ACTION_SCHEMAT where PARENT_FORM = '' and CONTROL = ''"), 1);
        TLocalTable q;
        // Neither a real key nor the empty key finds anything, so a form that registered only the
        // empty row shows no popups.
        EXPECT_FALSE(GetPopupDataItems(g.get(), "pcPages", q));
        EXPECT_FALSE(GetPopupDataItems(g.get(), "", q));
    }
}

TEST_F(PopupGUITest, RemovedButtonStaysRemoved)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QObject>()> make;
        QString key;
        QString pattern;
        int tag;
        QStringList left;
    };
    // The span is held outside the lambda, which captures it by reference and uses it on each new
    // opening.
    const std::span<const TPopupRecord> log = BUTTON_POPUP_LOG_FORM();
    const QList<Case> cases = {
        {"main window",
         [&] { return form("MainForm", FMainFormPopup()); },
         "SHEDULERLIST",
         "MAINFORM",
         2,
         {"Dodaj nowe zadanie ", "Usuń zadanie "}},
        // stored under its pattern name, not its own one
        {"log viewer",
         [&] {
             auto f = std::make_unique<TDataSyncLogForm>();
             // The log form keeps its copy in its own PopupCDS member instead of releasing it to
             // the helper's holder.
             PopupCreate(f.get(), log, f->PopupCDS);
             return std::unique_ptr<QObject>(std::move(f));
         },
         "LogTextFile",
         "LOG_FORM",
         1,
         {"Zapisz plik logu"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = c.make();
        removeButton(f.get(), c.key, c.tag);
        // the lookups after the edit, and a new opening of the form, keep it out
        for (int round = 0; round < 2; ++round) {
            TLocalTable q;
            ASSERT_TRUE(GetPopupDataItems(f.get(), c.key, q));
            QStringList visible;
            for (int r = 0; r < q.RecordCount(); ++r)
                if (q.Value(r, "ITEM_USER").toInt() == 1)
                    visible << q.Value(r, "ITEM_CAPTION").toString();
            EXPECT_EQ(visible, c.left);
            // The user's row is stored under the pattern name and the upper-cased control name,
            // and keeps shown=0 for the removed tag.
            EXPECT_TRUE(shown(1, c.pattern, c.key.toUpper()).contains(QStringLiteral("%1=0").arg(c.tag)));
            f = c.make();
        }
    }
}

TEST_F(PopupGUITest, NewBuiltInButtonShowsForEveryUser)
{
    auto f = form("MainForm", FMainFormPopup());
    // Each user's first lookup creates that user's rows, so both users already hold rows before
    // the new button is added.
    for (int user : {1, 2}) {
        Core().Kod_uzytkownika = user;
        captions(f.get(), "SHEDULERLIST");
    }
    Core().Kod_uzytkownika = 1;
    removeButton(f.get(), "SHEDULERLIST", 3);

    // a later version of the program brings a fourth button
    std::vector<TPopupRecord> more(FMainFormPopup().begin(), FMainFormPopup().end());
    more.push_back(row("MAINFORM", "SHEDULERLIST", "RUN_TASK", 9, "Uruchom zadanie"));
    // With the update switch on, opening the form again rewrites the schema and adds the new row
    // to each user's rows, while user 1's removed tag 3 stays 0.
    AppSettings().SetUpdateTable(true);
    for (int user : {1, 2}) {
        Core().Kod_uzytkownika = user;
        auto g = form("MainForm", more);
        EXPECT_EQ(captions(g.get(), "SHEDULERLIST").last(), "Uruchom zadanie");
    }
    EXPECT_EQ(shown(1, "MAINFORM", "SHEDULERLIST"), QStringList({"1=1", "2=1", "3=0", "9=1"}));
    EXPECT_EQ(shown(2, "MAINFORM", "SHEDULERLIST"), QStringList({"1=1", "2=1", "3=1", "9=1"}));
}

TEST_F(PopupGUITest, FailingRewriteKeepsEveryUsersRows)
{
    auto f = form("MainForm", FMainFormPopup());
    for (int user : {1, 2}) {
        Core().Kod_uzytkownika = user;
        captions(f.get(), "SHEDULERLIST");
    }
    Core().Kod_uzytkownika = 1;
    removeButton(f.get(), "SHEDULERLIST", 2);
    // The schema size is recorded before the failing rewrite so it can be compared afterwards.
    const int schema = count("select count(*) from SYN_POPUP_ACTION_SCHEMAT");

    // a caption longer than its column refuses the rewrite after the old rows were deleted
    std::vector<TPopupRecord> bad(FMainFormPopup().begin(), FMainFormPopup().end());
    // A 300-character caption on the last row makes the database refuse the rewrite partway
    // through.
    bad.back().ITEM_CAPTION = QString(300, QLatin1Char('x'));
    AppSettings().SetUpdateTable(true);
    auto g = form("MainForm", bad);
    // The switch is turned off so the openings below do not try the rewrite again.
    AppSettings().SetUpdateTable(false);
    // The failed rewrite leaves the schema at its old size, so the deletion of the old rows did
    // not remain.
    EXPECT_EQ(count("select count(*) from SYN_POPUP_ACTION_SCHEMAT"), schema);

    for (int user : {1, 2}) {
        Core().Kod_uzytkownika = user;
        auto h = form("MainForm", FMainFormPopup());
        EXPECT_EQ(captions(h.get(), "SHEDULERLIST").size(), 3);
        EXPECT_EQ(count(QStringLiteral("select count(*) from SYN_POPUP_ACTION_USER where UZYTKOWNIK = %1").arg(user)),
                  62);
    }
    // User 1's removal of tag 2 survives the failed rewrite.
    EXPECT_EQ(shown(1, "MAINFORM", "SHEDULERLIST"), QStringList({"1=1", "2=0", "3=1"}));
}

TEST_F(PopupGUITest, UpdateSwitchRewritesSchemaTextsKeepingUserChoices)
{
    auto f = form("MainForm", FMainFormPopup());
    removeButton(f.get(), "SHEDULERLIST", 2);
    // The stored captions are altered and a schema row with no built-in counterpart is added, so
    // the rewrite can be seen restoring the one and dropping the other.
    exec("update SYN_POPUP_ACTION_SCHEMAT set ITEM_CAPTION = 'stary' where CONTROL = 'SHEDULERLIST'");
    exec("insert into SYN_POPUP_ACTION_SCHEMAT (KLUCZ, PARENT_FORM, CONTROL, ACTION_NAME, ITEM_TAG) values (0, "
         "'MAINFORM', 'SHEDULERLIST', 'GONE', 50)");
    AppSettings().SetUpdateTable(true);
    auto g = form("MainForm", FMainFormPopup());
    EXPECT_EQ(rows("select distinct ITEM_CAPTION from SYN_POPUP_ACTION_SCHEMAT where CONTROL = 'SHEDULERLIST' and "
                   "ITEM_TAG = 1"),
              QList<QVariantList>({{"Dodaj nowe zadanie "}}));
    EXPECT_EQ(count("select count(*) from SYN_POPUP_ACTION_SCHEMAT where ACTION_NAME = 'GONE'"), 0);
    // The rewrite touches only the schema texts; the user's shown flags stay as the user left
    // them.
    EXPECT_EQ(shown(1, "MAINFORM", "SHEDULERLIST"), QStringList({"1=1", "2=0", "3=1"}));
}

TEST_F(PopupGUITest, UserRowsWithoutSchemaRowGoOnlyForThatUser)
{
    for (int user : {1, 2})
        exec(QStringLiteral("insert into SYN_POPUP_ACTION_USER (KLUCZ, UZYTKOWNIK, PARENT_FORM, CONTROL, ACTION_NAME, "
                            "ITEM_TAG, ITEM_USER) values (0, %1, 'MAINFORM', 'OLD', 'OLD_ACTION', 1, 1)")
                 .arg(user));
    // Only user 1's row with no matching schema row is deleted; user 2's identical row stays.
    VaidateUserPrivPopupContent(1);
    EXPECT_EQ(rows("select UZYTKOWNIK from SYN_POPUP_ACTION_USER where CONTROL = 'OLD'"), QList<QVariantList>({{2}}));
}

TEST_F(PopupGUITest, SavingKeysRowsByTagSoSeparatorsStayApart)
{
    TLocalTable q;
    GetItemsFromSchemat("MAINFORM", "X", q); // the schema's columns, no rows
    // Three separator rows share form, control and action and differ only by tag and order.
    for (int r = 0; r < 3; ++r)
        q.AppendRow({});
    for (int r = 0; r < 3; ++r) {
        q.SetValue(r, q.ColumnIndex("PARENT_FORM"), "F");
        q.SetValue(r, q.ColumnIndex("CONTROL"), "C");
        q.SetValue(r, q.ColumnIndex("ACTION_NAME"), "acSeparator");
        q.SetValue(r, q.ColumnIndex("ITEM_TAG"), r + 1);
        q.SetValue(r, q.ColumnIndex("ITEM_ORDER"), r + 1);
    }
    ASSERT_TRUE(SavePopupRecords(q));
    // All three are stored, so the save tells the rows apart by tag and not by action name.
    EXPECT_EQ(count("select count(*) from SYN_POPUP_ACTION_USER where UZYTKOWNIK = 1 and CONTROL = 'C'"), 3);

    // a refused row rolls back the whole save; what was stored stays
    q.SetValue(0, q.ColumnIndex("ITEM_ORDER"), 7);
    q.SetValue(2, q.ColumnIndex("ITEM_CAPTION"), QString(300, QLatin1Char('x')));
    EXPECT_FALSE(SavePopupRecords(q));
    EXPECT_EQ(rows("select ITEM_ORDER from SYN_POPUP_ACTION_USER where CONTROL = 'C' order by ITEM_TAG"),
              QList<QVariantList>({{1}, {2}, {3}}));
}

TEST_F(PopupGUITest, PicturesByFormAndActionExactly)
{
    addPicture(1, picture(Qt::red));
    addPicture(2, picture(Qt::blue));
    // with LIKE, "_" would let each name take the other's picture
    const TPopupRecord rowsIn[] = {row("F_1", "C", "A_B", 1, "a", 1), row("FX1", "C", "AXB", 1, "b", 2)};
    ASSERT_TRUE(PopupUpdateRecords(rowsIn));
    struct Case {
        const char* form;
        const char* action;
        QColor colour;
    };
    // Lower-case names still find the blue picture, so the match ignores case; "%" matches nothing
    // and gives an invalid colour. The control passed, "any", differs from the stored "C", so the
    // lookup goes by form and action.
    for (const Case& c : {Case{"F_1", "A_B", Qt::red}, Case{"FX1", "AXB", Qt::blue}, Case{"fx1", "axb", Qt::blue},
                          Case{"F%", "A%", QColor()}}) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(colourOf(QImage::fromData(GetPopupIconAsStream(c.form, "any", c.action))), c.colour);
    }
}

TEST_F(PopupGUITest, FormWithoutItsCopy)
{
    QObject bare;
    bare.setObjectName("MainForm");
    TLocalTable q;
    try {
        // The form never registered its rows, so the lookup throws instead of returning false;
        // FAIL runs only if nothing was thrown.
        GetPopupDataItems(&bare, "SHEDULERLIST", q);
        FAIL() << "no error";
    } catch (const EPopupError& e) {
        EXPECT_EQ(e.message(), "Nie udało się odnaleźć komponentu z danymi menu podręcznego");
    }
    // Returns the error text, or an empty string when the refresh throws nothing.
    const auto message = [&](QObject* f, TLocalTable* t) {
        try {
            RefreshParentFormPopupData(f, t);
        } catch (const EPopupError& e) {
            return e.message();
        }
        return QString();
    };
    // A null form or a null table gives E1001, while a form that has no copy gives E1000.
    EXPECT_EQ(message(nullptr, &q),
              "E1001(RefreshPopupData): Parametry wejściowe nie zostały odpowiednio zainicjalizowane");
    EXPECT_EQ(message(&bare, nullptr),
              "E1001(RefreshPopupData): Parametry wejściowe nie zostały odpowiednio zainicjalizowane");
    EXPECT_EQ(message(&bare, &q), "E1000(RefreshPopupData): Nie udało się odnaleźć danych menu podręcznego");
}

TEST_F(PopupGUITest, ASecondRegistrationReplacesTheFormsCopy)
{
    QObject f;
    f.setObjectName("MainForm");
    std::unique_ptr<TPopupCDS> cds;
    PopupCreate(&f, FMainFormPopup(), cds);
    // Registering again with the same holder replaces the first copy.
    PopupCreate(&f, FMainFormPopup(), cds);
    // the old copy is gone: the one left is the holder's, and the lookups read it
    ASSERT_NE(cds, nullptr);
    // Only one copy remains among the form's children, and the lookup finds the holder's copy.
    EXPECT_EQ(f.findChildren<TPopupCDS*>().size(), 1);
    EXPECT_EQ(FindPopupCDS(&f), cds.get());
    EXPECT_EQ(captions(&f, "SHEDULERLIST"), QStringList({"Dodaj nowe zadanie ", "Edytuj zadanie ", "Usuń zadanie "}));
}

TEST_F(PopupGUITest, RefreshCarriesOrderAndShownFlagIntoTheFormsCopy)
{
    auto f = form("MainForm", FMainFormPopup());
    TLocalTable q;
    ASSERT_TRUE(GetPopupDataItems(f.get(), "SHEDULERLIST", q));
    // The table is changed without being saved; the refresh alone carries these values into the
    // form's copy.
    q.SetValue(0, q.ColumnIndex("ITEM_ORDER"), 2);
    q.SetValue(1, q.ColumnIndex("ITEM_ORDER"), 1);
    q.SetValue(2, q.ColumnIndex("ITEM_USER"), 0);
    q.SetValue(2, q.ColumnIndex("ITEM_CAPTION"), "not carried");
    RefreshParentFormPopupData(f.get(), &q);
    const TLocalTable& copy = FindPopupCDS(f.get())->Data;
    QStringList got;
    for (int tag : {1, 2, 3}) {
        const int r = copy.Find({"CONTROL", "ITEM_TAG"}, {"SHEDULERLIST", tag});
        ASSERT_GE(r, 0);
        got << QStringLiteral("%1:%2:%3:%4")
                   .arg(tag)
                   .arg(copy.Value(r, "ITEM_ORDER").toInt())
                   .arg(copy.Value(r, "ITEM_USER").toInt())
                   .arg(copy.Value(r, "ITEM_CAPTION").toString());
    }
    // Order and the shown flag are carried over: tag 1 gets order 2, tag 2 gets order 1 and tag 3
    // gets shown 0. The changed caption is not carried, so tag 3 keeps its old text.
    EXPECT_EQ(got, QStringList({"1:2:1:Dodaj nowe zadanie ", "2:1:1:Edytuj zadanie ", "3:3:0:Usuń zadanie "}));
}

TEST_F(PopupGUITest, DebugSwitchListsControlsMissingFromTheForm)
{
    // Each row tests one way the check finds or skips a control. Only GONE and ALSO_GONE match
    // nothing on the form.
    const TPopupRecord rowsIn[] = {
        row("CHECKFORM", "ShedulerList", "A", 1),                          // a control of the form, other case
        row("CHECKFORM", "INNER", "B", 1),                                 // nested deeper
        row("CHECKFORM", "GONE", "C", 1),                                  // nowhere
        row("CHECKFORM", "ITEMTEXT", "D", 1),                              // a list box item's text
        {"CHECKFORM", "CHILD_POPUP", "E", "e", "e", "", 1, 1, 0, 1, 1, 0}, // a child popup: not a control
        row("CHECKFORM", "ALSO_GONE", "F", 1),
    };
    struct Case {
        bool debug;
        int messages;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        dialogs.calls.clear();
        AppSettings().SetPopupDebug(c.debug);
        QWidget f;
        f.setObjectName("CheckForm");
        // Controls are matched by name without regard to case and at any depth below the form.
        QObject list(&f);
        list.setObjectName("shedulerlist");
        QObject panel(&f);
        QObject inner(&panel);
        inner.setObjectName("inner");
        ImageListBox buttons(&f);
        // A list box item's file name counts as a control name, so the ITEMTEXT row is not
        // reported.
        buttons.AddItem()->SetFileName("ItemText");
        std::unique_ptr<TPopupCDS> cds;
        PopupCreate(&f, rowsIn, cds);
        // With the debug switch off there is no message; with it on, every missing control is
        // gathered into one message.
        ASSERT_EQ(dialogs.calls.size(), c.messages);
        if (c.debug) {
            EXPECT_EQ(dialogs.calls[0].Caption, "BRAK KOMPONENTU");
            EXPECT_EQ(dialogs.calls[0].Kind, "I");
            // The names are listed sorted, with ALSO_GONE before GONE, although GONE comes first
            // among the rows.
            EXPECT_EQ(dialogs.calls[0].Text,
                      "Dodano akcję dla komponentu/komponentów które nie istnieją na formie. Ich nazwy to: "
                      "PARENT_FORM=CHECKFORM, CONTROL=ALSO_GONE; PARENT_FORM=CHECKFORM, CONTROL=GONE; . Sprawdź "
                      "nazwy komponentów");
        }
    }
}

TEST(PopupKeysTest, ClickedControlNamesMapToPopupKeys)
{
    // Several control names share one popup key, for example both grids map to COPIESGRID and the
    // schedule tab maps to the database tab's key. Other names are simply upper-cased, and an
    // empty name gives an empty key.
    const QList<QPair<QString, QString>> cases = {
        {"AppTab__Baza_", "APPTAB__BAZA_"},
        {"APPTAB__HARMONOGRAM_", "APPTAB__BAZA_"},
        {"AppTab__Menu_Użytkownika_", "APPTAB__MENU_UŻYTKOWNIKA_"},
        {"xAppTabGUImage1", "AAA_MAIN_FORM"},
        {"ExpMenuBaza", "AAA_MAIN_FORM_EXP_MENU"},
        {"lbSysDatabase", "LBTAXPAYERS"},
        {"SystemGrid", "COPIESGRID"},
        {"dbTaxBackup", "COPIESGRID"},
        {"SystemGridNonCell", "COPIESGRIDNONCELL"},
        {"SystemGrid2", "SYSTEMGRID2"},
        {"ShedulerList", "SHEDULERLIST"},
        {"", ""},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(PopupKeyOfName(name), key) << name.toStdString();
}

TEST(PopupKeysTest, SelectionAfterAnEdit)
{
    struct Case {
        TUpdatePopup kind;
        int index;
        int expected;
    };
    // An insert or a move down selects index+1, a delete or a move up selects index-1 but never
    // below 0, and an update keeps the index. For example, deleting at 0 gives 0 and moving up
    // from -1 gives 0.
    for (const Case& c : {Case{upInsert, 1, 2}, Case{upMovevDn, 0, 1}, Case{upDelete, 2, 1}, Case{upMoveUp, 1, 0},
                          Case{upDelete, 0, 0}, Case{upMoveUp, -1, 0}, Case{upUpdate, 3, 3}})
        EXPECT_EQ(SetPopupItemIndex(c.kind, c.index), c.expected) << c.kind << " " << c.index;
}

} // namespace
