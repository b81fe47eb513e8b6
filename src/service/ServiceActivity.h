// The service's build of the engine: its user-database connection routines, its scheduler
// (service policy, scheduled tasks made by the service), and the tick's operations over them.
#pragma once

#include "engine/run/Scheduler.h"
#include "engine/run/WinTaskActivity.h"
#include "service/ServiceLock.h"
#include "service/ServiceMain.h"

#include <QString>

// ConnectUsersDatabase; true when it returns, false with the error's text in reason when it raises.
bool TryConnectUsersDatabase(QString& reason);
// Commits what is open on the user database, then detaches.
void CloseUsersDatabase();

// The tick's operations on a scheduler, which runs no pair without the service's lock.
class TSchedulerOperations : public TServiceOperations {
public:
    explicit TSchedulerOperations(TScheduler& scheduler);
    ~TSchedulerOperations() override;
    TSchedulerOperations(const TSchedulerOperations&) = delete;
    TSchedulerOperations& operator=(const TSchedulerOperations&) = delete;

    bool TryConnectUsersDatabase(QString& reason) override { return ::TryConnectUsersDatabase(reason); }
    bool HoldServiceLock(QString& holder) override { return m_lock.Hold(holder); }
    void GetTodayTaskList() override { m_scheduler.GetTodayTaskList(); }
    void ExecuteTaskList() override { m_scheduler.ExecuteTaskList(); }
    void CloseUsersDatabase() override { ::CloseUsersDatabase(); }

private:
    TScheduler& m_scheduler;
    TServiceLock m_lock;
};

// Makes s the service's scheduler: type bits in order, scheduled tasks that start programFolder's
// Velmisync, the schedule not written to the day log, the walk stopped between pairs on request.
void ConfigureServiceScheduler(TScheduler& s, TWinTaskBookkeeping& bookkeeping, TServiceWaiter& waiter,
                               const QString& programFolder);

// The folder of the systemd units (setting Tarnivex\SYN_SERVICE\UNIT_FOLDER, /etc/systemd/system
// when missing).
QString ServiceUnitFolder();
