/*
 * The edit menu that a right click inside a popup opens: six fixed entries that add, remove or
 * move a button of the edited popup, or only close the menu. PopupType decides whether the main or
 * the child popup is edited. The menu works on that popup's localQueryData and list through
 * pointers taken when it is built, and switches off the popups' deactivation handlers so they stay
 * open while it has the keys. Each entry edits the table and rebuilds the popup with the matching
 * update type; the menu is then released and the popup takes the keys back.
 */
#include "console/ui/popup/frmSettingsPopup.h"

#include "console/core/base/DBFunctions.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/popup/PopupLookWidgets.h"
#include "console/ui/popup/PopupWindowTools.h"
#include "console/ui/popup/PopupWindows.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using namespace PopupWindowTools;

namespace {

// One entry of the edit menu. Its place in kEditEntries is the item index that ExecuteEntry and
// GetUpdatePopupType switch on.
struct TEditEntry {
    const char* Caption;
    const char* Hint;
    const char* Picture;
};
const TEditEntry kEditEntries[] = {
    {"Dodaj nowy przycisk", "Dodanie nowego przycisku do menu", "EXTRA_MENU_BUTTON_ADD"},
    {"Usuń wybrany przycisk", "Usunięcie aktywnego przycisku z menu", "EXTRA_MENU_BUTTON_DROP"},
    {"Przesuń w lewo / do góry", "Zmiana pozycji aktywnego przycisku w lewo / do góry", "EXTRA_MENU_BUTTON_UP"},
    {"Przesuń w prawo / w dół", "Zmiana pozycji aktywnego przycisku w prawo / w dół", "EXTRA_MENU_BUTTON_DN"},
    {"Odśwież widok przycisku", "Odśwież widok przycisku", "EXTRA_MENU_BUTTON_REFRESH"},
    {"Przywróć domyślne przyciski menu", "Przywróć domyślne przyciski menu", "EXTRA_MENU_DEFAULT_RESTORE"},
};

} // namespace

TfrmSettingsPopup::TfrmSettingsPopup(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSettingsPopup"));
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    ExtraPopup = new TPopupListBox(panel);
    ExtraPopup->setObjectName(QStringLiteral("ExtraPopup"));
    ExtraPopup->setCursor(Qt::PointingHandCursor);
    inner->addWidget(ExtraPopup);
    layout->addWidget(panel, 1);
    loadLook(localVisualSettings);
    SetPopupFormDesign(this, nullptr, localVisualSettings);
    // The popups under the menu must stay open when the menu takes the activation from them.
    if (App().frmPopupMain)
        App().frmPopupMain->DeactivateHandler = false;
    if (App().frmExtendedPopup)
        App().frmExtendedPopup->DeactivateHandler = false;
    connect(ExtraPopup, &ImageListBox::ItemMouseEnter, this, [this](int Index) { ExtraPopup->SetItemIndex(Index); });
    connect(ExtraPopup, &ImageListBox::ItemClick, this, [this](int) { ExecuteEntry(); });
    // Keys the list box hands on reach keyPressEvent without modifiers, so Enter and Esc work
    // while the list has the focus.
    connect(ExtraPopup, &ImageListBox::KeyDown, this, [this](int Key, Qt::KeyboardModifiers) {
        QKeyEvent e(QEvent::KeyPress, Key, Qt::NoModifier);
        keyPressEvent(&e);
    });
}

TfrmSettingsPopup::~TfrmSettingsPopup()
{
    if (App().frmSettingsPopup == this)
        App().frmSettingsPopup = nullptr;
}

TPopupWindow* TfrmSettingsPopup::edited() const
{
    if (PopupType == ptMain)
        return App().frmPopupMain;
    return App().frmExtendedPopup;
}

void TfrmSettingsPopup::FreeFormVariables()
{
    // Only the pointers into the edited popup are dropped; its table and list stay with it.
    localData = nullptr;
    localListBox = nullptr;
    localVisualSettings = TLocalTable();
}

