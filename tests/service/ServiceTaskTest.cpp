// The service's execution of today's pairs: type bits in order, scheduled tasks for
// scheduled-task rows, the result row, and nothing left open afterwards.
#include "service/ServiceActivity.h"

#include "common/MiscTools.h"
#include "engine/EngineFixture.h"

#include <climits>

namespace {

// Never blocks: both calls only report the stop flag, which a routine can raise mid-walk, as
// StopIsTakenBetweenPairs does, to ask for a stop between pairs.
struct StopWaiter : TServiceWaiter {
    bool stop = false;
    bool Wait(qint64) override { return stop; }
    bool StopRequested() override { return stop; }
};

// Each pause moves the test's clock on; the service stops when the clock reaches the end.
struct ClockWaiter : TServiceWaiter {
    // Refers to the fixture's own now, so each pause made by the service moves the same clock the
    // fixture's log file names are taken from.
    QDateTime& now;
    QDateTime end;
    explicit ClockWaiter(QDateTime& clock) : now(clock) {}
    // The pause is added before the check, so a wait that carries the clock onto or past end
    // reports a stop at once. With end 190 s ahead, ticks at 10, 70 and 130 s are walked and the
    // wait ending at 190 s stops the loop.
    bool Wait(qint64 ms) override
    {
        now = now.addMSecs(ms);
        return StopRequested();
    }
    bool StopRequested() override { return now >= end; }
};

// The tick's operations on the test's scheduler, with the user database of the test.
struct TickOperations : TSchedulerOperations {
    // Kept so the user database can be attached again whenever a tick finds it detached.
    QString usersPath;
    // Counts ExecuteTaskList calls, that is the ticks that reached a walk.
    int walks = 0;
    TickOperations(TScheduler& s, const QString& path) : TSchedulerOperations(s), usersPath(path) {}
    // Attaches only when the role is not connected, so every override can call it without opening
    // a second attachment. A tick's end detaches the database, so the next tick needs it again.
    void connect()
    {
        if (!UsersDatabase().Connected())
            UsersDatabase().Database().connect(usersPath, testsupport::adminUser(), testsupport::adminPassword());
    }
    // Always succeeds after attaching; the reason is left untouched because it is only read on
    // failure.
    bool TryConnectUsersDatabase(QString&) override
    {
        connect();
        return true;
    }
    void GetTodayTaskList() override
    {
        connect();
        TSchedulerOperations::GetTodayTaskList();
    }
    void ExecuteTaskList() override
    {
        ++walks;
        connect();
        TSchedulerOperations::ExecuteTaskList();
    }
};

// Runs the real scheduler against the fixture's databases, with each sync routine replaced by a
// stub that appends its name to calls and a fake that collects created scheduled tasks.
class ServiceTaskTest : public EngineFixture {
protected:
    TScheduler s;
    TWinTaskActivity activity;
    platform::FakeScheduledTasks tasks;
    StopWaiter waiter;
    // Holds ERP.FDB and the path of missing.fdb, which is never created, so a role pointed there
    // fails to connect.
    testsupport::TempDir other;
    // Filled on the first SetUp only; reset() calls SetUp again and reuses the same database.
    QString erpPath;
    QStringList calls;
    // roles whose database does not exist: ERP (B2B-2-ERP), DOC (ERP-2-B2B's ERP), SRC
    QStringList missing;
    // Passed on as the SYNC_KM option; PriceStepErrorAfterTheLastDirectionLeavesTheTaskDone sets
    // it to "1", where the price step runs after the import.
    QString syncKm;

    QMap<QString, QString> options() const override
    {
        // A role listed in missing gets the absent file, every other role the shared ERP database.
        // Example: missing {"DOC"} changes only ERP2B2B_ERP_DB.
        auto db = [&](const char* role) { return missing.contains(role) ? other.file("missing.fdb") : erpPath; };
        const QString pw = testsupport::adminPassword();
        return {{"B2B2ERP_ERP_DB", db("ERP")},
                {"ERP2B2B_ERP_DB", db("DOC")},
                {"ERP2B2B_B2B_DB", erpPath},
                {"B2B2B2B_SRC_DB", db("SRC")},
                {"B2B2B2B_DEST_DB", erpPath},
                {"B2B2ERP_ERP_USER", "SYSDBA"},
                {"ERP2B2B_ERP_USER", "SYSDBA"},
                {"ERP2B2B_B2B_USER", "SYSDBA"},
                {"B2B2B2B_SRC_USER", "SYSDBA"},
                {"B2B2B2B_DEST_USER", "SYSDBA"},
                {"SYNC_KM", syncKm},
                // a missing file is tried on the local server too: a wrong login there would be
                // answered slowly and count against every other test's logins
                {"B2B2ERP_ERP_PASS", pw},
                {"ERP2B2B_ERP_PASS", pw},
                {"ERP2B2B_B2B_PASS", pw},
                {"B2B2B2B_SRC_PASS", pw},
                {"B2B2B2B_DEST_PASS", pw}};
    }

