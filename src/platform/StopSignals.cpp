/*
 * Delivers the stop signals SIGTERM, SIGINT and SIGHUP through a signalfd on a thread of its own.
 * BlockStopSignals must run first so the signals queue for the descriptor instead of taking their
 * default action. The watch thread polls the signalfd and an eventfd and hands each signal number
 * to the callback on that thread. The destructor writes the eventfd to end the loop, joins the
 * thread and then closes both descriptors.
 */
#include "platform/StopSignals.h"

#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void BlockStopSignals()
{
    const sigset_t set = StopSignals();
    // Threads inherit the mask, so calling this before other threads start keeps them all from
    // taking these signals.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

QString SignalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(signal);
    }
}

TStopSignalWatch::TStopSignalWatch(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal))
{
    const sigset_t set = StopSignals();
    // Passing -1 creates a new descriptor; it reports only signals that are blocked.
    m_signals = signalfd(-1, &set, SFD_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC);
    if (m_signals < 0 || m_wake < 0) {
        if (m_signals >= 0)
            close(m_signals);
        if (m_wake >= 0)
            close(m_wake);
        throw std::runtime_error("signalfd/eventfd failed");
    }
    // The thread starts only after both descriptors are valid.
    m_thread = std::thread([this] { Watch(); });
}

TStopSignalWatch::~TStopSignalWatch()
{
    // Waking the thread and joining it before the descriptors close means the thread never polls a
    // closed descriptor.
    const eventfd_t one = 1;
    [[maybe_unused]] const int written = eventfd_write(m_wake, one);
    m_thread.join();
    close(m_signals);
    close(m_wake);
}

void TStopSignalWatch::Watch()
{
    for (;;) {
        pollfd fds[2] = {{m_signals, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // An interrupted poll is retried; any other error ends the thread without reporting.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake request wins even when a signal is pending at the same time.
        if (fds[1].revents != 0)
            return;
        signalfd_siginfo info{};
        // A short or failed read is skipped, and the loop polls again.
        if (read(m_signals, &info, sizeof info) == ssize_t(sizeof info))
            m_onSignal(int(info.ssi_signo));
    }
}

} // namespace platform
