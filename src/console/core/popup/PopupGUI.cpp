/*
 * Keeps the popup menu items of forms in the users' database and in a memory copy for each form.
 * Static arrays of TPopupRecord hold the built-in items. PopupCreate writes them into
 * SYN_POPUP_ACTION_SCHEMAT and attaches a TPopupCDS child named PopupCDS to the form. That child
 * holds the current user's rows from SYN_POPUP_ACTION_USER, or else the schema rows. Later,
 * GetPopupDataItems finds the child by name, brings the user's rows level with the schema, saves
 * them through saveRows and returns one control's items in ITEM_ORDER order. The item-text
 * callback set by SetPopupItemTexts is shared state, read by the debug check of component names.
 */
#include "console/core/popup/PopupGUI.h"

#include "common/SettingsXml.h"
#include "common/SqlNames.h"
#include "console/core/bars/FormGUI.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "db/Firebird.h"
#include "db/Trace.h"

#include <QSet>

#include <algorithm>
#include <map>

// Built-in items of the main form and of EXTRA_BUTTON_MENU. Items that share a CONTROL make up one
// popup. An ACTION_NAME that appears again as a CONTROL (POPUP_GUI_SECTIONS, POPUP_USER_HOT_KEY,
// POPUP_GUI_SCHEMAT) is followed by the rows that have that CONTROL. The array is static, so the
// returned span stays valid for the life of the program.
std::span<const TPopupRecord> FMainFormPopup()
{
    static const TPopupRecord Rows[] = {
        {"MAINFORM", "APP_GUI_TAB_PAGER", "ADD_SECTION", "Dodaj sekcję do menu Aplikacji",
         "Dodaj sekcję do menu Aplikacji", "", 1, 1, 0, 0, 1, 221},
        {"MAINFORM", "APP_GUI_TAB_PAGER", "DEL_SECTION", "Ukryj sekcję menu Aplikacji", "Ukryj sekcję menu Aplikacji",
         "", 2, 2, 0, 0, 1, 222},
        {"MAINFORM", "APP_GUI_TAB_PAGER", "MOVE_SECTION_TO_LEFT", "Przesuń sekcję w lewo", "Przesuń sekcję w lewo", "",
         3, 3, 0, 0, 1, 223},
        {"MAINFORM", "APP_GUI_TAB_PAGER", "MOVE_SECTION_TO_RIGHT", "Przesuń sekcję w prawo", "Przesuń sekcję w prawo",
         "", 4, 4, 0, 0, 1, 224},
        {"MAINFORM", "APP_GUI_TAB_PAGER", "USER_PRIV_PANEL", "Pokaż panel użytkownika",
         "Pokaż panel prywatnego menu użytkownika", "", 5, 5, 0, 0, 1, 226},
        {"MAINFORM", "APP_GUI_TAB_PAGER", "USER_GUI_SETTINGS", "Konfiguracja / ustawienia GUI",
         "Konfiguracja / ustawienia GUI", "", 6, 6, 0, 0, 1, 229},
        {"MAINFORM", "APP_GUI_TAB_PAGER", "RESTORE_DEFULT_GUI", "Przywróć domyślne ustawienia GUI",
         "Konfiguracja / ustawienia GUI", "", 7, 7, 0, 0, 1, 228},
        {"MAINFORM", "APPTAB__BAZA_", "POPUP_BUTTONS", "Przyciski", "Przyciski", "", 1, 1, 1, 0, 1, 241},
        {"MAINFORM", "MAIN_BUTTONS", "ADD_BUTTON_TO_SECTION", "Dodaj przycisk do sekcji",
         "Dodaje przycisk do aktualnie wyświetlonej sekcji", "", 2, 2, 0, 1, 1, 216},
        {"MAINFORM", "MAIN_BUTTONS", "DEL_BUTTON_FROM_SECTION", "Usuń przycisk z sekcji",
         "Usuwa zaznaczony przycisk z sekcji menu", "", 3, 3, 0, 1, 1, 217},
        {"MAINFORM", "MAIN_BUTTONS", "REFRESH_BUTTON", "Odśwież widok przycisku",
         "Odświeża wygląd aktualnie wybranego przycisku", "", 4, 4, 0, 1, 1, 218},
        {"MAINFORM", "MAIN_BUTTONS", "MOVE_BUTTO_TO_LEFT", "Przesuń przycisk w lewo",
         "Przesuwa zaznaczony przycisk w lewo", "", 5, 5, 0, 1, 1, 219},
        {"MAINFORM", "MAIN_BUTTONS", "MOVE_BUTTON_TO_RIGHT", "Przesuń przycisk w prawo",
         "Przesuwa zaznaczony przycisk w prawo", "", 6, 6, 0, 1, 1, 220},
        {"MAINFORM", "MAIN_BUTTONS", "RESTORE_BUTTONS_TO_SECTION", "Przywróć standardowe przyciski sekcji",
         "Przywraca standardowe przyciski dla sekcji aplikacji", "", 7, 7, 0, 1, 1, 225},
        {"MAINFORM", "MAIN_BUTTONS", "DELETE_BUTTONS_FROM_SECTION", "Usuń wszystkie przyciski sekcji",
         "Usuwa wszyskie przyciski obecnej sekcji aplikacji", "", 8, 8, 0, 1, 1, 243},
        {"MAINFORM", "APPTAB__BAZA_", "POPUP_GUI_SECTIONS", "Sekcje GUI ", "Sekcje GUI ", "", 3, 3, 1, 0, 1, 235},
        {"MAINFORM", "POPUP_GUI_SECTIONS", "MOVE_SECTION_TO_LEFT", "Przesuń sekcję w lewo", "Przesuń sekcję w lewo", "",
         1, 1, 0, 1, 1, 223},
        {"MAINFORM", "POPUP_GUI_SECTIONS", "MOVE_SECTION_TO_RIGHT", "Przesuń sekcję w prawo", "Przesuń sekcję w prawo",
         "", 2, 2, 0, 1, 1, 224},
        {"MAINFORM", "POPUP_GUI_SECTIONS", "ADD_SECTION", "Dodaj sekcję do menu Aplikacji",
         "Dodaj sekcję do menu Aplikacji", "", 3, 3, 0, 1, 1, 221},
        {"MAINFORM", "POPUP_GUI_SECTIONS", "DEL_SECTION", "Ukryj sekcje menu Aplikacji", "Ukryj sekcje menu Aplikacji",
         "", 4, 4, 0, 1, 1, 222},
        {"MAINFORM", "POPUP_GUI_SECTIONS", "RESTORE_BUTTONS_TO_SECTION", "Przywróć standardowe przyciski sekcji",
         "Przywróć standardowe przyciski sekcji", "", 5, 5, 0, 1, 1, 225},
        {"MAINFORM", "POPUP_GUI_SECTIONS", "DELETE_BUTTONS_FROM_SECTION", "Usuń wszystkie przyciski z sekcji",
         "Usuń wszystkie przyciski z sekcji", "", 6, 6, 0, 1, 1, 243},
        {"MAINFORM", "APPTAB__BAZA_", "POPUP_USER_HOT_KEY", "Skróty klawiszowe", "Skróty klawiszowe", "", 4, 4, 1, 0, 1,
         236},
        {"MAINFORM", "POPUP_USER_HOT_KEY", "SET_USER_HOT_KEY", "Określ klawisz skrótu dla przycisku",
         "Określ klawisz skrótu dla przycisku", "", 1, 1, 0, 1, 1, 237},
        {"MAINFORM", "POPUP_USER_HOT_KEY", "DEL_USER_HOT_KEY", "Usuń klawisz skrótu dla przycisku",
         "Usuń klawisz skrótu dla przycisku", "", 2, 2, 0, 1, 1, 238},
        {"MAINFORM", "POPUP_USER_HOT_KEY", "DEL_ALL_USER_HOT_KEY", "Usuń wszystkie \"prywatne\" skróty klawiszowe",
         "Usuń wszystkie \"prywatne\" skróty klawiszowe", "", 3, 3, 0, 1, 1, 239},
        {"MAINFORM", "APPTAB__BAZA_", "USER_GUI_SETTINGS", "Konfiguracja / ustawienia GUI ",
         "Konfiguracja / ustawienia GUI ", "", 6, 6, 0, 0, 1, 229},
        {"MAINFORM", "APPTAB__BAZA_", "SAVE_GUI", "Zapisz bieżące ustawienia GUI", "Zapisz bieżące ustawienia GUI", "",
         7, 7, 0, 0, 1, 240},
        {"MAINFORM", "APPTAB__BAZA_", "RESTORE_DEFULT_GUI", "Przywróć domyślne ustawienia GUI",
         "Przywróć domyślne ustawienia GUI", "", 8, 8, 0, 0, 1, 228},
        {"MAINFORM", "LBTAXPAYERS", "CREATE_COPY", "Stwórz kopię bazy danych ",
         "Tworzy kopię zapasową wybranej aktualnie bazy danych", "", 1, 1, 0, 0, 1, 310},
        {"MAINFORM", "LBTAXPAYERS", "COPY_SETTINGS", "Ustawienia archiwizacji ",
         "Pozwala na zmianę ustawień związanych z plikiem kopii zapasowej", "", 2, 2, 0, 0, 1, 363},
        {"MAINFORM", "LBTAXPAYERS", "VALIDATE_DB", "Validuj strukturę bazy danych ",
         "Sprawdza i w razie potrzeby naprawia wskazaną bazę danych", "", 3, 3, 0, 0, 1, 302},
        {"MAINFORM", "LBTAXPAYERS", "REFRESH_VIEW", "Odśwież ", "Odświeża widok podatników", "", 4, 4, 0, 0, 1, 229},
        {"MAINFORM", "LBTAXPAYERS", "IMPORT_COPY", "Importuj kopię zapasową ",
         "Importuje kopię bazy danych z wybranej lokalizacji", "", 5, 5, 0, 0, 1, 311},
        {"MAINFORM", "LBTAX_NOTAG", "COPY_SETTINGS1", "Ustawienia archiwizacji",
         "Pozwala na zmianę ustawień związanych z plikiem kopii zapasowej", "", 1, 1, 0, 0, 1, 363},
        {"MAINFORM", "LBTAX_NOTAG", "REFRESH_VIEW2", "Odśwież ", "Odświeża widok podatników", "", 2, 2, 0, 0, 1, 229},
        {"MAINFORM", "COPIESGRID", "RESTORE_COPY", "Przywróć bazę z kopii ",
         "Przywraca bazę danych z wcześniej utworzonej kopii zapasowej", "", 1, 1, 0, 0, 1, 312},
        {"MAINFORM", "COPIESGRID", "RESTORE_SETTINGS", "Ustawienia dearchiwizacji ",
         "Pozwala na zmianę ustawień dla przywracanej bazy", "", 2, 2, 0, 0, 1, 363},
        {"MAINFORM", "COPIESGRID", "REFRESH_VIEW1", "Odśwież", "Odświeża widok kopii zapasowych", "", 4, 4, 0, 0, 1,
         369},
        {"MAINFORM", "COPIESGRID", "EXPORT_COPY", "Eksportuj kopię zapasową ",
         "Eksportuje kopię bazy danych do wybranej lokalizacji", "", 5, 5, 0, 0, 1, 296},
        {"MAINFORM", "COPIESGRID", "DELETE_COPY", "Usuń kopię zapasową ", "Usuwa wybraną kopię zapasową ", "Del", 7, 7,
         0, 0, 1, 298},
        {"MAINFORM", "COPIESGRIDNONCELL", "RESTORE_SETTINGS1", "Ustawienia dearchiwizacji ",
         "Pozwala na zmianę ustawień dla przywracanej bazy", "", 2, 2, 0, 0, 1, 363},
        {"MAINFORM", "COPIESGRIDNONCELL", "REFRESH_VIEW3", "Odśwież", "Odświeża widok kopii zapasowych", "", 4, 4, 0, 0,
         1, 369},
        {"MAINFORM", "SHEDULERLIST", "ADD_TASK", "Dodaj nowe zadanie ", "Dodaje nowe zadanie do harmonogramu ", "", 1,
         1, 0, 0, 1, 303},
        {"MAINFORM", "SHEDULERLIST", "EDIT_TASK", "Edytuj zadanie ", "Edytuj wybrane zadanie w harmonogramie ", "", 2,
         2, 0, 0, 1, 304},
        {"MAINFORM", "SHEDULERLIST", "DELETE_TASK", "Usuń zadanie ", "Usuwa wybrane zadanie z harmonogramu ", "", 3, 3,
         0, 0, 1, 305},
        {"MAINFORM", "APP_SYS_TRY", "MAIN_FORM_SHOW", "Przejdź do okna DURAZOVA.SYN", "Przywróć DURAZOVA.SYN", "", 1, 1,
         0, 0, 1, 384},
        {"MAINFORM", "APP_SYS_TRY", "APP_SYS_SCHEDULE", "Przejdź do harmonogramu",
         "Przejście do harmonogramu wykonywania synchronizacji", "", 3, 3, 0, 0, 1, 309},
        {"EXTRA_BUTTON_MENU", "EXTRA_BUTTON_MENU", "EXTRA_MENU_BUTTON_ADD", "Dodaj nowy przycisk",
         "Dodanie nowego przycisku do menu", "", 1, 1, 0, 1, 1, 216},
        {"EXTRA_BUTTON_MENU", "EXTRA_BUTTON_MENU", "EXTRA_MENU_BUTTON_DROP", "Usuń wybrany przycisk",
         "Usunięcie aktywnego przycisku z menu", "", 2, 2, 0, 1, 1, 217},
        {"EXTRA_BUTTON_MENU", "EXTRA_BUTTON_MENU", "EXTRA_MENU_BUTTON_UP", "Przesuń w lewo / do góry",
         "Zmiana pozycji aktywnego przycisku w lewo / do góry", "", 3, 3, 0, 1, 1, 219},
        {"EXTRA_BUTTON_MENU", "EXTRA_BUTTON_MENU", "EXTRA_MENU_BUTTON_DN", "Przesuń w prawo / w dół",
         "Zmiana pozycji aktywnego przycisku w prawo / w dół", "", 4, 4, 0, 1, 1, 220},
        {"EXTRA_BUTTON_MENU", "EXTRA_BUTTON_MENU", "EXTRA_MENU_BUTTON_NONE", "Brak przycisków do dodania",
         "Brak przycisków możliwych do dodania", "", 5, 5, 0, 1, 1, 231},
        {"EXTRA_BUTTON_MENU", "EXTRA_BUTTON_MENU", "EXTRA_MENU_BUTTON_REFRESH", "Odśwież widok przycisku",
         "Odśwież widok przycisku", "", 5, 6, 0, 1, 1, 218},
        {"EXTRA_BUTTON_MENU", "EXTRA_BUTTON_MENU", "EXTRA_MENU_DEFAULT_RESTORE", "Przywróć domyślne przyciski menu",
         "Przywróć domyślne przyciski menu", "", 5, 7, 0, 1, 1, 345},
        {"MAINFORM", "APP_SYS_TRY", "APP_CLOSE", "Zakończ działanie DURAZOVA.SYN", "Zamknięcie programu DURAZOVA.SYN ",
         "", 5, 5, 0, 0, 1, 0},
        // no menu button leads to these windows, and "-u" keeps only the built-in buttons: the
        // sections' popup does, in the places its rows above leave free
        {"MAINFORM", "APPTAB__BAZA_", "POPUP_GUI_SCHEMAT", "Schematy GUI", "Schematy GUI", "", 2, 2, 1, 0, 1, 240},
        {"MAINFORM", "POPUP_GUI_SCHEMAT", "POPUP_SAVE_GUI_SCHEMAT", "Zapisz bieżące GUI jako schemat",
         "Zapisz bieżące GUI jako schemat", "", 1, 1, 0, 1, 1, 230},
        {"MAINFORM", "POPUP_GUI_SCHEMAT", "POPUP_IMPORT_GUI_SCHEMAT", "Import ustawień GUI ze schematu",
         "Import ustawień GUI ze schematu", "", 2, 2, 0, 1, 1, 311},
        {"MAINFORM", "POPUP_GUI_SCHEMAT", "POPUP_DELETE_GUI_SCHEMAT", "Usuń schemat ustawień GUI",
         "Usuń schemat ustawień GUI", "", 3, 3, 0, 1, 1, 298},
        {"MAINFORM", "APPTAB__BAZA_", "acJM", "Jednostki miar i stawki VAT",
         "Mapowanie jednostek miar i stawek VAT portalu B2B na jednostki i stawki ERP", "", 5, 5, 0, 0, 1, 390},
        {"MAINFORM", "APPTAB__BAZA_", "acHelpAbout", "O programie", "Informacje o wersji programu", "", 9, 9, 0, 0, 1,
         0},
    };
    return Rows;
}

