// The button bars of the console's forms as image list boxes: filled from the form's local action
// table (console/core/FormGUI.h), painted with the user's look, given their pictures, and a click
// runs the form's action of the row by name. A form carries its table as the child
// "localActionTable" and its actions as the child "acFormAction".
#pragma once

#include "common/LocalTable.h"
#include "console/core/bars/FormGUI.h"
#include "console/core/menu/AppGUI.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <span>

class QAction;
class QWidget;

// The form's local action table as a named child of the form.
class TLocalActionTable : public QObject {
    Q_OBJECT
public:
    explicit TLocalActionTable(QObject* Parent);
    TLocalTable Table;
};

// The actions a form's bar rows name, in list order; the actions stay where they were made.
class TActionList : public QObject {
    Q_OBJECT
public:
    explicit TActionList(QObject* Parent);
    void AddAction(QAction* Action);
    QList<QAction*> Actions() const; // those still alive
private:
    QList<QPointer<QAction>> m_actions;
};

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

// The handlers of form bars. Attach is idempotent: the painter and the forms may both call it.
class TFormActionEvents {
public:
    static void Attach(ImageListBox* Box);
    static void OnImageListBoxClick(ImageListBox* Sender);
    static void OnImageListBoxItemMouseDown(ImageListBox* Sender, int ItemIndex);
    static void OnImageListBoxItemMouseEnter(ImageListBox* Sender, int ItemIndex);
    // Left: the main window's expand menus hidden. Right: the control's popup key handed to the
    // popup handler with the sender's form.
    static void OnMouseDown(QWidget* Sender, Qt::MouseButton Button);
    static void OnMouseActivate(QWidget* Sender, Qt::MouseButton Button);
    // Where a right click's key goes (the popup engine); none: nothing opens.
    using TPopupHandler = std::function<void(QWidget* Form, const QString& ControlKey)>;
    static void SetPopupHandler(TPopupHandler Handler);
};

// A form's bars made and loaded: the two list boxes, the "localActionTable" and the
// "acFormAction" list of the form's own actions (its QAction children), then LoadGUIForm with
// the built-in rows. The form places the bars in its layout.
struct TFormBars {
    ImageListBox* MenuBar = nullptr;   // rows of ITEM_TYPE 0
    ImageListBox* ButtonBar = nullptr; // rows of ITEM_TYPE 1
    QWidget* ButtonPanel = nullptr;    // the button bar's panel, which the form's layout takes
};
// An empty bottom bar of the form inside its panel "pnFormBTN" (the bar's parent, which the
// form's layout takes): the painting docks the bar within the panel by the user's button
// location, as it does only for a bar on a panel.
ImageListBox* CreateButtonBar(QWidget* Form);
TFormBars CreateFormBars(QWidget* Form, std::span<const TGUIFormEnableAction> FormPushButton,
                         QWidget* PageControlGUI = nullptr);
// The table and action list made for the form (existing ones are kept).
TLocalActionTable* FormLocalActionTable(QWidget* Form);
TActionList* FormActionList(QWidget* Form);
