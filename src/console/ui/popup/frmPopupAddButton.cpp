/*
 * A dialog that lists the rows of an edited popup's table whose ITEM_USER is 0, meaning the
 * buttons taken out of the popup. A double click or Enter sets the row's ITEM_USER to 1 and
 * rebuilds the popup being edited. The table belongs to that popup and is held only by pointer:
 * CreateAddButtonForm sets it and closing drops it. The dialog places itself beside the visible
 * popups so that those stay-on-top windows do not cover it.
 */
#include "console/ui/popup/frmPopupAddButton.h"

#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/popup/PopupLookWidgets.h"
#include "console/ui/popup/PopupWindowTools.h"
#include "console/ui/popup/PopupWindows.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

using namespace PopupWindowTools;

TfrmPopupAddButton::TfrmPopupAddButton(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmPopupAddButton"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PopupButtons = new TPopupListBox(this);
    PopupButtons->setObjectName(QStringLiteral("PopupButtons"));
    PopupButtons->SetHandsOnUnusedKeys(true);
    layout->addWidget(PopupButtons);
    // over the popups, which stay on top themselves
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(195, 228);
    // Centred on the owner until place() moves it once the list has its size.
    if (Owner)
        move(Owner->geometry().center() - rect().center());
    connect(PopupButtons, &ImageListBox::ItemDblClick, this, &TfrmPopupAddButton::AddButton);
}

TfrmPopupAddButton::~TfrmPopupAddButton()
{
    if (App().frmPopupAddButton == this)
        App().frmPopupAddButton = nullptr;
}

void TfrmPopupAddButton::CreateAddButtonForm(TLocalTable* AData, int AItemIndex)
{
    Q_UNUSED(AItemIndex); // the buttons are listed whatever was selected
    localPopupData = AData;
    LoadPopupButtons();
}

void TfrmPopupAddButton::LoadPopupButtons()
{
    loadLook(localVisualSettings);
    const TPopupButtonLayout layout = SetPopupUserSettings(PopupButtons, localVisualSettings);
    // The list stays hidden while it is refilled and the window is sized, and is shown again after
    // the move.
    PopupButtons->hide();
    const int columns = SetPopupColumnsCount(localVisualSettings);
    PopupButtons->SetColumns(std::max(columns, 1));
    PopupButtons->ClearItems();
    if (localPopupData)
        for (int r = 0; r < localPopupData->RecordCount(); ++r) {
            // Rows already shown in the popup (ITEM_USER not 0) are left out.
            if (rowInt(*localPopupData, r, "ITEM_USER") != 0)
                continue;
            ImageListBoxItem* item = PopupButtons->AddItem();
            item->SetTag(rowInt(*localPopupData, r, "ITEM_TAG"));
            item->SetCaption(wrapped(rowText(*localPopupData, r, "ITEM_CAPTION"), PopupButtons->font(), layout));
            item->SetHint(rowText(*localPopupData, r, "ITEM_HINT"));
            setPicture(item, rowText(*localPopupData, r, "PARENT_FORM"), QString(),
                       rowText(*localPopupData, r, "ACTION_NAME"));
        }
    // With nothing to add, one disabled entry says so. AddButton ignores disabled items, so Enter
    // or a double click on it does nothing.
    if (PopupButtons->ItemCount() == 0) {
        ImageListBoxItem* item = PopupButtons->AddItem();
        item->SetCaption(wrapped(QStringLiteral("Brak przycisków do dodania"), PopupButtons->font(), layout));
        item->SetHint(QStringLiteral("Brak przycisków możliwych do dodania"));
        setPicture(item, kExtraMenu, kExtraMenu, QStringLiteral("EXTRA_MENU_BUTTON_NONE"));
        item->SetEnabled(false);
    }
    SetFormSize(this, PopupButtons, layout, columns, 0, 40);
    place();
    PopupButtons->show();
    // Enter adds at once: the first button that can be added is selected and has the keys
    for (int i = 0; i < PopupButtons->ItemCount(); ++i)
        if (PopupButtons->Item(i)->Enabled()) {
            PopupButtons->SetItemIndex(i);
            break;
        }
    PopupButtons->setFocus();
}

void TfrmPopupAddButton::place()
{
    // the popups stay on top: the dialog goes beside them, not under them
    QRect popups;
    // The union of the visible popups, main and child. It stays an invalid rectangle when neither
    // is shown.
    for (const QWidget* popup :
         {static_cast<QWidget*>(App().frmPopupMain), static_cast<QWidget*>(App().frmExtendedPopup)})
        if (popup && popup->isVisible())
            popups = popups.united(popup->frameGeometry());
    const QScreen* screen = popups.isValid() ? QGuiApplication::screenAt(popups.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no popup shown, or no screen found, the dialog is placed by the screen size alone.
    if (!popups.isValid() || !screen) {
        move(AddButtonPosition(size(), screenSize()));
        return;
    }
    // the frame the window manager adds, as the main window has it
    QSize frame = size();
    // For example, a main window of 1000x700 inside a 1010x735 frame adds 10x35, so the dialog is
    // placed by the size it will take on screen.
    if (const QWidget* main = ApplicationMainWindow(); main && main->isVisible())
        frame += main->frameGeometry().size() - main->size();
    move(AddButtonBesidePosition(frame, popups, screen->availableGeometry()));
}

void TfrmPopupAddButton::keyPressEvent(QKeyEvent* Event)
{
    // Enter adds the selected button as a double click does; Esc closes as in any dialog
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        AddButton(PopupButtons->ItemIndex());
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TfrmPopupAddButton::AddButton(int Index)
{
    const ImageListBoxItem* item = PopupButtons->Item(Index);
    if (!item || !item->Enabled() || !localPopupData)
        return;
    // Locate makes the matching row current; FieldByName, Edit and SetFieldValue below work on
    // that row.
    if (!localPopupData->Locate({QStringLiteral("ITEM_TAG")}, {item->Tag()}))
        return;
    // A row already shown is not added twice.
    if (localPopupData->FieldByName(QStringLiteral("ITEM_USER")).toInt() != 0)
        return;
    localPopupData->Edit();
    localPopupData->SetFieldValue(QStringLiteral("ITEM_USER"), 1);
    localPopupData->Post();
    // The edited popup is the one the open edit menu was made for; without a menu it is the child
    // popup when one is open, and otherwise the main popup.
    const TPopupType type =
        App().frmSettingsPopup ? App().frmSettingsPopup->PopupType : (App().frmExtendedPopup ? ptExended : ptMain);
    TPopupWindow* popup = type == ptMain ? static_cast<TPopupWindow*>(App().frmPopupMain) : App().frmExtendedPopup;
    // The popup is rebuilt from the table as an insert and keeps its current selection.
    if (popup)
        popup->ReloadPopupMenu(*localPopupData, upInsert, popup->List->ItemIndex());
}

void TfrmPopupAddButton::closeEvent(QCloseEvent* Event)
{
    // After closing, AddButton no longer writes to the popup's table, which may be released
    // meanwhile.
    localPopupData = nullptr;
    QDialog::closeEvent(Event);
}
