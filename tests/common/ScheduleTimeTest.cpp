#include "common/ScheduleTime.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <climits>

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
        // the last day a TIMESTAMP holds still comes; the next one would not
        {"9999-12-30 08:00", 0, 1, "9999-12-31 09:00", "9999-12-31 08:00", true},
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

// Month sums agree with the calendar month by month, and any count, up to the largest a row
// holds, is reckoned at once and without overflow: 400 Gregorian years are 146097 days.
TEST(ScheduleTimeTest, MonthSumsOfAnyCount)
{
    for (const QDate start : {QDate(2019, 1, 31), QDate(2020, 2, 10), QDate(1899, 12, 30), QDate(9999, 12, 1)}) {
        SCOPED_TRACE(start.toString(Qt::ISODate).toStdString());
        qint64 days = 0;
        QDate month(start.year(), start.month(), 1);
        for (int n = 1; n <= 1200; ++n) {
            days += month.daysInMonth();
            month = month.addMonths(1);
            ASSERT_EQ(SumOfMonthLengths(start, n), days) << n;
        }
        EXPECT_EQ(SumOfMonthLengths(start, 4800), 146097);
        // 2,000,000,000 months = 416666 times 400 years and 3200 months
        EXPECT_EQ(SumOfMonthLengths(start, 2000000000), 416666LL * 146097 + SumOfMonthLengths(start, 3200));
        EXPECT_EQ(SumOfMonthLengths(start, INT_MAX),
                  (INT_MAX / 4800LL) * 146097 + SumOfMonthLengths(start, INT_MAX % 4800));
    }
    EXPECT_EQ(CycleToDays(1, INT_MAX, QDate(2019, 1, 1)), 7LL * INT_MAX);
    EXPECT_EQ(CycleToDays(0, INT_MAX, QDate(2019, 1, 1)), INT_MAX);
    EXPECT_EQ(SumOfMonthLengths(QDate(), 5), 0);
}

TEST(ScheduleTimeTest, HugeCyclesRunOnTheirFirstDayOnly)
{
    const QDateTime start = at("2026-03-01 08:00");
    for (const auto& [cykl, freq] : {std::pair{2, 2000000000}, {2, INT_MAX}, {1, INT_MAX}, {0, INT_MAX}}) {
        SCOPED_TRACE(std::to_string(cykl) + " " + std::to_string(freq));
        EXPECT_TRUE(IsDueToday(start, cykl, freq, at("2026-03-01 23:00")));
        for (const char* now : {"2026-03-10 10:00", "2999-12-31 10:00"}) {
            // one cycle on lies beyond the calendar: no moment at all, never a wrapped one
            EXPECT_FALSE(NextStartTime(start, cykl, freq, at(now)).isValid());
            EXPECT_FALSE(IsDueToday(start, cykl, freq, at(now)));
        }
    }
}
