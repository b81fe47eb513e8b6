#include "engine/run/Scheduler.h"

#include "common/DBFunctions.h"
#include "common/XMLConf.h"
#include "engine/EngineFixture.h"

#include <QRegularExpression>
#include <QSet>

#include <stdexcept>

namespace {

class SchedulerTest : public EngineFixture {
protected:
    TScheduler s;
    testsupport::TempDir other;
    QString erpPath;
    QStringList calls;
    QString bbFull;
    QString syncKm;
    bool missingErp = false;
    bool importResult = true;

    // again with the options as they are now
    void reset()
    {
        TearDown();
        calls.clear();
        SetUp();
    }

    QMap<QString, QString> options() const override
    {
        // ERP and B2B of every role: one embedded database; the host key is empty. The real
        // password: a path that cannot be opened here is tried on the local server as well,
        // which answers failed logins ever more slowly.
        QMap<QString, QString> o = {{"BB_FULL", bbFull}, {"SYNC_KM", syncKm}};
        for (const char* role : {"ERP2B2B_ERP", "ERP2B2B_B2B", "B2B2ERP_ERP", "B2B2B2B_SRC", "B2B2B2B_DEST"}) {
            o.insert(QStringLiteral("%1_DB").arg(role), erpPath);
            o.insert(QStringLiteral("%1_USER").arg(role), testsupport::adminUser());
            o.insert(QStringLiteral("%1_PASS").arg(role), testsupport::adminPassword());
        }
        return o;
    }

    void SetUp() override
    {
        erpPath = missingErp ? other.file("missing.fdb") : testsupport::makeDatabase(other.file("ERP.FDB"));
        EngineFixture::SetUp();
        TSyncRoutines& r = SyncRoutines();
        r.LoadUnitMaps = [this] { calls << "maps"; };
        r.RunB2B2ErpImport = [this] {
            calls << "import";
            return importResult;
        };
        r.SyncInitialSalePrices = [this](int n) { calls << QStringLiteral("prices %1").arg(n); };
        r.SyncDocumentImages = [this] {
            calls << (AppSettings().InAutoUpdateProcess() ? "documents (busy)" : "documents");
        };
        r.RunB2B2B2BSync = [this](TSyncMode m) { calls << QStringLiteral("b2b %1").arg(int(m)); };
    }

    void TearDown() override
    {
        SyncRoutines() = TSyncRoutines{};
        EngineFixture::TearDown();
    }

    int addTask(const QString& start, QVariant cykl, QVariant freq, int status, int typ, QList<int> taxPayers = {1})
    {
        const int key = users("insert into SYN_HARMONOGRAM (KLUCZ, CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, "
                              "STATUS, TYP, CZAS_ZMIANY) values (-1, :S, :C, :F, 'admin', :ST, :T, :S) returning KLUCZ",
                              {{"S", QDateTime::fromString(start, "yyyy-MM-dd HH:mm")},
                               {"C", cykl},
                               {"F", freq},
                               {"ST", status},
                               {"T", typ}})
                            .toInt();
        for (int tp : taxPayers)
            lastPosition = users("insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, :Z, :P) "
                                 "returning KLUCZ",
                                 {{"Z", key}, {"P", tp}})
                               .toInt();
        return key;
    }
    int lastPosition = 0;

    int addRun(int position, int taxPayer, int result, const QDateTime& when)
    {
        return users("insert into SYN_HARMONOGRAM_LOGI (KLUCZ, ROZPOCZECIE_ZADANIA, ID_ZADANIA, ID_PODATNIKA, "
                     "STATUS_WYKONANIA) values (-1, :W, :Z, :P, :R) returning KLUCZ",
                     {{"W", when}, {"Z", position}, {"P", taxPayer}, {"R", result}})
            .toInt();
    }

    struct RunRow {
        int key, task, taxPayer, result;
        QDateTime when;
    };
    QList<RunRow> runRows()
    {
        db::Attachment att;
        att.connect(usersPath, "SYSDBA", "x");
        db::Transaction tr(att, true);
        db::Query q(tr, "select * from SYN_HARMONOGRAM_LOGI order by KLUCZ");
        q.execute();
        QList<RunRow> out;
        while (q.next())
            out << RunRow{q.value("KLUCZ").toInt(), q.value("ID_ZADANIA").toInt(), q.value("ID_PODATNIKA").toInt(),
                          q.value("STATUS_WYKONANIA").toInt(), q.value("ROZPOCZECIE_ZADANIA").toDateTime()};
        return out;
    }
};

} // namespace

