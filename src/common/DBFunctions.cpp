/*
 * Runs statements and transactions through the db wrappers and builds parameterised UPDATE OR
 * INSERT and INSERT statements from a row. Both builders share BuildColumnLists, which fills the
 * command's parameter names and values in column order while producing the matching column and
 * placeholder text; each builder then wraps these lists in its statement. The transaction helpers
 * roll back on failure before raising or reporting the error.
 */
#include "common/DBFunctions.h"

#include "common/SqlNames.h"
#include "common/SynError.h"
#include "db/Trace.h"

#include <QHash>
#include <QSet>

std::unique_ptr<db::Transaction> CreateTransactionReadOnly(db::Attachment& database)
{
    return std::make_unique<db::Transaction>(database, true);
}

void ExecSQLCommend(const QString& sql, db::Transaction& tr, bool commit)
{
    // Blank or whitespace-only text returns before anything reaches the database.
    if (sql.trimmed().isEmpty())
        return;
    try {
        tr.attachment().executeImmediate(tr, sql);
        if (commit)
            tr.commitRetaining();
    } catch (const db::Error&) {
        // Rolls back retaining, so the transaction context stays open for the caller, then
        // rethrows the same error.
        tr.rollbackQuietly(db::End::Retaining);
        throw;
    }
}

bool InUsersTransaction(db::Transaction& users, db::End end, const std::function<void(db::Transaction&)>& work,
                        const std::function<void(const std::exception&)>& onFailure)
{
    try {
        users.start();
        work(users);
        if (end == db::End::Retaining)
            users.commitRetaining();
        else
            users.commit();
        return true;
    } catch (const std::exception& e) {
        // The rollback ends the same way the commit would have; onFailure runs after it, so
        // anything it throws reaches the caller with the work already rolled back.
        users.rollbackQuietly(end);
        if (onFailure)
            onFailure(e);
        else
            db::TraceError("InUsersTransaction");
        return false;
    } catch (...) {
        users.rollbackQuietly(end);
        db::TraceError("InUsersTransaction");
        return false;
    }
}

bool RecordExists(const QString& column, const QString& table, const QVariant& value, db::Transaction& tr)
{
    const QString c = ColumnSqlName(column);
    // The same column name serves as select list and filter; the value is bound as a parameter,
    // never spliced into the text.
    db::Query q(tr, QStringLiteral("select %1 from %2 where (%1 = :indexValue)").arg(c, SqlName(table)));
    q.setParam(QStringLiteral("indexValue"), value);
    q.execute();
    // True as soon as one row comes back; the row itself is not read.
    return q.next();
}

QString GetMatchingCondition(const QStringList& keys)
{
    return keys.join(QLatin1Char(','));
}

bool IsDisableFields(const QString& name, const QStringList& excluded)
{
    for (const QString& e : excluded)
        if (name.compare(e, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// The column and parameter lists of a statement over the listed columns of the row; a quoted
// column gets a generated parameter name.
struct TColumnLists {
    QString Names;
    QString Values;
};

TColumnLists BuildColumnLists(const TRowSource& row, const QStringList& columns, bool skipNull, TUpsertCommand& cmd)
{
    // parameter names already taken by plain columns, so a generated one never collides
    QSet<QString> taken;
    // A column counts as plain when ColumnSqlName leaves it unchanged; its own name is then its
    // parameter name.
    for (const QString& c : columns)
        if (ColumnSqlName(c) == c)
            taken.insert(c);

    QHash<QString, int> fieldIndex;
    // With duplicate field names the first one wins; lookups below match the exact, case-sensitive
    // name.
    for (int i = 0; i < row.FieldCount(); ++i)
        if (!fieldIndex.contains(row.FieldName(i)))
            fieldIndex.insert(row.FieldName(i), i);

    TColumnLists lists;
    int generated = 0;
    for (const QString& column : columns) {
        const int i = fieldIndex.value(column, -1);
        // A listed column absent from the row raises ESynError rather than being skipped.
        if (i < 0)
            throw ESynError(QStringLiteral("Nie znaleziono pola %1").arg(column));
        const QVariant v = row.FieldValue(i);
        if (skipNull && v.isNull())
            continue;
        const QString sqlName = ColumnSqlName(column);
        QString param = column;
        if (sqlName != column) {
            // Generates P1, P2, ... past any name already taken; with a plain column named P1, the
            // first quoted column gets P2, and each generated name is reserved for later ones.
            do
                param = QStringLiteral("P%1").arg(++generated);
            while (taken.contains(param));
            taken.insert(param);
        }
        // The separator depends on cmd.ParamNames, not on the loop position, so NULL columns
        // skipped at the start leave no leading comma; both callers pass a fresh cmd.
        if (!cmd.ParamNames.isEmpty()) {
            lists.Names += QStringLiteral(", ");
            lists.Values += QStringLiteral(", ");
        }
        lists.Names += sqlName;
        lists.Values += QLatin1Char(':') + param;
        cmd.ParamNames << param;
        cmd.ParamValues << v;
    }
    return lists;
}

} // namespace

TUpsertCommand CreateUpdateOrInsertCommand(const TRowSource& row, const QStringList& columns, const QString& table,
                                           const QStringList& keys, TUpsertStyle style)
{
    TUpsertCommand cmd;
    // Only usSync drops NULL columns; usConsole binds them as NULL, so an update overwrites the
    // stored value.
    const TColumnLists lists = BuildColumnLists(row, columns, style == TUpsertStyle::usSync, cmd);
    QStringList keyNames;
    // Key names are quoted through SqlName and then joined without spaces.
    for (const QString& k : keys)
        keyNames << SqlName(k);
    const QString matching =
        style == TUpsertStyle::usSync ? QStringLiteral(" MATCHING ( ") : QStringLiteral(" MATCHING( ");
    cmd.Sql = QStringLiteral("UPDATE OR INSERT INTO ") + SqlName(table) + QStringLiteral(" ( ") + lists.Names +
              QStringLiteral(") VALUES (") + lists.Values + QLatin1Char(')') + matching +
              GetMatchingCondition(keyNames) + QLatin1Char(')');
    return cmd;
}

TUpsertCommand CreateINSERTCommand(const TRowSource& row, const QStringList& columns, const QString& table)
{
    TUpsertCommand cmd;
    // NULL columns are always left out of an INSERT, leaving them to the table's defaults.
    const TColumnLists lists = BuildColumnLists(row, columns, true, cmd);
    cmd.Sql = QStringLiteral("INSERT INTO ") + SqlName(table) + QStringLiteral(" (") + lists.Names +
              QStringLiteral(") VALUES (") + lists.Values + QLatin1Char(')');
    return cmd;
}
