#include "engine/base/SyncLock.h"

#include "common/Clock.h"
#include "common/GUI_TABLES.h"
#include "common/LogActivity.h"
#include "common/MiscTools.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "db/Metadata.h"
#include "db/Trace.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <optional>
#include <signal.h>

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

QString sha1(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// One connection in a holder's record, and as the server shows an attachment: what must all
// agree before an attachment is ended (an id alone may be another's after a server restart).
struct TConnection {
    QString database; // sha1 of the database's identity
    qint64 id = 0;
    QString started, user, pid, host, process;

    QString Line() const
    {
        return QStringList{database, QString::number(id), started, user, pid, host, process}.join(QLatin1Char('\t'));
    }
    static std::optional<TConnection> FromLine(const QString& line)
    {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != 7)
            return std::nullopt;
        TConnection c{f[0], f[1].toLongLong(), f[2], f[3], f[4], f[5], f[6]};
        if (c.id <= 0)
            return std::nullopt;
        return c;
    }
    bool SameAttachment(const TConnection& o) const
    {
        return database == o.database && id == o.id && started == o.started && user == o.user && pid == o.pid &&
               host == o.host && process == o.process;
    }
};

// the first line of a record: the run let the lock go in order, or had not yet
const QString kEnded = QStringLiteral("zakończona");
const QString kRunning = QStringLiteral("trwa");

const QString kAttachmentColumns =
    QStringLiteral("a.MON$ATTACHMENT_ID, cast(a.MON$TIMESTAMP as varchar(30)), trim(a.MON$USER), a.MON$REMOTE_PID, "
                   "trim(a.MON$REMOTE_HOST), trim(a.MON$REMOTE_PROCESS)");

TConnection connectionOf(const db::Query& q, const QString& database)
{
    TConnection c;
    c.database = database;
    c.id = q.value(0).toLongLong();
    c.started = q.value(1).toString();
    c.user = q.value(2).toString();
    c.pid = q.value(3).toString();
    c.host = q.value(4).toString();
    c.process = q.value(5).toString();
    return c;
}

