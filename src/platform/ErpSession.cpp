/*
 * Talks to the ERP program over a local socket. Each call opens its own connection, and ErpRunning
 * merely probes it. ErpRequest refuses a peer whose uid differs from the process's real uid,
 * writes one line, reads until a line end, and parses the first line as a number.
 */
#include "platform/ErpSession.h"

#include "platform/SingleInstance.h"
#include "platform/SystemdUnits.h"

#include <QLocalSocket>

#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

long long SocketPeerUid(qintptr Socket)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    // On failure it returns -1, which never equals a uid, so the request is refused.
    if (getsockopt(static_cast<int>(Socket), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return -1;
    return static_cast<long long>(cred.uid);
}

bool Connect(const TErpLink& Link, QLocalSocket& Socket)
{
    Socket.connectToServer(ErpSocketPath(Link));
    return Socket.waitForConnected(Link.TimeoutMs);
}

} // namespace

QString ErpSocketPath(const TErpLink& Link)
{
    if (!Link.SocketPath.isEmpty())
        return Link.SocketPath;
    return RuntimeFolder() + QStringLiteral("/Program DURAZOVA - TARNIVEX");
}

bool ErpRunning(const TErpLink& Link)
{
    QLocalSocket socket;
    const bool ok = Connect(Link, socket);
    // The connection only proves that something listens; it is dropped at once.
    socket.abort();
    return ok;
}

long long ErpRequest(const TErpLink& Link, const QString& Request)
{
    QLocalSocket socket;
    if (!Connect(Link, socket))
        throw PlatformError(QStringLiteral("ERP program not running"));
    // A PeerUid set on the link replaces the kernel query.
    const long long uid =
        Link.PeerUid ? Link.PeerUid(socket.socketDescriptor()) : SocketPeerUid(socket.socketDescriptor());
    if (uid != static_cast<long long>(getuid()))
        throw PlatformError(QStringLiteral("ERP program socket of another user"));
    socket.write(Request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(Link.TimeoutMs))
        throw PlatformError(QStringLiteral("ERP program did not take the request"));
    QByteArray answer;
    // A timeout is accepted only when the peer has closed after sending something; data with no
    // line end is then taken whole.
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(Link.TimeoutMs)) {
            answer += socket.readAll();
            if (socket.state() != QLocalSocket::ConnectedState && !answer.isEmpty())
                break; // answered and closed without a line end
            throw PlatformError(QStringLiteral("ERP program did not answer"));
        }
        answer += socket.readAll();
    }
    socket.abort();
    bool ok = false;
    const qsizetype end = answer.indexOf('\n');
    // For example, " 42 \n" yields 42; anything after the first line end is ignored.
    const long long value = (end < 0 ? answer : answer.left(end)).trimmed().toLongLong(&ok);
    if (!ok)
        throw PlatformError(QStringLiteral("ERP program's answer is not a number"));
    return value;
}

} // namespace platform
