// The popups' look record with its defaults, the button layout per caption position, window
// size, caption wrapping and window positions.
#include "console/support/ConsoleFixture.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/popup/PopupLook.h"

namespace {

class PopupLookTest : public DataModuleTest {
protected:
    // SetUp runs the base fixture first and then picks user 3, so every popup look row that these
    // tests read or write belongs to that user.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        Core().Kod_uzytkownika = 3;
    }
};

// When user 3 has no row, LoadPopupSettings inserts a full default row and loads it into the
// record. The helpers then read it back as one column, not transparent, and not limited to one
// popup. A second load must find that row instead of inserting another.
TEST_F(PopupLookTest, UserWithoutRowGetsTheDefaultRowWritten)
{
    TLocalTable look;
    LoadPopupSettings(look);
    const QList<QVariantList> stored =
        rows("select UZYTKOWNIK, POPUP_TOP_SPACE_HEIGHT, POPUP_BOTTOM_SPACE_HEIGHT, POPUP_HORIZONTAL_SPACE, "
             "POPUP_VERTICAL_SPACE, POPUP_BACKGROUND_COLOR, POPUP_BUTTON_FONT_NAME, POPUP_BUTTON_FONT_SIZE, "
             "POPUP_BUTTON_FONT_COLOR, POPUP_BUTTON_FONT_STYLE, POPUP_BUTTON_TEXT_ALIGN, POPUP_BUTTON_TEXT_VISIBLE, "
             "POPUP_BUTTON_WIDTH, POPUP_BUTTON_HEIGHT, POPUP_COLUMNS, POPUP_SHOW_ONLY_ONE, POPUP_SHOW_TRANSPARENT, "
             "POPUP_DRAW_BORDER, POPUP_BORDER_COLOR, POPUP_BORDER_SIZE from SYN_POPUP_GUI");
    // The values follow the order of the select: user 3, the four spaces of 1, the background
    // colour, Verdana at size 7, font colour and style 0, caption kind 4, caption shown, 255 x 32
    // buttons, one column, both flags off, a border drawn with colour 0 and size 2.
    EXPECT_EQ(stored,
              QList<QVariantList>({{3, 1, 1, 1, 1, 13624831, "Verdana", 7, 0, 0, 4, 1, 255, 32, 1, 0, 0, 1, 0, 2}}));
    EXPECT_EQ(SetPopupColumnsCount(look), 1);
    EXPECT_FALSE(IsTransparentPopup(look));
    EXPECT_FALSE(IsShowOnePopup(look));

    // a second load reads the row and writes none
    TLocalTable again;
    LoadPopupSettings(again);
    // One row after two loads shows that the second load read the stored row and inserted nothing.
    EXPECT_EQ(rows("select count(*) from SYN_POPUP_GUI").value(0).value(0).toInt(), 1);
}

// The stored row has an empty font name and no button width. LoadPopupSettings gives the record
// Verdana and 255, but leaves the table untouched. The non-default values that were given (2
// columns and both flags set) still reach the helpers.
TEST_F(PopupLookTest, ValidationFillsEmptyValuesInMemoryOnly)
{
    exec("insert into SYN_POPUP_GUI (KLUCZ, UZYTKOWNIK, POPUP_BUTTON_FONT_NAME, POPUP_COLUMNS, POPUP_SHOW_ONLY_ONE, "
         "POPUP_SHOW_TRANSPARENT) values (1, 3, '', 2, 1, 1)");
    TLocalTable look;
    LoadPopupSettings(look);
    EXPECT_EQ(look.FieldByName("POPUP_BUTTON_FONT_NAME").toString(), "Verdana");
    EXPECT_EQ(look.FieldByName("POPUP_BUTTON_WIDTH").toInt(), 255);
    EXPECT_EQ(SetPopupColumnsCount(look), 2);
    EXPECT_TRUE(IsTransparentPopup(look));
    EXPECT_TRUE(IsShowOnePopup(look));
    // The table still holds the empty string and a null width, so the defaults live only in the
    // record.
    EXPECT_EQ(rows("select POPUP_BUTTON_FONT_NAME, POPUP_BUTTON_WIDTH from SYN_POPUP_GUI"),
              QList<QVariantList>({{"", QVariant()}}));
}

