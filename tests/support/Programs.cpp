/*
 * Runs the build's binaries from a test folder. installProgram copies one out of SYN_BIN_DIR, and
 * runProgram runs it with a timeout and collects its exit code and output. runProgramMeasured
 * starts the program through syn-peak-memory and strips that helper's trailing report.
 * writeSettings builds the settings.xml these programs read. dayLogEntries and dayLogLines split a
 * day log into entries, folding lines that carry no time stamp into the entry before them.
 */
#include "support/Programs.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

namespace testsupport {

QString installProgram(const QString& folder, const QString& name)
{
    const QString from = QStringLiteral(SYN_BIN_DIR) + QLatin1Char('/') + name;
    const QString to = folder + QLatin1Char('/') + name;
    // QFile::copy does not overwrite, so an earlier copy is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString());
    QFile::setPermissions(to,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    return to;
}

ProgramResult runProgram(const QString& path, const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(path, args);
    ProgramResult r;
    // A program that does not start, or outlives the timeout, is killed and waited for; exitCode
    // stays -1 and err holds a fixed message instead of any output.
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    // A crash reports -1 rather than whatever exitCode() holds.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

ProgramResult runProgramMeasured(const QString& path, const QStringList& args, int timeoutMs)
{
    ProgramResult r = runProgram(QStringLiteral(SYN_BIN_DIR "/syn-peak-memory"), QStringList{path} + args, timeoutMs);
    // The helper prints its report after the program's own output, so the pattern is anchored at
    // the end. For example, "ok\n\nsyn-peak-memory: 5120 KiB\n" gives peakBytes 5242880 and leaves
    // out as "ok\n".
    static const QRegularExpression peak(QStringLiteral("\nsyn-peak-memory: (\\d+) KiB\n$"));
    if (const QRegularExpressionMatch m = peak.match(r.out); m.hasMatch()) {
        r.peakBytes = m.captured(1).toLongLong() * 1024;
        r.out.chop(m.capturedLength());
    }
    return r;
}

void writeSettings(const QString& folder, const QString& usersFolder, const QList<QPair<QString, QString>>& options,
                   const QString& logFolder)
{
    QString rest;
    // Values are HTML-escaped because they land inside XML attributes; keys go in as given.
    for (const auto& [key, value] : options)
        rest += QStringLiteral(" %1=\"%2\"").arg(key, value.toHtmlEscaped());
    QFile f(folder + QStringLiteral("/settings.xml"));
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write settings.xml");
    f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG><Tarnivex>"
                           "<Durazova Server=\"LINUX\" HostName=\"localhost\" PathToUsersLinux=\"%1\"/>"
                           "<SYN_SERVICE LOG_FOLDER=\"%2\"><REST%3/></SYN_SERVICE></Tarnivex></CONFIG>\n")
                .arg(usersFolder.toHtmlEscaped(), logFolder.toHtmlEscaped(), rest)
                .toUtf8());
}

QStringList dayLogEntries(const QString& text)
{
    // A line opens a new entry only when it starts with a date and time followed by " => " or ";".
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d( => |;)"));
    QStringList entries;
    for (const QString& l : text.split(QStringLiteral("\r\n"))) {
        // Example: "S => a\r\nb\r\n" splits into the stamped line, "b" and "". Both later pieces
        // join the first entry, and the trailing CR LF added by the empty piece is chopped below,
        // giving "S => a\r\nb".
        if (!entries.isEmpty() && !stamp.match(l).hasMatch())
            entries.last() += QStringLiteral("\r\n") + l;
        else
            entries << l;
    }
    // the file's last line end
    if (!entries.isEmpty() && entries.last().endsWith(QStringLiteral("\r\n")))
        entries.last().chop(2);
    // An empty text splits into one empty entry, which is removed here, so an empty log gives an
    // empty list.
    entries.removeAll(QString());
    return entries;
}

QStringList dayLogLines(const QString& folder, const QString& prefix)
{
    // The name uses the real current date, not a test clock: syn, then prefix, then yyyyMMdd, then
    // .txt.
    QFile f(folder +
            QStringLiteral("/syn%1%2.txt").arg(prefix, QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString& l : dayLogEntries(QString::fromUtf8(f.readAll()))) {
        // Only the text after the first " => " is kept; entries stamped with ";" stay whole.
        if (l.contains(QStringLiteral(" => ")))
            lines << l.section(QStringLiteral(" => "), 1);
        else
            lines << l;
    }
    return lines;
}

} // namespace testsupport
