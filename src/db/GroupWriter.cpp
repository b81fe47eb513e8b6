/*
 * Queues rows of row statements in the order added and, on flush, sends each run of consecutive
 * rows that share one statement and body as EXECUTE BLOCK texts covering several rows. For each
 * statement key, shapeOf prepares the statement once to learn its parameter names and types, and
 * caches them in a Shape. flushRun uses the Shape to size each group against the message and
 * parameter limits, and blockText builds and caches the block texts. A row that cannot be grouped,
 * or that belongs to a refused group, falls to writeAlone. writeAlone uses the replay function, a
 * block of one row, or the plain statement. Shapes, texts and charsets persist across flushes,
 * while the queued rows are dropped at the end of every flush, even one that throws.
 */
#include "db/GroupWriter.h"
#include "db/Client.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/SqlText.h"
#include "db/Transaction.h"

#include <algorithm>
#include <optional>

namespace db {

namespace {

constexpr qint64 kTooManyContexts = 335544800; // the engine's code for a request over 256 contexts
constexpr unsigned kOctets = 1;
constexpr unsigned kUtf8 = 4;

bool isBlob(const FieldInfo& f)
{
    return f.sqlType == SQL_BLOB;
}

// Inline blob widths are rounded up to a step, so that groups of similar values share one text.
int blobWidth(int chars)
{
    // Worked: 300 characters gives (300 + 255) / 256 * 256 = 512. Any count from 0 to 256 gives
    // 256, the floor set by std::max.
    constexpr int step = 256;
    return std::max(step, (chars + step - 1) / step * step);
}

// Rows per group: the sizes a group may take, so that a statement has few group texts.
constexpr int kSizes[] = {64, 48, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1};

// Returns the largest listed size not above n, since kSizes runs downward and the first match
// wins. For example, 50 gives 48 and 5 gives 4. For 0 nothing matches, so the result is 1.
size_t sizeAtMost(size_t n)
{
    for (int s : kSizes)
        if (size_t(s) <= n)
            return size_t(s);
    return 1;
}

} // namespace

// What the groups of one row statement are made of.
struct GroupWriter::Shape {
    QStringList names;            // each once, upper case, in order of first use
    std::vector<FieldInfo> types; // the engine's type of each name
    int cap = MaxRows;            // rows per group; lowered when the server finds a group too big
    bool groupable = true;        // false: every row is written alone
    QStringList callerNames;      // the names of the last rows added, and where each of ours is
    // Holds -1 where the row's names lack one of the statement's names, and valueOf then yields a
    // null QVariant for it.
    std::vector<int> fromCaller;
    std::optional<Error> failure; // why no block of these rows can be made, when known
};

// Builds fromCaller, the position of each statement name in the row's names, compared
// case-insensitively. The first matching name wins.
void GroupWriter::mapNames(Shape& shape, const Row& row)
{
    const auto nameCount = size_t(shape.names.size());
    // A run of rows with the same name list is mapped once. The size test forces a rebuild for a
    // fresh Shape, whose empty callerNames would otherwise match a row with no names while
    // fromCaller is still empty.
    if (row.names == shape.callerNames && shape.fromCaller.size() == nameCount)
        return;
    shape.callerNames = row.names;
    shape.fromCaller.assign(nameCount, -1);
    for (size_t k = 0; k < nameCount; ++k)
        for (qsizetype c = 0; c < row.names.size(); ++c)
            if (row.names[c].compare(shape.names[qsizetype(k)], Qt::CaseInsensitive) == 0) {
                shape.fromCaller[k] = int(c);
                break;
            }
}

// The value of the k-th name of the statement; mapNames(shape, row) first.
QVariant GroupWriter::valueOf(const Shape& shape, const Row& row, size_t k)
{
    // Gives a null QVariant, sent as SQL NULL, both for an unmapped name and for a position past
    // the end of values, because QList::value returns a default there.
    const int c = shape.fromCaller[k];
    return c < 0 ? QVariant() : row.values.value(c);
}

GroupWriter::GroupWriter(Replay replay) : m_replay(std::move(replay))
{
}

GroupWriter::~GroupWriter() = default;

void GroupWriter::add(const QString& sql, const QStringList& names, QList<QVariant> values, qint64 tag,
                      const QString& body)
{
    // Keys on the sql and the body, joined by a separator character. The same sql with two
    // different bodies therefore gets two queues, and a row without a body keys on the sql alone.
    const QString key = body.isEmpty() ? sql : sql + QChar(0x1e) + body;
    auto it = m_queueIndex.constFind(key);
    size_t index;
    if (it == m_queueIndex.constEnd()) {
        index = m_queues.size();
        m_queues.push_back(Queue{key, sql, body});
        m_queueIndex.insert(key, index);
    } else {
        index = *it;
    }
    // Each pending row remembers its queue by index, which keeps the add order across statements.
    m_pending.emplace_back(index, Row{sql, names, std::move(values), tag});
}

int GroupWriter::pending() const
{
    return int(m_pending.size());
}

void GroupWriter::clear()
{
    m_pending.clear();
}

QList<qint64> GroupWriter::flush(Transaction& tr)
{
    // Cleared first, so refusals() covers this flush only.
    m_refusals.clear();
    QList<qint64> refused;
    try {
        // Splits m_pending into maximal runs of one queue. For example, queues A, A, B, A give
        // three runs: A of 2, B of 1, then A of 1. This keeps the order in which rows were added.
        for (size_t i = 0; i < m_pending.size();) {
            const size_t queue = m_pending[i].first;
            std::vector<Row> run;
            for (; i < m_pending.size() && m_pending[i].first == queue; ++i)
                run.push_back(std::move(m_pending[i].second));
            flushRun(tr, m_queues[queue], run, refused);
        }
    } catch (...) {
        // The rows have already been moved out, so the queue is emptied before rethrowing,
        // including on a lost connection.
        clear();
        throw;
    }
    clear();
    return refused;
}

bool GroupWriter::writeAlone(Transaction& tr, const Queue& queue, Shape& shape, const Row& row)
{
    // A row with a body goes as a block of one row. Its refusal is kept here only when there is no
    // replay function, which otherwise reports it.
    if (!queue.body.isEmpty()) {
        if (writeBlockOfOne(tr, queue, shape, row, !m_replay))
            return true;
        // the server undid the block: the caller's own write reports the refusal in its form
        return m_replay ? m_replay(row) : false;
    }
    if (m_replay)
        return m_replay(row);
    // Without a replay function or a body, the row's own sql runs with the row's own names. A
    // refusal is recorded with its tag, while a lost connection is rethrown.
    try {
        Query q(tr, row.sql);
        for (qsizetype i = 0; i < row.names.size(); ++i)
            q.setParam(row.names[i], row.values.value(i));
        q.execute();
        return true;
    } catch (const Error& e) {
        if (e.isConnectionLost())
            throw;
        m_refusals << Refusal{row.tag, e};
        return false;
    }
}

bool GroupWriter::writeBlockOfOne(Transaction& tr, const Queue& queue, Shape& shape, const Row& row, bool keepRefusal)
{
    mapNames(shape, row);
    try {
        // A failure known from shapeOf, such as a body parameter the statement lacks, is thrown
        // here so that it takes the same refusal path as a server error.
        if (shape.failure)
            throw *shape.failure;
        // blobs as blobs: a block of one row takes values of any length
        const QString& text = blockText(queue, shape, 1, std::vector<int>(shape.types.size(), -1));
        // Every slot is -1, so declaration gives each blob parameter a BLOB type rather than an
        // inline VARCHAR, whatever its length. Parameters are bound by position, in the order of
        // the Shape's names.
        Query q(tr, text, Query::Params::Positional);
        for (size_t k = 0; k < shape.types.size(); ++k)
            q.setParam(int(k), valueOf(shape, row, k));
        q.execute();
        return true;
    } catch (const Error& e) {
        if (e.isConnectionLost())
            throw;
        if (!keepRefusal)
            return false;
        // The refusal carries the body and each statement parameter with its logged value, so that
        // it reads as the statement the block ran.
        Error refusal = e;
        QList<Error::Param> params;
        for (qsizetype k = 0; k < shape.names.size(); ++k)
            params << Error::Param{shape.names[k], paramLogText(shape.names[k], valueOf(shape, row, size_t(k)))};
        refusal.setStatement(queue.body, params);
        m_refusals << Refusal{row.tag, refusal};
        return false;
    }
}

void GroupWriter::loadCharsets(Transaction& tr)
{
    // Loaded once per writer, on the first call.
    if (!m_charsets.isEmpty())
        return;
    Query q(tr, QStringLiteral("SELECT RDB$CHARACTER_SET_ID, TRIM(RDB$CHARACTER_SET_NAME), RDB$BYTES_PER_CHARACTER "
                               "FROM RDB$CHARACTER_SETS"));
    q.execute();
    while (q.next())
        m_charsets.insert(unsigned(q.value(0).toInt()), {q.value(1).toString(), std::max(1, q.value(2).toInt())});
}

GroupWriter::Shape* GroupWriter::shapeOf(Transaction& tr, const Queue& queue)
{
    // One Shape per queue key, made once even when preparation fails, so a failed statement is not
    // prepared again on later flushes.
    auto it = m_shapes.constFind(queue.key);
    if (it != m_shapes.constEnd())
        return it->get();
    auto shape = std::make_shared<Shape>();
    try {
        loadCharsets(tr);
        Query q(tr, queue.sql);
        shape->names = q.paramNames();
        shape->types.resize(size_t(shape->names.size()));
        std::vector<bool> seen(shape->types.size(), false);
        for (int i = 0; i < q.paramCount(); ++i) {
            const FieldInfo& f = q.param(i);
            // A name that is not in names gives indexOf -1, which as size_t fails the bounds test.
            // Only the first parameter of each name sets its type.
            const auto k = size_t(shape->names.indexOf(f.name));
            if (k < seen.size() && !seen[k]) {
                seen[k] = true;
                shape->types[k] = f;
            }
        }
        for (const FieldInfo& f : shape->types) {
            // Grouping needs a declaration for every parameter: a known kind or a blob, and a
            // character set name from m_charsets for text and text blobs.
            const bool known = f.kind != FieldInfo::Kind::Other || f.sqlType == SQL_BLOB;
            const bool charsetKnown =
                !(f.sqlType == SQL_TEXT || f.sqlType == SQL_VARYING || (isBlob(f) && f.subType == 1)) ||
                m_charsets.contains(f.charSet);
            if (!known || !charsetKnown)
                shape->groupable = false;
        }
        // blockText renames body parameters by their index in the statement's names, so each body
        // parameter must be one of the statement's parameters.
        for (const QString& name : parseParams(queue.body).positions)
            if (!shape->names.contains(name)) {
                shape->groupable = false;
                shape->failure =
                    Error(QStringLiteral("Parametr %1 treści bloku nie występuje w poleceniu %2").arg(name, queue.sql));
                break;
            }
    } catch (const Error& e) {
        if (e.isConnectionLost())
            throw;
        // a statement the server does not take is refused row by row, as it always was
        shape->groupable = false;
        shape->failure = e;
    }
    // A statement without parameters is never grouped, and each of its rows goes alone.
    if (shape->names.isEmpty())
        shape->groupable = false;
    return m_shapes.insert(queue.key, shape)->get();
}

namespace {

// The declaration of one block parameter; blobChars > 0 for a blob sent inline, < 0 for a blob
// sent as a blob.
QString declaration(const FieldInfo& f, int blobChars, const QHash<unsigned, QPair<QString, int>>& charsets)
{
    // An unknown character set counts as 1 byte per character with an empty name.
    const int bpc = charsets.value(f.charSet, {QString(), 1}).second;
    const QString charset = charsets.value(f.charSet).first;
    switch (f.sqlType) {
    case SQL_VARYING:
        // Converts the byte length into characters. For example, 400 bytes in a 4-byte character
        // set declares VARCHAR(100), and the result is at least 1.
        return QStringLiteral("VARCHAR(%1) CHARACTER SET %2").arg(std::max(1u, f.length / unsigned(bpc))).arg(charset);
    case SQL_TEXT:
        return QStringLiteral("CHAR(%1) CHARACTER SET %2").arg(std::max(1u, f.length / unsigned(bpc))).arg(charset);
    case SQL_SHORT:
        return f.scale < 0 ? QStringLiteral("NUMERIC(4, %1)").arg(-f.scale) : QStringLiteral("SMALLINT");
    case SQL_LONG:
        return f.scale < 0 ? QStringLiteral("NUMERIC(9, %1)").arg(-f.scale) : QStringLiteral("INTEGER");
    case SQL_INT64:
        return f.scale < 0 ? QStringLiteral("NUMERIC(18, %1)").arg(-f.scale) : QStringLiteral("BIGINT");
    case SQL_FLOAT:
        return QStringLiteral("FLOAT");
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QStringLiteral("DOUBLE PRECISION");
    case SQL_TYPE_DATE:
        return QStringLiteral("DATE");
    case SQL_TYPE_TIME:
        return QStringLiteral("TIME");
    case SQL_TIMESTAMP:
        return QStringLiteral("TIMESTAMP");
    case SQL_BOOLEAN:
        return QStringLiteral("BOOLEAN");
    case SQL_BLOB:
        // A negative width keeps the blob type. A positive width sends the value as a VARCHAR of
        // that many characters, in the blob's character set for text or OCTETS otherwise.
        if (blobChars < 0)
            return f.subType == 1 ? QStringLiteral("BLOB SUB_TYPE 1 CHARACTER SET %1").arg(charset)
                                  : QStringLiteral("BLOB SUB_TYPE %1").arg(f.subType);
        return QStringLiteral("VARCHAR(%1) CHARACTER SET %2")
            .arg(blobChars)
            .arg(f.subType == 1 ? charset : QStringLiteral("OCTETS"));
    default:
        return QString();
    }
}

// Bytes of one parameter in the message, with its null flag and alignment.
int slotBytes(const FieldInfo& f, int blobChars, int bpc)
{
    // Fixed-width types count as 8 bytes. A VARCHAR adds 2 length bytes, and every slot adds 2 for
    // its null flag and 8 for alignment. For example, VARCHAR of 400 bytes gives 412, and a
    // 512-character text blob inline at 4 bytes per character gives 2048 + 2 + 10 = 2060.
    int bytes = 8;
    switch (f.sqlType) {
    case SQL_VARYING:
        bytes = int(f.length) + 2;
        break;
    case SQL_TEXT:
        bytes = int(f.length);
        break;
    case SQL_BLOB:
        bytes = blobChars * (f.subType == 1 ? bpc : 1) + 2;
        break;
    default:
        break;
    }
    return bytes + 2 + 8;
}

// Characters a blob value takes inline.
int blobCharsOf(const QVariant& v, const FieldInfo& f)
{
    // A text value counts QString characters for a text blob and UTF-8 bytes for any other blob. A
    // byte array counts its bytes.
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QByteArray)
        return int(v.toByteArray().size());
    const QString t = v.toString();
    return f.subType == 1 ? int(t.size()) : int(t.toUtf8().size());
}

} // namespace

