// One console per user: a lock file decides who runs, and the first instance's local server
// hears the request of a later start to show its window.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLockFile;
class QLocalServer;

namespace platform {

// The user's runtime folder (XDG_RUNTIME_DIR or Qt's private fall-back).
QString RuntimeFolder();

class TSingleInstance {
public:
    explicit TSingleInstance(const QString& Name, const QString& Folder = RuntimeFolder());
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // True: this process holds the lock and listens. False: another instance runs; it has been
    // asked to show its window. A lock left by a dead process does not count.
    bool Start();
    // Runs in the first instance, on its event loop, for each later start.
    std::function<void()> OnShowRequest;

private:
    QString m_lockPath;
    QString m_serverPath;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace platform
