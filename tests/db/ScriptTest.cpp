/*
 * Checks that splitScript cuts a script at each terminator, but not at one inside a line comment,
 * a block comment or a quoted string. SET TERM, in either case, switches the terminator. The last
 * statement counts even without a terminator, and every piece comes back with its terminator and
 * surrounding whitespace trimmed.
 */
#include "db/Script.h"
#include "db/Firebird.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

TEST(ScriptTest, SplitsOnTerminatorsAndSetTerm)
{
    const QString script =
        QStringLiteral("-- comment; with terminator\n"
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
