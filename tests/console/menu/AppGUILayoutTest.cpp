/*
 * Checks the layout rules of the menu and button list boxes against a fake text measurer, so every
 * width and height below can be worked out by hand from the widths named in the test comments.
 * menuLook and buttonLook build a one-record settings table, and each case overrides some of its
 * columns. LayoutListBox turns such a record into a font, an item appearance and header and footer
 * bars. The spacing, text height, wrapping, centring, hint and placement functions are also
 * checked on their own with fixed inputs.
 */
#include "console/core/menu/AppGUILayout.h"

#include "console/support/FakeTextMetrics.h"

#include <gtest/gtest.h>

namespace {

using Kind = db::FieldInfo::Kind;

// the new user's look record of the main menu, with changes
TLocalTable menuLook(const QList<QPair<QString, QVariant>>& Changes = {})
{
    // Every column of the user look gets a plain column, so the defaults and the test's changes
    // can write any of them by name.
    QList<TLocalColumn> columns;
    for (const TUserGUIColumn& c : UserGUIColumns())
        columns << TLocalColumn{c.Name, Kind::Other};
    TLocalTable t(columns);
    // The defaults go in first and the changes after them, so each change replaces a default
    // rather than being overwritten by it.
    SetDefaultGUISettings(1, t);
    for (const auto& [name, value] : Changes)
        t.SetFieldValue(name, value);
    // Post commits the edited record so LayoutListBox reads the changed values.
    t.Post();
    return t;
}

// a form-button record: 75 × 40 buttons, caption width 60
TLocalTable buttonLook(const QList<QPair<QString, QVariant>>& Changes = {})
{
    // Unlike the menu record, nothing fills defaults here: these values are the whole button look,
    // with the header hidden and the footer shown with navigator type 2.
    const QList<QPair<QString, QVariant>> base = {
        {"ITEM_BTN_FONT_SIZE", 8},         {"ITEM_BTN_FONT_COLOR", 0},         {"ITEM_BTN_FONT_STYLE", "0"},
        {"ITEM_BTN_FONT_NAME", "Veranda"}, {"ITEM_BTN_BUTTON_TEXT_WIDTH", 60}, {"ITEM_BTN_BUTTON_TEXT_VISIBLE", 1},
        {"ITEM_BTN_BUTTON_TEXT_ALING", 2}, {"ITEM_BTN_BUTTON_HEIGTH", 40},     {"ITEM_BTN_BUTTON_WIDTH", 75},
        {"IMAGE_BTN_MENU_ALING", 0},       {"HEADER_BTN_VISIBLE", 0},          {"HEADER_BTN_HEIGTH", 25},
        {"HEADER_BTN_BOTTON_HEIGTH", 20},  {"HEADER_BTN_NAVI_TYPE", 1},        {"FOOTER_BTN_VISIBLE", 1},
        {"FOOTER_BTN_HEIGTH", 22},         {"FOOTER_BTN_BOTTON_HEIGTH", 18},   {"FOOTER_BTN_NAVI_TYPE", 2},
    };
    // The table holds exactly the eighteen base columns, and the changes below only name columns
    // from this list.
    QList<TLocalColumn> columns;
    for (const auto& [name, value] : base)
        columns << TLocalColumn{name, Kind::Other};
    TLocalTable t(columns);
    // Append opens the single record that the base values and then the changes are written into.
    t.Append();
    for (const auto& [name, value] : base)
        t.SetFieldValue(name, value);
    for (const auto& [name, value] : Changes)
        t.SetFieldValue(name, value);
    t.Post();
    return t;
}

// Builds n HTML non-breaking spaces, the padding the centring functions put around a caption line.
QString nbsp(int n)
{
    return QStringLiteral("&nbsp;").repeated(n);
}

} // namespace

// Spacing is 5 % of the item size rounded half to even, the same in both directions: 30 → 1.5 → 2,
// 50 → 2.5 → 2, 70 → 3.5 → 4, 90 → 4.5 → 4, 10 → 0.5 → 0 and 255 → 12.75 → 13.
TEST(AppGUILayoutTest, SpacingIsFivePercentRoundedHalfToEven)
{
    const struct {
        int size, spacing;
    } cases[] = {{30, 2}, {35, 2}, {50, 2}, {70, 4}, {75, 4}, {80, 4}, {90, 4}, {95, 5}, {0, 0}, {10, 0}, {255, 13}};
    for (const auto& c : cases) {
        // The size is streamed into the failure message so a failing row names its input.
        EXPECT_EQ(GetAppItemVerticalSpacing(c.size), c.spacing) << c.size;
        EXPECT_EQ(GetAppItemHorizontalSpacing(c.size), c.spacing) << c.size;
    }
}