    void SetUp() override
    {
        // The WORK_DONE table is what WorkIsCommittedAndConnectionsClosed counts to see that a
        // routine's insert was committed.
        if (erpPath.isEmpty()) {
            erpPath = testsupport::makeDatabase(other.file("ERP.FDB"));
            db::Attachment att;
            att.connect(erpPath, testsupport::adminUser(), testsupport::adminPassword());
            db::Transaction tr(att);
            att.executeImmediate(tr, "create table WORK_DONE (N integer)");
            tr.commit();
        }
        EngineFixture::SetUp();
        SetLogForm(TLogForm::lfService);
        SetLogPrefix("log");
        // Each stub only records its call, so the order of entries in calls is the order in which
        // the service ran the type bits.
        TSyncRoutines& r = SyncRoutines();
        r.LoadUnitMaps = [this] { calls << "maps"; };
        r.RunB2B2ErpImport = [this] {
            calls << "import";
            return true;
        };
        r.SyncInitialSalePrices = [this](int n) { calls << QStringLiteral("prices %1").arg(n); };
        r.SyncDocumentImages = [this] { calls << "documents"; };
        r.RunB2B2B2BSync = [this](TSyncMode m) { calls << QStringLiteral("b2b %1").arg(int(m)); };
        // The fake receives every scheduled task the service creates; TearDown sets the scheduler
        // back to null so nothing reaches this fixture's fake after it is gone.
        SetWinTaskScheduler(&tasks);
        // The folder given here becomes the program folder of created tasks, which is why
        // ScheduledTaskRowGetsOneTaskAndOneRow expects /opt/syn/Velmisync.
        ConfigureServiceScheduler(s, activity, waiter, "/opt/syn");
    }

    void TearDown() override
    {
        // Puts back default routines so stubs capturing this fixture do not outlive it.
        SyncRoutines() = TSyncRoutines{};
        SetWinTaskScheduler(nullptr);
        EngineFixture::TearDown();
    }

    // Used after missing or syncKm change so that options() is read again with the new values.
    // Today's service log is removed so each case sees only its own lines.
    void reset()
    {
        TearDown();
        calls.clear();
        QFile::remove(dir.file(LogFileName("log", now)));
        SetUp();
    }

    // Adds one schedule row that runs once (CYKL 0), starting at start, and one position row
    // linked to it through ZADANIE with PODATNIK 1337. The key stored for the schedule is taken
    // from the returning clause. lastPosition keeps the position's key, which is the ID_ZADANIA of
    // the run row.
    int addTask(int status, int typ, const QString& start = "2026-03-01 08:00")
    {
        const QDateTime when = QDateTime::fromString(start, "yyyy-MM-dd HH:mm");
        const int key = users("insert into SYN_HARMONOGRAM (KLUCZ, CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, "
                              "STATUS, TYP, CZAS_ZMIANY) values (-1, :S, 0, 1, 'admin', :ST, :T, :S) returning KLUCZ",
                              {{"S", when}, {"ST", status}, {"T", typ}})
                            .toInt();
        lastPosition = users("insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, :Z, 1337) "
                             "returning KLUCZ",
                             {{"Z", key}})
                           .toInt();
        return key;
    }
    int lastPosition = 0;

    // "position:result" of every run row
    QStringList runRows()
    {
        db::Attachment att;
        att.connect(usersPath, testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att, true);
        db::Query q(tr, "select ID_ZADANIA, STATUS_WYKONANIA from SYN_HARMONOGRAM_LOGI order by KLUCZ");
        q.execute();
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1:%2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
        return rows;
    }

