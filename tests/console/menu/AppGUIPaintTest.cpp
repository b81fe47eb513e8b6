/*
 * Drives the real list-box widgets through painting. PaintUserGraphicInterface applies a settings
 * record and an action table to an ImageListBox, and the tests read back item, picture and caption
 * rectangles, hints, bars and the sizes of the surrounding pager and expander panel. Grabbed
 * pixels are sampled to see where pictures and caption ink land. Other tests cover the event
 * handlers attached per kind, unfolding a collapsed menu, finding a sender's form, the colour,
 * shape and font conversions, and form-bar buttons. TMenu builds the menu's widget tree and sets
 * App().ATabPager, global state that each test sets again.
 */
#include "console/ui/menu/AppGUIWidgets.h"

#include "console/support/ActionTableFixture.h"
#include "console/support/ConsoleFixture.h"

#include "console/ui/main/ConsoleApp.h"
#include "console/ui/menu/TextMetricsWidgets.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/widgets/ExpanderPanel.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// the new user's look record of the main menu
TLocalTable newUserLook(const QList<QPair<QString, QVariant>>& Changes = {})
{
    // Same construction as the layout test's record: defaults first, then changes, then Post.
    QList<TLocalColumn> columns;
    for (const TUserGUIColumn& c : UserGUIColumns())
        columns << TLocalColumn{c.Name, db::FieldInfo::Kind::Other};
    TLocalTable t(columns);
    SetDefaultGUISettings(1, t);
    for (const auto& [name, value] : Changes)
        t.SetFieldValue(name, value);
    t.Post();
    return t;
}

TLocalTable menuActions()
{
    // Tags 4, 6, 7 and 8 are the ones TMenu items carry, so each item finds its row; a tag with no
    // row, such as 99, leaves its item hidden.
    return MakeActionTable({{4, "B2B-2-ERP synchronizuj", "Rozpoczyna proces", 0, "F5"},
                            {6, "Dodaj nowe zadanie", "Dodaje zadanie", 1},
                            {7, "Koniec pracy", "Kończy", 1},
                            {8, "Ustawienia", "Ustawienia systemu", 1}});
}

QImage solid(const QColor& Colour)
{
    // A 32 × 32 solid picture, so the grabbed image can be searched for its colour.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Colour);
    return image;
}

bool near(const QColor& A, const QColor& B, int Tolerance = 8)
{
    // Compares each channel within a tolerance, default 8, so colours sampled from painted fills
    // need not match exactly.
    return std::abs(A.red() - B.red()) <= Tolerance && std::abs(A.green() - B.green()) <= Tolerance &&
           std::abs(A.blue() - B.blue()) <= Tolerance;
}

// The application menu as the main window holds it: a section page in the pager of the menu
// panel, its list box with the base look.
struct TMenu {
    QWidget window;
    ExpanderPanel* panel = new ExpanderPanel(&window);
    TabPager* pager = new TabPager(panel);
    ImageListBox* box = nullptr;

    // The panel gets its base values, the pager is published in App().ATabPager, and the section
    // is created before the list box is looked up from the pager. Items get red pictures before
    // the window is shown.
    explicit TMenu(const QList<int>& Tags)
    {
        window.resize(600, 300);
        panel->setObjectName("AppGUIPanel");
        panel->setGeometry(0, 0, 600, 200);
        SetBaseValuesSplitter(panel);
        App().ATabPager = pager;
        new TabPage(pager);
        CreateAppSectionUserGUI(pager, " DANE ", nullptr);
        box = GetButtonImageListBox(pager);
        for (int tag : Tags) {
            ImageListBoxItem* item = box->AddItem();
            item->SetTag(tag);
            item->SetPicture(solid(Qt::red));
        }
        window.show();
    }
    ~TMenu() { delete pager; }
};

} // namespace

