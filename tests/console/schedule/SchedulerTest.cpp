/*
 * Tests the console's task schedule at three levels, with the clock fixed through SetNowFunction.
 * First, one row of a local scheduler table is computed by SchedulerCalcFields for a given moment,
 * then read back as stored fields, display texts and model data. Next, the data module's list,
 * delete, start and timer paths run against a users database. Last, server mode starts from
 * settings files. The now function is global state, so each test that sets it clears it again. The
 * daylight-saving test also puts the TZ variable back.
 */
#include "common/Clock.h"
#include "common/MiscTools.h"
#include "console/core/service/uServiceStatus.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/SettingsFiles.h"
#include "db/Timestamp.h"
#include "support/Programs.h"

#include <QFile>

#include <ctime>

#include <optional>

namespace {

// Builds a local-time moment with zero seconds. Most cases below are written with it, so their
// expected values compare with what the code under test computes in local time.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Reads one field's text for every record in record order, so a whole column can be compared as a
// single list. An empty table gives an empty list.
QStringList column(const TLocalTable& t, const QString& name)
{
    QStringList out;
    for (int r = 0; r < t.RecordCount(); ++r)
        out << ValueText(t.Value(r, name));
    return out;
}

} // namespace

// Days take the singular only for a count of 1, so 0 and 2 both read as plural. Weeks change form
// between 1 and 3, while months keep one caption for 1 and 12. cyNone and the unlisted value 3
// give an empty caption.
TEST(ConsoleScheduleTextsTest, CycleCaptions)
{
    struct Case {
        int cycle, count;
        const char* caption;
    };
    const Case cases[] = {
        {cyDays, 1, "dzień"},     {cyDays, 2, "dni"},   {cyDays, 0, "dni"},
        {cyWeeks, 1, "tydz."},    {cyWeeks, 3, "tyg."}, {cyMonaths, 1, "mies."},
        {cyMonaths, 12, "mies."}, {cyNone, 1, ""},      {3, 1, ""},
    };
    for (const Case& c : cases) {
        // Labels a failure with its cycle and count, since the table has no case names.
        SCOPED_TRACE(testing::Message() << c.cycle << " x " << c.count);
        EXPECT_EQ(GetCycleCaption(c.cycle, c.count), QString::fromUtf8(c.caption));
    }
}