    int count(const QString& path, const QString& sql)
    {
        db::Attachment att;
        att.connect(path, testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att, true);
        db::Query q(tr, sql);
        q.execute();
        // Gives -1 when the query yields no row, so an empty result cannot pass for a count of 0.
        return q.next() ? q.value(0).toInt() : -1;
    }

    // the service's lines without their date-time
    QStringList serviceLog() const
    {
        // Reads only the file named for the day of now, so moving now to another day checks that
        // day's log alone.
        QFile f(dir.file(LogFileName("log", now)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& l : QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts))
            lines << (l.size() > 20 && l[19] == ';' ? l.mid(20) : l);
        return lines;
    }

    void walk()
    {
        // The list is built first and then walked, the same order a tick of the service uses.
        s.GetTodayTaskList();
        s.ExecuteTaskList();
    }
};

} // namespace

TEST_F(ServiceTaskTest, TypeFiveRunsBitOneThenBitFour)
{
    addTask(0, 5);
    walk();
    // Type 5 sets bits 1 and 4: bit 1 gives maps and import, then bit 4 gives the B2B-2-B2B run in
    // mode 3.
    EXPECT_EQ(calls, (QStringList{"maps", "import", "b2b 3"}));
    EXPECT_EQ(runRows(), QStringList{QStringLiteral("%1:1").arg(lastPosition)});
    ASSERT_EQ(s.cdsActiveTasks.size(), 1u);
    EXPECT_EQ(s.cdsActiveTasks[0].Wykonane, 1);

    const QStringList log = serviceLog();
    // the schedule is not written out; B2B-2-ERP has no line of its own
    EXPECT_FALSE(log.join('\n').contains("KLUCZ;CZAS_ROZPOCZECIA"));
    EXPECT_FALSE(log.join('\n').contains("B2B-2-ERP"));
    const QString b2b = "Przygotowanie do wysłania danych w modelu B2B-2-B2B;;";
    ASSERT_EQ(log.count(b2b), 1);
    const qsizetype at = log.indexOf(b2b);
    // The B2B-2-B2B heading must be followed directly by its own connection lines, and the ERP
    // connection before it shows that it was made for bit 1.
    EXPECT_EQ(log.mid(at + 1, 2),
              (QStringList{QStringLiteral("Łączenie z bazą : %1;;").arg(erpPath), "Baza połączona;;"}));
    EXPECT_TRUE(log.mid(0, at).contains(QStringLiteral("Łączenie z bazą : %1;;").arg(erpPath)));

    // the pair's databases are not kept
    for (TDatabaseRole* role : {&ErpDatabase(), &B2BDatabase(), &SrcDatabase(), &DestDatabase()})
        EXPECT_FALSE(role->Connected()) << role->TransactionName().toStdString();
    // The rebuild reads the result row of today, so the done pair is not listed again and no call
    // is added to the three already made.
    walk(); // done today: the rebuild leaves it out
    EXPECT_EQ(calls.size(), 3);
}

