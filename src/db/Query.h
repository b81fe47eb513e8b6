// A statement with :NAME parameters, its cursor and the values of its current row.
#pragma once

#include "db/Error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace db {

class Transaction;
struct Prepared;

// What the engine says of one output column or input parameter.
struct FieldInfo {
    enum class Kind {
        Text,
        Integer,
        Numeric,
        Double,
        Date,
        Time,
        Timestamp,
        TextBlob,
        BinaryBlob,
        Boolean,
        Bytes,
        Other
    };
    QString name;     // column name (output) or parameter name (input)
    QString alias;    // output alias
    QString relation; // table of the column, when it has one
    Kind kind = Kind::Other;
    unsigned sqlType = 0; // SQL_* without the null bit
    int subType = 0;
    int scale = 0;
    unsigned length = 0;  // bytes in the message
    unsigned charSet = 0; // the character set's id, without the collation
    bool nullable = true;
};

// A statement with :NAME parameters on a transaction. The prepared form is cached per attachment
// by statement text and reused by the next Query of the same text.
class Query {
public:
    enum class Params {
        Named,      // :NAME parameters
        Positional, // '?' parameters, the text sent as it stands (PSQL bodies whose ':' are variables)
    };
    Query(Transaction& tr, const QString& sql, Params params = Params::Named);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const QString& sql() const;
    QStringList paramNames() const; // upper case, each once, in order of first use
    bool hasParam(const QString& name) const;
    // a null QVariant binds NULL; QByteArray goes to binary blobs and byte columns, QString to text;
    // Timestamp and Time bind exactly, QDateTime and QTime to the millisecond
    void setParam(const QString& name, const QVariant& value);
    void setNull(const QString& name);
    void setParam(int position, const QVariant& value); // 0-based; the only form of a Positional statement
    void clearParams();                                 // every parameter back to NULL

    // runs the statement; a select opens its cursor (read rows with next()), a statement with
    // output (RETURNING, EXECUTE PROCEDURE) has its one row ready at once
    void execute();
    bool next();  // the next row of an open cursor; false at the end
    void close(); // closes an open cursor
    bool isOpen() const;
    bool onRow() const { return m_onRow; } // next() has just given a row
    qint64 rowsAffected() const;           // of the last execute of a non-select

    int fieldCount() const;
    const FieldInfo& field(int index) const;
    int fieldIndex(const QString& name) const; // by alias then name, case-insensitive; -1 when none
    // null QVariant for NULL; TIMESTAMP gives Timestamp, TIME gives Time, NUMERIC gives Decimal
    QVariant value(int index) const;
    QVariant value(const QString& name) const; // throws Error for an unknown field
    bool isNull(const QString& name) const;
    QString text(const QString& name) const; // value as text, "" for NULL

    int paramCount() const;
    const FieldInfo& param(int position) const;

    // parameter log texts (for error reports)
    QList<Error::Param> paramsForLog() const;

private:
    Transaction& m_tr;
    Prepared* m_p = nullptr;
    bool m_open = false;
    bool m_singleton = false;
    bool m_onRow = false; // the one output row of a non-select, not yet read by next()
    // asked of the server only when wanted: the question is a round trip of its own
    mutable qint64 m_rows = 0;
    mutable bool m_rowsAsked = true;
    [[noreturn]] void fail(const Error& e) const;
};

} // namespace db
