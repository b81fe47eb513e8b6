// An explicit transaction on one attachment: one unit of work, started when it is made and
// rolled back when it goes unless committed.
#pragma once

#include "db/Handle.h"

#include <atomic>
#include <functional>
#include <memory>

namespace Firebird {
class ITransaction;
}

namespace db {

class Attachment;
class Error;
struct AttachmentImpl;
struct RollbackEnd;

// How an error path ends a long-lived transaction: for good (the engine's connections, which must
// not hold back the server's clean-up) or keeping its context (the console's).
enum class End { ForGood, Retaining };

class Transaction {
public:
    // Now: started here, which needs the attachment connected. AtFirstStatement: for a
    // connection's default transaction, made before the connection opens.
    enum class Start { Now, AtFirstStatement };
    // parameters read_committed, rec_version, nowait, and read or write
    explicit Transaction(Attachment& att, bool readOnly = false, Start when = Start::Now);
    ~Transaction(); // rolls back what is still active
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Starts again one that has ended (a statement on it does the same); nothing when active.
    void start();
    void commit(); // the following only when active
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    // For error paths: rolls back what is active, ended as asked, and never throws, so the error
    // being handled is the one kept. A rollback that fails (a lost connection, with nothing left
    // to undo) is traced (db/Trace.h).
    void rollbackQuietly(End end) noexcept;
    bool isActive() const;
    // Runs as an active transaction ends, before the end itself: with true before a commit (an
    // error it raises is raised by the commit, which then does not happen), with false before a
    // rollback or the end of the object. For work held back to be sent with the commit.
    void setEndHook(std::function<void(bool commit)> hook) { m_endHook = std::move(hook); }
    bool readOnly() const { return m_readOnly; }
    Attachment& attachment() const { return m_att; }

private:
    friend class Query;
    friend class Attachment;
    Firebird::ITransaction* handle() const { return m_tra.get(); }
    // active on a link an error said is gone
    bool lost() const;
    // raises the call's error, the link noted lost where it says so (the handle then dropped)
    [[noreturn]] void fail(const Error& e);
    // the link its calls are watched on; null when its attachment has connected again since
    AttachmentImpl* watched() const;
    void failIfLost();
    // the end hook, then the connection's commit guard, before a commit
    void guardCommit();
    Attachment& m_att;
    std::shared_ptr<std::atomic_bool> m_lost; // the flag of the link it was started on
    bool m_readOnly;
    std::function<void(bool commit)> m_endHook;
    Handle<Firebird::ITransaction, RollbackEnd> m_tra; // held while active
};

} // namespace db