// A row's schedule text, next run and the texts a grid shows for it, at a fixed moment.
TEST(ConsoleScheduleTextsTest, RowsReadAtAFixedMoment)
{
    // start, cykl and count are QVariants so that a case can pass a null, as a database NULL
    // column would arrive.
    struct Case {
        const char* name;
        QVariant start;
        QVariant cykl;
        QVariant count;
        int status;
        QDateTime now;
        const char* harmonogram;
        QDateTime next; // invalid: none
        const char* nextText;
        const char* statusText;
    };
    // A null QVariant, used where a column is NULL.
    const QVariant none;
    // Weekly every 2 from 7 Jan: asked exactly at 21 Jan 06:15 (7 + 14 days), the next run is 14
    // days on, 4 Feb. For "no unit, a count", a start of 1 Jan 08:00 plus 3 days gives 4 Jan. Unit
    // 256 keeps only its low byte, 0, so it runs in days, but its caption is empty. With an
    // unknown unit or a count of zero or less, the next run stays at the start and reads as
    // finished.
    const Case cases[] = {
        // an occurrence that already passed today moves to tomorrow
        {"daily asked at 10:00", at(2019, 1, 1, 8), 0, 1, 0, at(2024, 5, 10, 10),
         "start 08:00, co 1 dzień, od 01-01-2019", at(2024, 5, 11, 8), "2024-05-11 08:00:00", ""},
        {"daily asked before its hour", at(2019, 1, 1, 8), 0, 1, 0, at(2024, 5, 10, 7, 59),
         "start 08:00, co 1 dzień, od 01-01-2019", at(2024, 5, 10, 8), "2024-05-10 08:00:00", ""},
        // the month length is January's once for all: 31 Jan + 31 = 3 Mar, + 31 = 3 Apr
        {"monthly from 31 January", at(2019, 1, 31, 9, 5), 2, 1, 0, at(2019, 3, 5, 12),
         "start 09:05, co 1 mies., od 31-01-2019", at(2019, 4, 3, 9, 5), "2019-04-03 09:05:00", ""},
        {"monthly from 31 January, two months", at(2019, 1, 31, 9, 5), 2, 2, 0, at(2019, 2, 1),
         "start 09:05, co 2 mies., od 31-01-2019", at(2019, 3, 31, 9, 5), "2019-03-31 09:05:00", ""},
        // exactly at an occurrence: strictly after it is the next one
        {"weekly every 2 at its moment", at(2019, 1, 7, 6, 15), 1, 2, 0, at(2019, 1, 21, 6, 15),
         "start 06:15, co 2 tyg., od 07-01-2019", at(2019, 2, 4, 6, 15), "2019-02-04 06:15:00", ""},
        {"windows task, status 12", at(2019, 1, 7, 6, 15), 1, 1, 12, at(2019, 1, 8),
         "Zadanie Windows : start 06:15, co 1 tydz., od 07-01-2019", at(2019, 1, 14, 6, 15), "2019-01-14 06:15:00",
         "Zadanie Windows"},
        {"past one-off", at(2019, 2, 1, 13, 45), none, 0, 0, at(2019, 3, 1), "01-02-2019 o 13:45",
         at(2019, 2, 1, 13, 45), "Zadanie zakończone", ""},
        {"future one-off", at(2019, 2, 1, 13, 45), none, none, 10, at(2019, 1, 1),
         "Zadanie Windows : 01-02-2019 o 13:45", at(2019, 2, 1, 13, 45), "2019-02-01 13:45:00", "Zadanie Windows"},
        {"done, status 20", at(2019, 2, 1, 13, 45), none, none, 20, at(2019, 1, 1),
         "Zadanie Windows : 01-02-2019 o 13:45", at(2019, 2, 1, 13, 45), "Zadanie wykonane", "Zadanie Windows"},
        {"done and past, status 20", at(2019, 2, 1, 13, 45), none, none, 20, at(2019, 3, 1),
         "Zadanie Windows : 01-02-2019 o 13:45", at(2019, 2, 1, 13, 45), "Zadanie zakończone", "Zadanie Windows"},
        // empty CYKL reads as days for the next run, while the text is a one-off's
        {"no unit, a count", at(2019, 1, 1, 8), none, 3, 0, at(2019, 1, 2), "01-01-2019 o 08:00", at(2019, 1, 4, 8),
         "2019-01-04 08:00:00", ""},
        // the unit is the low 8 bits; the caption is of the whole value
        {"unit 256 is days", at(2019, 1, 1, 8), 256, 3, 0, at(2019, 1, 2), "start 08:00, co 3 , od 01-01-2019",
         at(2019, 1, 4, 8), "2019-01-04 08:00:00", ""},
        {"unknown unit", at(2019, 1, 1, 8), 7, 3, 0, at(2019, 1, 2), "start 08:00, co 3 , od 01-01-2019",
         at(2019, 1, 1, 8), "Zadanie zakończone", ""},
        {"count 0", at(2019, 1, 1, 8), 0, 0, 0, at(2019, 1, 2), "start 08:00, co 0 dni, od 01-01-2019",
         at(2019, 1, 1, 8), "Zadanie zakończone", ""},
        {"negative count", at(2019, 1, 1, 8), 1, -4, 0, at(2019, 1, 2), "start 08:00, co -4 tyg., od 01-01-2019",
         at(2019, 1, 1, 8), "Zadanie zakończone", ""},
        // a cycle beyond the calendar: no second run (and no overflow on the way)
        {"cycle beyond the calendar", at(2019, 1, 1, 8), 1, 2000000000, 0, at(2019, 1, 2),
         "start 08:00, co 2000000000 tyg., od 01-01-2019", QDateTime(), "", ""},
        {"cycle beyond the calendar, not yet started", at(2019, 1, 1, 8), 2, 2000000000, 0, at(2018, 1, 1),
         "start 08:00, co 2000000000 mies., od 01-01-2019", at(2019, 1, 1, 8), "2019-01-01 08:00:00", ""},
        {"no start", none, 0, 1, 0, at(2019, 1, 2), "", QDateTime(), "", ""},
        {"zero start", at(1899, 12, 30), 0, 1, 0, at(2019, 1, 2), "", QDateTime(), "", ""},
        {"no start, status 25", none, 0, 1, 25, at(2019, 1, 2), "", QDateTime(), "Zadanie wykonane", "Zadanie Windows"},
    };
    // Each case gets a fresh one-row table, so no field computed for one case can be read by the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLocalTable t = NewSchedulerTable();
        t.Open();
        // Values are positional: the status is fourth, and the start, unit and count are sixth to
        // eighth, as the Case fields fill them.
        t.AppendRow({7, "ADMIN", 1, c.status, QVariant(), c.start, c.cykl, c.count, QVariant()});
        // Computes the row's fields against the case's moment, not Now(), so one case can sit
        // before and another after the same start.
        SchedulerCalcFields(t, 0, c.now);
        EXPECT_EQ(t.Value(0, "HARMONOGRAM").toString(), QString::fromUtf8(c.harmonogram));
        // An invalid expected moment means the field must be NULL rather than hold an invalid
        // date.
        if (c.next.isValid())
            EXPECT_EQ(t.Value(0, "NASTEPNE_URUCHOMIENIE").toDateTime(), c.next);
        else
            EXPECT_TRUE(t.Value(0, "NASTEPNE_URUCHOMIENIE").isNull());
        // The display texts get the same moment, because a past next run shows as a finished task
        // instead of its time.
        EXPECT_EQ(SchedulerDisplayText(t, 0, "NASTEPNE_URUCHOMIENIE", c.now), QString::fromUtf8(c.nextText));
        EXPECT_EQ(SchedulerDisplayText(t, 0, "STATUS", c.now), QString::fromUtf8(c.statusText));
    }
}

