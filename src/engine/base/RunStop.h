// A run that ends before it writes more: its lock was lost, or it was asked to stop.
#pragma once

#include <QString>

#include <stdexcept>

// The run stops where it stands: what it has not committed is rolled back, nothing more is
// written, and its result is 0.
class ERunCutShort : public std::runtime_error {
public:
    explicit ERunCutShort(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The run was asked to stop (a stop signal to the program).
class EStopRequested : public ERunCutShort {
public:
    using ERunCutShort::ERunCutShort;
};

// Asks the run to stop, for the signal of that name (empty: none named): the call under way on
// each database is cancelled, and every later check raises EStopRequested. Safe from any thread.
void RequestRunStop(const QString& signalName);
bool RunStopRequested();
// Raises EStopRequested once a stop was asked.
void RaiseIfRunStopRequested();
// A cancelled database call raises EStopRequested once a stop was asked (db::SetCancelledCallHandler).
void InstallRunStopOnCancelledCalls();
// Forgets the request: a test's next run starts anew.
void ClearRunStop();
