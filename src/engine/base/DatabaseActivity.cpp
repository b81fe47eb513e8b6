/*
 * Keeps five process-wide TDatabaseRole objects, each made on first use with one attachment and
 * one default transaction, and the connectors that open them. A connector first checks for a stop,
 * then renews the role's objects, sets the request timeout from the settings, reads the role's
 * connection from its option keys and connects. Every failure except a stop becomes an
 * EConnectError. A commit guard set on a role carries over to every attachment Renew makes, and
 * CloseAllDatabases rolls back and detaches each role. DataSetToText turns an executed query into
 * semicolon-separated lines.
 */
#include "engine/base/DatabaseActivity.h"

#include "common/DBFunctions.h"
#include "common/LogActivity.h"
#include "common/OptionRecords.h"
#include "common/SettingsXml.h"
#include "engine/base/RunStop.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The answer bound of the settings, as they are at this connect, for every call of the process.
void applyRequestTimeout()
{
    // The setting is read at every connect, so a changed timeout takes effect at the next connect.
    db::SetRequestTimeoutSeconds(AppSettings().RequestTimeout());
}

bool connectRole(TDatabaseRole& role, const TRoleKeys& keys, const char* label)
{
    // a stop ends the run before its next connect
    RaiseIfRunStopRequested();
    try {
        // Renew raises the role's Generation, which lets TSyncLock tell this connection from the
        // one it replaces.
        role.Renew();
        applyRequestTimeout();
        const TRoleConnection connection = ReadRoleConnection(AppSettings(), keys);
        const QString name = connection.DatabaseName();
        try {
            role.Database().detach();
            LogMessage(QStringLiteral("Łączenie z bazą : %1").arg(name));
            role.Database().connect(name, connection.User, connection.Password);
            LogMessage(QStringLiteral("Baza połączona"));
        } catch (const db::Error& e) {
            // This EConnectError is caught again below and wrapped, so the final text is
            // "Nieokreślony błąd łączenia z bazą " CRLF label CRLF the database message.
            throw EConnectError(QString::fromUtf8(label) + CRLF + e.message());
        }
        return true;
    } catch (const ERunCutShort&) {
        // a connect the stop ended is the stop's
        throw;
    } catch (const EConnectError& e) {
        // This handler must come after the ERunCutShort one, because ERunCutShort derives from
        // std::runtime_error and would otherwise be wrapped as well.
        throw EConnectError(QStringLiteral("Nieokreślony błąd łączenia z bazą ") + CRLF + e.message());
    } catch (const std::exception& e) {
        // This covers failures outside the connect itself, such as a failing Renew or a settings
        // read.
        throw EConnectError(QStringLiteral("Nieokreślony błąd łączenia z bazą ") + CRLF + ErrorText(e));
    }
}

} // namespace

EConnectError::EConnectError(const QString& message) : std::runtime_error(message.toStdString())
{
}

TDatabaseRole::TDatabaseRole(QString transactionName) : m_name(std::move(transactionName))
{
    // Database() and Transaction() dereference without checks; calling Renew here means both exist
    // from construction on.
    Renew();
}

QString TDatabaseRole::DatabaseName() const
{
    // m_lastDatabase stays empty until a connected attachment has been renewed or closed.
    return m_att->isConnected() ? m_att->database() : m_lastDatabase;
}

void TDatabaseRole::Renew()
{
    // a failed reconnection still has to be able to say which database it was
    if (m_att && m_att->isConnected())
        m_lastDatabase = m_att->database();
    m_tr.reset(); // before its attachment
    ++m_generation;
    m_att = std::make_unique<db::Attachment>();
    // Handing the stored guard to each new attachment is what keeps a guard set earlier in force
    // across reconnects.
    m_att->setCommitGuard(m_guard);
    // The transaction starts only at its first statement, so a fresh role holds no open
    // transaction.
    m_tr = std::make_unique<db::Transaction>(*m_att, false, db::Transaction::Start::AtFirstStatement);
}

void TDatabaseRole::SetCommitGuard(std::function<void()> guard)
{
    m_guard = std::move(guard);
    // The guard is also set on the current attachment, and an empty function clears it there too.
    m_att->setCommitGuard(m_guard);
}