TEST_F(SchedulerTest, TodaysListFromTheSchedule)
{
    const QDateTime today = now;
    // daily, two tax payers: the first succeeded today (after a failure), the second failed twice
    addTask("2026-03-01 08:00", 0, 1, 0, 1, {});
    const int daily = users("select max(KLUCZ) from SYN_HARMONOGRAM").toInt();
    const int p1 =
        users("insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, :Z, 1) returning KLUCZ",
              {{"Z", daily}})
            .toInt();
    const int p2 =
        users("insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, :Z, 2) returning KLUCZ",
              {{"Z", daily}})
            .toInt();
    addRun(p1, 1, 0, today.addSecs(-3600));
    addRun(p1, 1, 1, today.addSecs(-1800));
    const int failedFirst = addRun(p2, 2, 0, today.addSecs(-3600));
    addRun(p2, 2, 0, today.addSecs(-1800));
    addRun(p2, 2, 1, today.addDays(-1)); // yesterday's success does not count
    // done rows are never read; every second day is not due on the 10th
    addTask("2026-03-01 08:00", 0, 1, 25, 1);
    addTask("2026-03-01 08:00", 0, 2, 0, 1);
    // a one-off later today
    addTask("2026-03-10 12:00", QVariant(), QVariant(), 5, 2, {7});
    const int oneOffPosition = lastPosition;
    // deleted rows, not due today: removed unless another computer still holds a scheduled task
    const int deleted = addTask("2026-01-01 08:00", 0, 0, -1, 1);
    const int held = addTask("2026-01-01 08:00", 0, 0, -1, 1);
    users("insert into SYN_WINTASK (ID_ZADANIA, NAZWA, KOMPUTER) values (:Z, 'x', 'INNY')", {{"Z", held}});

    s.GetTodayTaskList();

    ASSERT_EQ(s.cdsActiveTasks.size(), 2u);
    const TActiveTask& a = s.cdsActiveTasks[0];
    EXPECT_EQ(a.IdGlownegoZadania, daily);
    EXPECT_EQ(a.IdZadania, p2);
    EXPECT_EQ(a.IdPodatnika, 2);
    EXPECT_EQ(a.IdLoga, failedFirst);
    EXPECT_EQ(a.CzasAktywacji, QDateTime(QDate(2026, 3, 10), QTime(8, 0)));
    EXPECT_EQ(a.Typ, 1);
    EXPECT_EQ(a.Tworca, QStringLiteral("admin"));
    EXPECT_EQ(a.Wykonane, 0);
    const TActiveTask& b = s.cdsActiveTasks[1];
    EXPECT_EQ(b.IdZadania, oneOffPosition);
    EXPECT_EQ(b.IdPodatnika, 7);
    EXPECT_EQ(b.IdLoga, -1);
    EXPECT_EQ(b.Status, 5);
    EXPECT_EQ(b.CzasAktywacji, QDateTime(QDate(2026, 3, 10), QTime(12, 0)));

    EXPECT_EQ(users("select count(*) from SYN_HARMONOGRAM where KLUCZ = :K", {{"K", deleted}}).toInt(), 0);
    EXPECT_EQ(users("select count(*) from SYN_HARMONOGRAM where KLUCZ = :K", {{"K", held}}).toInt(), 1);
    // the selection went to the log: a header and one line per row below 20
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("KLUCZ;CZAS_ROZPOCZECIA;CYKL;")));
}

