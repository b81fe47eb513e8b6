/*
 * Holds the thirteen built-in menu buttons and turns them into the main window's local action
 * table. GetActionList first builds the empty ten-column table. With the update switch it then
 * rewrites SYN_GUI_IMAGE from kButtons, each write in a users transaction of its own through
 * writeAlone. Finally it copies every SYN_GUI_IMAGE row in with ITEM_VISIBLE 0, and
 * SetUserAccessToSystem later sets visibility from the scheduler service status. SynRunChecks
 * checks one synchronisation direction and fills the mode argument. ExecAndWait starts a program
 * such as SynchronisationProgram() and waits in a local event loop, and RunMenuAction keeps a
 * handler's exceptions from escaping.
 */
#include "console/core/menu/AppAction.h"

#include "common/LogActivity.h"
#include "common/OptionRecords.h"
#include "common/SettingsXml.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/service/uServiceStatus.h"
#include "console/core/settings/B2BERP.h"
#include "db/Trace.h"

#include <QEventLoop>
#include <QProcess>

#include <array>
#include <stdexcept>

namespace {

// Values follow TButtonActionEnable's field order: action, caption, hint, tag, hot key, section,
// SECTION_ID, ITEM_SECTION_ID, image id. The tags 1, 2, 103, 3, 4, 5, 105, 6, 7, 8, 10, 12 and 11
// are all distinct, which matters because AddAction matches rows by ITEM_TAG: a repeated tag would
// overwrite the earlier button's row. Tags 6, 7 and 8 are the task buttons that
// SetUserAccessToSystem may hide.
const std::array<TButtonActionEnable, 13> kButtons = {{
    {"acB2B_2_ERP", "B2B-2-ERP ustawienia",
     "Konfigurowanie ustawień funkcjonalności B2B-2-ERP\r\ni B2B-2-ERP zakresie baz danych", 1, "", "APPDB", 0, 0, 393},
    {"acERP_2_B2B", "ERP-2-B2B ustawienia",
     "Konfigurowanie ustawień funkcjonalności ERP-2-B2B\r\ni ERP-2-B2B zakresie baz danych", 2, "", "APPDB", 0, 0, 394},
    {"acB2B_2_B2B", "B2B-2-B2B ustawienia",
     "Konfigurowanie ustawień funkcjonalności B2B-2-B2B\r\nw zakresie baz danych", 103, "", "APPDB", 0, 0, 394},
    {"acDATA", "Reguły synchronizacji", "Ustawienia dotyczące reguł synchronizacji danych ", 3, "", "APPDATA", 1, 1,
     390},
    {"acSYN_B2B_2_ERP", "B2B-2-ERP synchronizuj", "Rozpoczyna proces synchronizacji danych w modelu B2B-2-ERP", 4, "",
     "APPDATA", 1, 3, 391},
    {"acSYN_ERP_2_B2B", "ERP-2-B2B synchronizuj", "Rozpoczyna proces synchronizacji danych w modelu ERP-2-B2B", 5, "",
     "APPDATA", 1, 2, 392},
    {"acSYN_B2B_2_B2B", "B2B-2-B2B synchronizuj", "Rozpoczyna proces synchronizacji danych w modelu B2B-2-B2B", 105, "",
     "APPDATA", 1, 2, 391},
    {"acSheduleAdd", "Dodaj nowe zadanie", "Dodaje nowe zadanie archiwizacji do harmonogramu systemu", 6, "",
     "APPSHEDULE", 2, 0, 303},
    {"acSheduleEdit", "Edytuj zadanie", "Edytuje zadanie harmonogramu synchronizacji danych", 7, "", "APPSHEDULE", 2, 1,
     304},
    {"acSheduleDelete", "Usuń zadanie", "Usuwa utworzone zadanie harmonogramu synchronizacji danych", 8, "",
     "APPSHEDULE", 2, 2, 305},
    {"acToolsServiceSettings", "Ustawienia usługi harmonogramu zadań",
     "Ustawienia usługi obsługującej harmonogram zadań ", 10, "", "APPTOOLS", 3, 5, 363},
    {"acToolsServiceLog", "Logi danych", "Dostęp do logów synchronizacji danych ", 12, "", "APPTOOLS", 3, 6, 446},
    {"acToolsAppClose", "Koniec pracy", "Koniec pracy programu", 11, "", "APPTOOLS", 3, 5, 0},
}};

// The override set by SetSynchronisationProgram; while empty, SynchronisationProgram falls back to
// the executable folder.
QString g_program;

// One statement in a transaction of its own; a failure is rolled back and traced (no data
// module: nothing written).
void writeAlone(const QString& Sql, const std::function<void(db::Query&)>& Bind)
{
    // Bind runs after the query is prepared and before it executes, so it only sets parameters; an
    // empty binder, as the delete passes, runs the statement as written.
    RunInUsersTransaction([&](db::Transaction& tr) {
        db::Query q(tr, Sql);
        Bind(q);
        q.execute();
    });
}

// Shorthand for one scheduler service setting by key; every settings lookup in SynRunChecks goes
// through it.
QString option(const TSynOption& Key)
{
    return GetSynServiceSettings(Key);
}

bool databaseCheck(const TRoleKeys& Keys)
{
    // Takes the role's host, database, user and password from the application settings and answers
    // only with the login test's result, so any message the user sees comes from that test.
    const TRoleConnection c = ReadRoleConnection(AppSettings(), Keys);
    return IsLoginERP2B2BEnable(c.Host, c.Database, c.User, c.Password);
}

} // namespace

