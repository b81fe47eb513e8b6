#include "engine/Velmisync.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return ProgramMain(QCoreApplication::arguments());
}