TEST_F(ServiceTaskTest, AnErrorStopsTheRemainingBits)
{
    struct Case {
        const char* what;
        int typ;
        QStringList missing;
        QStringList calls;
        int result; // 1: a direction was done, and the pair with it for the day
        QString error;
    };
    // Example: type 7 with DOC missing runs the import for bit 1, which counts the pair as done
    // (1). The ERP-2-B2B connection for bit 2 then fails and bit 4 never starts.
    const Case cases[] = {
        {"ERP-2-B2B connector fails, B2B-2-B2B does not run",
         6,
         {"DOC"},
         {},
         0,
         "ERROR;Nieokreślony błąd łączenia z bazą "},
        {"B2B-2-B2B connector fails after a done import",
         5,
         {"SRC"},
         {"maps", "import"},
         1,
         "ERROR;Nieokreślony błąd łączenia z bazą "},
        {"ERP-2-B2B connector fails after a done import, B2B-2-B2B does not run",
         7,
         {"DOC"},
         {"maps", "import"},
         1,
         "ERROR;Nieokreślony błąd łączenia z bazą "},
        {"B2B-2-ERP connector fails first", 7, {"ERP"}, {}, 0, "ERROR;Nieokreślony błąd łączenia z bazą "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        missing = c.missing;
        reset();
        addTask(0, c.typ);
        walk();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(runRows(), QStringList{QStringLiteral("%1:%2").arg(lastPosition).arg(c.result)});
        EXPECT_EQ(s.cdsActiveTasks[0].Wykonane, c.result);
        EXPECT_TRUE(serviceLog().contains(c.error)) << serviceLog().join('\n').toStdString();
        // not done: the next walk runs it again; done: neither the walk nor a rebuild does
        calls.clear();
        // Walking the same list again repeats an undone pair in full, while a done one stays
        // skipped.
        s.ExecuteTaskList();
        EXPECT_EQ(calls, c.result ? QStringList() : c.calls);
        if (c.result) {
            walk();
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_EQ(runRows().size(), 1);
        }
    }
}

TEST_F(ServiceTaskTest, APairDoesEachDirectionOnceADay)
{
    // The throw shows that an error in a later direction does not undo the result 1 already earned
    // by the import.
    SyncRoutines().SyncDocumentImages = [this] {
        calls << "documents";
        throw std::runtime_error("dokumenty");
    };
    addTask(0, 3);
    // the start delay, then ticks a minute apart at 10 s, 70 s and 130 s
    auto runService = [&] {
        ClockWaiter clock(now);
        clock.end = now.addSecs(190);
        TickOperations ops(s, usersPath);
        TDurazovaSynSrv srv(clock, ops);
        srv.ServiceExecute();
        return ops.walks;
    };
    EXPECT_EQ(runService(), 3);
    EXPECT_EQ(calls, (QStringList{"maps", "import", "documents"}));
    EXPECT_EQ(runRows(), QStringList{QStringLiteral("%1:1").arg(lastPosition)});
    EXPECT_EQ(serviceLog().count("ERROR;dokumenty;"), 1);

    // a new start the same day reads the result row: the pair is not listed again
    calls.clear();
    // A new service start builds its list from the database; the result row written by the first
    // run keeps the pair out of it.
    EXPECT_EQ(runService(), 3);
    EXPECT_TRUE(s.cdsActiveTasks.empty());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(runRows().size(), 1);
}

// Rows whose cycle spans aeons are reckoned at once: the normal task beside them runs, and the
// service ends at its stop request.
TEST_F(ServiceTaskTest, HugeCyclesBesideANormalTaskLetItRunAndTheServiceStop)
{
    // Each pair is a cycle and frequency whose next start lies far ahead; the rows are built next
    // to one normal type 2 task.
    for (const auto& [cykl, freq] : {std::pair{2, 2000000000}, {2, INT_MAX}, {1, INT_MAX}, {0, INT_MAX}}) {
        const int key = users("insert into SYN_HARMONOGRAM (KLUCZ, CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, "
                              "STATUS, TYP, CZAS_ZMIANY) values (-1, '2026-03-01 07:00', :C, :N, 'admin', 0, 1, "
                              "current_timestamp) returning KLUCZ",
                              {{"C", cykl}, {"N", freq}})
                            .toInt();
        users("insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, :Z, 1337)", {{"Z", key}});
    }
    addTask(0, 2);
    ClockWaiter clock(now);
    // End at 130 s allows walks at 10 and 70 s; the wait reaching 130 s is the stop, hence two
    // walks.
    clock.end = now.addSecs(130);
    TickOperations ops(s, usersPath);
    TDurazovaSynSrv srv(clock, ops);
    srv.ServiceExecute();
    EXPECT_EQ(ops.walks, 2);
    EXPECT_EQ(calls, QStringList{"documents"});
    EXPECT_EQ(runRows(), QStringList{QStringLiteral("%1:1").arg(lastPosition)});
    const QStringList log = serviceLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), "Zamknięcie usługi DurazovaB2BSrvSync;;");
    EXPECT_TRUE(log.filter("ERROR;").isEmpty()) << log.join('\n').toStdString();
}

TEST_F(ServiceTaskTest, PriceStepErrorAfterTheLastDirectionLeavesTheTaskDone)
{
    syncKm = "1";
    // reset() applies the new SYNC_KM before the price stub is swapped in, since SetUp installs
    // the default stubs again.
    reset();
    SyncRoutines().SyncInitialSalePrices = [this](int) {
        calls << "prices";
        throw std::runtime_error("ceny");
    };
    addTask(0, 1);
    walk();
    EXPECT_EQ(calls, (QStringList{"maps", "import", "prices"}));
    EXPECT_EQ(runRows(), QStringList{QStringLiteral("%1:1").arg(lastPosition)});
    EXPECT_TRUE(serviceLog().contains("ERROR;ceny;"));
}

