// Whole runs under faults of the world around them, on the server at 127.0.0.1: links cut and
// then refused through a relay, a second run started while one is under way, and an ERP commit
// that fails after the B2B commit of the same batch. Every case looks at the rows of both
// databases and at the result rows, then (where the fault goes away) runs again and finds
// nothing lost.
#include "apps/EngineRoutines.h"
#include "apps/ServiceEngineRoutines.h"
#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "db/Firebird.h"
#include "engine/b2b2b2b/B2B2B2BSync.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/base/SyncLock.h"
#include "engine/erp2b2b/DocumentImages.h"
#include "engine/run/Scheduler.h"
#include "platform/KillTask.h"
#include "service/ServiceB2B2B2BCopy.h"
#include "service/ServiceRoutines.h"
#include "support/Programs.h"
#include "support/SilentPort.h"
#include "support/TcpProxy.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

namespace {

// The real copier, with a look at each row before it is written and after each commit.
class TWatchedCopier : public TableCopier::TTableCopier {
public:
    TWatchedCopier() : TTableCopier(SrcDatabase(), DestDatabase()) {}
    std::function<void(const QString& table, const DbSynTools::TRowSource& row)> beforeRow;
    std::function<void()> afterCommit;

protected:
    bool UpsertRow(const DbSynTools::TRowSource& row, const TableCopier::TTableCopy& d) override
    {
        if (beforeRow)
            beforeRow(d.Table, row);
        return TTableCopier::UpsertRow(row, d);
    }
    void CommitTarget() override
    {
        TTableCopier::CommitTarget();
        if (afterCommit)
            afterCommit();
    }
};

QString field(const DbSynTools::TRowSource& row, const char* name)
{
    for (int i = 0; i < row.FieldCount(); ++i)
        if (row.FieldName(i) == QLatin1String(name))
            return row.FieldValue(i).toString();
    return QString();
}

class SyncFaultsTest;

struct FaultCase {
    const char* name;
    // data, options, hooks and the fault
    std::function<void(SyncFaultsTest&)> prepare;
    // the run or runs under the fault
    std::function<void(SyncFaultsTest&)> run;
    // what the source and the target hold afterwards, by one summary statement each
    const char* sourceFile;
    const char* sourceRows;
    QStringList sourceAfter;
    const char* targetFile;
    const char* targetRows;
    QStringList targetAfter;
    // STATUS_WYKONANIA of every result row, in order
    QList<int> resultsAfter;
    // the pauses of the run in ms: 1500 before each reconnection, the lock's steps
    QList<int> pausesAfter;
    // the one ERROR line of the run contains it; empty: no ERROR line
    std::function<QString(SyncFaultsTest&)> error;
    // the fault gone; then run is called again
    std::function<void(SyncFaultsTest&)> heal = {};
    QStringList sourceHealed = {};
    QStringList targetHealed = {};
    QList<int> resultsHealed = {};
    // ERROR lines of the run under the fault: the first contains error
    int errorLines = 1;
    // when above 0, the run under the fault ends within this many seconds (a generous bound)
    int endsWithinS = 0;
};

// the case's name in gtest's messages
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* const kDocumentsStamped = "SELECT COUNT(*), MIN(DOKUMENT_KLUCZ), MAX(DOKUMENT_KLUCZ) FROM "
                                      "DOKUMENT_BLOB_FORMAT WHERE DATA_ZAPISU_B2B IS NOT NULL";
// rows, documents, lowest and highest key, and whether the table still has its primary key
const char* const kDocumentsCopied =
    "SELECT COUNT(*), COUNT(DISTINCT DOKUMENT_TYP || DOKUMENT_KLUCZ), MIN(DOKUMENT_KLUCZ), MAX(DOKUMENT_KLUCZ), "
    "(SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'DOKUMENT_BLOB_FORMAT' "
    "AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY') FROM DOKUMENT_BLOB_FORMAT";
// prices and priced cards, texts and cards with texts
const char* const kCatalogue =
    "SELECT (SELECT COUNT(*) FROM CENY_SPRZEDAZY), (SELECT COUNT(DISTINCT KARTOTEKA) FROM CENY_SPRZEDAZY), "
    "(SELECT COUNT(*) FROM B2B_TEXT), (SELECT COUNT(DISTINCT INDEKS) FROM B2B_TEXT) FROM RDB$DATABASE";
const char* const kCards =
    "SELECT (SELECT COUNT(*) FROM KARTOTEKI_MAGAZYNOWE), (SELECT MAX(INDEKS) FROM KARTOTEKI_MAGAZYNOWE), "
    "(SELECT COUNT(*) FROM B2B_TEXT) FROM RDB$DATABASE";

// The databases of a run on the server, the relays in front of them, and what a test looks at.
class SyncFaultsFixture : public ::testing::Test {
public:
    testsupport::ServerDir dir;
    testsupport::TcpProxy source; // ERP.FDB and SRC.FDB are reached through it
    testsupport::TcpProxy target; // B2B.FDB and DEST.FDB
    QString exe;
    QList<int> pauses;
    QList<int> exitCodes; // of each run; an in-process run counts as its program would end
    TWatchedCopier copier;
    QList<QPair<QString, QString>> options;
    // a run of another process or machine, holding the lock
    std::unique_ptr<TDatabaseRole> otherTarget, otherUsers;
    std::unique_ptr<TSyncLock> otherLock;
    const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0));

    void SetUp() override
    {
        for (const auto& [file, fixture] : {std::pair{"USERS.GDB", ""},
                                            {"ERP.FDB", "erp.sql"},
                                            {"B2B.FDB", "b2b.sql"},
                                            {"SRC.FDB", "b2b.sql,b2b_tables.sql"},
                                            {"DEST.FDB", "b2b.sql,b2b_tables.sql"}}) {
            const QString path = dir.path() + QLatin1Char('/') + QLatin1String(file);
            if (QLatin1String(file) == QLatin1String("USERS.GDB"))
                testsupport::makeUsersDatabase(path);
            else
                testsupport::makeDatabase(path, QLatin1String(fixture));
            QFile::setPermissions(path, QFileDevice::Permissions(0x6666)); // the server's user opens them
        }
        exe = testsupport::installProgram(dir.path(), QStringLiteral("Velmisync"));
        SetNowFunction([this] { return now; });
        SetSleepFunction([this](int ms) { pauses << ms; });
        const QString user = testsupport::adminUser();
        const QString pass = testsupport::adminPassword();
        options = {{"ERP2B2B_ERP_HOST", source.host()},
                   {"ERP2B2B_ERP_DB", dir.path() + "/ERP.FDB"},
                   {"ERP2B2B_ERP_USER", user},
                   {"ERP2B2B_ERP_PASS", pass},
                   {"ERP2B2B_B2B_HOST", target.host()},
                   {"ERP2B2B_B2B_DB", dir.path() + "/B2B.FDB"},
                   {"ERP2B2B_B2B_USER", user},
                   {"ERP2B2B_B2B_PASS", pass},
                   {"B2B2B2B_SRC_HOST", source.host()},
                   {"B2B2B2B_SRC_DB", dir.path() + "/SRC.FDB"},
                   {"B2B2B2B_SRC_USER", user},
                   {"B2B2B2B_SRC_PASS", pass},
                   {"B2B2B2B_DEST_HOST", target.host()},
                   {"B2B2B2B_DEST_DB", dir.path() + "/DEST.FDB"},
                   {"B2B2B2B_DEST_USER", user},
                   {"B2B2B2B_DEST_PASS", pass},
                   {"PDF_DAY", "7"}};
        writeSettings();
    }

    void TearDown() override
    {
        otherLock.reset();
        otherTarget.reset();
        otherUsers.reset();
        SetDocumentRowObserver({});
        SyncRoutines() = TSyncRoutines{};
        CloseAllDatabases();
        SetNowFunction({});
        SetSleepFunction({});
        AppSettings().SetInAutoUpdateProcess(false);
    }

    void option(const QString& key, const QString& value)
    {
        options << qMakePair(key, value);
        writeSettings();
    }

    void writeSettings()
    {
        testsupport::writeSettings(dir.path(), dir.path(), options, dir.path());
        SetAppSettingsFile(dir.path() + QStringLiteral("/settings.xml"));
    }

    QString path(const char* file) const { return dir.path() + QLatin1Char('/') + QLatin1String(file); }

    // the rows of a select as "a|b" texts, on a connection of its own
    QStringList rows(const char* file, const char* sql)
    {
        QStringList out;
        for (const QVariantList& r :
             testsupport::runSql(dir.connectionString(QLatin1String(file)), QLatin1String(sql))) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // one statement for each parameter set, in one transaction; DDL on its own
    void exec(const char* file, const QString& sql, const QList<QVariantMap>& params = {QVariantMap()})
    {
        db::Attachment att;
        att.connect(dir.connectionString(QLatin1String(file)), testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att);
        if (!sql.startsWith(QLatin1String("INSERT")) && !sql.startsWith(QLatin1String("UPDATE"))) {
            att.executeImmediate(tr, sql);
        } else {
            for (const QVariantMap& p : params) {
                db::Query q(tr, sql);
                for (auto it = p.begin(); it != p.end(); ++it)
                    q.setParam(it.key(), it.value());
                q.execute();
            }
        }
        tr.commit();
    }

    static QString key(int n) { return QStringLiteral("K%1").arg(n, 4, 10, QLatin1Char('0')); }

    void documents(int n)
    {
        QList<QVariantMap> p;
        for (int k = 1; k <= n; ++k)
            p << QVariantMap{{"K", k},
                             {"D", QDate::currentDate().addDays(-1)},
                             {"P", QByteArray(2000, char('a' + k % 26))},
                             {"Z", QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0))}};
        exec("ERP.FDB",
             "INSERT INTO DOKUMENT_BLOB_FORMAT (DOKUMENT_TYP, DOKUMENT_KLUCZ, DATA_DOKUMENTU, DOKUMENT_NUMER, PDF, "
             "DATA_ZAPISU) VALUES ('FA', :K, :D, 'FV', :P, :Z)",
             p);
    }

    void catalogue(int prices, int texts)
    {
        QList<QVariantMap> p, t;
        for (int i = 1; i <= prices; ++i)
            p << QVariantMap{{"K", key(i)}, {"C", i}};
        for (int i = 1; i <= texts; ++i)
            t << QVariantMap{{"K", key(i)}, {"O", QStringLiteral("opis %1").arg(i)}};
        exec("SRC.FDB", "INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES (:K, 1, :C)", p);
        exec("SRC.FDB", "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:K, 1, :O)", t);
        option("BB_CENY", "1");
    }

    void cards(int n)
    {
        QList<QVariantMap> c;
        for (int i = 1; i <= n; ++i)
            c << QVariantMap{{"K", key(i)}};
        exec("SRC.FDB", "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES (:K, 'karta')", c);
        exec("SRC.FDB", "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:K, 1, 'opis')", c);
        option("BB_KM", "1");
        option("BB_FULL", "1");
    }

    // fault, once, as the row of table whose column holds key(n) is about to be written
    void onceAt(const char* table, const char* column, int n, std::function<void()> fault)
    {
        copier.beforeRow = [this, table, column, n, fault, done = false](const QString& t,
                                                                         const DbSynTools::TRowSource& row) mutable {
            if (t == QLatin1String(table) && field(row, column) == key(n) && !done) {
                done = true;
                fault();
            }
        };
    }

    void connectUsers()
    {
        if (!UsersDatabase().Connected())
            ConnectUsersDatabase();
    }

    // Velmisync with the number, in this process: the routines of the program, B2B-2-B2B on the
    // watched copier
    void program(int flaga)
    {
        SyncRoutines() = EngineRoutines();
        SyncRoutines().RunB2B2B2BSync = [this](TSyncMode mode) { RunB2B2B2BSync(mode, copier); };
        SetLogForm(TLogForm::lfProgram);
        SetLogPrefix(QStringLiteral("exe_0_"));
        connectUsers();
        TScheduler s;
        s.fFlaga = flaga;
        s.AddEmptyTask();
        s.ExecuteTask(emInternal);
        exitCodes << (s.RunInterrupted() || !s.fResultRowError.isEmpty() ? 1 : 0);
        CloseAllDatabases();
    }

    // Ends attachments to one of this test's own databases on the server, as an administrator or
    // a firewall's idle cut would: those of the file only, never another's, not those whose ids
    // are kept, and with only given that one alone. Returns how many were ended.
    int killAttachments(const char* file, const QList<qint64>& kept = {}, qint64 only = -1)
    {
        db::Attachment att;
        att.connect(dir.connectionString(QLatin1String(file)), testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att);
        QString name;
        {
            db::Query q(tr, QStringLiteral("select MON$DATABASE_NAME from MON$DATABASE"));
            q.execute();
            EXPECT_TRUE(q.next());
            name = q.value(0).toString().trimmed();
        }
        EXPECT_TRUE(name.endsWith(QLatin1Char('/') + QLatin1String(file))) << name.toStdString();
        QList<qint64> ids;
        {
            db::Query q(tr,
                        QStringLiteral("select MON$ATTACHMENT_ID from MON$ATTACHMENTS where MON$ATTACHMENT_NAME = "
                                       ":NAME and MON$ATTACHMENT_ID <> CURRENT_CONNECTION and MON$SYSTEM_FLAG = 0"));
            q.setParam(QStringLiteral("NAME"), name);
            q.execute();
            while (q.next()) {
                const qint64 id = q.value(0).toLongLong();
                if (!kept.contains(id) && (only < 0 || id == only))
                    ids << id;
            }
        }
        for (qint64 id : ids) {
            db::Query del(tr, QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ID and "
                                             "MON$ATTACHMENT_NAME = :NAME"));
            del.setParam(QStringLiteral("ID"), id);
            del.setParam(QStringLiteral("NAME"), name);
            del.execute();
        }
        tr.commit();
        return int(ids.size());
    }

    // the server's id of a connection of this process
    static qint64 connectionId(TDatabaseRole& role)
    {
        db::Query q(role.Transaction(), QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE"));
        q.execute();
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    // no result row and no day log of an earlier run
    void forgetRuns()
    {
        exec("USERS.GDB", "DELETE FROM SYN_HARMONOGRAM_LOGI");
        for (const QString& name : QDir(dir.path()).entryList({"syn*.txt"}, QDir::Files))
            QFile::remove(dir.path() + QLatin1Char('/') + name);
    }

    // The real program with arg, returned once the table of file holds rows rows, or once the
    // program has ended.
    void startUntil(QProcess& run, const QString& arg, const char* file, const char* table, int rows)
    {
        run.start(exe, {arg});
        const QString count = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table));
        auto written = [&] {
            return testsupport::runSql(dir.connectionString(QLatin1String(file)), count)[0][0].toInt();
        };
        while (run.state() != QProcess::NotRunning && written() < rows)
            run.waitForFinished(20);
    }

    // Prices and texts to copy; in the prices' second batch the run's own connection to the user
    // database is ended (its lock's stays), then also is called.
    void endRunsUserConnectionMidTable(std::function<void()> also = {})
    {
        catalogue(150, 300);
        copier.beforeRow = [this, also, done = false](const QString& table, const DbSynTools::TRowSource& row) mutable {
            if (table != "CENY_SPRZEDAZY" || field(row, "KARTOTEKA") != key(120) || done)
                return;
            done = true;
            EXPECT_EQ(killAttachments("USERS.GDB", {}, connectionId(UsersDatabase())), 1);
            if (also)
                also();
        };
    }

    // the run's lock goes with its connection to the user database; the run's own stays
    void killLock()
    {
        QList<qint64> kept = {connectionId(UsersDatabase())};
        if (otherUsers)
            kept << connectionId(*otherUsers);
        EXPECT_EQ(killAttachments("USERS.GDB", kept), 1);
    }

    // a schedule row of the type bits, due every day from 8:00, for one tax payer
    void serviceTask(int typ)
    {
        connectUsers();
        const QDateTime start(QDate(2026, 3, 1), QTime(8, 0));
        const QVariant task =
            testsupport::runSql(dir.connectionString("USERS.GDB"),
                                "insert into SYN_HARMONOGRAM (KLUCZ, CZAS_ROZPOCZECIA, CYKL, "
                                "CZESTOTLIWOSC, TWORCA, STATUS, TYP, CZAS_ZMIANY) values (-1, :S, 0, 1, "
                                "'admin', 0, :T, :S) returning KLUCZ",
                                {{"S", start}, {"T", typ}})[0][0];
        testsupport::runSql(dir.connectionString("USERS.GDB"),
                            "insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, :Z, 1)",
                            {{"Z", task}});
    }

    // one walk of the service over today's pairs, its routines, B2B-2-B2B on the watched copier
    void serviceWalk()
    {
        SyncRoutines() = ServiceEngineRoutines();
        SyncRoutines().RunB2B2B2BSync = [this](TSyncMode) { RunServiceB2B2B2BSync(copier); };
        SetLogForm(TLogForm::lfService);
        SetLogPrefix(QStringLiteral("log"));
        connectUsers();
        TScheduler s;
        s.fPolicy = TExecutePolicy::epService;
        s.fLogSchedule = false;
        s.GetTodayTaskList();
        s.ExecuteTaskList();
        UsersDatabase().Close();
    }

    // The real program with arg, started while the run of this process is under way; returns
    // once it waits for that run or has ended without waiting.
    std::unique_ptr<QProcess> second;
    void startSecondProgram(const QString& arg)
    {
        second = std::make_unique<QProcess>();
        second->start(exe, {arg});
        while (second->state() != QProcess::NotRunning && waitingLines() == 0)
            second->waitForFinished(20);
    }
    int waitingLines() const
    {
        return int(testsupport::dayLogLines(dir.path())
                       .filter(QStringLiteral("Oczekiwanie na zakończenie synchronizacji"))
                       .size());
    }
    // waited: how many runs said they wait for another (the first holding the lock: 1)
    void awaitSecondProgram(int waited = 1)
    {
        ASSERT_TRUE(second);
        if (second->state() != QProcess::NotRunning) {
            ASSERT_TRUE(second->waitForFinished(180000)) << second->readAllStandardError().toStdString();
        }
        exitCodes << (second->exitStatus() == QProcess::NormalExit ? second->exitCode() : -1);
        // it waited for the first, and once it had its turn found nothing left to do
        EXPECT_EQ(waitingLines(), waited);
    }

    // the lock of direction on target, taken as another process holds it: under a connection
    // string of its own
    void holdLock(const char* direction, const char* targetFile)
    {
        otherTarget = std::make_unique<TDatabaseRole>(QStringLiteral("other"));
        otherUsers = std::make_unique<TDatabaseRole>(QStringLiteral("other users"));
        otherTarget->Database().connect(dir.connectionString(QLatin1String(targetFile)), testsupport::adminUser(),
                                        testsupport::adminPassword());
        otherUsers->Database().connect(dir.connectionString("USERS.GDB"), testsupport::adminUser(),
                                       testsupport::adminPassword());
        otherLock = std::make_unique<TSyncLock>(QLatin1String(direction), *otherTarget, *otherUsers);
    }

    void releaseLock()
    {
        otherLock.reset();
        otherTarget.reset();
        otherUsers.reset();
    }

    void cutAndRefuse(testsupport::TcpProxy& link)
    {
        link.cut();
        link.setRefusing(true);
    }

    QList<int> results()
    {
        QList<int> out;
        for (const QString& r : rows("USERS.GDB", "SELECT STATUS_WYKONANIA FROM SYN_HARMONOGRAM_LOGI ORDER BY KLUCZ"))
            out << r.toInt();
        return out;
    }

    // every day-log line of the folder, programs and service alike
    QStringList log() const
    {
        QStringList lines;
        for (const QString& name : QDir(dir.path()).entryList({"syn*.txt"}, QDir::Files, QDir::Name)) {
            QFile f(dir.path() + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                lines << QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        }
        return lines;
    }

    void expectState(const FaultCase& c, const QStringList& sourceHolds, const QStringList& targetHolds,
                     const QList<int>& runs)
    {
        const QString all = log().join(QLatin1Char('\n'));
        EXPECT_EQ(rows(c.sourceFile, c.sourceRows), sourceHolds) << all.toStdString();
        EXPECT_EQ(rows(c.targetFile, c.targetRows), targetHolds) << all.toStdString();
        const QList<int> r = results();
        EXPECT_EQ(r, runs) << all.toStdString();
        // under these faults a program ends with 0 exactly when its result row says 1
        if (!exitCodes.isEmpty()) {
            EXPECT_EQ(exitCodes.count(0), r.count(1)) << all.toStdString();
        }
    }
};

