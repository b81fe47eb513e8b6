/*
 * Builds and runs the button picker. LoadStandardGUISection shows a wait cursor, reads the user's
 * look and the section's standard tags, and fills a throw-away tab pager with them. It then moves
 * that pager's list box onto the dialog and runs the dialog modally, with App().FButtonForm
 * pointing at it only while it exists. A pick goes through acAddButtonToSectionExecute into
 * App().ATabPager's active section and is repainted there with the main window's action table. The
 * picked entry then leaves the picker, and the window is laid out again.
 */
#include "console/ui/menu/UserGUIAddButton.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/menu/UserGUI.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Trace.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

void repaintMainForm()
{
    if (App().MainForm)
        App().MainForm->update();
}

// Qt keeps a stack of override cursors, so this pops every one that is still set, not just the
// latest.
void restoreCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

TUserGUIAddButtonForm::TUserGUIAddButtonForm(TLocalTable& LocalActionTable, QWidget* parent)
    : QDialog(parent), m_actions(LocalActionTable)
{
    setObjectName(QStringLiteral("UserGUIAddButtonForm"));
    resize(640, 200);
    m_layout = new QVBoxLayout(this);
    // Zero margins let the list box, once taken over, fill the whole dialog.
    m_layout->setContentsMargins(0, 0, 0, 0);

    // The pager is only a builder: LoadStandardGUISection fills it, and TakeListBox then moves its
    // list box out and hides it.
    FTabPager = new TabPager(this);
    FTabPager->setObjectName(QStringLiteral("FTabPager"));
    FTabPager->setTabPosition(QTabWidget::North);
    FTabPager->tabBar()->setExpanding(false);
    FTabPager->setCursor(Qt::PointingHandCursor);
    m_layout->addWidget(FTabPager);

    pmAddButton = new QMenu(this);
    pmAddButton->setObjectName(QStringLiteral("pmAddButton"));
    acAddButtonToSection = pmAddButton->addAction(QStringLiteral("Dodaj przycisk do sekcji"));
    acAddButtonToSection->setObjectName(QStringLiteral("acAddButtonToSection"));
    acAddButtonToUserPanel = pmAddButton->addAction(QStringLiteral("Dodaj przycisk do panela użytkownika"));
    acAddButtonToUserPanel->setObjectName(QStringLiteral("acAddButtonToUserPanel"));
    connect(acAddButtonToSection, &QAction::triggered, this, [this] { acAddButtonToSectionExecute(); });
}

void TUserGUIAddButtonForm::TakeListBox(ImageListBox* ListBox)
{
    if (!ListBox)
        return;
    m_listBox = ListBox;
    // The pager leaves the layout before it is hidden, so it keeps no space above the list box.
    m_layout->removeWidget(FTabPager);
    FTabPager->hide();
    ListBox->setParent(this);
    // the menu's painter fixed its height to one row of the menu
    ListBox->setMinimumSize(0, 0);
    ListBox->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_layout->addWidget(ListBox);
    ListBox->show();

    const int footer = ListBox->Footer().Visible ? ListBox->Footer().Height : 0;
    // One row of items plus spacing, footer and a 40-pixel allowance for the frame; for example,
    // spacing 4, item height 60 and a visible 20-pixel footer give 2*4+60+20+40 = 128.
    setMinimumHeight(2 * ListBox->ItemVerticalSpacing() + ListBox->ItemHeight() + footer + 40);
    setMinimumWidth(2 * ListBox->ItemHorizontalSpacing() + ListBox->ItemWidth());
    // Columns are sized before the handlers are cleared and the popup is attached.
    SetOptimalPosition(ListBox);
    // a click in the picker picks, it does not run the button's action
    ClearGraphicElementEvents(ListBox);

    ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox, &QWidget::customContextMenuRequested, this,
            [this, ListBox](const QPoint& Pos) { pmAddButton->popup(ListBox->mapToGlobal(Pos)); });
    connect(ListBox, &ImageListBox::ItemDblClick, this, [this] { acAddButtonToSectionExecute(); });
    // The filter is the only way Esc reaches the dialog while the list box has focus.
    ListBox->installEventFilter(this);
    // Enter picks at once
    SelectUsableItem(0);
}

// For example, with 5 items, deleting the last one calls this with From 4 on 4 items: the first
// loop finds nothing, and the second starts at min(4,4)-1 = 3. A negative From scans from 0, and
// the backward loop does not run.
void TUserGUIAddButtonForm::SelectUsableItem(int From)
{
    if (!m_listBox)
        return;
    const int count = m_listBox->ItemCount();
    auto usable = [this](int i) { return m_listBox->Item(i)->Visible() && m_listBox->Item(i)->Enabled(); };
    // the first usable item from From on, else the last one before it
    for (int i = std::max(0, From); i < count; ++i)
        if (usable(i)) {
            m_listBox->SetItemIndex(i);
            return;
        }
    for (int i = std::min(From, count) - 1; i >= 0; --i)
        if (usable(i)) {
            m_listBox->SetItemIndex(i);
            return;
        }
    m_listBox->SetItemIndex(-1);
}

