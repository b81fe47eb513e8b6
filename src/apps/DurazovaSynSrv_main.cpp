#include "apps/ServiceEngineRoutines.h"
#include "service/ServiceProgram.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // before any thread exists, so that every thread inherits the blocked stop signals
    BlockStopSignals();
    QCoreApplication app(argc, argv);
    SyncRoutines() = ServiceEngineRoutines();
    return ServiceProgramMain(QCoreApplication::arguments());
}
