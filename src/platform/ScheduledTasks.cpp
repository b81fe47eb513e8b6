/*
 * Turns a scheduled-task definition into a systemd timer and service pair, and decides at run time
 * whether a calendar firing is a real start. checkDefinition validates a definition before
 * anything is built. CalendarExpressions yields OnCalendar lines that may fire more often than the
 * task's interval; when NeedsDueCheck says so, ServiceUnitText adds an ExecCondition that runs the
 * due-check program with DueCheckArguments. That program is meant to answer through RunDueCheck,
 * which recomputes LatestOccurrence and compares it with the last start kept in a per-task state
 * file. SystemdScheduledTasks writes the units and drives systemctl, and FakeScheduledTasks keeps
 * tasks in a map for tests.
 */
#include "platform/ScheduledTasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

// Only the time of day goes into the OnCalendar lines, so a start's milliseconds are dropped.
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
// The zone-less, seconds-precision form used for the due-check arguments and the state file; both
// sides parse it back as local time.
const QString kMomentFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
// Days 1 to 31 use bits 0 to 30 of daysOfMonth, so this top bit is free to mean the last day,
// whatever its number.
constexpr quint32 kLastDayBit = 1u << 31;

// bit 0 Sunday, as the weekday masks count
int weekdayBit(const QDate& d)
{
    // Qt numbers Monday 1 to Sunday 7, so the remainder maps Sunday 7 to 0, Monday to 1 and
    // Saturday to 6.
    return d.dayOfWeek() % 7;
}

// Throws PlatformError at the first problem it finds. CalendarExpressions, NeedsDueCheck, create
// and the fake's create call it, but LatestOccurrence and RunDueCheck do not, so those guard their
// intervals themselves.
void checkDefinition(const ScheduledTask& t)
{
    if (t.name.trimmed().isEmpty())
        throw PlatformError(QStringLiteral("a scheduled task needs a name"));
    // These strings are written raw into lines of the unit files, so each one is passed through
    // CheckOneLine.
    for (const QString& text : {t.name, t.description, t.author, t.startBoundary})
        CheckOneLine(QStringLiteral("task text"), text);
    // The accepted range is the enum's 1 to 4; the int comes straight from the definition and may
    // hold any number.
    if (t.triggerType < int(TriggerType::Once) || t.triggerType > int(TriggerType::Monthly))
        throw PlatformError(QStringLiteral("unknown trigger type %1").arg(t.triggerType));
    if (!t.start.isValid())
        throw PlatformError(QStringLiteral("task %1 has no start").arg(t.name));
    // A relative path is refused because the service's working directory is taken from the
    // program's folder.
    if (!QFileInfo(t.program).isAbsolute())
        throw PlatformError(QStringLiteral("task %1: the program needs an absolute path: %2").arg(t.name, t.program));
    switch (TriggerType(t.triggerType)) {
    case TriggerType::Once:
        break;
    case TriggerType::Daily:
        if (t.daysInterval < 1)
            throw PlatformError(QStringLiteral("task %1: days interval below 1").arg(t.name));
        break;
    case TriggerType::Weekly:
        // Only bits 0 to 6 name weekdays, so a mask such as 0x80 masks to 0 and is refused.
        if (t.weeksInterval < 1 || (t.daysOfWeek & 0x7F) == 0)
            throw PlatformError(QStringLiteral("task %1: weekly trigger without weeks or days").arg(t.name));
        break;
    case TriggerType::Monthly:
        // Any bit counts here, so a mask holding only the last-day bit is accepted.
        if (t.monthsInterval < 1 || t.daysOfMonth == 0)
            throw PlatformError(QStringLiteral("task %1: monthly trigger without months or days").arg(t.name));
        break;
    }
}

// A calendar month step that the month field can say: the divisors of twelve repeat every year.
bool monthStepFitsTheYear(int n)
{
    // Only 1, 2, 3, 4, 6 and 12 pass. For example, 5 fails because 12 % 5 is 2, so a five-month
    // step drifts across years and cannot be written as a month step.
    return n >= 1 && 12 % n == 0;
}

QDateTime at(const QDate& d, const QTime& t)
{
    return QDateTime(d, t);
}

