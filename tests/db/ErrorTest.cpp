/*
 * Checks paramLogText's log forms: NULL as text, the B2B2ERP_ERP_PASS value masked, a byte array
 * as its size, and long text shortened but naming its length.
 */
#include "db/Error.h"

#include <gtest/gtest.h>

TEST(ErrorTest, ParameterTextsForLogs)
{
    EXPECT_EQ(db::paramLogText("X", QVariant()), QStringLiteral("NULL"));
    EXPECT_EQ(db::paramLogText("B2B2ERP_ERP_PASS", "sekret"), QStringLiteral("***"));
    EXPECT_EQ(db::paramLogText("OBRAZ", QByteArray(5120, 'x')), QStringLiteral("<blob 5120 bajtów>"));
    const QString cut = db::paramLogText("OPIS", QString(1000, 'a'));
    EXPECT_LT(cut.size(), 300);
    EXPECT_TRUE(cut.contains(QStringLiteral("1000")));
}
