// The interface settings dialog without its widgets: the pages and their fields, how a stored
// value shows in a control and back, the spin limits, the popup page's controls, the in-memory
// copies of the user's look records and their save in one transaction.
#pragma once

#include "common/LocalTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// ---- fields and their values

enum class TSettingKind {
    YesNo,        // 0, 1
    NaviType,     // 0-2
    Position,     // picture or caption position 0-6
    FormPosition, // 0-3
    FontStyle,    // 0-3, empty reads as 0
    FontSize,     // the number, 6-12
    FontName,     // a font picker
    FontColor,    // a colour picker
    Number,       // a spin field
};

// The entries of a fixed list; empty for the kinds that are no list.
QStringList SettingChoices(TSettingKind Kind);
// The entry a stored value shows; -1 (an empty text) for a value outside the list.
int SettingChoiceIndex(TSettingKind Kind, const QVariant& Stored);
// The value stored for an entry; null for -1.
QVariant SettingChoiceValue(TSettingKind Kind, int Index);

struct TSpinLimits {
    int Min = 0;
    int Max = 0;
    int Step = 1;
};
// The limits of a height or width column of the dialog; none for any other column.
std::optional<TSpinLimits> SettingSpinLimits(const QString& Column);

// ---- pages

enum class TSettingRecord { App, Form, Popup, Viewer };

struct TSettingField {
    QString Column;
    TSettingKind Kind;
    QString Label;
};

struct TSettingPage {
    QString Group;  // the tree's group caption
    QString Entry;  // the tree's entry caption
    QString Name;   // the page's object name; it tells the preview group
    QString Header; // the caption above the fields
    TSettingRecord Record;
    QList<TSettingField> Fields; // none on the popup page, whose controls are not bound
    QStringList Previews;        // object names of the preview list boxes
};
// In tree order; the first page is shown first.
const QList<TSettingPage>& SettingPages();

enum class TPreviewGroup { None, App, Form, Popup, Viewer };
// By the page's name: "VIEW", else "POPUP", else "FORMGUI", else "APP" (any case).
TPreviewGroup PreviewGroupOfPage(const QString& PageName);

// ---- values in the records

// A colour as the records hold it: 0x00BBGGRR.
quint32 ColorNumber(int Red, int Green, int Blue);
// A stored colour (a number or its text); anything else 0.
quint32 ColorOfValue(const QVariant& Stored);
// The value in the column's own type: a text column gets the number's text. The record must be
// in edit mode.
void SetColumnNumber(TLocalTable& Table, const QString& Column, qint64 Value);

// ---- the popup page

QStringList PopupTextPositions();   // "Góra", "Dół", "Lewo", "Prawo"
QStringList PopupColumnChoices();   // "1" to "6"
QStringList PopupFontSizeChoices(); // "6" to "16"

// What the popup page's controls show; an index of -1 shows nothing and writes nothing.
struct TPopupControls {
    int TextPosition = -1; // POPUP_BUTTON_TEXT_ALIGN - 1
    int Height = 0;
    int Width = 0;
    int ShowText = -1;
    int Columns = -1;  // POPUP_COLUMNS - 1
    int FontSize = -1; // index in PopupFontSizeChoices
    int FontStyle = -1;
    QString FontName;
    quint32 FontColor = 0;
    int DrawBorder = -1;
    int BorderWidth = 0;
    quint32 BorderColor = 0;
    int Transparent = -1;
    quint32 BackgroundColor = 0;
    int OnlyOne = -1;
};
struct TPopupSpinLimits {
    TSpinLimits Height{16, 300, 1};
    TSpinLimits Width{20, 300, 1};
    TSpinLimits BorderWidth{1, 20, 1};
};
TPopupControls PopupControlsOf(const TLocalTable& Popup);
// Into the current record, posted and left in edit mode. The border width goes into the border
// size, the vertical, top and bottom spaces, and + 2 into the horizontal space.
void WritePopupControls(const TPopupControls& Controls, TLocalTable& Popup);

// ---- the copies the dialog works on

struct TUserGUISettingsData {
    TLocalTable local;          // SYN_GUI_UZYTKOWNIK
    TLocalTable localFormGUI;   // SYN_FORM_GUI_UZYTKOWNIK
    TLocalTable localGUIAction; // the prototype form's SYN_FORM_MAIN_ACTION rows
    TLocalTable localPopup;     // SYN_POPUP_GUI
    TLocalTable localViewer;    // SYN_VIEWER_GUI_UZYTKOWNIK
    TLocalTable ViewerData;     // the view previews' sample buttons
};

// Every copy filled from the user database for the user and given the defaults of its owner;
// nothing is written. Posting a look record without KLUCZ numbers it, posting a prototype button
// makes it visible. Errors are raised; what was filled stays.
void LoadUserGUISettingsData(int UserIDLogin, TUserGUISettingsData& Data);
// The posted record of every open, non-empty copy, each left in edit mode.
void CommitUserGUISettingsData(TUserGUISettingsData& Data);

// The restore buttons. The application menu's defaults keep BUTTON_STATE_IS_NOT_ACCESS; the
// view's set every column that has a default to it.
void RestoreApplicationDefaults(int UserIDLogin, TLocalTable& local);
void RestoreViewerDefaults(TLocalTable& localViewer);

// The four look records upserted in one transaction on the users' transaction, matched on
// UZYTKOWNIK, KLUCZ left out; a connection found lost is opened again and the save run once more.
// A lock conflict is rolled back and handed to IfConcurrencyError with this save as the retry
// (false when the user gives up). True once saved; After runs then (the menu layout). Any other
// failure is rolled back and raised, for the caller to say.
bool SaveUserGUISettingsData(TUserGUISettingsData& Data, const std::function<void()>& After = {});