// The attachment the statement runs on, as the record keeps it.
TConnection ownConnection(db::Attachment& att)
{
    const QString database = sha1(TSyncLock::DatabaseIdentity(att));
    db::Transaction tr(att, true);
    TConnection c;
    {
        db::Query q(tr, QStringLiteral("select ") + kAttachmentColumns +
                            QStringLiteral(" from MON$ATTACHMENTS a where a.MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
        q.execute();
        if (q.next())
            c = connectionOf(q, database);
    }
    tr.commit();
    return c;
}

// Ends the attachment of att's database that matches c, and not att's own. True when ended.
bool endMatching(db::Attachment& att, const TConnection& c)
{
    db::Transaction tr(att);
    bool ended = false;
    {
        db::Query q(tr, QStringLiteral("select ") + kAttachmentColumns +
                            QStringLiteral(" from MON$ATTACHMENTS a where a.MON$ATTACHMENT_ID = :ID and "
                                           "a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        q.setParam(QStringLiteral("ID"), c.id);
        q.execute();
        ended = q.next() && connectionOf(q, c.database).SameAttachment(c);
    }
    if (ended) {
        db::Query del(tr, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"));
        del.setParam(QStringLiteral("ID"), c.id);
        del.execute();
    }
    tr.commit();
    return ended;
}

// "komputer X, proces P" of a holder
bool parseHolder(const QString& holder, QString& computer, qint64& pid)
{
    static const QRegularExpression form(QStringLiteral("^komputer (.*), proces (\\d+)$"));
    const QRegularExpressionMatch m = form.match(holder.trimmed());
    if (!m.hasMatch())
        return false;
    computer = m.captured(1);
    pid = m.captured(2).toLongLong();
    return pid > 0;
}

// The process is gone, or pid is another program's than the one the server saw connect.
bool processGone(qint64 pid, const QString& program)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    if (program.isEmpty())
        return false;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // a process whose program cannot be read (another user's) is taken as alive
    return !exe.isEmpty() && QFileInfo(exe).fileName() != QFileInfo(program).fileName();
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

TSyncLock::TSyncLock(const QString& direction, TDatabaseRole& target, TDatabaseRole& users, TDatabaseRole* source)
    : m_direction(direction), m_identity(DatabaseIdentity(target.Database())), m_targetName(target.DatabaseName()),
      m_usersName(users.DatabaseName()), m_users(&users), m_source(source), m_targetRole(&target),
      m_row(users.Database().database(), users.DatabaseName(),
            QStringLiteral("Synchronizacja %1 nie została wykonana").arg(direction))
{
    m_key = sha1(direction + QLatin1Char('\n') + m_identity);
    m_recordKey = sha1(QStringLiteral("połączenia\n") + m_key);
    m_row.Connect();
    for (int waited = 0;; waited += StepMs) {
        if (m_row.TryTake(m_key, direction, m_identity))
            break;
        // a holder known to be dead is not waited for: the lock is free once it is ended
        if (m_row.EndDeadHolder(m_key, direction, m_targetName) && m_row.TryTake(m_key, direction, m_identity))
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
    Taken();
    m_target = &target;
    target.SetCommitGuard([this] { Verify(); });
}

void TSyncLock::Taken()
{
    EndEarlierConnections(m_row.Recorded(m_recordKey));
    m_record.clear();
    m_recorded.clear();
    RecordConnections();
}

void TSyncLock::RecordConnections()
{
    db::Attachment* lockAttachment = m_row.Attachment();
    if (!lockAttachment)
        return;
    bool changed = false;
    try {
        if (!m_recorded.contains(nullptr)) {
            // the lock's own attachment: a run that died with it leaves it behind as well
            m_record << TRecordLine{nullptr, 0, ownConnection(*lockAttachment).Line()};
            m_recorded.insert(nullptr, 0);
            changed = true;
        }
        for (TDatabaseRole* role : {m_targetRole, m_source, m_users}) {
            if (!role || !role->Connected() || role->Database().isLost())
                continue;
            if (m_recorded.contains(role) && m_recorded.value(role) == role->Generation())
                continue;
            m_record << TRecordLine{role, role->Generation(), ownConnection(role->Database()).Line()};
            m_recorded.insert(role, role->Generation());
            changed = true;
        }
    } catch (const db::Error&) {
        // the record serves the next run; this one goes on without it
        db::TraceError("TSyncLock::RecordConnections");
    }
    if (changed)
        m_row.Record(m_recordKey, m_direction, m_identity, RecordText(false));
}

QString TSyncLock::RecordText(bool ended) const
{
    // whose record, and whether its run let the lock go in order: only then are its
    // connections known to be left behind
    QStringList lines{(ended ? kEnded : kRunning) + QLatin1Char('\t') + GetComputerNetName()};
    for (const TRecordLine& r : m_record)
        lines << r.line;
    return lines.join(QLatin1Char('\n'));
}

void TSyncLock::RecordLeftBehind()
{
    if (m_record.isEmpty())
        return;
    QList<TRecordLine> left;
    for (const TRecordLine& r : m_record) {
        if (!r.role)
            continue; // let go with the lock below
        TDatabaseRole* role = r.role;
        if (role->Generation() == r.generation && role->Connected() && !role->Database().isLost())
            continue;
        left << r;
    }
    m_record = left;
    m_row.Record(m_recordKey, m_direction, m_identity, RecordText(true));
}

void TSyncLock::EndEarlierConnections(const QString& record)
{
    if (record.isEmpty())
        return;
    struct TOpen {
        TDatabaseRole* role;
        db::Attachment* att;
        QString name;
    };
    QList<TOpen> open;
    for (TDatabaseRole* role : {m_targetRole, m_source, m_users})
        if (role && role->Connected() && !role->Database().isLost())
            open << TOpen{role, &role->Database(), role->DatabaseName()};
    QHash<QString, TOpen> byDatabase;
    for (const TOpen& o : open) {
        try {
            byDatabase.insert(sha1(DatabaseIdentity(*o.att)), o);
        } catch (const db::Error&) {
            db::TraceError("TSyncLock::EndEarlierConnections");
        }
    }
    QStringList lines = record.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList header = lines.isEmpty() ? QStringList() : lines.takeFirst().split(QLatin1Char('\t'));
    const bool ended = header.size() == 2 && header[0] == kEnded;
    const bool here = header.size() == 2 && header[1] == GetComputerNetName();
    for (const QString& line : lines) {
        const std::optional<TConnection> c = TConnection::FromLine(line);
        if (!c || !byDatabase.contains(c->database))
            continue;
        // a run that did not let the lock go may still be working with them: only a process of
        // this computer can be known to be gone
        if (!ended && !(here && !c->pid.isEmpty() && processGone(c->pid.toLongLong(), c->process)))
            continue;
        const TOpen& o = byDatabase[c->database];
        try {
            if (endMatching(*o.att, *c))
                LogMessage(QStringLiteral("Zakończono połączenie nr %1 z bazą %2 pozostawione przez wcześniejszą "
                                          "synchronizację %3 (użytkownik %4, komputer %5, proces %6)")
                               .arg(c->id)
                               .arg(o.name, m_direction, c->user, c->host, c->pid));
        } catch (const db::Error&) {
            // an attachment that cannot be ended is left to the server; the run goes on
            db::TraceError("TSyncLock::EndEarlierConnections");
        }
    }
}

TSyncLock::~TSyncLock()
{
    if (m_target)
        m_target->SetCommitGuard({});
    // a stop ends every connection of the run on this side: none is left behind to record
    if (m_lostMessage.isEmpty() && !RunStopRequested()) {
        try {
            RecordLeftBehind();
        } catch (const std::exception&) {
            // the record serves the next run only: the lock is let go all the same
            db::TraceError("TSyncLock::~TSyncLock");
        }
    }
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
    // a connection opened again is recorded before it writes
    RecordConnections();
}

void TSyncLock::Retake(const QString& reason)
{
    QString why;
    try {
        m_row.Connect();
        if (m_row.TryTake(m_key, m_direction, m_identity)) {
            m_recorded.remove(nullptr);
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
        if (!m_columnChecked) {
            m_columnChecked = true;
            // a table of an older version gets the record's column; without it the lock works unrecorded
            SYN_blokada_field_polaczenia(*m_att);
            db::Transaction tr(*m_att, true);
            m_recording = db::IsFieldExists(tr, QStringLiteral("SYN_BLOKADA"), QStringLiteral("POLACZENIA"));
            tr.commit();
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

bool TLockRow::EndDeadHolder(const QString& key, const QString& direction, const QString& targetName)
{
    try {
        if (!Attached())
            Connect();
        db::Transaction tr(*m_att);
        qint64 id = 0;
        QString holder, remotePid, program, computer;
        qint64 pid = 0;
        {
            db::Query q(tr,
                        QStringLiteral("select first 1 v.MON$ATTACHMENT_ID, v.MON$VARIABLE_VALUE, a.MON$REMOTE_PID, "
                                       "trim(a.MON$REMOTE_PROCESS)\n"
                                       "from MON$CONTEXT_VARIABLES v join MON$ATTACHMENTS a on "
                                       "a.MON$ATTACHMENT_ID = v.MON$ATTACHMENT_ID\n"
                                       "where v.MON$VARIABLE_NAME = :NAME and v.MON$ATTACHMENT_ID <> "
                                       "CURRENT_CONNECTION"));
            q.setParam(QStringLiteral("NAME"), holderVariable(key));
            q.execute();
            if (!q.next())
                return false;
            id = q.value(0).toLongLong();
            holder = q.value(1).toString();
            remotePid = q.value(2).toString();
            program = q.value(3).toString();
        }
        // only a process of this computer can be looked at, and only the one the server saw connect
        if (!parseHolder(holder, computer, pid) || computer != GetComputerNetName() ||
            remotePid != QString::number(pid) || pid == QCoreApplication::applicationPid() ||
            !processGone(pid, program))
            return false;
        {
            db::Query del(tr, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"));
            del.setParam(QStringLiteral("ID"), id);
            del.execute();
        }
        tr.commit();
        LogMessage(
            QStringLiteral("Zakończono połączenie nr %1 z bazą %2, przez które blokadę synchronizacji %3 do bazy "
                           "%4 trzymał proces, który już nie działa (%5)")
                .arg(id)
                .arg(m_usersName, direction, targetName, holder));
        return true;
    } catch (const db::Error&) {
        // the holder is waited for as any other
        db::TraceError("TLockRow::EndDeadHolder");
        return false;
    }
}

QString TLockRow::Recorded(const QString& recordKey)
{
    if (!m_recording || !Attached())
        return QString();
    QString text;
    try {
        db::Transaction tr(*m_att, true);
        {
            db::Query q(tr, QStringLiteral("SELECT POLACZENIA FROM SYN_BLOKADA WHERE KLUCZ = :KLUCZ"));
            q.setParam(QStringLiteral("KLUCZ"), recordKey);
            q.execute();
            if (q.next())
                text = q.value(0).toString();
        }
        tr.commit();
    } catch (const db::Error&) {
        db::TraceError("TLockRow::Recorded");
    }
    return text;
}

void TLockRow::Record(const QString& recordKey, const QString& direction, const QString& identity, const QString& text)
{
    if (!m_recording || !Attached())
        return;
    try {
        db::Transaction tr(*m_att);
        {
            db::Query q(tr, QStringLiteral("UPDATE OR INSERT INTO SYN_BLOKADA (KLUCZ, KIERUNEK, BAZA, POLACZENIA)\n"
                                           "VALUES (:KLUCZ, :KIERUNEK, :BAZA, :POLACZENIA) MATCHING (KLUCZ)"));
            q.setParam(QStringLiteral("KLUCZ"), recordKey);
            q.setParam(QStringLiteral("KIERUNEK"), direction);
            q.setParam(QStringLiteral("BAZA"), identity.left(1000));
            // the oldest lines go first when a run reopened its connections that often
            QString kept = text;
            while (kept.size() > 8000 && kept.contains(QLatin1Char('\n')))
                kept = kept.section(QLatin1Char('\n'), 1);
            q.setParam(QStringLiteral("POLACZENIA"), kept.left(8000));
            q.execute();
        }
        tr.commit();
    } catch (const db::Error&) {
        db::TraceError("TLockRow::Record");
    }
}
