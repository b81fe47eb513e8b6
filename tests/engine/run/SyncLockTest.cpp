// The lock of one direction and target database, between embedded databases: what it keeps out,
// what it lets through, how long a run waits, and that it goes with its holder.
#include "engine/EngineFixture.h"

#include "common/GUI_TABLES.h"
#include "common/MiscTools.h"
#include "common/XMLConf.h"
#include "db/Firebird.h"
#include "engine/base/SyncLock.h"
#include "support/TcpProxy.h"
#include "support/TestDb.h"

#include <QCryptographicHash>
#include <QProcess>

#include <signal.h>

#include <functional>
#include <memory>

namespace {

class SyncLockTest : public EngineFixture {
protected:
    QList<int> pauses;
    QString b2bPath, otherPath;
    TDatabaseRole b2b{QStringLiteral("b2b")};
    TDatabaseRole sameB2B{QStringLiteral("same b2b")}; // a second connection to the same file
    TDatabaseRole other{QStringLiteral("other")};

    void SetUp() override
    {
        EngineFixture::SetUp();
        SetSleepFunction([this](int ms) { pauses << ms; });
        b2bPath = testsupport::makeDatabase(dir.file("B2B.FDB"), "b2b.sql");
        otherPath = testsupport::makeDatabase(dir.file("OTHER.FDB"), "b2b.sql");
        for (auto [role, path] : {std::pair{&b2b, b2bPath}, {&sameB2B, b2bPath}, {&other, otherPath}})
            role->Database().connect(path, testsupport::adminUser(), testsupport::adminPassword());
    }

    void TearDown() override
    {
        for (TDatabaseRole* r : {&b2b, &sameB2B, &other})
            r->Close();
        EngineFixture::TearDown();
    }

    // a second user-database role, as another process has it
    std::unique_ptr<TDatabaseRole> otherUsers()
    {
        auto r = std::make_unique<TDatabaseRole>(QStringLiteral("users"));
        r->Database().connect(usersPath, testsupport::adminUser(), testsupport::adminPassword());
        return r;
    }
};

} // namespace

TEST_F(SyncLockTest, OneRunPerDirectionAndDatabase)
{
    // a user database the console has not brought up to date lacks the table: the first run makes it
    users("drop table SYN_BLOKADA");
    const auto holderUsers = otherUsers();
    auto held = std::make_unique<TSyncLock>("ERP-2-B2B", b2b, *holderUsers);
    EXPECT_EQ(users("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'SYN_BLOKADA'").toInt(), 1);

    struct Case {
        const char* direction;
        TDatabaseRole* target;
        bool busy;
    };
    const QList<Case> cases = {
        {"ERP-2-B2B", &sameB2B, true},  // the same database through another connection
        {"B2B-2-B2B", &sameB2B, false}, // another direction into it
        {"ERP-2-B2B", &other, false},   // the same direction into another database
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + (c.target == &other ? " other" : " same"));
        pauses.clear();
        QFile::remove(dir.file(LogFileName("exe_0_", now)));
        if (c.busy) {
            try {
                TSyncLock lock(QLatin1String(c.direction), *c.target, UsersDatabase());
                ADD_FAILURE() << "taken twice";
            } catch (const ESyncBusy& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          "Synchronizacja ERP-2-B2B nie została wykonana: trwa już synchronizacja ERP-2-B2B do bazy " +
                              b2bPath + " (oczekiwano 60 s)");
            }
            // a minute in steps of a second, and one line that says what the run waits for
            EXPECT_EQ(pauses, QList<int>(60, 1000));
            EXPECT_EQ(logLines(), QStringList{"Oczekiwanie na zakończenie synchronizacji ERP-2-B2B do bazy " + b2bPath +
                                              ", która już trwa;"});
        } else {
            TSyncLock lock(QLatin1String(c.direction), *c.target, UsersDatabase());
            EXPECT_TRUE(pauses.isEmpty());
            EXPECT_TRUE(logLines().isEmpty());
        }
    }

    // released with its holder, and free for the next run at once
    held.reset();
    pauses.clear();
    {
        TSyncLock lock("ERP-2-B2B", sameB2B, UsersDatabase());
    }
    EXPECT_TRUE(pauses.isEmpty());
}

TEST_F(SyncLockTest, ATableMadeMeanwhileByAnotherRunIsWaitedFor)
{
    users("drop table SYN_BLOKADA");
    // another run has made the table and not yet committed it: this run's table is refused as a
    // duplicate of the catalogue
    const auto makerUsers = otherUsers();
    db::Transaction making(makerUsers->Database());
    makerUsers->Database().executeImmediate(making, FindTableDef("SYN_BLOKADA")->TableText());
    const auto holderUsers = otherUsers();
    std::unique_ptr<TSyncLock> held;
    // at this run's first step the other commits its table and takes the lock; at the third it ends
    SetSleepFunction([&](int ms) {
        pauses << ms;
        if (making.isActive()) {
            making.commit();
            held = std::make_unique<TSyncLock>("ERP-2-B2B", sameB2B, *holderUsers);
        } else if (pauses.size() == 3) {
            held.reset();
        }
    });
    TSyncLock lock("ERP-2-B2B", b2b, UsersDatabase());
    EXPECT_EQ(pauses, QList<int>(3, 1000));
    EXPECT_EQ(logLines(), QStringList{"Oczekiwanie na zakończenie synchronizacji ERP-2-B2B do bazy " + b2bPath +
                                      ", która już trwa;"});
}

