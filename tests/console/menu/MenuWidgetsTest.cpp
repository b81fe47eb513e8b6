// The menu's own widgets: the picture-button list, the tab pager and the expander panel, used
// as a user would (clicks, keys, drags) on the offscreen platform.
#include "console/support/ListBoxItems.h"
#include "console/ui/widgets/ExpanderPanel.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolTip>

namespace {

// Builds an opaque RGB32 picture of one colour, 40 by 40 unless sizes are given; the tests use it
// both as a picture to draw and as a known colour to look for in grabbed pixels.
QImage solid(QColor colour, int w = 40, int h = 40)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Encodes the image in memory with Qt's writer for the named format, giving the same kind of bytes
// an item would keep in storage, so LoadPicture can be fed real PNG, JPEG or BMP data without
// files.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A list of n items tagged 10, 20, ... captioned "B1", "B2", ...
void fill(ImageListBox& box, int n)
{
    // The item at position i gets tag 10*(i+1), so with four items the tags are 10, 20, 30, 40 and
    // the selected index can be checked through the tag it points at.
    for (int i = 0; i < n; ++i) {
        ImageListBoxItem* item = box.AddItem();
        item->SetTag(10 * (i + 1));
        item->SetCaption(QStringLiteral("B%1").arg(i + 1));
        item->SetHint(QStringLiteral("hint %1").arg(i + 1));
    }
}

// Every signal of the list, in order, as text.
struct Recorder {
    // One entry per signal in emission order, so a test can compare the whole sequence, not just
    // whether a signal fired.
    QStringList log;
    // Mouse buttons are written as their integer values (left button is 1), which is why the
    // expected logs read "MouseDown 1" and "ItemMouseDown 1 1".
    explicit Recorder(ImageListBox& box)
    {
        QObject::connect(&box, &ImageListBox::Click, [this] { log << "Click"; });
        QObject::connect(&box, &ImageListBox::MouseDown, [this](Qt::MouseButton b, const QPoint&) {
            log << QStringLiteral("MouseDown %1").arg(int(b));
        });
        QObject::connect(&box, &ImageListBox::KeyDown, [this](int key, Qt::KeyboardModifiers m) {
            // Key and modifiers are printed in hexadecimal so the expected strings line up with
            // Qt's key and modifier enum values.
            log << QStringLiteral("KeyDown %1 %2").arg(key, 0, 16).arg(int(m), 0, 16);
        });
        QObject::connect(&box, &ImageListBox::ItemSelect,
                         [this](int i) { log << QStringLiteral("ItemSelect %1").arg(i); });
        QObject::connect(&box, &ImageListBox::ItemMouseDown, [this](int i, Qt::MouseButton b) {
            log << QStringLiteral("ItemMouseDown %1 %2").arg(i).arg(int(b));
        });
        QObject::connect(&box, &ImageListBox::ItemClick,
                         [this](int i) { log << QStringLiteral("ItemClick %1").arg(i); });
        QObject::connect(&box, &ImageListBox::ItemDblClick,
                         [this](int i) { log << QStringLiteral("ItemDblClick %1").arg(i); });
        QObject::connect(&box, &ImageListBox::ItemMouseEnter,
                         [this](int i) { log << QStringLiteral("ItemMouseEnter %1").arg(i); });
    }
};

} // namespace

// ---- ImageListBox

