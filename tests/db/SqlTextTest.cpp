#include "db/SqlText.h"

#include <gtest/gtest.h>

TEST(SqlTextTest, ParamsAreFoundOutsideLiteralsAndComments)
{
    struct Case {
        const char* sql;
        const char* rewritten;
        QStringList names;
    };
    const Case cases[] = {
        {"select * from T where A = :a and B = :B and C = :a",
         "select * from T where A = ? and B = ? and C = ?",
         {"A", "B", "A"}},
        {"select ':x', \"col:y\" from T where Z=:z1", "select ':x', \"col:y\" from T where Z=?", {"Z1"}},
        {"select 'it''s :no' from T -- :gone\nwhere X = :yes",
         "select 'it''s :no' from T -- :gone\nwhere X = ?",
         {"YES"}},
        {"update T set A=/* :c */:val_2$", "update T set A=/* :c */?", {"VAL_2$"}},
        {"select 1 from T where a = 1:", "select 1 from T where a = 1:", {}},
    };
    for (const Case& c : cases) {
        const db::ParsedSql p = db::parseParams(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.sql, QString::fromUtf8(c.rewritten)) << c.sql;
        EXPECT_EQ(p.positions, c.names) << c.sql;
    }
}

TEST(SqlTextTest, QuotedTextsAndCommentsEndWhereTheServerEndsThem)
{
    struct Case {
        const char* sql;
        qsizetype at;
        qsizetype end;
    };
    const Case cases[] = {
        {"x 'a''b' y", 2, 8},     // a doubled quote stays inside
        {"x \"O\"\"K\" y", 2, 8}, // quoted name
        {"x 'open", 2, 7},        // not closed: the rest of the text
        {"a -- c\nb", 2, 6},      // a line comment ends before its line break
        {"a -- c", 2, 6},         // at the end of the text
        {"a /* c */ b", 2, 9},    // block comment
        {"a /* c", 2, 6},         // not closed
        {"a - b / c", 2, 2},      // lone signs start nothing
        {"abc", 1, 1},            // nor does a letter
        {"abc", 3, 3},            // past the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::skipQuotedOrComment(QString::fromUtf8(c.sql), c.at), c.end) << c.sql;
}