// Takes the latest day that is a whole number of steps after the start date and is not past now.
// For example, with a start of Jan 1 08:00, a step of 3 and now at Jan 7 07:00, days is 6 and k is
// 2. That gives Jan 7 08:00, which is after now, so k drops to 1 and the result is Jan 4 08:00. A
// now before the start date gives an invalid result.
QDateTime latestDaily(const ScheduledTask& t, const QDateTime& now, qint64 stepDays)
{
    const qint64 days = t.start.date().daysTo(now.date());
    if (days < 0)
        return QDateTime();
    // stepDays is at least 1 because the caller clamps it with qMax.
    qint64 k = days / stepDays;
    QDateTime candidate = at(t.start.date().addDays(k * stepDays), t.start.time());
    if (candidate > now) {
        if (--k < 0)
            return QDateTime();
        candidate = at(t.start.date().addDays(k * stepDays), t.start.time());
    }
    return candidate;
}

QDateTime latestWeekly(const ScheduledTask& t, const QDateTime& now)
{
    const QDate first = t.start.date();
    // This is the Sunday that opens the start's week; week numbers count from it. For a Wednesday
    // start it lies 3 days back.
    const QDate weekOfStart = first.addDays(-weekdayBit(first));
    const qint64 span = 7 * qint64(t.weeksInterval);
    // every stretch of that many days holds one whole week that runs
    for (qint64 back = 0; back <= span; ++back) {
        // Walks back from today one day at a time, covering span + 1 days, and stops at the start
        // date.
        const QDate d = now.date().addDays(-back);
        if (d < first)
            break;
        if (!(t.daysOfWeek & (1u << weekdayBit(d))))
            continue;
        // Counts whole weeks since that Sunday. With an interval of 2, weeks 0, 2 and 4 run. The
        // count is never negative because d is not before the start date.
        if ((weekOfStart.daysTo(d) / 7) % t.weeksInterval != 0)
            continue;
        const QDateTime candidate = at(d, t.start.time());
        // This drops today's slot while its time of day is still ahead of now.
        if (candidate <= now && candidate >= t.start)
            return candidate;
    }
    return QDateTime();
}

QDateTime latestMonthly(const ScheduledTask& t, const QDateTime& now)
{
    const QDate first = t.start.date();
    // Starts from the first of the current month and steps back one month per pass.
    QDate month(now.date().year(), now.date().month(), 1);
    // a day that few months have (the 30th in a February step) may skip whole years
    for (int i = 0; i <= 12 * t.monthsInterval + 12; ++i, month = month.addMonths(-1)) {
        // Months since the start's month; for example, a March start seen in July gives 4.
        const int since = (month.year() - first.year()) * 12 + (month.month() - first.month());
        if (since < 0)
            break;
        if (since % t.monthsInterval != 0)
            continue;
        // Scans from the month's last day down to the 1st, so the first wanted day that is not
        // past now is the latest one.
        for (int day = month.daysInMonth(); day >= 1; --day) {
            // The last-day bit matches only on daysInMonth. For example, it matches day 29 of
            // February 2024. A day-31 bit never matches in a 30-day month because the loop starts
            // at 30.
            const bool wanted =
                (t.daysOfMonth & (1u << (day - 1))) || ((t.daysOfMonth & kLastDayBit) && day == month.daysInMonth());
            if (!wanted)
                continue;
            const QDateTime candidate = at(QDate(month.year(), month.month(), day), t.start.time());
            if (candidate <= now && candidate >= t.start)
                return candidate;
        }
    }
    return QDateTime();
}

// Lists the set weekday bits as comma-separated names; for example, mask 0x22 (bits 1 and 5) gives
// "Mon,Fri".
QString weekdayNames(quint16 mask)
{
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    QStringList out;
    for (int i = 0; i < 7; ++i)
        if (mask & (1u << i))
            out << QLatin1String(names[i]);
    return out.join(QLatin1Char(','));
}

} // namespace

// Once pins the exact date. Daily fires every day and Weekly fires on every listed weekday,
// whatever their intervals are; the due check filters out the extra firings.
QStringList CalendarExpressions(const ScheduledTask& t)
{
    checkDefinition(t);
    const QString time = t.start.time().toString(kTimeFormat);
    switch (TriggerType(t.triggerType)) {
    case TriggerType::Once:
        return {t.start.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time};
    case TriggerType::Daily:
        return {QStringLiteral("*-*-* ") + time};
    case TriggerType::Weekly:
        return {weekdayNames(t.daysOfWeek) + QStringLiteral(" *-*-* ") + time};
    case TriggerType::Monthly: {
        QString months = QStringLiteral("*");
        const int n = t.monthsInterval;
        // The month field stays "*" for a step of 1 and for steps that do not divide the year.
        if (n > 1 && monthStepFitsTheYear(n))
            months = QStringLiteral("%1/%2").arg((t.start.date().month() - 1) % n + 1).arg(n);
        QStringList days;
        for (int day = 1; day <= 31; ++day)
            if (t.daysOfMonth & (1u << (day - 1)))
                days << QString::number(day);
        QStringList out;
        // When only the last-day bit is set, the list of days is empty and only the second line is
        // written.
        if (!days.isEmpty())
            out << QStringLiteral("*-%1-%2 %3").arg(months, days.join(QLatin1Char(',')), time);
        if (t.daysOfMonth & kLastDayBit)
            out << QStringLiteral("*-%1~01 %2").arg(months, time);
        return out;
    }
    }
    // This is only reached for an out-of-range type, which checkDefinition has already rejected.
    return {};
}

