/*
 * Builds and stores the button bars of the console's forms and the look settings of the forms and
 * their buttons. Bar rows come from three places: SYN_FORM_MAIN_ACTION holds the pattern rows of
 * each form, SYN_FORM_MAIN_ACTION_UZYTKOWNIK holds each user's copy, and the built-in arrays feed
 * the pattern. GetFormActionList is the entry point. It creates the local table, reads the user's
 * rows, and writes built-in rows to the pattern. It copies and saves the pattern when the user has
 * none, tops the user up from the pattern when counts differ, falls back to built-in rows, and
 * makes bottom-bar buttons visible. Form names are compared upper-cased through UpperAscii, and a
 * form's kind travels as a Qt property. Look records get missing fields from FormLookColumns, with
 * FRM turned into BTN for the button look.
 */
#include "console/core/bars/FormGUI.h"

#include "common/SettingsXml.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/uSimpleDialogGui.h"
#include "db/Trace.h"

#include <stdexcept>

namespace {
// Joins the two lines of the SYN_BAZA_FORM hints below.
const QString CrLf = QStringLiteral("\r\n");
}

std::span<const TGUIFormEnableAction> BUTTON_FORM_GUI_FORM()
{
    // Values follow the member order of TGUIFormEnableAction. GetFormBuiltInRows hands these out
    // only when the FRM_FORM_GUI form reports PrototypeExists.
    static const TGUIFormEnableAction Rows[] = {
        {"FRM_FORM_GUI", "BUTTON_PAGE_1", 0, "AC1", "Akcja 1", "Akcja 1", 1, "", 1, 251},
        {"FRM_FORM_GUI", "BUTTON_PAGE_2", 0, "AC2", "Akcja 2", "Akcja 2", 2, "", 2, 251},
    };
    return Rows;
}

std::span<const TGUIFormEnableAction> BUTTON_FORM_DANE()
{
    // The tags 1, 2 and 102 are distinct, which matters because AddAction and SaveGUIForm match
    // rows on form, control and tag.
    static const TGUIFormEnableAction Rows[] = {
        {"SYN_DANE_FORM", "BUTTON_PAGE_2", 0, "AC_REST_SYN", "B2B/ERP ustawienia",
         "Konfiguracja usługi synchronizacji danych B2B z ERP", 1, "", 1, 387},
        {"SYN_DANE_FORM", "BUTTON_PAGE_3", 0, "AC_REST_PDF", "ERP/B2B ustawienia",
         "Konfiguracja usługi synchronizacji danych ERP z B2B", 2, "", 2, 389},
        {"SYN_DANE_FORM", "BUTTON_PAGE_3", 0, "AC_B2B_B2B", "B2B/B2B ustawienia",
         "Konfiguracja usługi synchronizacji danych B2B z B2B", 102, "", 3, 387},
        {"SYN_DANE_FORM", "BUTTON_POST", 1, "AC_FORM_POST", "Zapisz", "Zapisz", 20, "", 1, 230},
        {"SYN_DANE_FORM", "BUTTON_ESC", 1, "AC_FORM_CANCEL", "Porzuć", "Porzuć", 21, "", 2, 248},
    };
    return Rows;
}

std::span<const TGUIFormEnableAction> BUTTON_FORM_BAZA()
{
    // AC_TEST shares BUTTON_PAGE_2 with AC_REST; their tags, 1 and 4, keep both rows apart under
    // the MATCHING keys.
    static const TGUIFormEnableAction Rows[] = {
        {"SYN_BAZA_FORM", "BUTTON_PAGE_2", 0, "AC_REST", "B2B-2-ERP ustawienia",
         "Konfiguracja funkcjonalności B2B-2-ERP" + CrLf + "synchronizacji danych B2B do ERP", 1, "", 1, 393},
        {"SYN_BAZA_FORM", "BUTTON_PAGE_3", 0, "AC_B2B", "ERP-2-B2B ustawienia",
         "Konfiguracja ustawień funkcjonalności ERP-2-B2B " + CrLf + "synchronizacji danych ERP do B2B", 2, "", 3, 386},
        {"SYN_BAZA_FORM", "BUTTON_PAGE_4", 0, "AC_B2B2B2B", "B2B-2-B2B ustawienia",
         "Konfiguracja ustawień funkcjonalności B2B-2-B2B " + CrLf + "synchronizacji danych B2B do B2B", 102, "", 4,
         387},
        {"SYN_BAZA_FORM", "BUTTON_PAGE_2", 0, "AC_TEST", "Test połączenia", "Testuje połączenie REST", 4, "", 5, 345},
        {"SYN_BAZA_FORM", "BUTTON_POST", 1, "AC_FORM_POST", "Zapisz", "Zapisz", 20, "", 1, 230},
        {"SYN_BAZA_FORM", "BUTTON_ESC", 1, "AC_FORM_CANCEL", "Porzuć", "Porzuć", 21, "", 2, 248},
    };
    return Rows;
}

