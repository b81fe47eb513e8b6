// DurazovaSynSrv on the clock of a test: the present moment is the one written in the file that
// SYN_FAKE_CLOCK names (ISO 8601 with its offset), read at every look and shown in local time, so
// that a test moves the service across days and daylight-saving changes without waiting for them.
#include "apps/ServiceEngineRoutines.h"
#include "common/Clock.h"
#include "platform/StopSignals.h"
#include "service/ServiceProgram.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char* argv[])
{
    platform::BlockStopSignals();
    QCoreApplication app(argc, argv);
    const QString clock = qEnvironmentVariable("SYN_FAKE_CLOCK");
    SetNowFunction([clock] {
        QFile f(clock);
        const QDateTime moment = f.open(QIODevice::ReadOnly)
                                     ? QDateTime::fromString(QString::fromLatin1(f.readAll()).trimmed(), Qt::ISODate)
                                     : QDateTime();
        // a test that set no clock gets the real one
        return moment.isValid() ? moment.toLocalTime() : QDateTime::currentDateTime();
    });
    SyncRoutines() = ServiceEngineRoutines();
    return ServiceProgramMain(QCoreApplication::arguments());
}