// Item 2 is disabled and item 1 selected, so the three fill states can be sampled. Every grabbed
// pixel of each item is classed as picture red (grey for the disabled one) or dark caption ink,
// and all of it must fall inside the picture or caption rectangle.
TEST(AppGUIPaintTest, TheDefaultMenuIsDrawnWithPicturesCaptionsAndStateFillsInTheirPlaces)
{
    TMenu m({4, 6, 7, 8});
    TLocalTable look = newUserLook();
    TLocalTable actions = menuActions();
    PaintUserGraphicInterface(&m.window, m.box, uiApp, look, actions);
    m.box->Item(2)->SetEnabled(false);
    m.box->SetItemIndex(1);
    QCoreApplication::processEvents();

    // 75 wide, picture 71 × 33 within its margins, caption under it 79 wide
    const QRect r0 = m.box->ItemRect(0);
    EXPECT_EQ(r0.width(), 75);
    // Rectangles are shifted into item coordinates so the expected numbers are the appearance's
    // own margins and caption top.
    const QRect p0 = m.box->PictureRect(0).translated(-r0.topLeft());
    EXPECT_EQ(p0.top(), 2);
    EXPECT_EQ(p0.left(), 5);
    EXPECT_EQ(p0.height(), 33);
    const QRect c0 = m.box->CaptionRect(0).translated(-r0.topLeft());
    EXPECT_EQ(c0.top(), 35);
    EXPECT_EQ(c0.width(), 79);
    EXPECT_EQ(m.box->Item(0)->PlainCaption(), "B2B-2-ERP synchronizuj");
    // The action row's hot key is added to its hint in brackets.
    EXPECT_EQ(m.box->Item(0)->Hint(), "Rozpoczyna proces [F5]");

    const QImage shot = m.box->grab().toImage();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QRect item = m.box->ItemRect(i);
        const QRect picture = m.box->PictureRect(i);
        const QRect caption = m.box->CaptionRect(i);
        int redInside = 0, redOutside = 0, inkInside = 0, inkOutside = 0;
        for (int y = item.top(); y <= item.bottom(); ++y)
            for (int x = item.left(); x <= item.right(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                // a disabled picture is grey
                const bool red = i == 2 ? p == QColor(qGray(255, 0, 0), qGray(255, 0, 0), qGray(255, 0, 0))
                                        : p.red() > 200 && p.green() < 60 && p.blue() < 60;
                // Dark pixels count as caption ink; only the caption rectangle may hold any.
                const bool ink = p.red() < 90 && p.green() < 90 && p.blue() < 90;
                (picture.contains(x, y) ? redInside : redOutside) += red ? 1 : 0;
                (caption.contains(x, y) ? inkInside : inkOutside) += ink ? 1 : 0;
            }
        EXPECT_GT(redInside, 200);
        EXPECT_EQ(redOutside, 0);
        if (i != 2) { // the disabled caption is grey
            EXPECT_GT(inkInside, 20);
            EXPECT_EQ(inkOutside, 0);
        }
    }
    // the fills by state, seen at the top left inside the border
    const auto topLeft = [&](int i) { return shot.pixelColor(m.box->ItemRect(i).topLeft() + QPoint(2, 1)); };
    // Item 0 is normal, 1 selected and 2 disabled, so each corner shows that state's fill.
    EXPECT_TRUE(near(topLeft(0), WinColor(0xFFEFE3))) << topLeft(0).name().toStdString();
    EXPECT_TRUE(near(topLeft(1), WinColor(0xAAD9FF))) << topLeft(1).name().toStdString();
    EXPECT_TRUE(near(topLeft(2), WinColor(0xF2F2F2))) << topLeft(2).name().toStdString();
    // the lower half of a normal button runs in the mirror colours
    const QRect r3 = m.box->ItemRect(3);
    EXPECT_TRUE(near(shot.pixelColor(r3.left() + 2, r3.top() + r3.height() / 2 + 1), WinColor(0xFFD1AD)));
}