TEST_F(SchedulerTest, BusyFlagRefusesARefreshAndTheWalk)
{
    addTask("2026-03-01 08:00", 0, 1, 0, 2);
    s.GetTodayTaskList();
    ASSERT_EQ(s.cdsActiveTasks.size(), 1u);
    addTask("2026-03-01 08:00", 0, 1, 0, 2);
    AppSettings().SetInAutoUpdateProcess(true);
    s.GetTodayTaskList();
    EXPECT_EQ(s.cdsActiveTasks.size(), 1u);
    EXPECT_EQ(logLines().last(),
              QStringLiteral("Odświeżenie listy zadań przerwane - obecnie jest wykonywana aktualizacja danych;"));
    s.ExecuteTaskList();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SchedulerTest, WalkRunsDuePairsOnceAndRewritesFailedRows)
{
    addTask("2026-03-01 08:00", 0, 1, 0, 2);
    const int pos = lastPosition;
    const int failed = addRun(pos, 1, 0, now.addSecs(-600));
    addTask("2026-03-10 12:00", 0, 1, 0, 2); // later today: not yet
    s.GetTodayTaskList();
    ASSERT_EQ(s.cdsActiveTasks.size(), 2u);
    s.ExecuteTaskList();
    EXPECT_EQ(calls, QStringList{"documents (busy)"});
    EXPECT_FALSE(AppSettings().InAutoUpdateProcess());
    EXPECT_EQ(s.cdsActiveTasks[0].Wykonane, 1);
    EXPECT_EQ(s.cdsActiveTasks[1].Wykonane, 0);
    // the failed row of today was rewritten, not a new one added
    const auto rows = runRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].key, failed);
    EXPECT_EQ(rows[0].result, 1);
    EXPECT_EQ(rows[0].when, now);
    s.ExecuteTaskList();
    EXPECT_EQ(calls.size(), 1); // done pairs are not run again
    now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    s.ExecuteTaskList();
    EXPECT_EQ(calls.size(), 2);
}

// A run is dated when it began. A pair judged when the walk reaches it: one that fell due before
// midnight while the pair before it ran still runs after midnight, once, with a row of its own; a
// walk whose caller forbids the next pair (the service's lock gone) runs none. The next day's list
// holds both pairs: a run that began before an occurrence's moment is not that occurrence's.
TEST_F(SchedulerTest, APairDueBeforeMidnightRunsAfterThePairBeforeItOnceForItsDay)
{
    const QDateTime began(QDate(2026, 3, 10), QTime(23, 58, 40));
    now = began;
    addTask("2026-03-01 08:00", 0, 1, 0, 2);
    const int first = lastPosition;
    addTask("2026-03-01 23:59", 0, 1, 0, 2);
    const int second = lastPosition;
    // a failed row of its day: the late run leaves it as it is
    const int failed = addRun(second, 1, 0, QDateTime(QDate(2026, 3, 10), QTime(23, 59, 10)));
    // each run takes 90 s: the first ends after midnight
    SyncRoutines().SyncDocumentImages = [this] {
        calls << "documents";
        now = now.addSecs(90);
    };
    s.GetTodayTaskList();
    ASSERT_EQ(s.cdsActiveTasks.size(), 2u);
    EXPECT_EQ(s.cdsActiveTasks[1].IdLoga, failed);
    s.fMayRunTask = [] { return false; };
    s.ExecuteTaskList();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(runRows().size(), 1);

    s.fMayRunTask = nullptr;
    s.ExecuteTaskList();
    EXPECT_EQ(calls, (QStringList{"documents", "documents"}));
    const QDateTime afterMidnight(QDate(2026, 3, 11), QTime(0, 0, 10));
    auto rows = runRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].key, failed);
    EXPECT_EQ(rows[0].result, 0);
    EXPECT_EQ(rows[1].task, first);
    EXPECT_EQ(rows[1].when, began);
    EXPECT_EQ(rows[2].task, second);
    EXPECT_EQ(rows[2].when, afterMidnight);
    EXPECT_EQ(rows[2].result, 1);
    s.ExecuteTaskList();
    EXPECT_EQ(calls.size(), 2);

    // the next day's list holds both pairs, each without a row of that day's occurrence
    s.GetTodayTaskList();
    ASSERT_EQ(s.cdsActiveTasks.size(), 2u);
    EXPECT_EQ(s.cdsActiveTasks[1].IdZadania, second);
    EXPECT_EQ(s.cdsActiveTasks[1].IdLoga, -1);
    EXPECT_EQ(s.cdsActiveTasks[1].CzasAktywacji, QDateTime(QDate(2026, 3, 11), QTime(23, 59)));
    EXPECT_TRUE(logLines().filter("ERROR").isEmpty()) << logLines().join('\n').toStdString();
}

