/*
 * Creates and removes the operating system's scheduled tasks for schedule rows, and keeps their
 * SYN_WINTASK rows on the user database in step. CreateWinTask fills the process-wide WinTask*
 * parameters from the scheduler's start, cycle and frequency, picks an unused name and calls
 * CreateWindowsTask. CreateWindowsTask copies them into a platform::ScheduledTask for
 * WinTaskScheduler(), and a created name joins winTaskList. SaveWinTasks records each listed name
 * for this computer and takes the tasks back if that fails. WinTaskName is shared, so every
 * deletion here sets it just before DeleteWindowsTask runs.
 */
#include "engine/run/WinTaskActivity.h"

#include "common/Clock.h"
#include "common/DBFunctions.h"
#include "common/LogActivity.h"
#include "common/MiscTools.h"
#include "common/SynError.h"
#include "db/Trace.h"
#include "engine/base/DatabaseActivity.h"

#include <stdexcept>

namespace {

// A function-local static, so the override starts as nullptr and the getter and setter share one
// slot.
platform::ScheduledTasks*& chosenScheduler()
{
    static platform::ScheduledTasks* chosen = nullptr;
    return chosen;
}

// NULL for a row that never had a change time, so that it matches NULL again
QVariant changeTime(const QDateTime& t)
{
    return t.isValid() ? QVariant(t) : QVariant();
}

} // namespace

platform::ScheduledTasks& WinTaskScheduler()
{
    // The systemd object is built on the first call and used whenever no scheduler has been
    // chosen.
    static platform::SystemdScheduledTasks systemd;
    platform::ScheduledTasks* chosen = chosenScheduler();
    return chosen ? *chosen : systemd;
}

void SetWinTaskScheduler(platform::ScheduledTasks* tasks)
{
    // Only the pointer is stored, and it is never deleted here: the caller keeps the object alive
    // while it is chosen.
    chosenScheduler() = tasks;
}

quint16 DayOfWeekToBit(int day)
{
    // Day 3 gives 1 << 2 = 4; day 0 or 8 falls back to 1, the first day's bit.
    return (day >= 1 && day <= 7) ? quint16(1u << (day - 1)) : quint16(1);
}

quint32 DayOfMonthToBit(int day)
{
    // Day 15 gives 1 << 14 = 16384; day 31 gives 1 << 31. Bit 30 is never produced.
    return (day >= 1 && day <= 30) ? (1u << (day - 1)) : (1u << 31);
}

QString DateTimeToXmlText(const QDateTime& moment)
{
    const QString text = moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const int offset = moment.offsetFromUtc();
    if (offset == 0)
        return text + QLatin1Char('Z');
    // The offset is in seconds: +7200 gives 120 minutes and "+02:00", -19800 gives 330 minutes and
    // "-05:30". Leftover seconds are dropped by the division.
    const int minutes = qAbs(offset) / 60;
    return text + QStringLiteral("%1%2:%3")
                      .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString NowAsTaskStamp(const QDateTime& moment)
{
    // For example, a time of 14:07:09 becomes 14_07_09.
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).replace(QLatin1Char(':'), QLatin1Char('_'));
}

bool CreateWindowsTask()
{
    // The trigger type is checked before any field is filled, so an unknown type never reaches the
    // scheduler.
    if (WinTaskTriggerType < 1 || WinTaskTriggerType > 4)
        throw ESynError(QStringLiteral("Nieznany typ triggera zadania Windows: %1").arg(WinTaskTriggerType));
    platform::ScheduledTask t;
    t.name = WinTaskName;
    t.description = WinTaskDescription;
    t.author = WinTaskAuthor;
    t.triggerType = WinTaskTriggerType;
    t.start = WinTaskStart;
    t.startBoundary = DateTimeToXmlText(WinTaskStart);
    t.daysInterval = WinTaskDaysInterval;
    t.weeksInterval = WinTaskWeeksInterval;
    t.daysOfWeek = WinTaskDaysOfWeek;
    t.monthsInterval = WinTaskMonthsInterval;
    t.daysOfMonth = WinTaskDaysOfMonth;
    t.program = WinTaskProgram;
    t.arguments = WinTaskArguments;
    t.created = Now();
    // Errors from create propagate to the caller; true is returned only after create has come
    // back.
    WinTaskScheduler().create(t);
    return true;
}