// A tag with no action row hides its item, and the list box height follows the look with the pager
// and the global expander height after it. The footer's navigator height 17 and type 0 become the
// expander's size and rectangular shape. The footer navigator steps over the hidden item both
// ways.
TEST(AppGUIPaintTest, HeightFooterAndExpanderPanelFollowTheLook)
{
    TMenu m({4, 99, 6});
    TLocalTable look = newUserLook({{"APP_MENU_FOOTER_BOTTON_HEIGTH", 17}, {"APP_MENU_FOOTER_NAVI_TYPE", 0}});
    TLocalTable actions = menuActions();
    PaintUserGraphicInterface(&m.window, m.box, uiApp, look, actions);
    QCoreApplication::processEvents();

    EXPECT_FALSE(m.box->Item(1)->Visible()); // no row for its tag
    EXPECT_FALSE(m.box->Header().Visible);
    ASSERT_TRUE(m.box->Footer().Visible);
    EXPECT_EQ(m.box->Footer().NavigatorSize, 17);
    // One row of items: one item height, spacing above and below, and the default footer height
    // 25, since the header is hidden.
    const int height = m.box->ItemHeight() + 2 * m.box->ItemVerticalSpacing() + 25;
    EXPECT_EQ(m.box->height(), height);
    EXPECT_EQ(m.pager->height(), height + m.pager->TabHeight() + 7);
    EXPECT_EQ(App().FExpanderPanelHeight, m.pager->height());
    EXPECT_EQ(m.panel->ExpanderSize(), 17);
    EXPECT_EQ(m.panel->ExpanderShape(), esRect);
    EXPECT_EQ(m.pager->geometry().topLeft(), QPoint(5, 5));
    // The pager width is the panel's 600 less the expander of 17, its margin and 10.
    EXPECT_EQ(m.pager->width(), 600 - 17 - m.panel->ExpanderMargin() - 10);

    // the footer's navigator: hints and the next and previous buttons
    const QRect next = m.box->NavigatorRect(true, ImageListBox::nbNextItem);
    EXPECT_EQ(m.box->HintAt(next.center()), "Następny przycisk");
    EXPECT_EQ(m.box->HintAt(m.box->NavigatorRect(true, ImageListBox::nbPriorSection).center()), "Poprzednia sekcja");
    m.box->SetItemIndex(0);
    // Item 1 is hidden, so next from 0 lands on 2, and previous from 2 comes back to 0.
    QTest::mouseClick(m.box, Qt::LeftButton, {}, next.center());
    EXPECT_EQ(m.box->ItemIndex(), 2); // the hidden item is stepped over
    QTest::mouseClick(m.box, Qt::LeftButton, {}, m.box->NavigatorRect(true, ImageListBox::nbPriorItem).center());
    EXPECT_EQ(m.box->ItemIndex(), 0);
}

// With no items, painting leaves a fixed height and the footer's visibility as they were.
TEST(AppGUIPaintTest, AListBoxWithoutItemsKeepsItsFooterAndSize)
{
    TMenu m({});
    m.box->setFixedHeight(123);
    TLocalTable look = newUserLook();
    TLocalTable actions = menuActions();
    // The footer state is read before painting, so the check compares with what the box already
    // had, not with the look.
    const bool footer = m.box->Footer().Visible;
    PaintUserGraphicInterface(&m.window, m.box, uiApp, look, actions);
    EXPECT_EQ(m.box->height(), 123);
    EXPECT_EQ(m.box->Footer().Visible, footer);
}

// Text code 3 puts the caption centre-left on one unwrapped line; the picture is square and lies
// fully left of the caption.
TEST(AppGUIPaintTest, CaptionsBesideThePictureStayOnOneLine)
{
    TMenu m({6});
    TLocalTable look = newUserLook({{"ITEM_APP_BUTTON_TEXT_ALING", 3}});
    TLocalTable actions = menuActions();
    PaintUserGraphicInterface(&m.window, m.box, uiApp, look, actions);
    EXPECT_EQ(m.box->Item(0)->Caption(), "Dodaj nowe zadanie");
    EXPECT_EQ(m.box->Appearance().CaptionPlace, cpCenterLeft);
    const QRect picture = m.box->PictureRect(0);
    EXPECT_LE(picture.width(), m.box->Appearance().ImageWidth); // no wider than high
    EXPECT_EQ(m.box->Appearance().ImageWidth, m.box->Appearance().ImageHeight);
    EXPECT_LT(picture.right(), m.box->CaptionRect(0).left());
}

