#include "platform/KillTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kProc = QStringLiteral("/proc/");

QString readLink(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink(name.constData(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return QString();
    return QFile::decodeName(QByteArray(buffer.data(), static_cast<qsizetype>(n)));
}

// A zombie has ended; only its parent's wait is missing.
bool running(pid_t pid)
{
    QFile stat(kProc + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size())
        return false;
    const char state = text.at(close + 2);
    return state != 'Z' && state != 'X';
}

// Waits until none of pids runs or Limit has passed; the ones still running.
std::vector<pid_t> waitForEnd(std::vector<pid_t> pids, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::erase_if(pids, [](pid_t p) { return !running(p); });
        if (pids.empty() || std::chrono::steady_clock::now() >= deadline)
            return pids;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// SIGTERM to each, SIGKILL to those still running after Grace; the ones refused or still running.
std::vector<pid_t> endProcesses(const std::vector<pid_t>& pids, std::chrono::milliseconds grace)
{
    std::vector<pid_t> signalled;
    std::vector<pid_t> failed;
    for (pid_t pid : pids) {
        if (::kill(pid, SIGTERM) == 0)
            signalled.push_back(pid);
        else if (errno != ESRCH) // gone already counts as ended
            failed.push_back(pid);
    }
    std::vector<pid_t> stubborn = waitForEnd(signalled, grace);
    for (pid_t pid : stubborn)
        ::kill(pid, SIGKILL);
    stubborn = waitForEnd(stubborn, std::chrono::seconds(1));
    failed.insert(failed.end(), stubborn.begin(), stubborn.end());
    return failed;
}

// The processes other than this one whose /proc entry passes the test.
std::vector<pid_t> processesWhere(const std::function<bool(const QString& entry)>& test)
{
    std::vector<pid_t> found;
    const QStringList entries = QDir(kProc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number && pid > 0 && pid != ::getpid() && test(entry))
            found.push_back(pid);
    }
    return found;
}

} // namespace

int KillTask(const QString& Path, std::chrono::milliseconds Grace)
{
    const QString program = QFileInfo(Path).canonicalFilePath();
    if (program.isEmpty())
        return 0;
    const uid_t me = ::geteuid();
    const std::vector<pid_t> matched = processesWhere([&](const QString& entry) {
        QString exe = readLink(kProc + entry + QStringLiteral("/exe"));
        // a run of a program replaced meanwhile is still a run of this installation
        const QString deleted = QStringLiteral(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        if (exe != program)
            return false;
        struct stat info = {};
        return me == 0 || (::stat(QFile::encodeName(kProc + entry).constData(), &info) == 0 && info.st_uid == me);
    });
    endProcesses(matched, Grace);
    return int(matched.size());
}

} // namespace platform