bool DeleteWindowsTask()
{
    platform::ScheduledTasks& tasks = WinTaskScheduler();
    try {
        // Errors from remove are traced and turned into false, so callers that loop over names go
        // on with the next one.
        return tasks.remove(WinTaskName);
    } catch (const std::exception&) {
        db::TraceError("DeleteWindowsTask");
        return false;
    }
}

bool TWinTaskActivity::IsWinTaskRegistered(TScheduler& s)
{
    // "is not distinct from" lets a NULL change time match a NULL column. A row saved for another
    // change time of the same task does not count as registered.
    db::Query q(UsersDatabase().Transaction(),
                QStringLiteral("Select * from SYN_WINTASK\n"
                               "where KOMPUTER=:KOMPUTER\n"
                               "and ID_ZADANIA=:ID_ZADANIA\n"
                               "and CZAS_ZMIANY_ZADANIA is not distinct from :CZAS_ZMIANY"));
    q.setParam(QStringLiteral("KOMPUTER"), GetComputerNetName());
    q.setParam(QStringLiteral("ID_ZADANIA"), s.FMainTaskId);
    q.setParam(QStringLiteral("CZAS_ZMIANY"), changeTime(s.fCzas_zmiany));
    q.execute();
    return q.next();
}

void TWinTaskActivity::DeleteWinTasks(TScheduler& s)
{
    const QString computer = GetComputerNetName();
    db::Transaction& tr = UsersDatabase().Transaction();
    QStringList names;
    {
        // The names are collected in their own scope, so this query is closed before any task is
        // removed or any row is deleted.
        db::Query q(tr,
                    QStringLiteral("Select * from SYN_WINTASK\nwhere KOMPUTER=:KOMPUTER\nand ID_ZADANIA=:ID_ZADANIA"));
        q.setParam(QStringLiteral("KOMPUTER"), computer);
        q.setParam(QStringLiteral("ID_ZADANIA"), s.FMainTaskId);
        q.execute();
        while (q.next())
            names << q.text(QStringLiteral("NAZWA"));
    }
    // a task the system would not remove keeps its row, so that the next build tries again
    QStringList removed;
    for (const QString& name : names) {
        WinTaskName = name;
        if (DeleteWindowsTask()) {
            LogMessage(QStringLiteral("Usunięte zadanie Windows: ") + name);
            removed << name;
        }
    }
    // When nothing was removed, no write transaction is opened.
    if (removed.isEmpty())
        return;
    InUsersTransaction(
        UsersDatabase().Transaction(), db::End::ForGood,
        [&](db::Transaction& users) {
            // One statement is reused for every removed name, with all parameters set again before
            // each execute.
            db::Query del(
                users, QStringLiteral("Delete from SYN_WINTASK\nwhere ID_ZADANIA=:ID_ZADANIA\nand KOMPUTER=:KOMPUTER\n"
                                      "and NAZWA=:NAZWA"));
            for (const QString& name : removed) {
                del.setParam(QStringLiteral("ID_ZADANIA"), s.FMainTaskId);
                del.setParam(QStringLiteral("KOMPUTER"), computer);
                del.setParam(QStringLiteral("NAZWA"), name);
                del.execute();
            }
        },
        LogUsersFailure);
}