class SyncFaultsTest : public SyncFaultsFixture, public ::testing::WithParamInterface<FaultCase> {};

// The relay's host in front of a file of the server folder.
QString through(const testsupport::TcpProxy& link, SyncFaultsTest& f, const char* file)
{
    return link.host() + f.path(file);
}

// The ERROR line of a run whose target (DEST.FDB) stopped answering, with REQUEST_TIMEOUT 5.
QString targetGaveNoAnswer(SyncFaultsTest& f)
{
    const QString dest = through(f.target, f, "DEST.FDB");
    return "Przerwano synchronizację - brak połączenia z bazą : " + dest + " : Brak odpowiedzi serwera bazy danych " +
           dest + " w ciągu 5 s";
}

// Mode 5 over 150 prices and 300 texts, the target's link failing as the second batch of the
// prices is written: the first batch stays, the run ends with result 0 and the ERROR line error,
// and once healed a second run completes the target.
FaultCase targetLostInTheSecondBatch(const char* name, void (*fault)(SyncFaultsTest&), void (*heal)(SyncFaultsTest&),
                                     std::function<QString(SyncFaultsTest&)> error, int endsWithinS = 0,
                                     const char* requestTimeout = nullptr)
{
    return {
        name,
        [fault, requestTimeout](SyncFaultsTest& f) {
            if (requestTimeout)
                f.option("REQUEST_TIMEOUT", requestTimeout);
            f.catalogue(150, 300);
            f.onceAt("CENY_SPRZEDAZY", "KARTOTEKA", 120, [&f, fault] { fault(f); });
        },
        [](SyncFaultsTest& f) { f.program(5); },
        "SRC.FDB",
        kCatalogue,
        {"150|150|300|300"},
        "DEST.FDB",
        kCatalogue,
        {"100|100|0|0"},
        {0},
        {1500},
        std::move(error),
        [heal](SyncFaultsTest& f) { heal(f); },
        {"150|150|300|300"},
        {"150|150|300|300"},
        {0, 1},
        1,
        endsWithinS,
    };
}