void TfrmSettingsPopup::CreateSettingsPopupMenu(TPopupType APopupType)
{
    PopupType = APopupType;
    // Without an edited popup the pointers stay null, and the entries check them before use.
    if (TPopupWindow* popup = edited()) {
        localData = &popup->localQueryData;
        localListBox = popup->List;
        // The button selected when the menu opened; the entries act on it, not on what is selected
        // later.
        ClickedItemIndex = popup->List->ItemIndex();
    }
    try {
        const TPopupButtonLayout layout = SetPopupUserSettings(ExtraPopup, localVisualSettings);
        ExtraPopup->BeginUpdate();
        ExtraPopup->ClearItems();
        int tag = 0;
        for (const TEditEntry& e : kEditEntries) {
            ImageListBoxItem* item = ExtraPopup->AddItem();
            // Tags run from 1 in the order of kEditEntries.
            item->SetTag(++tag);
            item->SetCaption(wrapped(QString::fromUtf8(e.Caption), ExtraPopup->font(), layout));
            item->SetHint(QString::fromUtf8(e.Hint));
            setPicture(item, kExtraMenu, kExtraMenu, QString::fromLatin1(e.Picture));
        }
        const int columns = SetPopupColumnsCount(localVisualSettings);
        ExtraPopup->SetColumns(std::max(columns, 1));
        ExtraPopup->EndUpdate();
        SetFormSize(this, ExtraPopup, layout, columns, borderOf(localVisualSettings), 0);
        move(EditMenuPosition(QCursor::pos(), size(), screenSize()));
    } catch (...) {
        Error();
    }
    // Done even when building raised, so the menu is still shown.
    if (IsTransparentPopup(localVisualSettings))
        SetTransparentPicture(this, ExtraPopup);
    PopupOnScreen(this, ExtraPopup);
}

TUpdatePopup TfrmSettingsPopup::GetUpdatePopupType() const
{
    // Entry 0 gives an insert, 1 a delete, 2 and 3 the moves; the refresh and restore entries fall
    // to an update.
    switch (ExtraPopup->ItemIndex()) {
    case 0:
        return upInsert;
    case 1:
        return upDelete;
    case 2:
        return upMoveUp;
    case 3:
        return upMovevDn;
    default:
        return upUpdate;
    }
}

void TfrmSettingsPopup::ReloadPopupMenu(TLocalTable& APopupData)
{
    TPopupWindow* popup = edited();
    if (!popup)
        return;
    // the deactivation handler stays off: the window manager's focus changes that follow the
    // edit would close the popup at once; a click elsewhere closes it
    popup->ReloadPopupMenu(APopupData, GetUpdatePopupType(), popup->List->ItemIndex());
}

void TfrmSettingsPopup::DropButton(TLocalTable* ADataSet, int AItemTag)
{
    // ITEM_USER 0 takes the button out of the popup and puts it back on the add dialog's list.
    // When no row has the tag, as with -1, nothing is written, but the popup is still rebuilt.
    if (ADataSet && ADataSet->Locate({QStringLiteral("ITEM_TAG")}, {AItemTag})) {
        ADataSet->Edit();
        ADataSet->SetFieldValue(QStringLiteral("ITEM_USER"), 0);
        ADataSet->Post();
    }
    if (ADataSet)
        ReloadPopupMenu(*ADataSet);
}

namespace {

void swapOrders(TLocalTable* Data, int TagA, int TagB)
{
    // For example, tags 7 and 9 with orders 2 and 3 end with orders 3 and 2; the rows themselves
    // stay where they are.
    const int a = Data->Find({QStringLiteral("item_tag")}, {TagA});
    const int b = Data->Find({QStringLiteral("item_tag")}, {TagB});
    // A missing tag raises before any value changes, so the table is never left half swapped.
    if (a < 0 || b < 0)
        throw EPopupError(QStringLiteral("Wystąpił wewnętrzny błąd aplikacji. Przesunięcie przycisku nie powiodło "
                                         "się\r\nJeśli problem będzie się powtarzać przywróć program do ustawień "
                                         "początkowych"));
    const int order = Data->ColumnIndex(QStringLiteral("item_order"));
    const QVariant orderA = Data->Value(a, order);
    Data->SetValue(a, order, Data->Value(b, order));
    Data->SetValue(b, order, orderA);
}

const QString kNoData = QStringLiteral("E1002(LeftButton): Nie udało się odnaleźć danych menu podręcznego");

} // namespace