bool TWinTaskActivity::SaveWinTasks(TScheduler& s)
{
    const QString computer = GetComputerNetName();
    const bool saved = InUsersTransaction(
        UsersDatabase().Transaction(), db::End::ForGood,
        [&](db::Transaction& users) {
            // Each name in winTaskList gets one row with the same task id, change time and
            // computer.
            db::Query q(users, QStringLiteral("Insert into SYN_WINTASK\n"
                                              "(ID_ZADANIA,CZAS_ZMIANY_ZADANIA,NAZWA,KOMPUTER)\n"
                                              "VALUES (:ID_ZADANIA,:CZAS_ZMIANY_ZADANIA,:NAZWA,:KOMPUTER)"));
            for (const QString& name : s.winTaskList) {
                q.setParam(QStringLiteral("ID_ZADANIA"), s.FMainTaskId);
                q.setParam(QStringLiteral("CZAS_ZMIANY_ZADANIA"), changeTime(s.fCzas_zmiany));
                q.setParam(QStringLiteral("NAZWA"), name);
                q.setParam(QStringLiteral("KOMPUTER"), computer);
                q.execute();
            }
        },
        LogUsersFailure);
    if (saved)
        return true;
    // without its row no build would ever remove the task: take it back
    for (const QString& name : s.winTaskList) {
        WinTaskName = name;
        DeleteWindowsTask();
    }
    return false;
}

QString TWinTaskActivity::UnusedTaskName(TScheduler& s)
{
    // The base name is built from the tax payer id and the current moment as NowAsTaskStamp writes
    // it.
    const QString base = QStringLiteral("Durazova.SYN %1 %2").arg(s.fTaxPayerId).arg(NowAsTaskStamp(Now()));
    db::Query rows(UsersDatabase().Transaction(),
                   QStringLiteral("Select NAZWA from SYN_WINTASK where ID_ZADANIA=:ID_ZADANIA and NAZWA=:NAZWA"));
    // A name counts as taken if this run already used it, the scheduler knows it, or a SYN_WINTASK
    // row holds it for the main task. The query is closed after each check so that it can run
    // again.
    auto inUse = [&](const QString& name) {
        if (s.winTaskList.contains(name) || WinTaskScheduler().exists(name))
            return true;
        rows.setParam(QStringLiteral("ID_ZADANIA"), s.FMainTaskId);
        rows.setParam(QStringLiteral("NAZWA"), name);
        rows.execute();
        const bool found = rows.next();
        rows.close();
        return found;
    };
    QString name = base;
    // If the base name and "base (2)" are both taken, the loop returns "base (3)".
    for (int n = 2; inUse(name); ++n)
        name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    return name;
}

bool TWinTaskActivity::CreateWinTask(TScheduler& s, const QString& program, const QStringList& arguments)
{
    // The start is set first because the cycle cases below read its weekday and day of month.
    WinTaskStart = s.fCzas_rozpoczecia;
    WinTaskProgram = program;
    WinTaskName = UnusedTaskName(s);
    WinTaskArguments = arguments;
    WinTaskDescription = WinTaskDescriptionText;
    // a frequency below one is a one-off, as the schedule's own arithmetic reads it
    if (s.fCzestotliwosc <= 0)
        s.fCykl = -1;
    // The globals still hold the previous task's values, so every interval and day mask is reset
    // before each build.
    WinTaskDaysInterval = WinTaskWeeksInterval = WinTaskMonthsInterval = 1;
    WinTaskDaysOfWeek = 0;
    WinTaskDaysOfMonth = 0;
    // Only the cycle's low byte chooses the trigger: 0 is every N days, 1 every N weeks, 2 every N
    // months, and anything else runs once.
    switch (s.fCykl & 0xFF) {
    case 0:
        WinTaskTriggerType = 2;
        WinTaskDaysInterval = s.fCzestotliwosc;
        break;
    case 1:
        WinTaskTriggerType = 3;
        // 1 is Sunday here, 7 in the calendar's numbering
        WinTaskDaysOfWeek = DayOfWeekToBit(WinTaskStart.date().dayOfWeek() % 7 + 1);
        WinTaskWeeksInterval = s.fCzestotliwosc;
        break;
    case 2:
        WinTaskTriggerType = 4;
        // A start on the 31st sets the last-day bit.
        WinTaskDaysOfMonth = DayOfMonthToBit(WinTaskStart.date().day());
        WinTaskMonthsInterval = s.fCzestotliwosc;
        break;
    default:
        WinTaskTriggerType = 1;
        break;
    }
    const bool ok = CreateWindowsTask();
    // Only a created task joins winTaskList, so SaveWinTasks records only names that exist in the
    // scheduler.
    if (ok)
        s.winTaskList << WinTaskName;
    return ok;
}
