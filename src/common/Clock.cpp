/*
 * Keeps replaceable now and sleep functions in function-local statics; Now and Sleep call the
 * installed one, or fall back to the system clock and QThread::msleep while none is set.
 */
#include "common/Clock.h"

#include <QThread>

namespace {
TNowFunction& nowFunction()
{
    static TNowFunction f;
    return f;
}
TSleepFunction& sleepFunction()
{
    static TSleepFunction f;
    return f;
}
} // namespace

QDateTime Now()
{
    const TNowFunction& f = nowFunction();
    return f ? f() : QDateTime::currentDateTime();
}

void Sleep(int milliseconds)
{
    const TSleepFunction& f = sleepFunction();
    if (f)
        f(milliseconds);
    else
        QThread::msleep(ulong(milliseconds));
}

void SetNowFunction(TNowFunction f)
{
    nowFunction() = std::move(f);
}

void SetSleepFunction(TSleepFunction f)
{
    sleepFunction() = std::move(f);
}
