// The arithmetic of a schedule row: cycle length, next start, due today. Pure functions of the
// row and of the moment given, shared by the engine, the service and the console.
#pragma once

#include <QDate>
#include <QDateTime>

// Lengths of n consecutive calendar months from the month of start, added up; 0 for n <= 0.
// Constant time for any n.
qint64 SumOfMonthLengths(const QDate& start, int n);

// Days between runs: CYKL (lowest 8 bits) 0 days, 1 weeks, 2 months of the start's calendar;
// any other unit gives 0.
qint64 CycleToDays(int cykl, int czestotliwosc, const QDate& start);

// CYKL (lowest 8 bits) names days, weeks or months.
bool IsKnownCycle(int cykl);

// The first start at or after the beginning of now's day, on the cycle from start; start itself
// when the cycle is shorter than a day (a one-off); an invalid moment when that start falls after
// the year 9999.
QDateTime NextStartTime(const QDateTime& start, int cykl, int czestotliwosc, const QDateTime& now);

// The next start falls on now's date.
bool IsDueToday(const QDateTime& start, int cykl, int czestotliwosc, const QDateTime& now);
