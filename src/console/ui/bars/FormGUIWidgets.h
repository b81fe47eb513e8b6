// The button bars of the console's forms as image list boxes: filled from the form's local action
// table (console/core/FormGUI.h), painted with the user's look, given their pictures, and a click
// runs the form's action of the row by name. A form carries its table as the child
// "localActionTable" and its actions as the child "acFormAction".
#pragma once

#include "common/LocalTable.h"
#include "console/core/bars/FormGUI.h"
#include "console/core/menu/AppGUI.h"
#include "console/ui/bars/ActionList.h"
#include "console/ui/bars/FormActionEvents.h"
#include "console/ui/bars/FormBars.h"
#include "console/ui/bars/LocalActionTable.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QObject>
#include <QString>

#include <span>

class QWidget;

// The form as the logic knows it: its object name and class; the prototype form exists while
// frm_FORM_GUI is set.
TGUIForm GUIFormOf(const QWidget* Form);

// Menu bar only.
void LoadGUIForm(QWidget* GUIToForm, QWidget* PageControlGUI, ImageListBox* ImageListBoxFormGUI,
                 TLocalTable& LocalActionTable);
// Rebuild test against the number of built-in rows, then menu bar, third bar (when given) and
// bottom button bar.
void LoadGUIForm(QWidget* GUIToForm, QWidget* PageControlGUI, ImageListBox* ImageListBoxFormGUI,
                 ImageListBox* ImageListBoxButtonGUI, ImageListBox* ImageListBoxBrowserButton,
                 TLocalTable& LocalActionTable, std::span<const TGUIFormEnableAction> FormPushButton);
// Menu bar (when the table has rows) and bottom button bar.
void LoadGUIForm(QWidget* GUIToForm, QWidget* PageControlGUI, ImageListBox* ImageListBoxFormGUI,
                 ImageListBox* ImageListBoxButtonGUI, TLocalTable& LocalActionTable);

// The items of one bar from the table (uiFormGUI: ITEM_TYPE 0, uiFormBtn: 1), painted, with
// their pictures.
void LoadButtonToFormImageListBox(QWidget* GUIForm, ImageListBox* ImageListBox, TItemGraphicElementType Kind,
                                  TLocalTable& ImageListBoxButtonAction, TLocalTable& ImageListBoxButtonSetings);
// Each item gets the picture of its tag among the form's rows. Nothing without a user database.
void GetGUIFormAllImage(ImageListBox* ImageListBox, const QString& PatternName, TLocalTable& LocalActionTable);

// Runs the action named by the row of the selected item's tag; a handler's exception is
// swallowed and the next action of that name tried.
void FormActionExecute(TLocalTable& LocalActionTable, TActionList* ActionList, ImageListBox* Sender);
// Of the form the list box belongs to; each tells the user and gives nullptr when missing.
TLocalTable* GetLocalActionTable(QObject* FSender);
TActionList* GetFormAction(QObject* FSender);
// The popup key of a form-bar control: a bar's selected menu button's CONTROL, else the
// control's name; mapped and upper-cased. Empty, after telling the user, when there is none.
QString GetFormControlName(QObject* Sender);

// The table and action list made for the form (existing ones are kept).
TLocalActionTable* FormLocalActionTable(QWidget* Form);
TActionList* FormActionList(QWidget* Form);
