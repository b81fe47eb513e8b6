/*
 * Relays TCP connections from a free loopback port to a server port on loopback, using one
 * background thread that owns every socket and all link state. Public methods never touch that
 * state directly. Each one posts a closure through call(), which queues it under the mutex, writes
 * a byte to the wake pipe and waits until loop() has run it between poll rounds. loop() polls the
 * pipe, the listener and both sides of each link, copies data through per-direction buffers, and
 * drops a link once either side ends or fails.
 */
#include "support/TcpProxy.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

// non-blocking, and every piece sent at once: the protocol is question and answer, and a relay
// that holds small pieces back makes each answer wait for a delayed acknowledgement
void prepareSocket(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// One relayed connection: the program's side and the server's, and what each still has to get.
struct Link {
    int client = -1;
    int server = -1;
    QByteArray toClient;
    QByteArray toServer;
};

} // namespace

struct TcpProxy::Impl {
    // The constructor overwrites this before the thread starts.
    int serverPort = 3050;
    int listener = -1;
    int port = 0;
    // loop() reads wake[0] and call() writes wake[1]; a pending byte makes poll return so that
    // queued commands run without delay.
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> refusing{false};
    bool frozen = false;
    // frozen and swallowing are plain bools because they are only read and written on the relay
    // thread, through call().
    bool swallowing = false;
    std::list<Link> links;
    std::vector<int> swallowed; // accepted, never answered

    std::mutex mutex;
    // Each queued closure is paired with the promise that its caller waits on.
    std::vector<std::pair<std::function<void()>, std::promise<void>>> commands;

    // Runs f on the relay's thread and waits for it.
    void call(std::function<void()> f)
    {
        std::future<void> done;
        {
            std::lock_guard<std::mutex> g(mutex);
            commands.emplace_back(std::move(f), std::promise<void>());
            // The future is taken under the lock, before the wake byte is written, so the loop
            // cannot run and discard the entry first.
            done = commands.back().second.get_future();
        }
        const char byte = 1;
        (void)!::write(wake[1], &byte, 1);
        done.wait();
    }

    void runCommands()
    {
        char buf[64];
        // Drains every wake byte (the read end is non-blocking), so one round handles all queued
        // commands and the pipe does not stay readable.
        while (::read(wake[0], buf, sizeof buf) > 0) {
        }
        std::vector<std::pair<std::function<void()>, std::promise<void>>> todo;
        {
            std::lock_guard<std::mutex> g(mutex);
            // Swapping under the lock and running the commands outside it lets call() queue more
            // meanwhile; those run after the next wake.
            todo.swap(commands);
        }
        for (auto& [f, p] : todo) {
            f();
            p.set_value();
        }
    }

    static void close(Link& l)
    {
        if (l.client >= 0)
            ::close(l.client);
        if (l.server >= 0)
            ::close(l.server);
        // Marks both ends closed, so a second close of the same link does nothing.
        l.client = l.server = -1;
    }

    void closeAll()
    {
        for (Link& l : links)
            close(l);
        links.clear();
        for (int fd : swallowed)
            ::close(fd);
        swallowed.clear();
    }

