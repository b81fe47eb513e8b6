/*
 * Keeps one running instance per name and folder. The lock file decides which instance runs. The
 * winner listens on a local server next to the lock, and a later start that loses the lock
 * connects, sends a show request and reports false.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace platform {

namespace {
const QByteArray ShowRequest = "show\n";
constexpr int RequestTimeoutMs = 2000;
} // namespace

QString RuntimeFolder()
{
    // When Qt has no runtime location, the temporary folder is used instead.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

TSingleInstance::TSingleInstance(const QString& Name, const QString& Folder)
    : m_lockPath(Folder + QLatin1Char('/') + Name + QStringLiteral(".lock")),
      m_serverPath(Folder + QLatin1Char('/') + Name)
{
}

// Closing the server removes its socket; the QLockFile destructor releases the lock.
TSingleInstance::~TSingleInstance()
{
    if (m_server)
        m_server->close();
}

bool TSingleInstance::Start()
{
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // never stale by age: only a dead owner frees it
    m_lock->setStaleLockTime(0);
    // A timeout of 0 tries once without waiting.
    if (!m_lock->tryLock(0)) {
        QLocalSocket socket;
        socket.connectToServer(m_serverPath);
        // If the first instance does not answer within 2 seconds, the request is dropped and false
        // is still returned.
        if (socket.waitForConnected(RequestTimeoutMs)) {
            socket.write(ShowRequest);
            socket.waitForBytesWritten(RequestTimeoutMs);
            socket.disconnectFromServer();
        }
        return false;
    }
    m_server = std::make_unique<QLocalServer>();
    // Access to the socket is limited to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverPath); // left by a dead instance
    m_server->listen(m_serverPath);
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // Only whole lines count, and only an exact "show\n" line calls OnShowRequest; any
                // other line is read and ignored.
                while (socket->canReadLine()) {
                    if (socket->readLine() == ShowRequest && OnShowRequest)
                        OnShowRequest();
                }
            });
        }
    });
    return true;
}

} // namespace platform
