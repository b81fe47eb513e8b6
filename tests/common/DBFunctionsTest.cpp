/*
 * Tests CreateINSERTCommand and InUsersTransaction. The first test checks only the built SQL and
 * parameter lists, case by case. The second runs built commands on a fresh database and reads the
 * rows back. The third drives InUsersTransaction with work that succeeds or throws, then checks
 * the returned flag, whether the users transaction is still active, what onFailure received and
 * whether the row stayed.
 */
#include "common/DBFunctions.h"
#include "common/LocalTable.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// Builds a one-row table of Text columns named as given, so each case's values go straight into
// that row.
TLocalTable oneRow(const QStringList& names, const QVariantList& values)
{
    QList<TLocalColumn> cols;
    for (const QString& n : names)
        cols << TLocalColumn{n, db::FieldInfo::Kind::Text, true};
    TLocalTable t(cols);
    t.AppendRow(values);
    return t;
}

} // namespace

TEST(DBFunctionsTest, InsertCommandLeavesNullColumnsOutAndQuotesOddNames)
{
    // Each case gives the row's columns and values, the table name, and the SQL and parameter
    // names it expects; the expected parameter values are derived in the loop below.
    struct Case {
        const char* name;
        QStringList columns;
        QVariantList values;
        QString table;
        QString sql;
        QStringList params;
    };
    const Case cases[] = {
        {"NULL columns left out",
         {"KLUCZ", "NAZWA", "OPIS"},
         {1, QVariant(), "x"},
         "SYN_T",
         "INSERT INTO SYN_T (KLUCZ, OPIS) VALUES (:KLUCZ, :OPIS)",
         {"KLUCZ", "OPIS"}},
        {"every column NULL: empty lists",
         {"KLUCZ", "NAZWA"},
         {QVariant(), QVariant()},
         "SYN_T",
         "INSERT INTO SYN_T () VALUES ()",
         {}},
        {"odd names quoted, their parameters generated",
         {"P1", "na\"zwa", "DATE"},
         {1, "a", "b"},
         "MOJA TABELA",
         "INSERT INTO \"MOJA TABELA\" (P1, \"na\"\"zwa\", \"DATE\") VALUES (:P1, :P2, :P3)",
         {"P1", "P2", "P3"}},
    };
    // In the third case the name na"zwa comes out quoted with its quote doubled, as "na""zwa", and
    // MOJA TABELA and DATE are quoted too; P1 keeps its own name as its parameter, while the other
    // two get P2 and P3 by position.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLocalTable row = oneRow(c.columns, c.values);
        const TUpsertCommand cmd = CreateINSERTCommand(row, c.columns, c.table);
        EXPECT_EQ(cmd.Sql, c.sql);
        EXPECT_EQ(cmd.ParamNames, c.params);
        // The expected values are the non-NULL ones in order, e.g. {1, "x"} for the first case,
        // matching the columns the command kept.
        QVariantList expected;
        for (const QVariant& v : c.values)
            if (!v.isNull())
                expected << v;
        EXPECT_EQ(cmd.ParamValues, expected);
    }
    const TLocalTable row = oneRow({"A"}, {1});
    // Asking for a column the row does not have throws ESynError.
    EXPECT_THROW(CreateINSERTCommand(row, {"B"}, "T"), ESynError);
}

