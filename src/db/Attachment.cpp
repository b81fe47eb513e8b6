#include "db/Attachment.h"
#include "db/CallWatch.h"
#include "db/Client.h"
#include "db/StatementCache.h"
#include "db/Text.h"
#include "db/Trace.h"
#include "db/Transaction.h"
#include "db/ValueText.h"

#include <QSet>

#include <mutex>
#include <set>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

using namespace Firebird;

namespace db {

namespace {

// The TCP sockets of the process, as descriptor and inode.
QSet<QPair<int, quint64>> tcpSockets()
{
    QSet<QPair<int, quint64>> out;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return out;
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != 0 || fd == dirfd(dir))
            continue;
        struct stat st {};
        int type = 0;
        socklen_t len = sizeof type;
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode) ||
            getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM)
            continue;
        sockaddr_storage addr{};
        socklen_t addrLen = sizeof addr;
        if (getsockname(int(fd), reinterpret_cast<sockaddr*>(&addr), &addrLen) != 0 ||
            (addr.ss_family != AF_INET && addr.ss_family != AF_INET6))
            continue;
        out.insert({int(fd), quint64(st.st_ino)});
    }
    closedir(dir);
    return out;
}

// The client leaves its sockets to the system's keepalive (hours): a link that dies without a
// word (a firewall's or NAT's cut, a host gone) would keep a call waiting for ever. These bound
// it: an idle link is probed after KeepIdleS and given up after KeepCount unanswered probes,
// and data the server does not acknowledge within UserTimeoutMs fails the call.
void boundWaits(const QSet<QPair<int, quint64>>& before)
{
    for (const auto& sock : tcpSockets()) {
        if (before.contains(sock))
            continue;
        const int fd = sock.first;
        const int on = 1;
        const int idle = Attachment::KeepIdleS;
        const int interval = Attachment::KeepIntervalS;
        const int count = Attachment::KeepCount;
        const unsigned timeout = Attachment::UserTimeoutMs;
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
        setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
    }
}

// The attachments of the process that are open, for a cancel from another thread: one leaves
// the set before it is released.
struct OpenAttachments {
    std::mutex mutex;
    std::set<IAttachment*> set;
};

OpenAttachments& openAttachments()
{
    // never destroyed: an attachment held by a static object detaches after every static is gone
    static auto* open = new OpenAttachments;
    return *open;
}

void noteOpen(IAttachment* att)
{
    std::lock_guard<std::mutex> lock(openAttachments().mutex);
    openAttachments().set.insert(att);
}

void noteClosing(IAttachment* att)
{
    if (!att)
        return;
    std::lock_guard<std::mutex> lock(openAttachments().mutex);
    openAttachments().set.erase(att);
}

XpbHandle makeDpb(const QString& user, const QString& password)
{
    Status s;
    XpbHandle dpb(util()->getXpbBuilder(&s, IXpbBuilder::DPB, nullptr, 0));
    check(s);
    dpb->insertString(&s, isc_dpb_user_name, user.toUtf8().constData());
    dpb->insertString(&s, isc_dpb_password, password.toUtf8().constData());
    dpb->insertString(&s, isc_dpb_lc_ctype, "WIN1250");
    // bounds the link's setup (its TCP connect and the server's first answer), which the system
    // would otherwise try for minutes on a silent network
    dpb->insertInt(&s, isc_dpb_connect_timeout, Attachment::ConnectTimeoutS);
    check(s);
    return dpb;
}

} // namespace

Attachment::Attachment() : d(std::make_unique<AttachmentImpl>())
{
    registerValueConverters();
}

Attachment::~Attachment()
{
    try {
        detach();
    } catch (...) {
        // a destructor must not throw; a link the server already dropped leaves nothing to free
        TraceError("db::Attachment::~Attachment");
    }
}

void Attachment::connect(const QString& database, const QString& user, const QString& password)
{
    detach();
    XpbHandle dpb = makeDpb(user, password);
    Status s;
    Handle<IProvider> prov(master()->getDispatcher());
    const auto before = tcpSockets();
    IAttachment* att =
        prov->attachDatabase(&s, database.toUtf8().constData(), dpb->getBufferLength(&s), dpb->getBuffer(&s));
    check(s);
    boundWaits(before);
    d->lost = std::make_shared<std::atomic_bool>(false);
    d->att.reset(att);
    noteOpen(att);
    d->database = database;
}

