// Inside the layer only: the Firebird client's entry points, its status, and how each of its
// interfaces ends when a Handle lets it go.
#pragma once

#include "db/Error.h"
#include "db/Handle.h"

#include <firebird/Interface.h>

namespace db {

Firebird::IMaster* master();
Firebird::IUtil* util();

struct DisposeEnd {
    template <typename T>
    static void end(T* p) noexcept
    {
        p->dispose();
    }
};

// A status that lives for one call.
class Status {
public:
    Status() : m_status(master()->getStatus()), m_wrapper(m_status.get()) {}
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &m_wrapper; }
    Firebird::IStatus* raw() const { return m_status.get(); }
    bool failed() const { return (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }

private:
    Handle<Firebird::IStatus, DisposeEnd> m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

Error errorFromStatus(Firebird::IStatus* s);
void check(Status& s);

// The closing call of each interface that has one; when it fails (a broken link) the reference
// is released all the same.
struct DetachEnd {
    static void end(Firebird::IAttachment* att) noexcept;
};
struct RollbackEnd {
    static void end(Firebird::ITransaction* tra) noexcept;
};
struct FreeEnd {
    static void end(Firebird::IStatement* stmt) noexcept;
};
struct CloseEnd {
    static void end(Firebird::IResultSet* cursor) noexcept;
};
struct CancelEnd {
    static void end(Firebird::IBlob* blob) noexcept;
};

using AttachmentHandle = Handle<Firebird::IAttachment, DetachEnd>;
using TransactionHandle = Handle<Firebird::ITransaction, RollbackEnd>;
using StatementHandle = Handle<Firebird::IStatement, FreeEnd>;
using CursorHandle = Handle<Firebird::IResultSet, CloseEnd>;
using BlobHandle = Handle<Firebird::IBlob, CancelEnd>;
using MetadataHandle = Handle<Firebird::IMessageMetadata>;
using XpbHandle = Handle<Firebird::IXpbBuilder, DisposeEnd>;

} // namespace db
