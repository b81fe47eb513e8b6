#include "common/GUI_TABLES.h"
#include "console/core/base/ConsoleCore.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/LoginFixture.h"
#include "console/support/SettingsFiles.h"
#include "db/Metadata.h"
#include "db/Trace.h"
#include "support/Programs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

TEST_F(DataModuleTest, CommitAndRollbackKeepTheTransactionActive)
{
    db::Transaction& tr = dm->IBTransactionUsers;
    // on an inactive transaction both do nothing
    tr.commitRetaining();
    tr.rollbackQuietly(db::End::Retaining);
    EXPECT_FALSE(tr.isActive());

    tr.start();
    ASSERT_TRUE(tr.isActive());
    tr.start(); // already active: no second start
    {
        db::Query q(tr, "INSERT INTO SYN_SETTINGS (SERVER_NAME) VALUES ('PIERWSZY')");
        q.execute();
    }
    tr.commitRetaining();
    EXPECT_TRUE(tr.isActive());
    EXPECT_EQ(rows("SELECT SERVER_NAME FROM SYN_SETTINGS").size(), 1); // committed: seen by others

    {
        db::Query q(tr, "INSERT INTO SYN_SETTINGS (SERVER_NAME) VALUES ('DRUGI')");
        q.execute();
    }
    tr.rollbackQuietly(db::End::Retaining);
    EXPECT_TRUE(tr.isActive());
    db::Query q(tr, "SELECT SERVER_NAME FROM SYN_SETTINGS");
    q.execute();
    QStringList seen;
    while (q.next())
        seen << q.text("SERVER_NAME").trimmed();
    EXPECT_EQ(seen, QStringList{"PIERWSZY"});
}

TEST_F(DataModuleTest, LastIndexIsTheLargestKeyOrZero)
{
    exec("CREATE TABLE T_KEYS (KLUCZ INTEGER, NUMER INTEGER)");
    exec("CREATE TABLE \"tabela \"\"dziwna\"\"\" (KLUCZ INTEGER)");
    EXPECT_EQ(dm->GetLastIndex("T_KEYS", dkMain), 0);
    EXPECT_EQ(dm->GetLastIndex("NUMER", "T_KEYS", dm->IBTransactionUsers), 0);
    for (int k : {1, 7, 2})
        exec(QStringLiteral("INSERT INTO T_KEYS VALUES (%1, %2)").arg(k).arg(k * 10));
    exec("INSERT INTO \"tabela \"\"dziwna\"\"\" VALUES (3)");
    EXPECT_EQ(dm->GetLastIndex("T_KEYS", dkTaxPayer), 7);
    EXPECT_EQ(dm->GetLastIndex("NUMER", "T_KEYS", dm->IBTransactionUsers), 70);
    EXPECT_EQ(dm->GetLastIndex("NUMER", "T_KEYS", dm->IBTransaction), 70);
    EXPECT_EQ(dm->GetLastIndex("tabela \"dziwna\"", dkMain), 3);
    EXPECT_THROW(dm->GetLastIndex("BRAK_TABELI", dkMain), db::Error);
}

TEST_F(DataModuleTest, TableComponentsCarryTheCatalogueDefinitions)
{
    const QList<std::pair<const TTableComponent*, const char*>> tables = {
        {&dm->T_GUI_MENU, "SYN_GUI_MENU"},
        {&dm->T_GUI_MENU_SCHEMAT, "SYN_GUI_MENU_SCHEMAT"},
        {&dm->T_GUI_SCHEMAT, "SYN_GUI_SCHEMAT"},
        {&dm->T_USER_GUI, "SYN_GUI_UZYTKOWNIK"},
        {&dm->T_POPUP_ACTION_SCHEMAT, "SYN_POPUP_ACTION_SCHEMAT"},
        {&dm->T_POPUP_GUI, "SYN_POPUP_GUI"},
        {&dm->T_POPUP_ACTION_USER, "SYN_POPUP_ACTION_USER"},
        {&dm->T_BTN_UZYTKOWNIK, "SYN_FORM_BTN_UZYTKOWNIK"},
        {&dm->T_FORM_UZYTKOWNIK, "SYN_FORM_GUI_UZYTKOWNIK"},
        {&dm->T_FORM_MAIN_ACTION, "SYN_FORM_MAIN_ACTION"},
        {&dm->T_VIEWER_GUI_UZYTKOWNIK, "SYN_VIEWER_GUI_UZYTKOWNIK"},
    };
    db::Transaction tr(dm->IBDBDurazovaA);
    for (const auto& [t, name] : tables) {
        SCOPED_TRACE(name);
        EXPECT_EQ(t->TableName, name);
        ASSERT_NE(t->Def, nullptr);
        EXPECT_EQ(t->Def->name, name);
        EXPECT_EQ(t->Transaction, &dm->IBTransactionUsers);
        EXPECT_TRUE(db::IsTableExists(tr, name));
    }
    EXPECT_EQ(dm->T_APP_IMAGE.TableName, "APP_IMAGE");
    EXPECT_EQ(dm->T_APP_IMAGE.Def, nullptr);
    EXPECT_EQ(Core().DM, dm.get());
}