TEST_F(ServiceTaskTest, RowsThatCannotRunAreNamedOnceADayAndLeaveNoRunRows)
{
    struct Case {
        const char* typ;
        const char* cykl;
        const char* start;
        int status;
        const char* problem;
    };
    const Case cases[] = {
        {"0", "0", "'2026-03-01 08:00'", 0, "nieznany model synchronizacji (TYP 0, dozwolone 1, 2, 4 i ich sumy)"},
        {"8", "0", "'2026-03-01 08:00'", 0, "nieznany model synchronizacji (TYP 8, dozwolone 1, 2, 4 i ich sumy)"},
        {"255", "0", "'2026-03-01 08:00'", 0, "nieznany model synchronizacji (TYP 255, dozwolone 1, 2, 4 i ich sumy)"},
        {"-1", "0", "'2026-03-01 08:00'", 0, "nieznany model synchronizacji (TYP -1, dozwolone 1, 2, 4 i ich sumy)"},
        {"null", "0", "'2026-03-01 08:00'", 0, "brak modelu synchronizacji (TYP pusty)"},
        {"0", "0", "'2026-03-01 08:00'", 10, "nieznany model synchronizacji (TYP 0, dozwolone 1, 2, 4 i ich sumy)"},
        {"2", "7", "'2026-03-10 08:00'", 0, "nieznany cykl (CYKL 7, dozwolone 0, 1, 2)"},
        {"2", "0", "null", 0, "brak czasu rozpoczęcia (CZAS_ROZPOCZECIA pusty)"},
        {"9", "3", "null", 0,
         "nieznany model synchronizacji (TYP 9, dozwolone 1, 2, 4 i ich sumy), nieznany cykl (CYKL 3, dozwolone 0, 1, "
         "2), brak czasu rozpoczęcia (CZAS_ROZPOCZECIA pusty)"},
    };
    QStringList expected;
    for (const Case& c : cases) {
        // The start and cycle go in as SQL text, so "null" and the quoted dates become literals;
        // %1 and %2 are filled together, then %3 status and %4 type.
        const int key =
            users(QStringLiteral("insert into SYN_HARMONOGRAM (KLUCZ, CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, "
                                 "TWORCA, STATUS, TYP, CZAS_ZMIANY) values (-1, %1, %2, 1, 'admin', %3, %4, "
                                 "current_timestamp) returning KLUCZ")
                      .arg(c.start, c.cykl)
                      .arg(c.status)
                      .arg(c.typ))
                .toInt();
        users("insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, :Z, 1337)", {{"Z", key}});
        // One ERROR line is expected per bad row, built from the key the insert returned.
        expected << QStringLiteral("ERROR;Zadanie harmonogramu %1 nie zostanie wykonane: %2;")
                        .arg(key)
                        .arg(QString::fromUtf8(c.problem));
    }
    // a bad row whose day is not today says nothing
    users("insert into SYN_HARMONOGRAM (KLUCZ, CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, STATUS, TYP, "
          "CZAS_ZMIANY) values (-1, '2026-03-20 08:00', 0, 0, 'admin', 0, 0, current_timestamp)");
    addTask(0, 2);
    const int good = lastPosition;

    // a day of walks and rebuilds: each bad row named once, only the good row runs
    for (int tick = 0; tick < 3; ++tick) {
        // Three walks ten minutes apart, each rebuilding the list, must still name each bad row
        // only once.
        walk();
        now = now.addSecs(600);
    }
    EXPECT_EQ(calls, QStringList{"documents"});
    EXPECT_EQ(runRows(), QStringList{QStringLiteral("%1:1").arg(good)});
    // The status 10 row with type 0 is also rejected, so no scheduled task is created for it.
    EXPECT_TRUE(tasks.tasks.isEmpty());
    expected.sort();
    QStringList said = serviceLog().filter("ERROR;");
    said.sort();
    EXPECT_EQ(said, expected);
    EXPECT_FALSE(serviceLog().join('\n').contains("Nieokreślony"));

    // the next day names them again, once
    now = now.addDays(1);
    walk();
    walk();
    said = serviceLog().filter("ERROR;");
    said.sort();
    EXPECT_EQ(said, expected);
}

