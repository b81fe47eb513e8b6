#include "apps/EngineRoutines.h"
#include "engine/base/RunStop.h"
#include "engine/run/Velmisync.h"
#include "platform/StopSignals.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // before any thread exists: the watch below takes them, never the database client's own handler,
    // which would shut every connection down under the run
    platform::BlockStopSignals();
    QCoreApplication app(argc, argv);
    SyncRoutines() = EngineRoutines();
    const platform::TStopSignalWatch watch([](int signal) { RequestRunStop(platform::SignalName(signal)); });
    return ProgramMain(QCoreApplication::arguments());
}