QString targetNotReached(SyncFaultsTest& f)
{
    return "Przerwano synchronizację - brak połączenia z bazą : " + through(f.target, f, "DEST.FDB");
}

// The service's B2B-2-B2B walk over 20 cards, the target's link failing as card 8 is written:
// seven cards stay, the pair's row says 0 with the ERROR line error, and once healed the next walk
// completes the target and rewrites the row.
FaultCase targetLostInTheServiceCardWalk(const char* name, void (*fault)(SyncFaultsTest&),
                                         void (*heal)(SyncFaultsTest&), std::function<QString(SyncFaultsTest&)> error,
                                         int endsWithinS = 0, const char* requestTimeout = nullptr)
{
    return {
        name,
        [fault, requestTimeout](SyncFaultsTest& f) {
            if (requestTimeout)
                f.option("REQUEST_TIMEOUT", requestTimeout);
            f.cards(20);
            f.serviceTask(4);
            f.onceAt("KARTOTEKI_MAGAZYNOWE", "INDEKS", 8, [&f, fault] { fault(f); });
        },
        [](SyncFaultsTest& f) { f.serviceWalk(); },
        "SRC.FDB",
        kCards,
        {"20|K0020|20"},
        "DEST.FDB",
        kCards,
        {"7|K0007|7"},
        {0},
        {1500},
        std::move(error),
        [heal](SyncFaultsTest& f) { heal(f); },
        {"20|K0020|20"},
        {"20|K0020|20"},
        {1},
        1,
        endsWithinS,
    };
}

