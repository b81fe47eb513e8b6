/*
 * Routes the trace of a dropped error either to the process-wide sink or, when there is none or it
 * refuses or throws, to standard error. SetTraceSink and Keep share one mutex. Keep only copies
 * the sink under the lock and calls it outside, so a sink that traces or swaps sinks does not
 * deadlock. The TraceError overload without an error rethrows the exception being handled to learn
 * its type. The other overload names the exception by its demangled class and uses a db::Error's
 * full text.
 */
#include "db/Trace.h"

#include "db/Error.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

namespace db {

namespace {

std::mutex g_sinkMutex;
TraceSink g_sink;

void Keep(const QString& where, const QString& kind, const QString& text) noexcept
{
    bool kept = false;
    try {
        TraceSink sink;
        {
            std::lock_guard<std::mutex> lock(g_sinkMutex);
            // Copy under the lock and call after releasing it, so a slow or re-entrant sink never
            // holds the mutex.
            sink = g_sink;
        }
        // An empty sink gives false, so the entry goes to standard error.
        kept = sink && sink(where, kind, text);
    } catch (...) {
        kept = false; // the sink's own failure: standard error takes the entry
    }
    if (kept)
        return;
    // Conversion or allocation can still throw here; the fallback line needs no allocation.
    try {
        const QByteArray line = (where + QStringLiteral(": ") + kind + QStringLiteral(": ") + text).toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
    } catch (...) {
        std::fputs("a dropped error could not be traced\n", stderr);
    }
}

} // namespace

TraceSink SetTraceSink(TraceSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    // The swap hands back the previous sink for the caller to restore.
    std::swap(g_sink, sink);
    return sink;
}

QString ErrorKind(const std::exception& error)
{
    const char* mangled = typeid(error).name();
    int status = 0;
    // On success status is 0 and the result is a malloc'd buffer that the caller frees. On failure
    // the mangled name is used; free of a null pointer does nothing.
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    return name;
}

void TraceError(const char* where, const std::exception& error) noexcept
{
    try {
        const auto* e = dynamic_cast<const Error*>(&error);
        Keep(QString::fromUtf8(where), ErrorKind(error), e ? e->fullText() : QString::fromUtf8(error.what()));
    } catch (...) {
        std::fputs("a dropped error could not be traced\n", stderr);
    }
}

void TraceError(const char* where) noexcept
{
    try {
        // Rethrows the exception being handled. Outside a catch block this calls std::terminate,
        // so it must only be called from one.
        throw;
    } catch (const std::exception& e) {
        TraceError(where, e);
    } catch (...) {
        Keep(QString::fromUtf8(where), QStringLiteral("unknown"), QStringLiteral("an error of no known type"));
    }
}

} // namespace db