std::span<const TButtonActionEnable> FButtonActionEnable()
{
    // A view of the namespace-level array, so it stays valid for the whole run.
    return kButtons;
}

bool CreateActionTable(TLocalTable& LocalActionTable)
{
    try {
        using Kind = db::FieldInfo::Kind;
        // Closed first so the new columns apply; CreateDataSet then opens it and EmptyDataSet
        // drops any rows, so calling it again gives a fresh empty table. ITEM_HINT is 200 wide,
        // the length CopyGUIToLocalTable cuts hints to.
        LocalActionTable.Close();
        LocalActionTable.SetColumns({
            TLocalColumn{"ITEM_TAG", Kind::Integer},
            TLocalColumn{"ITEM_ACTION", Kind::Text, true, 100},
            TLocalColumn{"ITEM_CAPTION", Kind::Text, true, 100},
            TLocalColumn{"ITEM_HINT", Kind::Text, true, 200},
            TLocalColumn{"ITEM_VISIBLE", Kind::Integer, true, 0, QStringLiteral("i2")},
            TLocalColumn{"ITEM_HOT_KEY", Kind::Text, true, 100},
            TLocalColumn{"ITEM_SECTION", Kind::Text, true, 100},
            TLocalColumn{"ITEM_SECTION_ID", Kind::Integer},
            TLocalColumn{"SECTION_ID", Kind::Integer},
            TLocalColumn{"ITEM_IMAGE_ID", Kind::Integer},
        });
        LocalActionTable.CreateDataSet();
        LocalActionTable.EmptyDataSet();
        return true;
    } catch (...) {
        // false: the documented answer for an error
        db::TraceError("CreateActionTable");
        return false;
    }
}

void GetActionList(TLocalTable& LocalActionTable)
{
    // When the table cannot be made, nothing else happens: SYN_GUI_IMAGE is not rewritten either.
    if (!CreateActionTable(LocalActionTable))
        return;
    // Delete everything, then upsert the thirteen buttons in array order. The delete and each
    // AddAction swallow their own errors, so one failed row does not stop the loop; this catch
    // covers anything raised outside them.
    if (AppSettings().UpdateTable()) {
        try {
            DropExistingInterfaceActionSettings();
            for (const TButtonActionEnable& b : kButtons)
                AddAction(b.ITEM_TAG, QString::fromUtf8(b.ITEM_ACTION), QString::fromUtf8(b.ITEM_CAPTION),
                          QString::fromUtf8(b.ITEM_HINT), b.SECTION_ID, b.ITEM_SECTION_ID,
                          QString::fromUtf8(b.ITEM_HOT_KEY), QString::fromUtf8(b.ITEM_SECTION), b.ITEM_IMAGE_ID);
        } catch (...) {
            // the copy below takes what the table holds
            db::TraceError("GetActionList");
        }
    }
    try {
        // Runs whether or not the rewrite happened or failed; its errors are raised, so they are
        // caught here.
        CopyGUIToLocalTable(LocalActionTable);
    } catch (...) {
        // the table stays empty: no button shows
        db::TraceError("GetActionList");
    }
}

