// A select whose text blobs arrive in its rows: a text blob read by handle costs round trips of
// its own, one in the row costs none. The select is opened as
//     SELECT ..., IIF(OCTET_LENGTH(S.C) <= n, CAST(S.C AS VARCHAR(n) ...), NULL), S.C, ...
//     FROM (<select>) S <its ORDER BY>
// so only a value longer than n is still read by handle. The rows read are those of the select
// as written: its columns, names and values.
#pragma once

#include "db/Query.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace db {

class Transaction;

class InlineSelect {
public:
    // Bytes of the row message given to inline text; each text blob column gets its share, at
    // most PerColumnBytes. A wide row makes the server send fewer rows per fetch: a few
    // kilobytes hold a typical description and keep tens of rows in each.
    static constexpr int RowInlineBytes = 8000;
    static constexpr int PerColumnBytes = 4000;

    // Prepares sql; a select without text blobs, or one the server does not take in the wrapped
    // form, is opened as it stands.
    InlineSelect(Transaction& tr, const QString& sql);
    ~InlineSelect();

    Query& query() { return *m_query; } // parameters, execute(), next(), close()
    bool inlined() const { return !m_inline.empty(); }

    int fieldCount() const { return int(m_fields.size()); }
    const FieldInfo& field(int index) const { return m_fields.at(size_t(index)); }
    QString name(int index) const;             // alias first
    int fieldIndex(const QString& name) const; // -1 when none
    QVariant value(int index) const;           // of the current row
    QList<QVariant> values() const;            // the whole current row

    // the text of sql with its text blobs inline, or an empty text when it reads none; the
    // column positions of each original column: its inline value and its long value
    struct Wrapped {
        QString sql;
        std::vector<int> inlineAt;
        std::vector<int> longAt;
    };
    static Wrapped wrap(const QString& sql, const std::vector<FieldInfo>& fields,
                        const QHash<unsigned, QString>& charsets);

private:
    std::unique_ptr<Query> m_query;
    std::vector<FieldInfo> m_fields;
    QHash<QString, int> m_index;
    std::vector<int> m_inline; // per original column: its inline column, or -1
    std::vector<int> m_long;   // per original column: its column (of long values when inline)
};

} // namespace db
