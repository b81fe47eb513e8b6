#include "apps/ServiceEngineRoutines.h"
#include "platform/StopSignals.h"
#include "service/ServiceProgram.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // before any thread exists, so that every thread inherits the blocked stop signals
    platform::BlockStopSignals();
    QCoreApplication app(argc, argv);
    SyncRoutines() = ServiceEngineRoutines();
    return ServiceProgramMain(QCoreApplication::arguments());
}