TEST(ImageListBoxTest, SelectionFollowsItsItemThroughInsertsAndDeletes)
{
    // One edit applied to four items with index 2 (tag 30) selected, then the tags and selection
    // expected after it.
    struct Case {
        const char* name;
        std::function<void(ImageListBox&)> change;
        QList<int> tags;
        int selected;
    };
    // The selection follows the item, not the index: inserting at or before 2 pushes tag 30 to
    // index 3, insert positions outside 0..count are clamped to the ends, deleting the selected
    // item or selecting outside the range clears the selection to -1, and deleting index 4 of four
    // items leaves everything unchanged.
    const QList<Case> cases = {
        {"insert before", [](ImageListBox& b) { b.InsertItem(0)->SetTag(5); }, {5, 10, 20, 30, 40}, 3},
        {"insert at the selection", [](ImageListBox& b) { b.InsertItem(2)->SetTag(5); }, {10, 20, 5, 30, 40}, 3},
        {"insert after", [](ImageListBox& b) { b.InsertItem(3)->SetTag(5); }, {10, 20, 30, 5, 40}, 2},
        {"insert past the end goes last", [](ImageListBox& b) { b.InsertItem(99)->SetTag(5); }, {10, 20, 30, 40, 5}, 2},
        {"insert before the start goes first",
         [](ImageListBox& b) { b.InsertItem(-3)->SetTag(5); },
         {5, 10, 20, 30, 40},
         3},
        {"delete before", [](ImageListBox& b) { b.DeleteItem(0); }, {20, 30, 40}, 1},
        {"delete the selected", [](ImageListBox& b) { b.DeleteItem(2); }, {10, 20, 40}, -1},
        {"delete after", [](ImageListBox& b) { b.DeleteItem(3); }, {10, 20, 30}, 2},
        {"delete outside", [](ImageListBox& b) { b.DeleteItem(4); }, {10, 20, 30, 40}, 2},
        {"clear", [](ImageListBox& b) { b.ClearItems(); }, {}, -1},
        {"select outside", [](ImageListBox& b) { b.SetItemIndex(7); }, {10, 20, 30, 40}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageListBox box;
        fill(box, 4);
        box.SetItemIndex(2);
        c.change(box);
        EXPECT_EQ(tagsOf(&box), c.tags);
        EXPECT_EQ(box.ItemIndex(), c.selected);
        // The selected item must agree with ItemIndex: null exactly when the index is -1,
        // otherwise the item at that index in the expected tag list.
        EXPECT_EQ(box.SelectedItem() ? box.SelectedItem()->Tag() : -1, c.selected < 0 ? -1 : c.tags.at(c.selected));
        // Every item's own Index must be renumbered to its position after the edit, not only the
        // list order.
        for (int i = 0; i < box.ItemCount(); ++i)
            EXPECT_EQ(box.Item(i)->Index(), i);
    }
}

TEST(ImageListBoxTest, ItemsStandInRowsAndHiddenOnesTakeNoPlace)
{
    // rows 0 with columns 0 means items flow by the widget width; rows 1 forces a single line;
    // columns fixes the count per line.
    struct Case {
        const char* name;
        int width, rows, columns;
        QList<QPoint> at; // top-left of items 0..4 (item 2 hidden)
    };
    // items 50 x 40, spacing 4 horizontally and 2 vertically
    const QList<Case> cases = {
        {"one row even when narrow", 120, 1, 0, {{4, 2}, {58, 2}, {}, {112, 2}, {166, 2}}},
        {"flowing by the width", 120, 0, 0, {{4, 2}, {58, 2}, {}, {4, 44}, {58, 44}}},
        {"fixed columns", 1000, 0, 3, {{4, 2}, {58, 2}, {}, {112, 2}, {4, 44}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageListBox box;
        box.resize(c.width, 200);
        box.SetItemWidth(50);
        box.SetItemHeight(40);
        box.SetItemHorizontalSpacing(4);
        box.SetItemVerticalSpacing(2);
        box.SetRows(c.rows);
        box.SetColumns(c.columns);
        fill(box, 5);
        box.Item(2)->SetVisible(false);
        for (int i = 0; i < 5; ++i) {
            if (i == 2) {
                EXPECT_TRUE(box.ItemRect(i).isEmpty());
                continue;
            }
            EXPECT_EQ(box.ItemRect(i), QRect(c.at.at(i), QSize(50, 40))) << "item " << i;
            // Hit testing must agree with layout, so the centre of each laid-out rectangle maps
            // back to its own index.
            EXPECT_EQ(box.ItemAt(box.ItemRect(i).center()), i);
        }
    }
}

TEST(ImageListBoxTest, HeaderAndFooterShiftTheItemsAndCountInTheSize)
{
    ImageListBox box;
    box.resize(400, 200);
    box.SetItemWidth(50);
    box.SetItemHeight(40);
    fill(box, 2);
    const QSize plain = box.sizeHint();
    // Spacing is counted once per item plus the leading margin: width 4 + 2*(50+4) = 112, height 2
    // + (40+2) = 44, which means the default spacings here are 4 and 2.
    EXPECT_EQ(plain, QSize(4 + 2 * 54, 2 + 42));
    ImageListBox::Bar header;
    header.Visible = true;
    header.Height = 25;
    box.SetHeader(header);
    ImageListBox::Bar footer;
    footer.Visible = true;
    footer.Height = 30;
    footer.Caption = "B2B";
    box.SetFooter(footer);
    // The 25-high header pushes the first row from y 2 to 27, and the size hint grows by the
    // header and footer heights together, 25 + 30 = 55.
    EXPECT_EQ(box.ItemRect(0).topLeft(), QPoint(4, 27));
    EXPECT_EQ(box.sizeHint(), plain + QSize(0, 55));
    EXPECT_EQ(box.Footer().Caption, "B2B");
    // nothing under the header is an item
    EXPECT_EQ(box.ItemAt(QPoint(10, 10)), -1);
}

TEST(ImageListBoxTest, MouseSelectsAndClicksUsableItemsOnly)
{
    struct Case {
        const char* name;
        // Index of the clicked item; -1 clicks the bottom-right corner (395, 95), where no item of
        // three default-sized ones lies in a 400 by 100 box.
        int item;        // clicked item; -1: empty space
        bool disabled;   // the clicked item is disabled
        QStringList log; // signals of one left click
        int selected;
    };
    // Selecting only fires ItemSelect when the index changes, so clicking the already selected
    // item skips it; a disabled item or empty space still produces the widget-level MouseDown and
    // Click but no item signals and no selection change.
    const QList<Case> cases = {
        {"an item", 1, false, {"MouseDown 1", "ItemSelect 1", "ItemMouseDown 1 1", "ItemClick 1", "Click"}, 1},
        {"the selected item again", 0, false, {"MouseDown 1", "ItemMouseDown 0 1", "ItemClick 0", "Click"}, 0},
        {"a disabled item", 1, true, {"MouseDown 1", "Click"}, 0},
        {"empty space", -1, false, {"MouseDown 1", "Click"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageListBox box;
        box.resize(400, 100);
        fill(box, 3);
        box.SetItemIndex(0);
        // Only item 1 is ever toggled; cases that click items 0 or 2 keep it enabled so their
        // expected logs are unaffected.
        box.Item(1)->SetEnabled(!c.disabled);
        box.show();
        Recorder rec(box);
        const QPoint at = c.item >= 0 ? box.ItemRect(c.item).center() : QPoint(395, 95);
        QTest::mouseClick(&box, Qt::LeftButton, {}, at);
        EXPECT_EQ(rec.log, c.log);
        EXPECT_EQ(box.ItemIndex(), c.selected);
    }
}

TEST(ImageListBoxTest, PressAndReleaseOnDifferentItemsIsNoItemClick)
{
    ImageListBox box;
    box.resize(400, 100);
    fill(box, 3);
    box.show();
    Recorder rec(box);
    QTest::mousePress(&box, Qt::LeftButton, {}, box.ItemRect(0).center());
    QTest::mouseRelease(&box, Qt::LeftButton, {}, box.ItemRect(2).center());
    // Selection happens on the press, so item 0 is selected, but ItemClick needs press and release
    // on the same item; the widget-level Click is still emitted.
    EXPECT_EQ(rec.log, (QStringList{"MouseDown 1", "ItemSelect 0", "ItemMouseDown 0 1", "Click"}));
}

TEST(ImageListBoxTest, DoubleClickAndHoverName)
{
    ImageListBox box;
    box.resize(400, 100);
    fill(box, 3);
    box.Item(2)->SetEnabled(false);
    box.show();
    Recorder rec(box);
    QTest::mouseDClick(&box, Qt::LeftButton, {}, box.ItemRect(1).center());
    EXPECT_TRUE(rec.log.contains("ItemDblClick 1"));
    rec.log.clear();
    QTest::mouseDClick(&box, Qt::LeftButton, {}, box.ItemRect(2).center());
    // A double click on a disabled item must not report ItemDblClick, whatever else it logs.
    EXPECT_FALSE(rec.log.join(',').contains("ItemDblClick"));

    rec.log.clear();
    QTest::mouseMove(&box, box.ItemRect(0).center());
    QTest::mouseMove(&box, box.ItemRect(0).center() + QPoint(3, 3)); // still the same item
    QTest::mouseMove(&box, box.ItemRect(2).center());                // disabled: not entered
    QTest::mouseMove(&box, box.ItemRect(1).center());
    QTest::mouseMove(&box, box.ItemRect(0).center());
    // ItemMouseEnter fires only when the item under the mouse changes to a usable one: the small
    // move inside item 0 and the move onto disabled item 2 add nothing, while returning from 1 to
    // 0 enters 0 again.
    EXPECT_EQ(rec.log, (QStringList{"ItemMouseEnter 0", "ItemMouseEnter 1", "ItemMouseEnter 0"}));
}

TEST(ImageListBoxTest, ArrowKeysStepOverItemsThatCannotBeUsedAndEveryKeyIsReported)
{
    ImageListBox box;
    box.resize(600, 100);
    fill(box, 5);
    box.Item(1)->SetVisible(false);
    box.Item(2)->SetEnabled(false);
    box.show();
    Recorder rec(box);
    // Item 1 is hidden and item 2 disabled, so stepping right must jump from 0 straight to 3.
    QTest::keyClick(&box, Qt::Key_Right); // nothing selected: the first usable
    EXPECT_EQ(box.ItemIndex(), 0);
    QTest::keyClick(&box, Qt::Key_Right);
    EXPECT_EQ(box.ItemIndex(), 3);
    QTest::keyClick(&box, Qt::Key_Right);
    QTest::keyClick(&box, Qt::Key_Right); // at the end: stays
    EXPECT_EQ(box.ItemIndex(), 4);
    // Shift+Left only emits KeyDown; the selection is left alone because moving buttons belongs to
    // the window, not the list.
    QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier); // reported only: the window moves buttons
    EXPECT_EQ(box.ItemIndex(), 4);
    QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClick(&box, Qt::Key_Left);
    EXPECT_EQ(box.ItemIndex(), 0);
    QTest::keyClick(&box, Qt::Key_Return);
    // KeyDown is logged for every key before any ItemSelect it causes; a key that cannot move the
    // selection, at the end or with Shift, logs KeyDown without ItemSelect. The entry with
    // modifier 2000000 before the shifted Left is the Shift key itself, which QTest presses before
    // the clicked key.
    EXPECT_EQ(rec.log, (QStringList{"KeyDown 1000014 0", "ItemSelect 0", "KeyDown 1000014 0", "ItemSelect 3",
                                    "KeyDown 1000014 0", "ItemSelect 4", "KeyDown 1000014 0", "KeyDown 1000020 2000000",
                                    "KeyDown 1000012 2000000", "KeyDown 1000012 0", "ItemSelect 3", "KeyDown 1000012 0",
                                    "ItemSelect 0", "KeyDown 1000004 0"}));
}

TEST(ImageListBoxTest, PicturesLoadFromStoredBytesAndBadBytesKeepTheOldOne)
{
    const QImage red = solid(Qt::red, 12, 8);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool loads;
    };
    // A PNG cut to its first 30 bytes and an empty array must both fail, like plain text, rather
    // than yielding a partial picture.
    const QList<Case> cases = {
        {"PNG", encoded(red, "PNG"), true},
        {"JPEG", encoded(red, "JPEG"), true},
        {"BMP", encoded(red, "BMP"), true},
        {"no picture", QByteArray("not a picture at all"), false},
        {"a cut PNG", encoded(red, "PNG").left(30), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageListBox box;
        ImageListBoxItem* item = box.AddItem();
        // The 3 by 3 blue picture is the one that must survive a failed load.
        item->SetPicture(solid(Qt::blue, 3, 3));
        EXPECT_EQ(item->LoadPicture(c.bytes), c.loads);
        EXPECT_EQ(item->Picture().size(), c.loads ? QSize(12, 8) : QSize(3, 3));
        const QColor centre = item->Picture().pixelColor(item->Picture().width() / 2, item->Picture().height() / 2);
        // The centre pixel is checked with a threshold above 200 instead of exact equality because
        // JPEG is lossy and shifts the red slightly.
        EXPECT_GT(c.loads ? centre.red() : centre.blue(), 200);
    }
}

TEST(ImageListBoxTest, PictureIsDrawnAboveTheCaptionAndGreyWhenDisabled)
{
    ImageListBox box;
    box.resize(300, 120);
    // The picture fills the top 70 pixels of an 80 by 100 item and the caption box starts at 72,
    // so the two areas do not overlap.
    TItemAppearance look = box.Appearance();
    look.ItemWidth = 80;
    look.ItemHeight = 100;
    look.ImageAlign = alTop;
    look.ImageWidth = 80;
    look.ImageHeight = 70;
    look.TextTop = 72;
    look.TextWidth = 80;
    look.TextHeight = 28;
    box.SetAppearance(look);
    fill(box, 2);
    box.Item(0)->SetPicture(solid(Qt::red));
    box.Item(0)->SetCaption("Koniec pracy");
    box.Item(1)->SetPicture(solid(Qt::red));
    box.Item(1)->SetEnabled(false);
    const QImage shot = box.grab().toImage();

    const QRect r0 = box.ItemRect(0);
    // A quarter of the way down the item lies inside the picture area, which must show the
    // picture's exact red.
    const QColor top = shot.pixelColor(r0.center().x(), r0.top() + r0.height() / 4);
    EXPECT_EQ(top, QColor(Qt::red));
    // the lower part holds the caption, not the picture
    const auto below = [&](const QImage& image) {
        int red = 0, ink = 0;
        const QColor background = image.pixelColor(r0.left() + 1, r0.bottom() - 1);
        for (int y = r0.top() + 72; y < r0.bottom() - 1; ++y)
            for (int x = r0.left() + 2; x < r0.right() - 1; ++x) {
                const QColor p = image.pixelColor(x, y);
                red += p == QColor(Qt::red) ? 1 : 0;
                ink += p != background ? 1 : 0;
            }
        return std::pair(red, ink);
    };
    EXPECT_EQ(below(shot).first, 0);
    // More than ten differing pixels means caption text was drawn there; zero red means the
    // picture did not spill into it.
    EXPECT_GT(below(shot).second, 10);

    const QRect r1 = box.ItemRect(1);
    const QColor grey = shot.pixelColor(r1.center().x(), r1.top() + r1.height() / 4);
    // A disabled item's picture is drawn in grey, so its red, green and blue channels are equal
    // where the enabled copy is pure red.
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());

    // captions hidden: nothing under the picture
    box.SetTextVisible(false);
    EXPECT_EQ(below(box.grab().toImage()), std::pair(0, 0));
}

TEST(ImageListBoxTest, HintOfTheItemUnderTheMouseIsItsToolTip)
{
    ImageListBox box;
    box.resize(400, 100);
    fill(box, 3);
    box.Item(2)->SetHint("");
    box.show();
    EXPECT_EQ(box.HintAt(box.ItemRect(1).center()), "hint 2");
    EXPECT_EQ(box.HintAt(box.ItemRect(2).center()), "");
    // HintAt gives an empty string both for an item whose hint is empty and for a point outside
    // every item.
    EXPECT_EQ(box.HintAt(QPoint(395, 95)), "");

    const QPoint at = box.ItemRect(0).center();
    // A synthetic tooltip event at item 0 shows that the widget answers Qt's tooltip request with
    // the hint of the item under that point.
    QHelpEvent help(QEvent::ToolTip, at, box.mapToGlobal(at));
    QApplication::sendEvent(&box, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "hint 1");
    QToolTip::hideText();

    box.SetShowHint(false);
    // With hints turned off, HintAt returns an empty string even for an item that has a hint.
    EXPECT_EQ(box.HintAt(box.ItemRect(1).center()), "");
}

TEST(ImageListBoxTest, ChangesBetweenBeginAndEndUpdateAreDrawnAtTheLastEnd)
{
    ImageListBox box;
    box.resize(400, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Lets the first paint after showing finish before counting starts, so it is not counted as a
    // paint of the batched changes.
    QCoreApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    box.installEventFilter(&counter);
    // Begin and End calls nest: painting waits until the count drops back to zero, so after only
    // one EndUpdate no paint may arrive.
    box.BeginUpdate();
    box.BeginUpdate();
    fill(box, 3);
    box.EndUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    box.EndUpdate();
    // An EndUpdate with no matching BeginUpdate must not push the count below zero or block later
    // painting.
    box.EndUpdate(); // one too many changes nothing
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(tagsOf(&box), (QList<int>{10, 20, 30}));
}

// ---- TabPager

namespace {

QStringList pageNames(const TabPager& pager)
{
    QStringList out;
    for (int i = 0; i < pager.PageCount(); ++i)
        out << pager.Page(i)->objectName() + "|" + pager.tabText(i);
    return out;
}

TabPage* page(TabPager& pager, const QString& name, const QString& caption)
{
    // Creating the page with the pager as its parent is enough to add it as the last tab.
    auto* p = new TabPage(&pager);
    p->setObjectName(name);
    p->SetCaption(caption);
    return p;
}

} // namespace

TEST(TabPagerTest, PagesCarryNameAndCaptionAndMoveByIndex)
{
    TabPager pager;
    page(pager, "P0", "");
    TabPage* a = page(pager, "A", " DANE ");
    TabPage* b = page(pager, "B", " HARMONOGRAM ");
    page(pager, "C", " NARZĘDZIA ");
    // Captions are used as tab text exactly, keeping the surrounding spaces, and an empty caption
    // gives an empty tab text.
    EXPECT_EQ(pageNames(pager), (QStringList{"P0|", "A| DANE ", "B| HARMONOGRAM ", "C| NARZĘDZIA "}));
    EXPECT_EQ(b->PageIndex(), 2);
    EXPECT_EQ(b->Pager(), &pager);
    EXPECT_EQ(pager.Page(9), nullptr);

    b->SetPageIndex(1);
    EXPECT_EQ(pageNames(pager), (QStringList{"P0|", "B| HARMONOGRAM ", "A| DANE ", "C| NARZĘDZIA "}));
    // A target index past the end is clamped, so moving the first page to 50 makes it the last of
    // four.
    pager.MovePage(0, 50); // brought into the pages: goes last
    EXPECT_EQ(pageNames(pager), (QStringList{"B| HARMONOGRAM ", "A| DANE ", "C| NARZĘDZIA ", "P0|"}));
    a->SetCaption(" BAZA ");
    EXPECT_EQ(pager.tabText(a->PageIndex()), " BAZA ");

    pager.SetActivePage(a);
    EXPECT_EQ(pager.ActivePage(), a);
    EXPECT_EQ(pager.ActivePageIndex(), 1);
    // Deleting a page removes its tab as well, and the pages after it move up one index.
    delete a; // its tab goes with it
    EXPECT_EQ(pageNames(pager), (QStringList{"B| HARMONOGRAM ", "C| NARZĘDZIA ", "P0|"}));
    // a page off any pager has no place
    TabPage loose;
    // A page not placed in a pager reports index -1, and setting its index neither adds it to a
    // pager nor changes this one.
    EXPECT_EQ(loose.PageIndex(), -1);
    loose.SetPageIndex(0);
    EXPECT_EQ(pager.PageCount(), 3);
}

TEST(TabPagerTest, DraggingATabReordersThePagesOnlyWhenAllowed)
{
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "reorder allowed" : "reorder refused");
        TabPager pager;
        pager.resize(500, 200);
        page(pager, "P0", " START ");
        page(pager, "A", " DANE ");
        page(pager, "B", " HARMONOGRAM ");
        pager.SetTabReorder(allowed);
        pager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pager));
        QTabBar* bar = pager.tabBar();
        const QPoint from = bar->tabRect(2).center();
        // the dragged tab's left edge lands on the left edge of the tab before it
        const QPoint to = from - QPoint(bar->tabRect(2).left() - bar->tabRect(1).left(), 0);
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        // The drag is made of ten small moves so the tab bar sees it pass the drag threshold and
        // follow the mouse, as it would for a real drag.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(bar, from + (to - from) * step / 10);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
        EXPECT_EQ(pageNames(pager), allowed ? (QStringList{"P0| START ", "B| HARMONOGRAM ", "A| DANE "})
                                            : (QStringList{"P0| START ", "A| DANE ", "B| HARMONOGRAM "}));
        EXPECT_EQ(pager.findChild<TabPage*>("B")->PageIndex(), allowed ? 1 : 2);
    }
}