void CopyGUIToLocalTable(TLocalTable& LocalActionTable)
{
    // read whole first: a read run again after a lost connection appends no row twice
    QStringList names;
    // The lambda's return value comes back from WithUsersTransaction, and the lambda may run more
    // than once.
    const QList<QVariantList> rows = WithUsersTransaction([&](db::Transaction& Users) {
        db::Query q(Users, QStringLiteral("select ITEM_TAG, ITEM_ACTION, ITEM_HINT, SECTION_ID, ITEM_VISIBLE, "
                                          "ITEM_SECTION_ID, ITEM_HOT_KEY, ITEM_SECTION, ITEM_CAPTION, ITEM_IMAGE_ID\n"
                                          "from SYN_GUI_IMAGE"));
        q.execute();
        // Cleared on each run so that a repeated run does not list the column names twice.
        names.clear();
        // Names come in select order (ITEM_TAG, ITEM_ACTION, ITEM_HINT, …), and each row's values
        // are read in that same order, so index i pairs a name with its value.
        for (int i = 0; i < q.fieldCount(); ++i)
            names << q.field(i).name;
        QList<QVariantList> read;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.fieldCount(); ++i)
                row << q.value(i);
            read << row;
        }
        return read;
    });
    // by name: the query's column order is not the table's
    for (const QVariantList& row : rows) {
        // One local row per read row: appended, every field set by name, then posted.
        LocalActionTable.Append();
        for (int i = 0; i < names.size(); ++i) {
            QVariant value = row.at(i);
            // Cut to the local column's 200 characters; a null hint stays null rather than
            // becoming an empty string.
            if (names[i] == QLatin1String("ITEM_HINT") && !value.isNull())
                value = value.toString().left(200);
            LocalActionTable.SetFieldValue(names[i], value);
        }
        LocalActionTable.Post();
    }
    // One update hides every copied row; visibility is decided later by SetUserAccessToSystem.
    // First leaves the cursor on the first row.
    xQueryUpdate(LocalActionTable, QStringLiteral("update local set item_visible=0"));
    LocalActionTable.First();
}

void DropExistingInterfaceActionSettings()
{
    // The delete takes no parameters, hence the empty binder.
    writeAlone(QStringLiteral("delete from SYN_GUI_IMAGE"), [](db::Query&) {});
}

void AddAction(int ItemTag, const QString& Action, const QString& Caption, const QString& Hint, int SectionId,
               int ItemSectionId, const QString& HotKey, const QString& Section, int ImageId)
{
    // Firebird's UPDATE OR INSERT … MATCHING (ITEM_TAG) updates the row that has this tag, or
    // inserts one when there is none, so running the rewrite again does not duplicate buttons.
    writeAlone(QStringLiteral("UPDATE OR INSERT INTO SYN_GUI_IMAGE (ITEM_TAG, ITEM_ACTION, ITEM_CAPTION, ITEM_HINT, "
                              "ITEM_HOT_KEY, ITEM_SECTION, ITEM_SECTION_ID, SECTION_ID, ITEM_IMAGE_ID)\n"
                              "VALUES (:ITEM_TAG, :ITEM_ACTION, :ITEM_CAPTION, :ITEM_HINT, :ITEM_HOT_KEY, "
                              ":ITEM_SECTION, :ITEM_SECTION_ID, :SECTION_ID, :ITEM_IMAGE_ID)\n"
                              "MATCHING (ITEM_TAG)"),
               [&](db::Query& q) {
                   q.setParam(QStringLiteral("ITEM_TAG"), ItemTag);
                   q.setParam(QStringLiteral("ITEM_ACTION"), Action);
                   q.setParam(QStringLiteral("ITEM_CAPTION"), Caption);
                   q.setParam(QStringLiteral("ITEM_HINT"), Hint);
                   q.setParam(QStringLiteral("ITEM_HOT_KEY"), HotKey);
                   // The section is stored upper-cased, e.g. "appdb" becomes "APPDB".
                   q.setParam(QStringLiteral("ITEM_SECTION"), Section.toUpper());
                   q.setParam(QStringLiteral("ITEM_SECTION_ID"), ItemSectionId);
                   q.setParam(QStringLiteral("SECTION_ID"), SectionId);
                   q.setParam(QStringLiteral("ITEM_IMAGE_ID"), ImageId);
               });
}

void SetUserAccessToSystem(int, TLocalTable& LocalActionTable, bool Elevated)
{
    const int status = ServiceStatus();
    const bool full = status == 5 || status == 6 || Elevated;
    // Bound views are not refreshed for each row; EnableControls runs on both the normal and the
    // throwing path.
    LocalActionTable.DisableControls();
    try {
        // Walks every row and leaves the cursor at Eof.
        for (LocalActionTable.First(); !LocalActionTable.Eof(); LocalActionTable.Next()) {
            const int tag = LocalActionTable.FieldByName(QStringLiteral("ITEM_TAG")).toInt();
            const bool task = tag == 6 || tag == 7 || tag == 8;
            LocalActionTable.Edit();
            // Parsed as (full || !task) ? 1 : 0. Example: status 3 and not elevated gives tag 6
            // the value 0 and tag 1 the value 1; status 5 gives every row 1.
            LocalActionTable.SetFieldValue(QStringLiteral("ITEM_VISIBLE"), full || !task ? 1 : 0);
            LocalActionTable.Post();
        }
    } catch (...) {
        LocalActionTable.EnableControls();
        throw;
    }
    LocalActionTable.EnableControls();
}

