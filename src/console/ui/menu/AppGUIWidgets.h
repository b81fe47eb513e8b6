// The look record and the button pictures applied to the console's windows. The routines work
// on the widgets they are given, or find the main window's parts under it by object name:
// the menu panel "AppGUIPanel", the background picture "APPTABGUImage" and the application tab
// pager "APP_GUI_TAB_PAGER". What is missing is skipped.
#pragma once

#include "common/LocalTable.h"
#include "console/core/menu/AppGUI.h"
#include "console/ui/widgets/ExpanderPanel.h"

#include <QPoint>
#include <QString>

#include <functional>

class QObject;
class QWidget;
class ImageListBox;
class TabPage;
class TabPager;

// ---------------------------------------------------------------------------------------------
// The main window's part in the menus

// The handlers of the main window's menus; an empty one is not attached. Sender is the list
// box (or the widget pressed, for PopupMouseDown).
struct TMainMenuEvents {
    std::function<void(ImageListBox* Sender)> TabActionClick;
    std::function<void(ImageListBox* Sender, int Index)> TabActionItemSelect;
    std::function<void(ImageListBox* Sender, int Index, Qt::MouseButton Button)> TabActionItemMouseDown;
    std::function<void(ImageListBox* Sender, int Index)> TabActionItemMouseEnter;
    std::function<void(ImageListBox* Sender, int Index)> TabActionItemClick;
    std::function<void(ImageListBox* Sender, int Key, Qt::KeyboardModifiers Modifiers)> TabActionKeyDown;
    // the pop-up engine's mouse down
    std::function<void(QObject* Sender, Qt::MouseButton Button, const QPoint& Pos)> PopupMouseDown;
    // hides the open pop-up menus of the main window
    std::function<void()> HidePopupMenu;
};
// What the main window gives before its menus are painted.
TMainMenuEvents& MainMenuEvents();

// The base looks given to a section page, a list box and the splitter (expander panel) when they
// are made.
void SetBaseValuesTabPage(TabPage* Page);
void SetBaseValuesImageListBox(ImageListBox* ListBox);
void SetBaseValuesSplitter(ExpanderPanel* Panel);

// ---------------------------------------------------------------------------------------------
// Events

// The main menus' handlers attached to a list box of the kind (uiApp, uiExp, uiGUImage); zoom on
// double click off, hover on, its own and the main window's pop-up menus removed. Errors are
// swallowed.
void SetGraphicElementEvents(ImageListBox* GraphicElement, TItemGraphicElementType Kind, const TMainMenuEvents& Events);
// the list box's click, item select, item click, mouse down, item double click, item mouse
// enter, mouse down and key down handlers removed
void EventsImageListBoxClear(ImageListBox* ListBox);
// The element's handlers and pop-up menu removed when it is a list box, then those of the list
// boxes it holds; the tab pagers and pages it holds lose their pop-up menus.
void ClearGraphicElementEvents(QWidget* Element);

// The form a component belongs to: its window when that has a name, otherwise the main window;
// when there is none the user is told and nothing is given. Non-widgets give nothing.
QWidget* GetSenderCustomForm(QObject* Sender);
// the rows of the bar's ITEM_TYPE 2 buttons
int GetBMFButtonCount(TLocalTable& LocalActionTable);
// rounded, rounded rectangle and rectangle alike; anything else rounded
TExpanderShape NavShapeToExpanderShape(TNavigatorShape Shape);

// The application menu in its expander panel: the pager as high as the list box with its tabs,
// beside the expander button, which takes the footer navigator's size and shape. Nothing when
// the pager or its panel is missing. FormBar: only the pager's mouse down.
void SetExpanderPanelSettings(ImageListBox* ListBox, bool FormBar = false);
// The main window's menu tab changed or was pressed: a folded menu panel is unfolded, the pop-up
// menus hidden and the window repainted.
void CheckSizeMenuTabClick();

// ---------------------------------------------------------------------------------------------
// The main window's menu panel and background picture

