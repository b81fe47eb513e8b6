#include "engine/copy/TableCopier.h"

#include "common/DBFunctions.h"
#include "common/LogActivity.h"
#include "db/GroupWriter.h"
#include "db/InlineSelect.h"
#include "db/Text.h"
#include "db/Trace.h"
#include "engine/base/RunStop.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

namespace TableCopier {

namespace {

// read apart from the target's transaction, which stays as the copy left it
bool triggerExists(TDatabaseRole& target, const QString& name)
{
    auto tr = DbSynTools::CreateTransactionReadOnly(target.Database());
    const bool found = db::IsTriggerExists(*tr, name);
    tr->commit();
    return found;
}

QString messageOf(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const db::Error*>(&e))
        return d->message();
    return QString::fromUtf8(e.what());
}

QString handlerLine(const QString& exceptionText, int rowNumber, const std::exception& e)
{
    if (exceptionText.isEmpty())
        return messageOf(e);
    return exceptionText + QString::number(rowNumber) + QStringLiteral("): ") + messageOf(e);
}

QString countedLine(int walked, int total)
{
    return QStringLiteral("Coś poszło nie tak : %1/%2 pozycji").arg(walked).arg(total);
}

// A buffered row as the upsert reads it.
class TBufferedRow : public DbSynTools::TRowSource {
public:
    TBufferedRow(const QStringList& names, const QList<QVariant>& values) : m_names(names), m_values(values) {}
    int FieldCount() const override { return int(m_names.size()); }
    QString FieldName(int index) const override { return m_names.at(index); }
    QVariant FieldValue(int index) const override { return m_values.at(index); }

private:
    const QStringList& m_names;
    const QList<QVariant>& m_values;
};

enum class TCommitEnd { Committed, RolledBack };

// About what a row holds in memory.
qint64 RowBytes(const QList<QVariant>& row)
{
    qint64 bytes = 0;
    for (const QVariant& v : row) {
        bytes += qint64(sizeof(QVariant));
        if (v.typeId() == QMetaType::QByteArray)
            bytes += v.toByteArray().size();
        else if (v.typeId() == QMetaType::QString)
            bytes += v.toString().size() * qint64(sizeof(QChar));
    }
    return bytes;
}

// The rows written since the last commit. They are kept so that a lost target connection costs
// nothing: the batch is written again on the new connection, a bounded number of times. A
// connection that cannot be reopened, or drops too often, ends the run (EConnectionLost).
// Rows may be queued rather than written at once (flush sends them); a row refused then is
// reported at once through Refused and leaves the batch like a row refused at once, so that a
// rewrite after a lost connection neither writes nor reports it again.
class TBatch {
public:
    using TWrite = std::function<bool(const QList<QVariant>&, qint64 id)>; // false: refused and logged
    using TFlush = std::function<QList<qint64>()>;                         // the ids refused
    using TDiscard = std::function<void()>;

    TBatch(TDatabaseRole& target, QString table, QString exceptionText, TWrite write, std::function<void()> commit,
           TFlush flush = {}, TDiscard discard = {})
        : m_target(target), m_table(std::move(table)), m_exceptionText(std::move(exceptionText)),
          m_write(std::move(write)), m_commit(std::move(commit)), m_flush(std::move(flush)),
          m_discard(std::move(discard))
    {
    }

    void Add(QList<QVariant> values, int rowNumber)
    {
        m_bytes += RowBytes(values);
        m_rows.push_back(std::move(values));
        m_ids.push_back(m_nextId++);
        writeFrom(m_rows.size() - 1, rowNumber);
    }

    const QList<QVariant>& Row(qint64 id) const { return m_rows.at(m_ids.indexOf(id)); }
    // a queued row the target refused, reported already
    void Refused(qint64 id) { m_refused.insert(id); }
    // what the rows kept for a rewrite hold
    qint64 Bytes() const { return m_bytes; }

    // A read of the target amid the batch: a lost connection is recovered and the batch put back
    // on the new connection before the read runs again.
    void Read(int rowNumber, const std::function<void()>& read)
    {
        untilThrough(rowNumber, read, [&] { writeFrom(0, rowNumber); });
    }

    // the queued rows to the target
    void Flush(int rowNumber)
    {
        if (!m_flush)
            return;
        untilThrough(
            rowNumber,
            [&] {
                for (qint64 id : m_flush())
                    m_refused.insert(id);
                forgetRefused();
            },
            [&] { writeFrom(0, rowNumber); });
    }

    TCommitEnd Commit(int rowNumber)
    {
        Flush(rowNumber);
        TCommitEnd end = TCommitEnd::Committed;
        untilThrough(
            rowNumber,
            [&] {
                try {
                    m_commit();
                } catch (const ERunCutShort&) {
                    throw;
                } catch (const std::exception& e) {
                    if (DbSynTools::IsConnectionLost(e, m_target.Database()))
                        throw;
                    // the engine refused the commit itself; nothing of the batch is left to replay
                    LogMessage(handlerLine(m_exceptionText, rowNumber, e));
                    m_target.Transaction().rollbackQuietly(db::End::ForGood);
                    LogError(QStringLiteral("Wycofano niezatwierdzone pozycje tabeli %1 : %2 pozycji")
                                 .arg(m_table)
                                 .arg(m_rows.size()));
                    end = TCommitEnd::RolledBack;
                }
            },
            [&] {
                writeFrom(0, rowNumber);
                Flush(rowNumber);
            });
        m_rows.clear();
        m_ids.clear();
        m_refused.clear();
        m_bytes = 0;
        m_replays = 0;
        return end;
    }

private:
    void writeFrom(qsizetype first, int rowNumber)
    {
        untilThrough(
            rowNumber,
            [&] {
                if (first == 0)
                    forgetRefused();
                for (qsizetype i = first; i < m_rows.size();) {
                    if (m_write(m_rows[i], m_ids[i]))
                        ++i;
                    else
                        forget(i); // refused rows are logged once, not replayed
                }
            },
            [&] { first = 0; });
    }