TEST(TabPagerTest, PressOnTheTabsIsAMouseDownAndChangesThePage)
{
    TabPager pager;
    pager.resize(400, 200);
    page(pager, "P0", " X ");
    page(pager, "A", " DANE ");
    pager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pager));
    QSignalSpy down(&pager, &TabPager::MouseDown);
    QSignalSpy changed(&pager, &QTabWidget::currentChanged);
    const QPoint at = pager.tabBar()->tabRect(1).center();
    QTest::mouseClick(pager.tabBar(), Qt::LeftButton, {}, at);
    ASSERT_EQ(down.count(), 1);
    // The point reported with MouseDown is in the pager's coordinates, not the tab bar's, so it
    // equals the click point mapped from the bar to the pager.
    EXPECT_EQ(down.at(0).at(1).toPoint(), pager.tabBar()->mapTo(&pager, at));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(pager.ActivePage()->objectName(), "A");
}

TEST(TabPagerTest, ColourFillsPagesAlsoAddedLater)
{
    TabPager pager;
    TabPage* before = page(pager, "A", "a");
    // The colour is set after page A exists and before page B, so the loop checks both an existing
    // page and one added later.
    pager.SetColor(QColor(0xE9, 0xF0, 0xFA));
    TabPage* after = page(pager, "B", "b");
    for (TabPage* p : {before, after}) {
        EXPECT_TRUE(p->autoFillBackground());
        EXPECT_EQ(p->palette().color(QPalette::Window), QColor(0xE9, 0xF0, 0xFA));
    }
}

