/*
 * Ties the service's scheduler to its user database and run lock. TryConnectUsersDatabase turns a
 * connection error into text, and CloseUsersDatabase commits and then detaches.
 * TSchedulerOperations gates each task on the lock while it lives, and ConfigureServiceScheduler
 * sets the scheduler's policy and callbacks.
 */
#include "service/ServiceActivity.h"

#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "engine/base/DatabaseActivity.h"

bool TryConnectUsersDatabase(QString& reason)
{
    try {
        ConnectUsersDatabase();
        return true;
    } catch (const std::exception& e) {
        // the tick decides whether the reason is news
        reason = ErrorText(e);
        return false;
    }
}

TSchedulerOperations::TSchedulerOperations(TScheduler& scheduler) : m_scheduler(scheduler)
{
    // a lock lost since the tick began is noticed before the next pair, not after it
    m_scheduler.fMayRunTask = [this] { return m_lock.HeldForTask(); };
}

TSchedulerOperations::~TSchedulerOperations()
{
    // The gate captures this, so it is removed before the object goes and no callback is left into
    // a destroyed lock.
    m_scheduler.fMayRunTask = nullptr;
}

void CloseUsersDatabase()
{
    TDatabaseRole& users = UsersDatabase();
    if (!users.Connected())
        return;
    try {
        users.Transaction().commit();
    } catch (...) {
        // The database is detached on a failed commit too, and the error then goes on to the
        // caller.
        users.Close();
        throw;
    }
    users.Close();
}

void ConfigureServiceScheduler(TScheduler& s, TWinTaskBookkeeping& bookkeeping, TServiceWaiter& waiter,
                               const QString& programFolder)
{
    s.fPolicy = TExecutePolicy::epService;
    s.fLogSchedule = false;
    s.WinTasks = &bookkeeping;
    s.fWinTaskProgram = programFolder + QStringLiteral("/Velmisync");
    // The waiter is captured by reference, so it must outlive the scheduler's use of this
    // callback.
    s.fStopRequested = [&waiter] { return waiter.StopRequested(); };
    s.fTaskUnderWay = [](bool on) {
        SetServiceWorkUnderWay(on ? TServiceWork::swTask : TServiceWork::swUsersDatabase);
    };
}

QString ServiceUnitFolder()
{
    const QString folder = AppSettings().XmlConfig().GetValue(SettingKey::UnitFolder, QString()).trimmed();
    return folder.isEmpty() ? QStringLiteral("/etc/systemd/system") : folder;
}
