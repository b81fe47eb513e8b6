/*
 * Builds the user's menu on the main window from a settings table and an action table, paints each
 * menu list box from the look computed for it, and fills button pictures from the database.
 * LoadUserGUI is the entry point: it shows the background picture, loads the settings, sets access
 * and the structure, then SetUserApplicationGUI paints the APPMENU and EXTMENU list boxes, deletes
 * earlier POPUP boxes, paints the application pager, loads pictures and shows the menu panel. The
 * action table's controls stay disabled while this runs, and its filter and current row are shared
 * state between the counting and caption steps. Event handlers come from the one MainMenuEvents
 * instance and are copied into each connection when it is made. Most failures are traced and
 * swallowed, so whatever was painted before them stays.
 */
#include "console/ui/menu/AppGUIWidgets.h"

#include "console/core/base/DBFunctions.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/menu/AppGUILayout.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/menu/TextMetricsWidgets.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Trace.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include <exception>
#include <optional>

namespace {

// Object names looked up among the main form's descendants; the form's parts must carry exactly
// these names to be shown, hidden or painted.
const char* const kMenuPanel = "AppGUIPanel";
const char* const kBackground = "APPTABGUImage";
const char* const kApplicationPager = "APP_GUI_TAB_PAGER";

// findChild searches recursively; nullptr for a null form or when no descendant has the name.
QWidget* partOf(QWidget* MainForm, const char* Name)
{
    return MainForm ? MainForm->findChild<QWidget*>(QString::fromLatin1(Name)) : nullptr;
}

// The form is repainted even when the part is missing.
void showPart(QWidget* MainForm, const char* Name, bool Visible)
{
    if (QWidget* part = partOf(MainForm, Name)) {
        part->setVisible(Visible);
        part->update();
    }
    if (MainForm)
        MainForm->update();
}

// the list box itself, or those among the widget's descendants
QList<ImageListBox*> listBoxesOf(QWidget* UserGUI)
{
    // A list box passed in directly is taken alone; its own children are not searched.
    if (auto* box = qobject_cast<ImageListBox*>(UserGUI))
        return {box};
    return UserGUI ? UserGUI->findChildren<ImageListBox*>() : QList<ImageListBox*>();
}

QSize screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 1024x768 is used when there is no primary screen.
    return screen ? screen->size() : QSize(1024, 768);
}

// one item as large as the screen, no text, no gaps, filling the parent
void makeSinglePicture(ImageListBox* Box)
{
    // Clearing first leaves exactly one item, whatever the box held before.
    Box->ClearItems();
    Box->AddItem();
    const QSize size = screenSize();
    Box->SetItemWidth(size.width());
    Box->SetItemHeight(size.height());
    Box->SetItemHorizontalSpacing(0);
    Box->SetItemVerticalSpacing(0);
    Box->SetTextVisible(false);
    if (QWidget* parent = Box->parentWidget())
        Box->setGeometry(parent->rect());
}

void loadFirstPicture(ImageListBox* Box, const QByteArray& Bytes)
{
    // A box with no items gets nothing; the callers that load into it run makeSinglePicture first
    // unless the image settings are already assigned.
    ImageListBoxItem* item = Box->Item(0);
    if (!item)
        return;
    Box->BeginUpdate();
    item->LoadPicture(Bytes);
    Box->EndUpdate();
}