// A login's reads end by rolling back both transactions, each on its own: when the users
// transaction's rollback fails, the other is still rolled back and the failure is traced.
TEST_F(LoginTest, EndOfTheLoginReadsRollsBackTheSecondWhenTheFirstFails)
{
    testsupport::runSql(server.connectionString("USERS.GDB"), "CREATE TABLE T_ROLLBACK (N INTEGER)");
    dm->ConnectIBDatabase();
    {
        db::Query insert(dm->IBTransaction, "INSERT INTO T_ROLLBACK VALUES (1)");
        insert.execute();
    }
    ASSERT_TRUE(dm->IBTransaction.isActive());

    QStringList traced;
    const db::TraceSink before = db::SetTraceSink([&](const QString& where, const QString&, const QString& text) {
        traced << where + ": " + text;
        return true;
    });
    dm->IBTransactionUsers.setEndHook([](bool commit) {
        if (!commit)
            throw db::Error(QStringLiteral("rollback refused"));
    });
    const bool ok = dm->Login("jan", "tajne");
    dm->IBTransactionUsers.setEndHook({});
    db::SetTraceSink(before);

    EXPECT_TRUE(ok);
    EXPECT_TRUE(dm->IBTransactionUsers.isActive()); // its rollback was refused before it began
    EXPECT_FALSE(dm->IBTransaction.isActive());
    EXPECT_EQ(traced, QStringList{"db::Transaction::rollbackQuietly: rollback refused"});
    db::Query count(dm->IBTransaction, "SELECT COUNT(*) FROM T_ROLLBACK");
    count.execute();
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 0); // the uncommitted row went with the rollback
}

TEST(LogicEngineTest, DelayKeepsTheEventLoopRunning)
{
    bool ran = false;
    QObject owner; // a call still pending at the end goes with the variables it uses
    QTimer::singleShot(0, &owner, [&] { ran = true; });
    QElapsedTimer timer;
    timer.start();
    delay(30);
    EXPECT_TRUE(ran);
    EXPECT_GE(timer.elapsed(), 29);
    bool later = false;
    {
        QObject scope; // the call left pending goes with the test's own variables
        QTimer::singleShot(0, &scope, [&] { later = true; });
        delay(0); // returns at once
    }
    EXPECT_FALSE(later);
}

// The one test through the server: the connection string of the settings, and the table upgrade
// of switch -u after the second connection.
TEST(LogicEngineServerTest, ConnectsBothConnectionsThroughTheSettingsAndUpgradesOnRequest)
{
    testsupport::ServerDir server;
    testsupport::TempDir dir;
    makeServerUsersDatabase(server);
    testsupport::runSql(server.connectionString("USERS.GDB"), "DROP TABLE SYN_GUI_HOT_KEY");
    // the run lock of the synchronisations comes with the system tables as well
    testsupport::runSql(server.connectionString("USERS.GDB"), "DROP TABLE SYN_BLOKADA");
    useSettings(dir.path(), server.path());
    ASSERT_EQ(AppSettings().FullPathToUsers(), server.connectionString("USERS.GDB"));

    TDM dm;
    dm.ConnectIBDatabase();
    EXPECT_TRUE(dm.IBDatabase.isConnected());
    EXPECT_EQ(dm.IBDatabase.database(), server.connectionString("USERS.GDB"));
    auto made = [&] {
        db::Transaction tr(dm.IBDatabase);
        return QStringLiteral("%1 %2")
            .arg(int(db::IsTableExists(tr, "SYN_GUI_HOT_KEY")))
            .arg(int(db::IsTableExists(tr, "SYN_BLOKADA")));
    };
    dm.ConnectIBDBDurazovaA();
    EXPECT_TRUE(dm.IBDBDurazovaA.isConnected());
    EXPECT_EQ(made(), "0 0"); // without -u nothing is created

    AppSettings().SetUpdateTable(true);
    dm.ConnectIBDBDurazovaA(); // closes and opens again, then upgrades
    EXPECT_EQ(made(), "1 1");

    // a failed connection is raised
    useSettings(dir.path(), server.path() + "/brak");
    EXPECT_THROW(dm.ConnectIBDatabase(), db::Error);
    EXPECT_FALSE(dm.IBDatabase.isConnected());
}
