// The service's timer loop over a clock and a waiter of the test: hours of ticks in a moment.
#include "service/ServiceMain.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "engine/base/DatabaseActivity.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace {

// Each wait moves the clock on; the service stops when the clock reaches the end.
struct ClockWaiter : TServiceWaiter {
    QDateTime& now;
    QDateTime end;
    QList<qint64> waits;
    explicit ClockWaiter(QDateTime& clock) : now(clock) {}
    bool Wait(qint64 ms) override
    {
        waits << ms;
        now = now.addMSecs(ms);
        return StopRequested();
    }
    bool StopRequested() override { return end.isValid() && now >= end; }
};

// Records each operation with the second of the run it happened in.
struct FakeOperations : TServiceOperations {
    QDateTime& now;
    QDateTime start;
    QStringList events;
    std::function<bool(int attempt)> connects = [](int) { return true; };
    std::function<void()> onList = [] {};
    std::function<void()> onClose = [] {};
    std::function<void()> onWalk = [] {};
    // who holds the service's lock, empty when this service does
    std::function<QString()> lockHolder = [] { return QString(); };
    qint64 workMs = 0; // each walk takes this long
    int attempts = 0;
    explicit FakeOperations(QDateTime& clock) : now(clock) {}
    QString at() const
    {
        return QString::number(std::chrono::duration<double>(std::chrono::milliseconds(start.msecsTo(now))).count(),
                               'f', 3);
    }
    bool TryConnectUsersDatabase(QString& reason) override
    {
        const bool ok = connects(++attempts);
        events << QStringLiteral("connect %1 %2").arg(at(), ok ? "ok" : "failed");
        if (!ok)
            reason = QStringLiteral("brak pliku USERS.GDB (próba %1)").arg(attempts);
        return ok;
    }
    bool HoldServiceLock(QString& holder) override
    {
        holder = lockHolder();
        if (holder.isEmpty())
            return true;
        events << "waiting " + at();
        return false;
    }
    void GetTodayTaskList() override
    {
        events << "list " + at();
        onList();
    }
    void ExecuteTaskList() override
    {
        events << "walk " + at();
        now = now.addMSecs(workMs);
        onWalk();
    }
    void CloseUsersDatabase() override
    {
        events << "close";
        onClose();
    }

    QStringList only(const QString& kind) const { return events.filter(QRegularExpression("^" + kind + " ")); }
};

class TimerLoopTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(8, 0));
    QDateTime begin = now;
    ClockWaiter waiter{now};
    FakeOperations ops{now};

    void SetUp() override
    {
        SetNowFunction([this] { return now; });
        SetSleepFunction([](int) {});
        SetLogForm(TLogForm::lfService);
        SetLogPrefix("log");
        ops.start = now;
    }

    void TearDown() override
    {
        SetNowFunction({});
        SetSleepFunction({});
    }

    void settings(const QString& startDelay, const QString& interval, const QString& refresh)
    {
        QFile f(dir.file("settings.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG><Tarnivex>"
                           "<Durazova Server=\"LINUX\" HostName=\"localhost\" PathToUsersLinux=\"/srv/syn\"/>"
                           "<SYN_SERVICE LOG_FOLDER=\"%1\" START_DELAY=\"%2\" INTERVAL=\"%3\" REFRESH_INTERVAL=\"%4\"/>"
                           "</Tarnivex></CONFIG>\n")
                .arg(dir.path(), startDelay, interval, refresh)
                .toUtf8());
    }

    // runs the service for the given seconds
    void run(qint64 seconds)
    {
        SetAppSettingsFile(dir.file("settings.xml"));
        waiter.end = now.addSecs(seconds);
        TDurazovaSynSrv srv(waiter, ops);
        srv.ServiceExecute();
    }

    // the service's lines without their date-time, over every day of the run
    QStringList log() const
    {
        QStringList lines;
        for (QDate d = begin.date(); d <= now.date(); d = d.addDays(1)) {
            QFile f(dir.file(LogFileName("log", QDateTime(d, QTime()))));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QString& l : QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts))
                lines << l.mid(20);
        }
        return lines;
    }
};

} // namespace

