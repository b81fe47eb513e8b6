/*
 * Tests how TWinTaskActivity turns a TScheduler's start, cycle and frequency into scheduled tasks,
 * and how it records, finds and deletes them in SYN_WINTASK. The fixture points the global task
 * scheduler at its own fake member before each test and puts null back afterwards. The fake
 * therefore never outlives the pointer to it. The trigger test swaps in a real systemd scheduler
 * per case, writing unit files into a temporary folder. Rows are inserted through the fixture's
 * users helper and read back over a separate attachment. The last test checks the free helpers for
 * day bit masks, the name stamp and the XML start text.
 */
#include "engine/run/WinTaskActivity.h"

#include "common/MiscTools.h"
#include "engine/EngineFixture.h"
#include "support/FakeSystemctl.h"

#include <QProcess>
#include <QTimeZone>

namespace {

// s is the scheduler under test and activity is wired into it as s.WinTasks. computer is this
// machine's name, the KOMPUTER value that deletion and the registration check filter on.
class WinTaskActivityTest : public EngineFixture {
protected:
    TScheduler s;
    TWinTaskActivity activity;
    platform::FakeScheduledTasks fake;
    QString computer = GetComputerNetName();

    void SetUp() override
    {
        EngineFixture::SetUp();
        // This must happen before any activity call, since the activity goes through the global
        // scheduler and not through s.
        SetWinTaskScheduler(&fake);
        s.WinTasks = &activity;
    }

    void TearDown() override
    {
        SetWinTaskScheduler(nullptr);
        EngineFixture::TearDown();
    }

    // changed defaults to a null QVariant, so the row gets a null CZAS_ZMIANY_ZADANIA; the
    // registration test for task 8 relies on that.
    void addWinTaskRow(int task, const QString& name, const QString& onComputer, const QVariant& changed = QVariant())
    {
        users("insert into SYN_WINTASK (ID_ZADANIA, CZAS_ZMIANY_ZADANIA, NAZWA, KOMPUTER) values (:Z, :C, :N, :K)",
              {{"Z", task}, {"C", changed}, {"N", name}, {"K", onComputer}});
    }

    // Rows come back as "task name computer", ordered by task and then name, so comparisons
    // against literal lists are stable.
    QStringList winTaskRows()
    {
        db::Attachment att;
        att.connect(usersPath, testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att, true);
        db::Query q(tr, "select ID_ZADANIA, NAZWA, KOMPUTER from SYN_WINTASK order by ID_ZADANIA, NAZWA");
        q.execute();
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.text("NAZWA"), q.text("KOMPUTER"));
        return rows;
    }

    // The task id is always 7 here. The tax payer id 1337 appears in every expected task name. A
    // start that does not match the format gives an invalid QDateTime.
    void pair(const QString& start, int cykl, int freq, int taxPayer = 1337)
    {
        s.fCzas_rozpoczecia = QDateTime::fromString(start, "yyyy-MM-dd HH:mm");
        s.fCykl = cykl;
        s.fCzestotliwosc = freq;
        s.fTaxPayerId = taxPayer;
        s.FMainTaskId = 7;
    }
};

} // namespace

