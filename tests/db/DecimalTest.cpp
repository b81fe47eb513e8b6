/*
 * Checks that Decimal parses plain decimal text, keeping trailing zeros and adding a leading zero,
 * refuses malformed or over-long text, and compares by value whatever the scale.
 */
#include "db/Decimal.h"

#include <gtest/gtest.h>

using db::Decimal;

TEST(DecimalTest, TextFormsAndRounding)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"12.3400", "12.3400"}, {"-0.5", "-0.5"}, {"7", "7"}, {".25", "0.25"}, {"-12.", "-12"}};
    for (const Case& c : cases) {
        auto d = Decimal::fromString(c.in);
        ASSERT_TRUE(d) << c.in;
        EXPECT_EQ(d->toString(), QString::fromLatin1(c.out)) << c.in;
    }
    for (const char* bad : {"", "abc", "1,5", "1.2.3", "12345678901234567890", "-"})
        EXPECT_FALSE(Decimal::fromString(bad)) << bad;
    // Ties round away from zero: 2.345 at scale -2 gives 2.35, and -2.345 gives -2.35.
    EXPECT_EQ(Decimal::fromString("2.345")->rescaled(-2).toString(), QStringLiteral("2.35"));
    EXPECT_EQ(Decimal::fromString("-2.345")->rescaled(-2).toString(), QStringLiteral("-2.35"));
    EXPECT_EQ(Decimal::fromString("2.5")->rescaled(-4).toString(), QStringLiteral("2.5000"));
    EXPECT_TRUE(*Decimal::fromString("1.50") == *Decimal::fromString("1.5"));
}
