#include "db/Transaction.h"
#include "db/Attachment.h"
#include "db/Client.h"
#include "db/StatementCache.h"
#include "db/Trace.h"

using namespace Firebird;

namespace db {

Transaction::Transaction(Attachment& att, bool readOnly, Start when) : m_att(att), m_readOnly(readOnly)
{
    if (when == Start::Now)
        start();
}

Transaction::~Transaction()
{
    // the handle rolls back what is still active
    if (m_tra && m_endHook) {
        try {
            m_endHook(false);
        } catch (...) {
            TraceError("db::Transaction::~Transaction");
        }
    }
}

bool Transaction::isActive() const
{
    return bool(m_tra);
}

void Transaction::start()
{
    if (m_tra)
        return;
    if (!m_att.d->att)
        throw Error(QStringLiteral("Brak połączenia z bazą danych"));
    Status s;
    XpbHandle tpb(util()->getXpbBuilder(&s, IXpbBuilder::TPB, nullptr, 0));
    check(s);
    tpb->insertTag(&s, isc_tpb_read_committed);
    tpb->insertTag(&s, isc_tpb_rec_version);
    tpb->insertTag(&s, isc_tpb_nowait);
    tpb->insertTag(&s, m_readOnly ? isc_tpb_read : isc_tpb_write);
    check(s);
    ITransaction* tra = m_att.d->att->startTransaction(&s, tpb->getBufferLength(&s), tpb->getBuffer(&s));
    check(s);
    m_tra.reset(tra);
}

void Transaction::commit()
{
    if (!m_tra)
        return;
    if (m_endHook)
        m_endHook(true);
    Status s;
    m_tra->commit(&s);
    check(s);
    m_tra.forget();
}

void Transaction::commitRetaining()
{
    if (!m_tra)
        return;
    if (m_endHook)
        m_endHook(true);
    Status s;
    m_tra->commitRetaining(&s);
    check(s);
}

void Transaction::rollback()
{
    if (!m_tra)
        return;
    if (m_endHook)
        m_endHook(false);
    Status s;
    m_tra->rollback(&s);
    if (s.failed()) {
        // the transaction is gone with its attachment either way
        Error e = errorFromStatus(s.raw());
        m_tra.drop();
        throw e;
    }
    m_tra.forget();
}

void Transaction::rollbackRetaining()
{
    if (!m_tra)
        return;
    if (m_endHook)
        m_endHook(false);
    Status s;
    m_tra->rollbackRetaining(&s);
    check(s);
}

void Transaction::rollbackQuietly(End end) noexcept
{
    try {
        if (end == End::Retaining)
            rollbackRetaining();
        else
            rollback();
    } catch (...) {
        TraceError("db::Transaction::rollbackQuietly");
    }
}

} // namespace db