TEST(AppGUIPaintTest, MainMenuHandlersAreAttachedOnceAndCleared)
{
    // A bare list box with two captioned items and no look painted; every handler records its call
    // in log.
    ImageListBox box;
    box.resize(300, 100);
    for (int tag : {1, 2})
        box.AddItem()->SetTag(tag);
    box.Item(0)->SetCaption("Dodaj");
    box.Item(1)->SetCaption("Baza");
    QStringList log;
    TMainMenuEvents events;
    events.TabActionItemClick = [&](ImageListBox* b, int i) {
        log << QStringLiteral("click %1 %2").arg(b == &box).arg(i);
    };
    events.TabActionItemSelect = [&](ImageListBox*, int i) { log << QStringLiteral("select %1").arg(i); };
    events.PopupMouseDown = [&](QObject*, Qt::MouseButton b, const QPoint&) {
        log << QStringLiteral("popup %1").arg(b);
    };
    events.TabActionKeyDown = [&](ImageListBox*, int k, Qt::KeyboardModifiers) {
        log << QStringLiteral("key %1").arg(k);
    };
    // Handlers set twice must be replaced, shown by a single log entry per event.
    SetGraphicElementEvents(&box, uiApp, events);
    SetGraphicElementEvents(&box, uiApp, events); // painting again replaces, never doubles
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.ItemRect(1).center());
    // A click runs the popup handler first, with the button (Qt::LeftButton is 1), then selection,
    // then click; b == &box prints as 1.
    EXPECT_EQ(log, (QStringList{"popup 1", "select 1", "click 1 1"}));

    // keyboard look-up by the caption's first letter
    log.clear();
    // D matches the first letter of "Dodaj", so item 0 is selected after the key handler runs.
    QTest::keyClick(&box, Qt::Key_D);
    EXPECT_EQ(box.ItemIndex(), 0);
    EXPECT_EQ(log, (QStringList{QStringLiteral("key %1").arg(int(Qt::Key_D)), "select 0"}));

    // a form bar is no main menu
    log.clear();
    ImageListBox bar;
    bar.resize(300, 100);
    bar.AddItem();
    // uiFormGUI gets none of the main-menu handlers, so the click logs nothing.
    SetGraphicElementEvents(&bar, uiFormGUI, events);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.ItemRect(0).center());
    EXPECT_TRUE(log.isEmpty());

    EventsImageListBoxClear(&box);
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.ItemRect(1).center());
    EXPECT_TRUE(log.isEmpty());

    // an element's own list boxes lose theirs too
    QWidget holder;
    auto* inner = new ImageListBox(&holder);
    inner->resize(300, 100);
    inner->AddItem();
    SetGraphicElementEvents(inner, uiExp, events);
    QTest::mouseClick(inner, Qt::LeftButton, {}, inner->ItemRect(0).center());
    EXPECT_EQ(log, (QStringList{"popup 1", "select 0", "click 0 0"}));
    log.clear();
    // Clearing the holder also reaches the list boxes inside it.
    ClearGraphicElementEvents(&holder);
    // Selection is reset so the click would otherwise be a new selection and would log one.
    inner->SetItemIndex(-1);
    QTest::mouseClick(inner, Qt::LeftButton, {}, inner->ItemRect(0).center());
    EXPECT_TRUE(log.isEmpty());
}

// When App().ATabPager sits in a collapsed ExpanderPanel, CheckSizeMenuTabClick expands the panel
// to its set height and calls HidePopupMenu once. Once the pager has another parent, it does
// nothing.
TEST(AppGUIPaintTest, FoldedMenuIsUnfoldedByItsTabAndThePopupsHidden)
{
    QWidget window;
    auto* panel = new ExpanderPanel(&window);
    panel->SetExpandedHeight(150);
    auto* pager = new TabPager(panel);
    App().ATabPager = pager;
    int hidden = 0;
    MainMenuEvents().HidePopupMenu = [&] { ++hidden; };
    panel->Collapse();
    CheckSizeMenuTabClick();
    EXPECT_TRUE(panel->IsExpanded());
    EXPECT_EQ(panel->height(), 150);
    EXPECT_EQ(hidden, 1);
    // outside an expander panel nothing happens
    pager->setParent(&window);
    CheckSizeMenuTabClick();
    EXPECT_EQ(hidden, 1);
    // Resets the global handlers, whose lambda captures the local hidden by reference.
    MainMenuEvents() = {};
    delete pager;
}

class AppGUISenderTest : public ConsoleTest {};

// Starting from the widget, the form found is its top-level parent when that parent has an object
// name. A non-widget or null gives null with no message. A nameless top level gives null and one
// information dialog with one button, unless a QMainWindow exists; then that window is returned
// and no dialog is raised.
TEST_F(AppGUISenderTest, TheFormOfASenderOrTheMainWindowOrAMessage)
{
    QWidget form;
    form.setObjectName("frmBaza");
    auto* button = new QWidget(&form);
    EXPECT_EQ(GetSenderCustomForm(button), &form);
    QObject plain;
    EXPECT_EQ(GetSenderCustomForm(&plain), nullptr);
    EXPECT_EQ(GetSenderCustomForm(nullptr), nullptr);

    QWidget nameless;
    auto* inner = new QWidget(&nameless);
    EXPECT_EQ(GetSenderCustomForm(inner), nullptr);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Text, "Nie można określić nazwy komponetu dla wskazanej klasy TCustomForm");
    EXPECT_EQ(dialogs.calls[0].Kind, "I");
    EXPECT_EQ(dialogs.calls[0].Buttons, 1);
    {
        QMainWindow main;
        EXPECT_EQ(GetSenderCustomForm(inner), &main);
    }
    // After main is gone, the count still being one shows that the main-window path raised no
    // dialog.
    EXPECT_EQ(dialogs.calls.size(), 1);
}