// The result says whether the calendar lines alone would start the program on days the task must
// skip.
bool NeedsDueCheck(const ScheduledTask& t)
{
    checkDefinition(t);
    bool coarse = false;
    switch (TriggerType(t.triggerType)) {
    case TriggerType::Once:
        // The Once expression names the exact date, so it needs no filter.
        return false;
    case TriggerType::Daily:
        // A daily interval of 1 matches "*-*-*" exactly.
        coarse = t.daysInterval > 1;
        break;
    case TriggerType::Weekly:
        coarse = t.weeksInterval > 1;
        break;
    case TriggerType::Monthly:
        // A dividing step is exact through the "start/n" month field; any other step leaves "*",
        // so every month fires.
        coarse = t.monthsInterval > 1 && !monthStepFitsTheYear(t.monthsInterval);
        break;
    }
    // the calendar knows no first day
    return coarse || (t.created.isValid() && t.start.date() > t.created.date());
}

// Skips checkDefinition and guards the intervals itself, so RunDueCheck can call it with a
// definition rebuilt from arguments.
QDateTime LatestOccurrence(const ScheduledTask& t, const QDateTime& now)
{
    switch (TriggerType(t.triggerType)) {
    case TriggerType::Once:
        // Once is due only from its start onward.
        return t.start <= now ? t.start : QDateTime();
    case TriggerType::Daily:
        return latestDaily(t, now, qMax(1, t.daysInterval));
    case TriggerType::Weekly:
        return t.weeksInterval < 1 ? QDateTime() : latestWeekly(t, now);
    case TriggerType::Monthly:
        return t.monthsInterval < 1 ? QDateTime() : latestMonthly(t, now);
    }
    return QDateTime();
}

// The six values follow the order in which RunDueCheck reads them: type, start, interval, mask,
// created and state file. A Once task sends interval 1 and mask 0.
QStringList DueCheckArguments(const ScheduledTask& t, const QString& stateFile)
{
    int interval = 1;
    quint32 mask = 0;
    switch (TriggerType(t.triggerType)) {
    case TriggerType::Once:
        break;
    case TriggerType::Daily:
        interval = t.daysInterval;
        break;
    case TriggerType::Weekly:
        interval = t.weeksInterval;
        // The 16-bit weekday mask is widened to 32 bits; RunDueCheck narrows it again.
        mask = t.daysOfWeek;
        break;
    case TriggerType::Monthly:
        interval = t.monthsInterval;
        mask = t.daysOfMonth;
        break;
    }
    // Without a creation time the start stands in for it, so nothing before the first start is
    // caught up.
    const QDateTime created = t.created.isValid() ? t.created : t.start;
    return {QString::number(t.triggerType), t.start.toString(kMomentFormat), QString::number(interval),
            QString::number(mask),          created.toString(kMomentFormat), stateFile};
}

