/*
 * Helpers for the copy engine: upserting one row and logging a refusal as one block, loading query
 * rows into local tables and finding target keys the source lacks, running statements with their
 * errors logged, and spotting and reopening lost database connections. Reopening goes through a
 * connector set by SetReconnectFunction, or defaultReconnect when none is set, which picks the
 * connector by which global role object it was given. ReopenLostConnections first reopens roles
 * already known to be gone. It probes the others only when the error looks like a lost link, and a
 * role that cannot be reopened ends the run with EConnectionLost.
 */
#include "engine/copy/DbSynTools.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/OptionRecords.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "db/Trace.h"
#include "engine/base/RunStop.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

#include <stdexcept>

namespace DbSynTools {

namespace {

// Several lines of one event in one write, so that another writer cannot come between them.
// WriteLogLine stamps only the first line; the others get the same stamp in the same line form.
void logBlock(const QStringList& lines)
{
    // An empty list writes nothing at all.
    if (lines.isEmpty())
        return;
    // For lines {"a","b"} in the non-service form the text becomes "a;\r\n<stamp> => b".
    // LogMessage then stamps the first line itself, so both lines share one stamp format.
    const QString stamp = Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const bool service = LogForm() == TLogForm::lfService;
    const QString lineEnd = service ? QStringLiteral(";;\r\n") : QStringLiteral(";\r\n");
    const QString lineStart = service ? stamp + QLatin1Char(';') : stamp + QStringLiteral(" => ");
    QString text = lines.first();
    for (qsizetype i = 1; i < lines.size(); ++i)
        text += lineEnd + lineStart + lines[i];
    LogMessage(text);
}

// Roles are told apart by address, so only the global role objects have a connector; a copy of a
// role raises below.
void defaultReconnect(TDatabaseRole& role)
{
    if (&role == &UsersDatabase()) {
        ConnectUsersDatabase();
    } else if (&role == &SrcDatabase()) {
        ConnectSrcDatabase();
    } else if (&role == &DestDatabase()) {
        ConnectDestDatabase();
    } else if (&role == &B2BDatabase()) {
        ConnectErp2B2BB2BDatabase();
    } else if (&role == &ErpDatabase()) {
        // two directions share the role; the database it had tells which one opened it
        const QString erp2b2b = ReadRoleConnection(AppSettings(), SynOption::Erp2B2BErp).DatabaseName();
        // Only an exact match with the configured Erp2B2B database name picks that connector; any
        // other name reopens the role through the B2B-2-ERP connector.
        if (role.Database().database() == erp2b2b)
            ConnectErp2B2BErpDatabase();
        else
            ConnectB2B2ErpErpDatabase();
    } else {
        throw ESynError(QStringLiteral("no connector for this database role"));
    }
}

TReconnectFunction& reconnectFunction()
{
    // This is empty until SetReconnectFunction is called, and while it is empty reopen uses
    // defaultReconnect.
    static TReconnectFunction f;
    return f;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Row upsert

TColumnValue RowColumnValue(const TRowSource& row)
{
    // The lambda holds row by reference and must not outlive it. A column is matched
    // case-insensitively to the first field with that name, and an unknown column gives a null
    // QVariant.
    return [&row](const QString& column) {
        for (int i = 0; i < row.FieldCount(); ++i)
            if (row.FieldName(i).compare(column, Qt::CaseInsensitive) == 0)
                return row.FieldValue(i);
        return QVariant();
    };
}

bool UpdateOrInsertRecord(const TRowSource& row, const QString& table, const QStringList& keys, db::Transaction& target,
                          const QStringList& excluded)
{
    // Only data fields that IsDisableFields does not exclude are written.
    QStringList columns;
    for (int i = 0; i < row.FieldCount(); ++i)
        if (row.IsDataField(i) && !IsDisableFields(row.FieldName(i), excluded))
            columns << row.FieldName(i);
    const TUpsertCommand cmd = CreateUpdateOrInsertCommand(row, columns, table, keys);
    try {
        db::Query q(target, cmd.Sql);
        // ParamNames and ParamValues are read by the same index, so the command must keep them
        // aligned.
        for (qsizetype i = 0; i < cmd.ParamNames.size(); ++i)
            q.setParam(cmd.ParamNames[i], cmd.ParamValues[i]);
        q.execute();
        return true;
    } catch (const db::Error& e) {
        // a broken link is no refused row: the caller reconnects
        if (IsConnectionLost(e, target.attachment()))
            throw;
        // the engine undid only this statement; the rows before it stay in the transaction
        if (NoteRowHeldByOtherTransaction(e, target, table, keys, RowColumnValue(row)))
            return false;
        // The message, the SQL and every parameter go out in one logBlock so another writer cannot
        // split them. The false return lets the caller skip this row and go on.
        QStringList lines;
        lines << QStringLiteral("Wystąpił błąd wykonania polecenia SQL :") + e.message()
              << QStringLiteral("SQL=") + cmd.Sql;
        for (qsizetype i = 0; i < cmd.ParamNames.size(); ++i)
            lines << QStringLiteral("parametr : ") + cmd.ParamNames[i] + QStringLiteral("; wartość : ") +
                         db::paramLogText(cmd.ParamNames[i], cmd.ParamValues[i]);
        logBlock(lines);
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Local copies

void LoadLocalData(db::Query& source, TLocalTable& local, bool blobPass)
{
    // Columns are copied from the query before any row, and rows are read from the query's current
    // position to its end.
    LogMessage(QStringLiteral("Rozpoczęto proces pobierania danych do synchronizacji ... "));
    local.SetColumnsFrom(source);
    const int n = source.fieldCount();
    while (source.next()) {
        QList<QVariant> row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << source.value(i);
        local.AppendRow(std::move(row));
    }
    local.Last();
    LogMessage(QStringLiteral("Przetworzono do zsynchronizowania : %1 pozycji").arg(local.RecordCount()));
    if (blobPass)
        LogMessage(QStringLiteral("Przetwarzanie pozycji z danymi typu \"Blob\""));
}

// Each statement drops empty and NULL keys and orders by key.
QString GoalTableStatement(TGoalTable which)
{
    switch (which) {
    case gtStockCards:
        return QStringLiteral("SELECT INDEKS FROM KARTOTEKI_MAGAZYNOWE\n"
                              "WHERE (INDEKS <> '') AND (INDEKS IS NOT NULL)\n"
                              "ORDER BY INDEKS");
    case gtTexts:
        return QStringLiteral("SELECT INDEKS, JEZYK\nFROM B2B_TEXT\n"
                              "WHERE (INDEKS <> '') AND (INDEKS IS NOT NULL)\n"
                              "ORDER BY INDEKS");
    case gtPhotos:
        return QStringLiteral("SELECT INDEKS, LP\nFROM B2B_FOTO\n"
                              "WHERE (INDEKS <> '') AND (INDEKS IS NOT NULL)\n"
                              "ORDER BY INDEKS, LP");
    case gtAltUnits:
        return QStringLiteral("SELECT INDEKS, SYMBOL\nFROM JEDNOSTKI_ALTER_KARTOTEKI\n"
                              "WHERE (INDEKS <> '') AND (INDEKS IS NOT NULL)\n"
                              "ORDER BY INDEKS");
    case gtSalePrices:
        return QStringLiteral("SELECT KARTOTEKA, LP\nFROM CENY_SPRZEDAZY\n"
                              "WHERE (KARTOTEKA <> '') AND (KARTOTEKA IS NOT NULL)\n"
                              "ORDER BY KARTOTEKA, LP");
    case gtStocks:
        return QStringLiteral("SELECT TOWAR\nFROM STAN_MAGAZYNOW\n"
                              "WHERE (TOWAR <> '') AND (TOWAR IS NOT NULL)\n"
                              "ORDER BY TOWAR");
    }
    // This is reached only for a value outside the TGoalTable enumerators.
    throw std::invalid_argument("unknown comparison table");
}

void CreateLocalGoalData(TGoalTable which, db::Transaction& target, TLocalTable& local)
{
    LogMessage(QStringLiteral("Rozpoczęto tworzenie tabeli danych do porówania ..."));
    // A failure in the query or the load is written by the second function, so local can end up
    // empty or partly filled.
    LogAndGoOn(
        [&] {
            db::Query q(target, GoalTableStatement(which));
            q.execute();
            LoadLocalData(q, local, false);
        },
        [](const std::exception& e) {
            LogMessage(QStringLiteral("Błąd utworzenia tabeli z danymi do porównania ..."));
            LogMessage(ErrorText(e));
        });
}

bool ExistsLocalRecord(const TLocalTable& local, const QString& column, const QVariant& value)
{
    // Find returns the row index, which is negative when there is no match.
    return local.Find({column}, {value}) >= 0;
}

void BuildSurplusTable(const TLocalTable& source, db::Query& targetKeys, TLocalTable& surplus, const QString& keyColumn)
{
    LogAndGoOn([&] { surplus.SetColumnsFrom(targetKeys); },
               [](const std::exception& e) {
                   LogMessage(QStringLiteral("Błąd utworzenia tabeli z danymi nadmiarowymi ..."));
                   LogMessage(ErrorText(e));
               });
    const int key = targetKeys.fieldIndex(keyColumn);
    // A missing key column raises only after surplus has taken its columns, and before any row is
    // read.
    if (key < 0)
        throw db::Error(QStringLiteral("Nie znaleziono pola %1").arg(keyColumn));
    const int n = targetKeys.fieldCount();
    while (targetKeys.next()) {
        if (ExistsLocalRecord(source, keyColumn, targetKeys.value(key)))
            continue;
        QList<QVariant> row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << targetKeys.value(i);
        surplus.AppendRow(std::move(row));
    }
}

// ---------------------------------------------------------------------------------------------
// Statements and metadata

bool TryExecSQLCommend(const QString& sql, db::Transaction& tr, bool commit)
{
    // A blank or whitespace-only statement returns false without being run. Only db::Error is
    // caught here; other exceptions pass through.
    if (sql.trimmed().isEmpty())
        return false;
    try {
        ExecSQLCommend(sql, tr, commit);
        return true;
    } catch (const db::Error& e) {
        LogMessage(e.message());
        LogMessage(QStringLiteral("SQL =") + sql);
        return false;
    }
}

QString GetPrimaryKeyName(const QString& table, db::Attachment& database)
{
    // A read-only transaction of its own keeps the lookup out of the caller's transaction.
    auto tr = CreateTransactionReadOnly(database);
    QString name;
    {
        // the table name is bound, never spliced into the text
        db::Query q(*tr, QStringLiteral("select rdb$CONSTRAINT_NAME\nfrom rdb$relation_CONSTRAINTS\n"
                                        "where rdb$relation_name = :TABELA\n"
                                        "and rdb$CONSTRAINT_TYPE = 'PRIMARY KEY'"));
        q.setParam(QStringLiteral("TABELA"), table);
        q.execute();
        // Only the first row is read, and the name stays empty when the table has no primary key.
        if (q.next())
            name = q.text(QStringLiteral("rdb$CONSTRAINT_NAME")).trimmed(); // CHAR(31) comes padded
    }
    tr->commit();
    return name;
}

bool DropPrimaryKey(const QString& table, TDatabaseRole& database)
{
    try {
        const QString name = GetPrimaryKeyName(table, database.Database());
        // No primary key returns false and sends nothing to the server.
        if (name.isEmpty())
            return false;
        TryExecSQLCommend(QStringLiteral("ALTER TABLE ") + ColumnSqlName(table) + QStringLiteral(" DROP CONSTRAINT ") +
                              ColumnSqlName(name),
                          database.Transaction(), true);
        return true;
    } catch (const db::Error&) {
        // A lookup error undoes the role's open transaction, retaining it for further use.
        database.Transaction().rollbackQuietly(db::End::Retaining);
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Lost connections

bool IsConnectionLost(const QString& errorText)
{
    // Both markers are matched case-insensitively anywhere in the text.
    const QString t = errorText.toLower();
    return t.contains(QLatin1String("error reading")) || t.contains(QLatin1String("error writing"));
}

bool IsConnectionLost(const std::exception& error)
{
    // A db::Error counts as lost by its own flag or by its message; any other exception is judged
    // only by what().
    if (const auto* e = dynamic_cast<const db::Error*>(&error))
        return e->isConnectionLost() || IsConnectionLost(e->message());
    return IsConnectionLost(QString::fromUtf8(error.what()));
}

QString DatabaseErrorText(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const db::Error*>(&error))
        return QStringLiteral("Błąd serwera bazy danych :  %1 (%2)").arg(e->message()).arg(e->errorCode());
    return QString::fromUtf8(error.what());
}

QString TimeoutNote(const std::exception& error)
{
    const auto* e = dynamic_cast<const db::Error*>(&error);
    // The note is non-empty only for a db::Error whose requestTimeout is positive.
    return e && e->requestTimeout() > 0 ? QStringLiteral(" : ") + e->message() : QString();
}

bool IsConnectionLost(const std::exception& error, const db::Attachment& database)
{
    // A disconnected attachment counts as lost whatever the error says.
    return !database.isConnected() || IsConnectionLost(error);
}

EConnectionLost::EConnectionLost(const QString& message, QString database)
    : std::runtime_error(message.toStdString()), m_database(std::move(database))
{
}

namespace {

// Close, pause, open again by the role's connector; false (logged) when it cannot be opened.
bool reopen(TDatabaseRole& database, const QString& errorText)
{
    // a link the stop ended is not opened again
    RaiseIfRunStopRequested();
    // Errors while closing are only traced, because the reopen below decides the outcome.
    try {
        database.Close();
    } catch (const std::exception&) {
        // the link is gone already; what matters is the new one
        db::TraceError("DbSynTools::reopen");
    }
    // There is a 1.5-second pause before reconnecting, and the stop is checked again after it.
    Sleep(1500);
    RaiseIfRunStopRequested();
    try {
        const TReconnectFunction& f = reconnectFunction();
        if (f)
            f(database);
        else
            defaultReconnect(database);
        // A connector that returns without an open connection counts as a failure, just like one
        // that throws.
        if (database.Connected())
            return true;
    } catch (const ERunCutShort&) {
        // a connect the stop ended ends the run as the stop
        throw;
    } catch (const std::exception&) {
        // the caller learns of it by false and the line below
        db::TraceError("DbSynTools::reopen");
    }
    LogMessage(QStringLiteral("Błąd połączenia z bazą : ") + errorText);
    return false;
}

bool answers(TDatabaseRole& role)
{
    try {
        db::Transaction tr(role.Database(), true);
        {
            db::Query q(tr, QStringLiteral("select 1 from rdb$database"));
            q.execute();
            q.next();
        }
        tr.commit();
        return true;
    } catch (const db::Error& e) {
        return !IsConnectionLost(e, role.Database());
    }
}

} // namespace

bool DatabaseErrorReconnect(TDatabaseRole& database, const std::exception* error)
{
    // A null error, or one that is not a lost link, returns false and leaves the connection
    // untouched.
    if (!error)
        return false;
    if (!IsConnectionLost(*error))
        return false;
    return reopen(database, DatabaseErrorText(*error));
}

QList<TDatabaseRole*> LostConnections(std::initializer_list<TDatabaseRole*> roles, const std::exception& error)
{
    // A disconnected role is always listed, but connected roles are probed only when the error
    // looks like a lost link. With "error reading" and both src and dest connected, only those
    // failing the probe are returned.
    const bool lost = IsConnectionLost(error);
    QList<TDatabaseRole*> gone;
    for (TDatabaseRole* role : roles)
        if (!role->Connected() || (lost && !answers(*role)))
            gone << role;
    return gone;
}

bool ReopenLostConnections(std::initializer_list<TDatabaseRole*> roles, const std::exception& error,
                           QStringList* reopened)
{
    // The first role that cannot be reopened throws, so the roles after it are neither checked nor
    // reopened.
    const auto reopenOrEnd = [&error](TDatabaseRole& role) {
        const QString name = role.DatabaseName();
        if (!reopen(role, DatabaseErrorText(error)))
            throw EConnectionLost(QStringLiteral("Przerwano synchronizację - brak połączenia z bazą : ") + name +
                                      TimeoutNote(error),
                                  name);
    };
    // those known to be gone first: one that cannot be reopened (a silent network) ends the run
    // before a link of the same server is asked whether it answers, which could take as long
    QSet<TDatabaseRole*> gone;
    for (TDatabaseRole* role : roles)
        if (!role->Connected() || role->Database().isLost()) {
            gone.insert(role);
            reopenOrEnd(*role);
        }
    // A non-link error still reopens roles found disconnected in the first loop, but probes none
    // of the others.
    const bool lost = IsConnectionLost(error);
    for (TDatabaseRole* role : roles)
        if (!gone.contains(role) && lost && !answers(*role)) {
            gone.insert(role);
            reopenOrEnd(*role);
        }
    // Names are appended in the order of roles, covering every role reopened in either loop.
    if (reopened)
        for (TDatabaseRole* role : roles)
            if (gone.contains(role))
                *reopened << role->DatabaseName();
    // The result is true when any role was reopened.
    return !gone.isEmpty();
}

void SetReconnectFunction(TReconnectFunction f)
{
    // Passing an empty function brings back defaultReconnect.
    reconnectFunction() = std::move(f);
}

} // namespace DbSynTools