// The measured one-line height is scaled by a factor that depends on the font size: 10 at size 6
// gives 30 and 10 at size 12 gives 26. Sizes below 6 or above 12 act like 6 and 12. With the
// caption left or right of the picture, the measured height is used as it is, so 13 stays 13.
TEST(AppGUILayoutTest, TextHeightLeavesRoomForThreeLinesUnlessBesideThePicture)
{
    const struct {
        int measured, size;
        TAlign align;
        int height;
    } cases[] = {
        {13, 8, alBottom, 36},
        {10, 6, alNone, 30},
        {10, 7, alTop, 28},
        {6, 9, alClient, 16},
        {10, 11, alCustom, 27},
        {10, 12, alTop, 26},
        {13, 8, alLeft, 13},
        {13, 8, alRight, 13},
        // outside 6 to 12: the factor of the nearest end
        {10, 4, alTop, 30},
        {10, 20, alTop, 26},
    };
    TFakeTextMetrics m;
    // One measurer is reused, and only the height it reports changes per case.
    for (const auto& c : cases) {
        m.Height = c.measured;
        TFontData font;
        font.Assigned = true;
        font.Size = c.size;
        EXPECT_EQ(ScaledTextHight(m, font, c.align), c.height) << c.measured << " at " << c.size;
    }
}

// Null or empty names and sizes fall back to Century Gothic at size 8. Style "1" gives bold, "2"
// italic, "3" both and "0" neither. A size or colour that is not a number, including an empty
// colour string, leaves the font unassigned with an empty name, so the platform font is used.
TEST(AppGUILayoutTest, FontFromTheColumnsAndUnreadableValuesKeepThePlatformFont)
{
    const struct {
        QVariant name, size, color, style;
        bool assigned;
        QString expectName;
        int expectSize;
        quint32 expectColor;
        bool bold, italic;
    } cases[] = {
        {"Tahoma", 10, "255", "1", true, "Tahoma", 10, 255, true, false},
        {"", 0, "0", "", true, "Century Gothic", 8, 0, false, false},
        {QVariant(), QVariant(), QVariant(), "2", true, "Century Gothic", 8, 0, false, true},
        {"Arial", 9, "8388608", "3", true, "Arial", 9, 8388608, true, true},
        {"Arial", 9, "0", "7", true, "Arial", 9, 0, false, false}, // unknown style: kept
        {"Arial", "duży", "0", "1", false, "", 0, 0, false, false},
        {"Arial", 9, "czerwony", "1", false, "", 0, 0, false, false},
        {"Arial", 9, "", "1", false, "", 0, 0, false, false},
    };
    // A fresh font per case keeps an earlier case's bold or italic from leaking into the next.
    for (const auto& c : cases) {
        TFontData font;
        AssignFontProperties(font, c.name, c.size, c.color, c.style);
        // Size and colour are printed because those two decide whether the font is assigned.
        EXPECT_EQ(font.Assigned, c.assigned) << c.size.toString().toStdString() << c.color.toString().toStdString();
        EXPECT_EQ(font.Name, c.expectName);
        EXPECT_EQ(font.Size, c.expectSize);
        EXPECT_EQ(font.Color, c.expectColor);
        EXPECT_EQ(font.Bold, c.bold);
        EXPECT_EQ(font.Italic, c.italic);
    }
    // an unknown style keeps what the font had
    TFontData bold;
    // The first call makes the font bold; the second, with a style that is not a digit, must leave
    // Bold as it was.
    AssignFontProperties(bold, "Arial", 9, "0", "1");
    AssignFontProperties(bold, "Arial", 9, "0", "x");
    EXPECT_TRUE(bold.Bold);
}