void TDatabaseRole::Close()
{
    if (m_att->isConnected())
        m_lastDatabase = m_att->database();
    m_tr->rollbackQuietly(db::End::ForGood);
    m_att->detach();
}

TDatabaseRole& UsersDatabase()
{
    static TDatabaseRole r(QStringLiteral("DefaultErpDbTransaction"));
    return r;
}

TDatabaseRole& ErpDatabase()
{
    static TDatabaseRole r(QStringLiteral("DefaultErpTransaction"));
    return r;
}

TDatabaseRole& SrcDatabase()
{
    static TDatabaseRole r(QStringLiteral("DefaultSrcTransaction"));
    return r;
}

TDatabaseRole& DestDatabase()
{
    static TDatabaseRole r(QStringLiteral("DefaultDesTransaction"));
    return r;
}

TDatabaseRole& B2BDatabase()
{
    static TDatabaseRole r(QStringLiteral("DefaultB2BTransaction"));
    return r;
}

void CloseAllDatabases()
{
    // Roles are closed in this order, with USERS last.
    for (TDatabaseRole* r : {&ErpDatabase(), &SrcDatabase(), &DestDatabase(), &B2BDatabase(), &UsersDatabase()})
        r->Close();
}

void ConnectUsersDatabase()
{
    try {
        TDatabaseRole& users = UsersDatabase();
        // Unlike connectRole, this closes and reconnects the same attachment without Renew or a
        // stop check, so Generation stays the same.
        users.Close();
        applyRequestTimeout();
        const QString path = AppSettings().FullPathToUsers();
        LogMessage(QStringLiteral("Łączenie z bazą : %1").arg(path));
        users.Database().connect(path, AppSettings().AdminUser(), AppSettings().AdminPassword());
        LogMessage(QStringLiteral("Baza połączona"));
    } catch (const ERunCutShort&) {
        // a connect the stop ended is the stop's
        throw;
    } catch (const std::exception& e) {
        // A db::Error gives its own message; any other exception gives ErrorText.
        const QString text =
            dynamic_cast<const db::Error*>(&e) ? static_cast<const db::Error&>(e).message() : ErrorText(e);
        throw EConnectError(QStringLiteral("Błąd bazy USERS : ") + CRLF + text);
    }
}

bool ConnectB2B2ErpErpDatabase()
{
    return connectRole(ErpDatabase(), SynOption::B2B2ErpErp, "Błąd bazy ERP: ");
}

bool ConnectErp2B2BErpDatabase()
{
    return connectRole(ErpDatabase(), SynOption::Erp2B2BErp, "Błąd bazy ERP: ");
}

bool ConnectErp2B2BB2BDatabase()
{
    return connectRole(B2BDatabase(), SynOption::Erp2B2BB2B, "Błąd bazy B2B: ");
}

bool ConnectSrcDatabase()
{
    return connectRole(SrcDatabase(), SynOption::B2B2B2BSrc, "Błąd bazy SRC: ");
}

bool ConnectDestDatabase()
{
    return connectRole(DestDatabase(), SynOption::B2B2B2BDest, "Błąd bazy DEST: ");
}

void LogUsersFailure(const std::exception& error)
{
    LogError(error);
}

QString DataSetToText(db::Query& q)
{
    QStringList labels;
    for (int i = 0; i < q.fieldCount(); ++i)
        labels << (q.field(i).alias.isEmpty() ? q.field(i).name : q.field(i).alias);
    QString out = labels.join(QLatin1Char(';')) + CRLF;
    auto fieldText = [&q](int i) {
        const QVariant v = q.value(i);
        // time stamps to the second, as the day log writes them
        if (v.typeId() == qMetaTypeId<db::Timestamp>())
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return v.toString();
    };
    // from the current row, when one is current, to the end
    bool row = q.onRow() || q.next();
    while (row) {
        // Only the first field is trimmed, and a query without fields gives an empty line for each
        // row.
        QString line = q.fieldCount() > 0 ? fieldText(0).trimmed() : QString();
        for (int i = 1; i < q.fieldCount(); ++i)
            line += QLatin1Char(';') + fieldText(i);
        out += line + CRLF;
        row = q.next();
    }
    return out;
}