    // Runs step until no connection is lost in it: a lost connection is recovered (or ends the
    // run), and again puts the batch back on the new connection before the next try.
    template <typename Step, typename Again>
    void untilThrough(int rowNumber, Step step, Again again)
    {
        for (;;) {
            try {
                step();
                return;
            } catch (const std::exception& e) {
                if (!DbSynTools::IsConnectionLost(e, m_target.Database()))
                    throw;
                recover(e, rowNumber);
            }
            again();
        }
    }

    void forget(qsizetype i)
    {
        m_bytes -= RowBytes(m_rows.at(i));
        m_rows.removeAt(i);
        m_ids.removeAt(i);
    }

    // refused rows are logged once, not replayed
    void forgetRefused()
    {
        if (m_refused.isEmpty())
            return;
        for (qsizetype i = m_rows.size() - 1; i >= 0; --i)
            if (m_refused.contains(m_ids.at(i)))
                forget(i);
    }

    // The batch is rolled back and the target reopened for its replay; otherwise the run ends.
    void recover(const std::exception& e, int rowNumber)
    {
        if (m_discard)
            m_discard();
        LogMessage(handlerLine(m_exceptionText, rowNumber, e));
        m_target.Transaction().rollbackQuietly(db::End::ForGood);
        if (m_replays >= TTableCopier::MaxReplays) {
            const QString database = m_target.DatabaseName();
            // a link this unsteady is let go: nothing more of the run goes through it
            m_target.Close();
            throw DbSynTools::EConnectionLost(
                QStringLiteral("Przerwano synchronizację tabeli %1 : połączenie z bazą %2 "
                               "zerwane %3 razy w jednej partii")
                    .arg(m_table, database)
                    .arg(m_replays + 1),
                database);
        }
        ++m_replays;
        DbSynTools::ReopenLostConnections({&m_target}, e);
        LogMessage(QStringLiteral("Ponowny zapis niezatwierdzonej partii : %1 pozycji").arg(m_rows.size()));
    }

    TDatabaseRole& m_target;
    QString m_table;
    QString m_exceptionText;
    TWrite m_write;
    std::function<void()> m_commit;
    TFlush m_flush;
    TDiscard m_discard;
    QList<QList<QVariant>> m_rows;
    QList<qint64> m_ids; // of each row, for the rows a flush reports refused
    QSet<qint64> m_refused;
    qint64 m_bytes = 0;
    qint64 m_nextId = 0;
    int m_replays = 0;
};

// Source rows are read a chunk at a time; a chunk also ends at kChunkBytes, so that rows of
// photos do not fill memory. The uncommitted batch, kept for a rewrite after a lost connection,
// is committed early once it holds kBatchBytes. The next chunk is read ahead only while the batch
// and the chunk being written hold less than kAheadBytes: a large value is held once, in the
// batch (the statement's parameters share it), and at most one more row is read meanwhile.
constexpr int kChunk = 400;
constexpr qint64 kChunkBytes = 8 << 20;
constexpr qint64 kBatchBytes = 32 << 20;
constexpr qint64 kAheadBytes = 96 << 20;

// Source rows, a chunk at a time. With ahead, once a chunk has come the next is read on a
// thread of its own while the caller writes it: source and target are two attachments, and the
// server serves both at once. A failed read ends its chunk; the rows read before it are kept.
class TChunkReader {
public:
    struct TChunk {
        QList<QList<QVariant>> Rows;
        qint64 Bytes = 0;         // what the rows hold
        bool End = false;         // the source has no more rows
        std::exception_ptr Error; // the read that failed
    };

    TChunkReader(db::InlineSelect& source, bool ahead) : m_source(source), m_ahead(ahead) {}
    // a read under way ends before the source may be touched again
    ~TChunkReader()
    {
        if (m_next.valid())
            m_next.wait();
    }
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;

    // The next chunk; the one after it is read ahead when held(chunk's bytes) stays below
    // kAheadBytes.
    TChunk Next(const std::function<qint64(qint64)>& held)
    {
        TChunk chunk = m_next.valid() ? m_next.get() : read();
        if (m_ahead && !chunk.End && !chunk.Error && held(chunk.Bytes) < kAheadBytes)
            m_next = std::async(std::launch::async, [this] { return read(); });
        return chunk;
    }

private:
    TChunk read()
    {
        TChunk chunk;
        try {
            while (chunk.Rows.size() < kChunk && chunk.Bytes < kChunkBytes) {
                if (!m_source.query().next()) {
                    chunk.End = true;
                    break;
                }
                chunk.Rows << m_source.values();
                chunk.Bytes += RowBytes(chunk.Rows.constLast());
            }
        } catch (const std::exception&) {
            // kept for the copy, which raises it where the chunk is taken
            chunk.Error = std::current_exception();
        }
        return chunk;
    }

