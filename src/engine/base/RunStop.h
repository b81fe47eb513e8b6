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

// Asks the run to stop, for the signal of that name (empty: none named): every database link is
// ended at once (a connect under way included, those kept on abort excepted), so that the call
// under way fails and the server rolls back what was not committed, and every later check raises
// EStopRequested. Only the first call counts: a later one changes nothing. Safe from any thread.
void RequestRunStop(const QString& signalName);
bool RunStopRequested();
// Raises EStopRequested once a stop was asked.
void RaiseIfRunStopRequested();
// Once a stop was asked, a database call that fails raises EStopRequested (db::SetRaiseHandler).
void InstallRunStopOnDatabaseErrors();
