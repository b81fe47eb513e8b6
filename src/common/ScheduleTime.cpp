#include "common/ScheduleTime.h"

#include "db/Timestamp.h"

namespace {

constexpr qint64 kDayMs = 86400000;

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

// The first day on the cycle from start that is not before day; invalid past the year 9999.
QDate nextStartDay(const QDate& start, qint64 length, const QDate& day)
{
    const qint64 behind = start.daysTo(day);
    if (length < 1 || behind <= 0)
        return start;
    const qint64 k = (behind + length - 1) / length;
    // a day past what a TIMESTAMP holds has no moment (and would wrap in the date arithmetic)
    if (start.toJulianDay() + k * length > QDate(9999, 12, 31).toJulianDay())
        return QDate();
    return start.addDays(k * length);
}

} // namespace

TWallTime WallTimeOf(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == qMetaTypeId<db::Timestamp>()) {
        const db::Timestamp t = value.value<db::Timestamp>();
        return {t.date(), t.time().toTime()};
    }
    const QDateTime t = value.toDateTime();
    return {t.date(), t.time()};
}

QDateTime MomentOf(const TWallTime& w, const QTimeZone& zone)
{
    if (!w.isValid())
        return {};
    if (!zone.isValid())
        return QDateTime(w.date, w.time);
    // the reading as if it were UTC: a transition's gap or repeat covers it when the reading lies
    // between the clock's readings just before and just after the transition
    const qint64 wall = QDateTime(w.date, w.time, Qt::UTC).toMSecsSinceEpoch();
    const QTimeZone::OffsetDataList near = zone.transitions(QDateTime::fromMSecsSinceEpoch(wall - kDayMs, Qt::UTC),
                                                            QDateTime::fromMSecsSinceEpoch(wall + kDayMs, Qt::UTC));
    for (const QTimeZone::OffsetData& t : near) {
        const qint64 at = t.atUtc.toMSecsSinceEpoch();
        const qint64 before = 1000LL * zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(at - 1, Qt::UTC));
        const qint64 after = 1000LL * t.offsetFromUtc;
        if (after > before && wall >= at + before && wall < at + after)
            return QDateTime::fromMSecsSinceEpoch(at, zone);
        if (after < before && wall >= at + after && wall < at + before)
            return QDateTime::fromMSecsSinceEpoch(wall - before, zone);
    }
    const QDateTime plain(w.date, w.time, zone);
    if (plain.isValid())
        return plain;
    // zone data the transitions do not show: the reading at the offset of the day before
    return QDateTime::fromMSecsSinceEpoch(
        wall - 1000LL * zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(wall - kDayMs, Qt::UTC)), zone);
}

QDateTime LocalMomentOf(const TWallTime& w)
{
    const QDateTime m = MomentOf(w, QTimeZone::systemTimeZone());
    return m.isValid() ? m.toLocalTime() : m;
}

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

QDateTime NextStartTime(const TWallTime& start, int cykl, int czestotliwosc, const QDateTime& now)
{
    const QDate day = nextStartDay(start.date, CycleToDays(cykl, czestotliwosc, start.date), now.date());
    if (!day.isValid() || !start.isValid())
        return QDateTime();
    const QDateTime moment = MomentOf({day, start.time}, now.timeZone());
    return now.timeSpec() == Qt::LocalTime ? moment.toLocalTime() : moment;
}

bool IsDueToday(const TWallTime& start, int cykl, int czestotliwosc, const QDateTime& now)
{
    // the day of the occurrence, not of its moment: a start in a gap at midnight is that day's
    return start.isValid() &&
           nextStartDay(start.date, CycleToDays(cykl, czestotliwosc, start.date), now.date()) == now.date();
}