// The console reads a start the local clock skips as the service runs it: on the day of the gap at
// its end, on the other days at its own time; its schedule text is the start as stored.
TEST(ConsoleScheduleTextsTest, AStartInADaylightSavingGap)
{
    // Keeps the caller's TZ so it can be restored. tzset makes the C library reread TZ, so local
    // conversions follow Warsaw rules, where clocks go from 02:00 to 03:00 on the gap day.
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Warsaw");
    tzset();
    // The ISO strings carry their offsets, so each moment is one instant even next to the gap.
    auto moment = [&](const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); };
    // Stored as a wall-clock timestamp, so 02:30 on the gap day is kept even though no local
    // instant has that reading.
    const QVariant start = QVariant::fromValue(db::Timestamp::of(QDate(2026, 3, 29), db::Time::of(2, 30, 0)));
    struct Case {
        const char* now;
        const char* next;
        const char* nextText;
    };
    // Before the gap the next run is the gap's end, 03:00 +02:00. After it, the next day's 02:30
    // exists and is used.
    const Case cases[] = {
        {"2026-03-29T00:10:00+01:00", "2026-03-29T03:00:00+02:00", "2026-03-29 03:00:00"},
        {"2026-03-29T03:10:00+02:00", "2026-03-30T02:30:00+02:00", "2026-03-30 02:30:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        TLocalTable t = NewSchedulerTable();
        t.Open();
        t.AppendRow({7, "ADMIN", 2, 0, QVariant(), start, 0, 1, QVariant()});
        // Converted to local time, so the moment is passed as a local QDateTime, like the one
        // Now() returns.
        const QDateTime now = moment(c.now).toLocalTime();
        SchedulerCalcFields(t, 0, now);
        EXPECT_EQ(t.Value(0, "HARMONOGRAM").toString(), QStringLiteral("start 02:30, co 1 dzień, od 29-03-2026"));
        // Compared as milliseconds since the epoch, so only the instant counts and not the
        // QDateTime's time spec.
        EXPECT_EQ(t.Value(0, "NASTEPNE_URUCHOMIENIE").toDateTime().toMSecsSinceEpoch(),
                  moment(c.next).toMSecsSinceEpoch());
        EXPECT_EQ(SchedulerDisplayText(t, 0, "NASTEPNE_URUCHOMIENIE", now), QString::fromLatin1(c.nextText));
        EXPECT_EQ(SchedulerDisplayText(t, 0, "CZAS_ROZPOCZECIA", now), QStringLiteral("2026-03-29 02:30:00"));
    }
    // Unsets TZ when it was absent before, so later tests see the same zone they would have seen
    // without this test. No ASSERT precedes this, so the restore always runs.
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
}

