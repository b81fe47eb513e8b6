#include "common/ScheduleTime.h"

int SumOfMonthLengths(const QDate& start, int n)
{
    int days = 0;
    QDate month(start.year(), start.month(), 1);
    for (int i = 0; i < n; ++i) {
        days += month.daysInMonth();
        month = month.addMonths(1);
    }
    return days;
}

int CycleToDays(int cykl, int czestotliwosc, const QDate& start)
{
    switch (cykl & 0xFF) {
    case 0:
        return czestotliwosc;
    case 1:
        return 7 * czestotliwosc;
    case 2:
        return SumOfMonthLengths(start, czestotliwosc);
    default:
        return 0;
    }
}

QDateTime NextStartTime(const QDateTime& start, int cykl, int czestotliwosc, const QDateTime& now)
{
    const int length = CycleToDays(cykl, czestotliwosc, start.date());
    if (length < 1)
        return start;
    const qint64 behind = start.date().daysTo(now.date());
    if (behind <= 0)
        return start;
    // the time of day stays that of the start, so the day decides
    const qint64 k = (behind + length - 1) / length;
    return start.addDays(k * length);
}

bool IsDueToday(const QDateTime& start, int cykl, int czestotliwosc, const QDateTime& now)
{
    return NextStartTime(start, cykl, czestotliwosc, now).date() == now.date();
}
