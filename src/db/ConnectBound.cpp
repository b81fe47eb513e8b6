#include "db/ConnectBound.h"
#include "db/Client.h"

#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace db {

namespace {

using Clock = std::chrono::steady_clock;

// The port of a connection string without one: the client's configuration, as the client reads it.
QByteArray defaultService()
{
    Firebird::IFirebirdConf* conf = master()->getConfigManager()->getFirebirdConf();
    QByteArray service("gds_db");
    if (!conf)
        return service;
    const unsigned portKey = conf->getKey("RemoteServicePort");
    const unsigned nameKey = conf->getKey("RemoteServiceName");
    const ISC_INT64 port = portKey != ~0u ? conf->asInteger(portKey) : 0;
    const char* name = nameKey != ~0u ? conf->asString(nameKey) : nullptr;
    if (port > 0)
        service = QByteArray::number(port);
    else if (name && *name)
        service = name;
    conf->release();
    return service;
}

// "[v6]" or "[v6]<separator>port"
bool splitBracketed(const QString& node, QChar separator, QString& host, QString& port)
{
    const int close = int(node.indexOf(QLatin1Char(']')));
    if (close < 0)
        return false;
    host = node.mid(1, close - 1);
    const QString rest = node.mid(close + 1);
    if (!rest.isEmpty() && !rest.startsWith(separator))
        return false;
    port = rest.mid(1);
    return true;
}

// "host", "host/port" or "[v6]", "[v6]/port" of the classic form
bool splitClassicNode(const QString& node, TcpEndpoint& e)
{
    QString host = node;
    QString port;
    if (node.startsWith(QLatin1Char('['))) {
        if (!splitBracketed(node, QLatin1Char('/'), host, port))
            return false;
    } else {
        const int slash = int(node.indexOf(QLatin1Char('/')));
        if (slash >= 0) {
            host = node.left(slash);
            port = node.mid(slash + 1);
        }
    }
    if (host.isEmpty() || port.contains(QLatin1Char('/')) || host.contains(QLatin1Char('\\')))
        return false;
    e.host = host.toUtf8();
    e.service = port.isEmpty() ? defaultService() : port.toUtf8();
    return true;
}

// "host", "host:port", "[v6]", "[v6]:port" or "v6" of the URL form; empty: this computer
bool splitUrlNode(const QString& node, TcpEndpoint& e)
{
    QString host = node;
    QString port;
    if (node.startsWith(QLatin1Char('['))) {
        if (!splitBracketed(node, QLatin1Char(':'), host, port))
            return false;
    } else if (node.count(QLatin1Char(':')) == 1) {
        host = node.section(QLatin1Char(':'), 0, 0);
        port = node.section(QLatin1Char(':'), 1);
    }
    e.host = host.isEmpty() ? QByteArray("localhost") : host.toUtf8();
    e.service = port.isEmpty() ? defaultService() : port.toUtf8();
    return true;
}

// One address of a lookup's answer, kept apart from getaddrinfo's own memory.
struct Address {
    int family = 0;
    int socktype = 0;
    int protocol = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
};

// getaddrinfo, which can wait on a name server far beyond the bound: on a thread of its own when
// the host is a name, and let go of when the wait ends first. The answer is copied and freed on the
// lookup's own thread: no other thread ever touches getaddrinfo's memory.
struct Lookup {
    std::mutex mutex;
    bool finished = false;
    int rc = EAI_FAIL;
    std::vector<Address> addresses;
    int done = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    ~Lookup()
    {
        if (done >= 0)
            close(done);
    }

    void run(const QByteArray& host, const QByteArray& service, const addrinfo& hints)
    {
        addrinfo* out = nullptr;
        int r = getaddrinfo(host.constData(), service.constData(), &hints, &out);
        // the client's fallback when the system does not know its service name
        if (r == EAI_SERVICE && service == "gds_db")
            r = getaddrinfo(host.constData(), "3050", &hints, &out);
        std::vector<Address> found;
        if (r == 0) {
            for (const addrinfo* a = out; a; a = a->ai_next) {
                if (a->ai_addrlen > sizeof(sockaddr_storage))
                    continue;
                Address one;
                one.family = a->ai_family;
                one.socktype = a->ai_socktype;
                one.protocol = a->ai_protocol;
                std::memcpy(&one.address, a->ai_addr, a->ai_addrlen);
                one.length = a->ai_addrlen;
                found.push_back(one);
            }
            freeaddrinfo(out);
        }
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        rc = r;
        addresses = std::move(found);
        const eventfd_t one = 1;
        [[maybe_unused]] const int written = eventfd_write(done, one);
    }
};

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 60000));
}