// The untouched default look at measured height 13 and size 8 gives the same three-line height of
// 36 that the text-height table gives for 13 at size 8.
TEST(AppGUILayoutTest, TheDefaultApplicationMenu)
{
    TFakeTextMetrics m;
    m.Height = 13;
    const TListBoxLook look = LayoutListBox(m, uiApp, menuLook());
    // Several expected values are offsets from this height: item height 33 + 36 = 69 and picture
    // bottom margin 36 + 15 = 51.
    const int TH = 36;
    ASSERT_TRUE(look.HasSettings);
    EXPECT_EQ(look.TextHeight, TH);
    EXPECT_EQ(look.Font.Name, "Veranda");
    const TItemAppearance& a = look.Appearance;
    // The default item is 75 × 35, so spacing is 4 across (3.75 rounded) and 2 down (1.75
    // rounded). The picture is therefore 75 − 4 = 71 by 35 − 2 = 33.
    EXPECT_EQ(a.ItemWidth, 75);
    EXPECT_EQ(a.ItemHeight, 33 + TH);
    EXPECT_EQ(a.ItemHorizontalSpacing, 4);
    EXPECT_EQ(a.ItemVerticalSpacing, 2);
    EXPECT_EQ(a.ImageWidth, 71);
    EXPECT_EQ(a.ImageHeight, 33);
    EXPECT_EQ(a.ImageAlign, alTop);
    EXPECT_EQ(a.ImageMarginTop, 2);
    EXPECT_EQ(a.ImageMarginLeft, 5);
    EXPECT_EQ(a.ImageMarginRight, 5);
    EXPECT_EQ(a.ImageMarginBottom, TH + 15);
    // The caption box starts one horizontal spacing left of the item and is that much wider (−4
    // and 75 + 4 = 79). It begins below the picture's top margin and height, 2 + 33 = 35.
    EXPECT_EQ(a.TextLeft, -4);
    EXPECT_EQ(a.TextTop, 35);
    EXPECT_EQ(a.TextWidth, 79);
    EXPECT_EQ(a.TextHeight, TH);
    EXPECT_EQ(a.CaptionPlace, cpTop);
    // wrapped and centred for 79: "B2B-2-ERP" is 54 wide, "synchronizuj" 72
    EXPECT_EQ(ButtonCaption(m, look, "B2B-2-ERP synchronizuj"),
              "<p>" + nbsp(3) + "B2B-2-ERP" + nbsp(3) + "</p>synchronizuj");
    // the footer shown with round navigators, the header hidden
    EXPECT_EQ(look.Footer, (TBarSettings{true, 25, 20, nsRounded, true}));
    EXPECT_FALSE(look.Header.Visible);
}

