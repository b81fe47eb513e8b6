// Scheduled tasks of the operating system: a task starts a program at a start time, once or on a
// daily, weekly or monthly trigger, and catches up a start missed while the machine was off.
// On Linux a task is a systemd timer and service unit pair in a unit folder.
#pragma once

#include "platform/SystemdUnits.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace platform {

// The trigger kinds, numbered as the task definitions of the system number them.
enum class TriggerType { Once = 1, Daily = 2, Weekly = 3, Monthly = 4 };

struct ScheduledTask {
    QString name;
    QString description;
    QString author;
    int triggerType = int(TriggerType::Once); // any other number is refused
    QDateTime start;                          // local time; the time of day of every start
    QString startBoundary;                    // the start with its UTC offset, kept for the reader
    int daysInterval = 1;                     // daily: every n days from the start
    int weeksInterval = 1;                    // weekly: every n weeks from the start's week
    quint16 daysOfWeek = 0;                   // weekly: bit 0 Sunday ... bit 6 Saturday
    int monthsInterval = 1;                   // monthly: every n months from the start's month
    quint32 daysOfMonth = 0;                  // monthly: bit 0 day 1 ... bit 30 day 31, bit 31 the last day
    QString program;                          // absolute path
    QStringList arguments;
    QDateTime created; // starts before it are never caught up
};

class ScheduledTasks {
public:
    virtual ~ScheduledTasks() = default;
    // Registers the task; a name in use, a bad definition or a refusal of the system throws.
    virtual void create(const ScheduledTask& task) = 0;
    // False when the system refuses; a task that does not exist counts as removed.
    virtual bool remove(const QString& name) = 0;
    virtual bool exists(const QString& name) = 0;
    virtual QStringList names() = 0;
};

// The OnCalendar= expressions of the task's trigger, in local time.
QStringList CalendarExpressions(const ScheduledTask& task);
// True when the calendar fires on more days than the task runs (every n days or weeks, months
// that do not divide the year, a first start after the day of creation): the unit asks the due
// check before it starts the program.
bool NeedsDueCheck(const ScheduledTask& task);
// The task's last start at or before now by its own arithmetic; invalid when there is none yet.
QDateTime LatestOccurrence(const ScheduledTask& task, const QDateTime& now);

// The switch a program answers with RunDueCheck.
inline const QString DueCheckSwitch = QStringLiteral("--due-check");
// The arguments after DueCheckSwitch for a task whose last accepted start is kept in stateFile.
QStringList DueCheckArguments(const ScheduledTask& task, const QString& stateFile);
// 0 when a start not yet taken is due (and records it), 1 when not, 255 for bad arguments or a
// state file that cannot be written (the unit then fails visibly instead of running twice).
int RunDueCheck(const QStringList& args, const QDateTime& now, QString* message = nullptr);

struct SystemdOptions {
    QString unitFolder = QStringLiteral("/etc/systemd/system");
    QString systemctl = QStringLiteral("systemctl");
    QString dueCheckProgram;                                       // needed for tasks that need a due check
    QString stateFolder = QStringLiteral("/var/lib/durazova-syn"); // the due check's last starts
};

class SystemdScheduledTasks : public ScheduledTasks {
public:
    explicit SystemdScheduledTasks(SystemdOptions options = {});
    void create(const ScheduledTask& task) override;
    bool remove(const QString& name) override;
    bool exists(const QString& name) override;
    QStringList names() override;

    QString timerPath(const QString& name) const;
    QString servicePath(const QString& name) const;
    QString TimerUnitText(const ScheduledTask& task) const;
    QString ServiceUnitText(const ScheduledTask& task) const;

private:
    QString stateFile(const QString& name) const;
    SystemdOptions m_options;
    Systemctl m_systemctl;
};

// In memory, for tests: records the calls and refuses what it is told to.
class FakeScheduledTasks : public ScheduledTasks {
public:
    QMap<QString, ScheduledTask> tasks;
    QSet<QString> refuseRemoval;
    QString createError; // create throws it when set
    QStringList calls;   // "create NAME", "remove NAME"

    void create(const ScheduledTask& task) override;
    bool remove(const QString& name) override;
    bool exists(const QString& name) override { return tasks.contains(name); }
    QStringList names() override { return tasks.keys(); }
};

} // namespace platform
