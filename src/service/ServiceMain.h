// The scheduler service's module: the service run with its closing line, and the timer tick that
// waits out the start delay, keeps today's task list fresh and runs the due pairs.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// What the service's thread is doing, for a stop that cannot wait for it.
enum class TServiceWork {
    swIdle,
    // the tick's work with the user database outside a task: its connect above all
    swUsersDatabase,
    // a pair's task
    swTask,
};
// Readable from any thread.
TServiceWork ServiceWorkUnderWay();
void SetServiceWorkUnderWay(TServiceWork work);

// The pause between two ticks, and the stop request of the system.
class TServiceWaiter {
public:
    virtual ~TServiceWaiter() = default;
    // Waits the given time or until a stop is requested; true when the service is to stop.
    virtual bool Wait(qint64 milliseconds) = 0;
    virtual bool StopRequested() = 0;
};

// What a tick does with the user database and the schedule.
class TServiceOperations {
public:
    virtual ~TServiceOperations() = default;
    // connects the user database at the settings' path; false with the error's text in reason
    // instead of an error
    virtual bool TryConnectUsersDatabase(QString& reason) = 0;
    // holds this service's lock of the user database (one service per user database): false
    // with who holds it in holder when another service does
    virtual bool HoldServiceLock(QString& holder) = 0;
    virtual void GetTodayTaskList() = 0;
    virtual void ExecuteTaskList() = 0;
    // commits what is open, then detaches
    virtual void CloseUsersDatabase() = 0;
};

class TDurazovaSynSrv {
public:
    TDurazovaSynSrv(TServiceWaiter& waiter, TServiceOperations& operations);

    // The service run: start lines, ticks until a stop is requested, the closing line.
    void ServiceExecute();
    // One tick; no error leaves it.
    void Timer1Timer();

    QDateTime startTime;   // the start delay counts from here
    QDateTime refreshTime; // the refresh interval counts from here
    qint64 TimerInterval() const { return m_period; }
    bool UsersConnected() const { return m_connected; }

private:
    // START_DELAY, INTERVAL and REFRESH_INTERVAL of the settings in memory; a value that cannot
    // be used gets its default and an ERROR line
    void LoadTimings();
    void UpdateUsersConnected();
    // one ERROR line when the user database is lost, none while it stays away
    void UsersDatabaseLost(const QString& reason);
    // the service's lock of the user database: an ERROR line when another service holds it (again
    // when another one does), a line when this one takes it over
    bool HoldServiceLock();
    void BuildTaskList(const QDate& today);
    void ReportTickError(const QString& text);

    TServiceWaiter& m_waiter;
    TServiceOperations& m_ops;
    qint64 m_period = 1000;
    bool m_connected = false;
    bool m_usersLost = false;
    bool m_lockWaiting = false;
    QString m_lockHolder;
    int m_startDelay = 10;
    qint64 m_intervalMs = 60000;
    int m_refreshInterval = 3600;
    // the day of the list in memory; invalid when the last build failed
    QDate m_listDate;
    // the clock when the last tick's walk ended
    QDateTime m_lastWalk;
};
