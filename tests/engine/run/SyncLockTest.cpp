// The lock of one direction and target database, between embedded databases: what it keeps out,
// what it lets through, how long a run waits, and that it goes with its holder.
#include "engine/EngineFixture.h"

#include "common/GUI_TABLES.h"
#include "common/XMLConf.h"
#include "engine/base/SyncLock.h"

#include <QProcess>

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