// the menu is shown again whether the swap went through or not
void TfrmSettingsPopup::SwapButtons(int Index, int Neighbour)
{
    // The tags are read from the popup's list as it is shown, so both indexes must be valid items;
    // the move functions check this before calling.
    const int tag = localListBox->Item(Index)->Tag();
    const int other = localListBox->Item(Neighbour)->Tag();
    if (!localData)
        throw EPopupError(kNoData);
    // The popup is rebuilt on failure too, and the error then goes on to ExecuteEntry, which shows
    // it.
    try {
        swapOrders(localData, tag, other);
    } catch (...) {
        ReloadPopupMenu(*localData);
        throw;
    }
    ReloadPopupMenu(*localData);
}

void TfrmSettingsPopup::MoveButtonToLeft()
{
    // The first button cannot move left.
    if (ClickedItemIndex <= 0 || !localListBox)
        return;
    SwapButtons(ClickedItemIndex, ClickedItemIndex - 1);
}

void TfrmSettingsPopup::MoveButtonToRight()
{
    // For example, with 5 buttons index 4 is the last and stays, while index 3 swaps with 4.
    if (!localListBox || ClickedItemIndex < 0 || ClickedItemIndex >= localListBox->ItemCount() - 1)
        return;
    SwapButtons(ClickedItemIndex, ClickedItemIndex + 1);
}

void TfrmSettingsPopup::ExecuteEntry()
{
    const int entry = ExtraPopup->ItemIndex();
    if (entry < 0)
        return;
    // The menu's own handler goes off first: the add dialog or an error box takes the activation,
    // and that would otherwise release the menu while the entry is still running.
    DeactivateHandler = false;
    // An entry may destroy this window while it runs; the guarded pointer shows whether it is
    // gone.
    QPointer<TfrmSettingsPopup> self(this);
    try {
        switch (entry) {
        case 0: {
            // The menu is hidden, not released, while the dialog runs modal; it closes after the
            // dialog returns.
            hide();
            App().frmPopupAddButton = new TfrmPopupAddButton(popupParent());
            QPointer<TfrmPopupAddButton> dialog(App().frmPopupAddButton);
            dialog->CreateAddButtonForm(localData, ClickedItemIndex);
            ExecModal(*dialog);
            // If the dialog was already destroyed, the guarded pointer is null and the delete does
            // nothing.
            delete dialog.data();
            break;
        }
        case 1:
            if (localListBox && localListBox->Item(ClickedItemIndex))
                DropButton(localData, localListBox->Item(ClickedItemIndex)->Tag());
            else
                DropButton(localData, -1);
            break;
        case 2:
            MoveButtonToLeft();
            break;
        case 3:
            MoveButtonToRight();
            break;
        default:
            // offered, but they only close the menu
            break;
        }
    } catch (const std::exception& E) {
        ErrorBox(QString::fromUtf8(E.what()));
    }
    if (!self)
        return;
    // A menu that another has replaced in the variable while the entry ran only releases itself.
    if (App().frmSettingsPopup != self) {
        self->deleteLater();
        return;
    }
    // The menu is released through its variable, and the edited popup takes the keys back.
    DeleteExtraPopupForm();
    activateEdited();
}

// The edited popup takes the keys back, so that a click elsewhere deactivates and closes it.
void TfrmSettingsPopup::activateEdited() const
{
    TPopupWindow* popup = edited();
    if (!popup || !popup->isVisible())
        return;
    popup->raise();
    popup->activateWindow();
    popup->List->setFocus();
}

bool TfrmSettingsPopup::event(QEvent* Event)
{
    // Losing activation releases the menu. Moving to the main or child popup keeps those open, and
    // anything else closes them too.
    if (Event->type() == QEvent::WindowDeactivate && DeactivateHandler && App().frmSettingsPopup == this) {
        QWidget* under = QApplication::widgetAt(QCursor::pos());
        // With no widget of this application under the cursor, nothing closes.
        if (under) {
            const QString form = under->window()->objectName();
            DeleteExtraPopupForm();
            if (form != QLatin1String("frmExtendedPopup") && form != QLatin1String("frmPopupMain")) {
                DeleteExtPopupForm();
                DeleteMainPopupForm();
            }
        }
    }
    return QWidget::event(Event);
}

void TfrmSettingsPopup::keyPressEvent(QKeyEvent* Event)
{
    // Esc closes only the menu and gives the keys back to the popup it edits.
    if (Event->key() == Qt::Key_Escape) {
        DeleteExtraPopupForm();
        activateEdited();
    } else if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)
        ExecuteEntry();
    else
        QWidget::keyPressEvent(Event);
}
