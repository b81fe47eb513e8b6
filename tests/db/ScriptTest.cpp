#include "db/Firebird.h"
#include "db/Script.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

TEST(ScriptTest, SplitsOnTerminatorsAndSetTerm)
{
    const QString script = QStringLiteral(
        "-- comment; with terminator\n"
        "CREATE TABLE A (X INTEGER);\n"
        "INSERT INTO A VALUES (1); /* ; in a comment */ INSERT INTO B VALUES ('a;b');\n"
        "set term !! ;\n"
        "CREATE PROCEDURE P AS BEGIN X = 1; END!!\n"
        "SET TERM ; !!\n"
        "SELECT 1 FROM RDB$DATABASE");
    const QStringList s = db::splitScript(script);
    ASSERT_EQ(s.size(), 5) << s.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(s[0], QStringLiteral("CREATE TABLE A (X INTEGER)"));
    EXPECT_EQ(s[1], QStringLiteral("INSERT INTO A VALUES (1)"));
    EXPECT_EQ(s[2], QStringLiteral("INSERT INTO B VALUES ('a;b')"));
    EXPECT_EQ(s[3], QStringLiteral("CREATE PROCEDURE P AS BEGIN X = 1; END"));
    EXPECT_EQ(s[4], QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
}

TEST(ScriptTest, ParamsAreFoundOutsideLiteralsAndComments)
{
    struct Case {
        const char* sql;
        const char* rewritten;
        QStringList names;
    };
    const Case cases[] = {
        {"select * from T where A = :a and B = :B and C = :a", "select * from T where A = ? and B = ? and C = ?",
         {"A", "B", "A"}},
        {"select ':x', \"col:y\" from T where Z=:z1", "select ':x', \"col:y\" from T where Z=?", {"Z1"}},
        {"select 'it''s :no' from T -- :gone\nwhere X = :yes", "select 'it''s :no' from T -- :gone\nwhere X = ?", {"YES"}},
        {"update T set A=/* :c */:val_2$", "update T set A=/* :c */?", {"VAL_2$"}},
        {"select 1 from T where a = 1:", "select 1 from T where a = 1:", {}},
    };
    for (const Case& c : cases) {
        const db::ParsedSql p = db::parseParams(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.sql, QString::fromUtf8(c.rewritten)) << c.sql;
        EXPECT_EQ(p.positions, c.names) << c.sql;
    }
}
