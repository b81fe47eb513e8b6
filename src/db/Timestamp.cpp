/*
 * Converts the engine's TIME and TIMESTAMP values (ten-thousandths of a second, plus a day count
 * from the engine's day zero) to and from Qt's date and time types and to locale-free text.
 * Timestamp reuses Time for its time of day. Going through QTime multiplies or divides
 * milliseconds by 10, so the fourth decimal is zero in one direction and cut in the other. A
 * static initializer registers the QVariant converters before main.
 */
#include "db/Timestamp.h"

#include "db/ValueText.h"

namespace db {

namespace {

// Julian day number of 17 Nov 1858, the engine's day 0.
constexpr qint64 kEngineDayZero = 2400001;
constexpr quint32 kFractionsPerMinute = 60 * kFractionsPerSecond;
constexpr quint32 kFractionsPerHour = 60 * kFractionsPerMinute;

// Zero-pads to two digits: 7 gives "07".
QString twoDigits(quint32 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Also before main: values built without an attachment convert as well.
const bool registered = (registerValueConverters(), true);

} // namespace

// No range check. Example: 1 h 2 min 3 s 4 gives 36,000,000 + 1,200,000 + 30,000 + 4 = 37,230,004.
Time Time::of(int hour, int minute, int second, int tenThousandths)
{
    return Time{quint32(hour) * kFractionsPerHour + quint32(minute) * kFractionsPerMinute +
                quint32(second) * kFractionsPerSecond + quint32(tenThousandths)};
}

Time Time::fromTime(const QTime& t)
{
    // 12:00:00.123 is 43,200,123 ms, which gives 432,001,230 fractions.
    return Time{quint32(t.msecsSinceStartOfDay()) * 10};
}

QTime Time::toTime() const
{
    // Integer division drops the fourth decimal: 432,001,239 becomes 43,200,123 ms.
    return QTime::fromMSecsSinceStartOfDay(int(fractions / 10));
}

QString Time::toString() const
{
    // Hours are not wrapped. Example: 37,230,004 gives h = 1, m = 62 % 60 = 2, s = 3723 % 60 = 3,
    // which prints "01:02:03.0004".
    const quint32 h = fractions / kFractionsPerHour;
    const quint32 m = fractions / kFractionsPerMinute % 60;
    const quint32 s = fractions / kFractionsPerSecond % 60;
    return twoDigits(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(s) + QLatin1Char('.') +
           QStringLiteral("%1").arg(fractions % kFractionsPerSecond, 4, 10, QLatin1Char('0'));
}

Timestamp Timestamp::of(const QDate& date, const Time& time)
{
    // The Julian day minus day zero: 17 Nov 1858 gives 0 and later dates count up.
    return Timestamp{qint32(date.toJulianDay() - kEngineDayZero), time.fractions};
}

Timestamp Timestamp::fromDateTime(const QDateTime& dt)
{
    return of(dt.date(), Time::fromTime(dt.time()));
}

QDate Timestamp::date() const
{
    return QDate::fromJulianDay(qint64(days) + kEngineDayZero);
}

QDateTime Timestamp::toDateTime() const
{
    return QDateTime(date(), time().toTime());
}

QString Timestamp::toString() const
{
    const QDate d = date();
    return QStringLiteral("%1-%2-%3 ")
               .arg(d.year(), 4, 10, QLatin1Char('0'))
               .arg(twoDigits(quint32(d.month())), twoDigits(quint32(d.day()))) +
           time().toString();
}

} // namespace db
