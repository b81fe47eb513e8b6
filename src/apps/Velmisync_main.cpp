#include "apps/EngineRoutines.h"
#include "engine/run/Velmisync.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    SyncRoutines() = EngineRoutines();
    return ProgramMain(QCoreApplication::arguments());
}
