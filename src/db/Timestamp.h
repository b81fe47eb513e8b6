// TIMESTAMP and TIME as the engine keeps them, to 1/10,000 s: QDateTime and QTime stop at the
// millisecond, so a value carried through them loses its fourth decimal.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>

namespace db {

// Fractions of a second the engine counts: 1/10,000 s.
constexpr quint32 kFractionsPerSecond = 10000;

// A TIME value: 1/10,000 s since midnight (the engine's ISC_TIME).
struct Time {
    quint32 fractions = 0;

    // h:m:s and the ten-thousandths of its second
    static Time of(int hour, int minute, int second, int tenThousandths = 0);
    static Time fromTime(const QTime& t); // milliseconds, so the fourth decimal is 0
    QTime toTime() const;                 // the fourth decimal is cut
    QString toString() const;             // "HH:mm:ss.ffff", no locale

    bool operator==(const Time&) const = default;
};

// A TIMESTAMP value: the engine's day number (days since 17 Nov 1858, ISC_DATE) and the time of
// that day (ISC_TIME).
struct Timestamp {
    qint32 days = 0;
    quint32 fractions = 0;

    static Timestamp of(const QDate& date, const Time& time = Time());
    static Timestamp fromDateTime(const QDateTime& dt); // its date and time as they read, no zone shift
    QDate date() const;
    Time time() const { return Time{fractions}; }
    QDateTime toDateTime() const; // local time, as the engine's values have no zone; fourth decimal cut
    QString toString() const;     // "yyyy-MM-dd HH:mm:ss.ffff", no locale

    bool operator==(const Timestamp&) const = default;
};

} // namespace db

Q_DECLARE_METATYPE(db::Time)
Q_DECLARE_METATYPE(db::Timestamp)
