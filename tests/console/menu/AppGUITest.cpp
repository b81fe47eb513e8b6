/*
 * Tests the AppGUI helper routines that need little or no screen. These cover number codes mapped
 * to alignments, navigator shapes and labels, the yes test, the list box kind taken from an object
 * name, the caption and hint of a button read from the action table, and the SQL filter built from
 * the picture numbers of items. The last group runs against the DataModuleTest store. It checks
 * that LoadUserGUISettings gives a user a local look record without writing to the store, and that
 * the two reset routines each touch only their own menu's columns.
 */
#include "console/core/menu/AppGUI.h"

#include "console/support/ActionTableFixture.h"
#include "console/support/ConsoleFixture.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Codes and labels

TEST(AppGUICodesTest, AlignmentAndNavigatorCodes)
{
    // Codes outside 1 to 6, such as -1 and 7, fall back to alNone, the same as 0.
    const QList<QPair<int, TAlign>> aligns = {{-1, alNone}, {0, alNone},   {1, alTop},    {2, alBottom}, {3, alLeft},
                                              {4, alRight}, {5, alClient}, {6, alCustom}, {7, alNone}};
    for (const auto& [code, align] : aligns)
        EXPECT_EQ(SetAlignType(code), align) << code;

    // Only 0 and 2 pick a specific shape, and any other code, including 3 and -1, gives nsRounded.
    const QList<QPair<int, TNavigatorShape>> shapes = {
        {0, nsRect}, {1, nsRounded}, {2, nsRoundRect}, {3, nsRounded}, {-1, nsRounded}};
    for (const auto& [code, shape] : shapes)
        EXPECT_EQ(GetNavigatorButtonType(code), shape) << code;
    // an empty column reads as 0: rectangular
    EXPECT_EQ(GetNavigatorButtonType(QVariant().toInt()), nsRect);
}

TEST(AppGUICodesTest, LabelsOfTheCodesAndUnknownValuesKeepTheCallersText)
{
    using Routine = void (*)(int, QString&);
    struct Case {
        Routine routine;
        int value;
        const char* label;
    };
    // An unknown code leaves the caller's text as it was. Code 6 for the image alignment still
    // gets the default label that 0 gets, while 7 does not.
    const QList<Case> cases = {
        {GetImageAlignText, 0, "Pozycja domyślna"},
        {GetImageAlignText, 6, "Pozycja domyślna"},
        {GetImageAlignText, 1, "Do górnej krawędzi"},
        {GetImageAlignText, 2, "Do dolnej krawędzi"},
        {GetImageAlignText, 3, "Do lewej krawędzi"},
        {GetImageAlignText, 4, "Do prawej krawędzi"},
        {GetImageAlignText, 5, "Centralnie na przycisku"},
        {GetImageAlignText, 7, "przed"},
        {SetButtonNaviType, 0, "Prostokątne przyciski"},
        {SetButtonNaviType, 1, "Okrągłe przyciski"},
        {SetButtonNaviType, 2, "Zaokrąglone przyciski"},
        {SetButtonNaviType, 3, "przed"},
        {SetButtonNaviType, -1, "przed"},
        {GetExtMenuAlign, 0, "GUI MENU - domyślnie"},
        {GetExtMenuAlign, 1, "Do lewej krawędzi ekranu"},
        {GetExtMenuAlign, 2, "Do prawej krawędzi ekranu"},
        {GetExtMenuAlign, 3, "Do górnej krawędzi ekranu"},
        {GetExtMenuAlign, 4, "Do dolnej krawędzi ekranu"},
        {GetExtMenuAlign, 5, "przed"},
    };
    for (const Case& c : cases) {
        // Seeding the output with a known word makes an untouched label visible.
        QString label = QStringLiteral("przed");
        c.routine(c.value, label);
        EXPECT_EQ(label, QString::fromUtf8(c.label)) << c.value;
    }
}

TEST(AppGUICodesTest, YesOnlyForOne)
{
    // Only 1 as a number or as the string "1" counts as yes. A null variant and an empty string
    // are both no.
    const QList<QPair<QVariant, bool>> cases = {
        {1, true},   {QStringLiteral("1"), true}, {0, false},         {2, false},
        {-1, false}, {QVariant(), false},         {QString(), false}, {QStringLiteral("x"), false}};
    for (const auto& [value, yes] : cases)
        EXPECT_EQ(IsYes(value), yes) << value.toString().toStdString();
}

