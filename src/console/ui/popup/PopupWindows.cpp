/*
 * Opens and closes the popup windows that the application keeps in its frmPopupMain,
 * frmExtendedPopup and frmSettingsPopup variables. The variable is cleared before the window goes,
 * so the window's destructor, its deactivation handler or a second call finds nothing left to
 * close. ShowPopupMenu and ShowExtendedMenu read the form's rows for a key and make a new window
 * over the current main or modal window, replacing any earlier one of the same kind. An event
 * filter for the whole application calls HidePopupMenu on a press outside the popups.
 */
#include "console/ui/popup/PopupWindows.h"

#include "console/core/base/DBFunctions.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/popup/PopupWindowTools.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>

using namespace PopupWindowTools;

// ---------------------------------------------------------------------------------------------
// Opening and closing

void DeleteMainPopupForm()
{
    if (TfrmPopupMain* w = App().frmPopupMain) {
        App().frmPopupMain = nullptr;
        w->FreeFormVariables();
        releaseLater(w);
    }
}

void DeleteExtPopupForm()
{
    if (TfrmExtendedPopup* w = App().frmExtendedPopup) {
        App().frmExtendedPopup = nullptr;
        w->FreeFormVariables();
        releaseLater(w);
    }
}

void DeleteExtraPopupForm()
{
    if (TfrmSettingsPopup* w = App().frmSettingsPopup) {
        App().frmSettingsPopup = nullptr;
        w->FreeFormVariables();
        releaseLater(w);
    }
}

void HidePopupMenu(QObject*)
{
    DeleteExtPopupForm();
    DeleteExtraPopupForm();
    DeleteMainPopupForm();
    if (QWidget* owner = popupOwner())
        owner->update();
}

namespace {

// A press in a console window that is none of the popups' own closes them. It does not wait
// for the deactivation, which the window manager tells late and at its own choosing.
class TClickElsewhere : public QObject {
public:
    using QObject::QObject;

protected:
    // Only presses on widgets count, and only while a main or child popup is open. The filter
    // always returns false, so the press still reaches its widget once the popups are closed.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // the press as it comes, not again as it goes on to the parents of a widget that let it
        // pass (a popup may have opened meanwhile)
        if (Event->type() != QEvent::MouseButtonPress || !Event->spontaneous() || !Watched->isWidgetType() ||
            (!App().frmPopupMain && !App().frmExtendedPopup))
            return false;
        // The add-button dialog counts as the popups' own, so a press in it leaves the popup it
        // adds to open.
        static const QStringList own = {QStringLiteral("frmPopupMain"), QStringLiteral("frmExtendedPopup"),
                                        QStringLiteral("frmSettingsPopup"), QStringLiteral("frmPopupAddButton")};
        if (!own.contains(static_cast<QWidget*>(Watched)->window()->objectName()))
            HidePopupMenu();
        return false;
    }
};

} // namespace

void CloseOnClickElsewhere()
{
    // While the filter lives, later calls return at once, so one filter serves the whole
    // application; once it is deleted the QPointer is null and a new one is installed.
    static QPointer<TClickElsewhere> filter;
    if (filter || !qApp)
        return;
    filter = new TClickElsewhere(qApp);
    qApp->installEventFilter(filter);
}

bool MouseRightButtonPressed()
{
    // Reads the button state at the moment of the call, not from an event.
    return QGuiApplication::mouseButtons() & Qt::RightButton;
}

QString GetControlName(QObject* Sender)
{
    auto* widget = qobject_cast<QWidget*>(Sender);
    // Image list boxes, tab pagers and pages, item views and top-level windows give the key of
    // their object name. Any other class, or a null Sender, gets a message naming the class and an
    // empty result.
    if (qobject_cast<ImageListBox*>(Sender) || qobject_cast<TabPager*>(Sender) || qobject_cast<TabPage*>(Sender) ||
        qobject_cast<QAbstractItemView*>(Sender) || (widget && widget->isWindow()))
        return PopupKeyOfName(Sender->objectName());
    Komunikat(QString(),
              QStringLiteral("Nie obsłużona w funkcji GetControlName(Sender:TObject) klasa : ") +
                  QString::fromLatin1(Sender ? Sender->metaObject()->className() : "nil"),
              QStringLiteral("I"), 1);
    return QString();
}

void ShowPopupMenu(QObject* ParentForm, const QString& ControlName)
{
    try {
        // With no rows for the key openMain returns before releasing anything, so an open main
        // popup stays.
        openMain(ParentForm, ControlName, {});
    } catch (...) {
        Error();
    }
}

void ShowExtendedMenu(QObject* ParentForm, const QString& ControlName)
{
    try {
        // With both popups shown, the main popup must not close when the new child takes the
        // activation. In the one-popup mode the child's constructor hides it instead.
        if (App().frmPopupMain && !App().frmPopupMain->ShowOnlyOne)
            App().frmPopupMain->DeactivateHandler = false;
        TLocalTable query;
        if (!GetPopupDataItems(ParentForm, ControlName, query))
            return;
        DeleteExtPopupForm();
        App().frmExtendedPopup = new TfrmExtendedPopup(popupParent());
        App().frmExtendedPopup->CreateExtPopupMenu(query, ParentForm);
    } catch (...) {
        Error();
    }
}

namespace {

// The item texts of a form's image list boxes, for the control check.
QStringList imageListBoxTexts(const QObject* Form)
{
    QStringList texts;
    for (const ImageListBox* box : Form->findChildren<ImageListBox*>())
        for (int i = 0; i < box->ItemCount(); ++i)
            texts << box->Item(i)->FileName();
    return texts;
}

// Runs at static initialisation and hands the popup core the function that lists the item file
// names of a form's image list boxes.
const bool g_itemTextsSet = [] {
    SetPopupItemTexts(imageListBoxTexts);
    return true;
}();

} // namespace
