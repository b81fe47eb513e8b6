#include "common/ScheduleTime.h"

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar, in constant time for
// any year a 64-bit count holds.
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    y -= m <= 2 ? 1 : 0;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

qint64 SumOfMonthLengths(const QDate& start, int n)
{
    if (n <= 0 || !start.isValid())
        return 0;
    const qint64 months = qint64(start.month() - 1) + n;
    const qint64 endYear = start.year() + months / 12;
    const qint64 endMonth = months % 12 + 1;
    return daysFromCivil(endYear, endMonth, 1) - daysFromCivil(start.year(), start.month(), 1);
}

qint64 CycleToDays(int cykl, int czestotliwosc, const QDate& start)
{
    switch (cykl & 0xFF) {
    case 0:
        return czestotliwosc;
    case 1:
        return 7 * qint64(czestotliwosc);
    case 2:
        return SumOfMonthLengths(start, czestotliwosc);
    default:
        return 0;
    }
}

bool IsKnownCycle(int cykl)
{
    return (cykl & 0xFF) <= 2;
}

QDateTime NextStartTime(const QDateTime& start, int cykl, int czestotliwosc, const QDateTime& now)
{
    const qint64 length = CycleToDays(cykl, czestotliwosc, start.date());
    if (length < 1)
        return start;
    const qint64 behind = start.date().daysTo(now.date());
    if (behind <= 0)
        return start;
    // the time of day stays that of the start, so the day decides
    const qint64 k = (behind + length - 1) / length;
    // a day past what a TIMESTAMP holds has no moment (and would wrap in the date arithmetic)
    if (start.date().toJulianDay() + k * length > QDate(9999, 12, 31).toJulianDay())
        return QDateTime();
    return start.addDays(k * length);
}

bool IsDueToday(const QDateTime& start, int cykl, int czestotliwosc, const QDateTime& now)
{
    return NextStartTime(start, cykl, czestotliwosc, now).date() == now.date();
}
