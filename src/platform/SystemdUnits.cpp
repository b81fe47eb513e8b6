/*
 * Turns free text into systemd unit names and unit file values, writes unit files in one piece,
 * reads one key back, and runs systemctl as a child process with a time limit. Every refusal, from
 * an empty name to a non-zero exit code, is raised as PlatformError.
 */
#include "platform/SystemdUnits.h"

#include <QFile>
#include <QProcess>
#include <QSaveFile>

namespace platform {

namespace {

// systemd refuses unit names longer than this, suffix included
constexpr int kUnitNameMax = 255;
// A name is refused once its escaped form plus this suffix passes kUnitNameMax, so at most 247
// escaped characters remain.
constexpr int kLongestSuffix = 8; // ".service"

// Every other byte, '/', '-' and blanks included, is written as \xNN.
bool keptAsIs(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
           c == '.';
}

} // namespace

PlatformError::PlatformError(const QString& message) : std::runtime_error(message.toStdString())
{
}

QString SystemdEscape(const QString& text)
{
    if (text.isEmpty())
        throw PlatformError(QStringLiteral("empty unit name"));
    // Escapes by UTF-8 byte, so one non-ASCII character becomes two to four \xNN groups; "a b"
    // gives a\x20b.
    const QByteArray bytes = text.toUtf8();
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // a leading dot would make a hidden file
        if (keptAsIs(c) && !(i == 0 && c == '.'))
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
    }
    // Counts escaped characters, so 100 blanks become 400 and are refused.
    if (out.size() + kLongestSuffix > kUnitNameMax)
        throw PlatformError(QStringLiteral("name too long for a unit: %1").arg(text));
    return out;
}

void CheckOneLine(const QString& what, const QString& value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || value.contains(QChar(0)))
        throw PlatformError(QStringLiteral("%1 must be one line: %2").arg(what, value));
}

QString SystemdExecWord(const QString& word)
{
    CheckOneLine(QStringLiteral("command word"), word);
    QString out = QStringLiteral("\"");
    for (const QChar c : word) {
        // A backslash or quote gets a backslash before it; '%' and '$' are written twice, so 50%
        // becomes "50%%" inside the quotes.
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            out += c;
        out += c;
    }
    return out + QLatin1Char('"');
}

QString SystemdValue(const QString& value)
{
    CheckOneLine(QStringLiteral("value"), value);
    QString out = value;
    // Only '%' is doubled; quotes, '$' and backslashes pass as they are.
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return out;
}

void WriteUnitFile(const QString& path, const QString& text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw PlatformError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    // The write's result need not be checked here: QSaveFile remembers a failed write and commit
    // then fails, leaving the old file in place.
    f.write(text.toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                     QFileDevice::ReadOther);
    if (!f.commit())
        throw PlatformError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

QString UnitFileValue(const QString& path, const QString& key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString prefix = key + QLatin1Char('=');
    // Lines are trimmed, so indented keys match, but "Key = v" with blanks before '=' does not;
    // the first match wins.
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}

Systemctl::Systemctl(QString program, int timeoutMs) : m_program(std::move(program)), m_timeoutMs(timeoutMs)
{
}

SystemctlResult Systemctl::run(const QStringList& args) const
{
    QProcess p;
    p.start(m_program, args);
    SystemctlResult r;
    // When the program cannot be started, exitCode stays -1 and error holds Qt's reason.
    if (!p.waitForStarted()) {
        r.error = p.errorString();
        return r;
    }
    // On timeout the child is killed and reaped before returning; exitCode stays -1, and the
    // message rounds down, so 1500 ms reads as 1 s.
    if (!p.waitForFinished(m_timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.error = QStringLiteral("no answer within %1 s").arg(m_timeoutMs / 1000);
        return r;
    }
    // A crash counts as -1, so it can never pass as a zero exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    r.error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return r;
}

void Systemctl::check(const QStringList& args) const
{
    const SystemctlResult r = run(args);
    // Quotes systemctl's error output, or its standard output when the error output is empty.
    if (r.exitCode != 0)
        throw PlatformError(QStringLiteral("%1 %2 failed (%3): %4")
                                .arg(m_program, args.join(QLatin1Char(' ')))
                                .arg(r.exitCode)
                                .arg(r.error.isEmpty() ? r.output : r.error));
}

} // namespace platform
