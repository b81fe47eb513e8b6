// The arithmetic of a schedule row: cycle length, next start, due today. Pure functions of the
// row and of the moment given, shared by the engine, the service and the console.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <QVariant>

// A start as a schedule row keeps it: the wall clock's date and time of day, without a zone. In a
// daylight-saving gap it names no moment, and is a start all the same.
struct TWallTime {
    QDate date;
    QTime time;

    bool isValid() const { return date.isValid() && time.isValid(); }
    bool operator==(const TWallTime&) const = default;
};

// The reading of a TIMESTAMP value as the database layer gives it, or of a QDateTime (also one
// that names no moment); invalid for NULL.
TWallTime WallTimeOf(const QVariant& value);

// The moment zone's clock shows w: in a gap, the first moment after it (the gap's end); shown
// twice, the first time. In zone's time.
QDateTime MomentOf(const TWallTime& w, const QTimeZone& zone);

// MomentOf in the system's time zone, as local time.
QDateTime LocalMomentOf(const TWallTime& w);

// Lengths of n consecutive calendar months from the month of start, added up; 0 for n <= 0.
// Constant time for any n.
qint64 SumOfMonthLengths(const QDate& start, int n);

// Days between runs: CYKL (lowest 8 bits) 0 days, 1 weeks, 2 months of the start's calendar;
// any other unit gives 0.
qint64 CycleToDays(int cykl, int czestotliwosc, const QDate& start);

// CYKL (lowest 8 bits) names days, weeks or months.
bool IsKnownCycle(int cykl);

// The first start on the cycle from start whose day is not before now's day, at the start's time
// of day as now's zone shows it (MomentOf); start itself when the cycle is shorter than a day (a
// one-off); an invalid moment only when that day falls after the year 9999. In now's time spec.
QDateTime NextStartTime(const TWallTime& start, int cykl, int czestotliwosc, const QDateTime& now);

// The next start's day is now's date.
bool IsDueToday(const TWallTime& start, int cykl, int czestotliwosc, const QDateTime& now);
