// One synchronisation per direction and target database at a time, whichever program, process
// or machine starts it. The lock is a row of the user database (every program of an installation
// shares it), locked for the whole run by a transaction of its own on an attachment of its own,
// so the server lets it go when the run ends in any way, a killed process included.
#pragma once

#include "db/Firebird.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/base/RunStop.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// Another synchronisation of the same direction into the same database is under way.
class ESyncBusy : public std::runtime_error {
public:
    explicit ESyncBusy(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The run's lock was lost (its connection to the user database broke) and could not be taken
// again: another run holds it now, or the user database does not answer. The run stops before
// it writes more.
class ESyncLockLost : public ERunCutShort {
public:
    using ERunCutShort::ERunCutShort;
};

// A row of SYN_BLOKADA locked by a transaction of its own on an attachment of its own to the
// user database, so that the server lets it go when that attachment ends in any way. While it is
// held, the others can ask who holds it (Holder).
class TLockRow {
public:
    // usersConnection: the connection string of the user database, usersName its name in
    // messages; refusal: the sentence that opens the error of a lock table that cannot be made
    TLockRow(QString usersConnection, QString usersName, QString refusal);
    ~TLockRow(); // released
    TLockRow(const TLockRow&) = delete;
    TLockRow& operator=(const TLockRow&) = delete;

    // A new attachment (and the lock with the old one gone).
    void Connect();
    // The attachment's database as the server knows it (TSyncLock::DatabaseIdentity).
    QString Identity();
    // Takes the row of key, made with kierunek and baza when missing: false when another holds
    // it, or is making the row or the table at this moment. Connects first when the attachment
    // is gone. Raises when the table is missing and cannot be made, and on other errors.
    bool TryTake(const QString& key, const QString& kierunek, const QString& baza);
    // The row is still held: its connection answers. False with the reason when it does not.
    bool Answers(QString& reason);
    // Lets the row go and detaches.
    void Release();
    // Who holds the row of key, as the holder named itself when it took it ("komputer ..., proces
    // ..."); empty when no other attachment says so.
    QString Holder(const QString& key);
    // The holder of key is a process of this computer that is gone (or its pid is another
    // program's now): its attachment is ended, with a line in the day log. True when ended.
    bool EndDeadHolder(const QString& key, const QString& direction, const QString& targetName);
    // The connections recorded in the row of recordKey (empty: none, or a table without the column).
    QString Recorded(const QString& recordKey);
    // Records text in the row of recordKey, committed at once; a failure is traced only.
    void Record(const QString& recordKey, const QString& direction, const QString& identity, const QString& text);
    // The connection to the user database the row is held through.
    db::Attachment* Attachment() { return Attached() ? m_att.get() : nullptr; }

private:
    // an attachment that answers as far as the client knows
    bool Attached() const;

    QString m_usersConnection;
    QString m_usersName;
    QString m_refusal;
    std::unique_ptr<db::Attachment> m_att;
    std::unique_ptr<db::Transaction> m_tr;
    bool m_recording = false;     // the table has the column of the record
    bool m_columnChecked = false; // looked for (and added) once per lock
};

class TSyncLock {
public:
    // How long a run waits for the other one to end, and how often it asks (Sleep of Clock.h).
    static constexpr int WaitMs = 60000;
    static constexpr int StepMs = 1000;

    // Takes the lock of direction ("ERP-2-B2B", ...) on the database that target has open, through
    // a new attachment to the database users has open. Raises ESyncBusy when it is still taken
    // after WaitMs, EStopRequested when a stop is asked meanwhile; the run has then written nothing. When the lock's
    // table is missing and cannot be made, raises at once. While it lives, every commit to target first asks Verify.
    //
    // The holder records the connections of its run (source, target, user database and the
    // lock's own) in a row of the lock table, at its orderly end only those it lost; the next
    // holder ends those still there (the server does not learn of a link that died without a
    // word), each with a day-log line: of a run that ended in order, or of a process of this
    // computer that is gone. Only an attachment that matches its record (database, id, start,
    // user, process, host) is ended, never one of this run's. A holder that is a dead process of
    // this computer is ended at once instead of waited for.
    TSyncLock(const QString& direction, TDatabaseRole& target, TDatabaseRole& users, TDatabaseRole* source = nullptr);
    ~TSyncLock(); // released
    TSyncLock(const TSyncLock&) = delete;
    TSyncLock& operator=(const TSyncLock&) = delete;

    // The database as the server knows it: its file as the server opened it, and the moment it
    // was created (two servers may each have a file of that name). Two connection strings of one
    // database give the same text.
    static QString DatabaseIdentity(db::Attachment& database);

    // A stop asked raises EStopRequested. The lock is still held: its connection answers. When that connection is gone
    // (the server let the lock go with it), takes it again at once if no other run holds it, with a line in the day
    // log; otherwise raises ESyncLockLost, and again at every later call.
    void Verify();

private:
    void Retake(const QString& reason);
    // The taken lock: the earlier holders' connections ended, this run's recorded.
    void Taken();
    // Records the connections of the run opened since the last record.
    void RecordConnections();
    void EndEarlierConnections(const QString& record);
    // At the end: only the connections this run lost stay recorded (the server may still hold
    // them); those it still has open are its program's to close.
    void RecordLeftBehind();
    QString RecordText(bool ended) const;

    QString m_direction;
    QString m_identity;
    QString m_key;
    QString m_targetName;
    TDatabaseRole* m_target = nullptr;
    QString m_lostMessage; // set once the lock is lost for good
    QString m_usersName;
    TDatabaseRole* m_users = nullptr;
    TDatabaseRole* m_source = nullptr;
    TDatabaseRole* m_targetRole = nullptr;
    QString m_recordKey;
    struct TRecordLine {
        TDatabaseRole* role; // nullptr: the lock's own attachment
        int generation;
        QString line;
    };
    QList<TRecordLine> m_record;                 // this run's connections
    QHash<const TDatabaseRole*, int> m_recorded; // each role's Generation at its last line
    TLockRow m_row;
};