void Attachment::create(const QString& database, const QString& user, const QString& password,
                        const QString& defaultCharset, int pageSize)
{
    detach();
    XpbHandle dpb = makeDpb(user, password);
    Status s;
    dpb->insertInt(&s, isc_dpb_page_size, pageSize);
    dpb->insertInt(&s, isc_dpb_sql_dialect, 3);
    if (!defaultCharset.isEmpty())
        dpb->insertString(&s, isc_dpb_set_db_charset, defaultCharset.toUtf8().constData());
    check(s);
    Handle<IProvider> prov(master()->getDispatcher());
    const auto before = tcpSockets();
    IAttachment* att =
        prov->createDatabase(&s, database.toUtf8().constData(), dpb->getBufferLength(&s), dpb->getBuffer(&s));
    check(s);
    boundWaits(before);
    d->lost = std::make_shared<std::atomic_bool>(false);
    d->att.reset(att);
    noteOpen(att);
    d->database = database;
}

void Attachment::detach()
{
    if (!d->att)
        return;
    noteClosing(d->att.get());
    if (d->isLost()) {
        d->cache.clear();
        d->att.reset(); // closed on this side: the call fails at once and the handle lets it go
        return;
    }
    Status s;
    IAttachment* att = d->att.get();
    // the watchdog may cancel it while the detach lets it go
    att->addRef();
    {
        CallWatch watch(d.get());
        // freeing the statements is a call too
        d->cache.clear();
        att->detach(&s);
        watch.finish();
    }
    if (s.failed())
        d->att.drop(); // a broken link: let go all the same
    else
        d->att.forget();
    att->release();
}

void Attachment::dropDatabase()
{
    if (!d->att)
        return;
    d->cache.clear();
    noteClosing(d->att.get());
    Status s;
    d->att->dropDatabase(&s);
    if (s.failed())
        noteOpen(d->att.get());
    check(s);
    d->att.forget();
}

bool Attachment::isConnected() const
{
    return bool(d->att);
}

bool Attachment::isLost() const
{
    return d->att && d->isLost();
}

void Attachment::setCommitGuard(std::function<void()> guard)
{
    d->commitGuard = std::move(guard);
}

void AttachmentImpl::noteFailure(const Error& e) noexcept
{
    if (!e.isConnectionLost() || !att || lost->exchange(true))
        return;
    // closes this side of the link at once: a call made on it later fails instead of waiting
    Status s;
    att->cancelOperation(&s, fb_cancel_abort);
}

const QString& Attachment::database() const
{
    return d->database;
}

void Attachment::ping()
{
    if (!d->att)
        throw Error(QStringLiteral("Brak połączenia z bazą danych"));
    if (d->isLost())
        raise(Error(QStringLiteral("Połączenie z bazą danych zostało zerwane"), {isc_lost_db_connection}));
    Status s;
    CallWatch watch(d.get());
    d->att->ping(&s);
    if (watch.failed(s)) {
        Error e = watch.error(s);
        d->noteFailure(e);
        raise(e);
    }
}

void Attachment::executeImmediate(Transaction& tr, const QString& sql)
{
    if (!d->att)
        throw Error(QStringLiteral("Brak połączenia z bazą danych"));
    tr.start();
    Status s;
    CallWatch watch(d.get());
    d->att->execute(&s, tr.handle(), 0, toWire(sql).constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
    if (watch.failed(s)) {
        Error e = watch.error(s);
        e.setStatement(sql, {});
        d->noteFailure(e);
        raise(e);
    }
}

int Attachment::cachedStatementCount() const
{
    return d->cache.count();
}

void Attachment::clearStatementCache()
{
    d->cache.clearIdle();
}

namespace {

int refuseSignalShutdown(const int Reason, const int, void*)
{
    return Reason == fb_shutrsn_signal ? 1 : 0;
}

} // namespace

void AbortAttachments()
{
    std::lock_guard<std::mutex> lock(openAttachments().mutex);
    for (IAttachment* att : openAttachments().set) {
        Status s;
        // closes this side of the link; one already gone has nothing more to close
        att->cancelOperation(&s, fb_cancel_abort);
    }
}

void KeepAttachmentsOnStopSignals()
{
    ISC_STATUS_ARRAY status = {};
    if (fb_shutdown_callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr) != 0)
        throw Error(QStringLiteral("fb_shutdown_callback failed"));
}

} // namespace db