// After midnight a pair of the day before that began and failed waits for its next occurrence; one
// that never began runs at the first walk. A pair that no walk of its day ran is named in an ERROR
// line, once: when a stop ends the walk, or when the next day's list replaces its own.
TEST_F(SchedulerTest, APairOfTheDayBeforeRunsOnceOrIsNamed)
{
    addTask("2026-03-01 07:00", 0, 1, 0, 2);
    addTask("2026-03-01 08:00", 0, 1, 0, 2);
    const int late = addTask("2026-03-01 23:00", 0, 1, 0, 2);
    const int stopped = addTask("2026-03-01 23:10", 0, 1, 0, 2);
    bool stop = false;
    s.fStopRequested = [&] { return stop; };
    // the second run fails, the third asks the walk to stop
    SyncRoutines().SyncDocumentImages = [&] {
        calls << "documents";
        if (calls.size() == 2)
            throw std::runtime_error("dokumenty");
        stop = calls.size() == 3;
    };
    s.GetTodayTaskList();
    ASSERT_EQ(s.cdsActiveTasks.size(), 4u);
    s.ExecuteTaskList();
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(logLines().filter("dokumenty").size(), 1) << logLines().join('\n').toStdString();

    now = QDateTime(QDate(2026, 3, 11), QTime(0, 0, 30));
    s.ExecuteTaskList();
    EXPECT_EQ(calls.size(), 3);
    const auto rows = runRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].when, now);
    EXPECT_EQ(users("select ZADANIE from SYN_HARMONOGRAM_POZYCJE where KLUCZ = :K", {{"K", rows[2].task}}).toInt(),
              late);
    const QString notRun =
        QStringLiteral("ERROR;Zadanie harmonogramu %1 (podatnik 1) z terminem %2 nie zostało wykonane: %3;");
    const QString stoppedLine =
        notRun.arg(stopped).arg("2026-03-10 23:10:00", "usługa zatrzymana przed jego rozpoczęciem");
    EXPECT_EQ(logLines().filter("nie zostało wykonane"), QStringList{stoppedLine});

    // named once: the next day's list says nothing more of it
    stop = false;
    s.GetTodayTaskList();
    ASSERT_EQ(s.cdsActiveTasks.size(), 4u);
    EXPECT_EQ(logLines().filter("nie zostało wykonane"), QStringList{stoppedLine});
    // no walk of that day runs its pairs (another service holds the schedule): the day after names them
    s.fMayRunTask = [] { return false; };
    now = QDateTime(QDate(2026, 3, 12), QTime(0, 0, 30));
    s.ExecuteTaskList();
    s.GetTodayTaskList();
    const QStringList replaced = logLines().filter("nie rozpoczęło się do końca tego dnia");
    EXPECT_EQ(replaced.size(), 4) << logLines().join('\n').toStdString();
    EXPECT_TRUE(replaced.contains(notRun.arg(late).arg("2026-03-11 23:00:00", "nie rozpoczęło się do końca tego dnia")))
        << replaced.join('\n').toStdString();
    EXPECT_EQ(calls.size(), 3);
}

