/*
 * Works out, and changes, which computer runs the schedule from the SERVER_NAME rows of
 * SYN_SETTINGS, and registers or removes the scheduler service by running the service program. The
 * status is kept in Core().FServiceStatus: ServiceStatus reads it, and only reads the database
 * while it is 0; CheckServiceStatus reads it again; SaveServiceStatus checks the requested value,
 * reads the status again, installs or uninstalls the service, then swaps this computer's rows in
 * one transaction. Every program run goes through ProgramRunWait, which either waits and collects
 * standard error or hands the program to the replaceable starter.
 */
#include "console/core/service/uServiceStatus.h"

#include "common/MiscTools.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/LogicEngine.h"
#include "db/Trace.h"

#include <QDir>
#include <QProcess>

#include <cstdio>

namespace {

// Empty means the console's own folder; SetServiceProgramFolder with an empty text goes back to
// that.
QString FServiceProgramFolder;
// nullptr makes ProgramRunWait use StartDetached for programs it does not wait for.
TProgramStarter FProgramStarter = nullptr;

// A row "SERVICE:<computer>" marks the computer that runs the service; a row with a bare computer
// name marks a console host.
const QString ServicePrefix = QStringLiteral("SERVICE");
const QString ServiceProgram = QStringLiteral("DurazovaSynSrv");

bool StartDetached(const QString& Program, const QStringList& Arguments, const QString& Folder)
{
    return QProcess::startDetached(Program, Arguments, Folder);
}

QString ServiceProgramPath()
{
    return QDir(ServiceProgramFolder()).filePath(ServiceProgram);
}

// systemctl start or stop of the service, left running on its own
void ServiceCommand(const QString& Command)
{
    quint32 ExitCode = 0;
    // Not waited for, so ProgramRunWait returns false and ExitCode stays at its preset 2; both are
    // ignored here.
    ProgramRunWait(QStringLiteral("systemctl"), {Command, ServiceProgram}, QString(), false, ExitCode);
}

[[noreturn]] void Fail(const QString& Message)
{
    throw ESynError(Message);
}

// The program's exit code and, below it, what it said on standard error.
[[noreturn]] void FailedProgram(const QString& Head, quint32 ExitCode, const QString& Reason)
{
    // For example, Head "Instalacja usługi nie powiodła się." with code 3 gives "... Kod
    // zakończenia: 3", then the program's standard error on the next line when it wrote any.
    QString Message = QStringLiteral("%1 Kod zakończenia: %2").arg(Head).arg(ExitCode);
    if (!Reason.isEmpty())
        Message += QStringLiteral("\r\n") + Reason;
    Fail(Message);
}

} // namespace

int ServiceStatus()
{
    // 0 also follows a failed read, so each call retries the database until a read succeeds.
    if (Core().FServiceStatus == 0)
        CheckServiceStatus();
    return Core().FServiceStatus;
}

void CheckServiceStatus()
{
    // Reset before the early return, so without DM, or after a failed read, the status is 0.
    Core().FServiceStatus = 0;
    const QString Computer = GetComputerNetName();
    if (!Core().DM)
        return;
    try {
        // a connection found lost is opened again and the rows read once more
        Core().FServiceStatus = WithUsersTransaction([&](db::Transaction& Transaction) {
            // The lambda ends the transaction only when it was not already active; a transaction
            // someone else opened is left to them.
            const bool Started = !Transaction.isActive();
            try {
                db::Query q(Transaction, QStringLiteral("SELECT SERVER_NAME FROM SYN_SETTINGS"));
                q.execute();
                // 1 means no rows at all. Rows start at 2. An own service row gives 5 and stops
                // the scan. Another computer's service row gives 6, but the scan goes on, so a
                // later own row still wins. A bare name sets 3 or 4 only while the status is still
                // 2. On computer PC1, rows "PC2" then "SERVICE:PC1" give 4, then 5.
                int Status = 1;
                if (q.next()) {
                    Status = 2;
                    do {
                        const QString Name = q.text(QStringLiteral("SERVER_NAME"));
                        if (Name.isEmpty())
                            continue;
                        if (BeforeFirst(Name, QLatin1Char(':')) == ServicePrefix) {
                            if (AfterFirst(Name, QLatin1Char(':')) == Computer) {
                                Status = 5;
                                break;
                            }
                            Status = 6;
                        } else if (Status == 2) {
                            Status = Name == Computer ? 3 : 4;
                        }
                    } while (q.next());
                }
                q.close();
                if (Started)
                    Transaction.commit();
                return Status;
            } catch (...) {
                // Rolled back only when this call started the transaction; the error then goes on
                // to WithUsersTransaction and the outer catch.
                if (Started)
                    Transaction.rollbackQuietly(db::End::ForGood);
                throw;
            }
        });
    } catch (const std::exception&) {
        // the status stays undetermined: whoever asks for it tells the user
        db::TraceError("CheckServiceStatus");
    }
}

