/*
 * Builds the silent port from two sockets. One is a listener on a free loopback port with a
 * backlog of 0. The other is a non-blocking client whose completed connect fills that backlog and
 * is never accepted. While both stay open, later connects to the port get no answer to their SYN.
 * connectsWaiting counts those pending connects by scanning /proc/net/tcp.
 */
#include "support/SilentPort.h"

#include <QFile>
#include <QStringList>

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

SilentPort::SilentPort()
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port is left at 0, so bind picks a free one, which getsockname then reads back into a.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // a backlog of 0 queues one connection; the SYNs after it are dropped while it stays
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listen, 0) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("SilentPort: no listening socket");
    m_port = ntohs(a.sin_port);
    // The socket is non-blocking, so connect returns at once while in progress, and the poll below
    // waits up to ten seconds for it to finish.
    const int queued = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    m_queued.push_back(queued);
    connect(queued, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd p{queued, POLLOUT, 0};
    int error = 0;
    socklen_t errorLen = sizeof error;
    // POLLOUT with SO_ERROR 0 means the handshake completed, so the connection sits in the accept
    // queue.
    if (poll(&p, 1, 10000) != 1 || getsockopt(queued, SOL_SOCKET, SO_ERROR, &error, &errorLen) != 0 || error != 0)
        throw std::runtime_error("SilentPort: the queue did not fill");
}

SilentPort::~SilentPort()
{
    for (int fd : m_queued)
        close(fd);
    close(m_listen);
}

QString SilentPort::host() const
{
    return QStringLiteral("127.0.0.1/%1").arg(m_port);
}

int SilentPort::connectsWaiting() const
{
    // /proc/net/tcp: "sl local rem st ...", addresses as hex ip:port, state 02 SYN_SENT
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // /proc/net/tcp shows ports as four upper-case hex digits; port 40000, for example, is matched
    // as ":9C40" at the end of the remote address.
    const QString remote = QStringLiteral(":%1").arg(m_port, 4, 16, QLatin1Char('0')).toUpper();
    int n = 0;
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList cells = line.simplified().split(QLatin1Char(' '));
        // cells[2] is the remote address and cells[3] the state. The queued connection is
        // established, not 02, so it is not counted.
        if (cells.size() > 3 && cells[2].endsWith(remote) && cells[3] == QLatin1String("02"))
            ++n;
    }
    return n;
}

} // namespace testsupport