    db::InlineSelect& m_source;
    const bool m_ahead;
    std::future<TChunk> m_next;
};

// Lookup values asked of the server at once.
constexpr qsizetype kProbes = 64;

// values as they are, NULL apart from any text
QStringList exactKey(const QVariantList& values)
{
    QStringList key;
    for (const QVariant& v : values)
        key << (v.isNull()                            ? QString()
                : v.typeId() == QMetaType::QByteArray ? QLatin1Char('#') + QString::fromLatin1(v.toByteArray().toHex())
                                                      : QLatin1Char('=') + v.toString());
    return key;
}

} // namespace

QString Separator()
{
    return QString(122, QLatin1Char('-'));
}

TTableCopier::TTableCopier(TDatabaseRole& source, TDatabaseRole& target) : m_source(source), m_target(target)
{
}

bool TTableCopier::WriteFixedColumns(const DbSynTools::TRowSource& row, const TTableCopy& d)
{
    QStringList columns;
    QList<int> sourceColumns;
    for (const QString& c : d.Columns)
        for (int i = 0; i < row.FieldCount(); ++i)
            if (row.FieldName(i).compare(c, Qt::CaseInsensitive) == 0) {
                columns << c;
                sourceColumns << i;
                break;
            }
    QStringList params;
    for (const QString& c : columns)
        params << QLatin1Char(':') + c;
    QStringList keys;
    for (const QString& k : d.Keys)
        keys << SqlName(k);
    QStringList names;
    for (const QString& c : columns)
        names << SqlName(c);
    const QString sql = QStringLiteral("UPDATE or INSERT INTO %1 (%2) VALUES (%3) MATCHING (%4)")
                            .arg(SqlName(d.Table), names.join(QLatin1Char(',')), params.join(QLatin1Char(',')),
                                 keys.join(QLatin1Char(',')));
    QVariantList values;
    for (int i = 0; i < columns.size(); ++i) {
        QVariant value = row.FieldValue(sourceColumns[i]);
        for (const auto& [name, fixed] : d.FixedValues)
            if (name.compare(columns[i], Qt::CaseInsensitive) == 0)
                value = fixed();
        values << value;
    }
    try {
        db::Query q(m_target.Transaction(), sql);
        for (int i = 0; i < columns.size(); ++i) {
            if (values[i].isNull())
                q.setNull(columns[i]);
            else
                q.setParam(columns[i], values[i]);
        }
        q.execute();
        return true;
    } catch (const db::Error& e) {
        if (DbSynTools::IsConnectionLost(e, m_target.Database()))
            throw;
        // the engine undid this statement alone: the rows before it stay
        const TColumnValue written = [&](const QString& column) {
            for (int i = 0; i < columns.size(); ++i)
                if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
                    return values[i];
            return QVariant();
        };
        if (NoteRowHeldByOtherTransaction(e, m_target.Transaction(), d.Table, d.Keys, written))
            return false;
        if (d.RefusalEnds)
            throw;
        LogError(e);
        return false;
    }
}

bool TTableCopier::TargetHas(const TTableCopy& d, const QStringList& names, const QList<QVariant>& values)
{
    db::Query q(m_target.Transaction(), d.Exists);
    for (const QString& p : q.paramNames()) {
        int column = -1;
        for (int i = 0; i < names.size() && column < 0; ++i)
            if (names[i].compare(p, Qt::CaseInsensitive) == 0)
                column = i;
        if (column < 0)
            throw std::invalid_argument(
                QStringLiteral("Brak kolumny %1 w tabeli źródłowej %2").arg(p, d.Table).toStdString());
        if (values.at(column).isNull())
            q.setNull(p);
        else
            q.setParam(p, values.at(column));
    }
    q.execute();
    return q.next() && q.value(0).toLongLong() > 0;
}

const TTableCopier::TStatement& TTableCopier::StatementOf(const DbSynTools::TRowSource& row, const TTableCopy& d)
{
    // The statement of a row depends only on which of its columns are NULL: it is built once per
    // pattern instead of once per row, which is most of the cost of a row outside the engine.
    QByteArray pattern(row.FieldCount(), '1');
    for (int i = 0; i < row.FieldCount(); ++i)
        if (row.FieldValue(i).isNull())
            pattern[i] = '0';
    auto it = m_statements.find(pattern);
    if (it == m_statements.end()) {
        QStringList columns;
        QList<int> written;
        for (int i = 0; i < row.FieldCount(); ++i)
            if (row.IsDataField(i) && !DbSynTools::IsDisableFields(row.FieldName(i), d.Excluded)) {
                columns << row.FieldName(i);
                if (pattern[i] == '1')
                    written << i;
            }
        const DbSynTools::TUpsertCommand cmd = DbSynTools::CreateUpdateOrInsertCommand(row, columns, d.Table, d.Keys);
        it = m_statements.insert(pattern, TStatement{cmd.Sql, cmd.ParamNames, written, QString()});
    }
    return *it;
}

bool TTableCopier::UpsertRow(const DbSynTools::TRowSource& row, const TTableCopy& d)
{
    if (!d.Columns.isEmpty())
        return WriteFixedColumns(row, d);
    const TStatement& st = StatementOf(row, d);
    try {
        db::Query q(m_target.Transaction(), st.Sql);
        for (int i = 0; i < st.Params.size(); ++i)
            q.setParam(st.Params[i], row.FieldValue(st.Columns[i]));
        q.execute();
        return true;
    } catch (const db::Error& e) {
        if (DbSynTools::IsConnectionLost(e, m_target.Database()))
            throw;
    }
    // Refused: the engine undid this statement alone. The tools write the row once more and
    // report a refusal in their own form (a lock that has gone meanwhile lets the row through).
    return DbSynTools::UpdateOrInsertRecord(row, d.Table, d.Keys, m_target.Transaction(), d.Excluded);
}