const QList<FaultCase> kCases = {
    targetLostInTheSecondBatch(
        "B2B2B2B_TargetRefusedAfterACutMidTable", [](SyncFaultsTest& f) { f.cutAndRefuse(f.target); },
        [](SyncFaultsTest& f) { f.target.setRefusing(false); }, targetNotReached),
    {
        "B2B2B2B_SourceRefusedBetweenTwoTables",
        [](SyncFaultsTest& f) {
            f.catalogue(150, 300);
            // after the prices' closing commit, before the texts
            f.copier.beforeRow = [&f](const QString& table, const DbSynTools::TRowSource& row) {
                if (table == "CENY_SPRZEDAZY" && field(row, "KARTOTEKA") == f.key(150))
                    f.copier.afterCommit = [&f] {
                        f.copier.afterCommit = {};
                        f.cutAndRefuse(f.source);
                    };
            };
        },
        [](SyncFaultsTest& f) { f.program(5); },
        "SRC.FDB",
        kCatalogue,
        {"150|150|300|300"},
        "DEST.FDB",
        kCatalogue,
        {"150|150|0|0"},
        {0},
        {1500},
        [](SyncFaultsTest& f) {
            return "Przerwano synchronizację - brak połączenia z bazą : " + through(f.source, f, "SRC.FDB");
        },
        [](SyncFaultsTest& f) {
            f.copier.beforeRow = {};
            f.source.setRefusing(false);
        },
        {"150|150|300|300"},
        {"150|150|300|300"},
        {0, 1},
    },
    {
        "Documents_B2BRefusedAfterACutMidWalk",
        [](SyncFaultsTest& f) {
            f.documents(30);
            SetDocumentRowObserver([&f, done = false](int recNo) mutable {
                if (recNo == 15 && !done) {
                    done = true;
                    f.cutAndRefuse(f.target);
                }
            });
        },
        [](SyncFaultsTest& f) { f.program(2); },
        "ERP.FDB",
        kDocumentsStamped,
        {"10|1|10"},
        "B2B.FDB",
        kDocumentsCopied,
        {"10|10|1|10|0"},
        {0},
        {1500},
        [](SyncFaultsTest& f) {
            return "Przerwano synchronizację - brak połączenia z bazą : " + through(f.target, f, "B2B.FDB");
        },
        [](SyncFaultsTest& f) { f.target.setRefusing(false); },
        {"30|1|30"},
        {"30|30|1|30|0"},
        {0, 1},
    },
    {
        "Documents_ALinkCutFourTimesInOneBatch",
        [](SyncFaultsTest& f) {
            f.documents(30);
            SetDocumentRowObserver([&f](int recNo) {
                if (recNo == 15)
                    f.target.cut();
            });
        },
        [](SyncFaultsTest& f) { f.program(2); },
        "ERP.FDB",
        kDocumentsStamped,
        {"10|1|10"},
        "B2B.FDB",
        kDocumentsCopied,
        {"10|10|1|10|0"},
        // three replays of the batch, each after a pause and a new connection
        {0},
        {1500, 1500, 1500},
        [](SyncFaultsTest& f) {
            return "Przerwano synchronizację dokumentów : połączenie z bazą " + through(f.target, f, "B2B.FDB") +
                   " zerwane 4 razy w jednej partii";
        },
        [](SyncFaultsTest&) { SetDocumentRowObserver({}); },
        {"30|1|30"},
        {"30|30|1|30|0"},
        {0, 1},
    },
    // the server stops answering, the link kept up: the call is cancelled after REQUEST_TIMEOUT, and
    // the reopen gets no answer either
    targetLostInTheSecondBatch(
        "B2B2B2B_TargetFrozenMidTable", [](SyncFaultsTest& f) { f.target.setFrozen(true); },
        [](SyncFaultsTest& f) { f.target.setFrozen(false); }, targetGaveNoAnswer, 120, "5"),
    {
        // the source stops answering while its rows are read ahead: the run ends, nothing doubled
        "B2B2B2B_SourceFrozenMidTable",
        [](SyncFaultsTest& f) {
            f.option("REQUEST_TIMEOUT", "5");
            f.catalogue(1500, 300);
            f.onceAt("CENY_SPRZEDAZY", "KARTOTEKA", 450, [&f] { f.source.setFrozen(true); });
        },
        [](SyncFaultsTest& f) { f.program(5); },
        "SRC.FDB",
        "SELECT COUNT(*) FROM CENY_SPRZEDAZY",
        {"1500"},
        "DEST.FDB",
        "SELECT COUNT(*) - COUNT(DISTINCT KARTOTEKA), (SELECT COUNT(*) FROM B2B_TEXT) FROM CENY_SPRZEDAZY",
        {"0|0"},
        {0},
        {1500},
        [](SyncFaultsTest& f) {
            const QString src = through(f.source, f, "SRC.FDB");
            return "Brak odpowiedzi serwera bazy danych " + src + " w ciągu 5 s";
        },
        [](SyncFaultsTest& f) {
            f.copier.beforeRow = {};
            f.source.setFrozen(false);
        },
        {"1500"},
        {"0|300"},
        {0, 1},
        1,
        120,
    },
    // the link cut, and every new one accepted and never answered: the reopen gives up
    targetLostInTheSecondBatch(
        "B2B2B2B_TargetCutAndNewLinksSwallowed",
        [](SyncFaultsTest& f) {
            f.target.setSwallowing(true);
            f.target.cut();
        },
        [](SyncFaultsTest& f) { f.target.setSwallowing(false); }, targetNotReached, 120),
    // the service's walk: the same line, and the walk returns for the next tick
    targetLostInTheServiceCardWalk(
        "ServiceB2B2B2B_TargetFrozenInTheCardWalk", [](SyncFaultsTest& f) { f.target.setFrozen(true); },
        [](SyncFaultsTest& f) { f.target.setFrozen(false); }, targetGaveNoAnswer, 120, "5"),
    {
        "ServiceDocuments_B2BRefusedAfterACutMidWalk",
        [](SyncFaultsTest& f) {
            f.documents(8);
            f.option("FAPDF", "1");
            f.serviceTask(2);
            SetDocumentRowObserver([&f, done = false](int recNo) mutable {
                if (recNo == 5 && !done) {
                    done = true;
                    f.cutAndRefuse(f.target);
                }
            });
        },
        [](SyncFaultsTest& f) { f.serviceWalk(); },
        "ERP.FDB",
        kDocumentsStamped,
        {"4|1|4"},
        "B2B.FDB",
        kDocumentsCopied,
        {"4|4|1|4|1"},
        {0},
        {1500},
        [](SyncFaultsTest& f) {
            return "Przerwano synchronizację - brak połączenia z bazą : " + through(f.target, f, "B2B.FDB");
        },
        // the pair is not done: the next walk runs it again and rewrites its row
        [](SyncFaultsTest& f) { f.target.setRefusing(false); },
        {"8|1|8"},
        {"8|8|1|8|1"},
        {1},
    },
    targetLostInTheServiceCardWalk(
        "ServiceB2B2B2B_TargetRefusedInTheCardWalk", [](SyncFaultsTest& f) { f.cutAndRefuse(f.target); },
        [](SyncFaultsTest& f) { f.target.setRefusing(false); }, targetNotReached),
    {
        "ServiceB2B2B2B_TargetRefusedBetweenTwoCards",
        [](SyncFaultsTest& f) {
            f.cards(20);
            f.serviceTask(4);
            f.copier.beforeRow = [&f](const QString& table, const DbSynTools::TRowSource& row) {
                if (table != "KARTOTEKI_MAGAZYNOWE" || field(row, "INDEKS") != f.key(7))
                    return;
                // card 7 commits its row and its copy, then its text and that copy, then the empty
                // copies of its index and units: the next statement is card 8's look at the target
                f.copier.afterCommit = [&f, commits = 0]() mutable {
                    if (++commits == 6)
                        f.cutAndRefuse(f.target);
                };
            };
        },
        [](SyncFaultsTest& f) { f.serviceWalk(); },
        "SRC.FDB",
        kCards,
        {"20|K0020|20"},
        "DEST.FDB",
        kCards,
        {"7|K0007|7"},
        {0},
        {1500},
        [](SyncFaultsTest& f) {
            return "Przerwano synchronizację - brak połączenia z bazą : " + through(f.target, f, "DEST.FDB");
        },
        [](SyncFaultsTest& f) {
            f.copier.beforeRow = {};
            f.copier.afterCommit = {};
            f.target.setRefusing(false);
        },
        {"20|K0020|20"},
        {"20|K0020|20"},
        {1},
    },
    {
        "Documents_AnotherRunHoldsTheLockUnderAnotherName",
        [](SyncFaultsTest& f) {
            f.documents(30);
            f.holdLock("ERP-2-B2B", "B2B.FDB");
        },
        [](SyncFaultsTest& f) { f.program(2); },
        // nothing written, the B2B table not even prepared
        "ERP.FDB",
        kDocumentsStamped,
        {"0|<null>|<null>"},
        "B2B.FDB",
        kDocumentsCopied,
        {"0|0|<null>|<null>|1"},
        {0},
        QList<int>(TSyncLock::WaitMs / TSyncLock::StepMs, TSyncLock::StepMs),
        [](SyncFaultsTest& f) {
            return QStringLiteral("trwa już synchronizacja ERP-2-B2B do bazy ") + through(f.target, f, "B2B.FDB");
        },
        [](SyncFaultsTest& f) { f.releaseLock(); },
        {"30|1|30"},
        {"30|30|1|30|0"},
        {0, 1},
    },
    {
        "ServiceB2B2B2B_WhileAModeFiveRunHoldsTheLock",
        [](SyncFaultsTest& f) {
            f.cards(5);
            f.serviceTask(4);
            f.holdLock("B2B-2-B2B", "DEST.FDB");
        },
        [](SyncFaultsTest& f) { f.serviceWalk(); },
        "SRC.FDB",
        kCards,
        {"5|K0005|5"},
        "DEST.FDB",
        kCards,
        {"0|<null>|0"},
        {0},
        QList<int>(TSyncLock::WaitMs / TSyncLock::StepMs, TSyncLock::StepMs),
        [](SyncFaultsTest& f) {
            return QStringLiteral("trwa już synchronizacja B2B-2-B2B do bazy ") + through(f.target, f, "DEST.FDB");
        },
        [](SyncFaultsTest& f) { f.releaseLock(); },
        {"5|K0005|5"},
        {"5|K0005|5"},
        {1},
    },
    {
        "Documents_ASecondProgramWhileTheFirstRuns",
        [](SyncFaultsTest& f) {
            f.documents(300);
            // half way, with a batch written and not committed
            SetDocumentRowObserver([&f](int recNo) {
                if (recNo == 155)
                    f.startSecondProgram("2");
            });
        },
        [](SyncFaultsTest& f) {
            f.program(2);
            f.awaitSecondProgram();
        },
        "ERP.FDB",
        kDocumentsStamped,
        {"300|1|300"},
        "B2B.FDB",
        kDocumentsCopied,
        {"300|300|1|300|0"},
        {1, 1},
        {},
        {},
    },
    {
        "ModeFive_ASecondProgramWhileTheFirstRuns",
        [](SyncFaultsTest& f) {
            f.catalogue(300, 300);
            f.copier.beforeRow = [&f](const QString& table, const DbSynTools::TRowSource& row) {
                if (table == "B2B_TEXT" && field(row, "INDEKS") == f.key(150))
                    f.startSecondProgram("5");
            };
        },
        [](SyncFaultsTest& f) {
            f.program(5);
            f.awaitSecondProgram();
        },
        "SRC.FDB",
        kCatalogue,
        {"300|300|300|300"},
        "DEST.FDB",
        kCatalogue,
        {"300|300|300|300"},
        {1, 1},
        {},
        {},
    },
    {
        // the run's connection to the user database is ended mid-table and another run takes the
        // lock before the next commit: nothing more is committed
        "ModeFive_TheLockLostAndTakenByAnotherRun",
        [](SyncFaultsTest& f) {
            f.catalogue(300, 300);
            f.copier.beforeRow = [&f, done = false](const QString& table, const DbSynTools::TRowSource& row) mutable {
                if (table == "CENY_SPRZEDAZY" && field(row, "KARTOTEKA") == f.key(150) && !done) {
                    done = true;
                    f.killLock();
                    f.holdLock("B2B-2-B2B", "DEST.FDB");
                }
            };
        },
        [](SyncFaultsTest& f) { f.program(5); },
        "SRC.FDB",
        kCatalogue,
        {"300|300|300|300"},
        "DEST.FDB",
        kCatalogue,
        {"100|100|0|0"},
        {0},
        {},
        [](SyncFaultsTest& f) {
            return "Przerwano synchronizację B2B-2-B2B do bazy " + through(f.target, f, "DEST.FDB") +
                   " : utracono blokadę synchronizacji (zerwane połączenie z bazą " +
                   f.dir.connectionString("USERS.GDB");
        },
        [](SyncFaultsTest& f) { f.releaseLock(); },
        {"300|300|300|300"},
        {"300|300|300|300"},
        {0, 1},
    },
    {
        // the lock is lost between two batches and a second program runs at once, to its end:
        // the first takes the lock again before its next commit and goes on
        "ModeFive_TheLockLostWhileASecondProgramRuns",
        [](SyncFaultsTest& f) {
            f.catalogue(300, 300);
            f.copier.beforeRow = [&f](const QString& table, const DbSynTools::TRowSource& row) {
                if (table == "CENY_SPRZEDAZY" && field(row, "KARTOTEKA") == f.key(150))
                    f.copier.afterCommit = [&f] {
                        f.copier.afterCommit = {};
                        f.killLock();
                        f.startSecondProgram("5");
                    };
            };
        },
        [](SyncFaultsTest& f) {
            f.program(5);
            // the second did not wait: the lock was free
            f.awaitSecondProgram(0);
            EXPECT_EQ(f.log()
                          .filter("Blokada synchronizacji B2B-2-B2B do bazy " + through(f.target, f, "DEST.FDB") +
                                  " przejęta ponownie po zerwaniu połączenia z bazą " +
                                  f.dir.connectionString("USERS.GDB"))
                          .size(),
                      1);
        },
        "SRC.FDB",
        kCatalogue,
        {"300|300|300|300"},
        "DEST.FDB",
        kCatalogue,
        {"300|300|300|300"},
        {1, 1},
        {},
        {},
    },
    {
        // after the prices' closing commit, before the texts: the texts would be left out
        "ModeFive_TheSourceConnectionEndedBetweenTwoTables",
        [](SyncFaultsTest& f) {
            f.catalogue(150, 300);
            f.copier.beforeRow = [&f](const QString& table, const DbSynTools::TRowSource& row) {
                if (table == "CENY_SPRZEDAZY" && field(row, "KARTOTEKA") == f.key(150))
                    f.copier.afterCommit = [&f] {
                        f.copier.afterCommit = {};
                        EXPECT_GE(f.killAttachments("SRC.FDB"), 1);
                    };
            };
        },
        [](SyncFaultsTest& f) { f.program(5); },
        "SRC.FDB",
        kCatalogue,
        {"150|150|300|300"},
        "DEST.FDB",
        kCatalogue,
        {"150|150|0|0"},
        {0},
        {1500},
        [](SyncFaultsTest& f) {
            return "Przerwano synchronizację - zerwane połączenie z bazą : " + through(f.source, f, "SRC.FDB");
        },
        [](SyncFaultsTest& f) { f.copier.beforeRow = {}; },
        {"150|150|300|300"},
        {"150|150|300|300"},
        {0, 1},
    },
    {
        // the run's own connection to the user database, mid-table: the work goes on, and the
        // connection is opened again for the result row
        "ModeFive_TheRunsUserConnectionEndedMidTable",
        [](SyncFaultsTest& f) { f.endRunsUserConnectionMidTable(); },
        [](SyncFaultsTest& f) { f.program(5); },
        "SRC.FDB",
        kCatalogue,
        {"150|150|300|300"},
        "DEST.FDB",
        kCatalogue,
        {"150|150|300|300"},
        {1},
        {},
        {},
    },
    {
        // the same, and the user database cannot be opened again: the run says so, with the
        // server's reason and without the statement, and ends with 1
        "ModeFive_TheUserDatabaseGoneForTheResultRow",
        [](SyncFaultsTest& f) {
            f.endRunsUserConnectionMidTable([&f] {
                // where the settings now say it is, there is none
                testsupport::writeSettings(f.dir.path(), f.path("gone"), f.options, f.dir.path());
                SetAppSettingsFile(f.path("settings.xml"));
            });
        },
        [](SyncFaultsTest& f) {
            f.program(5);
            f.writeSettings();
            EXPECT_EQ(f.exitCodes.last(), 1);
            EXPECT_TRUE(f.log().filter(QStringLiteral("UPDATE OR INSERT")).isEmpty());
        },
        "SRC.FDB",
        kCatalogue,
        {"150|150|300|300"},
        "DEST.FDB",
        kCatalogue,
        {"150|150|300|300"},
        {},
        {},
        [](SyncFaultsTest&) {
            return QStringLiteral("Nie zapisano wyniku synchronizacji w SYN_HARMONOGRAM_LOGI : Błąd bazy USERS : ");
        },
    },
    {
        // source, target and user database, the lock's connection too: the user database is
        // opened again for the result row, which says 0, and the program ends with 1
        "ModeFive_EveryConnectionEndedBetweenTwoTables",
        [](SyncFaultsTest& f) {
            f.catalogue(150, 300);
            f.copier.beforeRow = [&f](const QString& table, const DbSynTools::TRowSource& row) {
                if (table == "CENY_SPRZEDAZY" && field(row, "KARTOTEKA") == f.key(150))
                    f.copier.afterCommit = [&f] {
                        f.copier.afterCommit = {};
                        for (const char* file : {"SRC.FDB", "DEST.FDB", "USERS.GDB"})
                            EXPECT_GE(f.killAttachments(file), 1) << file;
                    };
            };
        },
        [](SyncFaultsTest& f) {
            f.program(5);
            if (f.exitCodes.size() > 1)
                return; // the run after the fault
            EXPECT_EQ(f.exitCodes.last(), 1);
        },
        "SRC.FDB",
        kCatalogue,
        {"150|150|300|300"},
        "DEST.FDB",
        kCatalogue,
        {"150|150|0|0"},
        {0},
        {1500, 1500},
        [](SyncFaultsTest& f) {
            return "Przerwano synchronizację - zerwane połączenie z bazą : " + through(f.source, f, "SRC.FDB") + ", " +
                   through(f.target, f, "DEST.FDB");
        },
        [](SyncFaultsTest& f) { f.copier.beforeRow = {}; },
        {"150|150|300|300"},
        {"150|150|300|300"},
        {0, 1},
    },
    {
        "Documents_TheErpCommitFailsAfterTheB2BCommit",
        [](SyncFaultsTest& f) {
            f.documents(25);
            // the first commit that carries stamps is refused by the ERP database, once
            f.exec("ERP.FDB", "CREATE SEQUENCE ODRZUC_ZNACZNIKI");
            f.exec("ERP.FDB", "CREATE EXCEPTION ZNACZNIKI_ODRZUCONE 'zatwierdzenie odrzucone'");
            f.exec("ERP.FDB",
                   "CREATE TRIGGER ODRZUC_ZNACZNIKI ON TRANSACTION COMMIT AS\n"
                   "BEGIN\n"
                   "  IF (EXISTS(SELECT 1 FROM DOKUMENT_BLOB_FORMAT WHERE DATA_ZAPISU_B2B IS NOT NULL)) THEN\n"
                   "    IF (GEN_ID(ODRZUC_ZNACZNIKI, 1) = 1) THEN\n"
                   "      EXCEPTION ZNACZNIKI_ODRZUCONE;\n"
                   "END");
        },
        [](SyncFaultsTest& f) { f.program(2); },
        // the first ten are copied, but their stamps went with the refused commit
        "ERP.FDB",
        kDocumentsStamped,
        {"15|11|25"},
        "B2B.FDB",
        kDocumentsCopied,
        {"25|25|1|25|0"},
        {1},
        {},
        {},
        // the next run stamps them without copying them again
        [](SyncFaultsTest&) {},
        {"25|1|25"},
        {"25|25|1|25|0"},
        {1, 1},
    },
};

} // namespace

