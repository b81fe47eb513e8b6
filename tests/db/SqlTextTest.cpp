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