QString GetExecuteParametr()
{
    // Example: BB_FULL "5" gives " 5"; SynRunChecks trims the space off again before comparing.
    return QStringLiteral(" ") + option(SynOption::BbFull);
}

QString SynchronisationProgram()
{
    // Empty override: ExecutableFolder() + "/Velmisync".
    return g_program.isEmpty() ? ExecutableFolder() + QStringLiteral("/Velmisync") : g_program;
}

void SetSynchronisationProgram(const QString& Program)
{
    g_program = Program;
}

quint32 ExecAndWait(const QString& Program, const QStringList& Arguments, int CmdShow)
{
    QProcess process;
    // hidden: nothing of the child reaches the console's own terminal
    if (CmdShow == 0) {
        // CmdShow 0 sends the child's output and errors to the null device.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    } else {
        // Any other CmdShow passes the child's output and errors through the console's own
        // channels.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    // The local loop keeps events processed while waiting, in place of a blocking wait.
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Only FailedToStart ends the wait here. A crash also ends with finished, which already quits
    // the loop; other errors do not stop the child, so the wait goes on.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError Error) {
        if (Error == QProcess::FailedToStart) {
            failed = true;
            loop.quit();
        }
    });
    process.start(Program, Arguments);
    // The loop is skipped when the failure is already known or the process is not running, since
    // exec would otherwise wait for a signal that has already gone by.
    if (!failed && process.state() != QProcess::NotRunning)
        loop.exec();
    if (failed)
        return 0xFFFFFFFF;
    return quint32(process.exitCode());
}

void RunMenuAction(const std::function<void()>& Action)
{
    try {
        LogAndGoOn(Action, [](const std::exception& e) { PublishException(e); });
    } catch (...) {
        // no text to show: only the trace
        db::TraceError("RunMenuAction");
    }
}

bool SynRunChecks(TSynRun Run, QStringList& Arguments)
{
    // Cleared first so that a list passed in again never keeps an older mode.
    Arguments.clear();
    switch (Run) {
    case TSynRun::B2B2ERP:
        // A languages setting that is blank or only whitespace stops the start. Then the B2B login
        // and the ERP database are tested; only then does "0" become the argument.
        if (option(SynOption::Languages).trimmed().isEmpty()) {
            Komunikat(QString(),
                      QStringLiteral("Nie wskazano wersji jezykowych do pobrania, wróć do \"Reguły synchronizacji\" "
                                     "i wskaż, co ma zostać pobrane"),
                      QStringLiteral("W"), 1);
            return false;
        }
        if (!IsLoginB2B2ERPEnable(option(SynOption::B2BHost), option(SynOption::B2BUser), option(SynOption::B2BPass)))
            return false;
        if (!databaseCheck(SynOption::B2B2ErpErp))
            return false;
        Arguments << QStringLiteral("0");
        break;
    case TSynRun::ERP2B2B:
        // && stops at the first failing role, so the second database is not tested after the first
        // fails.
        if (!(databaseCheck(SynOption::Erp2B2BB2B) && databaseCheck(SynOption::Erp2B2BErp)))
            return false;
        Arguments << QStringLiteral("2");
        break;
    case TSynRun::B2B2B2B: {
        // without a mode the program would run B2B-2-ERP instead
        const QString mode = GetExecuteParametr().trimmed();
        if (mode != QLatin1String("4") && mode != QLatin1String("5") && mode != QLatin1String("6")) {
            Komunikat(QString(),
                      QStringLiteral("Nie wskazano sposobu synchronizacji danych w modelu B2B-B2B, wróć do "
                                     "\"Reguły synchronizacji\" i wskaż sposób synchronizacji"),
                      QStringLiteral("W"), 1);
            return false;
        }
        if (!(databaseCheck(SynOption::B2B2B2BSrc) && databaseCheck(SynOption::B2B2B2BDest)))
            return false;
        Arguments << mode;
        break;
    }
    }
    // Every direction also needs the log folder check; when it fails the answer is false even
    // though Arguments already holds the mode.
    if (!IsLogSynchroFolderEnable(GetLogServiceSettings()))
        return false;
    return true;
}