// GetBMFButtonCount counts rows of ITEM_TYPE 2, two of four here, and leaves the table unfiltered
// with all its rows. WinColor reads the low byte as red and the third byte as blue. The two values
// with 0xFF in the top byte give the palette's window-text and button colours.
TEST(AppGUIPaintTest, SmallConversions)
{
    using Kind = db::FieldInfo::Kind;
    TLocalTable bar({TLocalColumn{"ITEM_TAG", Kind::Integer}, TLocalColumn{"ITEM_TYPE", Kind::Integer}});
    // Types 2, 1, 2, 0 give tags 12, 11, 12, 10, so two rows have type 2.
    for (int type : {2, 1, 2, 0})
        bar.AppendRow({10 + type, type});
    EXPECT_EQ(GetBMFButtonCount(bar), 2);
    EXPECT_FALSE(bar.Filtered());
    EXPECT_EQ(bar.RecordCount(), 4);

    const struct {
        TNavigatorShape nav;
        TExpanderShape expander;
    } shapes[] = {{nsRounded, esRounded}, {nsRoundRect, esRoundRect}, {nsRect, esRect}};
    for (const auto& s : shapes)
        EXPECT_EQ(NavShapeToExpanderShape(s.nav), s.expander);

    const struct {
        quint32 value;
        QColor colour;
    } colours[] = {
        {0x0000FF, QColor(255, 0, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0x723708, QColor(0x08, 0x37, 0x72)},
        {0xFF000008, QApplication::palette().color(QPalette::WindowText)},
        {0xFF00000F, QApplication::palette().color(QPalette::Button)},
    };
    for (const auto& c : colours)
        EXPECT_EQ(WinColor(c.value), c.colour) << std::hex << c.value;

    // an unassigned font is the platform's; a missing face gets the nearest match
    EXPECT_EQ(FontOf(TFontData{}), QApplication::font());
    TFontData missing{true, "Nie ma takiej czcionki", 11, 0, true, false};
    const QFont f = FontOf(missing);
    EXPECT_EQ(f.pointSize(), 11);
    EXPECT_TRUE(f.bold());
    const TQtTextMetrics metrics;
    // The metrics still give a positive width and height for the missing face.
    EXPECT_GT(metrics.TextWidth(missing, "WXYZ"), 0);
    EXPECT_GT(metrics.TextHeight(missing), 0);
}

// Form-bar buttons take the _FRM_ columns. The two bar items get their CONTROL value as file name
// and one-line captions from text code 3. The bar is one row, two items plus three spacings wide,
// and the header stays hidden although the record sets it visible. The page widget gets the bar's
// panel height plus 10, and the panel docks right across the form's full height.
TEST(AppGUIPaintTest, FormBarButtonsAreCountedSizedAndDockedByTheirLocation)
{
    using Kind = db::FieldInfo::Kind;
    const QList<QPair<QString, QVariant>> record = {
        {"ITEM_FRM_FONT_SIZE", 8},         {"ITEM_FRM_FONT_COLOR", 0},         {"ITEM_FRM_FONT_STYLE", "0"},
        {"ITEM_FRM_FONT_NAME", "Veranda"}, {"ITEM_FRM_BUTTON_TEXT_WIDTH", 60}, {"ITEM_FRM_BUTTON_TEXT_VISIBLE", 1},
        {"ITEM_FRM_BUTTON_TEXT_ALING", 3}, {"ITEM_FRM_BUTTON_HEIGTH", 40},     {"ITEM_FRM_BUTTON_WIDTH", 75},
        {"IMAGE_FRM_MENU_ALING", 0},       {"MENU_FRM_POSITION", 0},           {"HEADER_FRM_VISIBLE", 1},
        {"HEADER_FRM_HEIGTH", 25},         {"FOOTER_FRM_VISIBLE", 1},          {"FOOTER_FRM_HEIGTH", 25},
    };
    QList<TLocalColumn> columns;
    for (const auto& [name, value] : record)
        columns << TLocalColumn{name, Kind::Other};
    TLocalTable settings(columns);
    settings.Append();
    for (const auto& [name, value] : record)
        settings.SetFieldValue(name, value);
    settings.Post();
    TLocalTable actions({TLocalColumn{"ITEM_TAG", Kind::Integer}, TLocalColumn{"ITEM_CAPTION", Kind::Text},
                         TLocalColumn{"ITEM_HINT", Kind::Text}, TLocalColumn{"ITEM_VISIBLE", Kind::Integer},
                         TLocalColumn{"ITEM_HOT_KEY", Kind::Text}, TLocalColumn{"ITEM_TYPE", Kind::Integer},
                         TLocalColumn{"CONTROL", Kind::Text}});
    actions.AppendRow({1, "Zapisz", "Zapisuje", 1, "", 2, "btnZapisz"});
    actions.AppendRow({2, "Anuluj", "Anuluje", 1, "", 2, "btnAnuluj"});
    actions.AppendRow({3, "Pomoc", "Pomoc", 1, "", 0, "btnPomoc"});

    QWidget form;
    form.resize(800, 400);
    QWidget pages(&form);
    auto* panel = new QFrame(&form);
    panel->setGeometry(0, 0, 800, 100);
    auto* bar = new ImageListBox(panel);
    bar->setObjectName("lbFORMBMF");
    for (int tag : {1, 2})
        bar->AddItem()->SetTag(tag);
    // This overload also takes the pages widget, whose height follows the bar.
    PaintUserGraphicInterface(&form, &pages, bar, uiFormBMF, settings, actions);

    const TItemAppearance& a = bar->Appearance();
    EXPECT_EQ(bar->Item(0)->FileName(), "btnZapisz");
    EXPECT_EQ(bar->Item(1)->Caption(), "Anuluj"); // beside the picture: one line
    EXPECT_FALSE(bar->Header().Visible);          // no bars on these buttons
    EXPECT_EQ(bar->Rows(), 1);
    EXPECT_EQ(bar->width(), 2 * a.ItemWidth + 3 * a.ItemHorizontalSpacing);
    // Item height, vertical spacing above and below, and the picture's top margin, as in the
    // layout test's form-bar rows.
    const int panelHeight = a.ItemHeight + 2 * a.ItemVerticalSpacing + a.ImageMarginTop;
    // the page control takes the bar's height before the panel, docked right, runs the form's height
    EXPECT_EQ(pages.height(), panelHeight + 10);
    EXPECT_EQ(panel->width(), bar->width());
    EXPECT_EQ(panel->geometry(), QRect(form.width() - bar->width(), 0, bar->width(), form.height()));
}

// The caption rectangle starts one spacing left of the item and a caption of twenty W's is wider
// than it. Ink must appear left of the item's edge, yet none in the three pixels past the
// caption's right edge.
TEST(AppGUIPaintTest, ACaptionUsesItsWholeRectangleBeyondTheItemsEdges)
{
    TMenu m({4, 6});
    TLocalTable look = newUserLook();
    TLocalTable actions = menuActions();
    PaintUserGraphicInterface(&m.window, m.box, uiApp, look, actions);
    // wider than the caption's rectangle, which starts a blank left of the item
    m.box->Item(1)->SetCaption(QStringLiteral("WWWWWWWWWWWWWWWWWWWW"));
    QCoreApplication::processEvents();
    const QRect item = m.box->ItemRect(1);
    const QRect caption = m.box->CaptionRect(1);
    // Guards that there are columns to scan between the caption's left edge and the item's.
    ASSERT_LT(caption.left(), item.left());
    const QImage shot = m.box->grab().toImage();
    int inkLeftOfItem = 0, inkPastCaption = 0;
    for (int y = caption.top(); y <= caption.bottom(); ++y) {
        for (int x = caption.left(); x < item.left(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            inkLeftOfItem += p.red() < 90 && p.green() < 90 && p.blue() < 90 ? 1 : 0;
        }
        // The scan also stops at the image's right edge.
        for (int x = caption.right() + 1; x <= caption.right() + 3 && x < shot.width(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            inkPastCaption += p.red() < 90 && p.green() < 90 && p.blue() < 90 ? 1 : 0;
        }
    }
    EXPECT_GT(inkLeftOfItem, 0);
    EXPECT_EQ(inkPastCaption, 0);
}