TEST_F(ServiceTaskTest, ScheduledTaskRowGetsOneTaskAndOneRow)
{
    // Status 10 makes a scheduled-task row: the service creates a task instead of calling a
    // routine.
    const int task = addTask(10, 2);
    walk();
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_EQ(tasks.tasks.size(), 1);
    const platform::ScheduledTask& made = tasks.tasks.first();
    // The name carries the position's PODATNIK 1337; the arguments pass the row's type on.
    EXPECT_EQ(made.name, QStringLiteral("Durazova.SYN 1337 2026-03-10 10_00_00"));
    EXPECT_EQ(made.program, QStringLiteral("/opt/syn/Velmisync"));
    EXPECT_EQ(made.arguments, (QStringList{"--typ", "2"}));
    EXPECT_EQ(made.triggerType, 2);
    EXPECT_EQ(
        count(usersPath, QStringLiteral("select count(*) from SYN_WINTASK where ID_ZADANIA = %1 and KOMPUTER = '%2'")
                             .arg(task)
                             .arg(GetComputerNetName())),
        1);
    EXPECT_EQ(runRows(), QStringList{QStringLiteral("%1:1").arg(lastPosition)});
    EXPECT_EQ(s.cdsActiveTasks[0].Wykonane, 1);

    // the next walk and the next build leave the registered version alone
    walk();
    // Still one create call: the next walk leaves alone the task already registered.
    EXPECT_EQ(tasks.calls.size(), 1);
    EXPECT_TRUE(s.cdsActiveTasks.empty());
}

TEST_F(ServiceTaskTest, TaskThatCannotBeMadeIsTriedAgain)
{
    addTask(10, 2);
    // The create fails, so no SYN_WINTASK row is written and the run row keeps result 0.
    tasks.createError = "scheduler unavailable";
    walk();
    EXPECT_TRUE(serviceLog().contains("ERROR;scheduler unavailable;"));
    EXPECT_EQ(count(usersPath, "select count(*) from SYN_WINTASK"), 0);
    EXPECT_EQ(runRows(), QStringList{QStringLiteral("%1:0").arg(lastPosition)});
    EXPECT_EQ(s.cdsActiveTasks[0].Wykonane, 0);

    tasks.createError.clear();
    // The same list is walked again without a rebuild, and the undone row is created this time.
    s.ExecuteTaskList();
    EXPECT_EQ(tasks.tasks.size(), 1);
    EXPECT_EQ(count(usersPath, "select count(*) from SYN_WINTASK"), 1);
}

TEST_F(ServiceTaskTest, WorkIsCommittedAndConnectionsClosed)
{
    // The insert goes through the B2B role's transaction; that role points at erpPath, where
    // WORK_DONE lives.
    SyncRoutines().SyncDocumentImages = [] {
        db::Query(B2BDatabase().Transaction(), "insert into WORK_DONE (N) values (1)").execute();
    };
    addTask(0, 2);
    walk();
    EXPECT_FALSE(B2BDatabase().Connected());
    EXPECT_FALSE(ErpDatabase().Connected());
    // A count of 1 from a separate attachment shows the work was committed before the role was
    // disconnected.
    EXPECT_EQ(count(erpPath, "select count(*) from WORK_DONE"), 1);

    // the tick's end commits the user database's work before it detaches
    db::Query(UsersDatabase().Transaction(),
              "insert into SYN_WINTASK (ID_ZADANIA, NAZWA, KOMPUTER) values (1, 'x', 'y')")
        .execute();
    CloseUsersDatabase();
    EXPECT_FALSE(UsersDatabase().Connected());
    // A separate attachment sees the row, so CloseUsersDatabase committed the pending insert
    // before it detached.
    EXPECT_EQ(count(usersPath, "select count(*) from SYN_WINTASK"), 1);
}

TEST_F(ServiceTaskTest, StopIsTakenBetweenPairs)
{
    addTask(0, 2);
    addTask(0, 2, "2026-03-01 09:00");
    // The first pair asks for a stop from inside its routine; the walk must stop before the 09:00
    // pair, leaving one call and one run row.
    SyncRoutines().SyncDocumentImages = [this] {
        calls << "documents";
        waiter.stop = true;
    };
    walk();
    EXPECT_EQ(calls, QStringList{"documents"});
    EXPECT_EQ(runRows().size(), 1);
}