void TTableCopier::DeleteRow(const TSurplusDelete& d, const QVariant& key)
{
    db::Query q(m_target.Transaction(), d.Delete);
    q.setParam(d.KeyColumn, key.toString());
    q.execute();
}

void TTableCopier::CommitTarget()
{
    m_target.Transaction().commit();
}

// What the phases of one Copy hand on to each other.
struct TTableCopier::TCopyRun {
    TRowFilter Filter = TRowFilter::Every;
    DbSynTools::TLocalTable* SourceKeys = nullptr;
    TCopyResult Result;
    std::unique_ptr<db::InlineSelect> Source; // text blobs inline
    QStringList Names;                        // of the source columns, alias first
    // the add-only mode: "missing" is decided against the target as it stood before the walk, and
    // the rows decided so are written by their key
    bool OnlyMissing = false;
    QHash<QStringList, bool> HeldBefore; // the last chunk's answers of the server, by lookup values
    DbSynTools::TLocalTable Goal;
    QList<int> Lookup;    // source columns looked up in Goal
    QList<int> Whole;     // source columns of WholeBy
    QList<QVariant> Last; // their values in the row walked last
    // a commit due by the rows or by the bytes of the batch, which the add-only mode makes at the
    // end of the rows of one WholeBy value
    bool DueByCount = false;
    bool DueByBytes = false;
    QList<int> KeyColumns; // source columns that go to SourceKeys
    std::optional<TBatch> Batch;
    std::optional<db::GroupWriter> Writer;        // grouped writes
    QHash<QString, db::ColumnInfo> TargetColumns; // by the target's own names
    int Counter = 1;                              // rows since the last batch commit, plus one
};

void TTableCopier::AddRow(TCopyRun& run, QList<QVariant> values, int walked)
{
    run.Batch->Add(std::move(values), walked);
}

namespace {

// The condition under which a written column makes the target's value change: compared byte by
// byte, as a collation that ignores case or accents would take a changed text for the same one,
// and with the lengths, as trailing blanks (NUL bytes in binary values) compare as equal.
QString differs(const QString& column, const QString& param, const db::ColumnInfo* info)
{
    const QString plain = QStringLiteral("%1 IS DISTINCT FROM %2").arg(column, param);
    if (!info || (!info->text && !info->blob))
        return plain;
    const QString lengths = QStringLiteral("OCTET_LENGTH(%1) IS DISTINCT FROM OCTET_LENGTH(%2)").arg(column, param);
    QString bytes = plain;
    if (!info->binary && info->blob)
        bytes = QStringLiteral("CAST(%1 AS BLOB SUB_TYPE 0) IS DISTINCT FROM CAST(%2 AS BLOB SUB_TYPE 0)")
                    .arg(column, param);
    else if (!info->binary)
        bytes = QStringLiteral("CAST(%1 AS VARCHAR(%3) CHARACTER SET OCTETS) IS DISTINCT FROM "
                               "CAST(%2 AS VARCHAR(%3) CHARACTER SET OCTETS)")
                    .arg(column, param)
                    .arg(std::max(1, info->bytes));
    return QStringLiteral("(%1 OR %2)").arg(lengths, bytes);
}

} // namespace

