// The present moment as every time-dependent behaviour reads it; tests replace it.
#pragma once

#include <QDateTime>

#include <functional>

using TNowFunction = std::function<QDateTime()>;
using TSleepFunction = std::function<void(int milliseconds)>;

QDateTime Now();
void Sleep(int milliseconds);

// An empty function restores the real clock / the real pause.
void SetNowFunction(TNowFunction f);
void SetSleepFunction(TSleepFunction f);
