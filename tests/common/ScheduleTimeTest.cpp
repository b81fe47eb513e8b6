#include "common/ScheduleTime.h"
#include "db/Timestamp.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// a start as the row keeps it, seconds optional
TWallTime wall(const char* text)
{
    const QString t = QString::fromLatin1(text);
    return {QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd")),
            QTime::fromString(t.mid(11), t.size() > 16 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"))};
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
        EXPECT_EQ(NextStartTime(wall(c.start), c.cykl, c.freq, at(c.now)), at(c.next));
        EXPECT_EQ(IsDueToday(wall(c.start), c.cykl, c.freq, at(c.now)), c.due);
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
    const TWallTime start = wall("2026-03-01 08:00");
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

// Wall times the clock skips or shows twice, in a zone with daylight saving time: a start in the
// spring gap comes at the gap's end that day and at its own time on the other days, whatever the
// cycle; one shown twice comes the first time. The zone is the one of the moment given.
TEST(ScheduleTimeTest, DaylightSavingGapsAndRepeats)
{
    struct Case {
        const char* zone;
        const char* start;
        int cykl;
        int freq;
        const char* now;  // ISO with its offset
        const char* next; // ISO with its offset
        bool due;
    };
    const Case cases[] = {
        // daily from before the gap: 02:30 does not exist on 29 March 2026, 03:00 is the first moment after
        {"Europe/Warsaw", "2026-03-01 02:30", 0, 1, "2026-03-29T00:10:00+01:00", "2026-03-29T03:00:00+02:00", true},
        {"Europe/Warsaw", "2026-03-01 02:30", 0, 1, "2026-03-29T03:20:00+02:00", "2026-03-29T03:00:00+02:00", true},
        {"Europe/Warsaw", "2026-03-01 02:30", 0, 1, "2026-03-30T00:10:00+02:00", "2026-03-30T02:30:00+02:00", true},
        {"Europe/Warsaw", "2026-03-01 02:30", 0, 1, "2026-03-28T23:00:00+01:00", "2026-03-28T02:30:00+01:00", true},
        // a start in the gap itself
        {"Europe/Warsaw", "2026-03-29 02:30", 0, 1, "2026-03-29T00:10:00+01:00", "2026-03-29T03:00:00+02:00", true},
        {"Europe/Warsaw", "2026-03-29 02:30", 0, 1, "2026-03-28T12:00:00+01:00", "2026-03-29T03:00:00+02:00", false},
        {"Europe/Warsaw", "2026-03-29 02:30", 0, 1, "2026-03-30T12:00:00+02:00", "2026-03-30T02:30:00+02:00", true},
        // weekly and monthly (28 days from a February start: 1 and 29 March) into the gap
        {"Europe/Warsaw", "2026-03-22 02:30", 1, 1, "2026-03-29T08:00:00+02:00", "2026-03-29T03:00:00+02:00", true},
        {"Europe/Warsaw", "2026-02-01 02:30", 2, 1, "2026-03-29T08:00:00+02:00", "2026-03-29T03:00:00+02:00", true},
        // a one-off in the next year's gap, seconds and all
        {"Europe/Warsaw", "2027-03-28 02:00:30", 0, 0, "2027-03-28T01:00:00+01:00", "2027-03-28T03:00:00+02:00", true},
        // 02:30 twice on 25 October 2026: the first, also when asked during the second
        {"Europe/Warsaw", "2026-10-01 02:30", 0, 1, "2026-10-25T00:10:00+02:00", "2026-10-25T02:30:00+02:00", true},
        {"Europe/Warsaw", "2026-10-01 02:30", 0, 1, "2026-10-25T02:45:00+01:00", "2026-10-25T02:30:00+02:00", true},
        {"Europe/Warsaw", "2026-10-01 02:30", 0, 1, "2026-10-26T00:10:00+01:00", "2026-10-26T02:30:00+01:00", true},
        // a gap at midnight: the start's day keeps its occurrence, at the gap's end
        {"America/Sao_Paulo", "2018-11-01 00:30", 0, 1, "2018-11-04T08:00:00-02:00", "2018-11-04T01:00:00-02:00", true},
        // a zone without daylight saving time: as the clock reads
        {"UTC", "2026-03-01 02:30", 0, 1, "2026-03-29T00:10:00Z", "2026-03-29T02:30:00Z", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.start + " cykl " + std::to_string(c.cykl) + " now " + c.now);
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid());
        const QDateTime now = QDateTime::fromString(QString::fromLatin1(c.now), Qt::ISODate).toTimeZone(zone);
        const QDateTime expected = QDateTime::fromString(QString::fromLatin1(c.next), Qt::ISODate);
        const QDateTime next = NextStartTime(wall(c.start), c.cykl, c.freq, now);
        ASSERT_TRUE(next.isValid());
        EXPECT_EQ(next.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch()) << next.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(next.offsetFromUtc(), expected.offsetFromUtc());
        EXPECT_EQ(IsDueToday(wall(c.start), c.cykl, c.freq, now), c.due);
    }
}

// Every reading of a day, minute by minute, across both of a year's transitions: a moment always,
// never before the reading's own moment when that exists, and the same reading back outside the gap.
TEST(ScheduleTimeTest, EveryReadingHasAMoment)
{
    const QTimeZone zone("Europe/Warsaw");
    for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const QTime time = QTime(0, 0).addSecs(minute * 60);
            SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + " " + time.toString().toStdString());
            const QDateTime m = MomentOf({day, time}, zone);
            ASSERT_TRUE(m.isValid());
            const bool inGap = day.month() == 3 && time >= QTime(2, 0) && time < QTime(3, 0);
            if (inGap) {
                EXPECT_EQ(m.time(), QTime(3, 0));
            } else {
                EXPECT_EQ(m.date(), day);
                EXPECT_EQ(m.time(), time);
            }
        }
    }
    // the repeated hour: the summer-time (first) one
    EXPECT_EQ(MomentOf({QDate(2026, 10, 25), QTime(2, 59)}, zone).offsetFromUtc(), 7200);
    EXPECT_EQ(MomentOf({QDate(2026, 10, 25), QTime(3, 0)}, zone).offsetFromUtc(), 3600);
    EXPECT_FALSE(MomentOf({QDate(), QTime(3, 0)}, zone).isValid());
}

// The start as the database layer reads it keeps its reading, also one the local clock skips.
TEST(ScheduleTimeTest, WallTimeOfAStoredValue)
{
    const db::Timestamp stored = db::Timestamp::of(QDate(2026, 3, 29), db::Time::of(2, 30, 15));
    EXPECT_EQ(WallTimeOf(QVariant::fromValue(stored)), (TWallTime{QDate(2026, 3, 29), QTime(2, 30, 15)}));
    EXPECT_EQ(WallTimeOf(QVariant(QDateTime(QDate(2026, 3, 1), QTime(8, 0)))),
              (TWallTime{QDate(2026, 3, 1), QTime(8, 0)}));
    EXPECT_FALSE(WallTimeOf(QVariant()).isValid());
}
