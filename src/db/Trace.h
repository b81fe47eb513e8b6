// The trace of an error a routine drops on purpose (a rollback on an error path, a fallback the
// user is not shown): one entry per error, where the program keeps them (the engine's and the
// service's day log, the console's message.log), or standard error.
#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace db {

// Keeps one entry: where it was dropped, the error's kind (its class) and text. False when the
// entry was not kept, which sends it to standard error.
using TraceSink = std::function<bool(const QString& where, const QString& kind, const QString& text)>;

// The program's sink, set once at its start (empty: standard error alone). Returns the one before.
TraceSink SetTraceSink(TraceSink sink);

// The one routine for a dropped error: the error being handled in the catch block that calls it
// (a db::Error with its statement and parameters). Never throws; a sink that fails, or none, sends
// the entry to standard error.
void TraceError(const char* where) noexcept;
void TraceError(const char* where, const std::exception& error) noexcept;

// The class name of the error as the trace records it.
QString ErrorKind(const std::exception& error);

} // namespace db
