#include "common/ScheduleTime.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

TEST(ScheduleTimeTest, NextStartAndDueToday)
{
    struct Case {
        const char* start;
        int cykl;
        int freq;
        const char* now;
        const char* next;
        bool due;
    };
    const Case cases[] = {
        // daily: every day from the start, the 08:00 occurrence counts for the whole day
        {"2019-01-01 08:00", 0, 1, "2019-01-01 07:00", "2019-01-01 08:00", true},
        {"2019-01-01 08:00", 0, 1, "2019-02-10 10:00", "2019-02-10 08:00", true},
        // before the first start: not yet
        {"2019-01-01 08:00", 0, 1, "2018-12-31 23:00", "2019-01-01 08:00", false},
        // every second day: 1, 3, 5 January
        {"2019-01-01 08:00", 0, 2, "2019-01-03 09:00", "2019-01-03 08:00", true},
        {"2019-01-01 08:00", 0, 2, "2019-01-04 09:00", "2019-01-05 08:00", false},
        // weekly, every second week: every 14 days
        {"2019-01-01 08:00", 1, 2, "2019-01-15 12:00", "2019-01-15 08:00", true},
        {"2019-01-01 08:00", 1, 2, "2019-01-08 12:00", "2019-01-15 08:00", false},
        // monthly from 31 January: a fixed length of 31 days (3 March, 3 April, 4 May)
        {"2019-01-31 10:00", 2, 1, "2019-03-03 11:00", "2019-03-03 10:00", true},
        {"2019-01-31 10:00", 2, 1, "2019-04-03 00:00", "2019-04-03 10:00", true},
        {"2019-01-31 10:00", 2, 1, "2019-05-04 23:59", "2019-05-04 10:00", true},
        {"2019-01-31 10:00", 2, 1, "2019-02-28 10:00", "2019-03-03 10:00", false},
        // the length is that of the start's February: 29 days in a leap year, 28 otherwise
        {"2020-02-01 06:00", 2, 1, "2020-03-30 06:00", "2020-03-30 06:00", true},
        {"2019-02-01 06:00", 2, 1, "2019-03-29 06:00", "2019-03-29 06:00", true},
        {"2019-02-01 06:00", 2, 1, "2019-03-30 06:00", "2019-04-26 06:00", false},
        // the month unit counts its lowest 8 bits only
        {"2019-01-01 08:00", 256, 3, "2019-01-04 08:00", "2019-01-04 08:00", true},
        // one-off: only on its day, never again
        {"2019-01-01 08:00", 0, 0, "2019-01-01 23:00", "2019-01-01 08:00", true},
        {"2019-01-01 08:00", 0, 0, "2019-01-02 08:00", "2019-01-01 08:00", false},
        // an unknown unit has no length: treated as a one-off
        {"2019-01-01 08:00", 7, 5, "2019-01-06 08:00", "2019-01-01 08:00", false},
        {"2019-01-01 08:00", 7, 5, "2019-01-01 09:00", "2019-01-01 08:00", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " cykl " + std::to_string(c.cykl) + " freq " + std::to_string(c.freq) +
                     " now " + c.now);
        EXPECT_EQ(NextStartTime(at(c.start), c.cykl, c.freq, at(c.now)), at(c.next));
        EXPECT_EQ(IsDueToday(at(c.start), c.cykl, c.freq, at(c.now)), c.due);
    }
}

TEST(ScheduleTimeTest, CycleLengths)
{
    EXPECT_EQ(SumOfMonthLengths(QDate(2019, 11, 15), 3), 30 + 31 + 31); // December then January
    EXPECT_EQ(SumOfMonthLengths(QDate(2019, 1, 1), 0), 0);
    EXPECT_EQ(SumOfMonthLengths(QDate(2019, 1, 1), -2), 0);
    EXPECT_EQ(CycleToDays(1, 3, QDate(2019, 1, 1)), 21);
    EXPECT_EQ(CycleToDays(2, 1, QDate(2024, 2, 10)), 29);
    EXPECT_EQ(CycleToDays(3, 1, QDate(2024, 2, 10)), 0);
}
