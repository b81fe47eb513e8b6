/*
 * The main popup window. It is built from a form's rows for a key, placed at the cursor clear of
 * the task bar, and closed when it loses activation unless a child popup or the edit menu has
 * switched that off. A button runs the form's action of the same name.
 */
#include "console/ui/popup/frmPopupMain.h"

#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/popup/PopupLookWidgets.h"
#include "console/ui/popup/PopupWindowTools.h"
#include "console/ui/popup/PopupWindows.h"

#include <QAction>
#include <QCursor>
#include <QToolButton>

using namespace PopupWindowTools;

TfrmPopupMain::TfrmPopupMain(QWidget* Owner)
    : TPopupWindow(QStringLiteral("frmPopupMain"), QStringLiteral("PopupMain"), Owner)
{
    connect(sbClose, &QToolButton::clicked, this, [] { DeleteMainPopupForm(); });
}

TfrmPopupMain::~TfrmPopupMain()
{
    if (App().frmPopupMain == this)
        App().frmPopupMain = nullptr;
}

void TfrmPopupMain::showEvent(QShowEvent* Event)
{
    // The look is applied on every show, before the base class handles the event.
    SetPopupFormDesign(this, pnlMove, localVisualSettings);
    TPopupWindow::showEvent(Event);
}

void TfrmPopupMain::CreateMainPopupMenu(TLocalTable& AQueryButtonData, QObject* AParentForm)
{
    build(AQueryButtonData, AParentForm);
    move(MainPopupPosition(QCursor::pos(), size(), screenSize(), GetTaskBarWindowsHeight()));
    ShowOnlyOne = IsShowOnePopup(localVisualSettings);
    if (IsTransparentBackground())
        SetTransparentPicture(this, List);
    PopupOnScreen(this, List);
}

void TfrmPopupMain::deactivated()
{
    if (DeactivateHandler && App().frmPopupMain == this)
        DeleteMainPopupForm();
}

void TfrmPopupMain::GetAndExecuteAction()
{
    const QList<QAction*> actions = popupActions(ParentForm);
    const ImageListBoxItem* item = List->SelectedItem();
    // Nothing runs without a selected button or without any form action.
    if (!item || actions.isEmpty())
        return;
    const int row = localQueryData.Find({QStringLiteral("ITEM_TAG")}, {item->Tag()});
    if (row < 0)
        return;
    const QString name = rowText(localQueryData, row, "ACTION_NAME").toUpper();
    const bool children = rowInt(localQueryData, row, "HAS_CHILDREN") != 0;
    // a closed window is released only once this event has returned
    for (QAction* action : actions) {
        if (action->objectName().toUpper() != name)
            continue;
        // A button with children keeps the main popup open, so a child popup can go beside it. Any
        // other button closes it before its action runs.
        if (!children)
            DeleteMainPopupForm();
        // The first action that runs without raising ends the search. If it raised, the next
        // action of the same name is tried.
        if (runAction(action, this))
            return;
    }
}
