#include "engine/base/SyncLock.h"

#include "common/Clock.h"
#include "common/GUI_TABLES.h"
#include "common/LogActivity.h"
#include "common/MiscTools.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "db/Trace.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <utility>

namespace {

// Another run holds the row, or is making the same row or table at this moment (the server
// refuses a second table of that name as a duplicate key of its catalogue, until the first
// one's transaction ends).
bool busy(const db::Error& e)
{
    return e.isLockConflict() || e.isDuplicateKey();
}

// The name under which the holder of key tells who it is, in its attachment's context.
QString holderVariable(const QString& key)
{
    return QStringLiteral("SYN_BLOKADA ") + key;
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
    : m_direction(direction), m_identity(DatabaseIdentity(target.Database())), m_targetName(target.DatabaseName()),
      m_usersName(users.DatabaseName()), m_row(users.Database().database(), users.DatabaseName(),
                                               QStringLiteral("Synchronizacja %1 nie została wykonana").arg(direction))
{
    m_key = QString::fromLatin1(
        QCryptographicHash::hash((direction + QLatin1Char('\n') + m_identity).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
    m_row.Connect();
    for (int waited = 0;; waited += StepMs) {
        if (m_row.TryTake(m_key, direction, m_identity))
            break;
        if (waited == 0)
            LogMessage(QStringLiteral("Oczekiwanie na zakończenie synchronizacji %1 do bazy %2, która już trwa")
                           .arg(direction, m_targetName));
        if (waited >= WaitMs) {
            m_row.Release();
            throw ESyncBusy(QStringLiteral("Synchronizacja %1 nie została wykonana: trwa już synchronizacja %1 do bazy "
                                           "%2 (oczekiwano %3 s)")
                                .arg(direction, m_targetName)
                                .arg(WaitMs / 1000));
        }
        Sleep(StepMs);
        RaiseIfRunStopRequested();
    }
    m_target = &target;
    target.SetCommitGuard([this] { Verify(); });
}

TSyncLock::~TSyncLock()
{
    if (m_target)
        m_target->SetCommitGuard({});
    // the row's attachment goes next, and the lock with it
}

void TSyncLock::Verify()
{
    RaiseIfRunStopRequested();
    if (!m_lostMessage.isEmpty())
        throw ESyncLockLost(m_lostMessage);
    QString reason;
    if (!m_row.Answers(reason))
        Retake(reason);
}

void TSyncLock::Retake(const QString& reason)
{
    QString why;
    try {
        m_row.Connect();
        if (m_row.TryTake(m_key, m_direction, m_identity)) {
            LogMessage(QStringLiteral("Blokada synchronizacji %1 do bazy %2 przejęta ponownie po zerwaniu połączenia z "
                                      "bazą %3 : %4")
                           .arg(m_direction, m_targetName, m_usersName, reason.trimmed()));
            return;
        }
        why = QStringLiteral("trwa już inna synchronizacja %1 do tej bazy").arg(m_direction);
    } catch (const EStopRequested&) {
        throw;
    } catch (const std::exception& e) {
        why = QStringLiteral("nie można jej odzyskać : ") + QString::fromUtf8(e.what()).trimmed();
    }
    m_row.Release();
    m_lostMessage = QStringLiteral("Przerwano synchronizację %1 do bazy %2 : utracono blokadę synchronizacji "
                                   "(zerwane połączenie z bazą %3 : %4), %5")
                        .arg(m_direction, m_targetName, m_usersName, reason.trimmed(), why);
    throw ESyncLockLost(m_lostMessage);
}

TLockRow::TLockRow(QString usersConnection, QString usersName, QString refusal)
    : m_usersConnection(std::move(usersConnection)), m_usersName(std::move(usersName)), m_refusal(std::move(refusal))
{
}

TLockRow::~TLockRow()
{
    Release();
}

void TLockRow::Release()
{
    if (m_tr)
        m_tr->rollbackQuietly(db::End::ForGood);
    m_tr.reset();
    m_att.reset();
}

void TLockRow::Connect()
{
    m_tr.reset();
    m_att = std::make_unique<db::Attachment>();
    m_att->connect(m_usersConnection, AppSettings().AdminUser(), AppSettings().AdminPassword());
    m_tr = std::make_unique<db::Transaction>(*m_att);
}

bool TLockRow::Attached() const
{
    return m_att && m_tr && m_att->isConnected() && !m_att->isLost();
}

QString TLockRow::Identity()
{
    if (!Attached())
        Connect();
    return TSyncLock::DatabaseIdentity(*m_att);
}

bool TLockRow::Answers(QString& reason)
{
    try {
        if (Attached() && m_tr->isActive()) {
            // the row lock lives as long as this transaction, which lives as long as its link; a
            // round trip without a statement, so that what fails is the link, in the server's words
            m_att->ping();
            return true;
        }
        reason = QStringLiteral("brak połączenia");
    } catch (const db::Error& e) {
        reason = e.message();
    }
    return false;
}

QString TLockRow::Holder(const QString& key)
{
    QString holder;
    try {
        if (!Attached())
            Connect();
        // the monitoring tables are a snapshot of the transaction's start: a new one for each look
        db::Transaction tr(*m_att, true);
        {
            db::Query q(tr, QStringLiteral("select first 1 MON$VARIABLE_VALUE from MON$CONTEXT_VARIABLES\n"
                                           "where MON$VARIABLE_NAME = :NAME and MON$ATTACHMENT_ID <> "
                                           "CURRENT_CONNECTION"));
            q.setParam(QStringLiteral("NAME"), holderVariable(key));
            q.execute();
            if (q.next())
                holder = q.value(0).toString();
        }
        tr.commit();
    } catch (const db::Error&) {
        // who holds it is told where it can be; the lock itself is decided without it
        db::TraceError("TLockRow::Holder");
    }
    return holder;
}

bool TLockRow::TryTake(const QString& key, const QString& direction, const QString& identity)
{
    if (!Attached())
        Connect();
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
                    throw ESynError(QStringLiteral("%1: w bazie %2 brak tabeli blokady SYN_BLOKADA, a nie można jej "
                                                   "utworzyć (tworzy ją konsola Durazova.syn uruchomiona z "
                                                   "przełącznikiem -u)\n%3")
                                        .arg(m_refusal, m_usersName, QString::fromUtf8(e.what())));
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
        if (!locked) {
            m_tr->rollback();
            return false;
        }
        // the attachment's own context: gone with it, and read by the others through the monitoring tables
        db::Query q(*m_tr, QStringLiteral("select rdb$set_context('USER_SESSION', :NAME, :KTO) from RDB$DATABASE"));
        q.setParam(QStringLiteral("NAME"), holderVariable(key));
        q.setParam(
            QStringLiteral("KTO"),
            QStringLiteral("komputer %1, proces %2").arg(GetComputerNetName()).arg(QCoreApplication::applicationPid()));
        q.execute();
        q.next();
        return true;
    } catch (const db::Error& e) {
        m_tr->rollbackQuietly(db::End::ForGood);
        if (busy(e))
            return false;
        throw;
    }
}