TEST_F(SyncLockTest, TheDatabaseIsNamedAsTheServerKnowsIt)
{
    const QString identity = TSyncLock::DatabaseIdentity(b2b.Database());
    EXPECT_EQ(TSyncLock::DatabaseIdentity(sameB2B.Database()), identity);
    EXPECT_NE(TSyncLock::DatabaseIdentity(other.Database()), identity);
    EXPECT_TRUE(identity.startsWith(b2bPath + "|")) << identity.toStdString();
}

TEST_F(SyncLockTest, ATableThatCannotBeMadeEndsTheRunAtOnce)
{
    auto setAdminUser = [this](const QString& user) {
        TXMLConfig cfg(dir.file("settings.xml"), "CONFIG");
        cfg.SetValue("Tarnivex\\Durazova\\AdminUser", user);
        cfg.Save();
        SetAppSettingsFile(dir.file("settings.xml"));
    };
    struct Case {
        const char* what;
        std::function<void()> refuse, allow;
    };
    const Case cases[] = {
        {"a login without the right to make tables", [&] { setAdminUser("CLERK"); },
         [&] { setAdminUser(testsupport::adminUser()); }},
        {"a read-only user database",
         [this] {
             UsersDatabase().Close();
             QProcess gfix;
             gfix.start("gfix", {"-mode", "read_only", "-user", testsupport::adminUser(), "-password",
                                 testsupport::adminPassword(), usersPath});
             ASSERT_TRUE(gfix.waitForFinished(60000));
             ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
             UsersDatabase().Database().connect(usersPath, testsupport::adminUser(), testsupport::adminPassword());
         },
         [] {}},
    };
    users("drop table SYN_BLOKADA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.refuse();
        try {
            TSyncLock lock("ERP-2-B2B", b2b, UsersDatabase());
            ADD_FAILURE() << "taken without its table";
        } catch (const ESyncBusy& e) {
            ADD_FAILURE() << e.what();
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.startsWith("Synchronizacja ERP-2-B2B nie została wykonana: w bazie " + usersPath +
                                        " brak tabeli blokady SYN_BLOKADA, a nie można jej utworzyć (tworzy ją "
                                        "konsola Durazova.syn uruchomiona z przełącznikiem -u)\n"))
                << text.toStdString();
        }
        // no waiting, and nothing said about another run
        EXPECT_TRUE(pauses.isEmpty());
        EXPECT_TRUE(logLines().isEmpty());
        c.allow();
    }
}

namespace {

// Lock holders through the server, as installations have them: the monitoring tables then show
// each attachment's process and host.
class StaleHolderTest : public SyncLockTest {
protected:
    testsupport::ServerDir server;

    void SetUp() override
    {
        SyncLockTest::SetUp();
        for (const char* file : {"USERS.GDB", "B2B.FDB"}) {
            const QString path = server.path() + QLatin1Char('/') + QLatin1String(file);
            if (QLatin1String(file) == QLatin1String("USERS.GDB"))
                testsupport::makeUsersDatabase(path);
            else
                testsupport::makeDatabase(path, "b2b.sql,b2b_tables.sql");
            QFile::setPermissions(path, QFileDevice::Permissions(0x6666));
        }
    }

    std::unique_ptr<TDatabaseRole> open(const char* name, const QString& file)
    {
        auto r = std::make_unique<TDatabaseRole>(QLatin1String(name));
        r->Database().connect(server.connectionString(file), testsupport::adminUser(), testsupport::adminPassword());
        return r;
    }

    QList<QVariantList> sql(const QString& file, const QString& statement)
    {
        return testsupport::runSql(server.connectionString(file), statement);
    }

    static qint64 attachmentId(TDatabaseRole& role)
    {
        db::Query q(role.Transaction(), "select CURRENT_CONNECTION from RDB$DATABASE");
        q.execute();
        return q.next() ? q.value(0).toLongLong() : 0;
    }

    bool attached(const QString& file, qint64 id)
    {
        return !sql(file, QStringLiteral("select 1 from MON$ATTACHMENTS where MON$ATTACHMENT_ID = %1").arg(id))
                    .isEmpty();
    }
};

} // namespace

