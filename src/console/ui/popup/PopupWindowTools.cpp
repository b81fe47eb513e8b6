#include "console/ui/popup/PopupWindowTools.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/popup/PopupGUI.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/popup/PopupLookWidgets.h"
#include "console/ui/popup/PopupWindows.h"
#include "console/ui/widgets/ImageListBox.h"
#include "db/Trace.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

namespace {

QObject* g_sender = nullptr;

} // namespace

namespace PopupWindowTools {

// The popups belong to the application's main window when there is one.
QWidget* popupOwner()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MainForm"))
            return w;
    return nullptr;
}

// The window a new popup window is made for: the main window, or the modal window open over it.
// A popup of a window that a modal one blocks would take neither the mouse nor the keys. The
// popups go when that modal window closes, since it takes its own windows with it.
QWidget* popupParent()
{
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!modal)
        return popupOwner();
    const char* const hooked = "popupsCloseWithIt";
    if (!modal->property(hooked).toBool()) {
        modal->setProperty(hooked, true);
        QObject::connect(modal, &QDialog::finished, modal, [] { HidePopupMenu(); });
    }
    return modal;
}

QSize screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(800, 600);
}

int borderOf(const TLocalTable& Look)
{
    return PopupIntValue(Look, QStringLiteral("POPUP_BORDER_SIZE"));
}

// The user's look: loaded, with a default row written when there is none, validated.
void loadLook(TLocalTable& Look)
{
    try {
        LoadPopupSettings(Look);
    } catch (...) {
        Error();
        if (Look.Columns().isEmpty())
            Look = TLocalTable(QList<TLocalColumn>());
        SetDefaultPopupSettings(Look, Core().Kod_uzytkownika);
        ValidatePopupSettings(Look);
    }
}

void setPicture(ImageListBoxItem* Item, const QString& Form, const QString& Control, const QString& Action)
{
    try {
        const QByteArray bytes = GetPopupIconAsStream(Form, Control, Action);
        if (!bytes.isEmpty())
            Item->LoadPicture(bytes);
    } catch (...) {
        // a button without its picture still works
        db::TraceError("setPicture");
    }
}

QString wrapped(const QString& Caption, const QFont& Font, const TPopupButtonLayout& Layout)
{
    const QFontMetrics metrics(Font);
    // a point-size font's height is negative: the lines are counted on its pixel size
    const QString html =
        SetCustomButtonCaption([&](const QString& s) { return metrics.horizontalAdvance(s); },
                               -QFontInfo(Font).pixelSize(), Layout.CaptionWidth, Layout.CaptionHeight, Caption);
    return PopupCaptionText(html);
}

// The actions a form offers its popups: the children of its "PopupActionList".
QList<QAction*> popupActions(QObject* Form)
{
    if (!Form)
        return {};
    QObject* list = Form->findChild<QObject*>(QStringLiteral("PopupActionList"));
    if (!list)
        return {};
    return list->findChildren<QAction*>(Qt::FindDirectChildrenOnly);
}

QString rowText(const TLocalTable& Rows, int Row, const char* Column)
{
    const int c = Rows.ColumnIndex(QString::fromLatin1(Column));
    return c < 0 ? QString() : Rows.Value(Row, c).toString();
}

int rowInt(const TLocalTable& Rows, int Row, const char* Column)
{
    const int c = Rows.ColumnIndex(QString::fromLatin1(Column));
    return c < 0 ? 0 : Rows.Value(Row, c).toInt();
}

// Runs the action with the popup as the sender; false when it raised.
bool runAction(QAction* Action, QObject* Popup)
{
    QObject* previous = g_sender;
    g_sender = Popup;
    bool ok = true;
    try {
        Action->trigger();
    } catch (...) {
        db::TraceError("runAction");
        ok = false;
    }
    g_sender = previous;
    return ok;
}

void releaseLater(QWidget* Window)
{
    Window->hide();
    Window->deleteLater();
}

// Builds and shows a main popup for the form's rows of the key; false when there are none.
bool openMain(QObject* ParentForm, const QString& ControlName, const std::function<void()>& BeforeShow)
{
    TLocalTable query;
    if (!GetPopupDataItems(ParentForm, ControlName, query))
        return false;
    if (BeforeShow)
        BeforeShow();
    DeleteMainPopupForm();
    App().frmPopupMain = new TfrmPopupMain(popupParent());
    App().frmPopupMain->CreateMainPopupMenu(query, ParentForm);
    return true;
}

} // namespace PopupWindowTools

QObject* PopupActionSender()
{
    return g_sender;
}
