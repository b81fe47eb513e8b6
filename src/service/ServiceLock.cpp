/*
 * Keeps one lock row per user database for the service. Hold builds the row and its key the first
 * time, or again after the user database changes, and checks that a held lock still answers. When
 * the lock was lost it reconnects and takes it again, and otherwise it reports who holds it.
 * HeldForTask wraps Hold for the scheduler's gate.
 */
#include "service/ServiceLock.h"

#include "common/LogActivity.h"

#include <QCryptographicHash>

namespace {

const QString kServiceLock = QStringLiteral("DurazovaSynSrv");

} // namespace

bool TServiceLock::Hold(QString& holder)
{
    TDatabaseRole& users = UsersDatabase();
    // another user database in the settings: the lock of the old one goes
    if (m_row && m_connection != users.Database().database()) {
        m_row.reset();
        m_held = false;
    }
    if (!m_row) {
        auto row = std::make_unique<TLockRow>(users.Database().database(), users.DatabaseName(),
                                              QStringLiteral("Usługa %1 nie uruchomi harmonogramu").arg(kServiceLock));
        const QString identity = row->Identity();
        // The key is a SHA-1 hex digest of the lock name and the row identity, so the same
        // identity yields the same key on every call.
        m_key = QString::fromLatin1(
            QCryptographicHash::hash((kServiceLock + QLatin1Char('\n') + identity).toUtf8(), QCryptographicHash::Sha1)
                .toHex());
        m_identity = identity;
        m_connection = users.Database().database();
        m_usersName = users.DatabaseName();
        m_row = std::move(row);
    }
    QString lost;
    if (m_held) {
        if (m_row->Answers(lost))
            return true;
        // the server let the lock go with its connection: taken again below when nobody has it
        m_held = false;
        // A fresh attachment is made before TryTake, since the old one stopped answering.
        m_row->Connect();
    }
    if (m_row->TryTake(m_key, kServiceLock, m_identity)) {
        m_held = true;
        if (!lost.isEmpty())
            LogMessage(QStringLiteral("Blokada usługi %1 dla bazy %2 przejęta ponownie po zerwaniu połączenia : %3")
                           .arg(kServiceLock, m_usersName, lost.trimmed()));
        return true;
    }
    holder = m_row->Holder(m_key);
    return false;
}

bool TServiceLock::HeldForTask()
{
    bool held = false;
    LogAndGoOn([&] {
        QString holder;
        // An error in Hold is logged and leaves held false, so the task does not run.
        held = Hold(holder);
    });
    return held;
}