// ---- ExpanderPanel

TEST(ExpanderPanelTest, TheExpanderButtonFoldsAndUnfoldsThePanel)
{
    ExpanderPanel panel;
    panel.resize(300, 150);
    panel.SetExpandedHeight(150);
    panel.SetCollapsedHeight(22);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy expanded(&panel, &ExpanderPanel::Expanded);
    QSignalSpy collapsed(&panel, &ExpanderPanel::Collapsed);
    QSignalSpy resized(&panel, &ExpanderPanel::Resized);

    // A click away from the expander button must not fold the panel or emit any fold signal.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(10, 60)); // not on the button
    EXPECT_TRUE(panel.IsExpanded());
    EXPECT_EQ(collapsed.count(), 0);

    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.ExpanderRect().center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.IsExpanded());
    // Folding sets the height to the collapsed value, 22, emits Collapsed and at least one
    // Resized; unfolding restores the expanded height, 150.
    EXPECT_EQ(panel.height(), 22);
    EXPECT_EQ(collapsed.count(), 1);
    EXPECT_GE(resized.count(), 1);

    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.ExpanderRect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.IsExpanded());
    EXPECT_EQ(panel.height(), 150);
    EXPECT_EQ(expanded.count(), 1);

    // the button keeps to the right edge with its size
    panel.SetExpanderSize(30);
    // The button stays 4 pixels from the right edge and 2 from the top, so a 30-pixel button on a
    // 300-wide panel starts at x 300 - 30 - 4 = 266.
    EXPECT_EQ(panel.ExpanderRect(), QRect(300 - 34, 2, 30, 30));
    EXPECT_EQ(panel.ExpanderLeft(), 266);
}