void SaveServiceStatus(int Status)
{
    // Only these three can be written; 1, 4 and 6 describe other states or other computers.
    if (Status != 2 && Status != 3 && Status != 5)
        Fail(QStringLiteral("Takiej wartości statusu usługi nie można zapisać"));
    // A fresh status is needed to know whether the service is installed here now (5) and so must
    // be removed.
    CheckServiceStatus();
    if (Core().FServiceStatus == 0)
        Fail(QStringLiteral("Błąd sprawdzenia statusu usługi"));

    const QString Computer = GetComputerNetName();
    const QString ServiceRow = ServicePrefix + QLatin1Char(':') + Computer;
    QString NewRow;
    quint32 ExitCode = 0;
    QString Reason;
    switch (Status) {
    case 2:
    case 3:
        // 2 writes no new row, so this computer ends up with no row; 3 writes its bare name.
        if (Status == 3)
            NewRow = Computer;
        // Uninstalls only when this computer is the service host now; a failure is raised before
        // the database is touched.
        if (Core().FServiceStatus == 5 && !UninstallService(&ExitCode, &Reason))
            FailedProgram(QStringLiteral("Deinstalacja usługi nie powiodła się."), ExitCode, Reason);
        break;
    case 5:
        NewRow = ServiceRow;
        // The install runs before the write, so a failed install leaves SYN_SETTINGS as it was.
        if (!InstallService(&ExitCode, &Reason))
            FailedProgram(QStringLiteral("Instalacja usługi nie powiodła się."), ExitCode, Reason);
        break;
    }

    // one transaction, run once more on a connection opened again when it finds the old one lost
    WithUsersTransaction([&](db::Transaction& Transaction) {
        try {
            // Removes both kinds of row this computer can have; other computers' rows stay.
            db::Query Delete(Transaction, QStringLiteral("DELETE FROM SYN_SETTINGS\nWHERE SERVER_NAME=:APP\n"
                                                         "OR SERVER_NAME=:SERVICE"));
            Delete.setParam(QStringLiteral("APP"), Computer);
            Delete.setParam(QStringLiteral("SERVICE"), ServiceRow);
            Delete.execute();
            if (!NewRow.isEmpty()) {
                db::Query Insert(Transaction,
                                 QStringLiteral("INSERT INTO SYN_SETTINGS\n(SERVER_NAME)\nVALUES\n(:NAME)"));
                Insert.setParam(QStringLiteral("NAME"), NewRow);
                Insert.execute();
            }
            // Commits but keeps the transaction open for later work on the same connection.
            Transaction.commitRetaining();
        } catch (...) {
            // Rolled back but kept open, matching the retaining commit above.
            Transaction.rollbackQuietly(db::End::Retaining);
            throw;
        }
    });
    // Reached only after the rows were written.
    Core().FServiceStatus = Status;
}

void SetServiceStatus(int Status)
{
    SaveServiceStatus(Status);
    Core().FServiceStatus = Status;
}

bool InstallService(quint32* ExitCode, QString* Reason)
{
    quint32 Code = 0;
    const bool ok = ProgramRunWait(ServiceProgramPath(), {QStringLiteral("/INSTALL")}, QString(), true, Code, Reason);
    if (ExitCode)
        *ExitCode = Code;
    // 2 is what ProgramRunWait reports for a program that could not be started, so it is reported
    // as a missing program with the folder it was looked for in. A program that itself ends with 2
    // is reported the same way.
    if (!ok && Code == 2)
        Fail(QStringLiteral("Instalacja usługi nie powiodła się. Sprawdź czy program DurazovaSynSrv.exe istnieje "
                            "w katalogu: ") +
             QDir::cleanPath(ServiceProgramFolder()));
    // The service is started only after a successful install, and the start is not waited for.
    if (ok)
        ServiceCommand(QStringLiteral("start"));
    return ok;
}

bool UninstallService(quint32* ExitCode, QString* Reason)
{
    quint32 Code = 0;
    const bool ok = ProgramRunWait(ServiceProgramPath(), {QStringLiteral("/UNINSTALL")}, QString(), true, Code, Reason);
    if (ExitCode)
        *ExitCode = Code;
    if (ok)
        ServiceCommand(QStringLiteral("stop"));
    return ok;
}

bool ProgramRunWait(const QString& Program, const QStringList& Arguments, const QString& Folder, bool Wait,
                    quint32& ExitCode, QString* ErrorOutput)
{
    // Preset so that a program that never starts reports 2.
    ExitCode = 2;
    if (ErrorOutput)
        ErrorOutput->clear();
    if (!Wait) {
        (FProgramStarter ? FProgramStarter : StartDetached)(Program, Arguments, Folder);
        return false;
    }
    QProcess Process;
    Process.setProgram(Program);
    Process.setArguments(Arguments);
    if (!Folder.isEmpty())
        Process.setWorkingDirectory(Folder);
    // what the program says goes where the console's own output goes; its standard error is
    // kept for the caller as well
    Process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    Process.start();
    if (!Process.waitForStarted(-1))
        return false;
    // -1 waits with no time limit.
    Process.waitForFinished(-1);
    const QByteArray Said = Process.readAllStandardError();
    if (!Said.isEmpty()) {
        // Standard error was captured, not forwarded, so it is echoed here so the console still
        // shows it.
        std::fwrite(Said.constData(), 1, static_cast<size_t>(Said.size()), stderr);
        std::fflush(stderr);
    }
    if (ErrorOutput)
        *ErrorOutput = QString::fromLocal8Bit(Said).trimmed();
    // A crash is reported as 128 plus exitCode(): 9 gives 137, which is never 0.
    if (Process.exitStatus() == QProcess::CrashExit)
        ExitCode = 128 + static_cast<quint32>(Process.exitCode());
    else
        ExitCode = static_cast<quint32>(Process.exitCode());
    return ExitCode == 0;
}

QString ServiceProgramFolder()
{
    // An empty setting falls back to ExecutableFolder() on every call.
    return FServiceProgramFolder.isEmpty() ? ExecutableFolder() : FServiceProgramFolder;
}

void SetServiceProgramFolder(const QString& Folder)
{
    FServiceProgramFolder = Folder;
}

void SetProgramStarter(TProgramStarter Starter)
{
    FProgramStarter = Starter;
}
