#include "engine/base/SyncLock.h"

#include "common/Clock.h"
#include "common/GUI_TABLES.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"

#include <QCryptographicHash>

namespace {

// Another run holds the row, or is making the same row or table at this moment.
bool busy(const db::Error& e)
{
    return e.isLockConflict() || e.sqlCode() == -803;
}

bool tableExists(db::Attachment& att)
{
    db::Transaction tr(att, true);
    bool found = false;
    {
        db::Query q(tr, QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'SYN_BLOKADA'"));
        q.execute();
        found = q.next();
    }
    tr.commit();
    return found;
}

} // namespace

QString TSyncLock::DatabaseIdentity(db::Attachment& database)
{
    db::Transaction tr(database, true);
    QString identity;
    {
        // the creation moment as the server writes it, so that no rounding can tell two runs apart
        db::Query q(tr, QStringLiteral("select MON$DATABASE_NAME, cast(MON$CREATION_DATE as varchar(30)) "
                                       "from MON$DATABASE"));
        q.execute();
        if (q.next())
            identity = q.text(QStringLiteral("MON$DATABASE_NAME")).trimmed() + QLatin1Char('|') + q.value(1).toString();
    }
    tr.commit();
    return identity;
}

TSyncLock::TSyncLock(const QString& direction, TDatabaseRole& target, TDatabaseRole& users)
{
    const QString identity = DatabaseIdentity(target.Database());
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash((direction + QLatin1Char('\n') + identity).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
    m_usersName = users.DatabaseName();
    m_att = std::make_unique<db::Attachment>();
    m_att->connect(users.Database().database(), AppSettings().AdminUser(), AppSettings().AdminPassword());
    m_tr = std::make_unique<db::Transaction>(*m_att);
    for (int waited = 0;; waited += StepMs) {
        if (TryTake(key, direction, identity))
            return;
        if (waited == 0)
            LogMessage(QStringLiteral("Oczekiwanie na zakończenie synchronizacji %1 do bazy %2, która już trwa")
                           .arg(direction, target.DatabaseName()));
        if (waited >= WaitMs) {
            m_tr.reset();
            m_att.reset();
            throw ESyncBusy(QStringLiteral("Synchronizacja %1 nie została wykonana: trwa już synchronizacja %1 do bazy "
                                           "%2 (oczekiwano %3 s)")
                                .arg(direction, target.DatabaseName())
                                .arg(WaitMs / 1000));
        }
        Sleep(StepMs);
    }
}

TSyncLock::~TSyncLock()
{
    // the attachment goes next, and the lock with it
    if (m_tr)
        m_tr->rollbackQuietly(db::End::ForGood);
    m_tr.reset();
    m_att.reset();
}

bool TSyncLock::TryTake(const QString& key, const QString& direction, const QString& identity)
{
    try {
        if (!tableExists(*m_att)) {
            db::Transaction tr(*m_att);
            try {
                m_att->executeImmediate(tr, FindTableDef(QStringLiteral("SYN_BLOKADA"))->TableText());
                tr.commit();
            } catch (const db::Error& e) {
                if (!tableExists(*m_att)) {
                    // being made by another run at this moment: asked again at the next step
                    if (busy(e))
                        return false;
                    // no waiting would change that: a user without the right, a read-only database
                    throw ESynError(
                        QStringLiteral("Synchronizacja %1 nie została wykonana: w bazie %2 brak tabeli blokady "
                                       "SYN_BLOKADA, a nie można jej utworzyć (tworzy ją konsola Durazova.syn "
                                       "uruchomiona z przełącznikiem -u)\n%3")
                            .arg(direction, m_usersName, QString::fromUtf8(e.what())));
                }
            }
        }
        {
            // the row is committed on its own, so that every run locks the same one
            db::Transaction tr(*m_att);
            {
                // a row that is there is only read: a run holding it is no obstacle here
                db::Query q(tr, QStringLiteral("MERGE INTO SYN_BLOKADA b USING RDB$DATABASE ON b.KLUCZ = :KLUCZ\n"
                                               "WHEN NOT MATCHED THEN INSERT (KLUCZ, KIERUNEK, BAZA)\n"
                                               "VALUES (:KLUCZ, :KIERUNEK, :BAZA)"));
                q.setParam(QStringLiteral("KLUCZ"), key);
                q.setParam(QStringLiteral("KIERUNEK"), direction);
                q.setParam(QStringLiteral("BAZA"), identity.left(1000));
                q.execute();
            }
            tr.commit();
        }
        m_tr->start();
        bool locked = false;
        {
            db::Query q(*m_tr, QStringLiteral("SELECT KLUCZ FROM SYN_BLOKADA WHERE KLUCZ = :KLUCZ WITH LOCK"));
            q.setParam(QStringLiteral("KLUCZ"), key);
            q.execute();
            locked = q.next();
        }
        if (!locked)
            m_tr->rollback();
        return locked;
    } catch (const db::Error& e) {
        m_tr->rollbackQuietly(db::End::ForGood);
        if (busy(e))
            return false;
        throw;
    }
}