// Each row sets the raw text-alignment code, the picture-alignment code and caption visibility,
// then checks the whole appearance, so these rows fix what each code means. For example, text 3
// puts the caption centre-left and text 4 centre-right of a picture as wide as it is high (33 for
// a 33-high picture).
TEST(AppGUILayoutTest, AppearanceByTextAndPictureAlignment)
{
    TFakeTextMetrics m; // blank 4, measured height 10, size 8: three lines 28
    struct Case {
        TItemGraphicElementType kind;
        int text, picture;
        bool visible;
        TAlign imageAlign;
        int itemW, itemH, imageW, imageLeft, marginLeft, marginTop, marginBottom;
        int textLeft, textTop, textW, textH;
        TCaptionPlace place;
    };
    // The first row is the default menu with the three-line height 28 in place of 36. That gives
    // item height 33 + 28 = 61, picture bottom margin 28 + 15 = 43, and a caption 79 wide at −4
    // across and 35 down.
    const Case cases[] = {
        // application menu 75 × 35: spacing 2 and 4, picture 71 × 33
        {uiApp, 2, 1, true, alTop, 75, 61, 71, 0, 5, 2, 43, -4, 35, 79, 28, cpTop},
        {uiApp, 2, 1, false, alTop, 75, 38, 71, 0, 5, 3, 5, 0, 0, 75, 28, cpTop},
        {uiApp, 3, 1, true, alLeft, 131, 41, 33, 5, 5, 3, 5, 37, 0, 75, 28, cpCenterLeft},
        {uiApp, 4, 1, true, alRight, 136, 41, 33, 5, 5, 3, 5, 37, 0, 75, 28, cpCenterRight},
        {uiApp, 0, 0, true, alTop, 79, 61, 71, 0, 5, 0, 5, 0, 33, 79, 28, cpTop},
        {uiApp, 1, 2, true, alBottom, 79, 61, 71, 0, 5, 3, 5, 0, 0, 79, 28, cpTop},
        {uiApp, 0, 3, false, alLeft, 79, 37, 33, 5, 0, 3, 5, 0, 0, 75, 10, cpTop},
        // expand menu 95 × 80, caption width 100: spacing 4 and 5, picture 90 × 76
        {uiExp, 5, 3, true, alLeft, 195, 84, 76, 5, 0, 3, 5, 80, 0, 100, 10, cpCenterLeft},
        {uiExp, 0, 4, true, alRight, 190, 84, 76, 0, 0, 3, 5, 80, 0, 95, 10, cpCenterRight},
        {uiExp, 6, 5, false, alTop, 100, 81, 90, 0, 5, 3, 5, 0, 0, 95, 28, cpTop},
        {uiExp, 2, 2, true, alTop, 95, 104, 90, 0, 5, 2, 43, -4, 78, 100, 28, cpTop},
        // form buttons 75 × 40, caption width 60: spacing 2 and 4, picture 71 × 38
        {uiFormBtn, 2, 0, true, alTop, 75, 66, 71, 0, 5, 2, 43, -4, 40, 79, 28, cpTop},
        {uiFormBtn, 3, 0, false, alLeft, 79, 42, 38, 5, 5, 3, 5, 0, 0, 60, 28, cpTop},
        {uiFormBtn, 1, 1, true, alTop, 79, 66, 71, 0, 5, 0, 5, 0, 38, 79, 28, cpTop},
    };
    for (const Case& c : cases) {
        // Builds the settings for a given picture code so a case can be laid out more than once.
        // Form buttons use the ITEM_BTN_ columns and the menus the ITEM_APP_ or ITEM_EXP_ ones,
        // whose picture columns do not follow that prefix.
        const auto look = [&](int picture) {
            if (c.kind == uiFormBtn)
                return LayoutListBox(m, c.kind,
                                     buttonLook({{"ITEM_BTN_BUTTON_TEXT_ALING", c.text},
                                                 {"IMAGE_BTN_MENU_ALING", picture},
                                                 {"ITEM_BTN_BUTTON_TEXT_VISIBLE", c.visible ? 1 : 0}}));
            const QString p = c.kind == uiApp ? "ITEM_APP_" : "ITEM_EXP_";
            return LayoutListBox(m, c.kind,
                                 menuLook({{p + "BUTTON_TEXT_ALING", c.text},
                                           {c.kind == uiApp ? "IMAGE_APP_MENU_ALING" : "IMAGE_EXP_ALING", picture},
                                           {p + "BUTTON_TEXT_VISIBLE", c.visible ? 1 : 0}}));
        };
        const TItemAppearance a = look(c.picture).Appearance;
        // The trace names the case's inputs, since several rows share a kind.
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " text " << c.text << " picture " << c.picture
                                        << (c.visible ? " shown" : " hidden"));
        EXPECT_EQ(a.ImageAlign, c.imageAlign);
        EXPECT_EQ(a.ItemWidth, c.itemW);
        EXPECT_EQ(a.ItemHeight, c.itemH);
        EXPECT_EQ(a.ImageWidth, c.imageW);
        EXPECT_EQ(a.ImageLeft, c.imageLeft);
        EXPECT_EQ(a.ImageMarginLeft, c.marginLeft);
        EXPECT_EQ(a.ImageMarginTop, c.marginTop);
        EXPECT_EQ(a.ImageMarginBottom, c.marginBottom);
        EXPECT_EQ(a.TextLeft, c.textLeft);
        EXPECT_EQ(a.TextTop, c.textTop);
        EXPECT_EQ(a.TextWidth, c.textW);
        EXPECT_EQ(a.TextHeight, c.textH);
        EXPECT_EQ(a.CaptionPlace, c.place);
        EXPECT_EQ(a.TextVisible, c.visible);
    }
    // the picture alignment "default position" 6 is laid out as 0 everywhere
    for (TItemGraphicElementType kind : {uiApp, uiExp, uiFormBtn})
        for (int text = 0; text <= 6; ++text)
            for (int visible : {0, 1}) {
                // Same builder as above, used for the exhaustive sweep over every kind, text code
                // 0 to 6 and both visibilities.
                const auto layout = [&](int picture) {
                    if (kind == uiFormBtn)
                        return LayoutListBox(m, kind,
                                             buttonLook({{"ITEM_BTN_BUTTON_TEXT_ALING", text},
                                                         {"IMAGE_BTN_MENU_ALING", picture},
                                                         {"ITEM_BTN_BUTTON_TEXT_VISIBLE", visible}}));
                    const QString p = kind == uiApp ? "ITEM_APP_" : "ITEM_EXP_";
                    return LayoutListBox(
                        m, kind,
                        menuLook({{p + "BUTTON_TEXT_ALING", text},
                                  {kind == uiApp ? "IMAGE_APP_MENU_ALING" : "IMAGE_EXP_ALING", picture},
                                  {p + "BUTTON_TEXT_VISIBLE", visible}}));
                };
                // Picture code 6 must give exactly the appearance of code 0 for every combination,
                // and never an item of zero width or height.
                const TListBoxLook custom = layout(6);
                EXPECT_EQ(custom.Appearance, layout(0).Appearance) << kind << " " << text << " " << visible;
                EXPECT_GT(custom.Appearance.ItemWidth, 0);
                EXPECT_GT(custom.Appearance.ItemHeight, 0);
            }
}