// A one-off started 1 Feb, seen on 1 Mar, is past, so its next-run cell reads as finished. Its
// status 12 shows as text.
TEST(ConsoleScheduleTextsTest, ModelShowsDisplayTextsAndLabels)
{
    // Now() reads this function until it is cleared at the end. The checks in between are EXPECTs,
    // so the clearing always runs.
    SetNowFunction([] { return at(2019, 3, 1); });
    TLocalTable t = NewSchedulerTable();
    t.Open();
    // The ninth value is the one the CZAS_ZMIANY cell shows. The unit and count are NULL, which
    // makes this a one-off.
    t.AppendRow({7, "ADMIN", 1, 12, QVariant(), at(2019, 2, 1, 13, 45), QVariant(), QVariant(), at(2019, 1, 2, 3, 4)});
    SchedulerCalcFields(t, 0, Now());
    TSchedulerModel model(t);
    const auto text = [&](const char* name) { return model.data(model.index(0, t.ColumnIndex(name))).toString(); };
    const auto label = [&](const char* name) {
        return model.headerData(t.ColumnIndex(name), Qt::Horizontal).toString();
    };
    EXPECT_EQ(text("STATUS"), "Zadanie Windows");
    EXPECT_EQ(text("NASTEPNE_URUCHOMIENIE"), "Zadanie zakończone");
    EXPECT_EQ(text("CZAS_ZMIANY"), "2019-01-02 03:04:00");
    EXPECT_EQ(text("TWORCA"), "ADMIN");
    EXPECT_EQ(text("OSTATNI_WYNIK"), "");
    // The edit role gives the stored status number, while the display role gives its text.
    EXPECT_EQ(model.data(model.index(0, t.ColumnIndex("STATUS")), Qt::EditRole).toInt(), 12);
    // Header labels are not the raw column names: underscores become spaces and Polish letters
    // appear.
    EXPECT_EQ(label("TWORCA"), "TWÓRCA");
    EXPECT_EQ(label("NASTEPNE_URUCHOMIENIE"), "CZAS NASTĘPNEGO URUCHOMIENIA");
    EXPECT_EQ(label("OSTATNI_WYNIK"), "OSTATNI WYNIK");
    SetNowFunction({});
}

// The data module's schedule over a user database, at a fixed moment: 10 May 2024, 10:00.
class ConsoleScheduleTest : public DataModuleTest {
protected:
    // The clock the SetUp lambda reads on each call. A test moves time by assigning to it.
    QDateTime now = at(2024, 5, 10, 10);

    void SetUp() override
    {
        DataModuleTest::SetUp();
        SetNowFunction([this] { return now; });
    }
    void TearDown() override
    {
        SetNowFunction({});
        // The auto-update flag lives in global settings and one test sets it, so it is cleared for
        // the tests after it.
        AppSettings().SetInAutoUpdateProcess(false);
        DataModuleTest::TearDown();
    }
    // Inserts a task straight into the users database and returns its generated key. An invalid
    // start is written as NULL, and TYP is always 1.
    int addTask(const QDateTime& start, const QVariant& cykl, const QVariant& count, int status,
                const QString& creator = "ADMIN")
    {
        return testsupport::runSql(
                   users,
                   "insert into SYN_HARMONOGRAM (CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, STATUS, TYP) "
                   "values (:S, :C, :N, :T, :ST, 1) returning KLUCZ",
                   {{"S", start.isValid() ? QVariant(start) : QVariant()},
                    {"C", cykl},
                    {"N", count},
                    {"T", creator},
                    {"ST", status}})
            .at(0)
            .at(0)
            .toInt();
    }
    // Adds one tax payer's position to a task and returns the position's key. The log helper takes
    // this key as the task id of a pair.
    int addPosition(int task, int payer)
    {
        return testsupport::runSql(
                   users, "insert into SYN_HARMONOGRAM_POZYCJE (ZADANIE, PODATNIK) values (:Z, :P) returning KLUCZ",
                   {{"Z", task}, {"P", payer}})
            .at(0)
            .at(0)
            .toInt();
    }
    // pair is a position key, written to ID_ZADANIA together with the payer the log row names.
    int addLog(const QDateTime& started, int pair, int payer, const QVariant& result)
    {
        return testsupport::runSql(users,
                                   "insert into SYN_HARMONOGRAM_LOGI (ROZPOCZECIE_ZADANIA, ID_ZADANIA, ID_PODATNIKA, "
                                   "STATUS_WYKONANIA) values (:S, :Z, :P, :W) returning KLUCZ",
                                   {{"S", started}, {"Z", pair}, {"P", payer}, {"W", result}})
            .at(0)
            .at(0)
            .toInt();
    }
    // First column of each result row as an int.
    QList<int> ints(const QString& sql)
    {
        QList<int> out;
        for (const QVariantList& r : rows(sql))
            out << r.at(0).toInt();
        return out;
    }
};

