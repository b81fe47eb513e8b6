// What the popup windows share: their owner and parent window, the user's look loaded, button
// pictures and captions, the rows' fields and running a button's action.
#pragma once

#include "common/LocalTable.h"
#include "console/core/popup/PopupLook.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class QAction;
class QFont;
class QObject;
class QWidget;
class ImageListBoxItem;

namespace PopupWindowTools {

inline const QString kExtraMenu = QStringLiteral("EXTRA_BUTTON_MENU");

// The popups belong to the application's main window when there is one.
QWidget* popupOwner();
// The window a new popup window is made for: the main window, or the modal window open over it.
QWidget* popupParent();
QSize screenSize();
int borderOf(const TLocalTable& Look);
// The user's look: loaded, with a default row written when there is none, validated.
void loadLook(TLocalTable& Look);
void setPicture(ImageListBoxItem* Item, const QString& Form, const QString& Control, const QString& Action);
QString wrapped(const QString& Caption, const QFont& Font, const TPopupButtonLayout& Layout);
// The actions a form offers its popups: the children of its "PopupActionList".
QList<QAction*> popupActions(QObject* Form);
QString rowText(const TLocalTable& Rows, int Row, const char* Column);
int rowInt(const TLocalTable& Rows, int Row, const char* Column);
// Runs the action with the popup as the sender; false when it raised.
bool runAction(QAction* Action, QObject* Popup);
void releaseLater(QWidget* Window);
// Builds and shows a main popup for the form's rows of the key; false when there are none.
bool openMain(QObject* ParentForm, const QString& ControlName, const std::function<void()>& BeforeShow);

} // namespace PopupWindowTools
