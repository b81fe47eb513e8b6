#include "engine/run/EngineRoutines.h"
#include "engine/run/Velmisync.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    InstallEngineRoutines();
    return ProgramMain(QCoreApplication::arguments());
}
