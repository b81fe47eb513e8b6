/*
 * Routes mouse presses on attached controls into popup handling. Attach installs one shared filter
 * object on a control, or on a grid's viewport, and the filter passes each press and its button to
 * OnMouseDown, mapping a viewport back to its grid. A left press hides the main window's expand
 * menus. A right press finds the control's name and window and hands openMain a callback that sets
 * focus and hides the expand menus. The filter never consumes the press, so the control still
 * handles it.
 */
#include "console/ui/popup/PopupActionEvents.h"

#include "console/core/base/DBFunctions.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/popup/PopupWindowTools.h"
#include "console/ui/popup/PopupWindows.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>

using namespace PopupWindowTools;

void TPopupActionEvents::OnMouseDown(QObject* Sender, Qt::MouseButton Button)
{
    // Exceptions stop here and go to Error(), because this runs inside a Qt event filter and must
    // not throw into the event loop.
    try {
        if (Button == Qt::LeftButton) {
            HideAllExpandMenuApp(popupOwner());
            return;
        }
        if (Button != Qt::RightButton)
            return;
        const QString key = GetControlName(Sender);
        auto* widget = qobject_cast<QWidget*>(Sender);
        QWidget* form = widget ? widget->window() : nullptr;
        if (!form)
            return;
        openMain(form, key, [&] {
            auto* box = qobject_cast<ImageListBox*>(Sender);
            if (!(box && key == QLatin1String("AAA_MAIN_FORM_EXP_MENU"))) {
                if (box)
                    box->setFocus();
                HideAllExpandMenuApp(popupOwner());
            }
            // Only the TabFocus bit is taken out of the pager's focus policy, so any click focus
            // it had is kept.
            if (key == QLatin1String("APP_GUI_TAB_PAGER") || key == QStringLiteral("APPTAB__MENU_UŻYTKOWNIKA_"))
                widget->setFocusPolicy(Qt::FocusPolicy(widget->focusPolicy() & ~Qt::TabFocus));
        });
    } catch (...) {
        Error();
    }
}

namespace {

class TPopupMouseFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::MouseButtonPress) {
            QObject* sender = Watched;
            // a grid's clicks land on its viewport
            if (auto* view = qobject_cast<QAbstractItemView*>(Watched->parent()); view && view->viewport() == Watched)
                sender = view;
            TPopupActionEvents::OnMouseDown(sender, static_cast<QMouseEvent*>(Event)->button());
        }
        return false;
    }
};

} // namespace

void TPopupActionEvents::Attach(QWidget* Control)
{
    // Created once for all controls, and owned by the application object.
    static TPopupMouseFilter* filter = new TPopupMouseFilter(qApp);
    if (auto* view = qobject_cast<QAbstractItemView*>(Control))
        view->viewport()->installEventFilter(filter);
    else
        Control->installEventFilter(filter);
}