int RunDueCheck(const QStringList& args, const QDateTime& now, QString* message)
{
    // Exit code 255 makes systemd mark a unit with a failing ExecCondition as failed, while 1 only
    // skips the start.
    auto fail = [message](const QString& text) {
        if (message)
            *message = text;
        return 255;
    };
    if (args.size() != 6)
        return fail(QStringLiteral("expected: TYPE START INTERVAL MASK CREATED STATEFILE"));
    ScheduledTask t;
    bool typeOk = false, intervalOk = false, maskOk = false;
    t.triggerType = args[0].toInt(&typeOk);
    t.start = QDateTime::fromString(args[1], kMomentFormat);
    const int interval = args[2].toInt(&intervalOk);
    const quint32 mask = args[3].toUInt(&maskOk);
    const QDateTime created = QDateTime::fromString(args[4], kMomentFormat);
    const QString stateFile = args[5];
    // The mask is not checked against the type, and any interval of 1 or more is accepted.
    if (!typeOk || t.triggerType < 1 || t.triggerType > 4 || !t.start.isValid() || !intervalOk || interval < 1 ||
        !maskOk || !created.isValid() || stateFile.isEmpty())
        return fail(QStringLiteral("bad arguments: %1").arg(args.join(QLatin1Char(' '))));
    // Each field gets the same value because LatestOccurrence reads only the one that fits the
    // type.
    t.daysInterval = t.weeksInterval = t.monthsInterval = interval;
    // Narrowing keeps the low 16 bits, where the weekday bits sit.
    t.daysOfWeek = quint16(mask);
    t.daysOfMonth = mask;

    // Without a readable state file holding a valid moment, starts are counted from the creation
    // time.
    QDateTime last = created;
    QFile f(stateFile);
    if (f.open(QIODevice::ReadOnly)) {
        const QDateTime stored = QDateTime::fromString(QString::fromUtf8(f.readAll()).trimmed(), kMomentFormat);
        if (stored.isValid())
            last = stored;
        f.close();
    }
    const QDateTime due = LatestOccurrence(t, now);
    // A start equal to the recorded one counts as taken. For example, with a daily step of 3 from
    // Jan 1 08:00, the Jan 4 firing records Jan 4 08:00. The Jan 5 firing computes the same latest
    // start and returns 1.
    if (!due.isValid() || due <= last) {
        if (message)
            *message = QStringLiteral("not due: last start %1").arg(last.toString(kMomentFormat));
        return 1;
    }
    // The result of mkpath is not checked; a folder that cannot be made shows up when the file is
    // opened.
    QDir().mkpath(QFileInfo(stateFile).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so the
    // recorded start is either the old one or the new one.
    QSaveFile out(stateFile);
    // A start that cannot be recorded returns 255 rather than 0, so systemd marks the unit failed
    // instead of running it.
    if (!out.open(QIODevice::WriteOnly) || out.write(due.toString(kMomentFormat).toUtf8()) < 0 || !out.commit())
        return fail(QStringLiteral("cannot record the start in %1: %2").arg(stateFile, out.errorString()));
    if (message)
        *message = QStringLiteral("due: %1").arg(due.toString(kMomentFormat));
    return 0;
}

// ---------------------------------------------------------------------------------------------

SystemdScheduledTasks::SystemdScheduledTasks(SystemdOptions options)
    : m_options(std::move(options)), m_systemctl(m_options.systemctl)
{
}

// The timer and service names share the escaped task name, so they form a pair that systemd links
// by name.
QString SystemdScheduledTasks::timerPath(const QString& name) const
{
    return m_options.unitFolder + QLatin1Char('/') + SystemdEscape(name) + QStringLiteral(".timer");
}

QString SystemdScheduledTasks::servicePath(const QString& name) const
{
    return m_options.unitFolder + QLatin1Char('/') + SystemdEscape(name) + QStringLiteral(".service");
}

// The state file lives outside the unit folder and is named like the units.
QString SystemdScheduledTasks::stateFile(const QString& name) const
{
    return m_options.stateFolder + QLatin1Char('/') + SystemdEscape(name) + QStringLiteral(".last");
}

// CalendarExpressions validates the definition, so a bad definition throws before any text is
// returned.
QString SystemdScheduledTasks::TimerUnitText(const ScheduledTask& t) const
{
    QString text = QStringLiteral("[Unit]\nDescription=%1\nX-TaskName=%2\nX-TaskAuthor=%3\n")
                       .arg(SystemdValue(t.description), t.name, t.author);
    if (!t.startBoundary.isEmpty())
        text += QStringLiteral("X-StartBoundary=%1\n").arg(t.startBoundary);
    text += QStringLiteral("\n[Timer]\n");
    // Each expression becomes its own OnCalendar line, and systemd fires on any of them.
    for (const QString& e : CalendarExpressions(t))
        text += QStringLiteral("OnCalendar=%1\n").arg(e);
    // a start missed while the machine was off runs when it is back; the machine wakes for it
    text += QStringLiteral("Persistent=true\nWakeSystem=true\nAccuracySec=1s\nUnit=%1.service\n\n"
                           "[Install]\nWantedBy=timers.target\n")
                .arg(SystemdEscape(t.name));
    return text;
}

// A oneshot service runs the program once per firing, with the program's folder as its working
// directory.
QString SystemdScheduledTasks::ServiceUnitText(const ScheduledTask& t) const
{
    QString text =
        QStringLiteral("[Unit]\nDescription=%1\nX-TaskName=%2\nX-TaskAuthor=%3\n\n[Service]\nType=oneshot\n"
                       "WorkingDirectory=%4\n")
            .arg(SystemdValue(t.description), t.name, t.author, SystemdValue(QFileInfo(t.program).absolutePath()));
    // The due check goes into ExecCondition, so a skipped firing runs nothing and does not fail
    // the unit.
    if (NeedsDueCheck(t)) {
        // It throws instead of writing a unit that would run the program on every firing.
        if (m_options.dueCheckProgram.isEmpty())
            throw PlatformError(QStringLiteral("task %1 needs a due check and no program for it is set").arg(t.name));
        QStringList words{SystemdExecWord(m_options.dueCheckProgram), SystemdExecWord(DueCheckSwitch)};
        for (const QString& a : DueCheckArguments(t, stateFile(t.name)))
            words << SystemdExecWord(a);
        text += QStringLiteral("ExecCondition=%1\n").arg(words.join(QLatin1Char(' ')));
    }
    // The program and each argument are quoted one at a time by SystemdExecWord.
    QStringList words{SystemdExecWord(t.program)};
    for (const QString& a : t.arguments)
        words << SystemdExecWord(a);
    text += QStringLiteral("ExecStart=%1\n").arg(words.join(QLatin1Char(' ')));
    return text;
}

// It validates and checks the name first. Both texts are built before the disk is touched, so a
// bad definition writes nothing.
void SystemdScheduledTasks::create(const ScheduledTask& t)
{
    checkDefinition(t);
    if (exists(t.name))
        throw PlatformError(QStringLiteral("a scheduled task named %1 exists").arg(t.name));
    const QString unit = SystemdEscape(t.name);
    const QString timerText = TimerUnitText(t);
    const QString serviceText = ServiceUnitText(t);
    if (!QFileInfo(m_options.unitFolder).isDir())
        throw PlatformError(QStringLiteral("unit folder %1 does not exist").arg(m_options.unitFolder));
    try {
        // The service is written first because the timer's Unit= line names it.
        WriteUnitFile(servicePath(t.name), serviceText);
        WriteUnitFile(timerPath(t.name), timerText);
        // The reload must come before enable, so that systemd knows the new files.
        m_systemctl.check({QStringLiteral("daemon-reload")});
        // Enabling with --now also starts the timer, so the first firing does not wait for a
        // reboot.
        m_systemctl.check({QStringLiteral("enable"), QStringLiteral("--now"), unit + QStringLiteral(".timer")});
    } catch (...) {
        // a task that could not be activated is not left behind
        QFile::remove(timerPath(t.name));
        QFile::remove(servicePath(t.name));
        // The cleanup reload uses run, not check, so its own failure cannot hide the exception
        // being rethrown.
        m_systemctl.run({QStringLiteral("daemon-reload")});
        throw;
    }
}

bool SystemdScheduledTasks::remove(const QString& name)
{
    // A task that is not there counts as removed.
    if (!exists(name))
        return true;
    const QString unit = SystemdEscape(name);
    // A refused disable keeps both unit files and the state file, so the task stays whole.
    if (m_systemctl.run({QStringLiteral("disable"), QStringLiteral("--now"), unit + QStringLiteral(".timer")})
            .exitCode != 0)
        return false;
    QFile::remove(timerPath(name));
    QFile::remove(servicePath(name));
    // While either unit file survives, the state file is kept and false is returned.
    if (exists(name))
        return false;
    QFile::remove(stateFile(name));
    // the units are gone from the disk and the timer is stopped; a failed reload changes neither
    m_systemctl.run({QStringLiteral("daemon-reload")});
    return true;
}

// Either file alone counts, so a half-written pair still blocks create under the same name.
bool SystemdScheduledTasks::exists(const QString& name)
{
    return QFile::exists(timerPath(name)) || QFile::exists(servicePath(name));
}

QStringList SystemdScheduledTasks::names()
{
    QStringList out;
    const QDir dir(m_options.unitFolder);
    // Only timers are scanned, sorted by file name; a timer whose X-TaskName lookup is empty is
    // skipped.
    for (const QString& file : dir.entryList({QStringLiteral("*.timer")}, QDir::Files, QDir::Name)) {
        const QString name = UnitFileValue(dir.filePath(file), QStringLiteral("X-TaskName"));
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

void FakeScheduledTasks::create(const ScheduledTask& task)
{
    // The call is logged before any check, so refused calls appear in calls too.
    calls << QStringLiteral("create ") + task.name;
    checkDefinition(task);
    if (!createError.isEmpty())
        throw PlatformError(createError);
    if (tasks.contains(task.name))
        throw PlatformError(QStringLiteral("a scheduled task named %1 exists").arg(task.name));
    tasks.insert(task.name, task);
}

// Names in refuseRemoval stay and give false; unknown names give true, as with the systemd
// version.
bool FakeScheduledTasks::remove(const QString& name)
{
    calls << QStringLiteral("remove ") + name;
    if (refuseRemoval.contains(name))
        return false;
    tasks.remove(name);
    return true;
}

} // namespace platform
