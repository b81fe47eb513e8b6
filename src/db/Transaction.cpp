#include "db/Transaction.h"
#include "db/Attachment.h"
#include "db/CallWatch.h"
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
    if (m_tra && m_endHook) {
        try {
            m_endHook(false);
        } catch (...) {
            TraceError("db::Transaction::~Transaction");
        }
    }
    if (!m_tra || lost()) {
        m_tra.drop();
        return;
    }
    Status s;
    CallWatch watch(watched());
    m_tra->rollback(&s);
    watch.finish();
    // the client lets it go when the rollback succeeds, a link lost on the way included
    if (s.failed())
        m_tra.drop();
    else
        m_tra.forget();
}

AttachmentImpl* Transaction::watched() const
{
    // a transaction of an earlier link of its attachment has no link left to cancel
    return m_att.d->lost == m_lost ? m_att.d.get() : nullptr;
}

bool Transaction::lost() const
{
    return m_tra && m_lost && *m_lost;
}

void Transaction::fail(const Error& e)
{
    if (m_att.d->lost == m_lost)
        m_att.d->noteFailure(e);
    if (e.isConnectionLost() || lost())
        m_tra.drop();
    raise(e);
}

void Transaction::failIfLost()
{
    if (!lost())
        return;
    m_tra.drop();
    throw EConnectionLost(QStringLiteral("Połączenie z bazą danych zostało zerwane: transakcja wycofana przez serwer"),
                          {isc_lost_db_connection});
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
    if (m_att.d->isLost())
        throw EConnectionLost(QStringLiteral("Połączenie z bazą danych zostało zerwane"), {isc_lost_db_connection});
    Status s;
    XpbHandle tpb(util()->getXpbBuilder(&s, IXpbBuilder::TPB, nullptr, 0));
    check(s);
    tpb->insertTag(&s, isc_tpb_read_committed);
    tpb->insertTag(&s, isc_tpb_rec_version);
    tpb->insertTag(&s, isc_tpb_nowait);
    tpb->insertTag(&s, m_readOnly ? isc_tpb_read : isc_tpb_write);
    check(s);
    CallWatch watch(m_att.d.get());
    ITransaction* tra = m_att.d->att->startTransaction(&s, tpb->getBufferLength(&s), tpb->getBuffer(&s));
    if (watch.failed(s)) {
        if (tra && !s.failed())
            tra->release(); // started past the bound: it goes with its link
        const Error e = watch.error(s);
        m_att.d->noteFailure(e);
        raise(e);
    }
    m_tra.reset(tra);
    m_lost = m_att.d->lost;
}

void Transaction::guardCommit()
{
    failIfLost();
    if (m_endHook)
        m_endHook(true);
    failIfLost();
    if (!m_readOnly && m_att.d->lost == m_lost && m_att.d->commitGuard)
        m_att.d->commitGuard();
}

void Transaction::commit()
{
    if (!m_tra)
        return;
    guardCommit();
    Status s;
    CallWatch watch(watched());
    m_tra->commit(&s);
    if (!s.failed())
        m_tra.forget(); // committed: the client let it go, also when the answer came past the bound
    if (watch.failed(s))
        fail(watch.error(s));
}

void Transaction::commitRetaining()
{
    if (!m_tra)
        return;
    guardCommit();
    Status s;
    CallWatch watch(watched());
    m_tra->commitRetaining(&s);
    if (watch.failed(s))
        fail(watch.error(s));
}

void Transaction::rollback()
{
    if (!m_tra)
        return;
    if (m_endHook)
        m_endHook(false);
    // the server rolled it back as the link went: no call waits on a dead link for nothing
    if (lost()) {
        m_tra.drop();
        return;
    }
    Status s;
    CallWatch watch(watched());
    m_tra->rollback(&s);
    if (watch.failed(s)) {
        // the transaction is gone with its attachment either way
        Error e = watch.error(s);
        m_att.d->noteFailure(e);
        if (s.failed())
            m_tra.drop();
        else
            m_tra.forget();
        raise(e);
    }
    m_tra.forget();
}

void Transaction::rollbackRetaining()
{
    if (!m_tra)
        return;
    if (m_endHook)
        m_endHook(false);
    if (lost()) {
        m_tra.drop();
        return;
    }
    Status s;
    CallWatch watch(watched());
    m_tra->rollbackRetaining(&s);
    if (watch.failed(s))
        fail(watch.error(s));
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
