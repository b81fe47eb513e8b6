// The signals that ask a program to end in order, and a thread that takes them.
#pragma once

#include <QString>

#include <csignal>
#include <functional>
#include <thread>

namespace platform {

// SIGTERM, SIGINT and SIGHUP (the terminal it was started in going away is a stop like any other).
sigset_t StopSignals();

// Blocks the stop signals in the calling thread and in every thread started after it, so that no
// handler (the database client installs its own) sees them. Call first thing in main.
void BlockStopSignals();

// "SIGTERM", "SIGINT", "SIGHUP"; another signal by its number.
QString SignalName(int signal);

// A thread that takes each stop signal sent to the process and hands it to onSignal, on that
// thread. The signals must be blocked in every thread (BlockStopSignals).
class TStopSignalWatch {
public:
    explicit TStopSignalWatch(std::function<void(int)> onSignal);
    ~TStopSignalWatch(); // the thread ends; signals after it stay pending
    TStopSignalWatch(const TStopSignalWatch&) = delete;
    TStopSignalWatch& operator=(const TStopSignalWatch&) = delete;

private:
    void Watch();

    std::function<void(int)> m_onSignal;
    int m_signals = -1; // signalfd
    int m_wake = -1;    // eventfd: the destructor's word to end
    std::thread m_thread;
};

} // namespace platform