TEST_P(SyncFaultsTest, RowsInBothDatabasesAndTheResultRow)
{
    const FaultCase& c = GetParam();
    c.prepare(*this);
    QElapsedTimer clock;
    clock.start();
    c.run(*this);
    if (c.endsWithinS > 0) {
        std::printf("[ measured ] %s: the run under the fault ended after %.1f s\n", c.name,
                    double(clock.elapsed()) / 1000);
        EXPECT_LT(clock.elapsed(), c.endsWithinS * 1000);
    }
    expectState(c, c.sourceAfter, c.targetAfter, c.resultsAfter);
    EXPECT_EQ(pauses, c.pausesAfter);
    const QStringList errors = log().filter(QStringLiteral("ERROR"));
    if (c.error) {
        ASSERT_EQ(errors.size(), c.errorLines) << log().join('\n').toStdString();
        EXPECT_TRUE(errors[0].contains(c.error(*this))) << errors[0].toStdString();
    } else {
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
    // a statement on a connection that is gone is never a refused row
    EXPECT_TRUE(log().filter(QStringLiteral("Wystąpił błąd wykonania polecenia SQL")).isEmpty());
    if (!c.heal)
        return;

    c.heal(*this);
    const int errorsBefore = int(errors.size());
    c.run(*this);
    expectState(c, c.sourceHealed, c.targetHealed, c.resultsHealed);
    EXPECT_EQ(log().filter(QStringLiteral("ERROR")).size(), errorsBefore) << log().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncFaultsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             return std::string(param.param.name);
                         });

