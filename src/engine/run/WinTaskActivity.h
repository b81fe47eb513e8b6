// Scheduled tasks of the operating system made for schedule rows with a status from 10 to 19:
// the parameters of one task, its creation and deletion, and the SYN_WINTASK rows that tell
// which computer holds which task for which version of a row.
#pragma once

#include "engine/run/Scheduler.h"
#include "platform/ScheduledTasks.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The task to create or delete. Process-wide: one task is built at a time.
inline QString WinTaskName;
inline QString WinTaskDescription;
inline int WinTaskTriggerType = 0; // 1 one time, 2 daily, 3 weekly, 4 monthly
inline QDateTime WinTaskStart;
inline int WinTaskDaysInterval = 1;
inline quint16 WinTaskDaysOfWeek = 0;
inline quint32 WinTaskDaysOfMonth = 0;
// the row's frequency for weekly and monthly triggers, as the schedule counts it
inline int WinTaskWeeksInterval = 1;
inline int WinTaskMonthsInterval = 1;
inline QString WinTaskProgram;
inline QStringList WinTaskArguments;

inline const QString WinTaskDescriptionText = QStringLiteral("Utworzone przez usługę DurazovaB2BSrvSync");
inline const QString WinTaskAuthor = QStringLiteral("Serwis");

// The scheduled tasks of this machine; the systemd stand-in in its default folder until set.
platform::ScheduledTasks& WinTaskScheduler();
// nullptr goes back to the default.
void SetWinTaskScheduler(platform::ScheduledTasks* tasks);

// Registers the task of the parameters; true on success, errors are raised (an unknown trigger
// type as "Nieznany typ triggera zadania Windows: " and the number).
bool CreateWindowsTask();
// Deletes the task WinTaskName; false when the system refuses. A task that is gone counts as deleted.
bool DeleteWindowsTask();

// 1 for 1 (Sunday), 2 for 2 (Monday) ... 64 for 7 (Saturday); 1 for any other day.
quint16 DayOfWeekToBit(int day);
// 1 shl (day - 1) for 1 to 30; the last-day bit 1 shl 31 for every other day, 31 included.
quint32 DayOfMonthToBit(int day);
// yyyy-mm-ddThh:nn:ss.zzz and the UTC offset in force on that date ("Z" for none).
QString DateTimeToXmlText(const QDateTime& moment);
// The moment as the day log writes it, ':' replaced by '_' (a task name may not hold ':').
QString NowAsTaskStamp(const QDateTime& moment);

// The bookkeeping of TScheduler over WinTaskScheduler() and SYN_WINTASK on the user database.
class TWinTaskActivity : public TWinTaskBookkeeping {
public:
    bool IsWinTaskRegistered(TScheduler& s) override;
    void DeleteWinTasks(TScheduler& s) override;
    bool SaveWinTasks(TScheduler& s) override;
    bool CreateWinTask(TScheduler& s, const QString& program, const QStringList& arguments) override;

private:
    // "Durazova.SYN <tax payer> <stamp>", with " (2)", " (3)" ... when the name is in use
    QString UnusedTaskName(TScheduler& s);
};