// A caption splits at its first blank into at most two lines. A lone word too wide is cut and ends
// in a hyphen, and a too-wide second line ends in "...". A caption whose first word cannot fit
// gives two empty lines. With room 3, "Abc" shrinks to just "-", and "i bbb" keeps the 2-wide "i"
// with "..." below it.
TEST(AppGUILayoutTest, CaptionsAreWrappedIntoTwoLinesAndCut)
{
    TFakeTextMetrics m; // letters 6, blank 4, "i" 2
    // A narrower "i" lets a line of mixed letters hold more characters; the cut of "bardzo długie"
    // depends on it.
    m.Widths.insert(QLatin1Char('i'), 2);
    const TFontData font;
    const struct {
        int width;
        QString caption, line1, line2;
    } cases[] = {
        {79, "Koniec", "Koniec", ""},
        {79, "Dodaj zadanie", "Dodaj", "zadanie"},
        {79, "Synchronizacjeee", "Synchronizac-", ""},                 // 14 letters reach 79: 12 and the hyphen
        {79, "Synchronizacje", "Synchronizacje", ""},                  // reaches 79 with its last letter: kept
        {79, "Synchronizacjeee danych", "", ""},                       // the first word does not fit
        {79, "Dodaj bardzo długie zadanie", "Dodaj", "bardzo dłu..."}, // 15 reach 79 (narrow "i"): 10 and "..."
        {79, "", "", ""},
        {3, "Dodaj zadanie", "", ""},
        {3, "Abc", "-", ""},
        {3, "i bbb", "i", "..."},
    };
    // Each caption is wrapped with the default font, and both lines are compared.
    for (const auto& c : cases) {
        const auto [l1, l2] = WrapButtonText(m, font, c.width, c.caption);
        EXPECT_EQ(l1, c.line1) << c.caption.toStdString() << " in " << c.width;
        EXPECT_EQ(l2, c.line2) << c.caption.toStdString() << " in " << c.width;
    }
    // the second line holds at most 300 characters before it is measured
    const auto [first, rest] = WrapButtonText(m, font, 100000, "a " + QString(400, QLatin1Char('b')));
    EXPECT_EQ(first, "a");
    EXPECT_EQ(rest, QString(300, QLatin1Char('b')));
}

// ButtonHint returns the hint alone when the caption fits. When the wrapped caption was cut and
// the hint says something else, it returns the caption, a line break and the hint. An empty hint,
// or one equal to the caption, gives the caption once. Captions beside the picture are one line
// and never cut, so their hint is used as it is.
TEST(AppGUILayoutTest, ACutCaptionIsGivenWholeInTheHint)
{
    TFakeTextMetrics m; // letters 6, blank 4
    // Only the text alignment and caption width are filled in, and only the alignment changes
    // between cases.
    TListBoxLook look;
    look.TextAlign = alBottom;
    look.Appearance.TextWidth = 79;
    const struct {
        QString caption, hint, shown;
        TAlign align;
    } cases[] = {
        {"Dodaj zadanie", "Dodaje zadanie", "Dodaje zadanie", alBottom}, // whole: hint as it is
        {"Ustawienia usługi harmonogramu", "Ustawienia usługi obsługującej harmonogram",
         "Ustawienia usługi harmonogramu\nUstawienia usługi obsługującej harmonogram", alBottom}, // second line cut
        {"Synchronizacjeee", "", "Synchronizacjeee", alBottom}, // one word cut, no hint
        {"Ustawienia usługi harmonogramu", "Ustawienia usługi harmonogramu", "Ustawienia usługi harmonogramu",
         alBottom},                                                              // the hint is the caption
        {"Ustawienia usługi harmonogramu", "Ustawienia", "Ustawienia", alRight}, // one line, never cut
    };
    for (const auto& c : cases) {
        look.TextAlign = c.align;
        EXPECT_EQ(ButtonHint(m, look, c.caption, c.hint), c.shown) << c.caption.toStdString();
    }
}

