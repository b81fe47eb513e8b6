// The right-click popups as windows: the main popup, the child popup a button with children
// opens, the edit menu a right click inside a popup opens, and the dialog that adds removed
// buttons back. Frameless stay-on-top tool windows owned by the main window ("MainForm").
#pragma once

#include "console/ui/popup/PopupActionEvents.h"
#include "console/ui/popup/PopupListBox.h"
#include "console/ui/popup/PopupLookWidgets.h"
#include "console/ui/popup/PopupWindow.h"
#include "console/ui/popup/frmExtendedPopup.h"
#include "console/ui/popup/frmPopupAddButton.h"
#include "console/ui/popup/frmPopupMain.h"
#include "console/ui/popup/frmSettingsPopup.h"

#include <QString>

class QObject;

// ---------------------------------------------------------------------------------------------
// Opening and closing

// The popup key of a clicked control; a class without one shows a message and gives "".
QString GetControlName(QObject* Sender);
// The main popup for a form and key (the tray icon's is "APP_SYS_TRY").
void ShowPopupMenu(QObject* ParentForm, const QString& ControlName);
// A child popup beside (or in place of) the main popup.
void ShowExtendedMenu(QObject* ParentForm, const QString& ControlName);
// Every popup window closed: child, edit menu, main; then the main window repainted.
void HidePopupMenu(QObject* ParentForm = nullptr);
// From now on a mouse press in a console window that is not a popup's own closes the popups.
void CloseOnClickElsewhere();
// Each hides its window, clears its variable at once and releases the window once the running
// event has returned.
void DeleteMainPopupForm();
void DeleteExtPopupForm();
void DeleteExtraPopupForm();
// The popup window whose button is running its action (nullptr outside one).
QObject* PopupActionSender();
bool MouseRightButtonPressed();