TEST(DBFunctionsTest, InsertCommandRunsAndEmptyListsAreRefused)
{
    testsupport::TempDir dir;
    const QString path = testsupport::makeDatabase(dir.file("t.fdb"));
    // The table's names are the ones that need quoting, and the middle column has a default so
    // that a NULL left out of the insert can be seen.
    testsupport::runSql(path, "CREATE TABLE \"MOJA TABELA\" (K INTEGER, \"na\"\"zwa\" VARCHAR(10) DEFAULT 'domyślna', "
                              "\"DATE\" DATE)");
    db::Attachment att;
    att.connect(path, testsupport::adminUser(), testsupport::adminPassword());
    db::Transaction tr(att);
    auto run = [&](const TUpsertCommand& cmd) {
        db::Query q(tr, cmd.Sql);
        // Binds each parameter by name in the command's own order, pairing ParamNames with
        // ParamValues by index.
        for (int i = 0; i < cmd.ParamNames.size(); ++i)
            q.setParam(cmd.ParamNames[i], cmd.ParamValues[i]);
        q.execute();
    };
    const QStringList cols = {"K", "na\"zwa", "DATE"};
    run(CreateINSERTCommand(oneRow(cols, {1, "ąę", QDate(2026, 1, 2)}), cols, "MOJA TABELA"));
    // a NULL column left out takes the column's default
    run(CreateINSERTCommand(oneRow(cols, {2, QVariant(), QVariant()}), cols, "MOJA TABELA"));
    // With every value NULL the command has empty lists, and the server refuses it with db::Error;
    // the transaction still commits the first two rows.
    EXPECT_THROW(run(CreateINSERTCommand(oneRow(cols, {QVariant(), QVariant(), QVariant()}), cols, "MOJA TABELA")),
                 db::Error);
    tr.commit();
    att.detach();
    const auto rows = testsupport::runSql(path, "SELECT K, \"na\"\"zwa\", \"DATE\" FROM \"MOJA TABELA\" ORDER BY K");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1].toString(), "ąę");
    EXPECT_EQ(rows[0][2].toDate(), QDate(2026, 1, 2));
    EXPECT_EQ(rows[1][1].toString(), "domyślna");
    EXPECT_TRUE(rows[1][2].isNull());
}

TEST(DBFunctionsTest, InUsersTransactionCommitsTheWorkOrRollsItBackAndReports)
{
    testsupport::TempDir dir;
    const QString path = testsupport::makeDatabase(dir.file("t.fdb"));
    testsupport::runSql(path, "CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY)");
    db::Attachment att;
    att.connect(path, testsupport::adminUser(), testsupport::adminPassword());
    // The users transaction starts at its first statement, which lets the last check meet a start
    // that fails once the attachment is gone.
    db::Transaction users(att, false, db::Transaction::Start::AtFirstStatement);

    enum class Fail { No, StdException, Other };
    struct Case {
        const char* name;
        db::End end;
        Fail fail;
        bool ok;
        bool activeAfter;
        QString reported; // what onFailure was given
    };
    const Case cases[] = {
        {"committed for good", db::End::ForGood, Fail::No, true, false, {}},
        {"committed retaining", db::End::Retaining, Fail::No, true, true, {}},
        {"failed, ended", db::End::ForGood, Fail::StdException, false, false, "odmowa"},
        {"failed, retaining", db::End::Retaining, Fail::StdException, false, true, "odmowa"},
        {"failed with no std::exception", db::End::ForGood, Fail::Other, false, false, {}},
    };
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case inserts its own key, 1 to 5, so the count below sees only that case's row.
        const int k = ++key;
        QString reported;
        const bool ok = InUsersTransaction(
            users, c.end,
            [&](db::Transaction& tr) {
                db::Query q(tr, "INSERT INTO T (K) VALUES (:K)");
                q.setParam("K", k);
                q.execute();
                if (c.fail == Fail::StdException)
                    throw std::runtime_error("odmowa");
                if (c.fail == Fail::Other)
                    throw 1;
            },
            [&](const std::exception& e) { reported = QString::fromUtf8(e.what()); });
        EXPECT_EQ(ok, c.ok);
        // Retaining keeps users active after a commit and after a rollback; ForGood leaves it
        // inactive either way.
        EXPECT_EQ(users.isActive(), c.activeAfter);
        EXPECT_EQ(reported, c.reported);
        const auto rows = testsupport::runSql(path, QStringLiteral("SELECT K FROM T WHERE K = %1").arg(k));
        EXPECT_EQ(rows.size(), c.ok ? 1 : 0);
    }

    // a transaction that cannot start is a failure of the work like any other
    att.detach();
    QString reported;
    bool ran = false;
    EXPECT_FALSE(InUsersTransaction(
        users, db::End::ForGood, [&](db::Transaction&) { ran = true; },
        [&](const std::exception& e) { reported = QString::fromUtf8(e.what()); }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(reported, "Brak połączenia z bazą danych");
}
