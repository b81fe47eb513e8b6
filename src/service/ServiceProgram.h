// The program DurazovaSynSrv: "/INSTALL" and "/UNINSTALL" register and remove it as the system's
// service, the due check answers its scheduled tasks' units, and without arguments it is the
// service itself, in the foreground until SIGTERM, SIGINT or SIGHUP.
#pragma once

#include "platform/ServiceControl.h"
#include "service/ServiceMain.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>

inline const QString ServiceName = QStringLiteral("DurazovaSynSrv");

// Waits on the stop signals, blocked in every thread (platform::BlockStopSignals): only it takes
// them, so a stop never cuts a task short.
class TSignalWaiter : public TServiceWaiter {
public:
    bool Wait(qint64 milliseconds) override;
    bool StopRequested() override;

private:
    bool m_stop = false;
};

// Takes the stop signals sent to the process and hands each to the service's thread, whose
// TSignalWaiter sees it at its next wait or between two pairs. A tick that has not ended grace
// after the stop (a long copy, a wait for another run's lock) does not hold the stop up: the
// process then ends through cutShort, the work under way uncommitted.
class TStopWatchdog {
public:
    static constexpr std::chrono::seconds DefaultGrace{10};

    TStopWatchdog(pthread_t serviceThread, std::chrono::milliseconds grace, std::function<void()> cutShort);
    // the service has ended: nothing left to cut short
    ~TStopWatchdog();
    TStopWatchdog(const TStopWatchdog&) = delete;
    TStopWatchdog& operator=(const TStopWatchdog&) = delete;

    pthread_t Thread() { return m_thread.native_handle(); }

private:
    void Watch();

    pthread_t m_service;
    std::chrono::milliseconds m_grace;
    std::function<void()> m_cutShort;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

// The stop that could not wait for the tick: its ERROR line and the closing line, then the
// process ends with exit code 0.
[[noreturn]] void CutServiceShort();

// Exit codes as the console reads them: 0 done, 1 refused or failed.
int InstallService(platform::ServiceControl& control, const QString& program);
int UninstallService(platform::ServiceControl& control);

// The whole program; args as main gets them, the program's own path first.
int ServiceProgramMain(const QStringList& args);
