/*
 * Holds one process-wide stop request. RequestRunStop records the first signal name under the
 * mutex, sets the flag and then aborts database attachments. Checks read the flag without the lock
 * and read the name under it. InstallRunStopOnDatabaseErrors makes any database failure after a
 * stop raise EStopRequested.
 */
#include "engine/base/RunStop.h"

#include "db/Firebird.h"

#include <atomic>
#include <mutex>

namespace {

struct TStopRequest {
    std::atomic_bool asked{false};
    std::mutex mutex;
    QString signalName;
};

TStopRequest& stopRequest()
{
    static TStopRequest request;
    return request;
}

} // namespace

void RequestRunStop(const QString& signalName)
{
    TStopRequest& r = stopRequest();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // the first stop decides: a later one would end the connection that writes the result row
        if (r.asked)
            return;
        r.signalName = signalName;
        r.asked = true;
    }
    // The attachments are aborted after the lock is released, and a second call returns before
    // reaching this line.
    db::AbortAttachments();
}

bool RunStopRequested()
{
    return stopRequest().asked;
}

void RaiseIfRunStopRequested()
{
    TStopRequest& r = stopRequest();
    if (!r.asked)
        return;
    QString name;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        name = r.signalName;
    }
    if (name.isEmpty())
        throw EStopRequested(QStringLiteral("Przerwano synchronizację na żądanie"));
    // A named signal is added to the message; an empty name gives the plain message.
    throw EStopRequested(QStringLiteral("Przerwano synchronizację na żądanie (sygnał %1)").arg(name));
}

void InstallRunStopOnDatabaseErrors()
{
    db::SetRaiseHandler([](const db::Error&) { RaiseIfRunStopRequested(); });
}