// Two items for the LOGTEXTFILE control of LOG_FORM, with the same static lifetime.
std::span<const TPopupRecord> BUTTON_POPUP_LOG_FORM()
{
    static const TPopupRecord Rows[] = {
        {"LOG_FORM", "LOGTEXTFILE", "AC_POPUP_LOAD_LOG_FILE", "Otwórz plik logu",
         "Otwórz plik logu ze wskazanej lokalizacji ", "", 1, 1, 1, 0, 1, 446},
        {"LOG_FORM", "LOGTEXTFILE", "AC_POPUP_SAVE_LOG_FILE", "Zapisz plik logu",
         "Zapisz plik logu w określonej lokalizacji", "", 2, 2, 0, 0, 1, 230},
    };
    return Rows;
}

std::span<const TPopupRecord> BUTTON_POPUP_BAZA()
{
    // One row whose texts are all empty. When writeBuiltIn stores it, PARENT_FORM, CONTROL and
    // ACTION_NAME are empty strings.
    static const TPopupRecord Rows[] = {{"", "", "", "", "", "", 1, 1, 0, 0, 1, 0}};
    return Rows;
}

std::span<const TPopupRecord> BUTTON_POPUP_SYN_DANE()
{
    // The same single row with empty texts as in BUTTON_POPUP_BAZA.
    static const TPopupRecord Rows[] = {{"", "", "", "", "", "", 1, 1, 0, 0, 1, 0}};
    return Rows;
}