const TTableCopier::TStatement& TTableCopier::GroupStatementOf(const DbSynTools::TRowSource& row, const TTableCopy& d,
                                                               const QHash<QString, db::ColumnInfo>& columns)
{
    // A NULL source value leaves the target's alone, and an insert without the column gives it
    // its default: only a NULL key or a NULL in a column the target fills itself needs a
    // statement of its own. Every other NULL is sent as NULL to one statement per table, written
    // in the group as
    //     IF (EXISTS (<a row of the keys>)) THEN
    //         UPDATE .. SET C = COALESCE(:C, C) .. WHERE <keys> AND (<a sent value differs> OR ..);
    //     ELSE INSERT ..
    // which ends as the statement that leaves the column out would, but leaves a row that holds
    // the values already untouched.
    QByteArray pattern = QByteArray("G") + QByteArray(row.FieldCount(), '1');
    for (int i = 0; i < row.FieldCount(); ++i) {
        if (!row.FieldValue(i).isNull())
            continue;
        // a NULL key matches as MATCHING alone matches it (the server refuses the statement): the
        // row goes alone
        if (d.Keys.contains(row.FieldName(i), Qt::CaseInsensitive))
            return StatementOf(row, d);
        if (const auto c = columns.constFind(row.FieldName(i)); c != columns.constEnd() && c->filled)
            pattern[i + 1] = '0';
    }
    if (auto it = m_statements.constFind(pattern); it != m_statements.constEnd())
        return *it;

    QStringList sent;
    QList<int> written;
    for (int i = 0; i < row.FieldCount(); ++i)
        if (row.IsDataField(i) && !DbSynTools::IsDisableFields(row.FieldName(i), d.Excluded)) {
            sent << row.FieldName(i);
            if (pattern[i + 1] == '1')
                written << i;
        }
    // the statement as a row that holds a value in each column it sends
    class TSent : public DbSynTools::TRowSource {
    public:
        TSent(const DbSynTools::TRowSource& row, const QByteArray& pattern) : m_row(row), m_pattern(pattern) {}
        int FieldCount() const override { return m_row.FieldCount(); }
        QString FieldName(int i) const override { return m_row.FieldName(i); }
        bool IsDataField(int i) const override { return m_row.IsDataField(i); }
        QVariant FieldValue(int i) const override { return m_pattern[i + 1] == '1' ? QVariant(1) : QVariant(); }

    private:
        const DbSynTools::TRowSource& m_row;
        const QByteArray& m_pattern;
    };
    const DbSynTools::TUpsertCommand cmd =
        DbSynTools::CreateUpdateOrInsertCommand(TSent(row, pattern), sent, d.Table, d.Keys);
    QStringList sets, names, values, keys, changed;
    for (int j = 0; j < written.size(); ++j) {
        const QString name = row.FieldName(written[j]);
        const QString column = ColumnSqlName(name);
        const QString param = QLatin1Char(':') + cmd.ParamNames[j];
        const db::ColumnInfo* info = nullptr;
        if (const auto c = columns.constFind(name); c != columns.constEnd())
            info = &*c;
        const bool key = d.Keys.contains(name, Qt::CaseInsensitive);
        names << column;
        values << param;
        if (key) {
            sets << column + QStringLiteral(" = ") + param;
            keys << column + QStringLiteral(" = ") + param;
            changed << differs(column, param, info);
        } else {
            sets << QStringLiteral("%1 = COALESCE(%2, %1)").arg(column, param);
            changed << QStringLiteral("(%1 IS NOT NULL AND %2)").arg(param, differs(column, param, info));
        }
    }
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(SqlName(d.Table), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    if (keys.size() != d.Keys.size()) {
        const TStatement alone = StatementOf(row, d); // a copy: the insert below may move it
        return *m_statements.insert(pattern, alone);
    }
    const QString where = keys.join(QStringLiteral(" AND "));
    const QString body =
        QStringLiteral("IF (EXISTS (SELECT 1 FROM %1 WHERE %3)) THEN UPDATE %1 SET %2 WHERE %3 AND (%4);\n"
                       "ELSE %5")
            .arg(SqlName(d.Table), sets.join(QStringLiteral(", ")), where, changed.join(QStringLiteral(" OR ")),
                 insert);
    return *m_statements.insert(pattern, TStatement{cmd.Sql, cmd.ParamNames, written, body});
}

void TTableCopier::QueueRow(const QList<QVariant>& values, qint64 id, const TTableCopy& d, TCopyRun& run)
{
    const TStatement& st = GroupStatementOf(TBufferedRow(run.Names, values), d, run.TargetColumns);
    QList<QVariant> params;
    params.reserve(st.Columns.size());
    for (int c : st.Columns)
        params << values.at(c);
    run.Writer->add(st.Sql, st.Params, std::move(params), id, st.Body);
}

TCopyResult TTableCopier::Copy(const TTableCopy& d, TRowFilter filter, DbSynTools::TLocalTable* sourceKeys)
{
    m_statements.clear();
    TCopyRun run;
    run.Filter = filter;
    run.SourceKeys = sourceKeys;
    for (const QString& line : d.OpeningLines)
        LogMessage(line);
    if (CountSource(d, run) && OpenSource(d, run) && WalkSource(d, run))
        CloseCopy(d, run);
    return run.Result;
}

void TTableCopier::EndCopy(TOutcome outcome, const std::exception& e, const TCopyResult& r)
{
    if (dynamic_cast<const ERunCutShort*>(&e))
        outcome = TOutcome::RunEnds;
    if (outcome == TOutcome::RunEnds || outcome == TOutcome::RoutineLogged)
        m_target.Transaction().rollbackQuietly(db::End::ForGood);
    // A connection that is gone is reopened before anything else runs on it; one that cannot be
    // ends the run here, not on the next table's rows. The table's copy was cut short either way:
    // the run ends, so that it is never taken for a whole one.
    QStringList lost;
    DbSynTools::ReopenLostConnections({&m_source, &m_target}, e, &lost);
    if (!lost.isEmpty())
        throw DbSynTools::EConnectionLost(QStringLiteral("Przerwano synchronizację - zerwane połączenie z bazą : ") +
                                              lost.join(QStringLiteral(", ")) + DbSynTools::TimeoutNote(e),
                                          lost.join(QStringLiteral(", ")));
    switch (outcome) {
    case TOutcome::RunEnds:
        throw;
    case TOutcome::RoutineLogged:
        LogError(e);
        break;
    case TOutcome::RoutineCounted:
        LogMessage(countedLine(r.Walked, r.Total));
        break;
    case TOutcome::RoutineSilent:
        break;
    }
}

bool TTableCopier::CountSource(const TTableCopy& d, TCopyRun& run)
{
    if (!d.Counted)
        return true;
    try {
        QString sql = QStringLiteral("SELECT Count(*) as x\nFROM ") + d.Table;
        if (!d.CountFilter.isEmpty())
            sql += QLatin1Char('\n') + d.CountFilter;
        db::Query count(m_source.Transaction(), sql);
        count.execute();
        run.Result.Total = count.next() ? count.value(0).toInt() : 0;
    } catch (const std::exception& e) {
        EndCopy(d.OnCount, e, run.Result);
        return false;
    }
    LogMessage(QStringLiteral("Liczba możliwych pozycji do synchronizacji : %1").arg(run.Result.Total));
    return true;
}

bool TTableCopier::OpenSource(const TTableCopy& d, TCopyRun& run)
{
    try {
        run.Source = std::make_unique<db::InlineSelect>(m_source.Transaction(), d.Source);
        for (auto it = d.SourceParams.cbegin(); it != d.SourceParams.cend(); ++it)
            run.Source->query().setParam(it.key(), it.value());
        run.Source->query().execute();
    } catch (const std::exception& e) {
        run.Source.reset();
        EndCopy(d.OnOpen, e, run.Result);
        return false;
    }
    const db::InlineSelect& source = *run.Source;
    for (int i = 0; i < source.fieldCount(); ++i)
        run.Names << source.name(i);
    run.OnlyMissing = run.Filter == TRowFilter::MissingOnly && d.Goal.has_value();
    return true;
}

void TTableCopier::PrepareWalk(const TTableCopy& d, TCopyRun& run)
{
    const db::InlineSelect& source = *run.Source;
    if (run.OnlyMissing) {
        DbSynTools::CreateLocalGoalData(*d.Goal, m_target.Transaction(), run.Goal);
        for (const QString& c : d.Lookup)
            run.Lookup << source.fieldIndex(c);
        if (run.Lookup.contains(-1))
            throw std::invalid_argument(
                QStringLiteral("Brak kolumn porównania %1 w tabeli %2").arg(d.Lookup.join(','), d.Table).toStdString());
        const QStringList whole = d.WholeBy.isEmpty() ? d.Lookup : d.WholeBy;
        for (const QString& c : whole)
            run.Whole << source.fieldIndex(c);
        if (run.Whole.contains(-1))
            throw std::invalid_argument(
                QStringLiteral("Brak kolumn porównania %1 w tabeli %2").arg(whole.join(','), d.Table).toStdString());
    }
    if (run.SourceKeys) {
        QList<DbSynTools::TLocalColumn> cols;
        for (const QString& k : d.Keys) {
            const int c = source.fieldIndex(k);
            run.KeyColumns << c;
            cols << DbSynTools::TLocalColumn{k, c < 0 ? db::FieldInfo::Kind::Other : source.field(c).kind, true};
        }
        if (run.KeyColumns.contains(-1))
            throw std::invalid_argument(
                QStringLiteral("Brak kolumn klucza %1 w tabeli %2").arg(d.Keys.join(','), d.Table).toStdString());
        run.SourceKeys->SetColumns(cols);
    }
    for (const QString& line : d.StartLines)
        LogMessage(line);
    if (!d.Trigger.isEmpty() && triggerExists(m_target, d.Trigger)) {
        // dropped for good: it would give copied rows new keys
        if (DbSynTools::TryExecSQLCommend(QStringLiteral("DROP TRIGGER ") + SqlName(d.Trigger), m_target.Transaction(),
                                          true))
            LogMessage(QStringLiteral("Usunięto wyzwalacz %1 w bazie docelowej").arg(d.Trigger));
    }
}

bool TTableCopier::WalkSource(const TTableCopy& d, TCopyRun& run)
{
    const bool grouped = typeid(*this) == typeid(TTableCopier) && d.Columns.isEmpty() && d.BatchSize != 1 &&
                         !(run.Filter == TRowFilter::PresentOnly && !d.Exists.isEmpty());
    try {
        PrepareWalk(d, run);
        if (grouped)
            run.TargetColumns =
                db::TableColumns(m_target.Transaction(), SqlName(d.Table) == d.Table ? d.Table.toUpper() : d.Table);
    } catch (const std::exception& e) {
        run.Source.reset();
        EndCopy(d.OnWalk, e, run.Result);
        return false;
    }
    if (grouped) {
        // a refused group comes back row by row through the single-row write; a row refused is
        // noted at once, so that a rewrite after a lost connection neither writes nor logs it again
        run.Writer.emplace([this, &d, &run](const db::GroupWriter::Row& r) {
            if (UpsertRow(TBufferedRow(run.Names, run.Batch->Row(r.tag)), d))
                return true;
            run.Batch->Refused(r.tag);
            return false;
        });
        run.Batch.emplace(
            m_target, d.Table, d.ExceptionText,
            [this, &d, &run](const QList<QVariant>& values, qint64 id) {
                QueueRow(values, id, d, run);
                return true;
            },
            [this] { CommitTarget(); }, [this, &run] { return run.Writer->flush(m_target.Transaction()); },
            [&run] { run.Writer->clear(); });
    } else {
        run.Batch.emplace(
            m_target, d.Table, d.ExceptionText,
            [this, &d, &run](const QList<QVariant>& values, qint64) {
                return UpsertRow(TBufferedRow(run.Names, values), d);
            },
            [this] { CommitTarget(); });
    }
    std::exception_ptr fetchError;
    // one attachment cannot serve two threads: a role pair on one reads as it writes
    std::optional<TChunkReader> reader;
    reader.emplace(*run.Source, &m_source.Database() != &m_target.Database());
    // what is held while a chunk is written: it and the batch kept for a rewrite
    const auto held = [&run](qint64 chunkBytes) { return chunkBytes + run.Batch->Bytes(); };
    try {
        // the chunk after it is read while this one is written
        TChunkReader::TChunk chunk = reader->Next(held);
        for (;;) {
            // the rows read before a failure are written first
            fetchError = chunk.Error;
            const bool more = !chunk.End && !chunk.Error;
            WriteChunk(d, run, chunk.Rows);
            if (!more)
                break;
            chunk = reader->Next(held);
        }
    } catch (const DbSynTools::EConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        reader.reset();
        run.Source.reset();
        EndCopy(d.OnWalk, e, run.Result);
        return false;
    }
    reader.reset();
    run.Source.reset();
    if (fetchError) {
        try {
            std::rethrow_exception(fetchError);
        } catch (const std::exception& e) {
            EndCopy(d.OnFetch, e, run.Result);
            return false;
        }
    }
    run.Result.SourceRead = true;
    return true;
}

QList<bool> TTableCopier::HeldBefore(const TTableCopy& d, TCopyRun& run, const QList<QList<QVariant>>& chunk)
{
    QList<bool> held(chunk.size(), false);
    if (run.Goal.RecordCount() == 0)
        return held; // the target had no rows
    // rows whose lookup values the comparison table lacks as they are; the server tells whether a
    // target row matches them that the comparison table holds
    QList<QVariantList> asked;
    QHash<QStringList, qsizetype> askedAt;
    QList<qsizetype> rowAsked(chunk.size(), -1);
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        QVariantList probe;
        for (int c : run.Lookup)
            probe << chunk[i].at(c);
        if (run.Goal.Find(d.Lookup, probe) >= 0) {
            held[i] = true;
            continue;
        }
        const QStringList key = exactKey(probe);
        if (const auto known = run.HeldBefore.constFind(key); known != run.HeldBefore.constEnd()) {
            held[i] = *known;
            continue;
        }
        auto at = askedAt.constFind(key);
        if (at == askedAt.constEnd()) {
            at = askedAt.insert(key, asked.size());
            asked << probe;
        }
        rowAsked[i] = *at;
    }
    QList<bool> answers(asked.size(), false);
    for (qsizetype first = 0; first < asked.size(); first += kProbes) {
        const qsizetype count = std::min<qsizetype>(kProbes, asked.size() - first);
        qsizetype size = 1; // a few statement texts: padded with the last probe
        while (size < count)
            size *= 2;
        QStringList selects;
        for (qsizetype p = 0; p < size; ++p) {
            QStringList where, columns;
            for (qsizetype l = 0; l < d.Lookup.size(); ++l) {
                where
                    << QStringLiteral("%1 IS NOT DISTINCT FROM :P%2_%3").arg(ColumnSqlName(d.Lookup[l])).arg(p).arg(l);
                columns << ColumnSqlName(d.Lookup[l]);
            }
            selects << QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4")
                           .arg(p)
                           .arg(columns.join(QStringLiteral(", ")), SqlName(d.Table),
                                where.join(QStringLiteral(" AND ")));
        }
        run.Batch->Read(run.Result.Walked, [&] {
            db::Query q(m_target.Transaction(), selects.join(QStringLiteral("\nUNION ALL\n")));
            for (qsizetype p = 0; p < size; ++p)
                for (qsizetype l = 0; l < d.Lookup.size(); ++l)
                    q.setParam(QStringLiteral("P%1_%2").arg(p).arg(l), asked[first + std::min(p, count - 1)][l]);
            q.execute();
            while (q.next()) {
                const qsizetype p = q.value(0).toInt();
                QVariantList stored;
                for (qsizetype l = 0; l < d.Lookup.size(); ++l)
                    stored << q.value(int(l) + 1);
                // a row written by this copy is not one the target held
                if (p < count && run.Goal.Find(d.Lookup, stored) >= 0)
                    answers[first + p] = true;
            }
        });
    }
    run.HeldBefore.clear();
    for (auto it = askedAt.cbegin(); it != askedAt.cend(); ++it)
        run.HeldBefore.insert(it.key(), answers[it.value()]);
    for (qsizetype i = 0; i < chunk.size(); ++i)
        if (rowAsked[i] >= 0)
            held[i] = answers[rowAsked[i]];
    return held;
}