TEST_F(ConsoleScheduleTest, ListsLiveRowsByStartWithTodayFilterAndKeepsTheCursor)
{
    // Daily at 08:00: at 10:00 today's run has passed, so the next run is 11 May 08:00. The task
    // below, at 12:00, is still due today.
    const int tomorrow = addTask(at(2019, 1, 1, 8), 0, 1, 10); // 08:00 has passed today
    const int today = addTask(at(2024, 5, 1, 12), 0, 1, 10);   // 12:00 today
    // Status -1 marks a deleted task, which the list leaves out, so only five of the six tasks are
    // ever listed.
    const int deleted = addTask(at(2024, 5, 10, 11), QVariant(), QVariant(), -1);
    const int done = addTask(at(2018, 6, 1, 9), QVariant(), QVariant(), 20);
    const int noStart = addTask(QDateTime(), 0, 1, 0);
    Q_UNUSED(deleted);

    // GetAllTask returns the shared dataset itself, not a copy, so the later filters act on this
    // same object.
    TLocalTable& list = dm->GetAllTask();
    EXPECT_EQ(&list, &dm->IBDSScheduler);
    EXPECT_EQ(dm->taskFilter, tfAllTask);
    // NULL sorts first in ascending order
    EXPECT_EQ(column(list, "KLUCZ"), (QStringList{QString::number(noStart), QString::number(done),
                                                  QString::number(tomorrow), QString::number(today)}));
    // Statuses 10 and 20 prefix the text, while the status-0 task with no start has an empty text.
    EXPECT_EQ(column(list, "HARMONOGRAM"), (QStringList{"", "Zadanie Windows : 01-06-2018 o 09:00",
                                                        "Zadanie Windows : start 08:00, co 1 dzień, od 01-01-2019",
                                                        "Zadanie Windows : start 12:00, co 1 dzień, od 01-05-2024"}));
    // Raw value texts, with fractional seconds, unlike the grid's display texts.
    EXPECT_EQ(column(list, "NASTEPNE_URUCHOMIENIE"),
              (QStringList{"", "2018-06-01 09:00:00.0000", "2024-05-11 08:00:00.0000", "2024-05-10 12:00:00.0000"}));

    // Notes the cursor on today's task before the filter, which leaves only the row whose next run
    // falls today.
    ASSERT_TRUE(list.Locate({"KLUCZ"}, {today}));
    dm->GetTodayTasks();
    EXPECT_EQ(dm->taskFilter, tfTodayTasks);
    EXPECT_TRUE(list.Filtered());
    EXPECT_EQ(column(list, "KLUCZ"), QStringList{QString::number(today)});

    // back to all: a new row is read, the cursor stays on the noted task
    const int added = addTask(at(2017, 1, 1, 8), QVariant(), QVariant(), 0);
    // The cursor is noted again, so GetAllTask must find it by key after the re-read has moved its
    // position.
    ASSERT_TRUE(list.Locate({"KLUCZ"}, {today}));
    dm->GetAllTask();
    EXPECT_FALSE(list.Filtered());
    EXPECT_EQ(list.RecordCount(), 5);
    EXPECT_EQ(list.FieldByName("KLUCZ").toInt(), today);
    EXPECT_EQ(list.Value(1, "KLUCZ").toInt(), added);

    // the noted task gone: the list starts at its first row
    exec(QStringLiteral("delete from SYN_HARMONOGRAM where KLUCZ = %1").arg(today));
    dm->GetAllTask();
    EXPECT_EQ(list.RecordCount(), 4);
    EXPECT_EQ(list.RecNo(), 1);
}

