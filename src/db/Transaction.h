// An explicit transaction on one attachment.
#pragma once

#include "db/Handle.h"

#include <functional>

namespace Firebird {
class ITransaction;
}

namespace db {

class Attachment;
struct RollbackEnd;

class Transaction {
public:
    // parameters read_committed, rec_version, nowait, and read or write
    explicit Transaction(Attachment& att, bool readOnly = false);
    ~Transaction(); // rolls back what is still active
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();  // only when inactive
    void commit(); // the following only when active
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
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
    Attachment& m_att;
    bool m_readOnly;
    std::function<void(bool commit)> m_endHook;
    Handle<Firebird::ITransaction, RollbackEnd> m_tra; // held while active
};

} // namespace db