namespace {

// The real program, its connections ended on the server while it works, wherever a request of
// it is then under way.
class ConnectionsEndedInFlightTest : public SyncFaultsTest {};

} // namespace

TEST_F(ConnectionsEndedInFlightTest, EveryRunEndsAndItsResultSaysWhatHappened)
{
    struct Case {
        const char* name;
        QStringList files; // whose connections end
        const char* table; // once the target holds this many rows of it
        int rows;
    };
    const Case cases[] = {
        {"source", {"SRC.FDB"}, "CENY_SPRZEDAZY", 500},
        {"target", {"DEST.FDB"}, "B2B_TEXT", 1000},
        {"user database and lock", {"USERS.GDB"}, "CENY_SPRZEDAZY", 500},
        {"every one", {"SRC.FDB", "DEST.FDB", "USERS.GDB"}, "B2B_TEXT", 100},
    };
    catalogue(2000, 4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DEST.FDB", "DELETE FROM CENY_SPRZEDAZY");
        exec("DEST.FDB", "DELETE FROM B2B_TEXT");
        forgetRuns();
        QProcess run;
        startUntil(run, "5", "DEST.FDB", c.table, c.rows);
        ASSERT_NE(run.state(), QProcess::NotRunning) << "ended before the cut";
        for (const QString& file : c.files)
            killAttachments(file.toLatin1().constData());
        // the bound is the program's own: the test only waits for it to end
        ASSERT_TRUE(run.waitForFinished(300000));
        ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
        const QList<int> r = results();
        const QString all = log().join('\n') + QString::fromUtf8(run.readAllStandardError());
        // a key is never written twice
        EXPECT_EQ(rows("DEST.FDB", "SELECT COUNT(*) - COUNT(DISTINCT KARTOTEKA) FROM CENY_SPRZEDAZY"),
                  QStringList{"0"});
        if (run.exitCode() == 0) {
            // a success is a whole copy
            EXPECT_EQ(r, QList<int>{1}) << all.toStdString();
            EXPECT_EQ(rows("DEST.FDB", kCatalogue), QStringList{"2000|2000|4000|4000"}) << all.toStdString();
        } else {
            EXPECT_EQ(run.exitCode(), 1);
            EXPECT_FALSE(r.contains(1)) << all.toStdString();
            EXPECT_FALSE(log().filter(QStringLiteral("ERROR")).isEmpty()) << all.toStdString();
        }
    }
}

// The real program, its source's or its target's server frozen mid-copy (the links kept up, nothing
// answered, new links swallowed): it ends within its bounds, with result 0 and exit code 1.
TEST_F(ConnectionsEndedInFlightTest, AFrozenServerEndsTheProgramWithinItsBounds)
{
    struct Case {
        const char* name;
        testsupport::TcpProxy* frozen;
        const char* file; // named by the ERROR line
        bool sameServer;  // the source reached through the target's relay too (either is named)
    };
    const Case cases[] = {
        {"target", &target, "DEST.FDB", false},
        {"source", &source, "SRC.FDB", false},
        {"source and target on one server", &target, "DEST.FDB", true},
    };
    option("REQUEST_TIMEOUT", "5");
    catalogue(2000, 4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.setFrozen(false);
        source.setFrozen(false);
        for (auto& [key, value] : options)
            if (key == "B2B2B2B_SRC_HOST")
                value = (c.sameServer ? target : source).host();
        writeSettings();
        exec("DEST.FDB", "DELETE FROM CENY_SPRZEDAZY");
        exec("DEST.FDB", "DELETE FROM B2B_TEXT");
        exec("USERS.GDB", "DELETE FROM SYN_HARMONOGRAM_LOGI");
        for (const QString& name : QDir(dir.path()).entryList({"syn*.txt"}, QDir::Files))
            QFile::remove(dir.path() + QLatin1Char('/') + name);
        QProcess run;
        run.start(exe, {"5"});
        // once the first table's rows were counted: its rows and the texts' are still to come
        auto counted = [&] { return !log().filter("Liczba możliwych pozycji do synchronizacji").isEmpty(); };
        while (run.state() != QProcess::NotRunning && !counted())
            run.waitForFinished(5);
        ASSERT_NE(run.state(), QProcess::NotRunning) << "ended before the freeze";
        c.frozen->setFrozen(true);
        QElapsedTimer clock;
        clock.start();
        // generous: the bounds add up to about 5 + 5 + 1.5 + 15 s, and 5 + 5 more where the run's
        // last rollback goes to the frozen server
        ASSERT_TRUE(run.waitForFinished(120000));
        std::printf("[ measured ] %s frozen: the program ended %.1f s after\n", c.name, double(clock.elapsed()) / 1000);
        ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
        const QString all = log().join('\n') + QString::fromUtf8(run.readAllStandardError());
        EXPECT_EQ(run.exitCode(), 1) << all.toStdString();
        EXPECT_EQ(results(), QList<int>{0}) << all.toStdString();
        // on one server, whichever of the two goes without an answer first is named
        const QString frozen = c.frozen->host() + (c.sameServer ? dir.path() + QLatin1Char('/') : path(c.file));
        const QStringList errors = log().filter(QStringLiteral("ERROR"));
        ASSERT_FALSE(errors.isEmpty()) << all.toStdString();
        EXPECT_TRUE(errors[0].contains("Brak odpowiedzi serwera bazy danych " + frozen)) << all.toStdString();
        EXPECT_TRUE(errors[0].contains(" w ciągu 5 s - połączenie uznane za zerwane")) << all.toStdString();
        EXPECT_EQ(rows("DEST.FDB", "SELECT COUNT(*) - COUNT(DISTINCT KARTOTEKA) FROM CENY_SPRZEDAZY"),
                  QStringList{"0"});
    }
    target.setFrozen(false);
    source.setFrozen(false);
}

