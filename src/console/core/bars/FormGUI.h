// The forms' button bars as data: the built-in rows of each form, the form's rows in the user
// database (schema rows shared by all users, and each user's own rows), the in-memory table a
// form's bars are filled from, and the two look records of form bars. No widgets here.
#pragma once

#include "common/LocalTable.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <span>

// One built-in bar button. ITEM_TYPE 0: the menu bar at the top, 1: the button bar below.
struct TGUIFormEnableAction {
    QString FORM_NAME;
    QString CONTROL;
    qint16 ITEM_TYPE = 0;
    QString ITEM_ACTION;
    QString ITEM_CAPTION;
    QString ITEM_HINT;
    qint32 ITEM_TAG = 0;
    QString ITEM_HOT_KEY;
    qint32 ITEM_ID = 0;
    qint32 ITEM_IMAGE_ID = 0;
};

std::span<const TGUIFormEnableAction> BUTTON_FORM_GUI_FORM();
std::span<const TGUIFormEnableAction> BUTTON_FORM_DANE();
std::span<const TGUIFormEnableAction> BUTTON_FORM_BAZA();
std::span<const TGUIFormEnableAction> BUTTON_LOG_FORM();
// Stored with the form name "SIMPLE_DIALOG_FORM"; a dialog's bars carry its own name.
std::span<const TGUIFormEnableAction> BUTTON_FORM_GUI_SimpleDialog();
// Writes the name (at most 100 characters kept) into both records of the simple-dialog rows; it
// stays there until the next call.
void SetSimpleDialogFormName(const QString& FormName);

// ---------------------------------------------------------------------------------------------
// Which form: the logic does not see widgets, the window side tells it the form's class.

enum class TGUIFormKind { Other, Dane, Baza, Log };

struct TGUIForm {
    QString Name; // the component name
    TGUIFormKind Kind = TGUIFormKind::Other;
    // the prototype form of the settings dialog exists: only then "FRM_FORM_GUI" gets its rows
    bool PrototypeExists = false;
};

// A settings window tells its kind once, as its constructor starts; the logic reads it from the
// object alone, so the kind does not hang on the window's class name. Other for any other object.
void SetGUIFormKind(QObject* Form, TGUIFormKind Kind);
TGUIFormKind GUIFormKindOf(const QObject* Form);

// ASCII upper case: letters outside a-z stay as they are.
QString UpperAscii(const QString& Text);

// "SYN_DANE_FORM", "SYN_BAZA_FORM", "LOG_FORM" by kind, else the component name; upper-cased.
QString GetGUIPatternNameForm(const TGUIForm& GUIForm);
// The built-in rows written for the form: the first rule that applies wins; none for the main
// window or a form no rule names.
std::span<const TGUIFormEnableAction> GetFormBuiltInRows(const TGUIForm& GUIForm);

// ---------------------------------------------------------------------------------------------
// The local action table and the rows in the database. Writes run in the data module's user
// transaction; a failed write is rolled back and reported by nothing but its result.

// Recreates the table empty with the bar fields; false when that fails. Apart from the menu's
// table of the same name (AppAction).
namespace FormGUI {
bool CreateActionTable(TLocalTable& LocalActionTable);
} // namespace FormGUI
// Fills the table: the user's rows, the built-in rows written when the user has none (or with
// UpdateTable set), the schema rows copied and saved for a new user, completion from the schema,
// bottom buttons visible. Rows that cannot be read at all leave the form its built-in rows, in
// memory only. Nothing is raised.
void GetFormActionList(const TGUIForm& AGUIForm, TLocalTable& LocalActionTable, int UserIDLogin);
// The form's built-in rows appended to the table, visible, under its pattern name.
void CopyBuiltInRowsToLocalTable(const TGUIForm& GUIForm, TLocalTable& LocalActionTable);
bool AddAction(const TGUIFormEnableAction& GUIFormEnableAction);
// Each appends the rows read and returns their number; errors are raised.
int CopyFormGUIToLocalTable(const TGUIForm& GUIForm, TLocalTable& LocalActionTable, int UserIDLogin);
int CopyPrototypeFormGUIToLocalTable(const TGUIForm& GUIForm, TLocalTable& LocalActionTable);
// Every row of the table as the user's row, in one transaction; false (rolled back) on failure.
bool SaveGUIForm(TLocalTable& LocalActionTable, int UserLogin);
// Rows of ITEM_TYPE 1 get ITEM_VISIBLE 1: the bottom buttons cannot be hidden.
void CheckButtonFormVisible(TLocalTable& LocalActionTable);
// Schema rows missing from the table copied in, visible; then the table saved for the user.
void UpdateGUIFormToSchema(const TGUIForm& ParentForm, TLocalTable& LocalActionTable, int UserLogin);
// The table's row count differs from the schema count under the form's own name.
bool IsEqualNeeded(const TGUIForm& ParentForm, TLocalTable& LocalActionTable);
int GetFormMainActionCount(const TGUIForm* ParentForm);
int GetFormMainUserActionCount(TLocalTable& LocalActionTable);

