// The look record and the button pictures applied to the console's windows. The routines work
// on the widgets they are given, or find the main window's parts under it by object name:
// the menu panel "AppGUIPanel", the background picture "APPTABGUImage" and the application tab
// pager "APP_GUI_TAB_PAGER". What is missing is skipped.
#pragma once

#include "common/LocalTable.h"
#include "console/core/AppGUI.h"

#include <QString>

class QWidget;
class ImageListBox;
class TabPager;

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

// The buttons of one list box from the local action table, by their tags: caption, hint (with
// the hot key) and enabled flag; an item whose tag has no row is hidden. A uiFormGUI item also
// takes the row's CONTROL as its file name. uiGUImage lists are left as they are. Sizes and
// fonts are not applied here.
void PaintUserGraphicInterface(QWidget* UserGUI, ImageListBox* GraphicElementType,
                               TItemGraphicElementType ItemGraphicElementType, TLocalTable& InputGUISettings,
                               TLocalTable& LocalActionTable);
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