void TUserGUIAddButtonForm::SetOptimalPosition(ImageListBox* ListBox)
{
    if (!ListBox || m_sizing)
        return;
    // resize() below can re-enter through resizeEvent; the flag turns that inner call away, and
    // TDone clears it on every exit, including an exception.
    m_sizing = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{m_sizing};

    int visible = 0;
    for (int i = 0; i < ListBox->ItemCount(); ++i)
        if (ListBox->Item(i)->Visible())
            ++visible;
    const int hs = ListBox->ItemHorizontalSpacing();
    const int vs = ListBox->ItemVerticalSpacing();
    // The step is at least 1, so the width division below can never divide by zero.
    const int step = std::max(1, ListBox->ItemWidth() + hs);
    const int footer = ListBox->Footer().Visible ? ListBox->Footer().Height : 0;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without any screen the limit is not positive, so both passes run and the window gets one
    // extra column.
    const int limit = (screen ? screen->geometry().height() : 0) - GetTaskBarWindowsHeight();

    // For example, width 640, item width 100 and spacing 8 give a step of 108 and 5 columns. With
    // 12 visible items that is 3 rows and a width of 16+540+13 = 569. Since 569/108 is still 5,
    // the next resize keeps the same layout.
    int columns = std::max(1, width() / step);
    // At most two passes, so the window grows by one column at most, even if the height still
    // reaches the task bar.
    for (int pass = 0; pass < 2; ++pass) {
        ListBox->SetRows(0);
        ListBox->SetColumns(columns);
        const int rows = (visible + columns - 1) / columns;
        const int height = rows * ListBox->ItemHeight() + 4 * vs + footer + 45;
        resize(2 * hs + step * std::min(visible, columns) + 13, height);
        if (height < limit)
            break;
        ++columns;
    }
    ListBox->update();
}

void TUserGUIAddButtonForm::acAddButtonToSectionExecute()
{
    try {
        // The picker's selection; with none, nothing is added, but the picker and the main window
        // are still repainted.
        const ImageListBoxItem* picked = m_listBox ? m_listBox->SelectedItem() : nullptr;
        if (picked) {
            const ImageListBox* menu = GetButtonImageListBox(App().ATabPager);
            // With no button selected in the menu's list box, or no list box at all, the button is
            // appended through AddButtonToSection; otherwise it is inserted at the selected index.
            const int selected = menu ? menu->ItemIndex() : -1;
            const bool added = selected < 0 ? AddButtonToSection(App().ATabPager, 0, picked)
                                            : InsertButtonToSection(App().ATabPager, selected, picked);
            if (added) {
                // The section is repainted with the logged-in user's code and the main window's
                // action table held in m_actions.
                AssignFeaturesImageListBox(GetButtonImageListBox(App().ATabPager), uiApp, Core().Kod_uzytkownika,
                                           m_actions);
                // what the section holds now is no longer offered; the next one is selected
                const int index = m_listBox->ItemIndex();
                m_listBox->DeleteItem(index);
                // The item that moved into the deleted one's place is selected; if it was the
                // last, the one before it is.
                SelectUsableItem(index);
                // Fewer items can need fewer rows, so the window is sized again.
                SetOptimalPosition(m_listBox);
            }
        }
    } catch (...) {
        // the menu keeps what was added; no message
        db::TraceError("TUserGUIAddButtonForm::acAddButtonToSectionExecute");
    }
    // Runs after a failure too, so both windows show what the menu now holds.
    update();
    repaintMainForm();
}

void TUserGUIAddButtonForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // The loader's wait cursor is only released when the modal run ends; popping it here leaves
    // the normal cursor while the picker is open.
    restoreCursor();
}

bool TUserGUIAddButtonForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // the list box keeps every key to itself; Esc still closes the picker
    if (Watched == m_listBox && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        // The dialog is rejected; the buttons already added stay in the menu.
        reject();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TUserGUIAddButtonForm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    // A user resize changes how many columns fit, so the layout is computed again.
    SetOptimalPosition(m_listBox);
}

void LoadStandardGUISection(TAppGUISection Section)
{
    if (App().MainForm)
        LoadStandardGUISection(Section, App().MainForm->LocalActionTable);
}

void LoadStandardGUISection(TAppGUISection Section, TLocalTable& LocalActionTable)
{
    // The TCursor guard pops the cursor on every way out, including the early return and any
    // exception.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TCursor {
        ~TCursor() { restoreCursor(); }
    } cursor;
    repaintMainForm();

    TLocalTable look;
    LoadUserGUISettings(Core().Kod_uzytkownika, look);
    TLocalTable setTagItem;
    ReadStandardSectionTags(Section, setTagItem);
    // No tags: the guard restores the cursor, and no form is built.
    if (setTagItem.RecordCount() == 0)
        return;

    // The form has no parent; the unique_ptr destroys it when this function returns.
    auto form = std::make_unique<TUserGUIAddButtonForm>(LocalActionTable);
    App().FButtonForm = form.get();
    // Declared after the form, so its destructor runs first and the pointer is cleared before the
    // form dies.
    struct TForget {
        ~TForget() { App().FButtonForm = nullptr; }
    } forget;
    CreateAppSectionUserGUI(form->FTabPager, AppGUISectionAsUserString(Section), &setTagItem);
    LoadButtonToTabPager(form->FTabPager, look, LocalActionTable);
    // Page 0 is made active before GetButtonImageListBox is asked for the list box.
    form->FTabPager->SetActivePageIndex(0);
    form->TakeListBox(GetButtonImageListBox(form->FTabPager));
    ExecModal(*form);
}