// A run counts for a day's occurrence only when it began at or after the occurrence's moment; one
// that began earlier that day was the late run of the day before, and its failed row is not
// rewritten.
TEST_F(SchedulerTest, OnlyARunFromTheOccurrencesMomentOnCountsForIt)
{
    struct Case {
        const char* what;
        QTime began;
        int result;
        bool listed;
        bool rewritesTheRow;
    };
    const Case cases[] = {
        {"success before the moment", QTime(7, 59, 59), 1, true, false},
        {"success at the moment", QTime(8, 0), 1, false, false},
        {"failure after midnight", QTime(0, 0, 30), 0, true, false},
        {"failure after the moment", QTime(8, 30), 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        s = TScheduler();
        s.fLogSchedule = false;
        addTask("2026-03-01 08:00", 0, 1, 0, 2);
        const int row = addRun(lastPosition, 1, c.result, QDateTime(now.date(), c.began));
        s.GetTodayTaskList();
        ASSERT_EQ(s.cdsActiveTasks.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(s.cdsActiveTasks[0].IdLoga, c.rewritesTheRow ? row : -1);
        }
    }
}

TEST_F(SchedulerTest, CreatorOfThePosition)
{
    addTask("2026-03-01 08:00", 0, 1, 0, 2);
    s.fTworca = "before";
    s.FCurrID = 0;
    s.Tworca_GetForTask();
    EXPECT_EQ(s.fTworca, QStringLiteral("before"));
    s.FCurrID = lastPosition;
    s.Tworca_GetForTask();
    EXPECT_EQ(s.fTworca, QStringLiteral("admin"));
}

namespace {

class SchedulerExecuteTaskTest : public SchedulerTest {
protected:
    void run(int flaga, std::optional<int> bits = std::nullopt)
    {
        s.cdsActiveTasks.clear();
        s.AddEmptyTask();
        s.fFlaga = flaga;
        s.fTypeBits = bits;
        s.fLogId = -1;
        s.ExecuteTask(emInternal);
    }
};

} // namespace

TEST_F(SchedulerExecuteTaskTest, SucceededRunInsertsANewRowWithResultOne)
{
    run(2);
    run(2);
    EXPECT_EQ(calls, (QStringList{"documents (busy)", "documents (busy)"}));
    EXPECT_FALSE(AppSettings().InAutoUpdateProcess());
    const auto rows = runRows();
    ASSERT_EQ(rows.size(), 2); // two runs, two rows
    EXPECT_NE(rows[0].key, rows[1].key);
    EXPECT_EQ(rows[0].task, 0);
    EXPECT_EQ(rows[0].taxPayer, 0);
    EXPECT_EQ(rows[0].result, 1);
    EXPECT_EQ(s.cdsActiveTasks[0].Wykonane, 1);
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Przygotowanie do wysłania danych w modelu ERP-2-B2B;"));
    EXPECT_EQ(lines[1], QStringLiteral("Łączenie z bazą : %1;").arg(erpPath));
    EXPECT_EQ(lines[2], QStringLiteral("Baza połączona;"));
}

TEST_F(SchedulerExecuteTaskTest, ExistingRowIsUpdated)
{
    const int key = addRun(99, 98, 0, now.addDays(-3));
    s.cdsActiveTasks.clear();
    s.AddEmptyTask();
    s.fFlaga = 2;
    s.fLogId = key;
    s.FCurrID = 5;
    s.fTaxPayerId = 6;
    s.ExecuteTask(emInternal);
    const auto rows = runRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].key, key);
    EXPECT_EQ(rows[0].task, 5);
    EXPECT_EQ(rows[0].taxPayer, 6);
    EXPECT_EQ(rows[0].result, 1);
    EXPECT_EQ(rows[0].when, now);
}

TEST_F(SchedulerExecuteTaskTest, UnreachableDatabaseGivesAnErrorLineAndResultZero)
{
    missingErp = true;
    reset();
    run(2);
    EXPECT_TRUE(calls.isEmpty());
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("Łączenie z bazą : %1;").arg(erpPath));
    // the message keeps its line breaks, as CR LF: both texts, then the engine's own
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("ERROR;Nieokreślony błąd łączenia z bazą \r\nBłąd bazy ERP: \r\n")))
        << lines[2].toStdString();
    ASSERT_EQ(runRows().size(), 1);
    EXPECT_EQ(runRows()[0].result, 0);
}

TEST_F(SchedulerExecuteTaskTest, ARunLockTableThatCannotBeMadeEndsTheRunAtOnce)
{
    QList<int> pauses;
    SetSleepFunction([&pauses](int ms) { pauses << ms; });
    users("drop table SYN_BLOKADA");
    // a login that may not make tables
    TXMLConfig cfg(dir.file("settings.xml"), "CONFIG");
    cfg.SetValue("Tarnivex\\Durazova\\AdminUser", "CLERK");
    cfg.Save();
    SetAppSettingsFile(dir.file("settings.xml"));

    run(2);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(pauses.isEmpty());
    const QStringList errors = logLines().filter(QRegularExpression("^ERROR;"));
    ASSERT_EQ(errors.size(), 1) << logLines().join('\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith("ERROR;Synchronizacja ERP-2-B2B nie została wykonana: w bazie " + usersPath +
                                     " brak tabeli blokady SYN_BLOKADA, a nie można jej utworzyć"))
        << errors[0].toStdString();
    ASSERT_EQ(runRows().size(), 1);
    EXPECT_EQ(runRows()[0].result, 0);
}