// SetAlignPopupTextType folds the stored caption position into four layout kinds. 0 and 1 give 1,
// 2 and 3 pass through, and 4, 5 and any out-of-range value such as -1 or 99 give 4.
TEST(PopupLayoutTest, StoredCaptionPositionToLayoutKind)
{
    const QList<QPair<int, int>> cases = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {-1, 4}, {99, 4}};
    for (const auto& [stored, kind] : cases)
        EXPECT_EQ(SetAlignPopupTextType(stored), kind) << stored;
}

// Kinds 4 and 3 put the picture at the left or right with the caption beside it. Kinds 1 and 2 put
// the picture at the bottom or top with the caption band across the button.
TEST(PopupLayoutTest, ButtonLayoutPerKindWithCaptionShownAndHidden)
{
    // 255 x 32 buttons, a caption font 12 pixels high, a blank 3 pixels wide
    struct Case {
        int kind;
        bool shown;
        int itemWidth, itemHeight, pictureWidth, pictureHeight;
        int captionWidth, captionHeight, captionLeftOffset, captionTop;
        TPopupAlign picture;
    };
    // Kind 4 shown: the item grows from 255 x 32 to 259 x 42, and the picture is 32 x 32. The
    // caption area is 205 x 34 and starts 35 pixels in. Hidden, the item stays 255 x 32 and the
    // caption keeps the full 255 width with height 0. Kinds 1 and 2 keep the picture 255 wide,
    // make the item 256 wide, and are 44 high shown or 37 hidden.
    const QList<Case> cases = {
        {4, true, 259, 42, 32, 32, 205, 34, 35, 0, TPopupAlign::Left},
        {4, false, 255, 32, 32, 32, 255, 0, 0, 0, TPopupAlign::Left},
        {3, true, 259, 42, 32, 32, 205, 34, 35, 0, TPopupAlign::Right},
        {3, false, 255, 32, 32, 32, 255, 0, 0, 0, TPopupAlign::Right},
        {1, true, 256, 44, 255, 32, 248, 9, 3, 30, TPopupAlign::Bottom},
        {1, false, 256, 37, 255, 32, 255, 0, 0, 0, TPopupAlign::Bottom},
        {2, true, 256, 44, 255, 32, 247, 7, 3, 32, TPopupAlign::Top},
        {2, false, 256, 37, 255, 32, 255, 0, 0, 0, TPopupAlign::Top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.shown ? " shown" : " hidden"));
        TPopupButtonLayout l;
        // The arguments are the kind, button width 255, button height 32, whether the caption is
        // shown, font height 12 and blank width 3.
        SetPopupButtonSettings(l, c.kind, 255, 32, c.shown, 12, 3);
        EXPECT_EQ(l.ItemWidth, c.itemWidth);
        EXPECT_EQ(l.ItemHeight, c.itemHeight);
        EXPECT_EQ(l.PictureWidth, c.pictureWidth);
        EXPECT_EQ(l.PictureHeight, c.pictureHeight);
        EXPECT_EQ(l.CaptionWidth, c.captionWidth);
        EXPECT_EQ(l.CaptionHeight, c.captionHeight);
        EXPECT_EQ(l.CaptionLeftOffset, c.captionLeftOffset);
        EXPECT_EQ(l.CaptionTop, c.captionTop);
        EXPECT_EQ(l.PictureAlign, c.picture);
        EXPECT_EQ(l.TextVisible, c.shown);
    }
}

// PictureMarginTop comes from the CaptionHeight that the layout already held before the call, not
// from the one this call computes. So the result depends on the order of the calls on the same
// layout.
TEST(PopupLayoutTest, CaptionAboveOrBelowMakesRoomForThePreviousCaptionHeight)
{
    TPopupButtonLayout l;
    // The first call on a fresh layout sets CaptionHeight to 17 with a 100 x 40 button, font
    // height 20 and blank 4.
    SetPopupButtonSettings(l, 1, 100, 40, true, 20, 4);
    ASSERT_EQ(l.CaptionHeight, 17);
    // This repeated call now finds 17 left over from the first one and uses it as the picture's
    // top margin.
    SetPopupButtonSettings(l, 1, 100, 40, true, 20, 4);
    EXPECT_EQ(l.PictureMarginTop, 17);
    // Kind 2 moves the picture to the top, so the 17 from before becomes the bottom margin and the
    // top margin drops to 2.
    SetPopupButtonSettings(l, 2, 100, 40, true, 20, 4);
    EXPECT_EQ(l.PictureMarginBottom, 17);
    EXPECT_EQ(l.PictureMarginTop, 2);
}

