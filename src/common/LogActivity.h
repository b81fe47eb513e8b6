// The day log: one text file per prefix and day in the settings' log folder, written a line at a
// time by the synchronisation program and by the service, each in its own line form.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>

enum class TLogForm {
    lfProgram, // "date-time => message;" and "date-time => message;detail;extra"
    lfService, // "date-time;message;detail;extra"
};

// The log could not be written in its ten attempts. Not a std::exception on purpose: the
// handlers that log an error and go on catch std::exception, and their own line would fail as
// well, so it passes them all and ends the run in the program's main.
class ELogWriteError {
public:
    explicit ELogWriteError(const QString& message);
    const QString& message() const { return m_message; }
    const char* what() const noexcept { return m_what.constData(); } // the message in UTF-8

private:
    QString m_message;
    QByteArray m_what;
};

// "syn" + prefix + yyyymmdd + ".txt"
QString LogFileName(const QString& prefix, const QDateTime& moment);
// log folder of the settings + LogFileName(current prefix, now)
QString LogFilePath();

QString LogPrefix();
void SetLogPrefix(const QString& prefix); // "log" until a program sets its own
TLogForm LogForm();
void SetLogForm(TLogForm form); // also sets the retry pause of the form

// Appends one line to file with one write, so concurrent writers never tear a line. Line breaks
// inside the texts (LF, CR or CR LF) are written as CR LF.
void WriteLogLine(const QString& file, const QString& message, const QString& detail = QString(),
                  const QString& extra = QString());
void LogMessage(const QString& message);
void LogError(const QString& message);
void LogError(const std::exception& error);

// Where a routine must report an error and carry on: runs Work, and a std::exception it raises
// goes to Report (without one, the day log's ERROR line of LogError) and no further. True when
// Work ran through. What Report itself raises passes on, so a day log that cannot be written
// still ends the run.
bool LogAndGoOn(const std::function<void()>& Work, const std::function<void(const std::exception&)>& Report = {});

// Sends the trace of dropped errors (db/Trace.h) to the day log as a line "TRACE;where;kind: text",
// or to standard error where the day log cannot be written. Set by the engine and the service
// with their log form.
void InstallDayLogTrace();

// The text of an error as the log shows it (the database layer's errors with statement and parameters).
QString ErrorText(const std::exception& error);