TEST_F(SchedulerExecuteTaskTest, ModelsAndTheirLines)
{
    struct Case {
        int flaga;
        QStringList calls;
        QString first, second;
    };
    const Case cases[] = {
        {0, {"maps", "import"}, "Przygotowanie do wysłania danych w modelu B2B-2-ERP;", "Łączenie z bazą"},
        {3, {"maps", "import"}, "Przygotowanie do wysłania danych w modelu B2B-2-ERP;", "Łączenie z bazą"},
        {-3, {"maps", "import"}, "Przygotowanie do wysłania danych w modelu B2B-2-ERP;", "Łączenie z bazą"},
        {4, {"b2b 4"}, "Przygotowanie do wysłania danych w modelu B2B-2-B2B;", "Łączenie z bazą"},
        {5,
         {"b2b 3"},
         "Przygotowanie do wysłania danych w modelu B2B-2-B2B : ;",
         "# przyrostowa synchronizacja - dodaje i aktualizuje dane dodane i już istniejące w bazie docelowej  ;"},
        {6,
         {"b2b 2"},
         "Przygotowanie do wysłania danych w modelu B2B-2-B2B;",
         "# przyrostowa synchronizacja - dodaje tylko te dane, których nie ma w bazie docelowej ;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flaga);
        QFile::remove(dir.file(LogFileName("exe_0_", now)));
        calls.clear();
        run(c.flaga);
        EXPECT_EQ(calls, c.calls);
        const QStringList lines = logLines();
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], c.first);
        EXPECT_TRUE(lines[1].startsWith(c.second)) << lines[1].toStdString();
    }
}

TEST_F(SchedulerExecuteTaskTest, InitialPricesOnlyWhenSyncKmIsExactlyOne)
{
    for (const char* value : {"1", "0", "", " 1"}) {
        SCOPED_TRACE(value);
        syncKm = QString::fromLatin1(value);
        reset();
        run(0);
        if (syncKm == "1")
            EXPECT_EQ(calls, (QStringList{"maps", "import", "prices 0"}));
        else
            EXPECT_EQ(calls, (QStringList{"maps", "import"}));
    }
    // a failure of the price step after the import leaves the run done
    syncKm = "1";
    reset();
    SyncRoutines().SyncInitialSalePrices = [](int) { throw std::runtime_error("ceny"); };
    run(0);
    EXPECT_EQ(runRows().last().result, 1);
    EXPECT_TRUE(logLines().contains(QStringLiteral("ERROR;ceny;")));
}

TEST_F(SchedulerExecuteTaskTest, ImportThatCouldNotBeCompletedIsNoSuccess)
{
    importResult = false;
    run(0);
    EXPECT_EQ(calls, (QStringList{"maps", "import"}));
    EXPECT_EQ(runRows().last().result, 0);
    EXPECT_EQ(s.cdsActiveTasks[0].Wykonane, 0);
}

TEST_F(SchedulerExecuteTaskTest, TypeBitsRunEveryDirectionInOrder)
{
    bbFull = "4";
    reset();
    run(5, 5);
    EXPECT_EQ(calls, (QStringList{"maps", "import", "b2b 4"}));
    EXPECT_EQ(runRows().last().result, 1);

    // a failing direction is logged and the next one still runs; the result is 0
    calls.clear();
    SyncRoutines().RunB2B2ErpImport = [this]() -> bool {
        calls << "import fails";
        throw std::runtime_error("import");
    };
    run(7, 7);
    EXPECT_EQ(calls, (QStringList{"maps", "import fails", "documents (busy)", "b2b 4"}));
    EXPECT_EQ(runRows().last().result, 0);
    EXPECT_EQ(s.cdsActiveTasks[0].Wykonane, 0);

    // no bit: no direction, result 0
    calls.clear();
    run(0, 0);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(runRows().last().result, 0);

    // BB_FULL picks the B2B-2-B2B mode: "6" add missing, anything else add and update
    for (auto [value, mode] : {std::pair{"6", 2}, std::pair{"5", 3}, std::pair{"", 3}}) {
        bbFull = value;
        reset();
        run(4, 4);
        EXPECT_EQ(calls, QStringList{QStringLiteral("b2b %1").arg(mode)}) << value;
    }
}

TEST_F(SchedulerExecuteTaskTest, WintaskMethodWritesOnlyTheResultRow)
{
    s.cdsActiveTasks.clear();
    s.AddEmptyTask();
    s.fFlaga = 2;
    s.ExecuteTask(emWintask);
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_EQ(runRows().size(), 1);
    EXPECT_EQ(runRows()[0].result, 0);
}

namespace {

// Records what the list asks of the scheduled-task bookkeeping.
struct FakeWinTasks : TWinTaskBookkeeping {
    QSet<int> registered;
    QStringList calls;
    bool IsWinTaskRegistered(TScheduler& s) override { return registered.contains(s.FMainTaskId); }
    void DeleteWinTasks(TScheduler& s) override { calls << QStringLiteral("delete %1").arg(s.FMainTaskId); }
    bool SaveWinTasks(TScheduler& s) override
    {
        calls << QStringLiteral("save %1").arg(s.FCurrID);
        return true;
    }
    bool CreateWinTask(TScheduler& s, const QString&, const QStringList&) override
    {
        calls << QStringLiteral("create %1").arg(s.FCurrID);
        return true;
    }
};

} // namespace

