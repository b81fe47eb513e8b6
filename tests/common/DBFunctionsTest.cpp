#include "common/DBFunctions.h"
#include "common/LocalTable.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLocalTable row = oneRow(c.columns, c.values);
        const TUpsertCommand cmd = CreateINSERTCommand(row, c.columns, c.table);
        EXPECT_EQ(cmd.Sql, c.sql);
        EXPECT_EQ(cmd.ParamNames, c.params);
        QVariantList expected;
        for (const QVariant& v : c.values)
            if (!v.isNull())
                expected << v;
        EXPECT_EQ(cmd.ParamValues, expected);
    }
    const TLocalTable row = oneRow({"A"}, {1});
    EXPECT_THROW(CreateINSERTCommand(row, {"B"}, "T"), ESynError);
}

TEST(DBFunctionsTest, InsertCommandRunsAndEmptyListsAreRefused)
{
    testsupport::TempDir dir;
    const QString path = testsupport::makeDatabase(dir.file("t.fdb"));
    testsupport::runSql(path, "CREATE TABLE \"MOJA TABELA\" (K INTEGER, \"na\"\"zwa\" VARCHAR(10) DEFAULT 'domyślna', "
                              "\"DATE\" DATE)");
    db::Attachment att;
    att.connect(path, testsupport::adminUser(), testsupport::adminPassword());
    db::Transaction tr(att);
    auto run = [&](const TUpsertCommand& cmd) {
        db::Query q(tr, cmd.Sql);
        for (int i = 0; i < cmd.ParamNames.size(); ++i)
            q.setParam(cmd.ParamNames[i], cmd.ParamValues[i]);
        q.execute();
    };
    const QStringList cols = {"K", "na\"zwa", "DATE"};
    run(CreateINSERTCommand(oneRow(cols, {1, "ąę", QDate(2026, 1, 2)}), cols, "MOJA TABELA"));
    // a NULL column left out takes the column's default
    run(CreateINSERTCommand(oneRow(cols, {2, QVariant(), QVariant()}), cols, "MOJA TABELA"));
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