const QString& GroupWriter::blockText(const Queue& queue, const Shape& shape, size_t rows,
                                      const std::vector<int>& blobChars)
{
    // The cache key holds the statement key, the row count and each slot's blob width, so each
    // distinct sizing gets its own text.
    QString key = queue.key + QChar(0x1f) + QString::number(rows);
    for (int c : blobChars)
        key += QChar(0x1f) + QString::number(c);
    auto text = m_texts.constFind(key);
    if (text != m_texts.constEnd())
        return *text;
    const auto nameCount = size_t(shape.names.size());
    QString rowText = queue.sql;
    if (!queue.body.isEmpty()) {
        // each row's body a compound statement of its own
        rowText = queue.body.trimmed();
        if (!rowText.endsWith(QLatin1Char(';')))
            rowText += QLatin1Char(';');
        // Each row's body becomes its own BEGIN … END block, with a closing semicolon added where
        // the body lacks one.
        rowText = QStringLiteral("BEGIN\n") + rowText + QStringLiteral("\nEND");
    }
    QStringList params;
    QString body;
    for (size_t r = 0; r < rows; ++r) {
        for (size_t k = 0; k < nameCount; ++k)
            params << QStringLiteral("P%1_%2 %3 = ?")
                          .arg(r)
                          .arg(k)
                          .arg(declaration(shape.types[k], blobChars[k], m_charsets));
        body += renameParams(rowText, [&](const QString& name) {
            return QStringLiteral("P%1_%2").arg(r).arg(shape.names.indexOf(name));
        });
        // Plain statements are ended by a semicolon, and body blocks by a line break after their
        // END.
        body += queue.body.isEmpty() ? QStringLiteral(";\n") : QStringLiteral("\n");
    }
    const QString declared =
        params.isEmpty() ? QString() : QStringLiteral(" (\n") + params.join(QStringLiteral(",\n")) + QLatin1Char(')');
    return *m_texts.insert(key, QStringLiteral("EXECUTE BLOCK") + declared + QStringLiteral("\nAS\nBEGIN\n") + body +
                                    QStringLiteral("END"));
}