std::span<const TGUIFormEnableAction> BUTTON_LOG_FORM()
{
    // ESC is the only row here with a hot key.
    static const TGUIFormEnableAction Rows[] = {
        {"LOG_FORM", "BUTTON_ESC", 1, "acFORM_CANCEL", "Porzuć", "Porzuć", 1, "ESC", 1, 248},
        {"LOG_FORM", "BUTTON_LOAD_FILE_LOG", 0, "AC_LOAD_FILE_LOG", "Otwórz plik loga", "Wczytanie pliku logów z dysku",
         2, "", 1, 446},
        {"LOG_FORM", "BUTTON_FILE_LOG_SAVE", 0, "AC_FILE_LOG_SAVE", "Zapisz plik logów",
         "Zapis pliku logu do wybranej lokalizacji", 3, "", 2, 230},
    };
    return Rows;
}

namespace {
std::span<TGUIFormEnableAction> simpleDialogRows()
{
    // Unlike the other tables this one is not const, so SetSimpleDialogFormName can rename its
    // rows in place. BUTTON_FORM_GUI_SimpleDialog returns a read-only view of the same array, so a
    // rename shows in every later call.
    static TGUIFormEnableAction Rows[] = {
        {"SIMPLE_DIALOG_FORM", "BUTTON_POST", 1, "acFORM_POST", "Zapisz", "Zapisz", 1, "F12", 1, 230},
        {"SIMPLE_DIALOG_FORM", "BUTTON_ESC", 1, "acFORM_CANCEL", "Porzuć", "Porzuć", 2, "ESC", 2, 248},
    };
    return Rows;
}
} // namespace

std::span<const TGUIFormEnableAction> BUTTON_FORM_GUI_SimpleDialog()
{
    return simpleDialogRows();
}

void SetSimpleDialogFormName(const QString& FormName)
{
    // Renames every row, and the array is shared by the whole process, so the last call wins. The
    // name is cut to 100 characters, the width of the FORM_NAME column in CreateActionTable.
    for (TGUIFormEnableAction& row : simpleDialogRows())
        row.FORM_NAME = FormName.left(100);
}

// ---------------------------------------------------------------------------------------------
// Which form

