/*
 * Holds the client library's master and util interfaces, each fetched once on first use, turns a
 * failed status into an Error with its codes and SQL code, and gives each handle kind its closing
 * call, which falls back to a plain release when the close fails.
 */
#include "db/Client.h"
#include "db/Text.h"

#include <cstring>

using namespace Firebird;

namespace db {

IMaster* master()
{
    // A function-local static is initialized once, even under concurrent first calls, and lives
    // for the rest of the process.
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* util()
{
    static IUtil* u = master()->getUtilInterface();
    return u;
}

Error errorFromStatus(IStatus* s)
{
    char buf[4096];
    util()->formatStatus(buf, sizeof buf, s);
    QList<qint64> codes;
    const intptr_t* v = s->getErrors();
    const intptr_t* walk = v;
    // The status vector is tag-value pairs ending in isc_arg_end; only isc_arg_gds values are kept
    // as codes, and an isc_arg_cstring tag is followed by a length and a pointer, so it spans
    // three slots.
    while (walk && *walk != isc_arg_end) {
        switch (walk[0]) {
        case isc_arg_gds:
            codes << walk[1];
            walk += 2;
            break;
        case isc_arg_cstring:
            walk += 3;
            break;
        default:
            walk += 2;
            break;
        }
    }
    // A status without a vector gives SQL code 0.
    int sqlCode = v ? isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(v)) : 0;
    QString text = fromWire(buf, qsizetype(std::strlen(buf)));
    return Error(text, codes, sqlCode);
}

void check(Status& s)
{
    if (s.failed())
        raise(errorFromStatus(s.raw()));
}

namespace {

// The closing call gives the reference back only when it succeeds.
template <typename T, typename Close>
void closeOrRelease(T* p, Close close) noexcept
{
    Status s;
    // E.g. a detach on a broken link fails and leaves the reference held, so release() gives it
    // back instead.
    close(p, &s);
    if (s.failed())
        p->release();
}

} // namespace

void DetachEnd::end(IAttachment* att) noexcept
{
    closeOrRelease(att, [](IAttachment* a, CheckStatusWrapper* st) { a->detach(st); });
}

void RollbackEnd::end(ITransaction* tra) noexcept
{
    closeOrRelease(tra, [](ITransaction* t, CheckStatusWrapper* st) { t->rollback(st); });
}

void FreeEnd::end(IStatement* stmt) noexcept
{
    closeOrRelease(stmt, [](IStatement* s, CheckStatusWrapper* st) { s->free(st); });
}

void CloseEnd::end(IResultSet* cursor) noexcept
{
    closeOrRelease(cursor, [](IResultSet* c, CheckStatusWrapper* st) { c->close(st); });
}

void CancelEnd::end(IBlob* blob) noexcept
{
    closeOrRelease(blob, [](IBlob* b, CheckStatusWrapper* st) { b->cancel(st); });
}

} // namespace db