// PopupFormSize measures the window from the item size, the column count, the border, the
// separator flags and extra height. Rows are counted from the items, and a separator takes the
// place of a full row.
TEST(PopupLayoutTest, WindowSize)
{
    TPopupButtonLayout l;
    SetPopupButtonSettings(l, 4, 255, 32, true, 12, 3); // 259 x 42 items, spacing 1
    struct Case {
        const char* name;
        int columns;
        QList<bool> separators;
        int extra;
        QSize size;
    };
    // Each row costs 42 plus spacing 1, which is 43. One column is 259 + 4 + 2 = 265 wide and two
    // columns are 2 x 259 + 4 + 3 = 525. The separator adds 8 instead of 43. No items still gives
    // a 265 x 43 window, and 0 columns measures like 1.
    const QList<Case> cases = {
        // two rows, measured on items 0 and 1
        {"2 columns, 3 buttons", 2, {false, false, false}, 20, QSize(2 * 259 + 4 + 3, 1 + 2 * 43 + 4 + 20)},
        {"one column", 1, {false, false, false}, 20, QSize(259 + 4 + 2, 1 + 3 * 43 + 4 + 20)},
        {"a separator", 1, {false, true, false}, 0, QSize(265, 1 + 43 + 8 + 43 + 4)},
        {"no items", 1, {}, 0, QSize(265, 43)},
        {"columns 0 as 1", 0, {false}, 0, QSize(265, 1 + 43 + 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupFormSize(l, c.columns, 2, c.separators, c.extra), c.size) << c.name;
}

// SetCustomButtonCaption splits the caption into lines that fit the measured width and escapes
// each line as HTML after the split. The number of lines comes from the area's height and the font
// height. Each line goes into its own paragraph.
TEST(PopupLayoutTest, CaptionWrap)
{
    // ten pixels a character; the caption area 100 pixels wide
    const auto width = [](const QString& s) { return 10 * int(s.size()); };
    struct Case {
        const char* name;
        QString caption;
        int fontHeight, textWidth, textHeight;
        QString html;
    };
    // With font height -10, a height of 30 gives three lines and 20 gives two. A height of 50
    // gives five lines, padded with empty paragraphs. Font height +10 with height 25 gives two
    // lines, and font height 0 gives a single line. The last line takes no dash, and whatever is
    // left after it is dropped. A width of 0 or below splits like a width of 20: one character and
    // a dash per line.
    const QList<Case> cases = {
        {"fits", "Krótki", -10, 100, 30, "<p>Krótki</p>"},
        {"markup is escaped", "A<b>&c", -10, 100, 30, "<p>A&lt;b&gt;&amp;c</p>"},
        {"escaped after the split", "<<<<<<<<<<<<", -10, 100, 20,
         "<p>&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;-</p><p>&lt;&lt;&lt;&lt;</p>"},
        {"line breaks become blanks", "Ab\r\ncd", -10, 100, 30, "<p>Ab  cd</p>"},
        {"split words get a dash, the rest is cut", "Abcdefghijklmnopqrstuvwxyz", -10, 100, 30,
         "<p>Abcdefgh-</p><p>ijklmnop-</p><p>qrstuvwxy</p>"},
        {"no dash at a blank", "Abcdefg hijklmnop", -10, 100, 30, "<p>Abcdefg </p><p>hijklmno-</p><p>p</p>"},
        {"empty trailing lines", "Abcdefghijkl", -10, 100, 50, "<p>Abcdefgh-</p><p>ijkl</p><p></p><p></p><p></p>"},
        {"a positive font height", "Abcdefghijkl", 10, 100, 25, "<p>Abcdefgh-</p><p>ijkl</p>"},
        {"font height 0: one line", "Abcdefghijkl", 0, 100, 30, "<p>Abcdefghi</p>"},
        {"caption width 0", "Abcd", -10, 0, 20, "<p>A-</p><p>b</p>"},
        {"caption width below 0", "Abcd", -10, -5, 20, "<p>A-</p><p>b</p>"},
        {"caption width of two characters", "Abcd", -10, 20, 30, "<p>A-</p><p>b-</p><p>c</p>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetCustomButtonCaption(width, c.fontHeight, c.textWidth, c.textHeight, c.caption), c.html) << c.name;
}

// A main popup that would cross an edge moves in to keep 10 pixels at the right and 20 at the
// bottom, counted above any task bar. From {700, 300}, that gives 800 - 200 - 10 = 590. From {300,
// 750} with a 40-pixel bar, it gives 800 - 40 - 100 - 20 = 640. A popup at {0, 0} goes to {10,
// 20}.
TEST(PopupPositionTest, WindowsStayOnAnEightHundredPixelScreen)
{
    const QSize screen(800, 800);
    const QRect area(QPoint(0, 0), screen);
    const QSize size(200, 100);
    struct Case {
        const char* name;
        QPoint got;
        QPoint expected;
    };
    // A child opened beside its parent starts 10 pixels right of it, at 100 + 260 + 10 = 370. Its
    // top moves down by the chosen row times 43. Row 3 in two columns is row 1, which gives 143.
    // If it would pass the right edge it flips left, to 500 - 200 - 10 = 290. The edit menu flips
    // left and up by its own size. The add-button dialog is centred at (800 - 200) / 2 and (800 -
    // 100) / 2.
    const QList<Case> cases = {
        {"main at the corner", MainPopupPosition({0, 0}, size, screen, 0), {10, 20}},
        {"main in the middle", MainPopupPosition({300, 300}, size, screen, 0), {300, 300}},
        {"main at the right edge", MainPopupPosition({700, 300}, size, screen, 0), {590, 300}},
        {"main at the bottom edge", MainPopupPosition({300, 750}, size, screen, 0), {300, 680}},
        {"main above a task bar", MainPopupPosition({300, 750}, size, screen, 40), {300, 640}},
        {"child in place", ChildPopupInPlacePosition({100, 100}, size, screen), {100, 100}},
        {"child in place at the bottom", ChildPopupInPlacePosition({100, 750}, size, screen), {100, 700}},
        {"child beside, third row",
         ChildPopupBesidePosition({100, 100}, {260, 130}, 2, 42, 1, 1, size, screen),
         {370, 186}},
        {"child beside, two columns",
         ChildPopupBesidePosition({100, 100}, {260, 130}, 3, 42, 1, 2, size, screen),
         {370, 143}},
        {"child beside at the right edge",
         ChildPopupBesidePosition({500, 100}, {260, 130}, 0, 42, 1, 1, size, screen),
         {290, 100}},
        {"child beside at the bottom",
         ChildPopupBesidePosition({100, 700}, {260, 130}, 0, 42, 1, 1, size, screen),
         {370, 680}},
        {"edit menu in the middle", EditMenuPosition({300, 300}, size, screen), {300, 300}},
        {"edit menu at the corner", EditMenuPosition({700, 750}, size, screen), {500, 650}},
        {"add-button dialog", AddButtonPosition(size, screen), {300, 350}},
        {"add-button dialog right of the popup", AddButtonBesidePosition(size, {100, 100, 260, 130}, area), {370, 100}},
        {"add-button dialog left of a popup at the right edge",
         AddButtonBesidePosition(size, {500, 100, 260, 130}, area),
         {290, 100}},
        {"add-button dialog beside a popup at the bottom, lifted onto the screen",
         AddButtonBesidePosition(size, {100, 750, 260, 40}, area),
         {370, 700}},
        {"add-button dialog above a popup as wide as the screen",
         AddButtonBesidePosition(size, {0, 400, 800, 130}, area),
         {0, 290}},
        {"add-button dialog below a popup as wide as the screen at the top",
         AddButtonBesidePosition(size, {0, 20, 800, 130}, area),
         {0, 160}},
        {"add-button dialog centred where the popup fills the screen",
         AddButtonBesidePosition(size, {0, 0, 800, 800}, area),
         {300, 350}},
        {"add-button dialog on a screen that does not begin at 0",
         AddButtonBesidePosition(size, {850, 100, 260, 130}, QRect(800, 0, 800, 800)),
         {1120, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

} // namespace
