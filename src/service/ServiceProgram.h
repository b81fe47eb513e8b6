// The program DurazovaSynSrv: "/INSTALL" and "/UNINSTALL" register and remove it as the system's
// service, the due check answers its scheduled tasks' units, and without arguments it is the
// service itself, in the foreground until SIGTERM, SIGINT or SIGHUP.
#pragma once

#include "platform/ServiceControl.h"
#include "service/ServiceMain.h"

#include <QString>
#include <QStringList>

inline const QString ServiceName = QStringLiteral("DurazovaSynSrv");

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread and in every thread started after it: only
// TSignalWaiter takes them, so a stop never cuts a task short. Call first thing in main.
void BlockStopSignals();

// Waits on the blocked stop signals.
class TSignalWaiter : public TServiceWaiter {
public:
    bool Wait(qint64 milliseconds) override;
    bool StopRequested() override;

private:
    bool m_stop = false;
};

// Exit codes as the console reads them: 0 done, 1 refused or failed.
int InstallService(platform::ServiceControl& control, const QString& program);
int UninstallService(platform::ServiceControl& control);

// The whole program; args as main gets them, the program's own path first.
int ServiceProgramMain(const QStringList& args);
