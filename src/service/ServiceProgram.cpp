/*
 * Runs the program in one of three modes: the due check that systemd calls for a scheduled task,
 * install or uninstall of the system service, or, with no argument, the service itself. The
 * service run first sets up the day log, then a TStopWatchdog on the calling thread, the systemd
 * scheduled tasks and the process-wide scheduler, and then hands control to
 * TDurazovaSynSrv::ServiceExecute until a stop. Stop signals reach the service thread only through
 * TSignalWaiter, which checks for them or waits on them. The watchdog forwards each stop signal to
 * that thread; if the service has not ended within the grace, the watchdog calls CutServiceShort,
 * which ends the process at once.
 */
#include "service/ServiceProgram.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "engine/base/DatabaseActivity.h"
#include "platform/ScheduledTasks.h"
#include "platform/StopSignals.h"
#include "service/ServiceActivity.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>

namespace {

// Flushes after each line so the text is out even when the process later ends through std::_Exit,
// which skips flushing stdio buffers.
void say(std::FILE* to, const QString& text)
{
    std::fprintf(to, "%s\n", text.toUtf8().constData());
    std::fflush(to);
}

QString ownProgramPath()
{
    // The /proc/self/exe link gives the running binary's full path; when it cannot be read, the
    // path falls back to the executable folder joined with ServiceName.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.isEmpty() ? ExecutableFolder() + QLatin1Char('/') + ServiceName : exe;
}

bool isSwitch(const QString& arg, const char* name)
{
    // Switches match without regard to case, so "/install" counts as "/INSTALL".
    return arg.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The process ends with the error, whether the day log could be written or not.
int endsProcess(const QString& error)
{
    // Closes every database first, as the normal end does, then prints the error to stderr and
    // gives exit code 1.
    CloseAllDatabases();
    say(stderr, error);
    return 1;
}

} // namespace

TStopWatchdog::TStopWatchdog(pthread_t serviceThread, std::chrono::milliseconds grace, std::function<void()> cutShort)
    : m_service(serviceThread), m_grace(grace), m_cutShort(std::move(cutShort))
{
    // the watch is born with its signals blocked: one sent before it runs waits for it
    sigset_t set = platform::StopSignals();
    sigaddset(&set, SIGUSR2);
    sigset_t old;
    // The mask is changed only around the thread's creation so the new thread inherits it; the
    // caller's own mask is restored on the next line.
    pthread_sigmask(SIG_BLOCK, &set, &old);
    m_thread = std::thread([this] { Watch(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TStopWatchdog::~TStopWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_done is set under the mutex so that a Watch already waiting out the grace sees it
        // through its predicate and returns instead of cutting the process short.
        m_done = true;
    }
    m_ended.notify_all();
    // wakes the watch from its wait for a signal; stays pending if it is not there yet
    pthread_kill(m_thread.native_handle(), SIGUSR2);
    // The join comes after the wake-up because a Watch still in sigwait would otherwise never
    // return.
    m_thread.join();
}

void TStopWatchdog::Watch()
{
    sigset_t set = platform::StopSignals();
    sigaddset(&set, SIGUSR2);
    int sig = 0;
    // A failed sigwait, or the destructor's SIGUSR2, ends the watch without any stop being
    // forwarded.
    if (sigwait(&set, &sig) != 0 || sig == SIGUSR2)
        return;
    // Hands the stop signal to the service thread, where it stays pending until TSignalWaiter
    // takes it, then waits up to m_grace for the destructor to set m_done.
    pthread_kill(m_service, sig);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_ended.wait_for(lock, m_grace, [this] { return m_done; }))
        return;
    // cutShort runs outside the mutex; with CutServiceShort it ends the process from this thread
    // while the service thread is still busy.
    lock.unlock();
    m_cutShort();
}

void CutServiceShort()
{
    // ServiceWorkUnderWay, readable from any thread, picks which of the two reasons the ERROR line
    // gives; the seconds shown are always DefaultGrace, whatever grace the watchdog was built
    // with.
    try {
        // the task, or only the tick's work with the user database (its connect, above all)
        const QString what = ServiceWorkUnderWay() == TServiceWork::swTask
                                 ? QStringLiteral("zadanie w toku nie zakończyło się w ciągu %1 s i zostało przerwane")
                                 : QStringLiteral("łączenie z bazą USERS nie zakończyło się w ciągu %1 s i zostało "
                                                  "przerwane (żadne zadanie nie było w toku)");
        LogError(QStringLiteral("Zatrzymanie usługi - ") + what.arg(TStopWatchdog::DefaultGrace.count()));
        LogMessage(QStringLiteral("Zamknięcie usługi DurazovaB2BSrvSync"));
    } catch (const std::exception& e) {
        say(stderr, QString::fromUtf8(e.what()));
    } catch (const ELogWriteError& e) {
        say(stderr, e.message());
    }
    // the server rolls back what the cut work left open when its attachments go
    std::_Exit(0);
}

bool TSignalWaiter::Wait(qint64 milliseconds)
{
    // A stop already seen returns true at once, with no wait.
    if (StopRequested())
        return true;
    const sigset_t set = platform::StopSignals();
    // The deadline is fixed once, so a wait broken by EINTR resumes with only the time left: for
    // 1500 ms the first timespec is {1, 500000000}, and after an interruption at 400 ms the next
    // one is about {1, 100000000}.
    QDeadlineTimer deadline(milliseconds);
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        timespec ts{time_t(left / 1000), long(left % 1000) * 1000000L};
        // sigtimedwait takes one pending stop signal and returns its number; a timeout returns -1
        // with EAGAIN, which ends the wait with false.
        if (sigtimedwait(&set, nullptr, &ts) > 0) {
            m_stop = true;
            return true;
        }
        if (errno != EINTR)
            return false;
    }
}

bool TSignalWaiter::StopRequested()
{
    // m_stop sticks, so once a stop has been seen every later call returns true.
    if (m_stop)
        return true;
    const sigset_t set = platform::StopSignals();
    sigset_t pending;
    sigemptyset(&pending);
    // Reads the pending set instead of waiting, so the check costs no time between two pairs.
    sigpending(&pending);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        if (sigismember(&pending, sig) == 1)
            m_stop = true;
    if (m_stop) {
        const timespec now{0, 0};
        // A zero timeout takes one pending stop signal out, so the signal that was counted does
        // not stay pending.
        sigtimedwait(&set, nullptr, &now);
    }
    return m_stop;
}

int InstallService(platform::ServiceControl& control, const QString& program)
{
    try {
        // Registers a unit named and described by ServiceName that runs the given program; any
        // std::exception from the control counts as a refusal, with exit code 1.
        control.install({ServiceName, ServiceName, program, {}});
        say(stdout, QStringLiteral("Service %1 installed.").arg(ServiceName));
        return 0;
    } catch (const std::exception& e) {
        say(stderr, QStringLiteral("Service %1 not installed: %2").arg(ServiceName, QString::fromUtf8(e.what())));
        return 1;
    }
}

int UninstallService(platform::ServiceControl& control)
{
    try {
        control.uninstall(ServiceName);
        say(stdout, QStringLiteral("Service %1 removed.").arg(ServiceName));
        return 0;
    } catch (const std::exception& e) {
        say(stderr, QStringLiteral("Service %1 not removed: %2").arg(ServiceName, QString::fromUtf8(e.what())));
        return 1;
    }
}

int ServiceProgramMain(const QStringList& args)
{
    const QString first = args.value(1);
    // systemd asks this before a scheduled task's program; it writes no day log
    if (first == platform::DueCheckSwitch) {
        QString message;
        const int code = platform::RunDueCheck(args.mid(2), Now(), &message);
        // Only code 255 sends its message to stderr; every other code's message goes to stdout,
        // and the code itself is returned unchanged.
        say(code == 255 ? stderr : stdout, message);
        return code;
    }
    try {
        // The day log is set up before the switches are read, so install and uninstall also write
        // the start lines.
        SetLogForm(TLogForm::lfService);
        SetLogPrefix(QStringLiteral("log"));
        InstallDayLogTrace();
        LogMessage(QStringLiteral("Uruchomienie procesu"));
        LogMessage(QStringLiteral(" Application.Initialize;"));
        if (isSwitch(first, "/INSTALL") || isSwitch(first, "/UNINSTALL")) {
            platform::SystemdServiceControl control(ServiceUnitFolder());
            return isSwitch(first, "/INSTALL") ? InstallService(control, ownProgramPath()) : UninstallService(control);
        }
        // Any other argument prints the usage and gives exit code 2.
        if (!first.isEmpty()) {
            say(stderr, QStringLiteral("usage: %1 [/INSTALL | /UNINSTALL]").arg(ServiceName));
            return 2;
        }

        TSignalWaiter waiter;
        // Guards the calling thread, which is the one that runs ServiceExecute; the watchdog is
        // destroyed once the service has ended, which wakes and joins its thread.
        TStopWatchdog watchdog(pthread_self(), TStopWatchdog::DefaultGrace, CutServiceShort);
        platform::SystemdOptions options;
        options.unitFolder = ServiceUnitFolder();
        options.dueCheckProgram = ownProgramPath();
        platform::SystemdScheduledTasks tasks(options);
        TWinTaskActivity bookkeeping;
        TScheduler& scheduler = Scheduler();
        // the process-wide scheduler must not outlive what it points at
        struct Detach {
            TScheduler& s;
            ~Detach()
            {
                SetWinTaskScheduler(nullptr);
                s.WinTasks = nullptr;
                s.fStopRequested = nullptr;
                s.fTaskUnderWay = nullptr;
            }
        } detach{scheduler};
        // Detach already exists when these pointers are set, and it is destroyed before tasks and
        // bookkeeping, so the scheduler's pointers into them are cleared on every way out, an
        // exception included.
        SetWinTaskScheduler(&tasks);
        ConfigureServiceScheduler(scheduler, bookkeeping, waiter, ExecutableFolder());
        TSchedulerOperations operations(scheduler);
        TDurazovaSynSrv service(waiter, operations);
        service.ServiceExecute();
        // Databases are closed here after a normal stop; on the error path endsProcess closes
        // them.
        CloseAllDatabases();
        return 0;
    } catch (const std::exception& e) {
        return endsProcess(QString::fromUtf8(e.what()));
    } catch (const ELogWriteError& e) {
        return endsProcess(e.message());
    }
}
