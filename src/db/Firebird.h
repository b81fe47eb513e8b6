// The project's one door to Firebird: nothing outside src/db includes the client headers.
#pragma once

#include "db/Timestamp.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <memory>
#include <optional>

namespace db {

// An exact NUMERIC/DECIMAL value: unscaled * 10^scale (scale <= 0), never through floating point.
struct Decimal {
    qint64 unscaled = 0;
    int scale = 0;

    QString toString() const;          // "12.3400", "-0.5", "7"
    double toDouble() const;
    Decimal rescaled(int newScale) const; // rounds half away from zero when digits are dropped
    static std::optional<Decimal> fromString(const QString& text); // "." as separator, no locale
    bool operator==(const Decimal& o) const;
};

// One error type for every failure of the layer.
class Error : public std::exception {
public:
    struct Param {
        QString name;
        QString value; // already masked / shortened for logs
    };

    Error(QString message, QList<qint64> codes = {}, int sqlCode = 0);

    const char* what() const noexcept override;
    const QString& message() const { return m_message; }     // the engine's text
    const QList<qint64>& errorCodes() const { return m_codes; }
    qint64 errorCode() const { return m_codes.isEmpty() ? 0 : m_codes.first(); }
    bool hasCode(qint64 code) const { return m_codes.contains(code); }
    int sqlCode() const { return m_sqlCode; }
    const QString& sql() const { return m_sql; }
    const QList<Param>& params() const { return m_params; }
    bool isLockConflict() const;   // lock conflict or deadlock
    bool isConnectionLost() const; // the engine's codes for a broken or shut down attachment

    void setStatement(const QString& sql, QList<Param> params);
    // message, then the SQL text and each parameter on lines of their own
    QString fullText() const;

private:
    QString m_message;
    QList<qint64> m_codes;
    int m_sqlCode = 0;
    QString m_sql;
    QList<Param> m_params;
    mutable QByteArray m_what;
};

// The value of a parameter as a log shows it: passwords masked, blobs as their size, long texts cut.
QString paramLogText(const QString& name, const QVariant& value);

class Transaction;
class Query;

struct AttachmentImpl;

class Attachment {
public:
    Attachment();
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // database: "host:path" (server) or a plain path (embedded engine); lc_ctype is always WIN1250
    void connect(const QString& database, const QString& user, const QString& password);
    // creates the database file; defaultCharset empty leaves the engine's default (NONE)
    void create(const QString& database, const QString& user, const QString& password,
                const QString& defaultCharset = QString(), int pageSize = 8192);
    void detach();          // quiet when not connected; a broken link is dropped without error
    void dropDatabase();
    bool isConnected() const;
    const QString& database() const;

    // statement text run as it stands: no parameters, no caching (DDL, PSQL bodies with ':')
    void executeImmediate(Transaction& tr, const QString& sql);

    int cachedStatementCount() const; // prepared statements held for reuse
    void clearStatementCache();

private:
    friend class Transaction;
    friend class Query;
    std::unique_ptr<AttachmentImpl> d;
};

class Transaction {
public:
    // parameters read_committed, rec_version, nowait, and read or write
    explicit Transaction(Attachment& att, bool readOnly = false);
    ~Transaction(); // rolls back what is still active
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();             // only when inactive
    void commit();            // the following only when active
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    bool isActive() const;
    bool readOnly() const { return m_readOnly; }
    Attachment& attachment() const { return m_att; }

private:
    friend class Query;
    friend class Attachment;
    void* handle() const; // Firebird::ITransaction*
    Attachment& m_att;
    bool m_readOnly;
    void* m_tra = nullptr;
};

// What the engine says of one output column or input parameter.
struct FieldInfo {
    enum class Kind { Text, Integer, Numeric, Double, Date, Time, Timestamp, TextBlob, BinaryBlob, Boolean, Bytes, Other };
    QString name;     // column name (output) or parameter name (input)
    QString alias;    // output alias
    QString relation; // table of the column, when it has one
    Kind kind = Kind::Other;
    unsigned sqlType = 0;  // SQL_* without the null bit
    int subType = 0;
    int scale = 0;
    unsigned length = 0;   // bytes in the message
    unsigned charSet = 0;
    bool nullable = true;
};

struct Prepared;

// A statement with :NAME parameters on a transaction. The prepared form is cached per attachment
// by statement text and reused by the next Query of the same text.
class Query {
public:
    Query(Transaction& tr, const QString& sql);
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
    void clearParams(); // every parameter back to NULL

    // runs the statement; a select opens its cursor (read rows with next()), a statement with
    // output (RETURNING, EXECUTE PROCEDURE) has its one row ready at once
    void execute();
    bool next();     // the next row of an open cursor; false at the end
    void close();    // closes an open cursor
    bool isOpen() const;
    bool onRow() const { return m_onRow; } // next() has just given a row
    qint64 rowsAffected() const; // of the last execute of a non-select

    int fieldCount() const;
    const FieldInfo& field(int index) const;
    int fieldIndex(const QString& name) const; // by alias then name, case-insensitive; -1 when none
    // null QVariant for NULL; TIMESTAMP gives Timestamp, TIME gives Time, NUMERIC gives Decimal
    QVariant value(int index) const;
    QVariant value(const QString& name) const;  // throws Error for an unknown field
    bool isNull(const QString& name) const;
    QString text(const QString& name) const;    // value as text, "" for NULL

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
    qint64 m_rows = 0;
    [[noreturn]] void fail(const Error& e) const;
};

// "host:path" or path; cuts a statement text with :NAME parameters into '?' form.
struct ParsedSql {
    QString sql;                    // with '?' in place of each :NAME
    QStringList positions;          // the name of each '?', upper case, in order
};
ParsedSql parseParams(const QString& sql);

// Quoted form of an identifier that comes from outside (metadata of another database, settings).
QString quoteIdentifier(const QString& name);
// True for a name that needs no quotes: a letter, then letters, digits, '_' or '$', at most 63 bytes.
bool isPlainIdentifier(const QString& name);

} // namespace db

Q_DECLARE_METATYPE(db::Decimal)