// Disables the table's controls for a scope and enables them again on leaving it, also when an
// exception leaves; not copyable, so each disable is matched by exactly one enable.
struct TEnableControls {
    TLocalTable& Table;
    explicit TEnableControls(TLocalTable& T) : Table(T) { Table.DisableControls(); }
    ~TEnableControls() { Table.EnableControls(); }
    TEnableControls(const TEnableControls&) = delete;
    TEnableControls& operator=(const TEnableControls&) = delete;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Menu panel and background picture

void HideApplicationMenu(QWidget* MainForm)
{
    showPart(MainForm, kMenuPanel, false);
}

void DisplayApplicationMenu(QWidget* MainForm)
{
    showPart(MainForm, kMenuPanel, true);
}

void HideApplicationSplash(QWidget* MainForm)
{
    showPart(MainForm, kBackground, false);
}

void DisplayApplicationSplash(QWidget* MainForm)
{
    showPart(MainForm, kBackground, true);
}

void HideAllExpandMenuApp(QWidget* UserGUI)
{
    // Nothing is touched while the application is shutting down.
    if (!UserGUI || QCoreApplication::closingDown())
        return;
    for (ImageListBox* box : UserGUI->findChildren<ImageListBox*>()) {
        // Matches on the first six characters ignoring case: "ExtTab3" is hidden, "EXTMENU1" is
        // skipped.
        if (box->objectName().left(6).toUpper() != QLatin1String("EXTTAB"))
            continue;
        box->hide();
        // A box found deeper in the tree is moved back to be a direct child of UserGUI.
        if (box->parentWidget() != UserGUI)
            box->setParent(UserGUI);
        box->SetTransparent(true);
    }
    UserGUI->update();
}

// ---------------------------------------------------------------------------------------------
// Applying the look

namespace {

QWidget* mainWindow()
{
    // The first top-level QMainWindow; nullptr when there is none.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

// a panel holds bars: a frame that is no page of a pager
bool isPanel(const QWidget* W)
{
    return W && qobject_cast<const QFrame*>(W) && !qobject_cast<const TabPage*>(W);
}

bool inLayout(const QWidget* W)
{
    // True only when W is an item of its parent's own layout, not merely a child of the parent.
    return W->parentWidget() && W->parentWidget()->layout() &&
           W->parentWidget()->layout()->indexOf(const_cast<QWidget*>(W)) >= 0;
}

void setHeight(QWidget* W, int Height)
{
    // Negative sizes become 0; inside a layout the size is fixed, since a layout would override a
    // plain resize.
    Height = std::max(0, Height);
    if (inLayout(W))
        W->setFixedHeight(Height);
    else
        W->resize(W->width(), Height);
}

void setWidth(QWidget* W, int Width)
{
    Width = std::max(0, Width);
    if (inLayout(W))
        W->setFixedWidth(Width);
    else
        W->resize(Width, W->height());
}

// placed along an edge of its parent, or over all of it; a layout places it by itself
void dock(QWidget* W, TDock Where)
{
    QWidget* parent = W->parentWidget();
    // No parent or TDock::None: the widget keeps its place.
    if (!parent || Where == TDock::None)
        return;
    if (inLayout(W)) {
        QLayout* layout = parent->layout();
        switch (Where) {
        case TDock::Fill:
            // Removing size limits and alignment lets the layout stretch the widget over its whole
            // cell.
            W->setMinimumSize(0, 0);
            W->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            layout->setAlignment(W, {});
            break;
        // the layout keeps a narrower widget at that edge, also when the parent is resized
        case TDock::Left:
            layout->setAlignment(W, Qt::AlignLeft);
            break;
        case TDock::Right:
            layout->setAlignment(W, Qt::AlignRight);
            break;
        case TDock::Top:
            layout->setAlignment(W, Qt::AlignTop);
            break;
        case TDock::Bottom:
            layout->setAlignment(W, Qt::AlignBottom);
            break;
        case TDock::None:
            break;
        }
        return;
    }
    // Outside a layout the geometry is set once against the parent's current rectangle and does
    // not follow later resizes; for Bottom with a parent 600 high and W 40 high, W goes to y 560.
    const QRect p = parent->rect();
    switch (Where) {
    case TDock::Fill:
        W->setGeometry(p);
        break;
    case TDock::Top:
        W->setGeometry(0, 0, p.width(), W->height());
        break;
    case TDock::Bottom:
        W->setGeometry(0, p.height() - W->height(), p.width(), W->height());
        break;
    case TDock::Left:
        W->setGeometry(0, 0, W->width(), p.height());
        break;
    case TDock::Right:
        W->setGeometry(p.width() - W->width(), 0, W->width(), p.height());
        break;
    case TDock::None:
        break;
    }
}

void applyPlacement(ImageListBox* Box, const TPlacement& P, QWidget* PageControl)
{
    QWidget* panel = Box->parentWidget();
    // Columns and Rows exclude each other: each zeroes the other, so when both are given Rows
    // wins, being applied last.
    if (P.Columns) {
        Box->SetRows(0);
        Box->SetColumns(*P.Columns);
    }
    if (P.Rows) {
        Box->SetColumns(0);
        Box->SetRows(*P.Rows);
    }
    // Sizes are set before the docks because docking outside a layout uses the widget's current
    // width and height.
    if (P.ListHeight)
        setHeight(Box, *P.ListHeight);
    if (panel && P.PanelHeight)
        setHeight(panel, *P.PanelHeight);
    if (panel && P.PanelWidth)
        setWidth(panel, *P.PanelWidth);
    if (panel && P.PanelDock)
        dock(panel, *P.PanelDock);
    if (P.ListWidth)
        setWidth(Box, *P.ListWidth);
    if (P.ListDock)
        dock(Box, *P.ListDock);
    // PageControl is non-null only in form-bar painting.
    if (PageControl && P.PageControlHeight)
        setHeight(PageControl, *P.PageControlHeight);
}

// a bar of the record on the list box's bar, keeping its base look
ImageListBox::Bar barOf(ImageListBox::Bar Bar, const TBarSettings& Settings)
{
    // The caption is always cleared; a hidden bar keeps the navigator, height and shape it already
    // had.
    Bar.Caption.clear();
    Bar.Visible = Settings.Visible;
    if (Settings.Visible) {
        Bar.NavigatorVisible = Settings.NavigatorVisible;
        Bar.Height = Settings.Height;
        Bar.NavigatorSize = Settings.ButtonSize;
        Bar.NavigatorShape = Settings.Shape;
    }
    return Bar;
}

// the column's number on the current row; 0 without such a column or a current row
int columnInt(const TLocalTable& Table, const QString& Name)
{
    // A missing column gives 0 without reading the table.
    if (Table.ColumnIndex(Name) < 0)
        return 0;
    try {
        return Table.FieldByName(Name).toInt();
    } catch (const std::exception&) {
        // no current row: 0, as for a missing column
        return 0;
    }
}

// the rows of the action table with that ITEM_TYPE, counted through its filter
int countOfType(TLocalTable& Table, int Type)
{
    // Without the ITEM_TYPE column 0; otherwise the table ends unfiltered with no filter function,
    // whatever it had before the call.
    if (Table.ColumnIndex(QStringLiteral("ITEM_TYPE")) < 0)
        return 0;
    // For Type 1 the count is the rows whose ITEM_TYPE reads as 1; a value that does not convert
    // counts as 0.
    Table.SetFilter([Type](const TLocalRecord& r) { return r.Value(QStringLiteral("ITEM_TYPE")).toInt() == Type; });
    Table.SetFiltered(true);
    const int count = Table.RecordCount();
    Table.SetFiltered(false);
    Table.SetFilter({});
    return count;
}

// The painting of both overloads; FormBar: the form-bar one.
void paintListBox(QWidget* PageControl, ImageListBox* Box, TItemGraphicElementType Kind, TLocalTable& Settings,
                  TLocalTable& Actions, bool FormBar)
{
    Box->setCursor(Qt::PointingHandCursor);
    Box->SetShowHint(true);
    {
        // Captions are cleared before any settings are read, so a box without settings still ends
        // with empty header and footer captions.
        ImageListBox::Bar header = Box->Header();
        ImageListBox::Bar footer = Box->Footer();
        header.Caption.clear();
        footer.Caption.clear();
        Box->SetHeader(header);
        Box->SetFooter(footer);
    }
    try {
        // Only the non-form-bar painting attaches the shared menu events; a form-bar box only gets
        // keyboard lookup.
        if (!FormBar) {
            SetGraphicElementEvents(Box, Kind, MainMenuEvents());
        } else {
            Box->SetKeyboardLookup(true);
        }
        if (QWidget* main = mainWindow())
            main->setContextMenuPolicy(Qt::NoContextMenu);
    } catch (...) {
        // the platform's defaults stay
        db::TraceError("paintListBox");
    }
    // The look comes from Qt text metrics, the kind and the settings table; without settings the
    // box keeps its cleared bars and its previous look.
    const TQtTextMetrics metrics;
    const TListBoxLook look = LayoutListBox(metrics, Kind, Settings, FormBar);
    if (!look.HasSettings)
        return;
    Box->SetHeader(barOf(Box->Header(), look.Header));

    const QFont font = FontOf(look.Font);
    // An invalid QColor when the record's font is not assigned.
    const QColor ink = look.Font.Assigned ? WinColor(look.Font.Color) : QColor();
    // The CONTROL column sets the item's file name for uiFormGUI, and for uiFormBMF only in
    // form-bar painting.
    const bool itemRule = Kind == uiFormGUI || (FormBar && Kind == uiFormBMF);
    const int controlColumn = Actions.ColumnIndex(QStringLiteral("CONTROL"));
    TPlacementInput placement;
    placement.Appearance = look.Appearance;
    placement.Header = look.Header;
    placement.Footer = look.Footer;
    placement.ParentIsPanel = isPanel(Box->parentWidget());
    placement.FormBar = FormBar;
    // Other kinds keep the default Location of TPlacementInput.
    if (Kind == uiFormGUI || Kind == uiFormBMF)
        placement.Location = columnInt(Settings, QStringLiteral("MENU_FRM_POSITION"));
    else if (Kind == uiFormBtn)
        placement.Location = columnInt(Settings, QStringLiteral("MENU_BTN_POSITION"));
    // Counted before the item loop because countOfType changes the filter of the table that the
    // loop then reads row by row; buttons count ITEM_TYPE 1 rows, uiFormBMF counts ITEM_TYPE 2.
    if (Kind == uiFormBtn)
        placement.ButtonCount = countOfType(Actions, 1);
    else if (Kind == uiFormBMF)
        placement.ButtonCount = GetBMFButtonCount(Actions);

    Box->BeginUpdate();
    // Ensures EndUpdate runs even when something in the loop throws.
    struct EndUpdate {
        ImageListBox* box;
        ~EndUpdate() { box->EndUpdate(); }
    } endUpdate{Box};
    for (int i = 0; i < Box->ItemCount(); ++i) {
        ImageListBoxItem* item = Box->Item(i);
        QString caption, hint;
        bool enabled = true;
        // Fills caption, hint and enabled from the action row of the item's tag; false hides the
        // item.
        if (!SetGUIBottonCaptionHint(caption, hint, enabled, Actions, item->Tag())) {
            item->SetVisible(false);
        } else {
            if (itemRule && controlColumn >= 0)
                item->SetFileName(Actions.FieldByName(QStringLiteral("CONTROL")).toString());
            Box->SetAppearance(look.Appearance);
            item->SetEnabled(enabled);
            item->SetCaptionFont(font, ink);
            // Text is set only when the look shows it or for uiExp; uiExp without visible text
            // gets the raw caption HTML-escaped and the raw hint.
            if (look.TextVisible || Kind == uiExp)
                item->SetCaption(look.TextVisible ? ButtonCaption(metrics, look, caption) : caption.toHtmlEscaped());
            if (look.TextVisible || Kind == uiExp)
                item->SetHint(look.TextVisible ? ButtonHint(metrics, look, caption, hint) : hint);
        }
        // Footer, placement and expander settings run once per item, hidden items included; a box
        // with no items gets none of them.
        Box->SetFooter(barOf(Box->Footer(), look.Footer));
        const TPlacement p = GetHeightItemGraphicElementType(Kind, placement);
        applyPlacement(Box, p, FormBar ? PageControl : nullptr);
        if (p.ExpanderStep)
            SetExpanderPanelSettings(Box, FormBar);
    }
}

// a mouse press on a widget that has no signal for it
class TPressFilter : public QObject {
public:
    using QObject::QObject;
    // Called with the watched object, the button and the press position in that object's
    // coordinates.
    std::function<void(QObject*, Qt::MouseButton, const QPoint&)> Handler;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Always returns false, so the press still reaches the widget.
        if (Event->type() == QEvent::MouseButtonPress && Handler) {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            Handler(Watched, mouse->button(), mouse->position().toPoint());
        }
        return false;
    }
};

void onPress(QWidget* W, const std::function<void(QObject*, Qt::MouseButton, const QPoint&)>& Handler)
{
    if (!W || !Handler)
        return;
    // One filter per widget, found by name among its direct children; a later call replaces the
    // handler instead of adding a second filter.
    auto* filter = W->findChild<TPressFilter*>(QStringLiteral("PopupPressFilter"), Qt::FindDirectChildrenOnly);
    if (!filter) {
        filter = new TPressFilter(W);
        filter->setObjectName(QStringLiteral("PopupPressFilter"));
        W->installEventFilter(filter);
    }
    filter->Handler = Handler;
}

// the pager follows the width of its expander panel
class TPagerBeside : public QObject {
public:
    // Owned by the pager and deleted with it; the QPointer members make place() do nothing once
    // either widget is gone.
    TPagerBeside(ExpanderPanel* Panel, TabPager* Pager) : QObject(Pager), m_panel(Panel), m_pager(Pager)
    {
        setObjectName(QStringLiteral("PagerBeside"));
        connect(Panel, &ExpanderPanel::Resized, this, [this] { place(); });
    }
    void place()
    {
        if (!m_panel || !m_pager)
            return;
        const TExpanderSizes sizes =
            ExpanderPanelSizes(0, 0, m_panel->width(), m_panel->ExpanderSize(), m_panel->ExpanderMargin());
        m_pager->setGeometry(5, 5, std::max(0, sizes.PagerWidth), m_pager->height());
    }

private:
    QPointer<ExpanderPanel> m_panel;
    QPointer<TabPager> m_pager;
};

} // namespace

TMainMenuEvents& MainMenuEvents()
{
    // Created on first call and shared by the whole process; changes made to it later reach only
    // connections made afterwards, since each connection copies its handler.
    static TMainMenuEvents events;
    return events;
}

void SetGraphicElementEvents(ImageListBox* Box, TItemGraphicElementType Kind, const TMainMenuEvents& Events)
{
    if (!Box)
        return;
    try {
        // Only uiApp, uiExp and uiGUImage boxes get handlers; for other kinds only the main
        // window's context menu is turned off.
        if (Kind == uiApp || Kind == uiExp || Kind == uiGUImage) {
            // Clearing first keeps repeated calls from stacking duplicate connections.
            EventsImageListBoxClear(Box);
            if (Events.TabActionClick)
                QObject::connect(Box, &ImageListBox::Click, Box, [h = Events.TabActionClick, Box] { h(Box); });
            if (Events.TabActionItemSelect)
                QObject::connect(Box, &ImageListBox::ItemSelect, Box,
                                 [h = Events.TabActionItemSelect, Box](int i) { h(Box, i); });
            if (Events.TabActionItemMouseDown)
                QObject::connect(Box, &ImageListBox::ItemMouseDown, Box,
                                 [h = Events.TabActionItemMouseDown, Box](int i, Qt::MouseButton b) { h(Box, i, b); });
            if (Events.TabActionItemMouseEnter)
                QObject::connect(Box, &ImageListBox::ItemMouseEnter, Box,
                                 [h = Events.TabActionItemMouseEnter, Box](int i) { h(Box, i); });
            if (Events.TabActionItemClick)
                QObject::connect(Box, &ImageListBox::ItemClick, Box,
                                 [h = Events.TabActionItemClick, Box](int i) { h(Box, i); });
            if (Events.TabActionKeyDown)
                QObject::connect(Box, &ImageListBox::KeyDown, Box,
                                 [h = Events.TabActionKeyDown, Box](int k, Qt::KeyboardModifiers m) { h(Box, k, m); });
            if (Events.PopupMouseDown)
                QObject::connect(
                    Box, &ImageListBox::MouseDown, Box,
                    [h = Events.PopupMouseDown, Box](Qt::MouseButton b, const QPoint& p) { h(Box, b, p); });
            Box->SetKeyboardLookup(true);
            Box->setContextMenuPolicy(Qt::NoContextMenu);
        }
        if (QWidget* main = mainWindow())
            main->setContextMenuPolicy(Qt::NoContextMenu);
    } catch (...) {
        // the handlers attached so far stay
        db::TraceError("SetGraphicElementEvents");
    }
}

void EventsImageListBoxClear(ImageListBox* Box)
{
    if (!Box)
        return;
    // Removes every receiver of these signals, including ones attached outside this file.
    QObject::disconnect(Box, &ImageListBox::Click, nullptr, nullptr);
    QObject::disconnect(Box, &ImageListBox::ItemSelect, nullptr, nullptr);
    QObject::disconnect(Box, &ImageListBox::ItemClick, nullptr, nullptr);
    QObject::disconnect(Box, &ImageListBox::ItemMouseDown, nullptr, nullptr);
    QObject::disconnect(Box, &ImageListBox::ItemDblClick, nullptr, nullptr);
    QObject::disconnect(Box, &ImageListBox::ItemMouseEnter, nullptr, nullptr);
    QObject::disconnect(Box, &ImageListBox::MouseDown, nullptr, nullptr);
    QObject::disconnect(Box, &ImageListBox::KeyDown, nullptr, nullptr);
}

void ClearGraphicElementEvents(QWidget* Element)
{
    if (!Element)
        return;
    const auto clear = [](ImageListBox* box) {
        EventsImageListBoxClear(box);
        box->setContextMenuPolicy(Qt::NoContextMenu);
    };
    if (auto* box = qobject_cast<ImageListBox*>(Element))
        clear(box);
    // findChildren is recursive, so nested list boxes, pagers and pages are all covered.
    for (QWidget* w : Element->findChildren<QWidget*>()) {
        if (auto* box = qobject_cast<ImageListBox*>(w))
            clear(box);
        else if (qobject_cast<TabPager*>(w) || qobject_cast<TabPage*>(w))
            w->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

QWidget* GetSenderCustomForm(QObject* Sender)
{
    auto* widget = qobject_cast<QWidget*>(Sender);
    if (!widget)
        return nullptr;
    // The sender's window is taken when it is another widget with an object name; otherwise the
    // main window; when neither exists a message is shown and nullptr returned.
    QWidget* owner = widget->window();
    if (owner && owner != widget && !owner->objectName().isEmpty())
        return owner;
    if (QWidget* main = mainWindow())
        return main;
    Komunikat(QApplication::applicationDisplayName(),
              QStringLiteral("Nie można określić nazwy komponetu dla wskazanej klasy TCustomForm"), QStringLiteral("I"),
              1);
    return nullptr;
}

int GetBMFButtonCount(TLocalTable& LocalActionTable)
{
    return countOfType(LocalActionTable, 2);
}

TExpanderShape NavShapeToExpanderShape(TNavigatorShape Shape)
{
    switch (Shape) {
    case nsRoundRect:
        return esRoundRect;
    case nsRect:
        return esRect;
    // Any shape other than nsRoundRect and nsRect maps to esRounded.
    default:
        return esRounded;
    }
}

void SetExpanderPanelSettings(ImageListBox* ListBox, bool FormBar)
{
    // Works only on the application pager, and only when its direct parent is an ExpanderPanel.
    TabPager* pager = App().ATabPager;
    if (!ListBox || !pager)
        return;
    auto* panel = qobject_cast<ExpanderPanel*>(pager->parentWidget());
    if (!panel)
        return;
    const TMainMenuEvents& events = MainMenuEvents();
    // In form-bar painting only the pager's pop-up mouse handler is rebound; sizes stay as they
    // are.
    if (FormBar) {
        if (events.PopupMouseDown) {
            QObject::disconnect(pager, &TabPager::MouseDown, nullptr, nullptr);
            QObject::connect(
                pager, &TabPager::MouseDown, pager,
                [h = events.PopupMouseDown, pager](Qt::MouseButton b, const QPoint& p) { h(pager, b, p); });
        }
        return;
    }
    // A fixed maximum height, as setHeight sets inside a layout, wins over the current height; a
    // list 80 high with tabs 24 high gives a pager of 80 + 24 + 7 = 111.
    const int listHeight = ListBox->maximumHeight() < QWIDGETSIZE_MAX ? ListBox->maximumHeight() : ListBox->height();
    const int pagerHeight = listHeight + pager->TabHeight() + 7;
    // the list box takes the panel's fill
    ImageListBox::Fill fill = ListBox->Background();
    // A valid panel colour replaces both ends of the list's gradient; otherwise the list keeps its
    // fill.
    if (panel->Color().isValid())
        fill.From = fill.To = panel->Color();
    ListBox->SetBackground(fill);

    const ImageListBox::Bar& footer = ListBox->Footer();
    panel->SetExpanderSize(footer.NavigatorSize);
    panel->SetExpanderShape(NavShapeToExpanderShape(footer.NavigatorShape));
    // The pager leaves the panel's layout so that TPagerBeside's geometry is not overridden.
    if (panel->layout())
        panel->layout()->removeWidget(pager);
    pager->resize(pager->width(), pagerHeight);
    // The follower is created once per pager and reused on later calls.
    auto* beside = pager->findChild<TPagerBeside*>(QStringLiteral("PagerBeside"), Qt::FindDirectChildrenOnly);
    if (!beside)
        beside = new TPagerBeside(panel, pager);
    beside->place();
    panel->SetExpandedHeight(pagerHeight);
    // A panel already expanded is expanded again after its new expanded height is set; a collapsed
    // one stays collapsed.
    if (panel->IsExpanded())
        panel->Expand();
    if (!inLayout(panel))
        dock(panel, TDock::Top);
    // The computed height is kept on the application object.
    App().FExpanderPanelHeight = pagerHeight;

    if (events.PopupMouseDown) {
        // Disconnecting first keeps one pop-up handler per pager and background however often this
        // runs.
        QObject::disconnect(pager, &TabPager::MouseDown, nullptr, nullptr);
        QObject::connect(pager, &TabPager::MouseDown, pager,
                         [h = events.PopupMouseDown, pager](Qt::MouseButton b, const QPoint& p) { h(pager, b, p); });
        QWidget* window = pager->window();
        if (auto* background = window->findChild<ImageListBox*>(QString::fromLatin1(kBackground))) {
            QObject::disconnect(background, &ImageListBox::MouseDown, nullptr, nullptr);
            QObject::connect(
                background, &ImageListBox::MouseDown, background,
                [h = events.PopupMouseDown, background](Qt::MouseButton b, const QPoint& p) { h(background, b, p); });
        }
        // The window itself has no mouse-press signal, so a press filter carries the same handler.
        onPress(window, events.PopupMouseDown);
    }
}

void CheckSizeMenuTabClick()
{
    TabPager* pager = App().ATabPager;
    if (!pager)
        return;
    auto* panel = qobject_cast<ExpanderPanel*>(pager->parentWidget());
    if (!panel)
        return;
    // Expands only when the panel is exactly at its collapsed height; HidePopupMenu runs in either
    // case when set.
    if (panel->height() == panel->CollapsedHeight())
        panel->Expand();
    if (MainMenuEvents().HidePopupMenu)
        MainMenuEvents().HidePopupMenu();
    pager->window()->update();
}

void SetBaseValuesTabPage(TabPage* Page)
{
    if (!Page)
        return;
    Page->setCursor(Qt::PointingHandCursor);
    Page->setFocusPolicy(Qt::TabFocus);
    if (TabPager* pager = Page->Pager()) {
        // Fixed base colours and font of the pages and tabs of the page's pager; a page without
        // pager only gets cursor and focus.
        pager->SetPageGradient(WinColor(0xFFEFE3), WinColor(0xFFDDC4));
        pager->SetTabLook(WinColor(0xFFEFE3), WinColor(0xAAD9FF), WinColor(0xFFD1AD),
                          PixelFont(QStringLiteral("Tahoma"), 11), WinColor(0xFF000008));
    }
}

void SetBaseValuesImageListBox(ImageListBox* ListBox)
{
    if (!ListBox)
        return;
    // Builds a fill from five colours and a shadow value; the sixth field is always 0.
    const auto fill = [](quint32 From, quint32 To, quint32 MirrorFrom, quint32 MirrorTo, quint32 Border, int Shadow) {
        return ImageListBox::Fill{
            WinColor(From), WinColor(To), WinColor(MirrorFrom), WinColor(MirrorTo), WinColor(Border), 0, Shadow};
    };
    ImageListBox::ItemLook look;
    look.Normal = fill(0xFFEFE3, 0xFFDDC4, 0xFFD1AD, 0xFFDBC0, 0xFFD1AD, -1);
    look.Selected = fill(0xAAD9FF, 0x6EBBFF, 0x42AEFE, 0x7AE1FE, 0xFFD1AD, 0);
    look.Disabled = fill(0xF2F2F2, 0xB6B6B6, 0xB6B6B6, 0xF2F2F2, 0xFFD1AD, -1);
    look.Hover = fill(0xEBFDFF, 0xACECFF, 0x59DAFF, 0xA4E9FF, 0x99CEDB, -1);
    ListBox->SetLooks(look);
    TItemAppearance a = ListBox->Appearance();
    // Images and items start at 50 by 50 pixels.
    a.ImageWidth = a.ImageHeight = 50;
    a.ItemWidth = a.ItemHeight = 50;
    ListBox->SetAppearance(a);

    // Header and footer share this base look; only the footer shows its navigator.
    const auto bar = [](ImageListBox::Bar B, bool Navigator) {
        B.Caption.clear();
        B.Font = PixelFont(QStringLiteral("Tahoma"), 13);
        B.FontColor = WinColor(0x723708);
        B.Background = ImageListBox::Fill{WinColor(0xFFEFE3), WinColor(0xFFD2AF), {}, {}, WinColor(0xFFD2AF), 0, -1};
        B.NavigatorColor = WinColor(0xFFEFE3);
        B.NavigatorDisabledColor = WinColor(0x808080);
        B.NavigatorHoverColor = WinColor(0xAAD9FF);
        B.NavigatorPressedColor = WinColor(0x6EBBFF);
        B.NavigatorBorder = 0;
        B.NavigatorHints = {QStringLiteral("Następny przycisk"), QStringLiteral("Poprzedni przycisk"),
                            QStringLiteral("Następna sekcja"), QStringLiteral("Poprzednia sekcja")};
        B.NavigatorVisible = Navigator;
        return B;
    };
    ListBox->SetHeader(bar(ListBox->Header(), false));
    ListBox->SetFooter(bar(ListBox->Footer(), true));

    ListBox->setCursor(Qt::PointingHandCursor);
    ListBox->setFocusPolicy(Qt::StrongFocus);
    ListBox->SetBackground(ImageListBox::Fill{WinColor(0xDCB698), WinColor(0xDCB698), {}, {}, {}, 0, -1});
    ListBox->SetKeyboardLookup(true);
}

void SetBaseValuesSplitter(ExpanderPanel* Panel)
{
    if (!Panel)
        return;
    Panel->SetFill(WinColor(0xAAD9FF), WinColor(0x6EBBFF), WinColor(0xFFD1AD));
    Panel->SetExpanderColors(WinColor(0xFFEFE3), WinColor(0xAAD9FF), WinColor(0x6EBBFF));
    Panel->setFont(PixelFont(QStringLiteral("Tahoma"), 11));
}

// The first widget is unused; this overload paints without form bar and without page control.
void PaintUserGraphicInterface(QWidget*, ImageListBox* GraphicElementType,
                               TItemGraphicElementType ItemGraphicElementType, TLocalTable& InputGUISettings,
                               TLocalTable& LocalActionTable)
{
    if (GraphicElementType)
        paintListBox(nullptr, GraphicElementType, ItemGraphicElementType, InputGUISettings, LocalActionTable, false);
}

void PaintUserGraphicInterface(QWidget*, QWidget* GUIPageControl, ImageListBox* GraphicElementType,
                               TItemGraphicElementType ItemGraphicElementType, TLocalTable& InputGUISettings,
                               TLocalTable& LocalActionTable)
{
    if (GraphicElementType)
        paintListBox(GUIPageControl, GraphicElementType, ItemGraphicElementType, InputGUISettings, LocalActionTable,
                     true);
}

void LoadButtonToImageListBox(ImageListBox* ListBox, TItemGraphicElementType ItemGraphicElementType,
                              TLocalTable& ImageListBoxButtonSetings, TLocalTable& ImageListBoxButtonAction)
{
    if (!ListBox)
        return;
    // The exception is kept so pictures still load, then rethrown to the caller.
    std::exception_ptr failure;
    try {
        PaintUserGraphicInterface(ListBox, ListBox, ItemGraphicElementType, ImageListBoxButtonSetings,
                                  ImageListBoxButtonAction);
    } catch (...) {
        failure = std::current_exception();
    }
    GetAllImage(ListBox, ImageListBoxButtonAction);
    if (failure)
        std::rethrow_exception(failure);
}

void LoadButtonToTabPager(TabPager* Pager, TLocalTable& InputGUISettings, TLocalTable& LocalActionTable)
{
    if (!Pager)
        return;
    std::exception_ptr failure;
    try {
        // Recursive search: nested pagers are made visible and each list box is painted by the
        // kind its name gives; a failure stops painting the rest, but the pager is still shown and
        // its pictures loaded before rethrowing.
        for (QWidget* w : Pager->findChildren<QWidget*>()) {
            if (auto* inner = qobject_cast<TabPager*>(w))
                inner->setVisible(true);
            else if (auto* box = qobject_cast<ImageListBox*>(w))
                PaintUserGraphicInterface(Pager, box, GetItemGraphicElementType(box->objectName()), InputGUISettings,
                                          LocalActionTable);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    Pager->show();
    Pager->update();
    GetAllImage(Pager, LocalActionTable);
    if (failure)
        std::rethrow_exception(failure);
}

void SetUserApplicationGUI(QWidget* AppUserGUI, TLocalTable& InputGUISettings, TLocalTable& LocalActionTable)
{
    if (!AppUserGUI)
        return;
    HideApplicationMenu(AppUserGUI);
    // pop-up list boxes of an earlier painting: freed below
    QStringList popups;
    try {
        // A throw here skips all painting and ends in the catch below, which still loads pictures
        // and shows the menu.
        ValidSettingsUserGraphicInterface(InputGUISettings);
        // The controls are enabled again when the try block ends or throws.
        TEnableControls disabled(LocalActionTable);
        for (QWidget* w : AppUserGUI->findChildren<QWidget*>()) {
            if (auto* pager = qobject_cast<TabPager*>(w)) {
                pager->setVisible(true);
                continue;
            }
            auto* box = qobject_cast<ImageListBox*>(w);
            if (!box)
                continue;
            if (box->objectName().contains(QLatin1String("POPUP"))) {
                popups << box->objectName();
                continue;
            }
            const QString name = box->objectName().toUpper();
            if (name.contains(QLatin1String("APPMENU")) || name.contains(QLatin1String("EXTMENU")))
                PaintUserGraphicInterface(AppUserGUI, box, GetItemGraphicElementType(box->objectName()),
                                          InputGUISettings, LocalActionTable);
        }
        for (const QString& name : popups)
            for (ImageListBox* box : AppUserGUI->findChildren<ImageListBox*>(name))
                delete box;
        HideApplicationSplash(AppUserGUI);
        LoadButtonToTabPager(AppUserGUI->findChild<TabPager*>(QString::fromLatin1(kApplicationPager)), InputGUISettings,
                             LocalActionTable);
    } catch (...) {
        // the window keeps what was painted so far
        db::TraceError("SetUserApplicationGUI");
    }
    // A separate try, so pictures load even after painting failed.
    try {
        GetAllImage(AppUserGUI, LocalActionTable);
    } catch (...) {
        // buttons without pictures still work; the menu is shown all the same
        db::TraceError("SetUserApplicationGUI");
    }
    DisplayApplicationMenu(AppUserGUI);
    // Lets pending events run so the menu is painted before the caller continues.
    QCoreApplication::processEvents();
}

void LoadUserGUI(QWidget* MainForm, int UserIDLogin, TLocalTable& LocalActionTable)
{
    if (!MainForm)
        return;
    // Every failure inside the try is caught, so the cursor is restored after the background
    // picture in each case.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The settings table lives only for this call; the painting reads it before it goes.
    TLocalTable local;
    try {
        DisplayApplicationSplash(MainForm);
        TEnableControls disabled(LocalActionTable);
        LoadUserGUISettings(UserIDLogin, local);
        SetUserAccessToSystem(UserIDLogin, LocalActionTable);
        LoadUserGraphicInterfaceStructure(MainForm, UserIDLogin, LocalActionTable);
        SetUserApplicationGUI(MainForm, local, LocalActionTable);
    } catch (...) {
        // whatever was painted stays
        db::TraceError("LoadUserGUI");
    }
    // Runs after the try, so the background is loaded even when building the menu failed.
    LoadUserImageBackground(UserIDLogin, MainForm->findChild<ImageListBox*>(QString::fromLatin1(kBackground)));
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------------------------
// Button pictures

void GetAllImage(QWidget* UserGUI, TLocalTable& LocalActionTable)
{
    const QList<ImageListBox*> boxes = listBoxesOf(UserGUI);
    // The kind of the first box's name is used for all boxes; uiApp when there are none.
    const TItemGraphicElementType kind =
        boxes.isEmpty() ? uiApp : GetItemGraphicElementType(boxes.first()->objectName());
    // The tags of all items of all boxes, duplicates kept.
    QList<int> tags;
    for (ImageListBox* box : boxes)
        for (int i = 0; i < box->ItemCount(); ++i)
            tags << box->Item(i)->Tag();
    TLocalTable pictures;
    // Outside the try, so a failure loading the picture rows reaches the caller.
    LoadSql(kind, tags, LocalActionTable, pictures);
    try {
        for (ImageListBox* box : boxes)
            LoadImage(pictures, box);
    } catch (...) {
        // ends the loading silently; the pictures loaded so far stay
        db::TraceError("GetAllImage");
    }
}

void LoadImage(TLocalTable& IBQLoadImage, ImageListBox* ItemPicture)
{
    // An empty picture table or one without ITEM_IMAGE leaves the box unchanged.
    if (!ItemPicture || IBQLoadImage.RecordCount() == 0)
        return;
    const int pictureColumn = IBQLoadImage.ColumnIndex(QStringLiteral("ITEM_IMAGE"));
    if (pictureColumn < 0)
        return;
    ItemPicture->BeginUpdate();
    for (int i = 0; i < ItemPicture->ItemCount(); ++i) {
        try {
            ImageListBoxItem* item = ItemPicture->Item(i);
            // An item whose tag has no ITEM_TAG row keeps its current picture.
            const int row = IBQLoadImage.Find({QStringLiteral("ITEM_TAG")}, {item->Tag()});
            if (row >= 0)
                item->LoadPicture(IBQLoadImage.Value(row, pictureColumn).toByteArray());
        } catch (...) {
            // this item keeps its picture
            db::TraceError("LoadImage");
        }
    }
    ItemPicture->EndUpdate();
}

void LoadImageFromDatabase(const QString& ImageCaption, ImageListBox* AppImage, bool ImageSettingsAssigned)
{
    if (!AppImage)
        return;
    // Hidden while loading and shown again in every case, failure included.
    AppImage->hide();
    try {
        if (const std::optional<QByteArray> bytes = AppImageBytes(ImageCaption)) {
            // With image settings assigned the existing items stay and the picture goes into the
            // first one; without picture bytes nothing changes.
            if (!ImageSettingsAssigned)
                makeSinglePicture(AppImage);
            loadFirstPicture(AppImage, *bytes);
        }
    } catch (...) {
        // no picture: the list box is shown as it is
        db::TraceError("LoadImageFromDatabase");
    }
    AppImage->show();
    AppImage->update();
}

void LoadUserImageBackground(int UserLogin, ImageListBox* BackgroundImage)
{
    if (!BackgroundImage)
        return;
    try {
        // Without a stored picture the background box is hidden.
        if (const std::optional<QByteArray> bytes = UserBackgroundImage(UserLogin)) {
            makeSinglePicture(BackgroundImage);
            BackgroundImage->SetTransparent(true);
            loadFirstPicture(BackgroundImage, *bytes);
            // Transparent and raised above its siblings before being shown.
            BackgroundImage->raise();
            BackgroundImage->show();
            BackgroundImage->update();
        } else {
            BackgroundImage->hide();
        }
    } catch (...) {
        // the list box stays as it was
        db::TraceError("LoadUserImageBackground");
    }
    // The whole window is repainted whichever branch ran.
    BackgroundImage->window()->update();
}
