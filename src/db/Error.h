// The one error type of the layer, and how statement parameters show in logs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <exception>
#include <functional>

namespace db {

// One error type for every failure of the layer.
class Error : public std::exception {
public:
    struct Param {
        QString name;
        QString value; // already masked / shortened for logs
    };

    Error(QString message, QList<qint64> codes = {}, int sqlCode = 0, int requestTimeoutS = 0);

    const char* what() const noexcept override;
    const QString& message() const { return m_message; } // the engine's text
    const QList<qint64>& errorCodes() const { return m_codes; }
    qint64 errorCode() const { return m_codes.isEmpty() ? 0 : m_codes.first(); }
    bool hasCode(qint64 code) const { return m_codes.contains(code); }
    int sqlCode() const { return m_sqlCode; }
    const QString& sql() const { return m_sql; }
    const QList<Param>& params() const { return m_params; }
    bool isLockConflict() const;   // lock conflict or deadlock
    bool isConnectionLost() const; // the engine's codes for a broken or shut down attachment
    bool isDuplicateKey() const;   // a unique or primary key refused a row, the catalogue's included
    // the answer bound in seconds that the call ran past (its connection then counts as lost); 0: none
    int requestTimeout() const { return m_requestTimeoutS; }

    void setStatement(const QString& sql, QList<Param> params);
    // message, then the SQL text and each parameter on lines of their own
    QString fullText() const;

private:
    QString m_message;
    QList<qint64> m_codes;
    int m_sqlCode = 0;
    int m_requestTimeoutS = 0;
    QString m_sql;
    QList<Param> m_params;
    mutable QByteArray m_what;
};

// The connection's end: the server shut the attachment down, or the link to it broke. Nothing
// more can be done through that attachment; its transaction is gone with it.
class EConnectionLost : public Error {
public:
    using Error::Error;
    explicit EConnectionLost(const Error& e) : Error(e) {}
};

// Throws e, as EConnectionLost when its codes say the connection is gone; the raise handler
// sees it first.
[[noreturn]] void raise(const Error& e);

// Called, on the thread of the call, with each error of a call before it is raised: what it
// raises takes the error's place; when it returns, the error is raised. Set before a second
// thread uses the layer; empty: none.
void SetRaiseHandler(std::function<void(const Error&)> handler);

// The value of a parameter as a log shows it: passwords masked, blobs as their size, long texts cut.
QString paramLogText(const QString& name, const QVariant& value);

} // namespace db