namespace {

struct StopCase {
    const char* name;
    const char* mode;
    int signal; // 0: "Przerwij"
    const char* file;
    const char* table; // stopped once the target holds this many rows of it
    int rows;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

const StopCase kStopCases[] = {
    {"SIGTERM_MidCopy", "4", SIGTERM, "DEST.FDB", "KARTOTEKI_MAGAZYNOWE", 300},
    {"SIGINT_MidCopy", "4", SIGINT, "DEST.FDB", "KARTOTEKI_MAGAZYNOWE", 300},
    {"SIGHUP_MidCopy", "4", SIGHUP, "DEST.FDB", "KARTOTEKI_MAGAZYNOWE", 300},
    {"SIGTERM_MidDocumentCopy", "2", SIGTERM, "B2B.FDB", "DOKUMENT_BLOB_FORMAT", 200},
    {"SIGINT_MidDocumentCopy", "2", SIGINT, "B2B.FDB", "DOKUMENT_BLOB_FORMAT", 200},
    {"Przerwij_MidCopy", "4", 0, "DEST.FDB", "KARTOTEKI_MAGAZYNOWE", 300},
};

// The real program stopped while it copies: by a signal, or by the console's "Przerwij", which
// ends it as platform::KillTask does (SIGTERM, and SIGKILL after its grace). One case a test, so
// that they run side by side.
class StopSignalsTest : public SyncFaultsFixture, public ::testing::WithParamInterface<StopCase> {};

} // namespace

TEST_P(StopSignalsTest, TheRunEndsInOrderAndARerunCompletesIt)
{
    constexpr int kCardCount = 10000;
    constexpr int kDocumentCount = 3000;
    const StopCase& c = GetParam();
    const bool cardCopy = QLatin1String(c.mode) == QLatin1String("4");
    // only what the case's direction copies
    if (cardCopy)
        cards(kCardCount);
    else
        documents(kDocumentCount);
    const QStringList wholeCards = rows("SRC.FDB", kCards);
    const QString wholeDocuments = QStringLiteral("%1|%1|1|%1|0").arg(kDocumentCount);
    const QString stampedDocuments = QStringLiteral("%1|1|%1").arg(kDocumentCount);
    QProcess run;
    startUntil(run, QLatin1String(c.mode), c.file, c.table, c.rows);
    ASSERT_NE(run.state(), QProcess::NotRunning) << "ended before the stop";
    QElapsedTimer stopping;
    stopping.start();
    if (c.signal != 0)
        ::kill(pid_t(run.processId()), c.signal);
    else
        EXPECT_EQ(platform::KillTask(exe), 1);
    ASSERT_TRUE(run.waitForFinished(60000));
    std::cout << c.name << ": ended " << stopping.elapsed() << " ms after the stop" << std::endl;
    const QString all = log().join('\n') + QString::fromUtf8(run.readAllStandardError());
    // ended by itself, in order: not by a crash, nor by the console's SIGKILL
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << all.toStdString();
    EXPECT_FALSE(all.contains(QLatin1String("Sanitizer")) || all.contains(QLatin1String("runtime error")))
        << all.toStdString();
    EXPECT_EQ(run.exitCode(), 1) << all.toStdString();
    EXPECT_EQ(results(), QList<int>{0}) << all.toStdString();
    const QString signal = c.signal == SIGINT ? "SIGINT" : c.signal == SIGHUP ? "SIGHUP" : "SIGTERM";
    const QStringList lines = testsupport::dayLogLines(dir.path());
    EXPECT_EQ(lines.filter(QStringLiteral("ERROR")),
              QStringList{"ERROR;Przerwano synchronizację na żądanie (sygnał " + signal + ");"})
        << all.toStdString();
    // no statement, and no refused row
    for (const char* word : {"SQL", "INSERT", "SELECT", "TRACE"})
        EXPECT_TRUE(lines.filter(QLatin1String(word), Qt::CaseInsensitive).isEmpty()) << word << all.toStdString();
    // what was committed stays, what was not is gone: whole batches only
    if (cardCopy) {
        const QStringList held = rows("DEST.FDB", "SELECT (SELECT COUNT(*) FROM KARTOTEKI_MAGAZYNOWE), "
                                                  "(SELECT COUNT(*) FROM B2B_TEXT) FROM RDB$DATABASE");
        const int cardsAfter = held[0].section(QLatin1Char('|'), 0, 0).toInt();
        const int textsAfter = held[0].section(QLatin1Char('|'), 1, 1).toInt();
        EXPECT_GE(cardsAfter, 100);
        EXPECT_LT(cardsAfter + textsAfter, 2 * kCardCount);
        EXPECT_EQ(cardsAfter % 100, 0) << cardsAfter;
        EXPECT_EQ(textsAfter % 100, 0) << textsAfter;
    } else {
        const int copied = rows("B2B.FDB", "SELECT COUNT(*) FROM DOKUMENT_BLOB_FORMAT")[0].toInt();
        EXPECT_GE(copied, 10);
        EXPECT_LT(copied, kDocumentCount);
        EXPECT_EQ(copied % 10, 0) << copied;
        // a stop between the B2B commit and the ERP one leaves that batch unstamped: it is
        // copied again by the next run
        const int stamped = rows("ERP.FDB", kDocumentsStamped)[0].section(QLatin1Char('|'), 0, 0).toInt();
        EXPECT_TRUE(stamped == copied || stamped == copied - 10) << stamped << " of " << copied;
    }

    const testsupport::ProgramResult again = testsupport::runProgram(exe, {QLatin1String(c.mode)});
    EXPECT_EQ(again.exitCode, 0) << log().join('\n').toStdString();
    EXPECT_EQ(results(), (QList<int>{0, 1}));
    if (cardCopy) {
        EXPECT_EQ(rows("DEST.FDB", kCards), wholeCards);
    } else {
        EXPECT_EQ(rows("B2B.FDB", kDocumentsCopied), QStringList{wholeDocuments});
        EXPECT_EQ(rows("ERP.FDB", kDocumentsStamped), QStringList{stampedDocuments});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StopSignalsTest, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

TEST_F(StopSignalsTest, AWaitForAnotherRunsLockEndsAtTheStop)
{
    documents(20);
    holdLock("ERP-2-B2B", "B2B.FDB");
    QProcess run;
    run.start(exe, {"2"});
    while (run.state() != QProcess::NotRunning && waitingLines() == 0)
        run.waitForFinished(20);
    ASSERT_NE(run.state(), QProcess::NotRunning) << "ended before the stop";
    ::kill(pid_t(run.processId()), SIGTERM);
    // the wait is up to a minute: the stop ends it at its next step
    ASSERT_TRUE(run.waitForFinished(30000));
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_EQ(results(), QList<int>{0});
    EXPECT_EQ(testsupport::dayLogLines(dir.path()).filter(QStringLiteral("ERROR")),
              QStringList{"ERROR;Przerwano synchronizację na żądanie (sygnał SIGTERM);"});
    EXPECT_EQ(rows("B2B.FDB", "SELECT COUNT(*) FROM DOKUMENT_BLOB_FORMAT"), QStringList{"0"});
}

namespace {

struct SilentCase {
    const char* name;
    // whose server drops every SYN: "SRC", "DEST" or "USERS"
    const char* role;
    int signal; // sent once that connect waits; 0: none, the bound ends it
};

void PrintTo(const SilentCase& c, std::ostream* os)
{
    *os << c.name;
}

const SilentCase kSilentCases[] = {
    {"SourceGivesUp", "SRC", 0},
    {"TargetGivesUp", "DEST", 0},
    {"UserDatabaseGivesUp", "USERS", 0},
    {"SIGTERM_DuringTheSourceConnect", "SRC", SIGTERM},
    {"SIGHUP_DuringTheTargetConnect", "DEST", SIGHUP},
    {"SIGINT_DuringTheUserDatabaseConnect", "USERS", SIGINT},
};

// The real program (B2B-2-B2B, 5) whose connect to one of its databases gets no answer: the port
// of that server drops every SYN, as a dead route does.
class SilentConnectTest : public SyncFaultsFixture, public ::testing::WithParamInterface<SilentCase> {
public:
    testsupport::SilentPort silent;

    // the connection string the program opens the role's database by
    QString silentDatabase(const char* role)
    {
        const QString host = silent.host() + QLatin1Char(':');
        if (QLatin1String(role) == QLatin1String("USERS")) {
            QFile f(dir.path() + QStringLiteral("/settings.xml"));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            QString xml = QString::fromUtf8(f.readAll());
            f.close();
            xml.replace(QStringLiteral("HostName=\"localhost\""), QStringLiteral("HostName=\"%1\"").arg(silent.host()));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(xml.toUtf8());
            return host + path("USERS.GDB");
        }
        const QString key = QStringLiteral("B2B2B2B_%1_HOST").arg(QLatin1String(role));
        for (auto& [k, value] : options)
            if (k == key)
                value = host;
        writeSettings();
        return host + path(QLatin1String(role) == QLatin1String("SRC") ? "SRC.FDB" : "DEST.FDB");
    }
};

} // namespace

TEST_P(SilentConnectTest, TheRunEndsWithinTheBoundOrAtTheStop)
{
    const SilentCase& c = GetParam();
    const bool users = QLatin1String(c.role) == QLatin1String("USERS");
    catalogue(10, 10);
    const QString database = silentDatabase(c.role);
    QProcess run;
    run.start(exe, {"5"});
    QElapsedTimer clock;
    clock.start();
    if (c.signal != 0) {
        while (run.state() != QProcess::NotRunning && silent.connectsWaiting() == 0)
            run.waitForFinished(10);
        ASSERT_NE(run.state(), QProcess::NotRunning) << "ended before the stop";
        clock.restart();
        ::kill(pid_t(run.processId()), c.signal);
    }
    // generous: the client alone waits over two minutes
    ASSERT_TRUE(run.waitForFinished(60000));
    std::printf("[ measured ] %s: the program ended %.1f s after %s\n", c.name, double(clock.elapsed()) / 1000,
                c.signal != 0 ? "the signal" : "its start");
    const QString all = log().join('\n') + QString::fromUtf8(run.readAllStandardError());
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << all.toStdString();
    // whole entries: a connect's error runs over several lines
    const QStringList errors = testsupport::dayLogLines(dir.path()).filter(QStringLiteral("ERROR"));
    ASSERT_EQ(errors.size(), 1) << all.toStdString();
    if (c.signal != 0) {
        const QString signal = c.signal == SIGINT ? "SIGINT" : c.signal == SIGHUP ? "SIGHUP" : "SIGTERM";
        EXPECT_EQ(errors[0], "ERROR;Przerwano synchronizację na żądanie (sygnał " + signal + ");") << all.toStdString();
        EXPECT_EQ(run.exitCode(), 1) << all.toStdString();
    } else {
        EXPECT_TRUE(errors[0].contains(
            (users ? "Błąd bazy USERS : \r\n" : QStringLiteral("Błąd bazy %1: \r\n").arg(QLatin1String(c.role))) +
            "Brak odpowiedzi serwera bazy danych " + database + " na połączenie w ciągu 15 s"))
            << all.toStdString();
        // a database of the direction that cannot be opened at the start is the direction's failure,
        // with result 0; without the user database the run cannot start
        EXPECT_EQ(run.exitCode(), users ? 1 : 0) << all.toStdString();
    }
    // the row where the user database answers
    EXPECT_EQ(results(), users ? QList<int>{} : QList<int>{0}) << all.toStdString();
    EXPECT_TRUE(log().filter(QStringLiteral("Nie zapisano")).isEmpty()) << all.toStdString();
    EXPECT_EQ(rows("DEST.FDB", kCatalogue), QStringList{"0|0|0|0"});
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentConnectTest, ::testing::ValuesIn(kSilentCases),
                         [](const ::testing::TestParamInfo<SilentCase>& param) {
                             return std::string(param.param.name);
                         });

namespace {

struct SignalPairCase {
    const char* name;
    // the second signal 50 ms after the first, or while the result row's statement is held
    bool whileTheRowIsWritten;
};

void PrintTo(const SignalPairCase& c, std::ostream* os)
{
    *os << c.name;
}

const SignalPairCase kSignalPairCases[] = {
    {"FiftyMsApart_1", false},        {"FiftyMsApart_2", false},        {"FiftyMsApart_3", false},
    {"WhileTheRowIsWritten_1", true}, {"WhileTheRowIsWritten_2", true}, {"WhileTheRowIsWritten_3", true},
};

// SIGINT to the real program mid-copy, then SIGTERM: the first signal decides, and the result row
// is written whatever comes while it is written.
class SignalPairTest : public SyncFaultsFixture, public ::testing::WithParamInterface<SignalPairCase> {
public:
    // The result row's statement waits on the server until released: it counts its arrivals in
    // a sequence (outside any transaction) and then loops until ZWOLNIJ_WIERSZ has a row.
    void holdResultRow()
    {
        exec("USERS.GDB", "CREATE SEQUENCE WIERSZ_WSTRZYMANY");
        exec("USERS.GDB", "CREATE TABLE ZWOLNIJ_WIERSZ (N INTEGER)");
        exec("USERS.GDB", "CREATE TRIGGER WSTRZYMAJ_WIERSZ FOR SYN_HARMONOGRAM_LOGI BEFORE INSERT OR UPDATE "
                          "POSITION 100 AS\n"
                          "DECLARE I BIGINT;\n"
                          "BEGIN\n"
                          "  I = GEN_ID(WIERSZ_WSTRZYMANY, 1);\n"
                          "  WHILE (NOT EXISTS(SELECT 1 FROM ZWOLNIJ_WIERSZ)) DO\n"
                          "    I = I + 1;\n"
                          "END");
    }
    int rowsHeld() { return rows("USERS.GDB", "SELECT GEN_ID(WIERSZ_WSTRZYMANY, 0) FROM RDB$DATABASE")[0].toInt(); }
    void releaseResultRow() { exec("USERS.GDB", "INSERT INTO ZWOLNIJ_WIERSZ (N) VALUES (1)"); }
};

// Whether sig is still waiting to be taken by the process.
bool signalPending(qint64 pid, int sig)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QString& line : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("ShdPnd:")) || line.startsWith(QLatin1String("SigPnd:")))
            if ((line.section(QLatin1Char(':'), 1).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1)
                return true;
    return false;
}

} // namespace

TEST_P(SignalPairTest, TheFirstSignalIsNamedAndTheResultRowWritten)
{
    const SignalPairCase& c = GetParam();
    cards(5000);
    if (c.whileTheRowIsWritten)
        holdResultRow();
    QProcess run;
    startUntil(run, "4", "DEST.FDB", "KARTOTEKI_MAGAZYNOWE", 300);
    ASSERT_NE(run.state(), QProcess::NotRunning) << "ended before the stop";
    const auto pid = run.processId();
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(pid), SIGINT);
    if (c.whileTheRowIsWritten) {
        while (run.state() != QProcess::NotRunning && rowsHeld() == 0)
            run.waitForFinished(10);
        ASSERT_NE(run.state(), QProcess::NotRunning) << "ended before its row was held";
        ::kill(pid_t(pid), SIGTERM);
        // taken by the program before the row goes on
        while (run.state() != QProcess::NotRunning && signalPending(pid, SIGTERM))
            run.waitForFinished(5);
        releaseResultRow();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the fault: the second signal's moment
        ::kill(pid_t(pid), SIGTERM);
    }
    ASSERT_TRUE(run.waitForFinished(60000));
    std::printf("[ measured ] %s: the program ended %.2f s after the first signal\n", c.name,
                double(clock.elapsed()) / 1000);
    const QString all = log().join('\n') + QString::fromUtf8(run.readAllStandardError());
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << all.toStdString();
    EXPECT_EQ(run.exitCode(), 1) << all.toStdString();
    EXPECT_EQ(results(), QList<int>{0}) << all.toStdString();
    EXPECT_EQ(testsupport::dayLogLines(dir.path()).filter(QStringLiteral("ERROR")),
              QStringList{"ERROR;Przerwano synchronizację na żądanie (sygnał SIGINT);"})
        << all.toStdString();
    if (c.whileTheRowIsWritten) {
        // the row's one statement, never ended and sent again
        EXPECT_EQ(rowsHeld(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalPairTest, ::testing::ValuesIn(kSignalPairCases),
                         [](const ::testing::TestParamInfo<SignalPairCase>& param) {
                             return std::string(param.param.name);
                         });