bool TTableCopier::OneValue(const TTableCopy& d, TCopyRun& run, const QList<QVariant>& last, const QList<QVariant>& row)
{
    const QStringList& names = d.WholeBy.isEmpty() ? d.Lookup : d.WholeBy;
    QStringList where;
    QVariantList params;
    for (qsizetype i = 0; i < run.Whole.size(); ++i) {
        const QVariant& a = last.at(i);
        const QVariant& b = row.at(run.Whole[i]);
        if (a.isNull() || b.isNull()) {
            if (a.isNull() != b.isNull())
                return false;
            continue;
        }
        // trailing blanks aside, as the engine compares texts
        if (DbSynTools::ValueText(a) == DbSynTools::ValueText(b))
            continue;
        // only texts can be one value to a collation that ignores case or accents
        if (a.typeId() != QMetaType::QString || b.typeId() != QMetaType::QString)
            return false;
        const QString type = QStringLiteral("TYPE OF COLUMN %1.%2").arg(SqlName(d.Table), ColumnSqlName(names[i]));
        where << QStringLiteral("CAST(:A%1 AS %2) = CAST(:B%1 AS %2)").arg(params.size()).arg(type);
        params << a << b;
    }
    if (where.isEmpty())
        return true;
    bool one = false;
    run.Batch->Read(run.Result.Walked, [&] {
        try {
            db::Query q(m_target.Transaction(),
                        QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE ") + where.join(QStringLiteral(" AND ")));
            for (qsizetype p = 0; p < params.size(); p += 2) {
                q.setParam(QStringLiteral("A%1").arg(p), params[p]);
                q.setParam(QStringLiteral("B%1").arg(p), params[p + 1]);
            }
            q.execute();
            one = q.next();
        } catch (const db::Error& e) {
            if (DbSynTools::IsConnectionLost(e, m_target.Database()))
                throw;
            // a text the target's column cannot hold is refused where its row is written
            db::TraceError("TTableCopier::OneValue");
            one = false;
        }
    });
    return one;
}

void TTableCopier::CommitDue(const TTableCopy& d, TCopyRun& run)
{
    const bool byCount = run.DueByCount;
    run.DueByCount = run.DueByBytes = false;
    const int walked = run.Result.Walked;
    if (byCount)
        run.Counter = 1;
    const TCommitEnd c = run.Batch->Commit(walked);
    if (byCount && c == TCommitEnd::Committed && !d.ProgressText.isEmpty())
        LogMessage(d.ProgressText + QString::number(walked) + QStringLiteral(" pozycji"));
}

void TTableCopier::WriteChunk(const TTableCopy& d, TCopyRun& run, QList<QList<QVariant>>& chunk)
{
    // In the add-only mode a commit waits for the end of one WholeBy value's rows: a value held in
    // part would be held to the next run's lookup, which then never adds the rest. One due at the
    // end of the last chunk comes before the target is asked about this one.
    const auto commitAtEndOfValue = [&](const QList<QVariant>& next) {
        if ((run.DueByCount || run.DueByBytes) && !OneValue(d, run, run.Last, next))
            CommitDue(d, run);
    };
    if (!chunk.isEmpty())
        commitAtEndOfValue(chunk.first());
    const QList<bool> heldBefore = run.OnlyMissing ? HeldBefore(d, run, chunk) : QList<bool>();
    for (qsizetype row = 0; row < chunk.size(); ++row) {
        QList<QVariant>& values = chunk[row];
        if (row > 0)
            commitAtEndOfValue(values);
        const int walked = ++run.Result.Walked;
        if (run.SourceKeys) {
            QList<QVariant> key;
            for (int c : run.KeyColumns)
                key << values.at(c);
            run.SourceKeys->AppendRow(std::move(key));
        }
        bool write = true;
        if (run.OnlyMissing) {
            write = !heldBefore[row];
            run.Last.clear();
            for (int c : run.Whole)
                run.Last << values.at(c);
        } else if (run.Filter == TRowFilter::PresentOnly && !d.Exists.isEmpty()) {
            write = TargetHas(d, run.Names, values);
        }
        if (write)
            AddRow(run, std::move(values), walked);
        if (d.BatchSize > 0 && ++run.Counter > d.BatchSize) {
            run.DueByCount = true;
            if (!run.OnlyMissing)
                CommitDue(d, run);
        } else if (run.Batch->Bytes() >= kBatchBytes) {
            // large rows: committed before the batch kept for a rewrite outgrows its bound
            run.DueByBytes = true;
            if (!run.OnlyMissing)
                CommitDue(d, run);
        }
    }
}

void TTableCopier::CloseCopy(const TTableCopy& d, TCopyRun& run)
{
    const TCopyResult& r = run.Result;
    if (d.EndCheck && r.Walked != r.Total)
        LogMessage(countedLine(r.Walked, r.Total));
    const TCommitEnd c = run.Batch->Commit(r.Walked);
    if (c != TCommitEnd::Committed)
        return;
    const int shown = d.ClosingNumber == TClosingNumber::Walked ? r.Walked : r.Total;
    for (const QString& line : d.ClosingLines)
        LogMessage(line.contains(QLatin1String("%1")) ? line.arg(shown) : line);
}

void TTableCopier::DeleteSurplus(const TSurplusDelete& d, const DbSynTools::TLocalTable& sourceKeys)
{
    DbSynTools::TLocalTable surplus;
    {
        // every target key is read before the first deletion; a failing read deletes nothing
        db::Query keys(m_target.Transaction(), d.TargetKeys);
        keys.execute();
        DbSynTools::BuildSurplusTable(sourceKeys, keys, surplus, d.KeyColumn);
    }
    const QString toDelete = QStringLiteral("Do usunięcia : %1 pozycji").arg(surplus.RecordCount());
    LogMessage(toDelete);
    const int key = surplus.ColumnIndex(d.KeyColumn);
    int deleted = 0;
    TBatch batch(
        m_target, d.Table, d.ExceptionText,
        [&](const QList<QVariant>& values, qint64) {
            try {
                DeleteRow(d, values.at(key));
                return true;
            } catch (const db::Error& e) {
                if (DbSynTools::IsConnectionLost(e, m_target.Database()))
                    throw;
                // the engine undid this statement only: log it and keep the batch
                if (NoteRowHeldByOtherTransaction(e, m_target.Transaction(), d.Table, {d.KeyColumn},
                                                  [&](const QString&) { return values.at(key); }))
                    return false;
                LogMessage(handlerLine(d.ExceptionText, deleted, e));
                return false;
            }
        },
        [this] { CommitTarget(); });
    if (surplus.RecordCount() > 0) {
        LogMessage(toDelete);
        int counter = 1;
        for (int row = 0; row < surplus.RecordCount(); ++row) {
            deleted = row + 1;
            QList<QVariant> values;
            for (int c = 0; c < surplus.Columns().size(); ++c)
                values << surplus.Value(row, c);
            batch.Add(std::move(values), deleted);
            if (++counter > d.BatchSize) {
                counter = 1;
                if (batch.Commit(deleted) == TCommitEnd::Committed)
                    LogMessage(d.ProgressText + QString::number(deleted) + QStringLiteral(" pozycji"));
            }
        }
    }
    if (batch.Commit(deleted) == TCommitEnd::Committed)
        LogMessage(d.ProgressText + QString::number(deleted) + QStringLiteral(" pozycji"));
}

} // namespace TableCopier
