// The console's end point for exceptions a handler catches: shown in the message dialog, the
// data module's main transaction rolled back, and recorded in message.log beside the program
// while that file exists (an administrator starts the log by creating the file, empty or not).
#pragma once

#include "common/LocalTable.h"
#include "db/Firebird.h"

#include <QString>

#include <exception>

class TExceptionLogging {
public:
    explicit TExceptionLogging(QString LogFileName);
    const QString& LogFileName() const { return FLogFileName; }
    // the three fields Czas, Typ (50), Komunikat (255), opened empty
    void CreateDBStructure();
    // the entries of the file; an empty file is an empty log. A file that is no log throws
    // EDataPacketError.
    void LoadData();
    // Appends one entry to the file's entries and writes the file; only while the file exists.
    // A file that is no log is left as it is and nothing is logged (throws EDataPacketError).
    void LogException(const std::exception& E);
    // The same for an entry of the given type and text.
    void LogEntry(const QString& Typ, const QString& Komunikat);
    void SaveData();
    const TLocalTable& Data() const { return FDatabase; }

private:
    QString FLogFileName;
    TLocalTable FDatabase;
};

// The class name an entry records for the exception.
QString ExceptionClassName(const std::exception& E);
// The text shown and logged for the exception.
QString ExceptionMessage(const std::exception& E);

// Shows E (unless Silent, or an EUsersConnectionDown the user has seen), logs it, and rolls back
// the data module's main transaction in every case. Nothing leaves these routines.
void PublishException(const std::exception& E, bool Silent = false);
void PublishError(const std::exception& E);
// The notice of 335544510 first, then as PublishError.
void PublishIBError(const db::Error& E);
// Rolls back the main transaction and logs the exception in message.log while that file
// exists, else on standard error: an error shown to nobody always leaves a trace.
void PublishExceptionForDebug(const std::exception& E);

// Sends the trace of dropped errors (db/Trace.h) to message.log while that file exists, and
// to standard error otherwise. Set once by the console's start.
void InstallMessageLogTrace();

// message.log in the folder of the running program; tests set another file (empty: the default).
QString ExceptionLogFileName();
void SetExceptionLogFileName(const QString& FileName);