// Waits until fd is ready for events, the deadline passes or wake is readable.
Reach waitFor(int fd, short events, Clock::time_point deadline, int wake)
{
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        const int left = msLeft(deadline);
        const int n = poll(fds, wake >= 0 ? 2 : 1, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Reach::Failed;
        }
        if (wake >= 0 && fds[1].revents != 0)
            return Reach::Woken;
        if (fds[0].revents != 0)
            return Reach::Answered;
        if (left == 0 || msLeft(deadline) == 0)
            return Reach::TimedOut;
    }
}

Reach tryAddress(const Address& a, Clock::time_point deadline, int wake)
{
    const int fd = socket(a.family, a.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.protocol);
    if (fd < 0)
        return Reach::Failed;
    Reach r = Reach::Answered;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) {
        if (errno != EINPROGRESS) {
            r = Reach::Failed;
        } else {
            r = waitFor(fd, POLLOUT, deadline, wake);
            int error = 0;
            socklen_t len = sizeof error;
            if (r == Reach::Answered && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0))
                r = Reach::Failed;
        }
    }
    close(fd);
    return r;
}

} // namespace

TcpEndpoint TcpEndpointOf(const QString& database)
{
    TcpEndpoint e;
    const int scheme = int(database.indexOf(QLatin1String("://")));
    if (scheme > 0) {
        const QString protocol = database.left(scheme).toLower();
        if (protocol != QLatin1String("inet") && protocol != QLatin1String("inet4") &&
            protocol != QLatin1String("inet6"))
            return e;
        e.ipv4Only = protocol == QLatin1String("inet4");
        e.ipv6Only = protocol == QLatin1String("inet6");
        const QString rest = database.mid(scheme + 3);
        const int slash = int(rest.indexOf(QLatin1Char('/')));
        if (slash < 0 || !splitUrlNode(rest.left(slash), e))
            return TcpEndpoint();
        return e;
    }
    if (database.startsWith(QLatin1String("\\\\")))
        return e;
    int colon = -1;
    if (database.startsWith(QLatin1Char('['))) {
        const int close = int(database.indexOf(QLatin1Char(']')));
        colon = close < 0 ? -1 : int(database.indexOf(QLatin1Char(':'), close));
    } else {
        colon = int(database.indexOf(QLatin1Char(':')));
    }
    // no node, or nothing after it: a path of this computer
    if (colon <= 0 || colon == database.size() - 1 || !splitClassicNode(database.left(colon), e))
        return TcpEndpoint();
    return e;
}

Reach ReachServer(const TcpEndpoint& endpoint, std::chrono::steady_clock::time_point deadline, int wake)
{
    addrinfo hints{};
    hints.ai_family = endpoint.ipv4Only ? AF_INET : endpoint.ipv6Only ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_ADDRCONFIG;
    // an address is looked up at once; a name may wait on a name server
    addrinfo numeric = hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    auto lookup = std::make_shared<Lookup>();
    lookup->run(endpoint.host, endpoint.service, numeric);
    if (lookup->rc == EAI_NONAME) {
        lookup = std::make_shared<Lookup>();
        if (lookup->done < 0)
            return Reach::Failed;
        std::thread asking([lookup, endpoint, hints] { lookup->run(endpoint.host, endpoint.service, hints); });
        const Reach r = waitFor(lookup->done, POLLIN, deadline, wake);
        if (r != Reach::Answered) {
            asking.detach();
            return r;
        }
        // it has answered and only ends now: once joined, this thread alone owns the lookup
        asking.join();
    }
    std::vector<Address> addresses;
    {
        std::lock_guard<std::mutex> lock(lookup->mutex);
        if (!lookup->finished || lookup->rc != 0)
            return Reach::Failed;
        addresses = std::move(lookup->addresses);
    }
    for (const Address& a : addresses) {
        const Reach r = tryAddress(a, deadline, wake);
        if (r != Reach::Failed)
            return r;
    }
    return Reach::Failed;
}

} // namespace db
