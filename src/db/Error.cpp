/*
 * Builds the layer's Error from the engine's message and codes, with the SQL text and logged
 * parameters attached later, and classifies it by the codes it carries. Errors pass through raise,
 * which lets an optional process-wide handler see them first and turns connection-loss codes into
 * EConnectionLost. paramLogText renders parameter values for those messages.
 */
#include "db/Error.h"
#include "db/Decimal.h"
#include "db/Timestamp.h"

#include <firebird/Interface.h>

namespace db {

namespace {

bool isPasswordName(const QString& name)
{
    const QString up = name.toUpper();
    return up.contains(QLatin1String("PASS")) || up.contains(QLatin1String("HASLO"));
}

// A blob or a text parameter in a log: size instead of bytes, long texts cut.
constexpr int kLogTextLimit = 200;

} // namespace

Error::Error(QString message, QList<qint64> codes, int sqlCode, int requestTimeoutS)
    : m_message(std::move(message)), m_codes(std::move(codes)), m_sqlCode(sqlCode), m_requestTimeoutS(requestTimeoutS)
{
}

const char* Error::what() const noexcept
{
    // Built once and cached, so the returned pointer stays valid while the Error lives;
    // setStatement empties the cache so the next call rebuilds it.
    if (m_what.isEmpty())
        m_what = fullText().toUtf8();
    return m_what.constData();
}

bool Error::isLockConflict() const
{
    return hasCode(isc_lock_conflict) || hasCode(isc_deadlock) || hasCode(isc_update_conflict);
}

bool Error::isDuplicateKey() const
{
    return m_sqlCode == -803 || hasCode(isc_unique_key_violation) || hasCode(isc_no_dup);
}

bool Error::isConnectionLost() const
{
    static const qint64 lost[] = {
        isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection, isc_conn_lost,
        isc_shutdown,      isc_att_shutdown, isc_bad_db_handle, isc_net_connect_err,
    };
    for (qint64 c : lost)
        if (hasCode(c))
            return true;
    return false;
}

namespace {

std::function<void(const Error&)>& raiseHandler()
{
    // One handler for the whole process; an empty function means none.
    static std::function<void(const Error&)> handler;
    return handler;
}

} // namespace

void SetRaiseHandler(std::function<void(const Error&)> handler)
{
    raiseHandler() = std::move(handler);
}

void raise(const Error& e)
{
    // A handler that throws replaces the error; one that returns lets the error go on to the
    // throws below. Only a lost connection gets the derived type.
    if (raiseHandler())
        raiseHandler()(e);
    if (e.isConnectionLost())
        throw EConnectionLost(e);
    throw e;
}

void Error::setStatement(const QString& sql, QList<Param> params)
{
    m_sql = sql;
    m_params = std::move(params);
    m_what.clear();
}

QString Error::fullText() const
{
    QString t = m_message;
    if (!m_sql.isEmpty())
        t += QLatin1Char('\n') + m_sql;
    for (const Param& p : m_params)
        t += QStringLiteral("\n%1 = %2").arg(p.name, p.value);
    return t;
}

QString paramLogText(const QString& name, const QVariant& value)
{
    // Null is checked first, so a null password logs as NULL; the mask comes before every type
    // check, so a value whose name holds PASS or HASLO never shows.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    if (isPasswordName(name))
        return QStringLiteral("***");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("<blob %1 bajtów>").arg(value.toByteArray().size());
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == qMetaTypeId<Timestamp>())
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    QString t = value.toString();
    if (t.size() > kLogTextLimit)
        t = t.left(kLogTextLimit) + QStringLiteral("… (%1 znaków)").arg(t.size());
    return t;
}

} // namespace db
