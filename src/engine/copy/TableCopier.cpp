#include "engine/copy/TableCopier.h"

#include "common/DBFunctions.h"
#include "common/LogActivity.h"
#include "db/GroupWriter.h"
#include "db/InlineSelect.h"
#include "db/Metadata.h"
#include "db/Text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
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

// The rows written since the last commit. They are kept so that a lost target connection costs
// nothing: the batch is written again on the new connection, a bounded number of times. A
// connection that cannot be reopened, or drops too often, ends the run (EConnectionLost).
// Rows may be queued rather than written at once (flush sends them); a row refused then is
// reported by the flush and leaves the batch like a row refused at once.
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
        m_rows.push_back(std::move(values));
        m_ids.push_back(m_nextId++);
        writeFrom(m_rows.size() - 1, rowNumber);
    }

    const QList<QVariant>& Row(qint64 id) const { return m_rows.at(m_ids.indexOf(id)); }

    // the queued rows to the target
    void Flush(int rowNumber)
    {
        if (!m_flush)
            return;
        untilThrough(
            rowNumber,
            [&] {
                for (qint64 id : m_flush())
                    forget(m_ids.indexOf(id)); // refused rows are logged once, not replayed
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
        m_replays = 0;
        return end;
    }

private:
    void writeFrom(qsizetype first, int rowNumber)
    {
        untilThrough(
            rowNumber,
            [&] {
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
        m_rows.removeAt(i);
        m_ids.removeAt(i);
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
    qint64 m_nextId = 0;
    int m_replays = 0;
};

// Rows read ahead of the writes, so that the target rows they would overwrite are read in one
// statement per chunk rather than one per row. A chunk also ends at kChunkBytes, and the target
// rows of a chunk are not kept past kTargetBytes, so that rows of photos do not fill memory: two
// chunks and the target rows of two are held at a time, beside the uncommitted batch.
constexpr int kChunk = 400;
constexpr qint64 kChunkBytes = 8 << 20;
constexpr qint64 kTargetBytes = 16 << 20;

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

// Source rows, a chunk at a time. With ahead, once a chunk has come the next is read on a
// thread of its own while the caller writes it: source and target are two attachments, and the
// server serves both at once. A failed read ends its chunk; the rows read before it are kept.
class TChunkReader {
public:
    struct TChunk {
        QList<QList<QVariant>> Rows;
        bool End = false;         // the source has no more rows
        bool Full = false;        // ended at a bound, more may follow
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

    TChunk Next()
    {
        TChunk chunk = m_next.valid() ? m_next.get() : read();
        if (m_ahead && !chunk.End && !chunk.Error)
            m_next = std::async(std::launch::async, [this] { return read(); });
        return chunk;
    }

private:
    TChunk read()
    {
        TChunk chunk;
        try {
            qint64 bytes = 0;
            while (chunk.Rows.size() < kChunk && bytes < kChunkBytes) {
                if (!m_source.query().next()) {
                    chunk.End = true;
                    break;
                }
                chunk.Rows << m_source.values();
                bytes += RowBytes(chunk.Rows.constLast());
            }
            chunk.Full = !chunk.End;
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

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.typeId() == qMetaTypeId<db::Decimal>() && b.typeId() == qMetaTypeId<db::Decimal>())
        return a.value<db::Decimal>() == b.value<db::Decimal>();
    if (a.typeId() == b.typeId())
        return a == b;
    return DbSynTools::ValueText(a) == DbSynTools::ValueText(b);
}

// The target rows that a chunk of source rows would upsert over. A source row whose written
// columns the target holds already is left alone: a second copy of unchanged data writes
// nothing. Keys compare as MATCHING compares them (trailing blanks ignored); a row with a NULL
// key or a key written since the last commit is always written.
class TTargetRows {
public:
    TTargetRows(const TTableCopy& d, const QStringList& names) : m_names(names)
    {
        for (const QString& k : d.Keys)
            m_keys << int(names.indexOf(k));
        for (int i = 0; i < names.size(); ++i)
            m_written << !DbSynTools::IsDisableFields(names[i], d.Excluded);
        m_usable = !m_keys.isEmpty() && !m_keys.contains(-1);
    }

    // one read of a part of a chunk's keys
    struct TRead {
        bool Ok = false;
        bool TooBig = false; // given up at the byte bound, not failed
        QList<int> Columns;  // source column -> column read
        QList<QList<QVariant>> Rows;
    };
    // The target rows of a chunk, as read (none when a read failed: every row is written). Keys
    // written at or after the read's start count as written: the read may not see them.
    struct TLoaded {
        bool TwinFailed = false; // a read on a twin failed
        QList<int> Columns;      // source column -> column read
        QHash<QString, QList<QList<QVariant>>> Rows;
    };
    // A read of a chunk's target rows, done or under way.
    struct TPending {
        quint64 Since = 0;                     // the batches before it were committed when the read began
        std::vector<std::future<TRead>> Ahead; // a part per twin, each on a thread of its own
        TLoaded Done;
    };

    // Reads the target rows of the chunk's first key values. A failed read only means that
    // every row of the chunk is written. Twins are other connections to the target, whose reads
    // do not see this copy's uncommitted rows. At once: half of the keys through twin 0 at the
    // same time as the other half through the target. Ahead: on the twins alone, on threads of
    // their own, while the target's connection writes the chunk before.
    TPending Start(db::Transaction& target, const std::function<db::Transaction*(int)>& twin, const QString& table,
                   const QList<QList<QVariant>>& chunk, bool full, bool ahead)
    {
        TPending p;
        p.Since = m_batches;
        // a source of one chunk is read at once, asking first would only add a round trip
        if (!m_usable || ((full || m_emptyKnown) && targetEmpty(target, table)))
            return p;
        QVariantList keys;
        QSet<QString> seen;
        for (const QList<QVariant>& row : chunk) {
            const QVariant& v = row.at(m_keys.first());
            if (!v.isNull() && !seen.contains(DbSynTools::ValueText(v))) {
                seen.insert(DbSynTools::ValueText(v));
                keys << v;
            }
        }
        if (keys.isEmpty())
            return p;
        if (ahead) {
            QList<db::Transaction*> twins;
            const qsizetype parts = std::clamp<qsizetype>(keys.size() / kKeysPerPart, 1, kTwins);
            for (int i = 0; i < parts; ++i) {
                db::Transaction* t = twin(i);
                if (!t)
                    break;
                twins << t;
            }
            if (!twins.isEmpty()) {
                for (qsizetype i = 0; i < twins.size(); ++i)
                    p.Ahead.push_back(std::async(std::launch::async,
                                                 [this, tr = twins[i], table, part = partOf(keys, i, twins.size())] {
                                                     return read(*tr, table, part);
                                                 }));
                return p;
            }
        }
        QList<db::Transaction*> readers{&target};
        if (keys.size() >= kSplitKeys)
            if (db::Transaction* t = twin(0))
                readers << t;
        p.Done = readParts(readers, table, keys);
        return p;
    }

    // The rows of p for the comparisons that follow. False when a read on a twin failed.
    bool Finish(TPending& p)
    {
        TLoaded l;
        if (p.Ahead.empty()) {
            l = std::move(p.Done);
        } else {
            std::vector<TRead> reads;
            for (std::future<TRead>& f : p.Ahead)
                reads.push_back(f.get());
            p.Ahead.clear();
            l = merge(reads, true);
        }
        m_since = p.Since;
        m_writtenKeys.removeIf([this](const auto& w) { return w.value() < m_since; });
        m_rows = std::move(l.Rows);
        m_columns = std::move(l.Columns);
        return !l.TwinFailed;
    }

    // The rows written so far were committed (or rolled back): a read that begins now sees the
    // target as they left it, and the next rows belong to the next batch.
    void Committed() { ++m_batches; }

    bool Unchanged(const QList<QVariant>& source) const
    {
        if (!m_usable)
            return false;
        QList<QVariant> key;
        for (int k : m_keys) {
            if (source.at(k).isNull())
                return false;
            key << source.at(k);
        }
        const QString text = keyText(key);
        const auto it = m_rows.constFind(text);
        if (it == m_rows.constEnd())
            return false;
        if (const auto w = m_writtenKeys.constFind(text); w != m_writtenKeys.constEnd() && *w >= m_since)
            return false;
        // every matching target row would be updated: all must hold the values already
        for (const QList<QVariant>& target : *it)
            for (int i = 0; i < source.size(); ++i) {
                if (!m_written.at(i) || source.at(i).isNull())
                    continue;
                if (m_columns.at(i) < 0 || !sameValue(source.at(i), target.at(m_columns.at(i))))
                    return false;
            }
        return true;
    }

    // the key of a source row as the target matches it; empty when rows cannot be told apart
    QString KeyOf(const QList<QVariant>& source) const
    {
        if (!m_usable)
            return QString();
        QList<QVariant> key;
        for (int k : m_keys)
            key << source.at(k);
        return keyText(key);
    }

    void Written(const QList<QVariant>& source)
    {
        if (!m_usable)
            return;
        QList<QVariant> key;
        for (int k : m_keys)
            key << source.at(k);
        m_writtenKeys.insert(keyText(key), m_batches);
    }

private:
    // keys a chunk has at least to be read in two halves at once
    static constexpr qsizetype kSplitKeys = 16;
    // ahead of the writes: at most as many parts as twins, of this many keys at least
    static constexpr qsizetype kKeysPerPart = 8;
    static constexpr qsizetype kTwins = TTableCopier::Twins;
    // target rows a range may hold per key of the chunk (and a chunk more) before it is given up
    static constexpr qsizetype kRangeRowsPerKey = 4;

    // Texts arrive whole, as the source's do: a cast alone would drop trailing blanks past its
    // length without an error, and a changed text would pass for unchanged. Runs on the twin's
    // thread too.
    TRead read(db::Transaction& tr, const QString& table, const QVariantList& keys) const
    {
        return readAs(tr, table, keys, true);
    }

    // Keys that rise as the source gave them are read as one range of the index (BETWEEN the
    // first and the last), which costs the server far less than a probe per key; the rows of
    // the range that are not the chunk's are read for nothing. Where the server orders them
    // otherwise (another collation) the range may miss keys, whose rows are then written, or
    // hold many rows: past a bound the table's reads go back to one probe per key.
    // A read whose rows pass kTargetBytes is given up (TooBig): its chunk is written whole, and
    // memory stays bounded whatever the rows hold.
    TRead readAs(db::Transaction& tr, const QString& table, const QVariantList& keys, bool mayRange) const
    {
        const bool range = mayRange && m_ranges && keys.size() > 1 && rising(keys);
        TRead r;
        const QString column = SqlName(m_names.at(m_keys.first()));
        QString where = QStringLiteral("%1 BETWEEN :LO AND :HI").arg(column);
        if (!range) {
            QStringList params;
            for (int i = 0; i < keys.size(); ++i)
                params << QStringLiteral(":K%1").arg(i);
            where = QStringLiteral("%1 IN (%2)").arg(column, params.join(", "));
        }
        try {
            db::InlineSelect q(tr, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(SqlName(table), where));
            if (range) {
                q.query().setParam(QStringLiteral("LO"), keys.first());
                q.query().setParam(QStringLiteral("HI"), keys.last());
            } else {
                for (int i = 0; i < keys.size(); ++i)
                    q.query().setParam(QStringLiteral("K%1").arg(i), keys[i]);
            }
            q.query().execute();
            for (int i = 0; i < m_names.size(); ++i)
                r.Columns << q.fieldIndex(m_names[i]);
            qint64 bytes = 0;
            while (q.query().next()) {
                r.Rows << q.values();
                bytes += RowBytes(r.Rows.constLast());
                if (range && r.Rows.size() > kRangeRowsPerKey * keys.size() + kChunk) {
                    q.query().close();
                    m_ranges = false;
                    return readAs(tr, table, keys, false);
                }
                if (bytes > kTargetBytes) {
                    q.query().close();
                    // a range may hold rows of other keys: the keys alone may still fit
                    if (range)
                        return readAs(tr, table, keys, false);
                    r.Rows.clear();
                    r.TooBig = true;
                    return r;
                }
            }
            r.Ok = true;
        } catch (const db::Error&) {
            // a read that failed leaves Ok false: its chunk is written whole, without the compare
            r.Ok = false;
            r.Rows.clear();
        }
        return r;
    }

    // Whether each key is above the one before it as a binary collation orders them (trailing
    // blanks aside): texts by their bytes on the wire, whole numbers by value; other kinds are
    // not taken for rising.
    static bool rising(const QVariantList& keys)
    {
        auto text = [](const QVariant& v) {
            QByteArray b = db::toWire(v.toString());
            while (b.endsWith(' '))
                b.chop(1);
            return b;
        };
        auto whole = [](const QVariant& v) {
            const int t = v.typeId();
            return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Short;
        };
        QByteArray before = keys.first().typeId() == QMetaType::QString ? text(keys.first()) : QByteArray();
        for (qsizetype i = 1; i < keys.size(); ++i) {
            const QVariant& a = keys[i - 1];
            const QVariant& b = keys[i];
            if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
                QByteArray next = text(b);
                if (!(before < next))
                    return false;
                before = std::move(next);
            } else if (whole(a) && whole(b)) {
                if (!(a.toLongLong() < b.toLongLong()))
                    return false;
            } else {
                return false;
            }
        }
        return true;
    }

    // The keys read in as many parts as there are readers, at the same time, the first part on
    // this thread. The readers after the first are twins.
    TLoaded readParts(const QList<db::Transaction*>& readers, const QString& table, const QVariantList& keys) const
    {
        const qsizetype n = readers.size();
        std::vector<std::future<TRead>> others;
        for (qsizetype i = 1; i < n; ++i)
            others.push_back(std::async(std::launch::async, [this, tr = readers[i], &table, keys = partOf(keys, i, n)] {
                return read(*tr, table, keys);
            }));
        std::vector<TRead> reads;
        reads.push_back(read(*readers.first(), table, partOf(keys, 0, n)));
        for (std::future<TRead>& f : others)
            reads.push_back(f.get());
        return merge(reads, false);
    }

    // part i of n of the keys
    static QVariantList partOf(const QVariantList& keys, qsizetype i, qsizetype n)
    {
        const qsizetype from = keys.size() * i / n;
        return keys.mid(from, keys.size() * (i + 1) / n - from);
    }

    // The parts' rows by key; none when a part failed. The reads after the first are on twins,
    // and the first too when firstIsTwin.
    TLoaded merge(const std::vector<TRead>& reads, bool firstIsTwin) const
    {
        TLoaded l;
        bool ok = true;
        for (size_t i = 0; i < reads.size(); ++i)
            if (!reads[i].Ok) {
                ok = false;
                l.TwinFailed = l.TwinFailed || ((i > 0 || firstIsTwin) && !reads[i].TooBig);
            }
        if (!ok)
            return l;
        l.Columns = reads.front().Columns;
        for (const TRead& r : reads)
            for (const QList<QVariant>& row : r.Rows) {
                QList<QVariant> key;
                for (int k : m_keys)
                    key << (l.Columns.at(k) < 0 ? QVariant() : row.at(l.Columns.at(k)));
                l.Rows[keyText(key)] << row;
            }
        return l;
    }

    // A target that held no row when the copy's first full chunk came has nothing to compare
    // with: its chunks are written without a read. A row another writer adds meanwhile is
    // written over, which is what a row found changed would get.
    bool targetEmpty(db::Transaction& target, const QString& table)
    {
        if (!m_emptyKnown) {
            m_emptyKnown = true;
            try {
                db::Query q(target, QStringLiteral("SELECT FIRST 1 1 FROM %1").arg(SqlName(table)));
                q.execute();
                m_empty = !q.next();
            } catch (const db::Error&) {
                // unknown counts as not empty: every chunk is read and compared
                m_empty = false;
            }
        }
        return m_empty;
    }

    static QString keyText(const QList<QVariant>& key)
    {
        QString t;
        for (const QVariant& v : key)
            t += (v.isNull() ? QStringLiteral("\x1e") : DbSynTools::ValueText(v)) + QChar(0x1f);
        return t;
    }

    const QStringList& m_names;
    QList<int> m_keys;
    QList<bool> m_written;
    QList<int> m_columns; // source column -> target column
    bool m_usable = false;
    bool m_emptyKnown = false;
    bool m_empty = false;
    mutable std::atomic<bool> m_ranges{true}; // no range has held too many rows
    QHash<QString, QList<QList<QVariant>>> m_rows;
    quint64 m_batches = 0;                 // batches committed or rolled back
    quint64 m_since = 0;                   // m_batches when the rows in m_rows began to be read
    QHash<QString, quint64> m_writtenKeys; // key -> the batch that last wrote it
};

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
    try {
        db::Query q(m_target.Transaction(), sql);
        for (int i = 0; i < columns.size(); ++i) {
            QVariant value = row.FieldValue(sourceColumns[i]);
            for (const auto& [name, fixed] : d.FixedValues)
                if (name.compare(columns[i], Qt::CaseInsensitive) == 0)
                    value = fixed();
            if (value.isNull())
                q.setNull(columns[i]);
            else
                q.setParam(columns[i], value);
        }
        q.execute();
        return true;
    } catch (const db::Error& e) {
        if (DbSynTools::IsConnectionLost(e, m_target.Database()) || d.RefusalEnds)
            throw;
        // the engine undid this statement alone: the rows before it stay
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

db::Transaction* TTableCopier::TwinReads(int i)
{
    TTwin& t = m_twins.at(std::size_t(i));
    if (!t.Tried) {
        t.Tried = true;
        try {
            auto att = std::make_unique<db::Attachment>();
            att->connectTwinOf(m_target.Database());
            t.Transaction = std::make_unique<db::Transaction>(*att, true);
            t.Connection = std::move(att);
        } catch (const db::Error&) {
            // no twin: the reads go through the target's own connection
            t.Transaction.reset();
            t.Connection.reset();
        }
    }
    return t.Transaction.get();
}

void TTableCopier::DropTwins()
{
    for (TTwin& t : m_twins) {
        t.Tried = true;
        t.Transaction.reset();
        t.Connection.reset();
    }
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
    // the add-only mode: rows are looked up in the target's comparison table
    bool OnlyMissing = false;
    DbSynTools::TLocalTable Goal;
    QList<int> Lookup;     // source columns looked up in Goal
    QList<int> KeyColumns; // source columns that go to SourceKeys
    std::optional<TTargetRows> Present;
    std::optional<TBatch> Batch;
    // grouped writes: the writer, and the keys of the rows it holds (a row whose key it holds
    // already waits until those are sent, so rows of one key keep their order)
    std::optional<db::GroupWriter> Writer;
    QSet<QString> PendingKeys;
    QSet<QString> Defaults; // the target's columns with a default, upper case
    int Counter = 1;        // rows since the last batch commit, plus one
};

void TTableCopier::AddRow(TCopyRun& run, QList<QVariant> values, int walked)
{
    if (run.Writer) {
        const QString key = run.Present->KeyOf(values);
        if (key.isEmpty() || run.PendingKeys.contains(key))
            run.Batch->Flush(walked);
        run.PendingKeys.insert(key);
    }
    run.Present->Written(values);
    run.Batch->Add(std::move(values), walked);
}

const TTableCopier::TStatement& TTableCopier::GroupStatementOf(const DbSynTools::TRowSource& row, const TTableCopy& d,
                                                               const QSet<QString>& defaults)
{
    // A NULL source value leaves the target's alone, and an insert without the column gives it
    // its default: only a NULL key or a NULL in a column with a default needs a statement of its
    // own. Every other NULL is sent as NULL to one statement per table, written in the group as
    //     UPDATE .. SET C = COALESCE(:C, C) .. WHERE <keys>; IF (ROW_COUNT = 0) THEN INSERT ..
    // which ends as the statement that leaves the column out would.
    QByteArray pattern = QByteArray("G") + QByteArray(row.FieldCount(), '1');
    for (int i = 0; i < row.FieldCount(); ++i) {
        if (!row.FieldValue(i).isNull())
            continue;
        // a NULL key matches as MATCHING alone matches it
        if (d.Keys.contains(row.FieldName(i), Qt::CaseInsensitive))
            return StatementOf(row, d);
        if (defaults.contains(row.FieldName(i).toUpper()))
            pattern[i + 1] = '0';
    }
    if (auto it = m_statements.constFind(pattern); it != m_statements.constEnd())
        return *it;

    QStringList columns;
    QList<int> written;
    for (int i = 0; i < row.FieldCount(); ++i)
        if (row.IsDataField(i) && !DbSynTools::IsDisableFields(row.FieldName(i), d.Excluded)) {
            columns << row.FieldName(i);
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
        DbSynTools::CreateUpdateOrInsertCommand(TSent(row, pattern), columns, d.Table, d.Keys);
    QStringList sets, names, values, where;
    for (int j = 0; j < written.size(); ++j) {
        const QString name = row.FieldName(written[j]);
        const QString column = ColumnSqlName(name);
        const QString param = QLatin1Char(':') + cmd.ParamNames[j];
        const bool key = d.Keys.contains(name, Qt::CaseInsensitive);
        names << column;
        values << param;
        sets << column + QStringLiteral(" = ") + (key ? param : QStringLiteral("COALESCE(%1, %2)").arg(param, column));
        if (key)
            where << column + QStringLiteral(" = ") + param;
    }
    if (where.size() != d.Keys.size()) {
        const TStatement alone = StatementOf(row, d); // a copy: the insert below may move it
        return *m_statements.insert(pattern, alone);
    }
    const QString body =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3;\nIF (ROW_COUNT = 0) THEN INSERT INTO %1 (%4) VALUES (%5)")
            .arg(SqlName(d.Table), sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")),
                 names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    return *m_statements.insert(pattern, TStatement{cmd.Sql, cmd.ParamNames, written, body});
}

void TTableCopier::QueueRow(const QList<QVariant>& values, qint64 id, const TTableCopy& d, TCopyRun& run)
{
    const TStatement& st = GroupStatementOf(TBufferedRow(run.Names, values), d, run.Defaults);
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
    if (outcome == TOutcome::RunEnds || outcome == TOutcome::RoutineLogged)
        m_target.Transaction().rollbackQuietly(db::End::ForGood);
    // A connection that is gone is reopened before anything else runs on it; one that cannot be
    // ends the run here, not on the next table's rows.
    DbSynTools::ReopenLostConnections({&m_source, &m_target}, e);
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
            run.Defaults = db::ColumnsWithDefaults(m_target.Transaction(),
                                                   SqlName(d.Table) == d.Table ? d.Table.toUpper() : d.Table);
    } catch (const std::exception& e) {
        run.Source.reset();
        EndCopy(d.OnWalk, e, run.Result);
        return false;
    }
    if (grouped) {
        // a refused group comes back row by row through the single-row write
        run.Writer.emplace([this, &d, &run](const db::GroupWriter::Row& r) {
            return UpsertRow(TBufferedRow(run.Names, run.Batch->Row(r.tag)), d);
        });
        run.Batch.emplace(
            m_target, d.Table, d.ExceptionText,
            [this, &d, &run](const QList<QVariant>& values, qint64 id) {
                QueueRow(values, id, d, run);
                return true;
            },
            [this] { CommitTarget(); },
            [this, &run] {
                run.PendingKeys.clear();
                return run.Writer->flush(m_target.Transaction());
            },
            [&run] {
                run.Writer->clear();
                run.PendingKeys.clear();
            });
    } else {
        run.Batch.emplace(
            m_target, d.Table, d.ExceptionText,
            [this, &d, &run](const QList<QVariant>& values, qint64) {
                return UpsertRow(TBufferedRow(run.Names, values), d);
            },
            [this] { CommitTarget(); });
    }
    run.Present.emplace(d, run.Names);
    // the add-only mode writes rows the target lacks: nothing there to compare with
    const bool compares = !run.OnlyMissing && d.Columns.isEmpty();
    const auto twin = [this](int i) { return TwinReads(i); };
    std::exception_ptr fetchError;
    // one attachment cannot serve two threads: a role pair on one reads as it writes
    std::optional<TChunkReader> reader;
    reader.emplace(*run.Source, &m_source.Database() != &m_target.Database());
    TTargetRows::TPending present;
    try {
        TChunkReader::TChunk chunk = reader->Next();
        if (compares)
            present = run.Present->Start(m_target.Transaction(), twin, d.Table, chunk.Rows, chunk.Full, false);
        for (;;) {
            if (compares && !run.Present->Finish(present))
                DropTwins();
            // the rows read before a failure are written first
            fetchError = chunk.Error;
            const bool more = !chunk.End && !chunk.Error;
            TChunkReader::TChunk next;
            if (more) {
                // the next chunk's target rows are read while this one is written
                next = reader->Next();
                if (compares)
                    present = run.Present->Start(m_target.Transaction(), twin, d.Table, next.Rows, next.Full, true);
            }
            WriteChunk(d, run, chunk.Rows);
            if (!more)
                break;
            chunk = std::move(next);
        }
    } catch (const DbSynTools::EConnectionLost&) {
        for (const auto& f : present.Ahead)
            f.wait();
        throw;
    } catch (const std::exception& e) {
        for (const auto& f : present.Ahead)
            f.wait();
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

void TTableCopier::WriteChunk(const TTableCopy& d, TCopyRun& run, QList<QList<QVariant>>& chunk)
{
    for (QList<QVariant>& values : chunk) {
        const int walked = ++run.Result.Walked;
        if (run.SourceKeys) {
            QList<QVariant> key;
            for (int c : run.KeyColumns)
                key << values.at(c);
            run.SourceKeys->AppendRow(std::move(key));
        }
        bool write = true;
        if (run.OnlyMissing) {
            QVariantList probe;
            for (int c : run.Lookup)
                probe << values.at(c);
            write = run.Goal.Find(d.Lookup, probe) < 0;
        } else if (run.Filter == TRowFilter::PresentOnly && !d.Exists.isEmpty()) {
            write = TargetHas(d, run.Names, values);
        } else {
            write = d.Columns.isEmpty() ? !run.Present->Unchanged(values) : true;
        }
        if (write)
            AddRow(run, std::move(values), walked);
        if (d.BatchSize > 0 && ++run.Counter > d.BatchSize) {
            run.Counter = 1;
            const TCommitEnd c = run.Batch->Commit(walked);
            run.Present->Committed();
            if (c == TCommitEnd::Committed && !d.ProgressText.isEmpty())
                LogMessage(d.ProgressText + QString::number(walked) + QStringLiteral(" pozycji"));
        }
    }
}

void TTableCopier::CloseCopy(const TTableCopy& d, TCopyRun& run)
{
    const TCopyResult& r = run.Result;
    if (d.EndCheck && r.Walked != r.Total)
        LogMessage(countedLine(r.Walked, r.Total));
    const TCommitEnd c = run.Batch->Commit(r.Walked);
    run.Present->Committed();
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