void HideApplicationMenu(QWidget* MainForm);
void DisplayApplicationMenu(QWidget* MainForm);
void HideApplicationSplash(QWidget* MainForm);
void DisplayApplicationSplash(QWidget* MainForm);

// Hides every expand menu (a list box whose name begins with "EXTTAB", any case) among the
// form's widgets and gives it to the form, transparent; then repaints the form. Nothing while the
// application ends.
void HideAllExpandMenuApp(QWidget* UserGUI);

// ---------------------------------------------------------------------------------------------
// Applying the look

// Paints one list box from the look record and the action table: the main menus' events,
// font, header and footer, the appearance of the buttons, each button's caption (wrapped and
// centred), hint and enabled flag by its tag (hidden without a row; a uiFormGUI button takes the
// row's CONTROL as its file name), then the height and docking of the list box and its panel. A
// list box without items keeps its footer and size. uiGUImage gets only the events.
void PaintUserGraphicInterface(QWidget* UserGUI, ImageListBox* GraphicElementType,
                               TItemGraphicElementType ItemGraphicElementType, TLocalTable& InputGUISettings,
                               TLocalTable& LocalActionTable);
// The same for a form's bar (form-bar record): no main-menu events, uiFormBMF with the form
// columns and no bars, the bar placed by the form's bar location, the form's page control (when
// given) as high as the list box + 10.
void PaintUserGraphicInterface(QWidget* UserGUI, QWidget* GUIPageControl, ImageListBox* GraphicElementType,
                               TItemGraphicElementType ItemGraphicElementType, TLocalTable& InputGUISettings,
                               TLocalTable& LocalActionTable);
// The list box painted as its own owner; finally its pictures.
void LoadButtonToImageListBox(ImageListBox* ListBox, TItemGraphicElementType ItemGraphicElementType,
                              TLocalTable& ImageListBoxButtonSetings, TLocalTable& ImageListBoxButtonAction);
// Paints every list box among the pager's widgets by the kind its name gives; then, always, the
// pictures, and the pager shown.
void LoadButtonToTabPager(TabPager* Pager, TLocalTable& InputGUISettings, TLocalTable& LocalActionTable);

// The menu panel hidden, the record validated, the menus of the window painted, stale pop-up
// list boxes (name containing "POPUP") freed, the buttons of the application tab pager loaded;
// finally the pictures, and the menu panel shown. Nothing is raised.
void SetUserApplicationGUI(QWidget* AppUserGUI, TLocalTable& InputGUISettings, TLocalTable& LocalActionTable);

// The user's look record loaded (new-user values when there is none, nothing written), the
// user's menu built on the main window's menu panel (console/ui/UserGUIWidgets.h) and the look
// applied to it; finally the background picture. Nothing is raised.
void LoadUserGUI(QWidget* MainForm, int UserIDLogin, TLocalTable& LocalActionTable);

// ---------------------------------------------------------------------------------------------
// Button pictures

// The pictures of the list box's items, or of every list box among the widget's descendants,
// read in one query (only those of the buttons on screen when every one has a picture number).
// An error of the query reaches the caller; a picture that cannot be decoded is skipped.
void GetAllImage(QWidget* UserGUI, TLocalTable& LocalActionTable);
// Each item gets the picture of the first row of its tag in the rows of the picture query.
void LoadImage(TLocalTable& IBQLoadImage, ImageListBox* ItemPicture);

// The single picture stored under the caption, into the list box's first item. Unless
// ImageSettingsAssigned, the list box is first made one screen-sized item without text that
// fills its parent. Errors are swallowed; the list box ends shown.
void LoadImageFromDatabase(const QString& ImageCaption, ImageListBox* AppImage, bool ImageSettingsAssigned);

// The user's background picture into the list box when the user's record asks to show it
// (HIDE_EXP_IMAGE_ON_START 1) and holds one; otherwise the list box is hidden.
void LoadUserImageBackground(int UserLogin, ImageListBox* BackgroundImage);
