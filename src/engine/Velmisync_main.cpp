/*
 * Creates the Qt application, installs the engine's routines, then runs ProgramMain.
 */
#include "engine/EngineRoutines.h"
#include "engine/Velmisync.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    InstallEngineRoutines();
    return ProgramMain(QCoreApplication::arguments());
}