TEST_F(TimerLoopTest, StartDelay)
{
    struct Case {
        const char* delay;
        QString firstConnect;
    };
    const Case cases[] = {{"10", "connect 10.000 ok"}, {"0", "connect 1.000 ok"}, {"3", "connect 3.000 ok"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        now = begin;
        ops.events.clear();
        waiter.waits.clear();
        settings(c.delay, "60", "3600");
        run(200);
        ASSERT_FALSE(ops.events.isEmpty());
        // nothing at all happens before the delay has passed, not even a close
        EXPECT_EQ(ops.events.first(), c.firstConnect);
        // whole seconds: "connect 10.000 ok"
        const int seconds = c.firstConnect.section(' ', 1, 1).section('.', 0, 0).toInt();
        EXPECT_EQ(waiter.waits.mid(0, seconds), QList<qint64>(seconds, 1000));
        EXPECT_EQ(waiter.waits.value(seconds), 60000);
    }
}

TEST_F(TimerLoopTest, StopWithinTheStartDelayTouchesNoDatabase)
{
    settings("10", "60", "3600");
    run(5);
    EXPECT_TRUE(ops.events.isEmpty());
    EXPECT_EQ(log(), (QStringList{"Uruchomienie usługi DurazovaB2BSrvSync;;",
                                  "Konfiguracja: " + dir.file("settings.xml") + ";;",
                                  "Zamknięcie usługi DurazovaB2BSrvSync;;"}));
}

TEST_F(TimerLoopTest, FirstConnectionBuildsRunsAndCloses)
{
    settings("0", "60", "3600");
    run(125);
    EXPECT_EQ(ops.events, (QStringList{"connect 1.000 ok", "list 1.000", "walk 1.000", "close", "walk 61.000", "close",
                                       "walk 121.000", "close"}));
    EXPECT_EQ(log().mid(2, 1), QStringList{"Baza danych: localhost:/srv/syn/USERS.GDB;;"});
}

TEST_F(TimerLoopTest, RefreshOnlyPastTheInterval)
{
    struct Case {
        qint64 workMs;
        QStringList lists;
    };
    // connected at 1 s; a tick at exactly 120 s later does not refresh, one just past it does
    const Case cases[] = {{0, {"list 1.000", "list 181.000"}}, {1, {"list 1.000", "list 121.002"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workMs);
        now = begin;
        ops.events.clear();
        ops.workMs = c.workMs;
        settings("0", "60", "120");
        run(200);
        EXPECT_EQ(ops.only("list"), c.lists);
        EXPECT_EQ(ops.only("connect").size(), 2); // the refresh connects afresh
    }
    EXPECT_EQ(log().count("Odświeżenie listy zadań;;"), 2);
}

TEST_F(TimerLoopTest, SettingsAreReadAgainAtTheRefresh)
{
    settings("0", "60", "3600");
    ops.onList = [this] {
        // edited on disk right after the first build: nothing changes until the refresh
        if (ops.only("list").size() == 1)
            settings("0", "30", "3600");
    };
    run(3700);
    // connected at 1 s: the tick at 3601 s is exactly the interval, 3661 s is past it
    const qsizetype refresh = ops.events.indexOf("list 3661.000");
    ASSERT_GE(refresh, 0) << ops.events.join(", ").toStdString();
    EXPECT_TRUE(waiter.waits.mid(1, 60).count(60000) == 60);
    EXPECT_EQ(waiter.waits.last(), 30000);
}

TEST_F(TimerLoopTest, FailingConnectionIsRetriedAtEveryTick)
{
    settings("0", "60", "3600");
    ops.connects = [](int attempt) { return attempt >= 3; };
    run(150);
    EXPECT_EQ(ops.events, (QStringList{"connect 1.000 failed", "close", "connect 61.000 failed", "close",
                                       "connect 121.000 ok", "list 121.000", "walk 121.000", "close"}));
    EXPECT_EQ(log().count("Baza danych: localhost:/srv/syn/USERS.GDB;;"), 3);
    EXPECT_EQ(waiter.waits.mid(1), (QList<qint64>{60000, 60000, 60000}));
}

// The first tick of a new day walks the list of the day before (its pairs that could not begin
// before midnight), then reads the new day's; a clock that moved on further than a refresh interval
// since the last walk has the list read afresh without it.
TEST_F(TimerLoopTest, NewDayWalksTheOldListThenRebuilds)
{
    struct Case {
        const char* what;
        qint64 stepSeconds;
        QStringList events;
    };
    const Case cases[] = {
        {"midnight between two ticks",
         0,
         {"connect 1.000 ok", "list 1.000", "walk 1.000", "close", "walk 61.000", "close", "connect 121.000 ok",
          "walk 121.000", "list 121.000", "walk 121.000", "close", "walk 181.000", "close"}},
        {"the clock stepped on by two hours",
         7200,
         {"connect 1.000 ok", "list 1.000", "walk 1.000", "close", "connect 7261.000 ok", "list 7261.000",
          "walk 7261.000", "close", "walk 7321.000", "close", "walk 7381.000", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        now = begin = QDateTime(QDate(2026, 3, 10), QTime(23, 58, 30));
        ops.start = now;
        ops.events.clear();
        ops.onClose = [this, &c] {
            if (ops.events.count("close") == 1)
                now = now.addSecs(c.stepSeconds);
        };
        QFile::remove(dir.file(LogFileName("log", begin.addDays(1))));
        settings("0", "60", "3600");
        run(c.stepSeconds + 200);
        // connected at 23:58:31; the tick at 00:00:31 is of another day
        EXPECT_EQ(ops.events, c.events);
        EXPECT_EQ(log().count("Odświeżenie listy zadań;;"), 1);
    }
}

TEST_F(TimerLoopTest, AnIntervalThatIsNoPositiveNumberFallsBackToAMinute)
{
    for (const char* interval : {"0", "-5", "abc"}) {
        SCOPED_TRACE(interval);
        now = begin;
        waiter.waits.clear();
        QFile::remove(dir.file(LogFileName("log", now)));
        settings("0", interval, "3600");
        run(100);
        EXPECT_EQ(waiter.waits, (QList<qint64>{1000, 60000, 60000}));
        const QStringList errors = log().filter(QRegularExpression("^ERROR;.*INTERVAL"));
        EXPECT_EQ(errors.size(), 1) << log().join('\n').toStdString();
    }
}

TEST_F(TimerLoopTest, AnErrorLeavesTheTickClosedAndTheListIsBuiltAgain)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    // a day log that could not be written during a tick ends that tick too, not the service
    const Case cases[] = {
        {"error", [] { throw std::runtime_error("lista"); }},
        {"day log", [] { throw ELogWriteError(QStringLiteral("lista")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now = begin;
        ops.events.clear();
        QFile::remove(dir.file(LogFileName("log", begin)));
        settings("0", "60", "3600");
        ops.onList = [this, &c] {
            if (ops.only("list").size() == 1)
                c.fail();
        };
        run(70);
        EXPECT_EQ(ops.events, (QStringList{"connect 1.000 ok", "list 1.000", "close", "connect 61.000 ok",
                                           "list 61.000", "walk 61.000", "close"}));
        EXPECT_EQ(log().count("ERROR;lista;"), 1);
    }
}

// A tick's error whose day log cannot be written goes to standard error with the reason, and the
// service goes on with the next tick.
TEST_F(TimerLoopTest, ATickErrorTheDayLogCannotTakeGoesToStandardError)
{
    settings("0", "60", "3600");
    const QString file = dir.file(LogFileName("log", begin));
    ops.onList = [&] {
        if (ops.only("list").size() != 1)
            return;
        // a folder where the day log should be: no line can be written, not even by root
        ASSERT_TRUE(QFile::rename(file, file + ".aside"));
        ASSERT_TRUE(QDir().mkdir(file));
        throw std::runtime_error("lista");
    };
    ops.onClose = [&] {
        if (QFileInfo(file).isDir() && QDir().rmdir(file))
            QFile::rename(file + ".aside", file);
    };
    testing::internal::CaptureStderr();
    run(70);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("DurazovaSynSrv: lista"), std::string::npos) << err;
    // then why the log refused it
    EXPECT_NE(err.find(("DurazovaSynSrv: Błąd zapisu dziennika " + file).toStdString()), std::string::npos) << err;
    EXPECT_EQ(ops.only("walk"), QStringList{"walk 61.000"});
    EXPECT_EQ(log().count("ERROR;lista;"), 0);
}

// A user database that goes away is one ERROR line with its reason, however many ticks it stays
// away, and one line when it is back; a walk that cannot reopen it counts as losing it.
TEST_F(TimerLoopTest, ALostUserDatabaseIsOneLineWhenLostAndOneWhenBack)
{
    settings("0", "1", "3600");
    // away for ticks 1-20, back at 21, lost in the walk of tick 31, away for three ticks, back at 35
    ops.connects = [](int attempt) { return attempt == 21 || attempt >= 25; };
    ops.onWalk = [this] {
        if (ops.only("walk").size() == 11)
            throw EConnectError(QStringLiteral("utracono połączenie"));
    };
    run(40);
    const QString lost = QStringLiteral("ERROR;Brak połączenia z bazą USERS - harmonogram wstrzymany: ");
    const QString back = QStringLiteral("Połączenie z bazą USERS przywrócone - harmonogram wznowiony;;");
    QStringList said;
    for (const QString& l : log())
        if (l.startsWith("ERROR;") || l == back)
            said << l;
    EXPECT_EQ(said, (QStringList{lost + "brak pliku USERS.GDB (próba 1);", back, lost + "utracono połączenie;", back}))
        << log().join('\n').toStdString();
    EXPECT_EQ(ops.only("connect").size(), 25);
    EXPECT_EQ(ops.only("walk").size(), 11 + 5);
}

// While another service holds the lock of the user database this one builds no list and runs no
// pair: one ERROR line naming the holder (and one more for each new holder, also on standard
// error), then one line when it takes over, with a list read afresh.
TEST_F(TimerLoopTest, AnotherServiceOfTheUserDatabaseKeepsThisOneWaiting)
{
    settings("0", "60", "3600");
    ops.lockHolder = [this] {
        const qsizetype ticks = ops.only("connect").size() + ops.only("waiting").size();
        return ticks <= 3   ? QStringLiteral("komputer A, proces 11")
               : ticks == 4 ? QStringLiteral("komputer B, proces 22")
                            : QString();
    };
    testing::internal::CaptureStderr();
    run(250);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ops.events,
              (QStringList{"connect 1.000 ok", "waiting 1.000", "close", "waiting 61.000", "close", "waiting 121.000",
                           "close", "waiting 181.000", "close", "list 241.000", "walk 241.000", "close"}));
    const QString waiting = QStringLiteral("ERROR;Harmonogram wstrzymany: bazę localhost:/srv/syn/USERS.GDB obsługuje "
                                           "już inna usługa DurazovaSynSrv (%1); ta usługa czeka, aż tamta zakończy "
                                           "pracę;");
    QStringList said = log().filter(QRegularExpression("^ERROR;|harmonogram wznowiony"));
    EXPECT_EQ(said, (QStringList{waiting.arg("komputer A, proces 11"), waiting.arg("komputer B, proces 22"),
                                 "Druga usługa DurazovaSynSrv zakończyła pracę - harmonogram wznowiony;;"}));
    EXPECT_NE(err.find("(komputer A, proces 11)"), std::string::npos) << err;
    // no refresh of the settings while it waits
    EXPECT_EQ(log().count("Odświeżenie listy zadań;;"), 0);
}
