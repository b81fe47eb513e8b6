/*
 * The child popup window. It is placed beside the main popup, level with that popup's selected
 * button, or at the cursor when it takes the main popup's place or no main popup is open. The
 * user's one-popup setting, read in the constructor, decides which. Losing activation closes only
 * the child when the cursor is over the main popup, and both popups otherwise.
 */
#include "console/ui/popup/frmExtendedPopup.h"

#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/popup/PopupLookWidgets.h"
#include "console/ui/popup/PopupWindowTools.h"
#include "console/ui/popup/PopupWindows.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QToolButton>

#include <algorithm>

using namespace PopupWindowTools;

TfrmExtendedPopup::TfrmExtendedPopup(QWidget* Owner)
    : TPopupWindow(QStringLiteral("frmExtendedPopup"), QStringLiteral("ExtPopup"), Owner)
{
    connect(sbClose, &QToolButton::clicked, this, [] { DeleteExtPopupForm(); });
    ShowOnlyOne = IsShowOnePopup(localVisualSettings);
    if (App().frmPopupMain) {
        if (ShowOnlyOne) {
            // The child takes the main popup's place: the main popup is hidden, not released.
            move(App().frmPopupMain->pos());
            App().frmPopupMain->hide();
        } else {
            App().frmPopupMain->DeactivateHandler = false;
        }
    }
}

TfrmExtendedPopup::~TfrmExtendedPopup()
{
    if (App().frmExtendedPopup == this)
        App().frmExtendedPopup = nullptr;
}

void TfrmExtendedPopup::CreateExtPopupMenu(TLocalTable& AQueryButtonData, QObject* AParentForm)
{
    build(AQueryButtonData, AParentForm);
    if (ShowOnlyOne || !App().frmPopupMain)
        move(ChildPopupInPlacePosition(QCursor::pos(), size(), screenSize()));
    else
        move(ChildPopupBesidePosition(App().frmPopupMain->pos(), App().frmPopupMain->size(),
                                      App().frmPopupMain->List->ItemIndex(), App().frmPopupMain->List->ItemHeight(),
                                      App().frmPopupMain->List->ItemVerticalSpacing(),
                                      std::max(SetPopupColumnsCount(localVisualSettings), 1), size(), screenSize()));
    if (IsTransparentBackground())
        SetTransparentPicture(this, List);
    PopupOnScreen(this, List);
}

void TfrmExtendedPopup::deactivated()
{
    // Nothing happens while an edit menu has the handler off, or for a window no longer held as
    // the child popup.
    if (!DeactivateHandler || App().frmExtendedPopup != this)
        return;
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    // With no widget of this application under the cursor, both popups stay open.
    if (!under)
        return;
    if (under->window()->objectName() == QLatin1String("frmPopupMain")) {
        DeleteExtPopupForm();
    } else {
        DeleteExtPopupForm();
        DeleteMainPopupForm();
    }
}

void TfrmExtendedPopup::GetAndExecuteAction()
{
    const ImageListBoxItem* item = List->SelectedItem();
    if (!item)
        return;
    const int row = localQueryData.Find({QStringLiteral("ITEM_TAG")}, {item->Tag()});
    if (row < 0)
        return;
    const QString name = rowText(localQueryData, row, "ACTION_NAME");
    bool ran = false;
    for (QAction* action : popupActions(ParentForm)) {
        if (action->objectName().toUpper() != name.toUpper())
            continue;
        // Both popups are closed before the action runs. Closed after it, their variables could by
        // then hold a popup the action opened. Each window is released only after this event
        // returns.
        DeleteExtPopupForm();
        DeleteMainPopupForm();
        if (runAction(action, this)) {
            ran = true;
            break;
        }
    }
    // Shown when no action has the row's name, compared without case, and also when every matching
    // action raised.
    if (!ran)
        Komunikat(QString(),
                  QStringLiteral("Nie odnaleziono \"akcji\" :") + name +
                      QStringLiteral(" podanej jako parametr wejściowy !"),
                  QStringLiteral("I"), 1);
}