// The cases imply cycle 0 is daily, 1 weekly and 2 monthly, with freq as the interval. Freq 0,
// cycle 3 and cycle 256 read as low byte 0 are checked as shown. Example: a monthly start on
// 2026-01-31 gives mask 1u << 31 and the calendar "*-*~01", the last day of each month. The 30th
// uses bit 29.
TEST_F(WinTaskActivityTest, TriggersOfTheScheduleAndTheirUnits)
{
    struct Case {
        const char* what;
        const char* start;
        int cykl, freq;
        int type;
        int interval; // days, weeks or months, as the type counts
        quint32 mask; // days of the week or of the month
        QStringList calendar;
        bool dueCheck;
    };
    // dueCheck is true only where the calendar cannot express the interval by itself (every second
    // week, every third day). Every third month is written as "*-1/3" and needs no condition.
    const Case cases[] = {
        {"weekly from a Wednesday", "2026-03-04 08:30", 1, 1, 3, 1, 8, {"Wed *-*-* 08:30:00"}, false},
        {"every second week", "2026-03-04 08:30", 1, 2, 3, 2, 8, {"Wed *-*-* 08:30:00"}, true},
        {"monthly on the 31st", "2026-01-31 10:00", 2, 1, 4, 1, 1u << 31, {"*-*~01 10:00:00"}, false},
        {"monthly on the 30th", "2026-01-30 10:00", 2, 1, 4, 1, 1u << 29, {"*-*-30 10:00:00"}, false},
        {"every third month on the 30th", "2026-01-30 10:00", 2, 3, 4, 3, 1u << 29, {"*-1/3-30 10:00:00"}, false},
        {"daily every 3", "2026-03-01 07:00", 0, 3, 2, 3, 0, {"*-*-* 07:00:00"}, true},
        {"frequency 0 is one time", "2026-03-10 12:00", 1, 0, 1, 1, 0, {"2026-03-10 12:00:00"}, false},
        {"unknown cycle is one time", "2026-03-10 12:00", 3, 1, 1, 1, 0, {"2026-03-10 12:00:00"}, false},
        {"only the low byte of the cycle", "2026-03-01 07:00", 256, 1, 2, 1, 0, {"*-*-* 07:00:00"}, false},
    };
    testsupport::FakeSystemctl systemctl;
    testsupport::TempDir programs;
    const QString program = programs.file("Velmisync");
    // Both files are created empty but owner-executable, so the paths named in ExecStart and
    // ExecCondition exist when systemd-analyze verifies the units.
    for (const QString& exe : {program, programs.file("DurazovaSynSrv")}) {
        QFile f(exe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Every case expects this same name although the starts differ, so the stamp in the name is
    // not taken from the start time.
    const QString name = QStringLiteral("Durazova.SYN 1337 2026-03-10 10_00_00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir units;
        platform::SystemdOptions o;
        o.unitFolder = units.path();
        o.dueCheckProgram = programs.file("DurazovaSynSrv");
        o.stateFolder = units.file("state");
        platform::SystemdScheduledTasks systemd(o);
        SetWinTaskScheduler(&systemd);
        // CreateWinTask appends to winTaskList, so it is cleared for each case to expect exactly
        // one name.
        s.winTaskList.clear();
        pair(c.start, c.cykl, c.freq);

        ASSERT_TRUE(activity.CreateWinTask(s, program, {"--typ", "5"}));
        EXPECT_EQ(s.winTaskList, QStringList{name});
        EXPECT_EQ(WinTaskName, name);
        EXPECT_EQ(WinTaskTriggerType, c.type);
        switch (c.type) {
        case 2:
            EXPECT_EQ(WinTaskDaysInterval, c.interval);
            break;
        case 3:
            EXPECT_EQ(WinTaskWeeksInterval, c.interval);
            EXPECT_EQ(WinTaskDaysOfWeek, c.mask);
            break;
        case 4:
            EXPECT_EQ(WinTaskMonthsInterval, c.interval);
            EXPECT_EQ(WinTaskDaysOfMonth, c.mask);
            break;
        default:
            // For one-time triggers a frequency of 0 sets fCykl to -1. Otherwise the cycle stays
            // as given, e.g. 3 for the unknown cycle.
            EXPECT_EQ(s.fCykl, c.freq == 0 ? -1 : c.cykl);
        }

        const QString timer = systemd.timerPath(name);
        const QString service = systemd.servicePath(name);
        QFile t(timer);
        ASSERT_TRUE(t.open(QIODevice::ReadOnly));
        QStringList calendar;
        // mid(11) drops the 11 characters of "OnCalendar=". All such lines are collected, so an
        // extra trigger line would fail the comparison.
        for (const QString& line : QString::fromUtf8(t.readAll()).split('\n'))
            if (line.startsWith("OnCalendar="))
                calendar << line.mid(11);
        EXPECT_EQ(calendar, c.calendar);
        EXPECT_EQ(platform::UnitFileValue(timer, "X-TaskName"), name);
        EXPECT_EQ(platform::UnitFileValue(timer, "X-StartBoundary"), DateTimeToXmlText(s.fCzas_rozpoczecia));
        EXPECT_EQ(platform::UnitFileValue(timer, "Description"), WinTaskDescriptionText);
        EXPECT_EQ(platform::UnitFileValue(service, "ExecStart"), QStringLiteral("\"%1\" \"--typ\" \"5\"").arg(program));
        // The presence of ExecCondition must match dueCheck exactly, in both directions.
        EXPECT_EQ(!platform::UnitFileValue(service, "ExecCondition").isEmpty(), c.dueCheck);
        // Both the unit files and each calendar expression are verified only where systemd-analyze
        // is installed.
        if (testsupport::haveProgram("systemd-analyze")) {
            QProcess p;
            p.start("systemd-analyze", {"verify", timer, service});
            p.waitForFinished();
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            for (const QString& e : c.calendar) {
                p.start("systemd-analyze", {"calendar", e});
                p.waitForFinished();
                EXPECT_EQ(p.exitCode(), 0) << e.toStdString();
            }
        }
    }
}

// The first task takes the bare name and the second " (2)". " (3)" is held by another computer's
// row of task 7, so the third skips it and takes " (4)".
TEST_F(WinTaskActivityTest, TasksOfTheSameSecondGetTheirOwnNames)
{
    const QString base = QStringLiteral("Durazova.SYN 1337 2026-03-10 10_00_00");
    // another computer's task of this row already has the name with " (3)"
    addWinTaskRow(7, base + " (3)", "INNY");
    pair("2026-03-01 07:00", 0, 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(activity.CreateWinTask(s, "/opt/syn/Velmisync", {"--typ", "2"}));
    EXPECT_EQ(s.winTaskList, (QStringList{base, base + " (2)", base + " (4)"}));
    EXPECT_EQ(fake.tasks.keys(), (QStringList{base, base + " (2)", base + " (4)"}));

    // a task of the system by that name, made by anything else, is not replaced
    s.winTaskList.clear();
    // With " (2)" gone from the scheduler it is free again. The other two names still exist there,
    // so the new task reuses " (2)".
    fake.tasks.remove(base + " (2)");
    ASSERT_TRUE(activity.CreateWinTask(s, "/opt/syn/Velmisync", {"--typ", "2"}));
    EXPECT_EQ(s.winTaskList, QStringList{base + " (2)"});
}

// Only rows of task 7 on this computer are removed: C belongs to another computer and D to task 8.
// Removal calls follow row order.
TEST_F(WinTaskActivityTest, DeleteWinTasksRemovesThisComputersTasksOnly)
{
    addWinTaskRow(7, "A", computer);
    addWinTaskRow(7, "B", computer);
    addWinTaskRow(7, "C", "INNY");
    addWinTaskRow(8, "D", computer);
    for (const char* n : {"A", "B", "C", "D"})
        fake.tasks.insert(n, platform::ScheduledTask{});
    s.FMainTaskId = 7;

    activity.DeleteWinTasks(s);

    EXPECT_EQ(fake.calls, (QStringList{"remove A", "remove B"}));
    EXPECT_EQ(fake.tasks.keys(), (QStringList{"C", "D"}));
    EXPECT_EQ(logLines(), (QStringList{"Usunięte zadanie Windows: A;", "Usunięte zadanie Windows: B;"}));
    EXPECT_EQ(winTaskRows(), (QStringList{"7 C INNY", QStringLiteral("8 D %1").arg(computer)}));
}

// A task the scheduler refuses to remove keeps its row and gets no log line. A row whose task is
// already gone is deleted and logged as removed.
TEST_F(WinTaskActivityTest, ARefusedRemovalKeepsItsRowAndAVanishedTaskCountsAsRemoved)
{
    addWinTaskRow(7, "kept", computer);
    addWinTaskRow(7, "vanished", computer);
    fake.tasks.insert("kept", platform::ScheduledTask{});
    fake.refuseRemoval << "kept";
    s.FMainTaskId = 7;

    activity.DeleteWinTasks(s);

    EXPECT_EQ(winTaskRows(), QStringList{QStringLiteral("7 kept %1").arg(computer)});
    EXPECT_EQ(logLines(), QStringList{"Usunięte zadanie Windows: vanished;"});
    // so the row is not deleted either: a computer still holds its task
    EXPECT_TRUE(fake.tasks.contains("kept"));
}

// Change times must match to the millisecond: one extra millisecond fails. A null time matches
// only a null column, and another computer's row never counts.
TEST_F(WinTaskActivityTest, RegisteredVersionMatchesNullChangeTimes)
{
    const QDateTime changed(QDate(2026, 3, 1), QTime(9, 15, 30, 250));
    addWinTaskRow(7, "with time", computer, changed);
    addWinTaskRow(8, "without time", computer);
    addWinTaskRow(9, "elsewhere", "INNY", changed);
    struct Case {
        int task;
        QDateTime changed;
        bool registered;
    };
    const Case cases[] = {
        {7, changed, true},      {7, changed.addMSecs(1), false},
        {7, QDateTime(), false}, {8, QDateTime(), true},
        {8, changed, false},     {9, changed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task);
        s.FMainTaskId = c.task;
        s.fCzas_zmiany = c.changed;
        EXPECT_EQ(activity.IsWinTaskRegistered(s), c.registered) << c.changed.toString(Qt::ISODateWithMs).toStdString();
    }
}

// The second call fails on the 300-character name. Neither new row remains, and both C and the
// long name are removed from the scheduler, leaving it empty.
TEST_F(WinTaskActivityTest, SavedRowsAndARowThatCannotBeWritten)
{
    s.FMainTaskId = 7;
    s.fCzas_zmiany = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    s.winTaskList = QStringList{"A", "B"};
    EXPECT_TRUE(activity.SaveWinTasks(s));
    EXPECT_EQ(winTaskRows(),
              (QStringList{QStringLiteral("7 A %1").arg(computer), QStringLiteral("7 B %1").arg(computer)}));
    EXPECT_TRUE(activity.IsWinTaskRegistered(s));

    // a name the column cannot hold: nothing of this call stays, and its tasks are taken back
    const QString tooLong(300, QLatin1Char('x'));
    fake.tasks.insert("C", platform::ScheduledTask{});
    fake.tasks.insert(tooLong, platform::ScheduledTask{});
    s.winTaskList = QStringList{"C", tooLong};
    EXPECT_FALSE(activity.SaveWinTasks(s));
    EXPECT_EQ(winTaskRows().size(), 2);
    EXPECT_TRUE(fake.tasks.isEmpty());
    ASSERT_FALSE(logLines().isEmpty());
    EXPECT_TRUE(logLines().first().startsWith("ERROR;")) << logLines().first().toStdString();
}

// Types 0, 5 and -1 each throw with the type in the message before the scheduler is called, so the
// fake records no calls.
TEST_F(WinTaskActivityTest, UnknownTriggerTypeIsRaised)
{
    WinTaskName = "x";
    WinTaskProgram = "/opt/syn/Velmisync";
    WinTaskStart = now;
    for (int type : {0, 5, -1}) {
        WinTaskTriggerType = type;
        try {
            CreateWindowsTask();
            ADD_FAILURE() << type;
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Nieznany typ triggera zadania Windows: %1").arg(type));
        }
    }
    EXPECT_TRUE(fake.calls.isEmpty());
}

// For days 1..7 the weekday bit is 1 << (day - 1), e.g. 4 gives 8, and out-of-range days give 1.
// Month days 1..30 give 1 << (day - 1), while 31 and out-of-range days give 1u << 31.
TEST(WinTaskActivityTextsTest, BitsStampAndStartText)
{
    const std::pair<int, quint16> weekdays[] = {{1, 1}, {2, 2}, {4, 8}, {7, 64}, {0, 1}, {8, 1}, {-3, 1}};
    for (auto [day, bit] : weekdays)
        EXPECT_EQ(DayOfWeekToBit(day), bit) << day;
    const std::pair<int, quint32> monthDays[] = {{1, 1},         {2, 2},        {29, 1u << 28}, {30, 1u << 29},
                                                 {31, 1u << 31}, {0, 1u << 31}, {32, 1u << 31}};
    for (auto [day, bit] : monthDays)
        EXPECT_EQ(DayOfMonthToBit(day), bit) << day;

    // The stamp puts underscores in place of colons.
    EXPECT_EQ(NowAsTaskStamp(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7))), QStringLiteral("2026-03-10 09_05_07"));

    // the offset in force on the start's own date, summer or winter
    const QTimeZone warsaw("Europe/Warsaw");
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(warsaw.isValid() && newYork.isValid());
    EXPECT_EQ(DateTimeToXmlText(QDateTime(QDate(2019, 3, 15), QTime(8, 30), warsaw)),
              QStringLiteral("2019-03-15T08:30:00.000+01:00"));
    EXPECT_EQ(DateTimeToXmlText(QDateTime(QDate(2019, 7, 15), QTime(8, 30, 1, 25), warsaw)),
              QStringLiteral("2019-07-15T08:30:01.025+02:00"));
    EXPECT_EQ(DateTimeToXmlText(QDateTime(QDate(2019, 1, 15), QTime(8, 30), newYork)),
              QStringLiteral("2019-01-15T08:30:00.000-05:00"));
    EXPECT_EQ(DateTimeToXmlText(QDateTime(QDate(2019, 1, 15), QTime(8, 30), QTimeZone::utc())),
              QStringLiteral("2019-01-15T08:30:00.000Z"));
}