TEST_F(SchedulerTest, ScheduledTaskRowsAndTheirBookkeeping)
{
    FakeWinTasks fake;
    s.WinTasks = &fake;
    const int dueNew = addTask("2026-03-01 08:00", 0, 1, 10, 2);
    const int duePosition = lastPosition;
    const int dueKnown = addTask("2026-03-01 09:00", 0, 1, 11, 2);
    const int changedNotDue = addTask("2026-03-01 08:00", 0, 2, 10, 2);
    const int deletedNotDue = addTask("2026-01-01 08:00", 0, 0, -1, 2);
    fake.registered = {dueKnown};

    s.GetTodayTaskList();

    // every row whose task is not the current version loses its old tasks, due today or not;
    // only a due row gets a pair, which will create the task
    EXPECT_EQ(fake.calls,
              (QStringList{QStringLiteral("delete %1").arg(deletedNotDue), QStringLiteral("delete %1").arg(dueNew),
                           QStringLiteral("delete %1").arg(changedNotDue)}));
    ASSERT_EQ(s.cdsActiveTasks.size(), 1u);
    EXPECT_EQ(s.cdsActiveTasks[0].IdGlownegoZadania, dueNew);
    EXPECT_EQ(s.cdsActiveTasks[0].Status, 10);

    // the program's own execution of such a pair makes no task: only a result row with 0
    fake.calls.clear();
    s.ExecuteTaskList();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(fake.calls.isEmpty());
    ASSERT_EQ(runRows().size(), 1);
    EXPECT_EQ(runRows()[0].task, duePosition);
    EXPECT_EQ(runRows()[0].result, 0);

    // an in-process run of a pair of such a row records its tasks
    s.CurrentTaskIndex = 0;
    s.FCurrID = duePosition;
    s.fFlaga = 2;
    s.ExecuteTask(emInternal);
    EXPECT_EQ(fake.calls, QStringList{QStringLiteral("save %1").arg(duePosition)});
}

TEST_F(SchedulerTest, SmallDatabaseRoutines)
{
    users("insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, 5, 1)");
    users("insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, 5, 2)");
    EXPECT_TRUE(RecordExists("ZADANIE", "SYN_HARMONOGRAM_POZYCJE", 5, UsersDatabase().Transaction()));
    EXPECT_FALSE(RecordExists("ZADANIE", "SYN_HARMONOGRAM_POZYCJE", 6, UsersDatabase().Transaction()));
    // a name from outside cannot change the statement
    EXPECT_THROW(RecordExists("ZADANIE", "SYN_HARMONOGRAM_POZYCJE where 1=1 --", 6, UsersDatabase().Transaction()),
                 db::Error);

    db::Query q(UsersDatabase().Transaction(),
                "select PODATNIK, ' x ' as T from SYN_HARMONOGRAM_POZYCJE order by PODATNIK");
    q.execute();
    EXPECT_EQ(DataSetToText(q), QStringLiteral("PODATNIK;T\r\n1; x \r\n2; x \r\n"));
    // from the current row on: the last row gives the header and that row
    q.execute();
    ASSERT_TRUE(q.next());
    ASSERT_TRUE(q.next());
    EXPECT_EQ(DataSetToText(q), QStringLiteral("PODATNIK;T\r\n2; x \r\n"));
    // exact values as written, time stamps to the second, NULL as nothing
    db::Query exact(UsersDatabase().Transaction(),
                    "select cast(12.5 as numeric(15,2)) as N, cast('2026-03-01 07:05:09.1234' as timestamp) as D, "
                    "cast('07:05:09.1234' as time) as G, cast(null as numeric(15,2)) as Z from rdb$database");
    exact.execute();
    EXPECT_EQ(DataSetToText(exact), QStringLiteral("N;D;G;Z\r\n12.50;2026-03-01 07:05:09;07:05:09.1234;\r\n"));

    // commit and rollback of an inactive transaction do nothing; a failing rollback is swallowed
    db::Transaction& tr = UsersDatabase().Transaction();
    tr.rollback();
    tr.commit();
    tr.rollbackQuietly(db::End::ForGood);
    EXPECT_FALSE(tr.isActive());
}
