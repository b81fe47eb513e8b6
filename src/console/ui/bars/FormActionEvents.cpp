#include "console/ui/bars/FormActionEvents.h"

#include "console/core/base/DBFunctions.h"
#include "console/ui/bars/FormGUIWidgets.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"
#include "db/Trace.h"

#include <QApplication>

namespace {

const char* const kAttached = "formActionEventsAttached";

TFormActionEvents::TPopupHandler& popupHandler()
{
    static TFormActionEvents::TPopupHandler handler;
    return handler;
}

} // namespace

void TFormActionEvents::Attach(ImageListBox* Box)
{
    if (!Box || Box->property(kAttached).toBool())
        return;
    Box->setProperty(kAttached, true);
    QObject::connect(Box, &ImageListBox::Click, Box, [Box] { OnImageListBoxClick(Box); });
    QObject::connect(Box, &ImageListBox::ItemMouseDown, Box,
                     [Box](int Index, Qt::MouseButton) { OnImageListBoxItemMouseDown(Box, Index); });
    QObject::connect(Box, &ImageListBox::ItemMouseEnter, Box,
                     [Box](int Index) { OnImageListBoxItemMouseEnter(Box, Index); });
}

void TFormActionEvents::OnImageListBoxClick(ImageListBox* Sender)
{
    try {
        if (!Sender || !Sender->isVisible())
            return;
        QWidget* form = Sender->window();
        if (form && form != Sender && QApplication::activeWindow() == form)
            Sender->setFocus();
    } catch (...) {
        // nothing may leave a handler of the event loop; a click without focus loses nothing
        db::TraceError("TFormActionEvents::OnImageListBoxClick");
    }
}

void TFormActionEvents::OnImageListBoxItemMouseDown(ImageListBox* Sender, int ItemIndex)
{
    try {
        if (!Sender || !MouseLeftButtonPressed())
            return;
        Sender->SetItemIndex(ItemIndex);
        TActionList* actions = GetFormAction(Sender);
        if (!actions)
            return;
        TLocalTable* table = GetLocalActionTable(Sender);
        if (!table)
            return;
        FormActionExecute(*table, actions, Sender);
    } catch (...) {
        // nothing may leave a handler of the event loop; a failing action has shown its own error
        db::TraceError("TFormActionEvents::OnImageListBoxItemMouseDown");
    }
}

void TFormActionEvents::OnImageListBoxItemMouseEnter(ImageListBox* Sender, int ItemIndex)
{
    try {
        if (Sender)
            Sender->SetItemIndex(ItemIndex);
    } catch (...) {
        // nothing may leave a handler of the event loop; the highlight only follows the mouse
        db::TraceError("TFormActionEvents::OnImageListBoxItemMouseEnter");
    }
}

void TFormActionEvents::OnMouseDown(QWidget* Sender, Qt::MouseButton Button)
{
    try {
        if (Button == Qt::LeftButton) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<TMainForm*>(top))
                    HideAllExpandMenuApp(top);
            return;
        }
        if (Button != Qt::RightButton || !Sender)
            return;
        const QString key = GetFormControlName(Sender);
        if (key.isEmpty() || !popupHandler())
            return;
        popupHandler()(Sender->window(), key);
    } catch (...) {
        // nothing may leave a handler of the event loop; no popup is all a failure costs
        db::TraceError("TFormActionEvents::OnMouseDown");
    }
}

void TFormActionEvents::OnMouseActivate(QWidget* Sender, Qt::MouseButton Button)
{
    OnMouseDown(Sender, Button);
}

void TFormActionEvents::SetPopupHandler(TPopupHandler Handler)
{
    popupHandler() = std::move(Handler);
}