// Above or below the picture (alBottom, alNone, alTop), a caption becomes two HTML lines, the
// first inside a paragraph, each padded on both sides by its leftover room. "Dodaj" is 5 × 6 = 30
// wide in 79 and gets 6 blanks a side, while "zadanie" is 42 wide and gets 4. Beside the picture
// the caption stays one line and is only escaped.
TEST(AppGUILayoutTest, CaptionsAreCentredAndEscapedForHtml)
{
    TFakeTextMetrics m;
    const TFontData font;
    const struct {
        TAlign align;
        int width;
        QString caption, html;
    } cases[] = {
        {alBottom, 79, "Dodaj zadanie", "<p>" + nbsp(6) + "Dodaj" + nbsp(6) + "</p>" + nbsp(4) + "zadanie" + nbsp(4)},
        {alNone, 79, "Zapis <do> pliku",
         "<p>" + nbsp(6) + "Zapis" + nbsp(6) + "</p>" + nbsp(2) + "&lt;do&gt;&nbsp;pliku" + nbsp(2)},
        {alTop, 31, "Dodaj nowe", "<p>Dodaj</p>nowe"}, // less than two blanks of room: not centred
        {alLeft, 30, "Zapis & odczyt", "Zapis &amp; odczyt"},
        {alRight, 30, "Zapis odczyt", "Zapis odczyt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetButtonCaption(m, font, c.align, c.width, c.caption), c.html) << c.caption.toStdString();
    // blanks inside a line become non-breaking, and a line wider than its room stays as it is
    EXPECT_EQ(CenterTextToHtml(m, font, 17, "a b"), nbsp(2) + "a&nbsp;b" + nbsp(2));
    // With no room, zero or negative, the text comes back unpadded but still HTML-escaped, and its
    // blank stays an ordinary blank.
    EXPECT_EQ(CenterTextToHtml(m, font, 0, "a b"), "a b");
    EXPECT_EQ(CenterTextToHtml(m, font, -5, "a<b"), "a&lt;b");
}

// Bars come from column sets chosen by kind: APP_MENU_ for uiApp, EXP_MENU_ for uiExp and the
// _BTN_ columns for form buttons. A null navigator type gives nsRect and type 2 gives nsRoundRect.
// uiGUImage has no bar columns and gets default bars. The uiApp footer shows the defaults:
// visible, 25 high, navigators 20, rounded.
TEST(AppGUILayoutTest, HeaderAndFooterFromTheirColumns)
{
    const TLocalTable menu = menuLook({{"APP_MENU_HEADER_VISIBLE", 1},
                                       {"APP_MENU_HEADER_HEIGTH", 31},
                                       {"APP_MENU_HEADER_BOTTON_HEIGTH", 17},
                                       {"APP_MENU_HEADER_NAVI_TYPE", QVariant()},
                                       {"EXP_MENU_FOOTER_VISIBLE", 1},
                                       {"EXP_MENU_FOOTER_NAVI_TYPE", 2}});
    const struct {
        const TLocalTable* settings;
        TItemGraphicElementType kind;
        bool formBar;
        TBarSettings header, footer;
    } cases[] = {
        {&menu, uiApp, false, {true, 31, 17, nsRect, true}, {true, 25, 20, nsRounded, true}},
        {&menu, uiExp, false, {}, {true, 25, 20, nsRoundRect, true}},
        {&menu, uiGUImage, false, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadHeaderSettings(*c.settings, c.kind, c.formBar), c.header) << c.kind;
        EXPECT_EQ(LoadFooterSettings(*c.settings, c.kind, c.formBar), c.footer) << c.kind;
    }
    const TLocalTable buttons = buttonLook();
    // The form-bar flag is left out here, so its default applies.
    EXPECT_EQ(LoadFooterSettings(buttons, uiFormBtn), (TBarSettings{true, 22, 18, nsRoundRect, true}));
    EXPECT_FALSE(LoadHeaderSettings(buttons, uiFormBtn).Visible);
    // a kind without columns takes no look
    TFakeTextMetrics m;
    // Kinds without look columns give a look with HasSettings false, even when passed a full menu
    // record.
    EXPECT_FALSE(LayoutListBox(m, uiGUImage, menu).HasSettings);
    EXPECT_FALSE(LayoutListBox(m, uiFormBMF, menu).HasSettings);
}

// A size that is not a number leaves the font unassigned. Zero button sizes give zero spacing (5 %
// of 0), and so a zero picture and item width.
TEST(AppGUILayoutTest, BadValuesGiveNoCrashAndThePlatformFont)
{
    TFakeTextMetrics m;
    const TListBoxLook look = LayoutListBox(m, uiApp,
                                            menuLook({{"ITEM_APP_MENU_FONT_SIZE", "wielki"},
                                                      {"ITEM_APP_MENU_BUTTON_HEIGTH", 0},
                                                      {"ITEM_APP_MENU_BUTTON_WIDTH", 0}}));
    EXPECT_FALSE(look.Font.Assigned);
    EXPECT_EQ(look.Appearance.ImageWidth, 0);
    EXPECT_EQ(look.Appearance.ItemWidth, 0);
    // a caption wrapped into no width at all
    EXPECT_EQ(ButtonCaption(m, look, ""), "<p></p>");
}

// Menus get a list height of item height, twice the vertical spacing and any visible bar heights,
// e.g. 61 + 2 × 2 + 25 + 30 = 120. Form bars get a panel sized from the item instead, e.g. width
// 75 + 2 × 4 = 83, or height 61 + 2 × 2 + 2 = 67 including the picture top margin. In a form, the
// page control takes 67 + 10 = 77.
TEST(AppGUILayoutTest, HeightAndDockingPerKindAndLocation)
{
    TItemAppearance a; // 75 × 61, spacing 2 and 4, picture top margin 2
    a.ItemWidth = 75;
    a.ItemHeight = 61;
    a.ItemVerticalSpacing = 2;
    a.ItemHorizontalSpacing = 4;
    a.ImageMarginTop = 2;
    const TBarSettings header{true, 25, 20, nsRect, true};
    const TBarSettings footer{true, 30, 20, nsRect, true};
    const TBarSettings hidden{false, 40, 20, nsRect, false};
    // Packs one case's inputs; location is the position code and n the button count.
    const auto in = [&](TBarSettings h, TBarSettings f, int location, int n, bool panel, bool formBar) {
        return TPlacementInput{a, h, f, location, n, panel, formBar};
    };
    // Starts from a default TPlacement and sets only the fields a case expects to change, so every
    // other field must stay at its default.
    const auto placed = [](auto fill) {
        TPlacement p;
        fill(p);
        return p;
    };
    const struct {
        const char* name;
        TItemGraphicElementType kind;
        TPlacementInput input;
        TPlacement expected;
    } cases[] = {
        {"menu with both bars", uiApp, in(header, footer, 0, 0, false, false), placed([](TPlacement& p) {
             p.ListHeight = 120;
             p.ExpanderStep = true;
         })},
        {"menu without bars", uiApp, in(hidden, hidden, 0, 0, false, false), placed([](TPlacement& p) {
             p.ListHeight = 65;
             p.ExpanderStep = true;
         })},
        {"expand menu with a footer", uiExp, in(hidden, footer, 0, 0, true, false),
         placed([](TPlacement& p) { p.ListHeight = 95; })},
        {"pictures", uiGUImage, in(header, footer, 0, 0, true, false), TPlacement{}},
        {"form bar left", uiFormGUI, in(header, footer, 0, 0, true, false), placed([](TPlacement& p) {
             p.Columns = 1;
             p.PanelWidth = 83;
             p.ListDock = TDock::Fill;
             p.PanelDock = TDock::Left;
         })},
        {"form bar right", uiFormGUI, in(header, footer, 1, 0, true, false), placed([](TPlacement& p) {
             p.Columns = 1;
             p.PanelWidth = 83;
             p.ListDock = TDock::Fill;
             p.PanelDock = TDock::Right;
         })},
        {"form bar outside a panel", uiFormGUI, in(header, footer, 1, 0, false, false), TPlacement{}},
        {"form bar bottom with a header", uiFormGUI, in(header, hidden, 3, 0, true, false), placed([](TPlacement& p) {
             // The header's 25 is added to the bottom panel: 61 + 2 × 2 + 25 + 2 = 92.
             p.Rows = 1;
             p.PanelHeight = 92;
             p.ListDock = TDock::Fill;
             p.PanelDock = TDock::Bottom;
         })},
        {"form bar top in a form", uiFormGUI, in(hidden, hidden, 2, 0, true, true), placed([](TPlacement& p) {
             p.Rows = 1;
             p.PanelHeight = 67;
             p.ListDock = TDock::Fill;
             p.PanelDock = TDock::Top;
             p.PageControlHeight = 77;
         })},
        {"buttons 0 outside a panel", uiFormBtn, in(hidden, hidden, 0, 3, false, false), placed([](TPlacement& p) {
             p.Rows = 1;
             p.ListWidth = 237;
             p.ListDock = TDock::Left;
         })},
        {"buttons 1", uiFormBtn, in(hidden, footer, 1, 2, true, false), placed([](TPlacement& p) {
             // Two buttons here take 2 × 75 + 3 × 4 = 162, while at location 2 below they take 2 ×
             // 75 + 2 × 4 = 158. The footer adds its 30 to the panel, 67 + 30 = 97.
             p.Rows = 1;
             p.PanelHeight = 97;
             p.PanelDock = TDock::Bottom;
             p.ListWidth = 162;
             p.ListDock = TDock::Right;
         })},
        {"buttons 2", uiFormBtn, in(hidden, hidden, 2, 2, true, false), placed([](TPlacement& p) {
             p.Rows = 1;
             p.PanelHeight = 67;
             p.PanelDock = TDock::Top;
             p.ListWidth = 158;
             p.ListDock = TDock::Left;
         })},
        {"buttons 3 outside a panel", uiFormBtn, in(hidden, hidden, 3, 2, false, false), TPlacement{}},
        {"bar buttons 0", uiFormBMF, in(hidden, hidden, 0, 4, true, true), placed([](TPlacement& p) {
             // Bar buttons need the form-bar flag. Four of them take 4 × 75 + 3 × 4 = 312, and
             // only location 0 also gives the panel that width and docks it right.
             p.Rows = 1;
             p.PanelHeight = 67;
             p.PanelDock = TDock::Right;
             p.ListWidth = 312;
             p.ListDock = TDock::Right;
             p.PanelWidth = 312;
             p.PageControlHeight = 77;
         })},
        {"bar buttons 1", uiFormBMF, in(hidden, hidden, 1, 4, true, true), placed([](TPlacement& p) {
             p.Rows = 1;
             p.PanelHeight = 67;
             p.PanelDock = TDock::Bottom;
             p.ListWidth = 312;
             p.ListDock = TDock::Right;
             p.PageControlHeight = 77;
         })},
        {"bar buttons 3", uiFormBMF, in(hidden, hidden, 3, 4, true, true), placed([](TPlacement& p) {
             p.Rows = 1;
             p.PanelHeight = 67;
             p.PanelDock = TDock::Top;
             p.ListWidth = 308;
             p.ListDock = TDock::Right;
             p.PageControlHeight = 77;
         })},
        {"bar buttons outside the form painting", uiFormBMF, in(hidden, hidden, 0, 4, true, false), TPlacement{}},
    };
    for (const auto& c : cases) {
        const TPlacement p = GetHeightItemGraphicElementType(c.kind, c.input);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.ListHeight, c.expected.ListHeight);
        EXPECT_EQ(p.ListWidth, c.expected.ListWidth);
        EXPECT_EQ(p.ListDock, c.expected.ListDock);
        EXPECT_EQ(p.PanelHeight, c.expected.PanelHeight);
        EXPECT_EQ(p.PanelWidth, c.expected.PanelWidth);
        EXPECT_EQ(p.PanelDock, c.expected.PanelDock);
        EXPECT_EQ(p.PageControlHeight, c.expected.PageControlHeight);
        EXPECT_EQ(p.Columns, c.expected.Columns);
        EXPECT_EQ(p.Rows, c.expected.Rows);
        EXPECT_EQ(p.ExpanderStep, c.expected.ExpanderStep);
    }
    // The expander panel is the list-box height plus the tab height plus 7, 65 + 24 + 7 = 96. The
    // pager width is the room less the next two values and 10, 640 − 20 − 4 − 10 = 606, matching
    // how the paint tests check the pager.
    EXPECT_EQ(ExpanderPanelSizes(65, 24, 640, 20, 4), (TExpanderSizes{96, 606}));
}
