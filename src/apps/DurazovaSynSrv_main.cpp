#include "engine/run/EngineRoutines.h"
#include "service/ServiceProgram.h"
#include "service/ServiceRoutines.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // before any thread exists, so that every thread inherits the blocked stop signals
    BlockStopSignals();
    QCoreApplication app(argc, argv);
    InstallServiceRoutines();
    return ServiceProgramMain(QCoreApplication::arguments());
}