TEST_F(ConsoleScheduleTest, DeleteTask)
{
    struct Case {
        const char* name;
        int status;
        std::optional<bool> allow; // the handler's answer; none: no handler
        bool targetIsListed;
        bool deleted;
    };
    const Case cases[] = {
        {"windows task, status 12", 12, true, true, true},  {"plain task, status 2", 2, true, true, true},
        {"without a handler", 2, std::nullopt, true, true}, {"refused", 2, false, true, false},
        {"not in the list", 2, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears both tables, so each case's keys and positions are its own.
        exec("delete from SYN_HARMONOGRAM");
        exec("delete from SYN_HARMONOGRAM_POZYCJE");
        const int task = addTask(at(2024, 1, 1, 8), 0, 1, c.status);
        const int other = addTask(at(2024, 1, 2, 8), 0, 1, c.status);
        addPosition(task, 1337);
        addPosition(task, 7);
        addPosition(other, 1337);
        // Status -1 drops the task from the list, so DeleteTask finds no listed row for it.
        if (!c.targetIsListed)
            exec(QStringLiteral("update SYN_HARMONOGRAM set STATUS = -1 where KLUCZ = %1").arg(task));
        dm->GetAllTask();
        int asked = 0;
        // Cleared before each case, because the previous case's handler holds a reference to that
        // iteration's counter.
        dm->OnBeforeDelete = nullptr;
        if (c.allow)
            dm->OnBeforeDelete = [&asked, allow = *c.allow] {
                ++asked;
                return allow;
            };

        // The handler is asked once even for an unlisted task, so the answer comes before the key
        // is looked up.
        EXPECT_EQ(dm->DeleteTask(task), c.deleted);
        EXPECT_EQ(asked, c.allow ? 1 : 0);
        // A deletion takes all of the task's positions, and the other task keeps its own in every
        // case.
        EXPECT_EQ(ints("select ZADANIE from SYN_HARMONOGRAM_POZYCJE order by KLUCZ"),
                  (c.deleted ? QList<int>{other} : QList<int>{task, task, other}));
        const auto stored =
            rows(QStringLiteral("select STATUS, CZAS_ROZPOCZECIA from SYN_HARMONOGRAM where KLUCZ = %1").arg(task));
        // Only statuses of 10 and above are kept as a row with STATUS -1 and a start equal to now.
        // Lower ones are removed outright.
        if (c.deleted && c.status >= 10) {
            // kept for the service, which removes its Windows tasks
            ASSERT_EQ(stored.size(), 1);
            EXPECT_EQ(stored.at(0).at(0).toInt(), -1);
            EXPECT_EQ(stored.at(0).at(1).value<db::Timestamp>().toDateTime(), now);
        } else if (c.deleted) {
            EXPECT_TRUE(stored.isEmpty());
        } else {
            ASSERT_EQ(stored.size(), 1);
            // A refused delete leaves the status unchanged. The unlisted case keeps the -1 it was
            // given above.
            EXPECT_EQ(stored.at(0).at(0).toInt(), c.targetIsListed ? c.status : -1);
        }
        EXPECT_EQ(ints("select STATUS from SYN_HARMONOGRAM where KLUCZ = " + QString::number(other)),
                  QList<int>{c.status});
        // A deleted task leaves the shared list, and a refused one stays in it.
        EXPECT_EQ(dm->IBDSScheduler.Find({"KLUCZ"}, {task}) >= 0, !c.deleted && c.targetIsListed);
        EXPECT_TRUE(dialogs.calls.isEmpty());
    }
}

TEST_F(ConsoleScheduleTest, DeleteTaskOnAnEmptyListAndOnADatabaseError)
{
    // the main window's handler refuses on an empty list; without one the key is not found
    dm->OnBeforeDelete = [this] { return dm->IBDSScheduler.RecordCount() > 0; };
    // Nothing is listed yet, so the handler refuses.
    EXPECT_FALSE(dm->DeleteTask(1));
    dm->OnBeforeDelete = nullptr;
    // Without a handler the key is looked up in the list and not found, and the dataset is opened
    // on the way.
    EXPECT_FALSE(dm->DeleteTask(1));
    EXPECT_TRUE(dm->IBDSScheduler.Active());

    // the tax-payer rows cannot go: the task stays too, nothing is shown
    const int task = addTask(at(2024, 1, 1, 8), 0, 1, 2);
    addPosition(task, 1337);
    // Makes any delete of positions fail inside the database, after the delete has begun.
    exec("create exception E_KEEP 'keep'");
    exec("create trigger KEEP_POS for SYN_HARMONOGRAM_POZYCJE before delete as begin exception E_KEEP; end");
    dm->GetAllTask();
    // The database error comes back as false, with no exception and no dialog.
    EXPECT_FALSE(dm->DeleteTask(task));
    // the next writer's commit must find nothing left of the failed delete
    dm->IBTransactionUsers.commitRetaining();
    EXPECT_EQ(ints("select KLUCZ from SYN_HARMONOGRAM"), QList<int>{task});
    EXPECT_EQ(ints("select ZADANIE from SYN_HARMONOGRAM_POZYCJE"), QList<int>{task});
    EXPECT_GE(dm->IBDSScheduler.Find({"KLUCZ"}, {task}), 0);
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(ConsoleScheduleTest, StartSchedulerCollectsTodaysPairsNotYetDone)
{
    // Due at 12:00 today. Four positions with payers 1337, 7, 8 and 9 are added below.
    const int today = addTask(at(2024, 5, 1, 12), 0, 1, 10);
    const int doneToday = addPosition(today, 1337);
    const int failedToday = addPosition(today, 7);
    const int notRun = addPosition(today, 8);
    const int ranYesterday = addPosition(today, 9);
    // A successful log today marks its pair done. A failed log (result 0) or a success dated
    // yesterday does not. A log naming another payer does not count for the pair.
    addLog(at(2024, 5, 10, 0, 5), doneToday, 1337, 1);
    const int failedLog = addLog(at(2024, 5, 10, 9, 0), failedToday, 7, 0);
    addLog(at(2024, 5, 9, 23, 59), ranYesterday, 9, 1);
    addLog(at(2024, 5, 10, 9, 0), notRun, 1337, 1); // another tax payer's row of the pair
    // Its next run is tomorrow, so its position is not collected.
    const int tomorrow = addTask(at(2019, 1, 1, 8), 0, 1, 10);
    addPosition(tomorrow, 1337);
    // Stopped, so the check below can see that StartScheduler starts it again.
    dm->TimerRefreshSheduler.stop();

    dm->StartScheduler();

    const TLocalTable& due = dm->cdsActiveTasks;
    EXPECT_EQ(column(due, "IdZadania"),
              (QStringList{QString::number(failedToday), QString::number(notRun), QString::number(ranYesterday)}));
    EXPECT_EQ(column(due, "IdPodatnika"), (QStringList{"7", "8", "9"}));
    // A pair with a log today carries that log's key. A pair without one carries -1.
    EXPECT_EQ(column(due, "IdLoga"), (QStringList{QString::number(failedLog), "-1", "-1"}));
    EXPECT_EQ(column(due, "Wykonane"), (QStringList{"0", "0", "0"}));
    // Each due pair's activation is the task's next run, 12:00 today.
    EXPECT_EQ(column(due, "CzasAktywacji"), QStringList(3, "2024-05-10 12:00:00.0000"));
    // the shared list is left on today's rows
    EXPECT_EQ(column(dm->IBDSScheduler, "KLUCZ"), QStringList{QString::number(today)});
    EXPECT_TRUE(dm->TimerExecuteTask.isActive());
    EXPECT_EQ(dm->TimerExecuteTask.interval(), 60000);
    EXPECT_TRUE(dm->TimerRefreshSheduler.isActive());
    // After a start the refresh runs every 10 minutes, not the 15 it is declared with.
    EXPECT_EQ(dm->TimerRefreshSheduler.interval(), 600000);

    // the execute tick, past the activation: nothing started, written or changed
    now = at(2024, 5, 10, 12, 30);
    const QByteArray before = due.SaveToXml();
    dm->TimerExecuteTaskTimer();
    EXPECT_EQ(due.SaveToXml(), before);
    EXPECT_EQ(rows("select count(*) from SYN_HARMONOGRAM_LOGI").at(0).at(0).toInt(), 4);

    // the refresh tick while an automatic update runs: nothing, though a run would now find
    // nothing due (12:00 has passed)
    AppSettings().SetInAutoUpdateProcess(true);
    dm->TimerRefreshSheduler.stop();
    dm->TimerRefreshShedulerTimer();
    dm->StartScheduler();
    EXPECT_EQ(due.SaveToXml(), before);
    EXPECT_FALSE(dm->TimerRefreshSheduler.isActive());

    // after it, the refresh runs
    AppSettings().SetInAutoUpdateProcess(false);
    // Now past 12:00, the rebuilt table is empty, so the execute timer stops while the refresh
    // keeps running.
    dm->TimerRefreshShedulerTimer();
    EXPECT_EQ(due.RecordCount(), 0);
    EXPECT_FALSE(dm->TimerExecuteTask.isActive());
    EXPECT_TRUE(dm->TimerRefreshSheduler.isActive());
    EXPECT_TRUE(dialogs.calls.isEmpty());
}

TEST_F(ConsoleScheduleTest, StartSchedulerFailureStillRearmsTheRefresh)
{
    const int task = addTask(at(2024, 5, 1, 12), 0, 1, 10);
    addPosition(task, 1337);
    // Makes the query that reads the logs fail.
    exec("drop table SYN_HARMONOGRAM_LOGI");
    dm->TimerRefreshSheduler.stop();

    // The error still propagates from StartScheduler, but only after the refresh timer has been
    // restarted.
    EXPECT_THROW(dm->StartScheduler(), db::Error);
    EXPECT_TRUE(dm->TimerRefreshSheduler.isActive());
    EXPECT_EQ(dm->TimerRefreshSheduler.interval(), 600000);
    EXPECT_FALSE(dm->TimerExecuteTask.isActive());

    // the timer's tick shows the error and goes on
    dm->TimerRefreshSheduler.stop();
    // The tick catches the error, shows it in one dialog that names the table, and restarts the
    // refresh timer.
    dm->TimerRefreshShedulerTimer();
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_TRUE(dialogs.calls.at(0).Text.contains("SYN_HARMONOGRAM_LOGI")) << dialogs.calls.at(0).Text.toStdString();
    EXPECT_TRUE(dm->TimerRefreshSheduler.isActive());
}

TEST_F(ConsoleScheduleTest, TimersAsDeclared)
{
    // As the module is built: the execute timer is stopped, the refresh timer is already running
    // at 15 minutes, and nothing is read yet.
    EXPECT_FALSE(dm->TimerExecuteTask.isActive());
    EXPECT_EQ(dm->TimerExecuteTask.interval(), 60000);
    EXPECT_TRUE(dm->TimerRefreshSheduler.isActive());
    EXPECT_EQ(dm->TimerRefreshSheduler.interval(), 900000);
    EXPECT_FALSE(dm->IBDSScheduler.Active());
    EXPECT_EQ(dm->cdsActiveTasks.RecordCount(), 0);
}

// Server mode over the local server, as a "-h" start finds it: settings.xml names the database,
// nobody has logged in.
class ConsoleServerModeTest : public ConsoleTest {
protected:
    // Holds the server's users database, which the module finds through the settings.
    testsupport::ServerDir server;
    QString users;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        users = makeServerUsersDatabase(server);
        useSettings(dir.path(), server.path());
        SetNowFunction([] { return at(2024, 5, 10, 10); });
        // A daily task due at 12:00, two hours after the fixed moment, with one payer's position.
        // It gives a host exactly one due row.
        const int task = testsupport::runSql(
                             users, "insert into SYN_HARMONOGRAM (CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, STATUS, TYP) "
                                    "values ('2024-05-01 12:00', 0, 1, 10, 1) returning KLUCZ")
                             .at(0)
                             .at(0)
                             .toInt();
        testsupport::runSql(users, QStringLiteral("insert into SYN_HARMONOGRAM_POZYCJE (ZADANIE, PODATNIK) "
                                                  "values (%1, 1337)")
                                       .arg(task));
    }
    void TearDown() override
    {
        SetNowFunction({});
        ConsoleTest::TearDown();
    }
};

TEST_F(ConsoleServerModeTest, OnlyAHeadlessStartOnTheHostComputerBuildsTheDueTable)
{
    struct Case {
        const char* name;
        bool startScheduler;
        QString hostRow;
        const char* title;
    };
    // The host row is compared with this computer's network name. The "SERVICE:" form names the
    // service and not the console.
    const QString me = GetComputerNetName();
    const Case cases[] = {
        {"no -h, this computer the host", false, me, "DURAZOVA.SYN"},
        {"-h, this computer the host", true, me, "DURAZOVA.SYN-Serwer"},
        {"-h, another computer the host", true, me + "X", "DURAZOVA.SYN"},
        {"-h, the service here", true, "SERVICE:" + me, "DURAZOVA.SYN"},
        {"-h, no host row", true, QString(), "DURAZOVA.SYN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::runSql(users, "delete from SYN_SETTINGS");
        // A null host value inserts no row, while an empty one would still insert.
        if (!c.hostRow.isNull())
            testsupport::runSql(users, "insert into SYN_SETTINGS (SERVER_NAME) values (:N)", {{"N", c.hostRow}});
        CheckServiceStatus(); // no data module: back to not determined
        AppSettings().SetStartScheduler(c.startScheduler);
        // A new module for each case, so its timers and tables start as declared.
        TDM dm;

        EXPECT_EQ(dm.StartServerMode(), c.title);
        // The server title is the only case that ends in "Serwer", so it decides whether the due
        // table and timers must be set.
        const bool host = QString(c.title).endsWith("Serwer");
        // The database is opened whenever -h is given, even when this computer is not the host.
        EXPECT_EQ(dm.IBDBDurazovaA.isConnected(), c.startScheduler);
        EXPECT_EQ(dm.cdsActiveTasks.RecordCount(), host ? 1 : 0);
        EXPECT_EQ(dm.TimerExecuteTask.isActive(), host);
        EXPECT_EQ(dm.TimerRefreshSheduler.isActive(), host);
        if (host) {
            EXPECT_EQ(dm.TimerRefreshSheduler.interval(), 600000);
        }
    }
    // The flag is global, so it is cleared for later tests.
    AppSettings().SetStartScheduler(false);
}