TEST(AppGUICodesTest, KindOfAListBoxFromItsName)
{
    // Names are matched regardless of case, since EXPMENU and ExpMenu both give uiExp. An empty or
    // unmatched name gives uiApp.
    const QList<QPair<QString, TItemGraphicElementType>> cases = {
        {"EXPMENU", uiExp},        {"lbAppMenuExpMenu", uiExp}, // the expand menu's word is tested first
        {"ATabAppMenu", uiApp},    {"APPTAB_APPDB", uiApp},     // section list boxes carry no kind word
        {"imgGUImage", uiGUImage}, {"frmFormGui1", uiFormGUI},  {"pnFORMBTN", uiFormBtn}, {"", uiApp},
        {"POPUP_1", uiApp},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(GetItemGraphicElementType(name), kind) << name.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Caption and hint of a button

TEST(AppGUIButtonTest, CaptionHintAndEnabledFlagFromTheActionTable)
{
    // Each row gives the tag, caption, hint, visibility and shortcut key.
    TLocalTable actions = MakeActionTable({
        {1, "B2B-2-ERP ustawienia", "Konfigurowanie", 1, ""},
        {4, "B2B-2-ERP synchronizuj", "Rozpoczyna proces ", 0, "F5"},
        {6, "Dodaj nowe zadanie", "Dodaje", QVariant(), ""},
        {7, "Edytuj zadanie", "Edytuje", 2, "Ctrl+E"},
    });
    struct Case {
        int tag;
        bool found;
        QString caption, hint;
        bool enabled; // starting from false
    };
    // A shortcut is appended to the hint as a space and the key in brackets, so the hint ending in
    // a space for tag 4 gives "Rozpoczyna proces  [F5]". Only visibilities 0 and 1 set enabled to
    // true.
    const QList<Case> cases = {
        {1, true, "B2B-2-ERP ustawienia", "Konfigurowanie", true},
        // hidden buttons are still enabled: hiding is the layout's business
        {4, true, "B2B-2-ERP synchronizuj", "Rozpoczyna proces  [F5]", true},
        // a visibility the system never writes leaves the flag as the caller set it
        {6, true, "Dodaj nowe zadanie", "Dodaje", false},
        {7, true, "Edytuj zadanie", "Edytuje [Ctrl+E]", false},
        {99, false, "przed", "przed", false},
        {-1, false, "przed", "przed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        QString caption = QStringLiteral("przed"), hint = QStringLiteral("przed");
        bool enabled = false;
        // The result reports whether the tag has a row. Unknown tags, including negative ones,
        // leave caption, hint and flag as they were.
        EXPECT_EQ(SetGUIBottonCaptionHint(caption, hint, enabled, actions, c.tag), c.found);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(hint, c.hint);
        EXPECT_EQ(enabled, c.enabled);
        if (c.found) {
            // A found tag leaves the table's current row on that button.
            EXPECT_EQ(actions.FieldByName("ITEM_TAG").toInt(), c.tag);
        }
        // The lookup must not leave the table's controls disabled, whether or not it found the
        // tag.
        EXPECT_FALSE(actions.ControlsDisabled());
    }
}

// ---------------------------------------------------------------------------------------------
// The picture filter

TEST(AppGUIPictureFilterTest, OnlyTheNumbersOfTheButtonsOnScreen)
{
    TLocalTable actions = MakeActionTable({
        {1, "a", "", 1, "", 393},
        {2, "b", "", 1, "", 394},
        {103, "c", "", 1, "", 394},
        {11, "Koniec pracy", "", 1, "", 0},
        {20, "bez obrazu", "", 1, "", QVariant()},
    });
    struct Case {
        const char* what;
        QList<int> tags;
        QString filter;
    };
    // Numbers follow the item order, and duplicates and 0 are kept. Tags with no row add nothing.
    // An empty number on any found item, or no number at all, yields an empty string, which means
    // no filter.
    const QList<Case> cases = {
        {"every button numbered", {1, 2, 103}, " and a.ITEM_IMAGE_ID in (393,394,394)"},
        {"order of the items", {103, 1}, " and a.ITEM_IMAGE_ID in (394,393)"},
        {"picture number 0 is a number", {11}, " and a.ITEM_IMAGE_ID in (0)"},
        {"items without a row add nothing", {1, 77, 2}, " and a.ITEM_IMAGE_ID in (393,394)"},
        {"an empty number in the middle drops the filter", {1, 20, 2}, ""},
        {"an empty number on the first item drops it too", {20, 1, 2}, ""},
        {"an empty number on the last item", {1, 2, 20}, ""},
        {"no items", {}, ""},
        {"only unknown tags", {77, 78}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetSqlExpression(c.tags, actions), c.filter) << c.what;
}

// ---------------------------------------------------------------------------------------------
// The look record

class AppGUILookRecordTest : public DataModuleTest {
protected:
    QVariant valueOf(TLocalTable& local, const QString& column) { return local.FieldByName(column); }
};

TEST_F(AppGUILookRecordTest, UserWithoutARowGetsTheNewUserValuesAndNothingIsWritten)
{
    TLocalTable local;
    // User 7 has no row in the store.
    LoadUserGUISettings(7, local);
    ASSERT_EQ(local.RecordCount(), 1);
    const QList<QPair<QString, QVariant>> expected = {
        {"UZYTKOWNIK", 7},
        // one row: 1 when made, row count + 1 when validated
        {"KLUCZ", 2},
        {"ITEM_APP_MENU_FONT_NAME", "Veranda"},
        {"ITEM_APP_MENU_FONT_SIZE", 8},
        {"ITEM_APP_MENU_FONT_COLOR", "0"},
        {"ITEM_APP_BUTTON_TEXT_ALING", 2},
        {"ITEM_APP_MENU_BUTTON_HEIGTH", 35},
        {"ITEM_APP_MENU_BUTTON_WIDTH", 75},
        {"APP_MENU_FOOTER_VISIBLE", 1},
        {"APP_MENU_FOOTER_NAVI_TYPE", 1},
        {"IMAGE_APP_MENU_ALING", 1},
        {"ITEM_EXP_MENU_FONT_NAME", "Tahoma"},
        {"ITEM_EXP_MENU_BUTTON_TEXT_WIDTH", 100},
        {"ITEM_EXP_MENU_BUTTON_HEIGTH", 80},
        {"ITEM_EXP_MENU_BUTTON_WIDTH", 95},
        {"EXP_MENU_HEADER_NAVI_TYPE", 1},
        {"BUTTON_STATE_IS_NOT_ACCESS", 1},
        // not set for a new user, filled by validation
        {"PRIV_MENU_LEFT", 150},
        {"PRIV_MENU_TOP", 350},
        {"PRIV_MENU_VISIBLE_ON_START", 1},
        // not set and never filled
        {"ITEM_APP_BUTTON_TEXT_POSITION", QVariant()},
        {"APP_MENU_HEADER_NAVI_TYPE", QVariant()},
        {"HIDE_EXP_IMAGE_ON_START", QVariant()},
        {"APP_BACKGROUND_IMAGE", QVariant()},
        {"SECTION_HIDE_IS_EMPTY", QVariant()},
    };
    for (const auto& [column, value] : expected) {
        SCOPED_TRACE(column.toStdString());
        // Null-ness is compared as well as the text, so a null column is not mistaken for an empty
        // string or 0.
        EXPECT_EQ(valueOf(local, column).isNull(), value.isNull());
        EXPECT_EQ(valueOf(local, column).toString(), value.toString());
    }
    // The new-user values live only in the local copy.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SYN_GUI_UZYTKOWNIK")[0][0].toInt(), 0);
}

TEST_F(AppGUILookRecordTest, StoredRowKeepsItsValuesAndGapsAreFilledOnlyInTheCopy)
{
    // User 3's row mixes odd values such as the colour 'abc' with nulls. The row for user 4 below
    // checks that loading picks the row by user.
    exec("INSERT INTO SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, ITEM_APP_MENU_FONT_SIZE, ITEM_APP_MENU_FONT_COLOR, "
         "ITEM_EXP_MENU_FONT_NAME, APP_MENU_HEADER_NAVI_TYPE, ITEM_EXP_MENU_BUTTON_WIDTH, HIDE_EXP_IMAGE_ON_START) "
         "VALUES (0, 3, 11, 'abc', NULL, NULL, 120, 1)");
    exec("INSERT INTO SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, ITEM_APP_MENU_FONT_SIZE) VALUES (0, 4, 12)");
    TLocalTable local;
    LoadUserGUISettings(3, local);
    ASSERT_EQ(local.RecordCount(), 1);
    EXPECT_EQ(valueOf(local, "ITEM_EXP_MENU_FONT_NAME").toString(), "Tahoma");
    EXPECT_TRUE(valueOf(local, "APP_MENU_HEADER_NAVI_TYPE").isNull());
    // A null navigator type still maps to a rectangle, because toInt gives 0.
    EXPECT_EQ(GetNavigatorButtonType(valueOf(local, "APP_MENU_HEADER_NAVI_TYPE").toInt()), nsRect);
    // non-empty values stay, whatever they hold
    EXPECT_EQ(valueOf(local, "ITEM_APP_MENU_FONT_SIZE").toInt(), 11);
    EXPECT_EQ(valueOf(local, "ITEM_APP_MENU_FONT_COLOR").toString(), "abc");
    EXPECT_EQ(valueOf(local, "ITEM_EXP_MENU_BUTTON_WIDTH").toInt(), 120);
    EXPECT_TRUE(IsYes(valueOf(local, "HIDE_EXP_IMAGE_ON_START")));
    // empty ones get their gap value, not the new-user one (both exist only where they agree)
    EXPECT_EQ(valueOf(local, "ITEM_APP_MENU_BUTTON_WIDTH").toInt(), 75);
    EXPECT_EQ(valueOf(local, "PRIV_MENU_HEIGTH").toInt(), 100);

    const auto stored = rows("SELECT ITEM_EXP_MENU_FONT_NAME, ITEM_APP_MENU_BUTTON_WIDTH, PRIV_MENU_HEIGTH "
                             "FROM SYN_GUI_UZYTKOWNIK WHERE UZYTKOWNIK = 3");
    ASSERT_EQ(stored.size(), 1);
    // The gaps were filled only locally, and the store keeps its nulls.
    EXPECT_EQ(stored[0], (QVariantList{QVariant(), QVariant(), QVariant()}));

    // another user's row is not this user's
    TLocalTable other;
    // User 5 has no row, so it gets the new-user font size of 8 and not user 4's 12.
    LoadUserGUISettings(5, other);
    EXPECT_EQ(valueOf(other, "ITEM_APP_MENU_FONT_SIZE").toInt(), 8);
    EXPECT_EQ(valueOf(other, "UZYTKOWNIK").toInt(), 5);
}

TEST_F(AppGUILookRecordTest, DefaultsOfOneMenuLeaveTheOtherMenuAndUnsetColumnsAlone)
{
    TLocalTable local;
    LoadUserGUISettings(3, local);
    // Columns of both menus, and some the defaults never set, are zeroed so that each reset shows
    // exactly what it writes.
    for (const char* column : {"ITEM_APP_MENU_FONT_SIZE", "ITEM_EXP_MENU_FONT_SIZE", "ITEM_APP_BUTTON_TEXT_POSITION",
                               "BUTTON_STATE_IS_NOT_ACCESS", "PRIV_MENU_LEFT"})
        local.SetFieldValue(column, 0);
    local.SetFieldValue("UZYTKOWNIK", 3);
    // Posting first means the dsEdit state checked at the end comes from the reset routines.
    local.Post();

    // The application menu reset writes its own font size and the user number, and leaves the
    // expand menu's columns, the button-state flag and the text position at 0.
    SetDefaultApplicationGUISettings(9, local);
    EXPECT_EQ(valueOf(local, "ITEM_APP_MENU_FONT_SIZE").toInt(), 8);
    EXPECT_EQ(valueOf(local, "UZYTKOWNIK").toInt(), 9);
    EXPECT_EQ(valueOf(local, "ITEM_EXP_MENU_FONT_SIZE").toInt(), 0);
    EXPECT_EQ(valueOf(local, "BUTTON_STATE_IS_NOT_ACCESS").toInt(), 0);
    EXPECT_EQ(valueOf(local, "ITEM_APP_BUTTON_TEXT_POSITION").toInt(), 0);

    // The expand menu reset also owns BUTTON_STATE_IS_NOT_ACCESS. It leaves PRIV_MENU_LEFT alone,
    // even though a new user's record gets 150 there.
    SetDefaultExpandGUISettings(9, local);
    EXPECT_EQ(valueOf(local, "ITEM_EXP_MENU_FONT_SIZE").toInt(), 8);
    EXPECT_EQ(valueOf(local, "BUTTON_STATE_IS_NOT_ACCESS").toInt(), 1);
    EXPECT_EQ(valueOf(local, "PRIV_MENU_LEFT").toInt(), 0);
    // the same row was reset, no second one appended, and it is ready for editing
    EXPECT_EQ(local.RecordCount(), 1);
    EXPECT_EQ(local.State(), dsEdit);
}

} // namespace