// FindPopupCDS looks for this fixed object name. Owner becomes the Qt parent, so the object is a
// direct child of the form it was made for.
TPopupCDS::TPopupCDS(QObject* Owner) : QObject(Owner)
{
    setObjectName(QStringLiteral("PopupCDS"));
}

namespace {

// Table names in the users' database: the built-in items, and each user's own copy of them.
const QString kSchemat = QStringLiteral("SYN_POPUP_ACTION_SCHEMAT");
const QString kUser = QStringLiteral("SYN_POPUP_ACTION_USER");

// One callback for the whole program. It is empty until SetPopupItemTexts sets it, and hasName
// calls it only once it is set.
TPopupItemTexts& itemTexts()
{
    static TPopupItemTexts texts;
    return texts;
}

// Returns a cell as text. A column the table lacks reads as an empty string, so all rows of such a
// table compare alike.
QString text(const TLocalTable& Table, int Row, const QString& Column)
{
    const int c = Table.ColumnIndex(Column);
    return c < 0 ? QString() : Table.Value(Row, c).toString();
}

// Writes a cell only if the column exists; otherwise it does nothing.
void setField(TLocalTable& Table, int Row, const QString& Column, const QVariant& Value)
{
    const int c = Table.ColumnIndex(Column);
    if (c >= 0)
        Table.SetValue(Row, c, Value);
}

void schematColumns(TLocalTable& Table)
{
    GetLocalTableFieldsDefinition(Core().DM->T_POPUP_ACTION_SCHEMAT, Table);
}

// Stages every record in a local table shaped like the schema table, then upserts them one at a
// time. Each is matched on PARENT_FORM, CONTROL and ITEM_TAG, with KLUCZ and ITEM_IMAGE left out.
// The three name columns are uppercased so that the lookups, which uppercase their names too, find
// them; captions and hints keep their case.
void writeBuiltIn(std::span<const TPopupRecord> PopupActionArray, db::Transaction& Tr)
{
    TLocalTable tmp;
    schematColumns(tmp);
    for (const TPopupRecord& r : PopupActionArray) {
        tmp.Append();
        // A running number used only in the staging table; the upsert leaves it out.
        tmp.SetFieldValue(QStringLiteral("KLUCZ"), tmp.RecordCount() + 1);
        tmp.SetFieldValue(QStringLiteral("PARENT_FORM"), r.PARENT_FORM.toUpper());
        tmp.SetFieldValue(QStringLiteral("CONTROL"), r.CONTROL.toUpper());
        tmp.SetFieldValue(QStringLiteral("ACTION_NAME"), r.ACTION_NAME.toUpper());
        tmp.SetFieldValue(QStringLiteral("ITEM_CAPTION"), r.ITEM_CAPTION);
        tmp.SetFieldValue(QStringLiteral("ITEM_HINT"), r.ITEM_HINT);
        tmp.SetFieldValue(QStringLiteral("ITEM_HOT_KEY"), r.ITEM_HOT_KEY);
        tmp.SetFieldValue(QStringLiteral("ITEM_ORDER"), r.ITEM_ORDER);
        tmp.SetFieldValue(QStringLiteral("ITEM_TAG"), r.ITEM_TAG);
        tmp.SetFieldValue(QStringLiteral("HAS_CHILDREN"), r.HAS_CHILDREN);
        tmp.SetFieldValue(QStringLiteral("IS_CHILDREN"), r.IS_CHILDREN);
        tmp.SetFieldValue(QStringLiteral("ITEM_USER"), r.ITEM_USER);
        tmp.SetFieldValue(QStringLiteral("ITEM_IMAGE_ID"), r.ITEM_IMAGE_ID);
        tmp.Post();
    }
    for (tmp.First(); !tmp.Eof(); tmp.Next())
        UpdateOrInsertRecord(tmp, kSchemat,
                             {QStringLiteral("PARENT_FORM"), QStringLiteral("CONTROL"), QStringLiteral("ITEM_TAG")},
                             {QStringLiteral("KLUCZ"), QStringLiteral("ITEM_IMAGE")}, Tr);
}

// The form's copy: the user's rows, else the schema rows; false when both are empty.
bool PopupCreateMemorySet(QObject* ParentForm, const QString& Name, std::unique_ptr<TPopupCDS>& LocalMemorySet)
{
    // The old copy is destroyed before the new one is made, and a destroyed QObject leaves its
    // parent, so the form does not hold two PopupCDS children at once.
    LocalMemorySet.reset();
    LocalMemorySet = std::make_unique<TPopupCDS>(ParentForm);
    TLocalTable& data = LocalMemorySet->Data;
    // First attempt: the user-table layout and the current user's rows for this pattern name.
    GetLocalTableFieldsDefinition(Core().DM->T_POPUP_ACTION_USER, data);
    if (WithUsersTransaction([&](db::Transaction& Users) {
            return CopyMasterTable(data, kUser, QStringLiteral("UZYTKOWNIK"), QStringLiteral("PARENT_FORM"),
                                   Core().Kod_uzytkownika, Name, true, Users);
        }) > 0)
        return true;
    // When there are no user rows, the copy is reshaped to the schema layout and filled with the
    // form's built-in rows. The result is true only when one of the two steps found rows.
    schematColumns(data);
    return WithUsersTransaction([&](db::Transaction& Users) {
               return CopyMasterTable(data, kSchemat, QStringLiteral("PARENT_FORM"), Name, true, Users);
           }) > 0;
}

// Counts the rows of one popup in the local table, for comparison with schemaCount.
int countRows(const TLocalTable& Table, const QString& Control, const QString& ParentForm)
{
    int n = 0;
    for (int r = 0; r < Table.RecordCount(); ++r)
        if (text(Table, r, QStringLiteral("CONTROL")) == Control &&
            text(Table, r, QStringLiteral("PARENT_FORM")) == ParentForm)
            ++n;
    return n;
}

// Reads the number of schema rows for the control and form in a transaction of its own; it is 0
// when the query returns no row.
int schemaCount(const QString& Control, const QString& ParentForm)
{
    return WithUsersTransaction([&](db::Transaction& Users) {
        db::Query q(Users, QStringLiteral("SELECT COUNT(*) from SYN_POPUP_ACTION_SCHEMAT where CONTROL = :CONTROL AND "
                                          "parent_form = :PARENT_FORM"));
        q.setParam(QStringLiteral("CONTROL"), Control);
        q.setParam(QStringLiteral("PARENT_FORM"), ParentForm);
        q.execute();
        return q.next() ? q.value(0).toInt() : 0;
    });
}

// Appends a row copied from the source; as the user's row when the table has the user column.
void appendAsUser(TLocalTable& Working, const TRowSource& Source, bool Shown)
{
    // CopyRecord appends the source's current row. On a table without UZYTKOWNIK, such as a
    // schema-shaped copy, the row stays as copied. Otherwise the row is reopened and stamped with
    // the current user, and marked ITEM_USER 1 when Shown is set.
    CopyRecord(Working, Source);
    if (Working.ColumnIndex(QStringLiteral("UZYTKOWNIK")) < 0)
        return;
    Working.Edit();
    Working.SetFieldValue(QStringLiteral("UZYTKOWNIK"), Core().Kod_uzytkownika);
    if (Shown)
        Working.SetFieldValue(QStringLiteral("ITEM_USER"), 1);
    Working.Post();
}

// The rows of one popup in ITEM_ORDER order (NULL first, ties as stored).
void selectPopup(const TLocalTable& Working, const QString& Control, const QString& ParentForm, TLocalTable& XQuery)
{
    // XQuery is rebuilt from scratch with the working table's columns, so earlier results are
    // dropped.
    XQuery = TLocalTable(Working.Columns());
    QList<int> rows;
    for (int r = 0; r < Working.RecordCount(); ++r)
        if (text(Working, r, QStringLiteral("CONTROL")) == Control &&
            text(Working, r, QStringLiteral("PARENT_FORM")) == ParentForm)
            rows << r;
    const int order = Working.ColumnIndex(QStringLiteral("ITEM_ORDER"));
    // Null orders come first. Two nulls, or two equal numbers, compare equal, and the stable sort
    // keeps their stored order. Example: orders 3, null, 1, null sort as null, null, 1, 3.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const QVariant va = Working.Value(a, order);
        const QVariant vb = Working.Value(b, order);
        if (va.isNull() || vb.isNull())
            return va.isNull() && !vb.isNull();
        return va.toInt() < vb.toInt();
    });
    for (int r : rows) {
        QList<QVariant> values;
        for (int c = 0; c < Working.FieldCount(); ++c)
            values << Working.Value(r, c);
        XQuery.AppendRow(values);
    }
    // Left on its first row for the caller.
    XQuery.First();
}

