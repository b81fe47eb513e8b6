/*
 * Tests the scheduling layer from its arithmetic out to systemd. LatestOccurrence finds a task's
 * most recent start at or before a given time. RunDueCheck uses the arguments from
 * DueCheckArguments and a state file to decide whether a timer firing should run. SystemdEscape
 * and SystemdExecWord make unit names and ExecStart words. The systemd backend writes .timer and
 * .service files and drives a faked systemctl. The file also checks definitions that must be
 * refused.
 */
#include "platform/ScheduledTasks.h"

#include "support/FakeSystemctl.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace platform;

namespace {

QDateTime at(const char* text)
{
    // The format has minutes only. Text that does not match gives an invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// One interval fills the day, week and month intervals, and one mask fills both day masks, so each
// case sets whichever its trigger type reads.
ScheduledTask task(TriggerType type, const char* start, int interval = 1, quint32 mask = 0)
{
    ScheduledTask t;
    t.name = QStringLiteral("Durazova.SYN 1337 2026-03-01 06_00_00");
    t.description = QStringLiteral("Utworzone przez usługę DurazovaB2BSrvSync");
    t.author = QStringLiteral("Serwis");
    t.triggerType = int(type);
    t.start = at(start);
    t.daysInterval = t.weeksInterval = t.monthsInterval = interval;
    // The weekday mask keeps only the low 16 bits, so kLastDay vanishes there.
    t.daysOfWeek = quint16(mask);
    t.daysOfMonth = mask;
    t.program = QStringLiteral("/opt/syn/Velmisync");
    t.arguments = {QStringLiteral("--typ"), QStringLiteral("5")};
    // The creation time lies after most starts used here; the due-check test sets its own.
    t.created = at("2026-04-01 00:00");
    return t;
}

// Weekday bits start at Sunday as bit 0, so Wednesday is bit 3 (8). Month days use bit n-1 for day
// n (1u << 29 is the 30th), and bit 31 means the last day.
constexpr quint32 kWednesday = 8;
constexpr quint32 kSunday = 1;
constexpr quint32 kLastDay = 1u << 31;

QString runTool(const QString& program, const QStringList& args, int* exitCode)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished();
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

// The starts are worked out from the task alone. Daily/3 from 03-01 07:00 gives 03-01, 03-04 and
// 03-07, so 03-06 23:00 yields 03-04. Weekly/2 counts weeks from Sunday 03-01: 03-08..14 is week 1
// (off) and 03-15..21 is week 2 (on). Monthly/5 from January reaches June, whose last day is the
// 30th. February has no 30th, so on 03-01 the latest start is still 01-30.
TEST(ScheduledTasksTest, LatestStartByTheTasksOwnArithmetic)
{
    struct Case {
        const char* what;
        ScheduledTask task;
        const char* now;
        const char* expected; // nullptr: none yet
    };
    const Case cases[] = {
        {"daily/3 at its time", task(TriggerType::Daily, "2026-03-01 07:00", 3), "2026-03-04 07:00",
         "2026-03-04 07:00"},
        {"daily/3 a minute early", task(TriggerType::Daily, "2026-03-01 07:00", 3), "2026-03-04 06:59",
         "2026-03-01 07:00"},
        {"daily/3 between", task(TriggerType::Daily, "2026-03-01 07:00", 3), "2026-03-06 23:00", "2026-03-04 07:00"},
        {"daily before the start", task(TriggerType::Daily, "2026-03-01 07:00", 3), "2026-02-28 23:00", nullptr},
        {"weekly/2 off week", task(TriggerType::Weekly, "2026-03-04 08:30", 2, kWednesday), "2026-03-11 09:00",
         "2026-03-04 08:30"},
        {"weekly/2 on week", task(TriggerType::Weekly, "2026-03-04 08:30", 2, kWednesday), "2026-03-18 08:30",
         "2026-03-18 08:30"},
        // weeks count from the Sunday of the start's week: the next Sunday is already week 1
        {"weekly/2 Sunday off week", task(TriggerType::Weekly, "2026-03-04 08:30", 2, kWednesday | kSunday),
         "2026-03-08 12:00", "2026-03-04 08:30"},
        {"weekly/2 Sunday on week", task(TriggerType::Weekly, "2026-03-04 08:30", 2, kWednesday | kSunday),
         "2026-03-15 12:00", "2026-03-15 08:30"},
        {"weekly Sunday before the start", task(TriggerType::Weekly, "2026-03-04 08:30", 2, kWednesday | kSunday),
         "2026-03-03 12:00", nullptr},
        {"monthly/5 last day", task(TriggerType::Monthly, "2026-01-31 10:00", 5, kLastDay), "2026-06-30 10:00",
         "2026-06-30 10:00"},
        {"monthly/5 day before", task(TriggerType::Monthly, "2026-01-31 10:00", 5, kLastDay), "2026-06-29 10:00",
         "2026-01-31 10:00"},
        {"monthly 30th skips February", task(TriggerType::Monthly, "2026-01-30 10:00", 1, 1u << 29), "2026-03-01 12:00",
         "2026-01-30 10:00"},
        {"once not yet", task(TriggerType::Once, "2026-03-10 12:00"), "2026-03-10 11:59", nullptr},
        {"once", task(TriggerType::Once, "2026-03-10 12:00"), "2026-03-20 00:00", "2026-03-10 12:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QDateTime got = LatestOccurrence(c.task, at(c.now));
        // A null expectation means no start yet, which must come back as an invalid QDateTime.
        if (c.expected)
            EXPECT_EQ(got, at(c.expected));
        else
            EXPECT_FALSE(got.isValid()) << got.toString(Qt::ISODate).toStdString();
    }
}

// The return codes follow systemd's ExecCondition: 0 runs the service, 1 skips it, 255 fails the
// unit.
TEST(ScheduledTasksTest, DueCheckRunsEachStartOnceAndCatchesUpAMissedOne)
{
    testsupport::TempDir dir;
    const QString state = dir.file("state/x.last");
    ScheduledTask t = task(TriggerType::Daily, "2026-03-01 08:00", 2);
    t.created = at("2026-03-01 07:00");
    const QStringList args = DueCheckArguments(t, state);
    // Five seconds past the minute mimics a timer firing just after its time. The state file
    // remembers the last start that was run.
    auto check = [&](const char* now) { return RunDueCheck(args, at(now).addSecs(5)); };

    EXPECT_EQ(check("2026-03-01 08:00"), 0); // the first start
    EXPECT_EQ(check("2026-03-01 08:00"), 1); // the same start is not run twice
    EXPECT_EQ(check("2026-03-02 08:00"), 1); // the calendar fires daily, the task runs every second day
    // off over the start of the 3rd: the calendar's catch-up at boot on the 4th runs it
    EXPECT_EQ(check("2026-03-04 07:30"), 0);
    EXPECT_EQ(check("2026-03-04 08:00"), 1);
    EXPECT_EQ(check("2026-03-05 08:00"), 0);

    // a start before the task existed is not caught up
    ScheduledTask late = t;
    // The 08:00 start precedes creation at 09:00, so it is skipped, not caught up.
    late.created = at("2026-03-01 09:00");
    EXPECT_EQ(RunDueCheck(DueCheckArguments(late, dir.file("late.last")), at("2026-03-01 09:00")), 1);

    QString message;
    // The unreadable "yesterday" makes the check fail with 255 and fill in the message.
    EXPECT_EQ(RunDueCheck({"2", "yesterday", "2", "0", "2026-03-01T07:00:00", state}, at("2026-03-04 08:00"), &message),
              255);
    EXPECT_FALSE(message.isEmpty());
    // With the first argument dropped, the list no longer parses.
    EXPECT_EQ(RunDueCheck(args.mid(1), at("2026-03-04 08:00")), 255);
    // a start that cannot be recorded fails the unit rather than run again at every firing
    QFile blocker(dir.file("blocked"));
    // A plain file named "blocked" makes blocked/x.last impossible to create.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList unwritable = args;
    unwritable.last() = dir.file("blocked/x.last");
    EXPECT_EQ(RunDueCheck(unwritable, at("2026-03-07 08:00")), 255);
}

// Escaping must match systemd-escape: space becomes \x20, '-' becomes \x2d, and a leading '.' or
// any '/' is escaped. An empty or 300-character name throws. The real tool is compared only where
// it is installed.
TEST(ScheduledTasksTest, UnitNamesAndExecWords)
{
    const QString name = QStringLiteral("Durazova.SYN 1337 2026-03-10 10_00_00");
    EXPECT_EQ(SystemdEscape(name), QStringLiteral("Durazova.SYN\\x201337\\x202026\\x2d03\\x2d10\\x2010_00_00"));
    EXPECT_EQ(SystemdEscape(".a/b"), QStringLiteral("\\x2ea\\x2fb"));
    EXPECT_THROW(SystemdEscape(QString(300, QLatin1Char('a'))), PlatformError);
    EXPECT_THROW(SystemdEscape(QString()), PlatformError);
    if (testsupport::haveProgram("systemd-escape")) {
        for (const QString& text : {name, QStringLiteral("zażółć (2)"), QStringLiteral(".x-y")}) {
            int rc = 0;
            EXPECT_EQ(runTool("systemd-escape", {text}, &rc).trimmed(), SystemdEscape(text));
            EXPECT_EQ(rc, 0);
        }
    }

    // Each word is double-quoted with '"' and '\' backslash-escaped. '%' and '$' are doubled so
    // systemd expands no specifier or variable. A line break throws because it would start a new
    // directive in the unit.
    EXPECT_EQ(SystemdExecWord("/opt/my app/run"), QStringLiteral("\"/opt/my app/run\""));
    EXPECT_EQ(SystemdExecWord("a\"b\\c"), QStringLiteral("\"a\\\"b\\\\c\""));
    EXPECT_EQ(SystemdExecWord("50%$HOME"), QStringLiteral("\"50%%$$HOME\""));
    EXPECT_THROW(SystemdExecWord("a\nExecStart=/bin/evil"), PlatformError);
}

namespace {

// Unit files go to one temporary folder with a "state" subfolder inside it. The due-check program
// is a stub script in a second folder.
class ScheduledTasksSystemdTest : public ::testing::Test {
protected:
    testsupport::FakeSystemctl systemctl;
    testsupport::TempDir units;
    testsupport::TempDir programs;
    SystemdOptions options;

    void SetUp() override
    {
        options.unitFolder = units.path();
        options.dueCheckProgram = executable("DurazovaSynSrv");
        options.stateFolder = units.file("state");
    }

    // Creates a small owner-executable shell script and returns its path.
    QString executable(const QString& name)
    {
        QFile f(programs.file(name));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return f.fileName();
    }
};

} // namespace

// Create writes both unit files, then runs daemon-reload and enable --now on the timer. names()
// gives back the unescaped task name.
TEST_F(ScheduledTasksSystemdTest, CreateListRemoveThroughSystemctl)
{
    SystemdScheduledTasks tasks(options);
    ScheduledTask t = task(TriggerType::Daily, "2026-03-01 07:00");
    const QString unit = SystemdEscape(t.name);
    tasks.create(t);
    EXPECT_TRUE(QFile::exists(tasks.timerPath(t.name)));
    EXPECT_TRUE(QFile::exists(tasks.servicePath(t.name)));
    EXPECT_EQ(systemctl.calls(), (QStringList{"daemon-reload", "enable --now " + unit + ".timer"}));
    EXPECT_EQ(tasks.names(), QStringList{t.name});

    // a name in use is refused without touching the system
    systemctl.clearCalls();
    // The duplicate is refused before any systemctl call.
    EXPECT_THROW(tasks.create(t), PlatformError);
    EXPECT_TRUE(systemctl.calls().isEmpty());

    // a refused removal keeps the units; a task that is gone counts as removed
    systemctl.refuse("disable --now " + unit + ".timer");
    // A refused disable makes remove return false and keeps the task.
    EXPECT_FALSE(tasks.remove(t.name));
    EXPECT_TRUE(tasks.exists(t.name));

    // The calls that follow are expected to be recorded by this second fake.
    testsupport::FakeSystemctl willing;
    EXPECT_TRUE(tasks.remove(t.name));
    EXPECT_FALSE(QFile::exists(tasks.timerPath(t.name)));
    EXPECT_FALSE(QFile::exists(tasks.servicePath(t.name)));
    EXPECT_EQ(willing.calls(), (QStringList{"disable --now " + unit + ".timer", "daemon-reload"}));
    willing.clearCalls();
    // Removing a task that is gone again returns true without calling systemctl.
    EXPECT_TRUE(tasks.remove(t.name));
    EXPECT_TRUE(willing.calls().isEmpty());
    EXPECT_TRUE(tasks.names().isEmpty());
}

// When enabling fails, the error names the failed command, no task is left, and daemon-reload is
// the last call made.
TEST_F(ScheduledTasksSystemdTest, ATaskThatCannotBeActivatedLeavesNothingBehind)
{
    SystemdScheduledTasks tasks(options);
    ScheduledTask t = task(TriggerType::Daily, "2026-03-01 07:00");
    systemctl.refuse("enable --now " + SystemdEscape(t.name) + ".timer");
    try {
        tasks.create(t);
        FAIL() << "created";
    } catch (const PlatformError& e) {
        EXPECT_TRUE(e.message().contains("Failed to run: enable")) << e.what();
    }
    EXPECT_FALSE(tasks.exists(t.name));
    EXPECT_EQ(systemctl.calls().last(), QStringLiteral("daemon-reload"));

    // no systemctl at all
    SystemdOptions none = options;
    // A systemctl path that does not exist also throws and leaves nothing.
    none.systemctl = units.file("no-such-systemctl");
    SystemdScheduledTasks broken(none);
    EXPECT_THROW(broken.create(t), PlatformError);
    EXPECT_FALSE(broken.exists(t.name));
}

TEST_F(ScheduledTasksSystemdTest, GeneratedUnitsAreValidForSystemd)
{
    struct Case {
        const char* what;
        ScheduledTask task;
        QStringList calendar;
        bool dueCheck;
    };
    auto named = [](ScheduledTask t, const char* name) {
        t.name = QString::fromUtf8(name);
        return t;
    };
    const QString program = executable("Velmisync");
    // Daily/3 fires every day, and the due check keeps every third. Monthly "*-1/2~01" is the last
    // day of odd months, which include the start's March. The 30th plus the last day needs two
    // expressions and a check. A weekly task whose first start is after its creation also needs
    // the check, because its calendar holds no start date.
    const Case cases[] = {
        {"once", named(task(TriggerType::Once, "2026-03-10 12:00"), "o"), {"2026-03-10 12:00:00"}, false},
        {"daily/3", named(task(TriggerType::Daily, "2026-03-01 07:00", 3), "d 3"), {"*-*-* 07:00:00"}, true},
        {"weekly Wed",
         named(task(TriggerType::Weekly, "2026-03-04 08:30", 1, kWednesday), "w"),
         {"Wed *-*-* 08:30:00"},
         false},
        {"monthly/2 last day",
         named(task(TriggerType::Monthly, "2026-03-31 10:00", 2, kLastDay), "m 2"),
         {"*-1/2~01 10:00:00"},
         false},
        {"monthly/5 30th and last day",
         named(task(TriggerType::Monthly, "2026-01-30 10:00", 5, (1u << 29) | kLastDay), "m 5"),
         {"*-*-30 10:00:00", "*-*~01 10:00:00"},
         true},
        {"first start after the day of creation",
         named(task(TriggerType::Weekly, "2026-06-03 08:30", 1, kWednesday), "later"),
         {"Wed *-*-* 08:30:00"},
         true},
    };
    SystemdScheduledTasks tasks(options);
    const bool analyze = testsupport::haveProgram("systemd-analyze");
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        c.task.program = program;
        // The '%' and quotes check escaping. Description doubles '%' but keeps the quotes.
        c.task.description = QStringLiteral("100% \"przez\" usługę");
        EXPECT_EQ(CalendarExpressions(c.task), c.calendar);
        EXPECT_EQ(NeedsDueCheck(c.task), c.dueCheck);
        tasks.create(c.task);
        const QString service = tasks.servicePath(c.task.name);
        const QString timer = tasks.timerPath(c.task.name);
        EXPECT_EQ(UnitFileValue(timer, "X-TaskName"), c.task.name);
        EXPECT_EQ(UnitFileValue(timer, "X-TaskAuthor"), QStringLiteral("Serwis"));
        EXPECT_EQ(UnitFileValue(timer, "Persistent"), QStringLiteral("true"));
        EXPECT_EQ(UnitFileValue(timer, "Description"), QStringLiteral("100%% \"przez\" usługę"));
        EXPECT_EQ(UnitFileValue(service, "ExecStart"), QStringLiteral("\"%1\" \"--typ\" \"5\"").arg(program));
        // An ExecCondition naming the due-check program appears only when the case needs a check.
        EXPECT_EQ(UnitFileValue(service, "ExecCondition")
                      .startsWith(QStringLiteral("\"%1\" \"--due-check\"").arg(options.dueCheckProgram)),
                  c.dueCheck);
        // Without systemd-analyze the files are checked only through the values above.
        if (!analyze)
            continue;
        int rc = 0;
        const QString out = runTool("systemd-analyze", {"verify", timer, service}, &rc);
        EXPECT_EQ(rc, 0) << out.toStdString();
        for (const QString& e : c.calendar) {
            runTool("systemd-analyze", {"calendar", e}, &rc);
            EXPECT_EQ(rc, 0) << e.toStdString();
        }
    }
}

TEST(ScheduledTasksTest, BadDefinitionsAreRefused)
{
    struct Case {
        const char* what;
        ScheduledTask task;
    };
    ScheduledTask relative = task(TriggerType::Daily, "2026-03-01 07:00");
    relative.program = "Velmisync";
    ScheduledTask unknown = task(TriggerType::Daily, "2026-03-01 07:00");
    unknown.triggerType = 7;
    ScheduledTask twoLines = task(TriggerType::Daily, "2026-03-01 07:00");
    twoLines.name = "a\n[Service]";
    // Each case is a relative program, unknown trigger 7, a name of two lines, an empty weekday or
    // month-day mask, or an interval of 0.
    const Case cases[] = {
        {"relative program", relative},
        {"unknown trigger", unknown},
        {"name of two lines", twoLines},
        {"weekly without a day", task(TriggerType::Weekly, "2026-03-04 08:30", 1, 0)},
        {"monthly without a day", task(TriggerType::Monthly, "2026-03-04 08:30", 1, 0)},
        {"daily every 0 days", task(TriggerType::Daily, "2026-03-01 07:00", 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeScheduledTasks fake;
        EXPECT_THROW(fake.create(c.task), PlatformError);
        // A refused definition leaves the fake's task list empty.
        EXPECT_TRUE(fake.tasks.isEmpty());
    }
}