TEST_F(StaleHolderTest, TheNextHolderEndsTheConnectionsAnEarlierOneLeftBehindAndNoOther)
{
    // the holder reaches its target through a relay that goes silent, as a dropped link does:
    // the server keeps that attachment, and its transaction with the rows it wrote
    testsupport::TcpProxy relay;
    auto holderTarget = std::make_unique<TDatabaseRole>(QStringLiteral("holder b2b"));
    holderTarget->Database().connect(relay.host() + server.path() + "/B2B.FDB", testsupport::adminUser(),
                                     testsupport::adminPassword());
    auto holderUsers = open("holder users", "USERS.GDB");
    auto bystander = open("bystander", "B2B.FDB"); // never part of a run
    qint64 targetId = 0;
    {
        TSyncLock held("B2B-2-B2B", *holderTarget, *holderUsers);
        for (auto [role, key] : {std::pair{holderTarget.get(), "B"}, {bystander.get(), "C"}}) {
            db::Query q(
                role->Transaction(),
                QStringLiteral("INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('%1', 'x')").arg(key));
            q.execute();
        }
        targetId = attachmentId(*holderTarget);
        relay.setFrozen(true);
        const int bound = db::RequestTimeoutSeconds();
        db::SetRequestTimeoutSeconds(1);
        EXPECT_THROW(holderTarget->Transaction().commit(), db::Error);
        db::SetRequestTimeoutSeconds(bound);
        ASSERT_TRUE(holderTarget->Database().isLost());
    } // the run ends in order and lets the lock go
    const qint64 usersId = attachmentId(*holderUsers);
    const qint64 bystanderId = attachmentId(*bystander);
    ASSERT_TRUE(attached("B2B.FDB", targetId));

    auto runTarget = open("b2b", "B2B.FDB");
    auto runUsers = open("users", "USERS.GDB");
    {
        TSyncLock lock("B2B-2-B2B", *runTarget, *runUsers);
        // the one connection the holder lost, and none it still had open
        EXPECT_EQ(logLines().filter("Zakończono połączenie nr ").size(), 1) << logLines().join('\n').toStdString();
        EXPECT_EQ(logLines()
                      .filter(QStringLiteral("Zakończono połączenie nr %1 z bazą %2 pozostawione przez "
                                             "wcześniejszą synchronizację B2B-2-B2B")
                                  .arg(targetId)
                                  .arg(server.connectionString("B2B.FDB")))
                      .size(),
                  1);
        // the rows it held are free
        db::Query q(runTarget->Transaction(), "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('B', 'y')");
        EXPECT_NO_THROW(q.execute());
    }
    EXPECT_FALSE(attached("B2B.FDB", targetId));
    EXPECT_TRUE(attached("USERS.GDB", usersId));
    EXPECT_TRUE(attached("B2B.FDB", bystanderId));
    EXPECT_NO_THROW(bystander->Transaction().commit());
    for (TDatabaseRole* r : {holderTarget.get(), holderUsers.get(), bystander.get(), runTarget.get(), runUsers.get()})
        r->Close();
}

TEST_F(StaleHolderTest, AHolderWhoseProcessIsGoneIsEndedInsteadOfWaitedFor)
{
    auto target = open("b2b", "B2B.FDB");
    auto users = open("users", "USERS.GDB");
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(("B2B-2-B2B\n" + TSyncLock::DatabaseIdentity(target->Database())).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex());
    sql("USERS.GDB",
        QStringLiteral("insert into SYN_BLOKADA (KLUCZ, KIERUNEK, BAZA) values ('%1', 'B2B-2-B2B', 'x')").arg(key));
    // a holder of this computer that died while its link to the server was down: a child keeps
    // the holder's socket open, so the server keeps its attachment and the lock
    QProcess holder;
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start("isql-fb", {"-q", "-user", testsupport::adminUser(), "-password", testsupport::adminPassword(),
                             server.connectionString("USERS.GDB")});
    ASSERT_TRUE(holder.waitForStarted(30000));
    const qint64 pid = holder.processId();
    const QString sleepPid = server.path() + "/sleep.pid";
    holder.write(QStringLiteral("set transaction read committed no wait;\n"
                                "select KLUCZ from SYN_BLOKADA where KLUCZ = '%1' with lock;\n"
                                "select rdb$set_context('USER_SESSION', 'SYN_BLOKADA %1', 'komputer %2, proces %3') "
                                "from rdb$database;\n"
                                "shell sleep 120 & echo $! > %4;\n"
                                "select 'trzymana' from rdb$database;\n")
                     .arg(key, GetComputerNetName())
                     .arg(pid)
                     .arg(sleepPid)
                     .toUtf8());
    QByteArray said;
    while (!said.contains("trzymana") && holder.waitForReadyRead(30000))
        said += holder.readAll();
    ASSERT_TRUE(said.contains("trzymana")) << said.toStdString();
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(30000));
    QFile f(sleepPid);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t child = static_cast<pid_t>(f.readAll().trimmed().toLongLong());
    ASSERT_GT(child, 0);

    pauses.clear();
    {
        TSyncLock lock("B2B-2-B2B", *target, *users);
    }
    ::kill(child, SIGTERM);
    // taken without the minute's wait, and the day log says whose attachment was ended
    EXPECT_LE(pauses.size(), 1);
    EXPECT_EQ(logLines()
                  .filter(QStringLiteral(", przez które blokadę synchronizacji B2B-2-B2B do bazy %1 trzymał "
                                         "proces, który już nie działa (komputer %2, proces %3)")
                              .arg(server.connectionString("B2B.FDB"), GetComputerNetName())
                              .arg(pid))
                  .size(),
              1)
        << logLines().join('\n').toStdString();
    target->Close();
    users->Close();
}
