// The application menu per user on screen: the tab pager "APP_GUI_TAB_PAGER" with a page per
// section and on each page the list box of its buttons, built from the layout of
// console/core/UserGUI.h, edited by the menu commands and written back. Pages are named
// TabPageName(caption) and their list boxes "APP" + the page's name; the pager's first page has
// no caption and no buttons and stays in front of the sections.
#pragma once

#include "common/LocalTable.h"
#include "console/core/menu/AppGUI.h"
#include "console/core/menu/UserGUI.h"

#include <QList>
#include <QPointer>
#include <QString>

class ImageListBox;
class ImageListBoxItem;
class QWidget;
class TabPager;

// Replaces ATabPager by a new hidden pager on the form's menu panel ("AppGUIPanel", or the form
// when it has none) holding the user's sections and buttons; its page changes call the form's
// TestMainMenu() slot when it has one. Then the user's hot keys go into the table and the first
// page is made active. Nothing is raised: what was built stays.
void LoadUserGraphicInterfaceStructure(QWidget* Form, int UserLogin, TLocalTable& LocalActionTable);

// The rows of the buttons on the pagers (absent ones skipped), into a table with the columns of
// SYN_GUI_MENU: per item with a tag above 0 the section its list box's name gives, the tag, the
// item's place and its page's place.
void CollectUserGraphicInterfaceStructure(const QList<TabPager*>& TabPagers, int UserLogin, TLocalTable& Rows);
// Replaces the user's SYN_GUI_MENU rows by the buttons shown; a failure keeps the old rows.
void SaveUserGraphicInterfaceStructure(const QList<TabPager*>& TabPagers, int UserLogin);

// A new page with its list box after the active page, made active; with SetTagItem one item per
// row in ITEM_SECTION_ID order. False, nothing made, for an empty caption or on an error.
bool CreateAppSectionUserGUI(TabPager* Pager, const QString& Caption, const TLocalTable* SetTagItem);
// The button list box of the active page; nullptr when it has none.
ImageListBox* GetButtonImageListBox(TabPager* Pager);
// A copy of the item (tag, hint, caption) with its stored picture, appended to / inserted at
// Position into the active section. False without a list box, when the section holds the tag
// already, or on an error (an item already added stays).
bool AddButtonToSection(TabPager* Pager, int Position, const ImageListBoxItem* Item);
bool InsertButtonToSection(TabPager* Pager, int Position, const ImageListBoxItem* Item);
bool IsButtonExists(const ImageListBoxItem* Item, const ImageListBox* ListBox);
// Removes the selected button / all buttons of the active section.
bool DeleteButtonFromSection(TabPager* Pager);
bool DropButtonsFromSection(TabPager* Pager);
// Moves the selected button one place, keeping it selected; false at the edge or without one.
bool MoveButtonToLeft(TabPager* Pager);
bool MoveButtonToRight(TabPager* Pager);
// Appends the section's standard buttons (no access filter) and repaints the list box for the
// logged-in user; false when the section has none or on an error.
bool RestoreButtonsToSection(TabPager* Pager, TLocalTable& LocalActionTable);

// Repaints one list box with the user's look record (the new-user look when there is none).
void AssignFeaturesImageListBox(ImageListBox* ListBox, TItemGraphicElementType Kind, int UserLogin,
                                TLocalTable& LocalActionTable);
// The item's stored picture; a blob that is no picture leaves it as it was. Database errors are
// raised.
void LoadButtonImage(ImageListBoxItem* Item);

// Some page of the pager has the caption, without regard to case.
bool IsTabPageSectionExists(TabPager* Pager, const QString& Caption);
