// The application menu per user, without widgets: which sections a user sees and which buttons
// each holds in which order (SYN_GUI_MENU, or the standard layout of the local action table when
// the user has none), the access filter of a button, the rows a save writes, and the user's hot
// keys (SYN_GUI_HOT_KEY) copied into the local action table. The pager itself is built by
// console/ui/UserGUIWidgets.h.
//
// The local action table is the main window's in-memory list of known buttons, with at least
// ITEM_TAG, ITEM_SECTION (section code), ITEM_SECTION_ID, ITEM_VISIBLE (0: no access) and
// ITEM_HOT_KEY. Database work goes through the data module's IBTransactionUsers; each write
// commits on its own, and a failed one is rolled back and reported only by the result.
#pragma once

#include "common/LocalTable.h"
#include "console/core/menu/AppGUI.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// ---- sections, codes, captions and page names

// "APPDB" ... "APPPRIVATE"; APPNONE gives "".
QString AppGUISectionAsString(TAppGUISection Section);
// The tab caption, with one blank on each side (" BAZA DANYCH "); "" for APPNONE, APPHELP and
// APPPRIVATE, which never get a page.
QString AppGUISectionAsUserString(TAppGUISection Section);
// A section code, any case; anything else APPNONE.
TAppGUISection SectionAsTextToTAppGUISection(const QString& Section);
// The section whose page name holds the given (upper-cased) name; "" and no match give APPNONE.
TAppGUISection TabNamePageToAppGUISection(const QString& TabName);
// "TAB_" and the caption with every blank made "_": a section page's name. Its list box is named
// "APP" and the page's name.
QString TabPageName(const QString& Caption);

// ---- the buttons of one section being built (SetTagItem)

// ITEM_TAG and ITEM_SECTION_ID, empty.
void CreateSetTagItem(TLocalTable& SetTagItem);
// The tags in ITEM_SECTION_ID order (NULL first, ties in the order they were added).
QList<int> SetTagItemTags(const TLocalTable& SetTagItem);

// ---- the layout

// The button may be shown: its tag is in the local action table, and its ITEM_VISIBLE is not 0
// or the user's look record shows buttons without access (BUTTON_STATE_IS_NOT_ACCESS 1).
// Database errors are raised.
bool IsButtonAddToGUI(int UserLogin, int Tag, TLocalTable& LocalActionTable);

// One section to be shown, with its buttons.
struct TUserGUISection {
    TAppGUISection Section = APPNONE;
    TLocalTable SetTagItem;
};
// The sections of the user's menu in page order, each with the buttons that pass the filter.
// From the user's SYN_GUI_MENU rows: sections by SECTION_ID, equal ones in the standard order
// (APPDB, APPDATA, APPSHEDULE, APPTOOLS, then the rest by code), APPPRIVATE left out, a section
// without a button left out. A user without rows gets the standard layout from the local action
// table (APPDB to APPTOOLS), and its rows are written at once without SECTION_ID. Errors end the
// reading silently: what was read so far is given.
QList<TUserGUISection> UserGraphicInterfaceSections(int UserLogin, TLocalTable& LocalActionTable);

// Upserts the user's row of the button (matched by user and tag), SECTION_ID left as it is.
void AddItemToUserMenu(int UserLogin, TAppGUISection Section, int Tag, int Position);

// An in-memory table with the columns of SYN_GUI_MENU, empty; the save collects into it.
void CreateUserGUIMenuTable(TLocalTable& Rows);
// In one transaction: the user's SYN_GUI_MENU rows deleted, the rows inserted (all but KLUCZ,
// UZYTKOWNIK set to the user). False, and the old rows kept, when that fails.
bool SaveUserGUIMenuRows(int UserLogin, TLocalTable& Rows);
// Deletes the user's SYN_GUI_MENU rows; false when that fails.
bool DropUserGraphicInterfaceStructure(int UserLogin);

// A section's standard button from SYN_GUI_IMAGE.
struct TStandardButton {
    int Tag = 0;
    QString Hint;
    QString Caption;
};
// The standard buttons of the section, by ITEM_SECTION_ID. Database errors are raised.
QList<TStandardButton> StandardSectionButtons(TAppGUISection Section);

// The section's standard buttons (tag and place) of SYN_GUI_IMAGE in the order of their place, into
// a fresh SetTagItem. Database errors are raised.
void ReadStandardSectionTags(TAppGUISection Section, TLocalTable& SetTagItem);

// The stored picture of the button (APP_IMAGE through its ITEM_IMAGE_ID); empty when none.
// Database errors are raised.
QByteArray ButtonImageBytes(int Tag);

// ---- hot keys

// Each of the user's stored keys replaces ITEM_HOT_KEY of its button in the table (an empty key
// hides the button's standard one). Database errors are raised.
void ApplyUserHotKeySettings(int UserLogin, TLocalTable& LocalActionTable);
// Stores an empty key for the button and clears the table's ITEM_HOT_KEY of it; false when the
// write fails.
bool ResetHotKey(int Tag, int UserLogin, TLocalTable& LocalActionTable);
// Deletes all of the user's keys; false when that fails.
bool DeletePrivUserHotKey(int UserLogin);

// IDENTYFIKATOR of the user ("" while the application ends). Database errors are raised.
QString GetLoginName(int UserLogin);
