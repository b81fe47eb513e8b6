// The right-click popups as windows: the main popup, the child popup a button with children
// opens, the edit menu a right click inside a popup opens, and the dialog that adds removed
// buttons back. Frameless stay-on-top tool windows owned by the main window ("MainForm").
#pragma once

#include "common/LocalTable.h"
#include "console/core/popup/PopupGUI.h"
#include "console/core/popup/PopupLook.h"

#include "console/ui/widgets/ImageListBox.h"

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QWidget>

class QToolButton;

// ---------------------------------------------------------------------------------------------
// Look applied to the windows

// The popups' list box: each button drawn with the picture and caption where the layout puts
// them; a separator as a line.
class TPopupListBox : public ImageListBox {
    Q_OBJECT
public:
    explicit TPopupListBox(QWidget* parent = nullptr);
    TPopupButtonLayout Layout;
    int LayoutKind = 4;
    // the picture's and the caption's areas inside an item's rectangle
    QRect PictureRect(const QRect& Item) const;
    QRect CaptionRect(const QRect& Item) const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    int m_hot = -1;
};

// A font from the look record's name, size, style bits (1 bold, 2 italic, 4 underline,
// 8 strike-out) and colour (0x00BBGGRR).
QFont PopupFont(const TLocalTable& PopupSettings, QColor* Colour = nullptr);
// The window's colour and border, and the move bar's, from the look record.
void SetPopupFormDesign(QWidget* PopupForm, QWidget* MovePanel, const TLocalTable& PopupSettings);
// The record applied to a list box; the layout it gives is returned.
TPopupButtonLayout SetPopupUserSettings(ImageListBox* ListBox, const TLocalTable& PopupSettings);
// A wrapped caption for a list box item: the paragraphs as lines.
QString PopupCaptionText(const QString& Html);
// Rows with ITEM_USER 1, by ITEM_ORDER, as items: an "acSeparator" row is a separator.
void AddButtonsToListBox(ImageListBox* ListBox, TLocalTable& local, const TPopupButtonLayout& Layout,
                         const QFont& Font);
bool IsPopupSeparator(const ImageListBoxItem* Item);
// Sizes the window for the list box's items in Columns; MovePanelHeight is added.
void SetFormSize(QWidget* AForm, ImageListBox* AListBox, const TPopupButtonLayout& Layout, int Columns, int BorderWidth,
                 int MovePanelHeight);
// The pixels under the list box, taken with the window hidden, as its background.
void SetTransparentPicture(QWidget* PopupForm, ImageListBox* PopupListBox);
// Shows the window when the list has items, selecting the first when none is.
void PopupOnScreen(QWidget* PopupForm, ImageListBox* PopupListBox);

// ---------------------------------------------------------------------------------------------
// The windows

enum TPopupType { ptMain = 0, ptExended = 1 };

// What the main and the child popup share.
class TPopupWindow : public QWidget {
    Q_OBJECT
public:
    TPopupListBox* List = nullptr;
    QWidget* pnlMove = nullptr;
    QToolButton* sbClose = nullptr;
    TLocalTable localVisualSettings;
    TLocalTable localQueryData;
    QPointer<QObject> ParentForm;
    QString ParentControlName;
    bool ShowOnlyOne = false;
    // closing when the window loses activation; taken away while a child or the edit menu is open
    bool DeactivateHandler = true;
    TPopupButtonLayout Layout;

    QString GetParentControlName() const { return ParentControlName; }
    bool IsTransparentBackground() const { return IsTransparentPopup(localVisualSettings); }
    // Rebuilds the list from the rows after an edit, saves them as the user's rows and carries
    // them into the form's copy; the selection follows the edit.
    void ReloadPopupMenu(TLocalTable& APopupData, TUpdatePopup UpdatePopup, int itemindex);
    void FreeFormVariables();
    virtual void GetAndExecuteAction() = 0;

protected:
    TPopupWindow(const QString& Name, const QString& ListName, QWidget* Owner);
    void build(TLocalTable& AQueryButtonData, QObject* AParentForm);
    void fill(TLocalTable& Rows);
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    virtual void deactivated() = 0;
    virtual TPopupType popupType() const = 0;

private:
    void openEditMenu();
    QPoint m_dragFrom;
    bool m_following = false;
};

class TfrmPopupMain : public TPopupWindow {
    Q_OBJECT
public:
    explicit TfrmPopupMain(QWidget* Owner);
    ~TfrmPopupMain() override;
    void CreateMainPopupMenu(TLocalTable& AQueryButtonData, QObject* AParentForm);
    void GetAndExecuteAction() override;

protected:
    void showEvent(QShowEvent* Event) override;
    void deactivated() override;
    TPopupType popupType() const override { return ptMain; }
};

class TfrmExtendedPopup : public TPopupWindow {
    Q_OBJECT
public:
    explicit TfrmExtendedPopup(QWidget* Owner);
    ~TfrmExtendedPopup() override;
    void CreateExtPopupMenu(TLocalTable& AQueryButtonData, QObject* AParentForm);
    void GetAndExecuteAction() override;

protected:
    void deactivated() override;
    TPopupType popupType() const override { return ptExended; }
};

class TfrmSettingsPopup : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSettingsPopup(QWidget* Owner);
    ~TfrmSettingsPopup() override;

    TPopupListBox* ExtraPopup = nullptr;
    TLocalTable localVisualSettings;
    int ClickedItemIndex = -1;
    TPopupType PopupType = ptMain;
    TLocalTable* localData = nullptr;
    ImageListBox* localListBox = nullptr;
    bool DeactivateHandler = true;

    void CreateSettingsPopupMenu(TPopupType APopupType);
    void DropButton(TLocalTable* ADataSet, int AItemTag);
    void MoveButtonToLeft();
    void MoveButtonToRight();
    void ReloadPopupMenu(TLocalTable& APopupData);
    TUpdatePopup GetUpdatePopupType() const;
    void FreeFormVariables();
    // carries out the selected entry and frees the edit menu
    void ExecuteEntry();

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TPopupWindow* edited() const;
};

class TfrmPopupAddButton : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPopupAddButton(QWidget* Owner);
    ~TfrmPopupAddButton() override;

    TPopupListBox* PopupButtons = nullptr;
    TLocalTable* localPopupData = nullptr;
    TLocalTable localVisualSettings;

    void CreateAddButtonForm(TLocalTable* AData, int AItemIndex);
    void LoadPopupButtons();
    // a double click on the item: the button shown again in the edited popup
    void AddButton(int Index);

protected:
    void closeEvent(QCloseEvent* Event) override;
};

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
// Each hides its window, clears its variable at once and releases the window once the running
// event has returned.
void DeleteMainPopupForm();
void DeleteExtPopupForm();
void DeleteExtraPopupForm();
// The popup window whose button is running its action (nullptr outside one).
QObject* PopupActionSender();
bool MouseRightButtonPressed();

// The right mouse button on a control opens its popup; the left one hides the main window's
// expand menus.
class TPopupActionEvents {
public:
    TPopupActionEvents() = delete;
    static void OnMouseDown(QObject* Sender, Qt::MouseButton Button);
    // The control (a grid's viewport for a grid) calls OnMouseDown on each press.
    static void Attach(QWidget* Control);
};