QString UpperAscii(const QString& Text)
{
    // Only a to z are changed, so letters such as ż keep their case: apptab_ż becomes APPTAB_ż.
    // The result does not depend on the locale, unlike QString::toUpper, which MapFormControlName
    // uses.
    QString out = Text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

namespace {
// Name of the dynamic Qt property that carries the kind as an int.
const char* const kGUIFormKindProperty = "synGUIFormKind";
}

void SetGUIFormKind(QObject* Form, TGUIFormKind Kind)
{
    // Form must not be null; a later call overwrites the kind.
    Form->setProperty(kGUIFormKindProperty, int(Kind));
}

TGUIFormKind GUIFormKindOf(const QObject* Form)
{
    // A null form, or one never passed to SetGUIFormKind, is taken as Other.
    if (!Form)
        return TGUIFormKind::Other;
    const QVariant kind = Form->property(kGUIFormKindProperty);
    return kind.isValid() ? TGUIFormKind(kind.toInt()) : TGUIFormKind::Other;
}

QString GetGUIPatternNameForm(const TGUIForm& GUIForm)
{
    // The three known kinds map to fixed names, whatever the form's Name. Any other form uses its
    // Name upper-cased, so frmKlient becomes FRMKLIENT. This name is the FORM_NAME key of the
    // pattern and user queries below.
    switch (GUIForm.Kind) {
    case TGUIFormKind::Dane:
        return QStringLiteral("SYN_DANE_FORM");
    case TGUIFormKind::Baza:
        return QStringLiteral("SYN_BAZA_FORM");
    case TGUIFormKind::Log:
        return QStringLiteral("LOG_FORM");
    case TGUIFormKind::Other:
        break;
    }
    return UpperAscii(GUIForm.Name);
}

std::span<const TGUIFormEnableAction> GetFormBuiltInRows(const TGUIForm& GUIForm)
{
    // Name checks come before the kind. MAINFORM never has built-in rows, and FRM_FORM_GUI gets
    // its rows only when PrototypeExists, whatever its Kind. A form of kind Other falls through to
    // FormIsSimpleDialog. An empty span means no built-in rows.
    const QString name = UpperAscii(GUIForm.Name);
    if (name == QLatin1String("MAINFORM"))
        return {};
    if (name == QLatin1String("FRM_FORM_GUI"))
        return GUIForm.PrototypeExists ? BUTTON_FORM_GUI_FORM() : std::span<const TGUIFormEnableAction>();
    switch (GUIForm.Kind) {
    case TGUIFormKind::Dane:
        return BUTTON_FORM_DANE();
    case TGUIFormKind::Baza:
        return BUTTON_FORM_BAZA();
    case TGUIFormKind::Log:
        return BUTTON_LOG_FORM();
    case TGUIFormKind::Other:
        break;
    }
    if (FormIsSimpleDialog(name))
        return BUTTON_FORM_GUI_SimpleDialog();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Rows

namespace {

// Columns of SYN_FORM_MAIN_ACTION read for pattern rows; they carry the same names as the columns
// of CreateActionTable.
const QString kSelectColumns = QStringLiteral(
    "ITEM_TAG, FORM_NAME, CONTROL, ITEM_TYPE, ITEM_ACTION, ITEM_HINT, ITEM_VISIBLE, ITEM_ID, ITEM_HOT_KEY, "
    "ITEM_CAPTION, ITEM_IMAGE_ID");

// A failed read leaves the table as it was, so that it can be read again.
int appendQueryRows(TLocalTable& Table, db::Query& Query)
{
    // Counts the rows appended so far, so the catch below removes exactly those from the end and
    // no row that was there before. Example: three rows are copied and the fourth read throws, so
    // three rows are deleted.
    int count = 0;
    try {
        Query.execute();
        const TQueryRow row(Query);
        while (Query.next()) {
            CopyRecord(Table, row);
            ++count;
        }
    } catch (...) {
        // A record left in insert or edit is cancelled first, so it is not posted as a row before
        // the deletions.
        if (Table.State() == dsInsert || Table.State() == dsEdit)
            Table.Cancel();
        for (; count > 0; --count) {
            Table.Last();
            Table.Delete();
        }
        // Rethrown, so that each caller chooses between tracing the error and giving up.
        throw;
    }
    return count;
}

// Keeps the table's controls disabled for one scope and enables them again on leaving it, also
// when an exception passes. Copying is deleted so that one disable is never enabled twice.
struct TControlsDisabled {
    TLocalTable& Table;
    explicit TControlsDisabled(TLocalTable& T) : Table(T) { Table.DisableControls(); }
    ~TControlsDisabled() { Table.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;
};

} // namespace

bool FormGUI::CreateActionTable(TLocalTable& LocalActionTable)
{
    using Kind = db::FieldInfo::Kind;
    // Closes the table and gives it the eleven columns every action table here uses, with text
    // widths of 100 and 200 for the hint. Their order is the order of the values in
    // CopyBuiltInRowsToLocalTable. Any failure is traced and reported as false.
    try {
        LocalActionTable.Close();
        LocalActionTable.SetColumns({
            TLocalColumn{QStringLiteral("ITEM_TAG"), Kind::Integer},
            TLocalColumn{QStringLiteral("ITEM_TYPE"), Kind::Integer},
            TLocalColumn{QStringLiteral("FORM_NAME"), Kind::Text, true, 100},
            TLocalColumn{QStringLiteral("CONTROL"), Kind::Text, true, 100},
            TLocalColumn{QStringLiteral("ITEM_ACTION"), Kind::Text, true, 100},
            TLocalColumn{QStringLiteral("ITEM_CAPTION"), Kind::Text, true, 100},
            TLocalColumn{QStringLiteral("ITEM_HINT"), Kind::Text, true, 200},
            TLocalColumn{QStringLiteral("ITEM_VISIBLE"), Kind::Integer},
            TLocalColumn{QStringLiteral("ITEM_HOT_KEY"), Kind::Text, true, 100},
            TLocalColumn{QStringLiteral("ITEM_ID"), Kind::Integer},
            TLocalColumn{QStringLiteral("ITEM_IMAGE_ID"), Kind::Integer},
        });
        LocalActionTable.CreateDataSet();
        return true;
    } catch (...) {
        db::TraceError("FormGUI::CreateActionTable");
        return false;
    }
}

void GetFormActionList(const TGUIForm& AGUIForm, TLocalTable& LocalActionTable, int UserIDLogin)
{
    // A table that cannot be created ends the call at once, before anything is read or written.
    if (!FormGUI::CreateActionTable(LocalActionTable))
        return;
    // Controls stay disabled through every step below and come back when the function returns.
    TControlsDisabled disabled(LocalActionTable);
    bool found = false;
    try {
        // Found is true only when the user has at least one stored row joined to a pattern row.
        found = CopyFormGUIToLocalTable(AGUIForm, LocalActionTable, UserIDLogin) > 0;
    } catch (...) {
        // rows that cannot be read count as none: the built-in and schema rows take their place
        db::TraceError("GetFormActionList");
    }
    // Built-in rows go to the pattern table through AddAction, not into the local table. Its
    // upsert on form, control and tag makes a repeat harmless. They are written on every call
    // while the update setting is on, and always for a user with no rows.
    if ((AppSettings().UpdateTable() || !found) && UpperAscii(AGUIForm.Name) != QLatin1String("MAINFORM"))
        for (const TGUIFormEnableAction& row : GetFormBuiltInRows(AGUIForm))
            AddAction(row);
    if (!found) {
        // A user with no rows gets a copy of the pattern, which now includes the built-in rows.
        // The copy is saved as that user's rows at once.
        try {
            CopyPrototypeFormGUIToLocalTable(AGUIForm, LocalActionTable);
        } catch (...) {
            // the rows copied so far are saved for the user
            db::TraceError("GetFormActionList");
        }
        SaveGUIForm(LocalActionTable, UserIDLogin);
    }
    try {
        // Merges in the pattern rows the user lacks when the two counts differ.
        if (IsEqualNeeded(AGUIForm, LocalActionTable))
            UpdateGUIFormToSchema(AGUIForm, LocalActionTable, UserIDLogin);
    } catch (...) {
        // the bar keeps the rows it has; the bottom buttons are still made visible below
        db::TraceError("GetFormActionList");
    }
    // Last resort when nothing could be read: built-in rows go straight into the local table and
    // are not saved here.
    if (LocalActionTable.RecordCount() == 0)
        CopyBuiltInRowsToLocalTable(AGUIForm, LocalActionTable);
    // Runs last, so item-type-1 rows are visible whatever path filled the table.
    CheckButtonFormVisible(LocalActionTable);
    LocalActionTable.First();
}

void CopyBuiltInRowsToLocalTable(const TGUIForm& GUIForm, TLocalTable& LocalActionTable)
{
    // Every row takes the pattern name of the form, not the row's own FORM_NAME. The values must
    // keep the column order of CreateActionTable, with ITEM_VISIBLE fixed at 1.
    const QString form = GetGUIPatternNameForm(GUIForm);
    for (const TGUIFormEnableAction& a : GetFormBuiltInRows(GUIForm))
        LocalActionTable.AppendRow({a.ITEM_TAG, int(a.ITEM_TYPE), form, UpperAscii(a.CONTROL), a.ITEM_ACTION,
                                    a.ITEM_CAPTION, a.ITEM_HINT, 1, a.ITEM_HOT_KEY, a.ITEM_ID, a.ITEM_IMAGE_ID});
}

bool AddAction(const TGUIFormEnableAction& GUIFormEnableAction)
{
    const TGUIFormEnableAction& a = GUIFormEnableAction;
    // An upsert matched on FORM_NAME, CONTROL and ITEM_TAG, with both names upper-cased. A second
    // call with the same three values updates the row and adds none. Unlike
    // CopyBuiltInRowsToLocalTable, it uses the row's own FORM_NAME.
    return RunInUsersTransaction([&](db::Transaction& tr) {
        db::Query q(tr, QStringLiteral("UPDATE OR INSERT INTO SYN_FORM_MAIN_ACTION (FORM_NAME, CONTROL, ITEM_TAG, "
                                       "ITEM_ACTION, ITEM_CAPTION, ITEM_HINT, ITEM_HOT_KEY, ITEM_ID, ITEM_TYPE, "
                                       "ITEM_IMAGE_ID) VALUES (:FORM_NAME, :CONTROL, :ITEM_TAG, :ITEM_ACTION, "
                                       ":ITEM_CAPTION, :ITEM_HINT, :ITEM_HOT_KEY, :ITEM_ID, :ITEM_TYPE, "
                                       ":ITEM_IMAGE_ID) MATCHING (FORM_NAME, CONTROL, ITEM_TAG)"));
        q.setParam(QStringLiteral("FORM_NAME"), UpperAscii(a.FORM_NAME));
        q.setParam(QStringLiteral("CONTROL"), UpperAscii(a.CONTROL));
        q.setParam(QStringLiteral("ITEM_TAG"), a.ITEM_TAG);
        q.setParam(QStringLiteral("ITEM_ACTION"), a.ITEM_ACTION);
        q.setParam(QStringLiteral("ITEM_CAPTION"), a.ITEM_CAPTION);
        q.setParam(QStringLiteral("ITEM_HINT"), a.ITEM_HINT);
        q.setParam(QStringLiteral("ITEM_HOT_KEY"), a.ITEM_HOT_KEY);
        q.setParam(QStringLiteral("ITEM_ID"), a.ITEM_ID);
        q.setParam(QStringLiteral("ITEM_TYPE"), int(a.ITEM_TYPE));
        q.setParam(QStringLiteral("ITEM_IMAGE_ID"), a.ITEM_IMAGE_ID);
        q.execute();
    });
}

int CopyFormGUIToLocalTable(const TGUIForm& GUIForm, TLocalTable& LocalActionTable, int UserIDLogin)
{
    return WithUsersTransaction([&](db::Transaction& Users) {
        // The pattern table supplies ITEM_IMAGE_ID, which SaveGUIForm does not write to the user
        // table. The join is on form and tag only, so a user row whose tag has no pattern row is
        // not read.
        db::Query q(
            Users, QStringLiteral("select a.ITEM_TAG, a.FORM_NAME, a.CONTROL, a.ITEM_TYPE, a.ITEM_ACTION, a.ITEM_HINT, "
                                  "a.ITEM_VISIBLE, a.ITEM_ID, a.ITEM_HOT_KEY, a.ITEM_CAPTION, b.ITEM_IMAGE_ID\n"
                                  "from SYN_FORM_MAIN_ACTION_UZYTKOWNIK a, SYN_FORM_MAIN_ACTION b\n"
                                  "where (a.UZYTKOWNIK = :UZYTKOWNIK\n"
                                  "and a.FORM_NAME = :FORM_NAME)\n"
                                  "and a.FORM_NAME=b.FORM_NAME and a.ITEM_TAG=b.ITEM_TAG\n"
                                  "order by a.ITEM_ID"));
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserIDLogin);
        q.setParam(QStringLiteral("FORM_NAME"), GetGUIPatternNameForm(GUIForm));
        // Returns the count of rows appended; a failed read removes them again and throws.
        return appendQueryRows(LocalActionTable, q);
    });
}

int CopyPrototypeFormGUIToLocalTable(const TGUIForm& GUIForm, TLocalTable& LocalActionTable)
{
    const int count = WithUsersTransaction([&](db::Transaction& Users) {
        db::Query q(Users, QStringLiteral("select ") + kSelectColumns +
                               QStringLiteral("\nfrom SYN_FORM_MAIN_ACTION\n"
                                              "where (FORM_NAME = :FORM_NAME)\n"
                                              "order by ITEM_ID"));
        q.setParam(QStringLiteral("FORM_NAME"), GetGUIPatternNameForm(GUIForm));
        return appendQueryRows(LocalActionTable, q);
    });
    // The statement has no condition, so it aims at every row of the local table, including rows
    // that were there before.
    xQueryUpdate(LocalActionTable, QStringLiteral("update local set item_visible=1"));
    return count;
}

bool SaveGUIForm(TLocalTable& LocalActionTable, int UserLogin)
{
    // Saves every local row as the user's row, upserted on form, control, tag and user, with
    // ITEM_IMAGE_ID left out. Controls stay disabled meanwhile, and the current position is noted
    // for afterwards.
    TControlsDisabled disabled(LocalActionTable);
    const int at = LocalActionTable.RecNo();
    const bool saved = RunInUsersTransaction([&](db::Transaction& tr) {
        // Runs inside the transaction, so the item-type-1 rows are saved as visible.
        CheckButtonFormVisible(LocalActionTable);
        db::Query q(tr, QStringLiteral("UPDATE OR INSERT INTO SYN_FORM_MAIN_ACTION_UZYTKOWNIK (FORM_NAME, CONTROL, "
                                       "ITEM_TAG, ITEM_ACTION, ITEM_CAPTION, ITEM_HINT, ITEM_HOT_KEY, ITEM_ID, "
                                       "ITEM_TYPE, ITEM_VISIBLE, UZYTKOWNIK) VALUES (:FORM_NAME, :CONTROL, "
                                       ":ITEM_TAG, :ITEM_ACTION, :ITEM_CAPTION, :ITEM_HINT, :ITEM_HOT_KEY, "
                                       ":ITEM_ID, :ITEM_TYPE, :ITEM_VISIBLE, :UZYTKOWNIK) "
                                       "MATCHING (FORM_NAME, CONTROL, ITEM_TAG, UZYTKOWNIK)"));
        for (int r = 0; r < LocalActionTable.RecordCount(); ++r) {
            const auto v = [&](const char* column) { return LocalActionTable.Value(r, QString::fromLatin1(column)); };
            q.setParam(QStringLiteral("FORM_NAME"), UpperAscii(v("FORM_NAME").toString()));
            q.setParam(QStringLiteral("CONTROL"), UpperAscii(v("CONTROL").toString()));
            for (const char* column : {"ITEM_TAG", "ITEM_ACTION", "ITEM_CAPTION", "ITEM_HINT", "ITEM_HOT_KEY",
                                       "ITEM_ID", "ITEM_TYPE", "ITEM_VISIBLE"})
                q.setParam(QString::fromLatin1(column), v(column));
            q.setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
            q.execute();
        }
    });
    // A position of zero or less is not restored.
    if (at > 0)
        LocalActionTable.SetRecNo(at);
    return saved;
}

void CheckButtonFormVisible(TLocalTable& LocalActionTable)
{
    // Without either column nothing changes. A row whose ITEM_TYPE is null is left as it is.
    const int type = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_TYPE"));
    const int visible = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_VISIBLE"));
    if (type < 0 || visible < 0)
        return;
    for (int r = 0; r < LocalActionTable.RecordCount(); ++r) {
        const QVariant t = LocalActionTable.Value(r, type);
        if (!t.isNull() && t.toInt() == 1)
            LocalActionTable.SetValue(r, visible, 1);
    }
}

void UpdateGUIFormToSchema(const TGUIForm& ParentForm, TLocalTable& LocalActionTable, int UserLogin)
{
    // Pattern rows are read into a temporary table. Each one whose tag, form and control are not
    // in the user's table is copied in and marked visible. Rows the user already has keep their
    // own values, visibility included.
    TLocalTable schema;
    try {
        FormGUI::CreateActionTable(schema);
        CopyPrototypeFormGUIToLocalTable(ParentForm, schema);
        const QStringList key = {QStringLiteral("ITEM_TAG"), QStringLiteral("FORM_NAME"), QStringLiteral("CONTROL")};
        for (schema.First(); !schema.Eof(); schema.Next()) {
            const QVariantList values = {schema.FieldByName(key[0]), schema.FieldByName(key[1]),
                                         schema.FieldByName(key[2])};
            if (LocalActionTable.Find(key, values) >= 0)
                continue;
            CopyRecord(LocalActionTable, schema);
            LocalActionTable.Edit();
            LocalActionTable.SetFieldValue(QStringLiteral("ITEM_VISIBLE"), 1);
            LocalActionTable.Post();
        }
    } catch (...) {
        // Whatever was merged before the failure is saved too, then the error goes on to the
        // caller.
        SaveGUIForm(LocalActionTable, UserLogin);
        throw;
    }
    SaveGUIForm(LocalActionTable, UserLogin);
}

bool IsEqualNeeded(const TGUIForm& ParentForm, TLocalTable& LocalActionTable)
{
    // Only the counts are compared, so a user with as many rows as the pattern, but different
    // ones, gets no merge. Example: 5 user rows against 6 pattern rows start a merge; 6 against 6
    // do not.
    return GetFormMainUserActionCount(LocalActionTable) != GetFormMainActionCount(&ParentForm);
}

int GetFormMainActionCount(const TGUIForm* ParentForm)
{
    // A null form counts as having no pattern rows.
    if (!ParentForm)
        return 0;
    return WithUsersTransaction([&](db::Transaction& Users) {
        db::Query q(Users, QStringLiteral("SELECT COUNT(*) from SYN_FORM_MAIN_ACTION where FORM_NAME = :FORM_NAME"));
        // Counts under the form's Name upper-cased.
        q.setParam(QStringLiteral("FORM_NAME"), UpperAscii(ParentForm->Name));
        q.execute();
        return q.next() ? q.value(0).toInt() : 0;
    });
}

int GetFormMainUserActionCount(TLocalTable& LocalActionTable)
{
    // Counts the rows the table shows at this moment.
    return LocalActionTable.RecordCount();
}

std::optional<int> ControlsPussButtonFormGUI(const TGUIForm& GUIForm, int UserIDLogin)
{
    try {
        // Counts the distinct user rows of the form that have a pattern row with the same tag and
        // item type, both with KLUCZ above 0. Rows are counted by stepping through the result. Any
        // failure is traced and gives nullopt, which PussButtonRebuildNeeded treats as no rebuild.
        return std::optional<int>(WithUsersTransaction([&](db::Transaction& Users) {
            TOnlySelectQuery s = CreateOnlySelectQuery(
                QStringLiteral("select a.FORM_NAME, a.ITEM_TAG, a.ITEM_TYPE, a.ITEM_ID\n"
                               "from SYN_FORM_MAIN_ACTION_UZYTKOWNIK a, SYN_FORM_MAIN_ACTION b\n"
                               "where (a.KLUCZ > 0 and b.KLUCZ > 0)\n"
                               "and a.UZYTKOWNIK = :UZYTKOWNIK and a.FORM_NAME = :FORM_NAME\n"
                               "and a.FORM_NAME=b.FORM_NAME and a.ITEM_TAG=b.ITEM_TAG and a.ITEM_TYPE=b.ITEM_TYPE\n"
                               "group by a.FORM_NAME, a.ITEM_TAG, a.ITEM_TYPE, a.ITEM_ID\n"
                               "order by a.ITEM_ID"),
                Users);
            s.Query->setParam(QStringLiteral("UZYTKOWNIK"), UserIDLogin);
            s.Query->setParam(QStringLiteral("FORM_NAME"), GetGUIPatternNameForm(GUIForm));
            s.Query->execute();
            int count = 0;
            while (s.Query->next())
                ++count;
            return count;
        }));
    } catch (...) {
        db::TraceError("ControlsPussButtonFormGUI");
        return std::nullopt;
    }
}

bool DeletePussButtonGUIForm(const TGUIForm& GUIForm)
{
    return RunInUsersTransaction([&](db::Transaction& tr) {
        // Removes every pattern row of the form; the user rows are left.
        db::Query q(tr, QStringLiteral("delete\nfrom SYN_FORM_MAIN_ACTION\nWHERE FORM_NAME = :FORM_NAME"));
        q.setParam(QStringLiteral("FORM_NAME"), GetGUIPatternNameForm(GUIForm));
        q.execute();
    });
}

bool DeletePussButtonGUIFormUser(const TGUIForm& GUIForm, int UserID)
{
    return RunInUsersTransaction([&](db::Transaction& tr) {
        // Removes only this user's rows of the form; other users keep theirs.
        db::Query q(tr, QStringLiteral("delete\nfrom SYN_FORM_MAIN_ACTION_UZYTKOWNIK\nWHERE FORM_NAME = :FORM_NAME\n"
                                       "and uzytkownik = :UZYTKOWNIK"));
        q.setParam(QStringLiteral("FORM_NAME"), GetGUIPatternNameForm(GUIForm));
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserID);
        q.execute();
    });
}

bool PussButtonRebuildNeeded(const std::optional<int>& Count, int FormPushButtonLength)
{
    // A count that could not be read never starts a rebuild. Example: 4 counted against 5 buttons
    // gives true, and 5 against 5 gives false.
    return Count.has_value() && *Count != FormPushButtonLength;
}

bool RebuildFormPushButtons(const TGUIForm& GUIForm, int UserIDLogin, int FormPushButtonLength)
{
    if (!PussButtonRebuildNeeded(ControlsPussButtonFormGUI(GUIForm, UserIDLogin), FormPushButtonLength))
        return false;
    // After both deletes this user has no rows. The next GetFormActionList therefore writes the
    // built-in rows to the pattern again and copies the pattern for the user, while other users
    // keep their rows.
    DeletePussButtonGUIForm(GUIForm);
    DeletePussButtonGUIFormUser(GUIForm, UserIDLogin);
    return true;
}

QString GUIFormImageSql(const QList<int>& Tags, TLocalTable& LocalActionTable)
{
    // Each tag is looked up in the local table and its image id goes into an IN list. Example:
    // tags 1 and 2 with image ids 230 and 248 add "and a.ITEM_IMAGE_ID in (230,248) and
    // a.FORM_NAME = :FORM_NAME". The caller binds FORM_NAME.
    QString sql = QStringLiteral("select a.ITEM_TAG, b.ITEM_IMAGE, a.ITEM_IMAGE_ID\n"
                                 "from SYN_FORM_MAIN_ACTION a, APP_IMAGE b\n"
                                 "where a.ITEM_IMAGE_ID=b.IMAGE_ID");
    QStringList numbers;
    bool emptyKey = false;
    const int imageColumn = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_IMAGE_ID"));
    for (int tag : Tags) {
        const int row = imageColumn < 0 ? -1 : LocalActionTable.Find({QStringLiteral("ITEM_TAG")}, {tag});
        // A tag missing from the table, or a table without ITEM_IMAGE_ID, adds nothing.
        if (row < 0)
            continue;
        const QVariant id = LocalActionTable.Value(row, imageColumn);
        bool ok = false;
        const int number = id.isNull() ? 0 : id.toInt(&ok);
        // A null or non-numeric image id leaves ok false. The loop stops and the IN list is
        // dropped, so the query selects every image of the form.
        if (!ok) {
            emptyKey = true;
            break;
        }
        numbers << QString::number(number);
    }
    // With no numbers collected there is no IN list either.
    if (!emptyKey && !numbers.isEmpty())
        sql += QStringLiteral(" and a.ITEM_IMAGE_ID in (") + numbers.join(QLatin1Char(',')) + QLatin1Char(')');
    // also without the numbers: a tag of another form must not lend its picture
    sql += QStringLiteral(" and a.FORM_NAME = :FORM_NAME");
    return sql;
}

QString MapFormControlName(const QString& ControlName)
{
    // Uses toUpper, not UpperAscii, so the Ż in the compared name matches. For example, appTab__x
    // becomes APPTAB__PODATNIK_. APPTAB__ is checked before APPTABGUIMAGE, and any other name
    // comes back upper-cased.
    const QString name = ControlName.toUpper();
    if (name.contains(QLatin1String("APPTAB__")) && name != QStringLiteral("APPTAB__MENU_UŻYTKOWNIKA_"))
        return QStringLiteral("APPTAB__PODATNIK_");
    if (name.contains(QLatin1String("APPTABGUIMAGE")))
        return QStringLiteral("AAA_MAIN_FORM");
    return name;
}

// ---------------------------------------------------------------------------------------------
// Look records

std::span<const TFormLookColumn> FormLookColumns()
{
    // Text defaults are made QString variants, so emptyField sees them as strings; the others stay
    // int.
    const auto t = [](const char* text) { return QVariant(QString::fromUtf8(text)); };
    // Each entry holds a name with FRM, the form-look default and the button-look default;
    // FormLookColumnName gives the button name.
    static const TFormLookColumn columns[] = {
        {QStringLiteral("ITEM_FRM_FONT_SIZE"), 8, 8},
        {QStringLiteral("ITEM_FRM_FONT_COLOR"), 0, 0},
        {QStringLiteral("ITEM_FRM_FONT_STYLE"), t("0"), t("0")},
        {QStringLiteral("ITEM_FRM_FONT_NAME"), t("Veranda"), t("Veranda")},
        {QStringLiteral("ITEM_FRM_BUTTON_TEXT_WIDTH"), 60, 50},
        {QStringLiteral("ITEM_FRM_BUTTON_TEXT_VISIBLE"), 1, 1},
        {QStringLiteral("ITEM_FRM_BUTTON_TEXT_ALING"), 2, 3},
        {QStringLiteral("ITEM_FRM_BUTTON_HEIGTH"), 40, 42},
        {QStringLiteral("ITEM_FRM_BUTTON_WIDTH"), 75, 70},
        {QStringLiteral("FOOTER_FRM_HEIGTH"), 25, 25},
        {QStringLiteral("FOOTER_FRM_NAVI_TYPE"), 1, 1},
        {QStringLiteral("FOOTER_FRM_BOTTON_HEIGTH"), 18, 18},
        {QStringLiteral("MENU_FRM_POSITION"), 0, 1},
        {QStringLiteral("IMAGE_FRM_MENU_ALING"), 1, 3},
        {QStringLiteral("HEADER_FRM_VISIBLE"), 0, 0},
        {QStringLiteral("HEADER_FRM_HEIGTH"), 25, 25},
        {QStringLiteral("HEADER_FRM_NAVI_TYPE"), 1, 1},
        {QStringLiteral("HEADER_FRM_BOTTON_HEIGTH"), 20, 20},
        {QStringLiteral("FOOTER_FRM_VISIBLE"), 0, 0},
        {QStringLiteral("BUTTON_FRM_TEXT_POSITION"), 0, 0},
        {QStringLiteral("BUTTON_FRM_STATE_IS_NOT_ACCESS"), 1, 1},
    };
    return columns;
}

QString FormLookColumnName(const TFormLookColumn& Column, TFormLook Look)
{
    // Every FRM is replaced, so ITEM_FRM_BUTTON_WIDTH becomes ITEM_BTN_BUTTON_WIDTH.
    // MENU_FRM_POSITION likewise becomes MENU_BTN_POSITION, the name GetFormBtnLocation reads.
    QString name = Column.Name;
    if (Look == TFormLook::Btn)
        name.replace(QLatin1String("FRM"), QLatin1String("BTN"));
    return name;
}

namespace {

bool emptyField(const QVariant& value)
{
    // An empty field is a null or an empty string, so 0 and the string 0 count as filled.
    return value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

void fillLook(TLocalTable& Look, TFormLook Kind, int UserLogin, bool Everything)
{
    // Works on the current record only.
    Look.Edit();
    try {
        // KLUCZ becomes 1, and UZYTKOWNIK becomes the user, only when those columns exist and are
        // empty.
        if (Look.ColumnIndex(QStringLiteral("KLUCZ")) >= 0 && emptyField(Look.FieldByName(QStringLiteral("KLUCZ"))))
            Look.SetFieldValue(QStringLiteral("KLUCZ"), 1);
        if (Look.ColumnIndex(QStringLiteral("UZYTKOWNIK")) >= 0 &&
            emptyField(Look.FieldByName(QStringLiteral("UZYTKOWNIK"))))
            Look.SetFieldValue(QStringLiteral("UZYTKOWNIK"), UserLogin);
        for (const TFormLookColumn& c : FormLookColumns()) {
            const QString name = FormLookColumnName(c, Kind);
            if (Look.ColumnIndex(name) < 0)
                continue;
            // Everything overwrites each look column present; otherwise only empty ones are
            // filled. Example: a button look with ITEM_BTN_BUTTON_WIDTH empty gets 70, where the
            // form look would get 75.
            if (Everything || emptyField(Look.FieldByName(name)))
                Look.SetFieldValue(name, Kind == TFormLook::Frm ? c.FrmDefault : c.BtnDefault);
        }
        Look.Post();
    } catch (...) {
        // Cancelled so that no partly filled record is posted; only the full reset passes the
        // error on.
        Look.Cancel();
        if (Everything)
            throw;
        // a default that cannot be filled in leaves the field as it was
        db::TraceError("fillLook");
    }
}

} // namespace

void ValidSettingsFormGUI(TLocalTable& Look, int UserLogin)
{
    // Fills only the empty fields of the form look.
    fillLook(Look, TFormLook::Frm, UserLogin, false);
}

void ValidSettingsFormBTN(TLocalTable& Look, int UserLogin)
{
    fillLook(Look, TFormLook::Btn, UserLogin, false);
}

void DefaultSettingsFormGUI(TLocalTable& Look, int UserLogin)
{
    // Overwrites every form-look field with its default and passes errors on.
    fillLook(Look, TFormLook::Frm, UserLogin, true);
}

void DefaultSettingsFormBTN(TLocalTable& Look, int UserLogin)
{
    fillLook(Look, TFormLook::Btn, UserLogin, true);
}

namespace {

const TTableComponent& lookTable(TFormLook Kind)
{
    // Throws std::logic_error when there is no data module.
    if (!Core().DM)
        throw std::logic_error("no data module");
    return Kind == TFormLook::Frm ? Core().DM->T_FORM_UZYTKOWNIK : Core().DM->T_BTN_UZYTKOWNIK;
}

} // namespace

void LoadFormLook(TFormLook Kind, int UserLogin, TLocalTable& Look)
{
    const TTableComponent& table = lookTable(Kind);
    // Fields are defined from the look table before the user's records are copied in. Then the
    // gaps in the first record are filled.
    GetLocalTableFieldsDefinition(table, Look);
    WithUsersTransaction([&](db::Transaction& Users) {
        CopyMasterTable(Look, table.TableName, QStringLiteral("UZYTKOWNIK"), UserLogin, true, Users);
    });
    Look.First();
    fillLook(Look, Kind, UserLogin, false);
}

void DefaultFormLook(TFormLook Kind, int UserLogin, TLocalTable& Look)
{
    // Defines the fields without reading any record, then fills the current record's empty fields.
    GetLocalTableFieldsDefinition(lookTable(Kind), Look);
    fillLook(Look, Kind, UserLogin, false);
}

int GetFormGUILocation(TLocalTable& Look)
{
    // A null position reads as 0.
    return Look.FieldByName(QStringLiteral("MENU_FRM_POSITION")).toInt();
}

int GetFormBtnLocation(TLocalTable& Look)
{
    return Look.FieldByName(QStringLiteral("MENU_BTN_POSITION")).toInt();
}

QString GetFormMenuAlign(int Align)
{
    // Codes 0 to 3 have a text; any other code gives an empty string.
    switch (Align) {
    case 0:
        return QStringLiteral("Do lewej krawędzi ekranu");
    case 1:
        return QStringLiteral("Do prawej krawędzi ekranu");
    case 2:
        return QStringLiteral("Do górnej krawędzi ekranu");
    case 3:
        return QStringLiteral("Do dolnej krawędzi ekranu");
    default:
        return QString();
    }
}

QString GetFormBtnAlign(int Align)
{
    switch (Align) {
    case 0:
        return QStringLiteral("Dół - do lewej krawędzi");
    case 1:
        return QStringLiteral("Dół - do prawej krawędzi");
    case 2:
        return QStringLiteral("Góra - do lewej krawędzi");
    case 3:
        return QStringLiteral("Góra - do prawej krawędzi");
    default:
        return QString();
    }
}

int GetBtnButtonCount(TLocalTable& LocalActionTable)
{
    // Counts the item-type-1 rows through a filter. Filtering is switched off again afterwards,
    // but the filter function stays set on the table.
    LocalActionTable.SetFilter([](const TLocalRecord& r) {
        const QVariant t = r.Value(QStringLiteral("ITEM_TYPE"));
        return !t.isNull() && t.toInt() == 1;
    });
    LocalActionTable.SetFiltered(true);
    const int count = LocalActionTable.RecordCount();
    LocalActionTable.SetFiltered(false);
    return count;
}
