/*
 * Decides whether a write the server refused was blocked by another transaction rather than
 * refused outright, and records such rows. A lock conflict counts at once; a duplicate key counts
 * only when a lookup on the same transaction finds no visible row holding the refused index's
 * values. Each row noted sets one process-wide flag and writes an error line. A run calls
 * ClearRowsHeld first, the Note functions on refusals, and RowsHeld at its end.
 */
#include "engine/copy/HeldRows.h"

#include "common/LogActivity.h"
#include "common/SqlNames.h"
#include "db/Trace.h"

#include <QRegularExpression>

#include <atomic>
#include <optional>

namespace {

// Function-local static shared by all threads; set by noteHeld, read by RowsHeld and reset by
// ClearRowsHeld.
std::atomic_bool& rowsHeld()
{
    static std::atomic_bool held{false};
    return held;
}

// The constraint or unique index the server names in a duplicate-key refusal.
QString refusingIndexName(const QString& message)
{
    // Takes the first double-quoted name after lower-case "constraint" or "index"; for example,
    // 'unique index "IDX_A"' gives IDX_A. No match gives an empty name.
    static const QRegularExpression name(QStringLiteral("(?:constraint|index) \"([^\"]+)\""));
    const QRegularExpressionMatch m = name.match(message);
    return m.hasMatch() ? m.captured(1) : QString();
}

// A committed row of table (or one of tr's own) holds the values of the row being written in the
// columns of that index; nullopt when it cannot be told.
std::optional<bool> committedRowHasKey(db::Transaction& tr, const QString& table, const QString& index,
                                       const TColumnValue& value)
{
    QStringList columns;
    {
        // The name is tried first as a constraint, whose index is used. Through coalesce, a name
        // no constraint has is taken as an index name itself. Segments come in key order.
        db::Query q(tr, QStringLiteral("select s.RDB$FIELD_NAME from RDB$INDEX_SEGMENTS s\n"
                                       "where s.RDB$INDEX_NAME = coalesce((select c.RDB$INDEX_NAME from "
                                       "RDB$RELATION_CONSTRAINTS c\n"
                                       "  where c.RDB$CONSTRAINT_NAME = :NAME), :NAME)\n"
                                       "order by s.RDB$FIELD_POSITION"));
        q.setParam(QStringLiteral("NAME"), index);
        q.execute();
        while (q.next())
            columns << q.value(0).toString().trimmed();
    }
    // The name matched no index, so the refusal cannot be judged.
    if (columns.isEmpty())
        return std::nullopt;
    QStringList where;
    QVariantList values;
    for (const QString& c : columns) {
        QVariant v = value(c);
        // a NULL never collides in a unique index, and a column the row lacks cannot be compared
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        where << ColumnSqlName(c) + QStringLiteral(" = ?");
        values << v;
    }
    // Positional parameters follow the order of the index columns; "first 1" stops at the first
    // matching row.
    db::Query q(
        tr,
        QStringLiteral("select first 1 1 from %1 where %2").arg(SqlName(table), where.join(QStringLiteral(" and "))),
        db::Query::Params::Positional);
    for (int i = 0; i < values.size(); ++i)
        q.setParam(i, values.at(i));
    q.execute();
    // True when tr sees a row with these key values.
    return q.next();
}

} // namespace

bool RowHeldByOtherTransaction(const db::Error& e, db::Transaction& tr, const QString& table, const TColumnValue& value)
{
    if (e.isLockConflict())
        return true;
    if (!e.isDuplicateKey())
        return false;
    const QString index = refusingIndexName(e.message());
    if (index.isEmpty())
        return false;
    try {
        // Only a definite "no visible row" counts as held; nullopt leaves the refusal an ordinary
        // one.
        const std::optional<bool> committed = committedRowHasKey(tr, table, index, value);
        // the server refused the key, yet no row this transaction can see has it: a record of
        // another transaction that is not committed
        return committed.has_value() && !*committed;
    } catch (const db::Error&) {
        // A failing lookup is traced, and the refusal stays ordinary.
        db::TraceError("RowHeldByOtherTransaction");
        return false;
    }
}

namespace {

void noteHeld(const db::Error& e, const QString& table, const QString& key)
{
    rowsHeld() = true;
    LogError(QStringLiteral("Nie zapisano wiersza tabeli %1 (%2) : trzyma go inna, niezakończona transakcja "
                            "(zostanie zapisany przy następnej synchronizacji) : %3")
                 .arg(table, key, e.message().trimmed()));
}

// The table a writing statement names, as it is written there.
QString writtenTable(const QString& sql)
{
    static const QRegularExpression table(
        QStringLiteral("^\\s*(?:UPDATE\\s+OR\\s+INSERT\\s+INTO|INSERT\\s+INTO|MERGE\\s+INTO|UPDATE|DELETE\\s+FROM)\\s+"
                       "(\"[^\"]+\"|[^\\s(]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = table.match(sql);
    if (!m.hasMatch())
        return QString();
    QString name = m.captured(1);
    // Quoted names keep their case without the quotes; unquoted names are upper-cased. For
    // example, Towary gives TOWARY, and "Towary" gives Towary.
    return name.startsWith(QLatin1Char('"')) ? name.mid(1, name.size() - 2) : name.toUpper();
}

} // namespace

bool NoteStatementHeldByOtherTransaction(const std::exception& error, db::Transaction& tr, const QString& key)
{
    const auto* e = dynamic_cast<const db::Error*>(&error);
    if (!e)
        return false;
    const QString table = writtenTable(e->sql());
    // With no table recognised, only a lock conflict can still qualify.
    if (table.isEmpty() && !e->isLockConflict())
        return false;
    // Values come from the statement's parameters, matched to the column by name without case; a
    // column with no parameter gives an invalid QVariant, so the key lookup cannot decide.
    const TColumnValue value = [e](const QString& column) {
        for (const db::Error::Param& p : e->params())
            if (p.name.compare(column, Qt::CaseInsensitive) == 0)
                return QVariant(p.value);
        return QVariant();
    };
    if (!RowHeldByOtherTransaction(*e, tr, table, value))
        return false;
    // Without a table name, the log shows the statement's first line instead.
    noteHeld(*e, table.isEmpty() ? e->sql().section(QLatin1Char('\n'), 0, 0).trimmed() : table, key);
    return true;
}

bool NoteRowHeldByOtherTransaction(const db::Error& e, db::Transaction& tr, const QString& table,
                                   const QStringList& keys, const TColumnValue& value)
{
    if (!RowHeldByOtherTransaction(e, tr, table, value))
        return false;
    QStringList key;
    for (const QString& k : keys)
        key << k + QStringLiteral(" = ") + value(k).toString();
    noteHeld(e, table, key.join(QStringLiteral(", ")));
    return true;
}

bool RowsHeld()
{
    return rowsHeld();
}

void ClearRowsHeld()
{
    rowsHeld() = false;
}