// Declared here because VaidateUserPrivPopupContent calls it before its definition in the second
// unnamed namespace further down.
bool saveRows(TLocalTable& PopupCDS, int User);

bool hasName(const QObject* Form, const QString& Control)
{
    // The match ignores case. Control is checked against the form's own name, then every
    // descendant object's name, then the extra texts from the shared callback; the first match
    // ends the search.
    if (Form->objectName().compare(Control, Qt::CaseInsensitive) == 0)
        return true;
    // every component of the form, at any depth, as the form's own
    for (const QObject* child : Form->findChildren<QObject*>())
        if (child->objectName().compare(Control, Qt::CaseInsensitive) == 0)
            return true;
    if (itemTexts())
        for (const QString& t : itemTexts()(Form))
            if (t.compare(Control, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

} // namespace

// A null form gives an empty name. Otherwise the form's object name and kind go to
// GetGUIPatternNameForm, whose result serves as PARENT_FORM for the form's rows.
QString PopupPatternName(const QObject* ParentForm)
{
    if (!ParentForm)
        return QString();
    TGUIForm form;
    form.Name = ParentForm->objectName();
    form.Kind = GUIFormKindOf(ParentForm);
    return GetGUIPatternNameForm(form);
}

// Maps a component name to the CONTROL key its popup rows are stored under. Example: "AppTab__X_"
// uppercases to a name containing APPTAB__ and maps to APPTAB__BAZA_, while
// APPTAB__MENU_UŻYTKOWNIKA_ keeps its own name. SYSTEMGRID and DBTAXBACKUP both map to COPIESGRID.
// A name that matches no rule comes back uppercased.
QString PopupKeyOfName(const QString& ComponentName)
{
    const QString name = ComponentName.toUpper();
    if (name.contains(QLatin1String("APPTAB__")) && name != QStringLiteral("APPTAB__MENU_UŻYTKOWNIKA_"))
        return QStringLiteral("APPTAB__BAZA_");
    if (name.contains(QLatin1String("APPTABGUIMAGE")))
        return QStringLiteral("AAA_MAIN_FORM");
    if (name.contains(QLatin1String("EXPMENU")))
        return QStringLiteral("AAA_MAIN_FORM_EXP_MENU");
    if (name.contains(QLatin1String("LBSYSDATABASE")))
        return QStringLiteral("LBTAXPAYERS");
    if (name == QLatin1String("SYSTEMGRID") || name == QLatin1String("DBTAXBACKUP"))
        return QStringLiteral("COPIESGRID");
    if (name == QLatin1String("SYSTEMGRIDNONCELL"))
        return QStringLiteral("COPIESGRIDNONCELL");
    return name;
}

// Searches only the form's direct children; the first child with that name that is a TPopupCDS is
// returned. A null form, or no such child, gives nullptr.
TPopupCDS* FindPopupCDS(const QObject* ParentForm)
{
    if (!ParentForm)
        return nullptr;
    for (QObject* child : ParentForm->children())
        if (child->objectName() == QLatin1String("PopupCDS"))
            if (auto* cds = dynamic_cast<TPopupCDS*>(child))
                return cds;
    return nullptr;
}

bool PopupUpdateRecords(std::span<const TPopupRecord> PopupActionArray)
{
    // Upserts the built-in rows in one users' transaction and returns the result of
    // RunInUsersTransaction. Existing schema rows are updated, not deleted.
    return RunInUsersTransaction([&](db::Transaction& tr) { writeBuiltIn(PopupActionArray, tr); });
}

void PopupCreate(QObject* ParentForm, std::span<const TPopupRecord> PopupActionArray,
                 std::unique_ptr<TPopupCDS>& LocalMemorySet)
{
    const QString name = PopupPatternName(ParentForm);
    // Without a data module the form still gets an empty copy, so a later FindPopupCDS finds it.
    if (!Core().DM) {
        // no user database: the form has an empty copy
        LocalMemorySet.reset();
        LocalMemorySet = std::make_unique<TPopupCDS>(ParentForm);
        return;
    }
    try {
        // When the UpdateTable setting is on, the schema rows stored under the pattern name are
        // deleted and the built-ins are written again.
        if (AppSettings().UpdateTable())
            // one transaction: a failed rewrite keeps the old rows, and with them the users' rows
            RunInUsersTransaction([&](db::Transaction& tr) {
                db::Query del(tr,
                              QStringLiteral("delete from SYN_POPUP_ACTION_SCHEMAT where PARENT_FORM = :PARENT_FORM"));
                del.setParam(QStringLiteral("PARENT_FORM"), name);
                del.execute();
                writeBuiltIn(PopupActionArray, tr);
            });
        // An empty copy triggers one upsert of the built-ins and a second load. If that load is
        // empty too, the copy stays empty.
        if (!PopupCreateMemorySet(ParentForm, name, LocalMemorySet)) {
            PopupUpdateRecords(PopupActionArray);
            PopupCreateMemorySet(ParentForm, name, LocalMemorySet);
        }
    } catch (...) {
        // Any failure while loading goes to Error(); LocalMemorySet keeps whatever state it had
        // reached.
        Error();
    }
    // The component-name check runs only in popup debug mode and only when a copy exists. A
    // non-empty list of missing names is shown in a message.
    if (AppSettings().PopupDebug() && LocalMemorySet) {
        const QString missing = CheckControlsAvailable(ParentForm, LocalMemorySet->Data);
        if (!missing.isEmpty())
            Komunikat(QStringLiteral("BRAK KOMPONENTU"),
                      QStringLiteral("Dodano akcję dla komponentu/komponentów które nie istnieją na formie. Ich nazwy "
                                     "to: ") +
                          missing + QStringLiteral(". Sprawdź nazwy komponentów"),
                      QStringLiteral("I"), 1);
    }
}

void VaidateUserPrivPopupContent(int UserLoginAsInteger)
{
    // CheckIsNotRedundant
    RunInUsersTransaction([&](db::Transaction& tr) {
        // First step: delete the user's rows that have no schema row with the same form, control
        // and tag.
        db::Query q(tr, QStringLiteral("delete from SYN_POPUP_ACTION_USER b where b.UZYTKOWNIK = :UZYTKOWNIK and not "
                                       "exists (select 1 from SYN_POPUP_ACTION_SCHEMAT a where a.PARENT_FORM = "
                                       "b.PARENT_FORM and a.CONTROL = b.CONTROL and a.ITEM_TAG = b.ITEM_TAG)"));
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserLoginAsInteger);
        q.execute();
    });
    // SynchronizeUserPrivPopupContent
    TLocalTable missing;
    try {
        WithUsersTransaction([&](db::Transaction& Users) {
            // Second step: read every schema row for which the user has no row with the same form,
            // control and tag.
            db::Query q(Users,
                        QStringLiteral("select * from SYN_popup_action_schemat a\n"
                                       "where not exists\n"
                                       "(select b.action_name, b.parent_form, b.control from SYN_popup_action_user b\n"
                                       "where b.parent_form =a.parent_form and b.control=a.control\n"
                                       "and b.item_tag=a.item_tag and\n"
                                       "b.uzytkownik=:uzytkownik)"));
            q.setParam(QStringLiteral("uzytkownik"), UserLoginAsInteger);
            q.execute();
            CopyData(missing, q);
        });
    } catch (...) {
        // rows that cannot be read are added at the next check
        db::TraceError("VaidateUserPrivPopupContent");
        return;
    }
    if (missing.RecordCount() == 0)
        return;
    // Each missing row is marked as shown, then upserted under the user code passed in, since
    // saveRows takes UZYTKOWNIK from its argument and not from the rows.
    for (int r = 0; r < missing.RecordCount(); ++r)
        setField(missing, r, QStringLiteral("ITEM_USER"), 1);
    saveRows(missing, UserLoginAsInteger);
}

void GetItemsFromSchemat(const QString& ParentName, const QString& ControlName, TLocalTable& tmpCDS)
{
    // tmpCDS is reshaped to the schema layout and filled with the rows of one control. Both names
    // are uppercased to match how writeBuiltIn stores them.
    schematColumns(tmpCDS);
    WithUsersTransaction([&](db::Transaction& Users) {
        CopyMasterTable(tmpCDS, kSchemat, QStringLiteral("PARENT_FORM"), QStringLiteral("CONTROL"),
                        ParentName.toUpper(), ControlName.toUpper(), true, Users);
    });
}

bool GetPopupDataItems(QObject* ParentForm, const QString& ControlName, TLocalTable& XQuery)
{
    // Every call first syncs the user's rows in the database, then works on a table built from the
    // form's copy. A form without a copy raises EPopupError.
    VaidateUserPrivPopupContent(Core().Kod_uzytkownika);
    const TPopupCDS* cds = FindPopupCDS(ParentForm);
    if (!cds)
        throw EPopupError(QStringLiteral("Nie udało się odnaleźć komponentu z danymi menu podręcznego"));
    TLocalTable working(cds->Data);
    const QString key = ControlName.toUpper();
    const QString pattern = PopupPatternName(ParentForm);

    bool counted = false;
    int schema = 0;
    // If the schema count cannot be read, no completion is attempted and the call goes on with the
    // rows it has.
    try {
        schema = schemaCount(key, pattern);
        counted = true;
    } catch (...) {
        // an unknown schema count completes nothing
        db::TraceError("GetPopupDataItems");
    }
    // A count that differs in either direction starts a completion. Schema rows missing from the
    // table are added as shown user rows, then all rows of the table are saved. Example: 5 schema
    // rows and 3 local ones add the 2 missing rows, then upsert every row, not just this
    // control's.
    if (counted && countRows(working, key, pattern) != schema) {
        try {
            TLocalTable tmp;
            GetItemsFromSchemat(pattern, key, tmp);
            for (tmp.First(); !tmp.Eof(); tmp.Next())
                if (working.Find({QStringLiteral("ITEM_TAG"), QStringLiteral("PARENT_FORM"), QStringLiteral("CONTROL")},
                                 {tmp.FieldByName(QStringLiteral("ITEM_TAG")),
                                  tmp.FieldByName(QStringLiteral("PARENT_FORM")),
                                  tmp.FieldByName(QStringLiteral("CONTROL"))}) < 0)
                    appendAsUser(working, tmp, true);
        } catch (...) {
            // saved as far as it came
            db::TraceError("GetPopupDataItems");
        }
        SavePopupRecords(working);
    }

    selectPopup(working, key, pattern, XQuery);
    // When the control has nothing in the table, its schema rows are added without the shown mark
    // and the selection is run again. A failure to read them returns false.
    if (XQuery.RecordCount() == 0) {
        TLocalTable tmp;
        try {
            GetItemsFromSchemat(pattern, key, tmp);
        } catch (...) {
            db::TraceError("GetPopupDataItems");
            return false;
        }
        for (tmp.First(); !tmp.Eof(); tmp.Next())
            appendAsUser(working, tmp, false);
        if (tmp.RecordCount() > 0)
            selectPopup(working, key, pattern, XQuery);
    }
    // True when the control has at least one item.
    return XQuery.RecordCount() > 0;
}

bool SavePopupRecords(TLocalTable& PopupCDS)
{
    // Upserts every row of the table under the current user's code.
    return saveRows(PopupCDS, Core().Kod_uzytkownika);
}

namespace {

bool saveRows(TLocalTable& PopupCDS, int User)
{
    // One statement is run once per row. The match on UZYTKOWNIK, PARENT_FORM, CONTROL and
    // ITEM_TAG updates an existing row instead of adding a second one.
    return RunInUsersTransaction([&](db::Transaction& tr) {
        db::Query q(tr,
                    QStringLiteral(" UPDATE OR INSERT INTO SYN_POPUP_ACTION_USER (UZYTKOWNIK, PARENT_FORM, CONTROL, "
                                   "ACTION_NAME, ITEM_CAPTION, ITEM_HINT, ITEM_HOT_KEY, ITEM_ORDER, ITEM_TAG, "
                                   "ITEM_USER, HAS_CHILDREN, IS_CHILDREN) VALUES (:UZYTKOWNIK, :PARENT_FORM, "
                                   ":CONTROL, :ACTION_NAME, :ITEM_CAPTION, :ITEM_HINT, :ITEM_HOT_KEY, :ITEM_ORDER, "
                                   ":ITEM_TAG, :ITEM_USER, :HAS_CHILDREN, :IS_CHILDREN) MATCHING(UZYTKOWNIK, "
                                   "PARENT_FORM, CONTROL, ITEM_TAG)"));
        static const char* const texts[] = {"PARENT_FORM",  "CONTROL",   "ACTION_NAME",
                                            "ITEM_CAPTION", "ITEM_HINT", "ITEM_HOT_KEY"};
        static const char* const numbers[] = {"ITEM_ORDER", "ITEM_TAG", "ITEM_USER", "HAS_CHILDREN", "IS_CHILDREN"};
        for (int r = 0; r < PopupCDS.RecordCount(); ++r) {
            q.setParam(QStringLiteral("UZYTKOWNIK"), User);
            // A column the table lacks binds NULL. Text columns are passed as stored; number
            // columns are converted to int, with NULL kept as NULL, so a stored "4" binds 4.
            for (const char* name : texts) {
                const int c = PopupCDS.ColumnIndex(QString::fromLatin1(name));
                q.setParam(QString::fromLatin1(name), c < 0 ? QVariant() : PopupCDS.Value(r, c));
            }
            for (const char* name : numbers) {
                const int c = PopupCDS.ColumnIndex(QString::fromLatin1(name));
                const QVariant v = c < 0 ? QVariant() : PopupCDS.Value(r, c);
                q.setParam(QString::fromLatin1(name), v.isNull() ? QVariant() : QVariant(v.toInt()));
            }
            q.execute();
        }
    });
}

} // namespace

QByteArray GetPopupIconAsStream(const QString& FormName, const QString& ControlName, const QString& ActionName)
{
    Q_UNUSED(ControlName); // pictures are per form and action
    // The join takes the image of the schema row with that form and action. Only the first match
    // is returned, and no match gives an empty byte array. Both names are uppercased, as
    // writeBuiltIn stores them.
    return WithUsersTransaction([&](db::Transaction& Users) {
        db::Query q(Users, QStringLiteral("SELECT b.ITEM_IMAGE FROM SYN_POPUP_ACTION_SCHEMAT a, APP_IMAGE b WHERE "
                                          "a.item_image_id=b.image_id AND a.parent_form = :PARENT_FORM AND "
                                          "a.action_name = :ACTION_NAME"));
        q.setParam(QStringLiteral("PARENT_FORM"), FormName.toUpper());
        q.setParam(QStringLiteral("ACTION_NAME"), ActionName.toUpper());
        q.execute();
        return q.next() ? q.value(0).toByteArray() : QByteArray();
    });
}

void RefreshParentFormPopupData(QObject* AForm, TLocalTable* ASource)
{
    // A null form or source raises EPopupError, as does a form without PopupCDS. An empty source
    // changes nothing.
    if (!AForm || !ASource)
        throw EPopupError(
            QStringLiteral("E1001(RefreshPopupData): Parametry wejściowe nie zostały odpowiednio zainicjalizowane"));
    TPopupCDS* cds = FindPopupCDS(AForm);
    if (!cds)
        throw EPopupError(QStringLiteral("E1000(RefreshPopupData): Nie udało się odnaleźć danych menu podręcznego"));
    if (ASource->RecordCount() == 0)
        return;
    TLocalTable& copy = cds->Data;
    // The form and control are taken from the first source row and used for every row, so the
    // source has to hold the items of a single popup.
    const QVariant parent = ASource->Value(0, QStringLiteral("PARENT_FORM"));
    const QVariant control = ASource->Value(0, QStringLiteral("CONTROL"));
    for (int r = 0; r < ASource->RecordCount(); ++r) {
        // Rows the copy lacks are skipped. For rows it has, only ITEM_ORDER and ITEM_USER are
        // copied over.
        const int at = copy.Find({QStringLiteral("PARENT_FORM"), QStringLiteral("CONTROL"), QStringLiteral("ITEM_TAG")},
                                 {parent, control, ASource->Value(r, QStringLiteral("ITEM_TAG"))});
        if (at < 0)
            continue;
        setField(copy, at, QStringLiteral("ITEM_ORDER"), ASource->Value(r, QStringLiteral("ITEM_ORDER")));
        setField(copy, at, QStringLiteral("ITEM_USER"), ASource->Value(r, QStringLiteral("ITEM_USER")));
    }
}

void SetPopupItemTexts(TPopupItemTexts ItemTexts)
{
    // Replaces the shared callback; moving in an empty one turns the check of extra texts off.
    itemTexts() = std::move(ItemTexts);
}

QString CheckControlsAvailable(const QObject* ParentForm, TLocalTable& local)
{
    // Returns one "PARENT_FORM=..., CONTROL=...; " entry for each popup whose control hasName does
    // not find on the form. The result is empty when all are found or when the form is null.
    if (!ParentForm)
        return QString();
    // grouped by control and parent form, in that order; a group's first row speaks for it
    std::map<std::pair<QString, QString>, QVariant> groups;
    for (int r = 0; r < local.RecordCount(); ++r) {
        const auto key =
            std::make_pair(text(local, r, QStringLiteral("CONTROL")), text(local, r, QStringLiteral("PARENT_FORM")));
        if (!groups.count(key))
            groups[key] = local.Value(r, QStringLiteral("IS_CHILDREN"));
    }
    QString list;
    for (const auto& [key, isChildren] : groups) {
        // A group whose first row has IS_CHILDREN 1 is not looked for on the form; a null
        // IS_CHILDREN counts as not 1.
        if (!isChildren.isNull() && isChildren.toInt() == 1)
            continue;
        if (!hasName(ParentForm, key.first))
            list += QStringLiteral("PARENT_FORM=") + key.second + QStringLiteral(", CONTROL=") + key.first +
                    QStringLiteral("; ");
    }
    return list;
}

int SetPopupItemIndex(TUpdatePopup UpdatePopup, int ItemIndex)
{
    // Moves the current item index after a change. Insert and move down go one forward, delete and
    // move up go one back, and update stays put. The result never drops below 0, so deleting at 0
    // gives 0, while inserting at 4 gives 5; there is no upper bound.
    int index = ItemIndex;
    switch (UpdatePopup) {
    case upInsert:
    case upMovevDn:
        ++index;
        break;
    case upDelete:
    case upMoveUp:
        --index;
        break;
    case upUpdate:
        break;
    }
    return std::max(index, 0);
}
