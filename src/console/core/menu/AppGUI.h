// The configurable interface of the console: shared codes of the menus and button bars, the
// user's look record of the main menu (SYN_GUI_UZYTKOWNIK) and the picture query of the buttons.
#pragma once

#include "common/LocalTable.h"
#include "db/Firebird.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <span>

// The sections of the application menu; their names, upper-cased, are the stored section codes.
enum TAppGUISection { APPNONE = 0, APPDB = 1, APPDATA = 2, APPSHEDULE = 3, APPTOOLS = 4, APPHELP = 5, APPPRIVATE = 6 };

// What an image list box shows; follows from its component name.
enum TItemGraphicElementType {
    uiApp = 0,     // application menu
    uiExp = 1,     // expand menu
    uiGUImage = 2, // button-image list
    uiFormGUI = 3, // button bar of a form
    uiFormBtn = 4, // buttons of a form
    uiFormBMF = 5,
    uiPopup = 6,
    uiNotes = 7,
    uiViewer = 8,
};

// The kind a list box's name gives: "EXPMENU", "APPMENU", "GUIMAGE", "FORMGUI", "FORMBTN" tested
// in that order in the upper-cased name; anything else uiApp.
TItemGraphicElementType GetItemGraphicElementType(const QString& ComponentName);

// ---------------------------------------------------------------------------------------------
// Value codes of the look record

// Control alignment; the stored alignment codes are its ordinals.
enum TAlign { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5, alCustom = 6 };
// 0 to 6 one to one, any other number alNone.
TAlign SetAlignType(int Align);

// Shape of a header's or footer's navigation buttons.
enum TNavigatorShape { nsRect, nsRounded, nsRoundRect };
// 0 nsRect, 2 nsRoundRect, anything else nsRounded. A NULL column reads as 0.
TNavigatorShape GetNavigatorButtonType(int Value);

// The settings dialog's labels of the codes; any other value leaves Label as it was.
void GetImageAlignText(int Value, QString& Label);
void SetButtonNaviType(int Value, QString& Label);
void GetExtMenuAlign(int Value, QString& Label);

// A yes/no column: yes only when it holds 1.
bool IsYes(const QVariant& Value);

// ---------------------------------------------------------------------------------------------
// The look record: the user's row of SYN_GUI_UZYTKOWNIK in an in-memory copy

enum class TUserGUIGroup {
    ugKey,         // KLUCZ, UZYTKOWNIK
    ugApplication, // written by SetDefaultApplicationGUISettings
    ugExpand,      // written by SetDefaultExpandGUISettings
    ugOther,       // no default
};

struct TUserGUIColumn {
    QString Name;
    TUserGUIGroup Group;
    QVariant NewUser; // a new user's value; null: not set
    QVariant IfEmpty; // what fills a NULL; null: stays NULL
};

// Every column of the row in table order.
std::span<const TUserGUIColumn> UserGUIColumns();

// Each puts local into edit mode (an empty copy gets a row), writes its group's new-user values,
// posts, and leaves local in edit mode again. The application part also sets KLUCZ to the row
// count + 1 and UZYTKOWNIK to the user. LocalActionTable is not used.
void SetDefaultApplicationGUISettings(int UserIDLogin, TLocalTable& local, TLocalTable* LocalActionTable = nullptr);
void SetDefaultExpandGUISettings(int UserIDLogin, TLocalTable& local, TLocalTable* LocalActionTable = nullptr);
void SetDefaultGUISettings(int UserIDLogin, TLocalTable& local, TLocalTable* LocalActionTable = nullptr);
// KLUCZ := row count + 1; every NULL column with an if-empty value gets it; posted, then edit
// mode again.
void ValidSettingsUserGraphicInterface(TLocalTable& local);

// The user's row copied from the user database into local (the column definitions of
// SYN_GUI_UZYTKOWNIK), the new-user values when there is none, then validated. Nothing is
// written to the database. Errors are raised.
void LoadUserGUISettings(int UserIDLogin, TLocalTable& local);

// Caption, hint (with " [hot key]" when the button has one) and enabled flag of the button whose
// ITEM_TAG is currentTag in the local action table; false, nothing assigned, when there is none.
// The table's cursor moves to the row found.
bool SetGUIBottonCaptionHint(QString& caption, QString& hint, bool& ItemEnable, TLocalTable& LocalActionTable,
                             int currentTag);

// ---------------------------------------------------------------------------------------------
// Button pictures

// The filter that limits the picture query to the picture numbers of the buttons on screen:
// " and a.ITEM_IMAGE_ID in (n,...)", built from integers. Tags without a row add nothing; an
// empty picture number drops the filter (empty text), as do no numbers at all.
QString SetSqlExpression(const QList<int>& Tags, TLocalTable& LocalActionTable);
// The picture query of a kind of list box (ITEM_TAG, ITEM_IMAGE, ITEM_IMAGE_ID of the menu
// buttons, or of the form buttons for uiFormGUI and uiFormBtn) with the filter of the tags, run
// on the data module's user transaction; its columns and rows copied into Pictures. Errors are
// raised.
void LoadSql(TItemGraphicElementType Kind, const QList<int>& Tags, TLocalTable& LocalActionTable,
             TLocalTable& Pictures);
// The stored picture (APP_IMAGE) of that caption; none without a row. Errors are raised.
std::optional<QByteArray> AppImageBytes(const QString& Caption);
// The background picture of the user's look record, when it has one and shows it
// (HIDE_EXP_IMAGE_ON_START 1); none otherwise. Errors are raised.
std::optional<QByteArray> UserBackgroundImage(int UserLogin);

// ---------------------------------------------------------------------------------------------
// Hot keys

// The keys a menu button may be given: F1 to F12 alone, with ALT and with CTRL, then ALT and CTRL
// with each letter but Q. Stored with one blank after the key text.
extern const std::array<const char*, 86> APP_HOT_KEY;