// The user's rows of the form that have a schema row of the same tag and type; none when the
// count fails.
std::optional<int> ControlsPussButtonFormGUI(const TGUIForm& GUIForm, int UserIDLogin);
bool DeletePussButtonGUIForm(const TGUIForm& GUIForm);
bool DeletePussButtonGUIFormUser(const TGUIForm& GUIForm, int UserID);
// A count that is known and differs from the number of built-in rows asks for the rebuild; a
// failed count keeps the rows.
bool PussButtonRebuildNeeded(const std::optional<int>& Count, int FormPushButtonLength);
// The rebuild test: the form's schema rows and the user's rows deleted when the count asks for
// it. True when it deleted.
bool RebuildFormPushButtons(const TGUIForm& GUIForm, int UserIDLogin, int FormPushButtonLength);

// The picture query of a form's bar (ITEM_TAG, ITEM_IMAGE, ITEM_IMAGE_ID) for the tags on
// screen, with :FORM_NAME to bind: the picture numbers of the tags unless one is empty, and
// always the form's own rows.
QString GUIFormImageSql(const QList<int>& Tags, TLocalTable& LocalActionTable);

// The key of a form-bar control for its popup: "APPTAB__..." but the user's menu page becomes
// "APPTAB__PODATNIK_", "...APPTABGUIMAGE..." becomes "AAA_MAIN_FORM"; upper-cased.
QString MapFormControlName(const QString& ControlName);

// ---------------------------------------------------------------------------------------------
// The look records of form bars: SYN_FORM_GUI_UZYTKOWNIK (menu bar, FRM columns) and
// SYN_FORM_BTN_UZYTKOWNIK (button bar, BTN columns).

enum class TFormLook { Frm, Btn };

struct TFormLookColumn {
    QString Name; // with FRM; the BTN record has BTN in its place
    QVariant FrmDefault;
    QVariant BtnDefault;
};
// Every column but KLUCZ and UZYTKOWNIK, in table order.
std::span<const TFormLookColumn> FormLookColumns();
QString FormLookColumnName(const TFormLookColumn& Column, TFormLook Look);

// Empty fields get their defaults (KLUCZ 1, UZYTKOWNIK the user); an empty table gets a record.
// Posted; a failure cancels the edit.
void ValidSettingsFormGUI(TLocalTable& Look, int UserLogin);
void ValidSettingsFormBTN(TLocalTable& Look, int UserLogin);
// Every default written, KLUCZ and UZYTKOWNIK only when empty; posted.
void DefaultSettingsFormGUI(TLocalTable& Look, int UserLogin);
void DefaultSettingsFormBTN(TLocalTable& Look, int UserLogin);
// The user's record read into Look (the table's column definitions) and validated; nothing is
// written to the database. Errors are raised.
void LoadFormLook(TFormLook Kind, int UserLogin, TLocalTable& Look);
// Look with the table's column definitions and one record of the defaults, read from nowhere.
void DefaultFormLook(TFormLook Kind, int UserLogin, TLocalTable& Look);

int GetFormGUILocation(TLocalTable& Look);
int GetFormBtnLocation(TLocalTable& Look);
// The settings dialog's texts of the positions 0 to 3; empty for any other value.
QString GetFormMenuAlign(int Align);
QString GetFormBtnAlign(int Align);
// Rows of ITEM_TYPE 1.
int GetBtnButtonCount(TLocalTable& LocalActionTable);