    void acceptOne()
    {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        // Refusing is checked first and closes the new connection at once. Frozen or swallowing
        // keeps it open but never connects it onward, so the client sees a connection that never
        // answers.
        if (refusing) {
            ::close(fd);
            return;
        }
        if (frozen || swallowing) {
            swallowed.push_back(fd);
            return;
        }
        // The server connect blocks, and it happens before either socket turns non-blocking; if
        // the server does not accept, the client's connection is closed.
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in to = loopback(serverPort);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            if (server >= 0)
                ::close(server);
            ::close(fd);
            return;
        }
        prepareSocket(fd);
        prepareSocket(server);
        links.push_back(Link{fd, server, {}, {}});
    }

    // false when the link has ended
    static bool pump(int from, QByteArray& pending)
    {
        char buf[65536];
        const ssize_t n = ::recv(from, buf, sizeof buf, 0);
        // recv returning 0 is an orderly end; an error ends the link unless it only means try
        // again later.
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        pending.append(buf, n);
        return true;
    }

    static bool flush(int to, QByteArray& pending)
    {
        while (!pending.isEmpty()) {
            // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising
            // SIGPIPE in the test process.
            const ssize_t n = ::send(to, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL);
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            // A short send keeps the rest for a later round; 100 bytes with 60 sent leave 40
            // pending.
            pending.remove(0, n);
        }
        return true;
    }

    void loop()
    {
        while (!stop) {
            std::vector<pollfd> fds;
            fds.push_back({wake[0], POLLIN, 0});
            fds.push_back({listener, POLLIN, 0});
            for (const Link& l : links) {
                // a side is read only when what it sent before has gone on; frozen, none is
                // read or written (an end still shows)
                const short toClient = frozen ? 0 : short(l.toClient.isEmpty() ? 0 : POLLOUT);
                const short toServer = frozen ? 0 : short(l.toServer.isEmpty() ? 0 : POLLOUT);
                const short fromClient = frozen ? 0 : short(l.toServer.isEmpty() ? POLLIN : 0);
                const short fromServer = frozen ? 0 : short(l.toClient.isEmpty() ? POLLIN : 0);
                fds.push_back({l.client, short(fromClient | toClient), 0});
                fds.push_back({l.server, short(fromServer | toServer), 0});
            }
            // No timeout: only socket activity or a wake byte ends the wait.
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            // Link entries start at index 2, two per link in list order, and the loop header
            // advances i by two for erased links as well, keeping fds and links aligned.
            size_t i = 2;
            for (auto it = links.begin(); it != links.end(); i += 2) {
                Link& l = *it;
                const short c = fds[i].revents;
                const short s = fds[i + 1].revents;
                bool alive = true;
                if (frozen) {
                    // a side that ended ends its link; nothing is relayed
                    alive = !((c | s) & (POLLHUP | POLLERR));
                } else if (c & (POLLIN | POLLHUP | POLLERR))
                    alive = pump(l.client, l.toServer) && alive;
                if (!frozen && (s & (POLLIN | POLLHUP | POLLERR)))
                    alive = pump(l.server, l.toClient) && alive;
                if (!frozen)
                    alive = alive && flush(l.server, l.toServer) && flush(l.client, l.toClient);
                if (!alive) {
                    close(l);
                    it = links.erase(it);
                } else {
                    ++it;
                }
            }
            // Accepting and running commands come after the link pass, because both can change
            // links, which the fds built above would no longer match.
            if (fds[1].revents & POLLIN)
                acceptOne();
            if (fds[0].revents & POLLIN)
                runCommands();
        }
        // Once stopped, every relayed and swallowed socket is closed on this thread, before join
        // returns.
        closeAll();
    }
};

TcpProxy::TcpProxy(int serverPort) : d(std::make_unique<Impl>())
{
    d->serverPort = serverPort;
    d->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(d->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a = loopback(0);
    if (d->listener < 0 || ::bind(d->listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(d->listener, 64) != 0)
        throw std::runtime_error("the relay cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&a), &len);
    d->port = ntohs(a.sin_port);
    // The pipe must exist before the thread starts, since loop() polls wake[0] from its first
    // round.
    if (::pipe(d->wake) != 0)
        throw std::runtime_error("the relay cannot make its pipe");
    ::fcntl(d->wake[0], F_SETFL, O_NONBLOCK);
    ::fcntl(d->listener, F_SETFL, O_NONBLOCK);
    // The thread starts only after every field is set; it reaches Impl through this.
    d->thread = std::thread([this] { d->loop(); });
}

TcpProxy::~TcpProxy()
{
    // stop is set on the relay thread itself; call() returns once that round has run the command,
    // and join then waits for loop() to close everything.
    d->call([this] { d->stop = true; });
    d->thread.join();
    ::close(d->listener);
    ::close(d->wake[0]);
    ::close(d->wake[1]);
}

int TcpProxy::port() const
{
    return d->port;
}

QString TcpProxy::host() const
{
    // The host part ends in a colon after the port, unlike SilentPort::host.
    return QStringLiteral("127.0.0.1/%1:").arg(d->port);
}

void TcpProxy::cut()
{
    // Closes the current links and swallowed sockets but keeps the listener, so later connects are
    // relayed again.
    d->call([this] { d->closeAll(); });
}

void TcpProxy::setRefusing(bool refusing)
{
    d->call([this, refusing] { d->refusing = refusing; });
}

void TcpProxy::setFrozen(bool frozen)
{
    // Unfreezing resumes relaying on existing links; connections accepted while frozen stay
    // swallowed and never reach the server.
    d->call([this, frozen] { d->frozen = frozen; });
}

void TcpProxy::setSwallowing(bool swallowing)
{
    d->call([this, swallowing] { d->swallowing = swallowing; });
}

} // namespace testsupport
