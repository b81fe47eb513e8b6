/*
 * Builds and runs one popup menu window: a frameless tool window with a move bar and close button
 * above a TPopupListBox. The look record is loaded at construction and styles the window. build
 * keeps the button rows and fills the list through fill; ReloadPopupMenu refills it in place and
 * saves the rows. Hovering selects an item, a left click or Enter runs its action, a right click
 * opens the settings popup, Escape closes the window, and dragging the bar moves it.
 */
#include "console/ui/popup/PopupWindow.h"

#include "console/ui/main/ConsoleApp.h"
#include "console/ui/popup/PopupLookWidgets.h"
#include "console/ui/popup/PopupWindowTools.h"
#include "console/ui/popup/PopupWindows.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

using namespace PopupWindowTools;

TPopupWindow::TPopupWindow(const QString& Name, const QString& ListName, QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(Name);
    // The window is activated when shown, so the popup gets the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    pnlMove = new QWidget(this);
    pnlMove->setObjectName(QStringLiteral("pnlMove"));
    pnlMove->setCursor(Qt::SizeAllCursor);
    // Presses and moves on the bar come to eventFilter, which handles dragging.
    pnlMove->installEventFilter(this);
    auto* bar = new QHBoxLayout(pnlMove);
    bar->setContentsMargins(0, 0, 2, 0);
    bar->addStretch();
    sbClose = new QToolButton(pnlMove);
    sbClose->setObjectName(QStringLiteral("sbClose"));
    sbClose->setText(QStringLiteral("×"));
    sbClose->setAutoRaise(true);
    sbClose->setToolTip(QStringLiteral("Ukryj menu podręczne"));
    sbClose->setFixedSize(16, 16);
    bar->addWidget(sbClose);
    layout->addWidget(pnlMove);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlPopup"));
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    List = new TPopupListBox(panel);
    List->setObjectName(ListName);
    List->setCursor(Qt::PointingHandCursor);
    List->SetShowHint(true);
    inner->addWidget(List);
    // Stretch 1 lets the list take the height left below the bar.
    layout->addWidget(panel, 1);

    // The look is loaded before it styles the window; fill reads it again later.
    loadLook(localVisualSettings);
    SetPopupFormDesign(this, pnlMove, localVisualSettings);
    CloseOnClickElsewhere();

    connect(List, &ImageListBox::ItemMouseEnter, this, [this](int Index) { List->SetItemIndex(Index); });
    connect(List, &ImageListBox::ItemMouseDown, this, [this](int, Qt::MouseButton Button) {
        if (Button == Qt::LeftButton)
            GetAndExecuteAction();
    });
    connect(List, &ImageListBox::MouseDown, this, [this](Qt::MouseButton Button, const QPoint&) {
        if (Button == Qt::RightButton)
            openEditMenu();
    });
    // Keys pressed in the list box are routed here with no modifiers, so Escape and Enter work
    // while the list has focus.
    connect(List, &ImageListBox::KeyDown, this, [this](int Key, Qt::KeyboardModifiers) {
        QKeyEvent e(QEvent::KeyPress, Key, Qt::NoModifier);
        keyPressEvent(&e);
    });
}

void TPopupWindow::FreeFormVariables()
{
    ParentForm = nullptr;
    localQueryData = TLocalTable();
    localVisualSettings = TLocalTable();
}

void TPopupWindow::fill(TLocalTable& Rows)
{
    // The look is applied first because the items' wrapped captions use the font and layout it
    // sets on the list box.
    Layout = SetPopupUserSettings(List, localVisualSettings);
    List->ClearItems();
    AddButtonsToListBox(List, Rows, Layout, List->font());
    const int columns = SetPopupColumnsCount(localVisualSettings);
    // The list box gets at least one column.
    List->SetColumns(std::max(columns, 1));
    SetFormSize(this, List, Layout, columns, borderOf(localVisualSettings), POPUP_MOVE_PANEL_HEIGHT);
}

void TPopupWindow::build(TLocalTable& AQueryButtonData, QObject* AParentForm)
{
    ParentForm = AParentForm;
    ParentControlName = AQueryButtonData.FieldByName(QStringLiteral("CONTROL")).toString();
    localQueryData = AQueryButtonData;
    List->BeginUpdate();
    fill(localQueryData);
    List->EndUpdate();
}

// Rebuilt in place: hidden and shown again, the window would lose the keys to the window
// manager, and the loss, told later, would close it.
void TPopupWindow::ReloadPopupMenu(TLocalTable& APopupData, TUpdatePopup UpdatePopup, int itemindex)
{
    List->BeginUpdate();
    try {
        fill(APopupData);
        // The background is grabbed again, because the window may have changed size.
        if (IsTransparentBackground())
            SetTransparentPicture(this, List);
        SavePopupRecords(APopupData);
        RefreshParentFormPopupData(ParentForm, &APopupData);
    } catch (...) {
        List->EndUpdate();
        List->SetItemIndex(SetPopupItemIndex(UpdatePopup, itemindex));
        show();
        throw;
    }
    List->EndUpdate();
    List->SetItemIndex(SetPopupItemIndex(UpdatePopup, itemindex));
    show();
}

bool TPopupWindow::event(QEvent* Event)
{
    // Deactivation is reported through deactivated() and still passed on to the base handler.
    if (Event->type() == QEvent::WindowDeactivate)
        deactivated();
    return QWidget::event(Event);
}

void TPopupWindow::keyPressEvent(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_Escape:
        // the parent of a child popup stays open only for the child: it goes with it
        if (popupType() != ptMain)
            DeleteExtPopupForm();
        DeleteMainPopupForm();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (List->SelectedItem())
            GetAndExecuteAction();
        return;
    default:
        QWidget::keyPressEvent(Event);
    }
}

bool TPopupWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != pnlMove)
        return QWidget::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(Event);
        if (e->button() != Qt::LeftButton)
            break;
        // A window-manager move returns true; the mouse is followed by hand only when that move is
        // refused.
        m_following = !(windowHandle() && windowHandle()->startSystemMove());
        // For example, a press at global (500, 300) with the window at (450, 280) keeps (50, 20);
        // a move to (600, 400) then puts the window at (550, 380).
        m_dragFrom = e->globalPosition().toPoint() - pos();
        // With a system move the background is grabbed at the press; a drag by hand grabs it at
        // the release, once the window is in place.
        if (!m_following && IsTransparentBackground())
            SetTransparentPicture(this, List);
        // The press is consumed, so the bar does nothing else with it.
        return true;
    }
    case QEvent::MouseMove:
        if (m_following) {
            move(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint() - m_dragFrom);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_following) {
            m_following = false;
            if (IsTransparentBackground())
                SetTransparentPicture(this, List);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TPopupWindow::openEditMenu()
{
    // Any other extra popup is closed first, then the settings popup is created for this popup's
    // type.
    DeleteExtraPopupForm();
    App().frmSettingsPopup = new TfrmSettingsPopup(popupParent());
    App().frmSettingsPopup->CreateSettingsPopupMenu(popupType());
}
