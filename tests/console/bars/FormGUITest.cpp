/*
 * Checks how a form's bar rows are found and kept: a schema table holds rows for each pattern
 * name, and a per-user table holds each user's copy. GetFormActionList writes a form's built-in
 * rows into both tables on a user's first load and only reads them on later loads. It adds missing
 * schema rows for the user and applies the update switch when that switch is set. A count of
 * matching user rows and the rebuild test decide when those rows are deleted and rewritten.
 * Further tests cover the naming rules, the look records with their defaults, the position texts
 * and the picture query. The fixture's helpers query the users database directly, outside the code
 * under test.
 */
#include "console/core/bars/FormGUI.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/dialogs/uSimpleDialogGui.h"

#include "console/support/PicturesFixture.h"

#include <QSet>

#include <algorithm>

namespace {

// The settings form of the Baza kind, whose pattern name is SYN_BAZA_FORM according to the rules
// test below.
const TGUIForm Baza{"frmBaza", TGUIFormKind::Baza};

class FormGUITest : public AppGUIPicturesTest {
protected:
    // Reads the first column of the first row as an int, so an empty result counts as 0.
    int count(const QString& sql, const QVariantMap& params = {})
    {
        return testsupport::runSql(users, sql, params).value(0).value(0).toInt();
    }
    int schemaRows(const QString& form)
    {
        return count("select count(*) from SYN_FORM_MAIN_ACTION where FORM_NAME = :F", {{"F", form}});
    }
    int userRows(const QString& form, int user)
    {
        return count("select count(*) from SYN_FORM_MAIN_ACTION_UZYTKOWNIK where FORM_NAME = :F and UZYTKOWNIK = :U",
                     {{"F", form}, {"U", user}});
    }
    // the keys of the form's rows in a table, sorted: a deleted and rewritten row gets a new one
    QList<int> keys(const char* table, const QString& form)
    {
        QList<int> k;
        for (const QVariantList& r : testsupport::runSql(
                 users, QStringLiteral("select KLUCZ from %1 where FORM_NAME = :F").arg(QLatin1String(table)),
                 {{"F", form}}))
            k << r.value(0).toInt();
        // Sorting makes the comparison independent of the order in which the database returns the
        // keys.
        std::sort(k.begin(), k.end());
        return k;
    }
    // Collects one column of the local table as strings, row by row, so that a whole column can be
    // compared in one expectation.
    QStringList column(TLocalTable& t, const char* name)
    {
        QStringList values;
        for (int r = 0; r < t.RecordCount(); ++r)
            values << t.Value(r, QString::fromLatin1(name)).toString();
        return values;
    }
};

TEST_F(FormGUITest, ANewUsersFirstLoadWritesSchemaAndUserRowsTheSecondOnlyReads)
{
    TLocalTable t;
    GetFormActionList(Baza, t, 1);
    // The six rows are the built-in list of the Baza form, and the first load also writes the same
    // six rows for user 1 alone.
    EXPECT_EQ(schemaRows("SYN_BAZA_FORM"), 6);
    EXPECT_EQ(userRows("SYN_BAZA_FORM", 1), 6);
    EXPECT_EQ(userRows("SYN_BAZA_FORM", 2), 0);
    // by ITEM_ID: the menu buttons 1, 1, 2, 3, 4, 5 interleave with the bottom buttons' 1 and 2
    ASSERT_EQ(t.RecordCount(), 6);
    EXPECT_EQ(column(t, "ITEM_ID"), (QStringList{"1", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(column(t, "ITEM_VISIBLE"), QStringList(6, "1"));
    // Tag 4 is the connection-test button, and its caption, picture number 345 and control come
    // from the built-in rows.
    const int row = t.Find({"ITEM_TAG"}, {4});
    ASSERT_GE(row, 0);
    EXPECT_EQ(t.Value(row, "ITEM_CAPTION").toString(), "Test połączenia");
    EXPECT_EQ(t.Value(row, "ITEM_IMAGE_ID").toInt(), 345);
    EXPECT_EQ(t.Value(row, "CONTROL").toString(), "BUTTON_PAGE_2");

    // The keys are taken before the second load; equal keys afterwards prove that the rows were
    // read, not deleted and written again.
    const QList<int> schemaKeys = keys("SYN_FORM_MAIN_ACTION", "SYN_BAZA_FORM");
    const QList<int> userKeys = keys("SYN_FORM_MAIN_ACTION_UZYTKOWNIK", "SYN_BAZA_FORM");
    // The count equals the length of the built-in list, so the rebuild test finds nothing to do.
    EXPECT_EQ(ControlsPussButtonFormGUI(Baza, 1), std::optional<int>(6));
    EXPECT_FALSE(RebuildFormPushButtons(Baza, 1, int(BUTTON_FORM_BAZA().size())));
    TLocalTable again;
    GetFormActionList(Baza, again, 1);
    EXPECT_EQ(again.RecordCount(), 6);
    EXPECT_EQ(keys("SYN_FORM_MAIN_ACTION", "SYN_BAZA_FORM"), schemaKeys);
    EXPECT_EQ(keys("SYN_FORM_MAIN_ACTION_UZYTKOWNIK", "SYN_BAZA_FORM"), userKeys);

    // a second user gets rows of their own from the schema, which stays as it is
    TLocalTable other;
    // Loading for user 2 copies the schema rows into six user rows of their own and leaves the
    // schema keys untouched.
    GetFormActionList(Baza, other, 2);
    EXPECT_EQ(userRows("SYN_BAZA_FORM", 2), 6);
    EXPECT_EQ(keys("SYN_FORM_MAIN_ACTION", "SYN_BAZA_FORM"), schemaKeys);
}

TEST_F(FormGUITest, TheRebuildTestDeletesOnAKnownMismatchOnly)
{
    // A count of nullopt stands for a count that could not be read; a rebuild follows only when
    // the count is known and differs from the length.
    struct Case {
        std::optional<int> count;
        int length;
        bool rebuild;
    };
    // For example, 5 of 6, 0 of 6 and 7 of 6 all rebuild, while 6 of 6 and any unknown count leave
    // the rows alone.
    for (const Case& c : {Case{6, 6, false}, Case{5, 6, true}, Case{0, 6, true}, Case{7, 6, true},
                          Case{std::nullopt, 6, false}, Case{std::nullopt, 0, false}})
        EXPECT_EQ(PussButtonRebuildNeeded(c.count, c.length), c.rebuild) << c.count.value_or(-1) << " of " << c.length;

    TLocalTable t;
    GetFormActionList(Baza, t, 1);
    // Both users get their rows first, so the rebuild below can be seen to touch only user 1.
    GetFormActionList(Baza, t, 2);
    // a user row whose schema row is gone no longer counts
    exec("delete from SYN_FORM_MAIN_ACTION where FORM_NAME = 'SYN_BAZA_FORM' and ITEM_TAG = 102");
    // Deleting schema tag 102 leaves user 1 with six rows, yet only five of them still match a
    // schema row.
    EXPECT_EQ(ControlsPussButtonFormGUI(Baza, 1), std::optional<int>(5));
    // Five known rows against six built-in ones is a mismatch, so every schema row of the form and
    // user 1's rows are deleted.
    EXPECT_TRUE(RebuildFormPushButtons(Baza, 1, 6));
    EXPECT_EQ(schemaRows("SYN_BAZA_FORM"), 0);
    EXPECT_EQ(userRows("SYN_BAZA_FORM", 1), 0);
    EXPECT_EQ(userRows("SYN_BAZA_FORM", 2), 6) << "only the loading user's rows go";
    // After the rebuild, the next load writes the schema rows and user 1's rows again from the
    // built-in list.
    GetFormActionList(Baza, t, 1);
    EXPECT_EQ(schemaRows("SYN_BAZA_FORM"), 6);
    EXPECT_EQ(userRows("SYN_BAZA_FORM", 1), 6);
}

TEST_F(FormGUITest, AFailingCountDeletesNothing)
{
    TLocalTable t;
    GetFormActionList(Baza, t, 1);
    const QList<int> schemaKeys = keys("SYN_FORM_MAIN_ACTION", "SYN_BAZA_FORM");
    const QList<int> userKeys = keys("SYN_FORM_MAIN_ACTION_UZYTKOWNIK", "SYN_BAZA_FORM");
    dm.reset(); // the table is altered on a connection of its own
    // Renaming ITEM_ID in the user table makes the count query fail on the new connection opened
    // below.
    exec("ALTER TABLE SYN_FORM_MAIN_ACTION_UZYTKOWNIK ALTER COLUMN ITEM_ID TO ITEM_ORDER");
    dm = std::make_unique<TDM>();
    dm->IBDBDurazovaA.connect(users, testsupport::adminUser(), testsupport::adminPassword());
    // The failed count is nullopt, so the rebuild deletes nothing and both key lists stay as they
    // were.
    EXPECT_EQ(ControlsPussButtonFormGUI(Baza, 1), std::nullopt);
    EXPECT_FALSE(RebuildFormPushButtons(Baza, 1, 6));
    EXPECT_EQ(keys("SYN_FORM_MAIN_ACTION", "SYN_BAZA_FORM"), schemaKeys);
    EXPECT_EQ(keys("SYN_FORM_MAIN_ACTION_UZYTKOWNIK", "SYN_BAZA_FORM"), userKeys);
}

TEST_F(FormGUITest, UpdateTableResetsTheSchemaTextsAndKeepsTheUsersOwn)
{
    TLocalTable t;
    GetFormActionList(Baza, t, 1);
    // The schema row of tag 4 and user 1's row of tag 1 are both changed by hand, so each kind of
    // change can be tracked separately.
    exec("update SYN_FORM_MAIN_ACTION set ITEM_CAPTION = 'stary', ITEM_IMAGE_ID = 1 where FORM_NAME = "
         "'SYN_BAZA_FORM' and ITEM_TAG = 4");
    exec("update SYN_FORM_MAIN_ACTION_UZYTKOWNIK set ITEM_CAPTION = 'mój' where FORM_NAME = 'SYN_BAZA_FORM' and "
         "ITEM_TAG = 1");
    // Returns the caption and picture number of the schema row with the given tag, taken from the
    // first row found.
    const auto schemaCaption = [&](int tag) {
        return testsupport::runSql(users,
                                   "select ITEM_CAPTION, ITEM_IMAGE_ID from SYN_FORM_MAIN_ACTION where FORM_NAME = "
                                   "'SYN_BAZA_FORM' and ITEM_TAG = :T",
                                   {{"T", tag}})
            .value(0);
    };

    GetFormActionList(Baza, t, 1);
    EXPECT_EQ(schemaCaption(4).value(0).toString(), "stary") << "without the switch the schema stays";

    // The switch is turned off again right after the load, so that nothing later in the test
    // depends on it.
    AppSettings().SetUpdateTable(true);
    GetFormActionList(Baza, t, 1);
    AppSettings().SetUpdateTable(false);
    // With the switch set, the schema row takes back its built-in caption and picture 345, while
    // user 1 keeps the caption written by hand.
    EXPECT_EQ(schemaCaption(4), (QVariantList{"Test połączenia", 345}));
    EXPECT_EQ(schemaRows("SYN_BAZA_FORM"), 6);
    EXPECT_EQ(t.Value(t.Find({"ITEM_TAG"}, {1}), "ITEM_CAPTION").toString(), "mój");
    EXPECT_EQ(t.Value(t.Find({"ITEM_TAG"}, {4}), "ITEM_CAPTION").toString(), "Test połączenia");
}

TEST_F(FormGUITest, AHiddenMenuButtonStaysHiddenABottomButtonIsShownAgain)
{
    TLocalTable t;
    GetFormActionList(Baza, t, 1);
    // Tag 2 is a menu button and tag 20 is a bottom button; both are hidden in user 1's rows.
    exec("update SYN_FORM_MAIN_ACTION_UZYTKOWNIK set ITEM_VISIBLE = 0 where ITEM_TAG in (2, 20)");
    GetFormActionList(Baza, t, 1);
    EXPECT_EQ(t.Value(t.Find({"ITEM_TAG"}, {2}), "ITEM_VISIBLE").toInt(), 0);
    EXPECT_EQ(t.Value(t.Find({"ITEM_TAG"}, {20}), "ITEM_VISIBLE").toInt(), 1);
    // the completion saved the table again
    EXPECT_EQ(rows("select ITEM_TAG, ITEM_VISIBLE from SYN_FORM_MAIN_ACTION_UZYTKOWNIK where ITEM_TAG in (2, 20) "
                   "order by ITEM_TAG"),
              (QList<QVariantList>{{2, 0}, {20, 1}}));
}

TEST_F(FormGUITest, SchemaRowsMissingForTheUserAreAddedVisible)
{
    // a form whose own name is its pattern name: the completion runs when the counts differ
    const TGUIForm dialog{"ServiceSettings"};
    SetSimpleDialogFormName("SERVICESETTINGS");
    TLocalTable t;
    GetFormActionList(dialog, t, 1);
    ASSERT_EQ(t.RecordCount(), 2);
    // A schema row with tag 7 is added by hand, so the schema now has one row more than the user's
    // copy.
    exec("INSERT INTO SYN_FORM_MAIN_ACTION (FORM_NAME, CONTROL, ITEM_TYPE, ITEM_TAG, ITEM_ACTION, ITEM_CAPTION, "
         "ITEM_ID) VALUES ('SERVICESETTINGS', 'BUTTON_NEW', 0, 7, 'acNEW', 'Nowy', 3)");
    // The differing counts make the load add the missing row to user 1's rows, visible, which
    // gives three rows.
    GetFormActionList(dialog, t, 1);
    ASSERT_EQ(t.RecordCount(), 3);
    const int row = t.Find({"ITEM_TAG"}, {7});
    ASSERT_GE(row, 0);
    EXPECT_EQ(t.Value(row, "ITEM_VISIBLE").toInt(), 1);
    EXPECT_EQ(userRows("SERVICESETTINGS", 1), 3);
}

TEST(FormGUIRulesTest, BuiltInRowsByTheFirstRuleThatApplies)
{
    struct Case {
        const char* what;
        TGUIForm form;
        QString pattern;
        std::span<const TGUIFormEnableAction> rows;
    };
    // Only the Baza, Dane and Log kinds get fixed pattern names; other forms use their upper-case
    // object name. The prototype gets its rows only while its flag is set, and the main window and
    // unlisted names get none.
    const Case cases[] = {
        {"connection settings", {"frmBaza", TGUIFormKind::Baza}, "SYN_BAZA_FORM", BUTTON_FORM_BAZA()},
        {"rules", {"frmDane", TGUIFormKind::Dane}, "SYN_DANE_FORM", BUTTON_FORM_DANE()},
        {"log viewer", {"DataSyncLogForm", TGUIFormKind::Log}, "LOG_FORM", BUTTON_LOG_FORM()},
        {"a simple dialog", {"AddEditTaskForm"}, "ADDEDITTASKFORM", BUTTON_FORM_GUI_SimpleDialog()},
        {"unit mapping", {"xfrmJMx"}, "XFRMJMX", BUTTON_FORM_GUI_SimpleDialog()},
        {"prototype", {"frm_FORM_GUI", TGUIFormKind::Other, true}, "FRM_FORM_GUI", BUTTON_FORM_GUI_FORM()},
        {"prototype gone", {"frm_FORM_GUI"}, "FRM_FORM_GUI", {}},
        {"main window", {"MainForm"}, "MAINFORM", {}},
        {"anything else", {"frmDane2"}, "FRMDANE2", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetGUIPatternNameForm(c.form), c.pattern) << c.what;
        const auto rows = GetFormBuiltInRows(c.form);
        // Comparing data pointers requires the very same built-in list to be returned, not merely
        // an equal copy.
        EXPECT_EQ(rows.data(), c.rows.data()) << c.what;
        EXPECT_EQ(rows.size(), c.rows.size()) << c.what;
    }
}

TEST_F(FormGUITest, TheMainWindowGetsNoBuiltInRows)
{
    TLocalTable t;
    // The main window has no built-in rows, so nothing is written; only a row added by hand shows
    // up.
    GetFormActionList({"MainForm"}, t, 1);
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(count("select count(*) from SYN_FORM_MAIN_ACTION"), 0);
    exec("INSERT INTO SYN_FORM_MAIN_ACTION (FORM_NAME, CONTROL, ITEM_TYPE, ITEM_TAG, ITEM_ACTION, ITEM_CAPTION, "
         "ITEM_ID) VALUES ('MAINFORM', 'BUTTON_1', 0, 3, 'acX', 'X', 1)");
    GetFormActionList({"MainForm"}, t, 1);
    EXPECT_EQ(column(t, "ITEM_CAPTION"), QStringList{"X"});
    EXPECT_EQ(count("select count(*) from SYN_FORM_MAIN_ACTION"), 1);
}

TEST_F(FormGUITest, TwoSimpleDialogsKeepSeparateRows)
{
    // Each dialog is loaded under its own upper-case name with two rows, hot keys F12 and ESC, and
    // nothing is stored under the shared SIMPLE_DIALOG_FORM name.
    for (const char* name : {"AddEditTaskForm", "ServiceSettings"}) {
        SetSimpleDialogFormName(UpperAscii(name));
        TLocalTable t;
        GetFormActionList({name}, t, 1);
        EXPECT_EQ(column(t, "FORM_NAME"), QStringList(2, UpperAscii(name)));
        EXPECT_EQ(column(t, "ITEM_HOT_KEY"), (QStringList{"F12", "ESC"}));
    }
    for (const char* name : {"ADDEDITTASKFORM", "SERVICESETTINGS"}) {
        EXPECT_EQ(schemaRows(name), 2) << name;
        EXPECT_EQ(userRows(name, 1), 2) << name;
    }
    EXPECT_EQ(schemaRows("SIMPLE_DIALOG_FORM"), 0);
}

TEST_F(FormGUITest, RowsAreWrittenUnderUpperCaseNamesAndAFailedSaveKeepsTheOldRows)
{
    // AddAction stores the form and control names in upper case, keeps the action's case, and
    // leaves ITEM_VISIBLE null.
    EXPECT_TRUE(AddAction({"Form_x", "button_a", 0, "acA", "Ą", "ą", 5, "", 1, 9}));
    EXPECT_EQ(rows("select FORM_NAME, CONTROL, ITEM_ACTION, ITEM_VISIBLE from SYN_FORM_MAIN_ACTION"),
              (QList<QVariantList>{{"FORM_X", "BUTTON_A", "acA", QVariant()}}));

    TLocalTable t;
    FormGUI::CreateActionTable(t);
    t.AppendRow({5, 0, "form_x", "button_a", "acA", "Ą", "ą", 1, "", 1, 9});
    // The first save writes the caption "Ą" under FORM_X and BUTTON_A.
    ASSERT_TRUE(SaveGUIForm(t, 1));
    t.SetValue(0, t.ColumnIndex("ITEM_CAPTION"), "B");
    // a second row too long for its column: the whole save is rolled back
    t.AppendRow({6, 0, "form_x", QString(101, 'C'), "acB", "B", "", 1, "", 2, 9});
    EXPECT_FALSE(SaveGUIForm(t, 1));
    // The caption change to "B" in the first row is lost along with the second row, because the
    // whole save failed.
    EXPECT_EQ(rows("select FORM_NAME, CONTROL, ITEM_CAPTION from SYN_FORM_MAIN_ACTION_UZYTKOWNIK"),
              (QList<QVariantList>{{"FORM_X", "BUTTON_A", "Ą"}}));
}

TEST(FormGUIRulesTest, FormIsSimpleDialog)
{
    // The exact list decides: a listed name with a prefix such as X, or FRMDANE with a suffix, is
    // no simple dialog, and the empty name is none either.
    const QList<QPair<QString, bool>> cases = {
        {"SERVICESETTINGS", true},
        {"ADDEDITTASKFORM", true},
        {"BACKUPSETTINGS", true},
        {"IBVALIDATE", true},
        {"FRMDANE", true},
        {"RESTORESETTINGS", true},
        {"SAVEBACKUPFORM", true},
        {"XFRMJMX", true},
        {"MYFRMBAZA2", true},
        {"FRMDANE2", false},
        {"XSERVICESETTINGS", false},
        {"MAINFORM", false},
        {"", false},
    };
    for (const auto& [name, simple] : cases)
        EXPECT_EQ(FormIsSimpleDialog(name), simple) << name.toStdString();
}

TEST(FormGUIRulesTest, ControlNamesMapToPopupKeys)
{
    // The mapping upper-cases control names, sends the Dane tab to the PODATNIK key and
    // xAPPTABGUImage to AAA_MAIN_FORM, and keeps the empty name empty.
    const QList<QPair<QString, QString>> cases = {
        {"button_page_2", "BUTTON_PAGE_2"},
        {"AppTab__Dane_", "APPTAB__PODATNIK_"},
        {"APPTAB__MENU_UŻYTKOWNIKA_", "APPTAB__MENU_UŻYTKOWNIKA_"},
        {"apptab__menu_użytkownika_", "APPTAB__MENU_UŻYTKOWNIKA_"},
        {"xAPPTABGUImage", "AAA_MAIN_FORM"},
        {"", ""},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(MapFormControlName(name), key) << name.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Look records

TEST_F(FormGUITest, ANewUsersLookIsTheDefaultsInMemoryOnly)
{
    struct Case {
        TFormLook kind;
        const char* table;
        QList<QPair<QString, QVariant>> expected;
    };
    const Case cases[] = {
        {TFormLook::Frm,
         "SYN_FORM_GUI_UZYTKOWNIK",
         {{"KLUCZ", 1},
          {"UZYTKOWNIK", 2},
          {"ITEM_FRM_FONT_NAME", "Veranda"},
          {"ITEM_FRM_FONT_STYLE", "0"},
          {"ITEM_FRM_BUTTON_TEXT_WIDTH", 60},
          {"ITEM_FRM_BUTTON_TEXT_ALING", 2},
          {"ITEM_FRM_BUTTON_HEIGTH", 40},
          {"ITEM_FRM_BUTTON_WIDTH", 75},
          {"FOOTER_FRM_BOTTON_HEIGTH", 18},
          {"MENU_FRM_POSITION", 0},
          {"IMAGE_FRM_MENU_ALING", 1},
          {"BUTTON_FRM_STATE_IS_NOT_ACCESS", 1}}},
        {TFormLook::Btn,
         "SYN_FORM_BTN_UZYTKOWNIK",
         {{"ITEM_BTN_FONT_NAME", "Veranda"},
          {"ITEM_BTN_BUTTON_TEXT_WIDTH", 50},
          {"ITEM_BTN_BUTTON_TEXT_ALING", 3},
          {"ITEM_BTN_BUTTON_HEIGTH", 42},
          {"ITEM_BTN_BUTTON_WIDTH", 70},
          {"MENU_BTN_POSITION", 1},
          {"IMAGE_BTN_MENU_ALING", 3},
          {"HEADER_BTN_VISIBLE", 0}}},
    };
    for (const Case& c : cases) {
        TLocalTable look;
        // User 2 has no look row, so one row of defaults is built in memory and the table stays
        // empty.
        LoadFormLook(c.kind, 2, look);
        ASSERT_EQ(look.RecordCount(), 1) << c.table;
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(look.FieldByName(name).toString(), value.toString()) << c.table << " " << name.toStdString();
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(QLatin1String(c.table))), 0) << c.table;
    }
}

TEST_F(FormGUITest, ValidationFillsOnlyEmptyFieldsTheDefaultsOverwriteAllButTheKeys)
{
    // User 3's row has a font size, an empty font name and menu position 2, and leaves every other
    // field null.
    exec("INSERT INTO SYN_FORM_GUI_UZYTKOWNIK (UZYTKOWNIK, ITEM_FRM_FONT_SIZE, ITEM_FRM_FONT_NAME, "
         "MENU_FRM_POSITION) VALUES (3, 12, '', 2)");
    TLocalTable look;
    LoadFormLook(TFormLook::Frm, 3, look);
    EXPECT_EQ(look.FieldByName("ITEM_FRM_FONT_SIZE").toInt(), 12);
    // Validation keeps size 12 and position 2, fills the empty name and the null button height,
    // and gives the record a key.
    EXPECT_EQ(look.FieldByName("ITEM_FRM_FONT_NAME").toString(), "Veranda") << "an empty font name counts as none";
    EXPECT_EQ(GetFormGUILocation(look), 2);
    EXPECT_EQ(look.FieldByName("ITEM_FRM_BUTTON_HEIGTH").toInt(), 40);
    const QVariant key = look.FieldByName("KLUCZ");
    EXPECT_FALSE(key.isNull());

    // The defaults overwrite size and position but keep KLUCZ and UZYTKOWNIK; the 9 passed does
    // not replace user 3.
    DefaultSettingsFormGUI(look, 9);
    EXPECT_EQ(look.FieldByName("ITEM_FRM_FONT_SIZE").toInt(), 8);
    EXPECT_EQ(GetFormGUILocation(look), 0);
    EXPECT_EQ(look.FieldByName("KLUCZ"), key);
    EXPECT_EQ(look.FieldByName("UZYTKOWNIK").toInt(), 3);
    EXPECT_EQ(rows("select ITEM_FRM_FONT_SIZE, MENU_FRM_POSITION from SYN_FORM_GUI_UZYTKOWNIK"),
              (QList<QVariantList>{{12, 2}}))
        << "nothing is written back";
}

TEST_F(FormGUITest, PositionTextsAndButtonCount)
{
    // Values 0 to 3 each have a menu text and a bottom-button text; 4 and -1 give empty texts.
    const QList<std::tuple<int, QString, QString>> cases = {
        {0, "Do lewej krawędzi ekranu", "Dół - do lewej krawędzi"},
        {1, "Do prawej krawędzi ekranu", "Dół - do prawej krawędzi"},
        {2, "Do górnej krawędzi ekranu", "Góra - do lewej krawędzi"},
        {3, "Do dolnej krawędzi ekranu", "Góra - do prawej krawędzi"},
        {4, "", ""},
        {-1, "", ""},
    };
    for (const auto& [value, menu, button] : cases) {
        EXPECT_EQ(GetFormMenuAlign(value), menu) << value;
        EXPECT_EQ(GetFormBtnAlign(value), button) << value;
    }
    TLocalTable t;
    GetFormActionList(Baza, t, 1);
    // Counting the two bottom buttons must leave the table unfiltered, with all six rows still
    // visible.
    EXPECT_EQ(GetBtnButtonCount(t), 2);
    EXPECT_FALSE(t.Filtered());
    EXPECT_EQ(t.RecordCount(), 6);
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST_F(FormGUITest, ThePictureQueryKeepsToTheFormAlsoWithoutNumbers)
{
    // tag 1 is in both forms with different pictures
    for (int id : {393, 386, 700})
        addPicture(id, picture(Qt::red));
    // Tag 1 of SYN_BAZA_FORM has picture 393 and tag 2 has picture 386; tag 1 of OTHER_FORM has
    // picture 700.
    exec("INSERT INTO SYN_FORM_MAIN_ACTION (FORM_NAME, CONTROL, ITEM_TYPE, ITEM_TAG, ITEM_IMAGE_ID) VALUES "
         "('SYN_BAZA_FORM', 'A', 0, 1, 393)");
    exec("INSERT INTO SYN_FORM_MAIN_ACTION (FORM_NAME, CONTROL, ITEM_TYPE, ITEM_TAG, ITEM_IMAGE_ID) VALUES "
         "('SYN_BAZA_FORM', 'B', 0, 2, 386)");
    exec("INSERT INTO SYN_FORM_MAIN_ACTION (FORM_NAME, CONTROL, ITEM_TYPE, ITEM_TAG, ITEM_IMAGE_ID) VALUES "
         "('OTHER_FORM', 'A', 0, 1, 700)");
    // The local table lists tags 1, 2 and 3, and tag 3 has no picture number.
    TLocalTable t;
    FormGUI::CreateActionTable(t);
    t.AppendRow({1, 0, "SYN_BAZA_FORM", "A", "", "", "", 1, "", 1, 393});
    t.AppendRow({2, 0, "SYN_BAZA_FORM", "B", "", "", "", 1, "", 2, 386});
    t.AppendRow({3, 0, "SYN_BAZA_FORM", "C", "", "", "", 1, "", 3, QVariant()});
    struct Case {
        const char* what;
        QList<int> tags;
        QList<QVariantList> read; // tag, picture number
    };
    // When a listed tag has no picture number, or no tags are given, the query reads every picture
    // of the form, but still not OTHER_FORM's picture 700.
    const Case cases[] = {
        {"the numbers on screen", {2}, {{2, 386}}},
        {"an empty key: every picture of the form", {1, 3}, {{1, 393}, {2, 386}}},
        {"no items", {}, {{1, 393}, {2, 386}}},
    };
    for (const Case& c : cases) {
        // The query takes the form name as a parameter, and its columns 0 and 2 hold the tag and
        // the picture number.
        db::Query q(dm->IBTransactionUsers, GUIFormImageSql(c.tags, t));
        q.setParam("FORM_NAME", "SYN_BAZA_FORM");
        q.execute();
        QList<QVariantList> read;
        while (q.next())
            read << QVariantList{q.value(0).toInt(), q.value(2).toInt()};
        // Rows are sorted by tag because the query does not fix their order.
        std::sort(read.begin(), read.end(),
                  [](const QVariantList& a, const QVariantList& b) { return a[0].toInt() < b[0].toInt(); });
        EXPECT_EQ(read, c.read) << c.what;
    }
}

} // namespace
