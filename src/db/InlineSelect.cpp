/*
 * Opens a select so that text blobs outside the kOctets character set come back inline in each row
 * when they are short enough, with the blob column kept beside each inline one for longer values.
 * The constructor first prepares the select as written, to learn its fields and the names they can
 * be found by. When a text blob is present, wrap builds an outer select over it as a derived
 * table, moving its top-level ORDER BY outside. The wrapped query replaces the first one only when
 * the server prepares it. value maps each original column through m_inline and m_long to the
 * wrapped columns, preferring a non-null inline value.
 */
#include "db/InlineSelect.h"
#include "db/SqlText.h"
#include "db/Transaction.h"

#include <QMutex>
#include <QSet>

namespace db {

namespace {

constexpr unsigned kOctets = 1;

bool isInlineText(const FieldInfo& f)
{
    return f.kind == FieldInfo::Kind::TextBlob && f.charSet != kOctets;
}

QString nameOf(const FieldInfo& f)
{
    return f.alias.isEmpty() ? f.name : f.alias;
}

// Where the top-level ORDER BY of a select begins (it and what follows move to the outer
// select), or the end of the text.
qsizetype orderByAt(const QString& sql)
{
    // Skips quoted text and comments, and counts parenthesis depth so that an ORDER BY inside a
    // subquery is passed over. For example, in "SELECT A FROM T ORDER BY A" the result is the
    // index of ORDER.
    const qsizetype n = sql.size();
    qsizetype found = n;
    int depth = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (const qsizetype end = skipQuotedOrComment(sql, i); end != i) {
            i = end - 1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (c == QLatin1Char('o') || c == QLatin1Char('O')) &&
                   (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_'))) &&
                   sql.mid(i, 5).compare(QLatin1String("ORDER"), Qt::CaseInsensitive) == 0) {
            qsizetype j = i + 5;
            // A word that only begins with ORDER, such as ORDERS, is not a match. A later
            // top-level match replaces an earlier one.
            if (j < n && !sql[j].isSpace())
                continue;
            while (j < n && sql[j].isSpace())
                ++j;
            if (sql.mid(j, 2).compare(QLatin1String("BY"), Qt::CaseInsensitive) == 0)
                found = i;
        }
    }
    return found;
}

// Names of the character sets by id; the same in every database.
QHash<unsigned, QString> charsetNames(Transaction& tr)
{
    // Filled once per process from the first transaction that asks, and shared under the mutex.
    // Callers get a copy.
    static QMutex mutex;
    static QHash<unsigned, QString> names;
    QMutexLocker lock(&mutex);
    if (names.isEmpty()) {
        Query q(tr,
                QStringLiteral("SELECT RDB$CHARACTER_SET_ID, TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$CHARACTER_SETS"));
        q.execute();
        while (q.next())
            names.insert(unsigned(q.value(0).toInt()), q.value(1).toString());
    }
    return names;
}

} // namespace

InlineSelect::Wrapped InlineSelect::wrap(const QString& sql, const std::vector<FieldInfo>& fields,
                                         const QHash<unsigned, QString>& charsets)
{
    Wrapped w;
    int textCount = 0;
    QSet<QString> seen;
    for (const FieldInfo& f : fields) {
        if (isInlineText(f)) {
            // Returns an empty Wrapped, and so the unwrapped select, when a text blob's character
            // set has no name, a column name repeats in any case, or there is no text blob.
            if (!charsets.contains(f.charSet))
                return {};
            ++textCount;
        }
        // a derived table needs each column name once
        if (seen.contains(nameOf(f).toUpper()))
            return {};
        seen.insert(nameOf(f).toUpper());
    }
    if (textCount == 0)
        return {};
    // For example, three text blobs get min(4000, 8000 / 3) = 2666 bytes each, and a single text
    // blob gets 4000.
    const int bytes = std::min(PerColumnBytes, RowInlineBytes / textCount);
    const qsizetype order = orderByAt(sql);
    QStringList columns;
    for (const FieldInfo& f : fields) {
        const QString c = QStringLiteral("S.") + quoteIdentifier(nameOf(f));
        if (!isInlineText(f)) {
            w.inlineAt.push_back(-1);
            w.longAt.push_back(int(columns.size()));
            columns << c;
            continue;
        }
        // bytes of the blob bound the characters of the cast, whatever the character set
        w.inlineAt.push_back(int(columns.size()));
        // For example, columns ID and a text blob D give S.ID, IIF(…), S.D, with inlineAt [-1, 1]
        // and longAt [0, 2].
        columns << QStringLiteral("IIF(OCTET_LENGTH(%1) <= %2, CAST(%1 AS VARCHAR(%2) CHARACTER SET %3), NULL)")
                       .arg(c)
                       .arg(bytes)
                       .arg(charsets.value(f.charSet));
        // the blob itself beside it: read by handle only where the inline value is NULL, and a
        // second length test per value would cost the server more than the id costs the wire
        w.longAt.push_back(int(columns.size()));
        columns << c;
    }
    w.sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral("\nFROM (") +
            sql.left(order) + QStringLiteral(") S\n") + sql.mid(order);
    return w;
}

InlineSelect::InlineSelect(Transaction& tr, const QString& sql)
{
    m_query = std::make_unique<Query>(tr, sql);
    // Names are indexed in upper case with the alias first. A later column with a name already
    // taken does not replace the earlier one, and field names are then added where free, so a
    // column is found by its alias or its field name.
    for (int i = 0; i < m_query->fieldCount(); ++i) {
        m_fields.push_back(m_query->field(i));
        const QString n = nameOf(m_fields.back()).toUpper();
        if (!m_index.contains(n))
            m_index.insert(n, i);
    }
    for (int i = 0; i < int(m_fields.size()); ++i)
        if (!m_index.contains(m_fields[size_t(i)].name.toUpper()))
            m_index.insert(m_fields[size_t(i)].name.toUpper(), i);
    // Until wrapping succeeds, each column reads its own position in the unwrapped query.
    for (int i = 0; i < int(m_fields.size()); ++i) {
        m_inline.push_back(-1);
        m_long.push_back(i);
    }
    bool anyText = false;
    for (const FieldInfo& f : m_fields)
        anyText = anyText || isInlineText(f);
    if (!anyText)
        return;
    const Wrapped w = wrap(sql, m_fields, charsetNames(tr));
    if (w.sql.isEmpty())
        return;
    try {
        auto wrapped = std::make_unique<Query>(tr, w.sql);
        // Query and maps are replaced only after the wrapped text is prepared, so a refusal leaves
        // the select as written.
        m_query = std::move(wrapped);
        m_inline = w.inlineAt;
        m_long = w.longAt;
    } catch (const Error& e) {
        if (e.isConnectionLost())
            throw;
        // read as written: the blobs by handle
    }
}

InlineSelect::~InlineSelect() = default;

QString InlineSelect::name(int index) const
{
    return nameOf(field(index));
}

int InlineSelect::fieldIndex(const QString& name) const
{
    return m_index.value(name.toUpper(), -1);
}

QVariant InlineSelect::value(int index) const
{
    // A null inline value means either that the text is longer than the limit or that it is NULL.
    // In the second case the long column is NULL as well.
    const int at = m_inline[size_t(index)];
    if (at >= 0) {
        QVariant v = m_query->value(at);
        if (!v.isNull())
            return v;
    }
    return m_query->value(m_long[size_t(index)]);
}

QList<QVariant> InlineSelect::values() const
{
    QList<QVariant> row;
    row.reserve(qsizetype(m_fields.size()));
    for (int i = 0; i < int(m_fields.size()); ++i)
        row << value(i);
    return row;
}

} // namespace db