void GroupWriter::flushRun(Transaction& tr, const Queue& queue, std::vector<Row>& rows, QList<qint64>& refused)
{
    if (rows.empty())
        return;
    Shape& shape = *shapeOf(tr, queue);
    const size_t n = rows.size();
    const auto nameCount = size_t(shape.names.size());

    // Gives the characters one inline blob may hold. For example, 32000 bytes over 4 bytes per
    // character gives 8000, while binary blobs get 32000.
    auto bpcOf = [&](const FieldInfo& f) { return m_charsets.value(f.charSet, {QString(), 1}).second; };
    auto maxCharsOf = [&](const FieldInfo& f) { return MaxInlineBytes / (f.subType == 1 ? bpcOf(f) : 1); };
    // a row goes alone when a blob value of it is too long to travel inline
    auto inlineable = [&](const Row& row) {
        mapNames(shape, row);
        for (size_t k = 0; k < nameCount; ++k)
            if (isBlob(shape.types[k]) &&
                blobCharsOf(valueOf(shape, row, k), shape.types[k]) > maxCharsOf(shape.types[k]))
                return false;
        return true;
    };
    auto alone = [&](const Row& row) {
        // A false result means the row was refused, and its tag is appended in write order.
        if (!writeAlone(tr, queue, shape, row))
            refused << row.tag;
    };

    size_t i = 0;
    while (i < n) {
        // A row that cannot join a group goes alone, and the next row starts a new attempt.
        if (!shape.groupable || !inlineable(rows[i])) {
            alone(rows[i++]);
            continue;
        }
        size_t run = 1;
        // The run grows over the following rows up to the Shape's cap and stops at the first row
        // with an over-long blob.
        while (i + run < n && run < size_t(shape.cap) && inlineable(rows[i + run]))
            ++run;
        size_t size = sizeAtMost(run);
        std::vector<int> blobChars(nameCount, 0);
        // Shrinks the size through kSizes until a row times the size fits the message and the
        // parameter count fits. Blob widths are recomputed each time because a smaller group may
        // hold shorter values. For example, a run of 50 tries 48, and at 2000 bytes a row (96000
        // bytes) steps down to 32 (64000 bytes).
        for (; size > 1; size = sizeAtMost(size - 1)) {
            std::fill(blobChars.begin(), blobChars.end(), 0);
            for (size_t r = i; r < i + size; ++r) {
                mapNames(shape, rows[r]);
                for (size_t k = 0; k < nameCount; ++k)
                    if (isBlob(shape.types[k]))
                        blobChars[k] = std::max(blobChars[k], blobCharsOf(valueOf(shape, rows[r], k), shape.types[k]));
            }
            int rowBytes = 0;
            for (size_t k = 0; k < nameCount; ++k) {
                if (isBlob(shape.types[k]))
                    blobChars[k] = std::min(blobWidth(blobChars[k]), maxCharsOf(shape.types[k]));
                rowBytes += slotBytes(shape.types[k], blobChars[k], bpcOf(shape.types[k]));
            }
            if (qint64(rowBytes) * qint64(size) <= MaxMessageBytes && qint64(nameCount) * qint64(size) <= MaxParams)
                break;
        }
        // When no size above one fits, or the run has one row, that row goes alone.
        if (size <= 1) {
            alone(rows[i++]);
            continue;
        }

        const QString& text = blockText(queue, shape, size, blobChars);
        bool sent = false;
        bool tooBig = false;
        try {
            // The outer catch covers a block the server would not prepare. The inner catch covers
            // one it refused while running, where the server undid the whole group.
            Query q(tr, text, Query::Params::Positional);
            try {
                int position = 0;
                for (size_t r = i; r < i + size; ++r) {
                    mapNames(shape, rows[r]);
                    for (size_t k = 0; k < nameCount; ++k)
                        q.setParam(position++, valueOf(shape, rows[r], k));
                }
                // Counted before execute, so the count includes groups that are then refused.
                ++m_groups;
                q.execute();
                sent = true;
            } catch (const Error& e) {
                if (e.isConnectionLost())
                    throw;
                // refused: the server undid the whole group; its rows are written one by one
            }
        } catch (const Error& e) {
            if (e.isConnectionLost())
                throw;
            // the block itself was not taken
            if (e.hasCode(kTooManyContexts) && shape.cap > 1) {
                // Halves the cap from this group's size, for example 48 to 24. The loop then
                // retries the same rows without advancing i.
                shape.cap = int(size / 2);
                tooBig = true;
            } else {
                // Any other refusal to prepare stops grouping for this statement for the writer's
                // lifetime. This group's rows are still written alone below.
                shape.groupable = false;
            }
        }
        if (tooBig)
            continue;
        // The rows of a refused or unprepared group are written one by one, in their order.
        if (!sent)
            for (size_t r = i; r < i + size; ++r)
                alone(rows[r]);
        i += size;
    }
}

} // namespace db
