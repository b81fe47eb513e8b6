#include "db/Attachment.h"
#include "db/CallWatch.h"
#include "db/Client.h"
#include "db/ConnectBound.h"
#include "db/StatementCache.h"
#include "db/Text.h"
#include "db/Trace.h"
#include "db/Transaction.h"
#include "db/ValueText.h"

#include <QSet>

#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A connect under way, for AbortAttachments to end: its wake descriptor becomes readable.
struct PendingConnect {
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const std::atomic_bool* kept = nullptr;
    bool woken = false; // under the registry's lock

    ~PendingConnect()
    {
        if (wake >= 0)
            close(wake);
    }
};

// The attachments of the process that are open, with whether AbortAttachments leaves each alone,
// and the connects under way, for a cancel from another thread: one leaves before it is released.
struct OpenAttachments {
    std::mutex mutex;
    std::map<IAttachment*, const std::atomic_bool*> open;
    std::set<PendingConnect*> connecting;
};

OpenAttachments& openAttachments()
{
    // never destroyed: an attachment held by a static object detaches after every static is gone
    static auto* open = new OpenAttachments;
    return *open;
}

void noteOpen(IAttachment* att, const std::atomic_bool* kept)
{
    std::lock_guard<std::mutex> lock(openAttachments().mutex);
    openAttachments().open[att] = kept;
}

void noteClosing(IAttachment* att)
{
    if (!att)
        return;
    std::lock_guard<std::mutex> lock(openAttachments().mutex);
    openAttachments().open.erase(att);
}

// A connect's registration for the time of the connect.
class ConnectUnderWay {
public:
    explicit ConnectUnderWay(const std::atomic_bool* kept)
    {
        m_pending.kept = kept;
        std::lock_guard<std::mutex> lock(openAttachments().mutex);
        openAttachments().connecting.insert(&m_pending);
    }
    ~ConnectUnderWay()
    {
        std::lock_guard<std::mutex> lock(openAttachments().mutex);
        openAttachments().connecting.erase(&m_pending);
    }
    ConnectUnderWay(const ConnectUnderWay&) = delete;
    ConnectUnderWay& operator=(const ConnectUnderWay&) = delete;

    int wake() const { return m_pending.wake; }
    bool woken() const
    {
        std::lock_guard<std::mutex> lock(openAttachments().mutex);
        return m_pending.woken;
    }

private:
    PendingConnect m_pending;
};

Error connectTimedOut(const QString& database)
{
    return Error(QStringLiteral("Brak odpowiedzi serwera bazy danych %1 na połączenie w ciągu %2 s")
                     .arg(database)
                     .arg(Attachment::ConnectTimeoutS),
                 {isc_network_error});
}

Error connectAborted(const QString& database)
{
    return Error(QStringLiteral("Przerwano łączenie z bazą danych %1").arg(database), {isc_cancelled});
}

XpbHandle makeDpb(const QString& user, const QString& password, int connectTimeoutS)
{
    Status s;
    XpbHandle dpb(util()->getXpbBuilder(&s, IXpbBuilder::DPB, nullptr, 0));
    check(s);
    dpb->insertString(&s, isc_dpb_user_name, user.toUtf8().constData());
    dpb->insertString(&s, isc_dpb_password, password.toUtf8().constData());
    dpb->insertString(&s, isc_dpb_lc_ctype, "WIN1250");
    // bounds the server's first answer once the TCP connection is up (not the TCP connect itself)
    dpb->insertInt(&s, isc_dpb_connect_timeout, connectTimeoutS);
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

namespace {

// Opens database (attaches, or creates it with the dpb's extra items) within ConnectTimeoutS, the
// TCP handshake included, unless AbortAttachments ends the connect first.
IAttachment* openBounded(AttachmentImpl& d, const QString& database, const QString& user, const QString& password,
                         bool create, const std::function<void(IXpbBuilder*)>& moreItems)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(Attachment::ConnectTimeoutS);
    ConnectUnderWay pending(&d.keptOnAbort);
    const TcpEndpoint endpoint = TcpEndpointOf(database);
    if (!endpoint.host.isEmpty()) {
        // a refusal or an unknown name is left to the client's own connect, which says why
        switch (ReachServer(endpoint, deadline, pending.wake())) {
        case Reach::Woken:
            raise(connectAborted(database));
        case Reach::TimedOut:
            raise(connectTimedOut(database));
        case Reach::Answered:
        case Reach::Failed:
            break;
        }
    }
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()).count();
    XpbHandle dpb = makeDpb(user, password, int(std::max<long long>(1, left)));
    if (moreItems)
        moreItems(dpb.get());
    Status s;
    Handle<IProvider> prov(master()->getDispatcher());
    const auto before = tcpSockets();
    const QByteArray name = database.toUtf8();
    IAttachment* att = create
                           ? prov->createDatabase(&s, name.constData(), dpb->getBufferLength(&s), dpb->getBuffer(&s))
                           : prov->attachDatabase(&s, name.constData(), dpb->getBufferLength(&s), dpb->getBuffer(&s));
    if (pending.woken()) {
        // the stop came while the server answered: what it opened goes at once
        AttachmentHandle opened(att);
        raise(connectAborted(database));
    }
    if (s.failed() && Clock::now() >= deadline)
        raise(connectTimedOut(database));
    check(s);
    boundWaits(before);
    return att;
}

} // namespace

void Attachment::connect(const QString& database, const QString& user, const QString& password)
{
    detach();
    IAttachment* att = openBounded(*d, database, user, password, false, {});
    d->lost = std::make_shared<std::atomic_bool>(false);
    d->att.reset(att);
    noteOpen(att, &d->keptOnAbort);
    d->database = database;
}

void Attachment::create(const QString& database, const QString& user, const QString& password,
                        const QString& defaultCharset, int pageSize)
{
    detach();
    IAttachment* att = openBounded(*d, database, user, password, true, [&](IXpbBuilder* dpb) {
        Status s;
        dpb->insertInt(&s, isc_dpb_page_size, pageSize);
        dpb->insertInt(&s, isc_dpb_sql_dialect, 3);
        if (!defaultCharset.isEmpty())
            dpb->insertString(&s, isc_dpb_set_db_charset, defaultCharset.toUtf8().constData());
        check(s);
    });
    d->lost = std::make_shared<std::atomic_bool>(false);
    d->att.reset(att);
    noteOpen(att, &d->keptOnAbort);
    d->database = database;
}

void Attachment::setKeptOnAbort(bool kept)
{
    d->keptOnAbort = kept;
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
        noteOpen(d->att.get(), &d->keptOnAbort);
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
    for (const auto& [att, kept] : openAttachments().open) {
        if (*kept)
            continue;
        Status s;
        // closes this side of the link; one already gone has nothing more to close
        att->cancelOperation(&s, fb_cancel_abort);
    }
    for (PendingConnect* c : openAttachments().connecting) {
        if (*c->kept || c->woken)
            continue;
        c->woken = true;
        const eventfd_t one = 1;
        [[maybe_unused]] const int written = eventfd_write(c->wake, one);
    }
}

void KeepAttachmentsOnStopSignals()
{
    ISC_STATUS_ARRAY status = {};
    if (fb_shutdown_callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr) != 0)
        throw Error(QStringLiteral("fb_shutdown_callback failed"));
}

} // namespace db
