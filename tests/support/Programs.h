// The real binaries of the build, copied beside a settings.xml of a test and run there.
#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

struct ProgramResult {
    int exitCode = -1;
    QString out;
    QString err;
    qint64 peakBytes = -1; // the program's own peak resident memory, where measured
};

// Copies bin/<name> of the build into folder; returns the copy's path.
QString installProgram(const QString& folder, const QString& name);
ProgramResult runProgram(const QString& path, const QStringList& args, int timeoutMs = 120000);
// The same through syn-peak-memory, with the program's own peak memory.
ProgramResult runProgramMeasured(const QString& path, const QStringList& args, int timeoutMs = 120000);

// A settings.xml for a program in folder: the user database on the local server and the
// options given (section Tarnivex\SYN_SERVICE\REST).
void writeSettings(const QString& folder, const QString& usersFolder,
                   const QList<QPair<QString, QString>>& options = {}, const QString& logFolder = QStringLiteral("."));

// The entries of a day log's text, each from its time stamp on: a message's own line breaks
// (written as CR LF) continue its entry.
QStringList dayLogEntries(const QString& text);

// The lines of today's day log of prefix in folder, time stamps cut off (both line forms).
QStringList dayLogLines(const QString& folder, const QString& prefix = QStringLiteral("exe_0_"));

} // namespace testsupport
