// Which computer runs the schedule, as the rows of SYN_SETTINGS say: this computer's status, its
// own row, and the scheduler service's registration through the service program.
#pragma once

#include <QString>
#include <QStringList>

// 0 not determined, 1 no row, 2 no host named, 3 a console of this computer is the host,
// 4 a console of another computer is, 5 the service runs on this computer, 6 on another one.
int ServiceStatus(); // CheckServiceStatus first while the status is 0
// Reads the status from SYN_SETTINGS on DM's user-database connection; a failed read leaves 0.
void CheckServiceStatus();
// Makes this computer the console host (3), the service host (5) or neither (2), installing or
// removing the service as needed, then writes this computer's row. Other values, an unreadable
// status, a failed install or uninstall and database errors are raised; nothing is written then.
void SaveServiceStatus(int Status);
// SaveServiceStatus, then the status is the given one.
void SetServiceStatus(int Status);

// The service program's /INSTALL, then "systemctl start" not waited for. A missing program is
// raised; false when it ended with another code than 0 (in ExitCode when given, what it said on
// standard error in Reason).
bool InstallService(quint32* ExitCode = nullptr, QString* Reason = nullptr);
// The service program's /UNINSTALL, then "systemctl stop" not waited for; false as above.
bool UninstallService(quint32* ExitCode = nullptr, QString* Reason = nullptr);

// Starts Program with Arguments in Folder (empty: the current one). Waited for: true when it
// ended with 0, ExitCode its code, ErrorOutput (when given) what it wrote on standard error,
// trimmed, which goes on to the console's own standard error too. Not waited for: false. Not
// started: false, ExitCode 2. A crashed program gives 128 + its signal, as a shell would say.
bool ProgramRunWait(const QString& Program, const QStringList& Arguments, const QString& Folder, bool Wait,
                    quint32& ExitCode, QString* ErrorOutput = nullptr);

// Where the service program lives: the console's own folder unless set (empty: back to it).
QString ServiceProgramFolder();
void SetServiceProgramFolder(const QString& Folder);

// How ProgramRunWait starts a program it does not wait for: detached unless replaced (tests
// run it to its end, so what it did can be seen at once). nullptr restores the detached start.
using TProgramStarter = bool (*)(const QString& Program, const QStringList& Arguments, const QString& Folder);
void SetProgramStarter(TProgramStarter Starter);
