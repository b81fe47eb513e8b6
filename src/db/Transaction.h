// An explicit transaction on one attachment.
#pragma once

#include "db/Handle.h"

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
    bool readOnly() const { return m_readOnly; }
    Attachment& attachment() const { return m_att; }

private:
    friend class Query;
    friend class Attachment;
    Firebird::ITransaction* handle() const { return m_tra.get(); }
    Attachment& m_att;
    bool m_readOnly;
    Handle<Firebird::ITransaction, RollbackEnd> m_tra; // held while active
};

} // namespace db
