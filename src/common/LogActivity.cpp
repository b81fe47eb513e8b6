/*
 * Writes the day log. LogFilePath joins the settings' log folder with a name built from the
 * current prefix and the current date. lineText lays out a line in the program form or the service
 * form, and WriteLogLine appends it with POSIX open and write, retrying the open. The prefix and
 * the form are process-wide statics, changed by SetLogPrefix and SetLogForm and read again for
 * every line. LogMessage, LogError, LogAndGoOn and the trace sink all end in WriteLogLine, whose
 * ELogWriteError is not a std::exception.
 */
#include "common/LogActivity.h"

#include "common/Clock.h"
#include "common/SettingsXml.h"
#include "db/Firebird.h"
#include "db/Trace.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString& prefix()
{
    // Function-local statics are built on first use, so callers in other translation units never
    // reach them before they are constructed.
    static QString p = QStringLiteral("log");
    return p;
}

TLogForm& form()
{
    static TLogForm f = TLogForm::lfProgram;
    return f;
}

// Opens tried before giving up. The pause follows every failed attempt but the last, so there are
// nine pauses at most.
constexpr int kAttempts = 10;

QString stamp(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString lineText(const QString& message, const QString& detail, const QString& extra)
{
    const QString when = stamp(Now());
    // The service form always has four fields, even empty ones: LogMessage("Start") gives
    // "<time>;Start;;".
    if (form() == TLogForm::lfService)
        return when + QLatin1Char(';') + message + QLatin1Char(';') + detail + QLatin1Char(';') + extra;
    // In the program form a line without detail stops after the message ("<time> => Start;"). With
    // a detail, the extra field follows even when it is empty.
    if (detail.isEmpty())
        return when + QStringLiteral(" => ") + message + QLatin1Char(';');
    return when + QStringLiteral(" => ") + message + QLatin1Char(';') + detail + QLatin1Char(';') + extra;
}

// Messages bring their own line breaks (engine errors, statements): each one becomes CR LF, so
// that the file keeps the one line end its lines have.
QString withCrLf(QString text)
{
    // The order matters. CR LF is first collapsed to LF so the next steps do not double it:
    // "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

} // namespace

ELogWriteError::ELogWriteError(const QString& message) : m_message(message), m_what(message.toUtf8())
{
}

QString LogFileName(const QString& prefix, const QDateTime& moment)
{
    const QDate d = moment.date();
    // Month and day are padded to two digits, so prefix "log" on the fifth of March gives
    // "synlog", the year, and "0305.txt".
    return QStringLiteral("syn%1%2%3%4.txt")
        .arg(prefix)
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString LogFilePath()
{
    QString folder = AppSettings().ServiceLogFolder();
    // The stored folder may or may not end in a slash; one is added only when it is missing.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + LogFileName(prefix(), Now());
}

QString LogPrefix()
{
    return prefix();
}

void SetLogPrefix(const QString& p)
{
    prefix() = p;
}

TLogForm LogForm()
{
    return form();
}

void SetLogForm(TLogForm f)
{
    form() = f;
}

void WriteLogLine(const QString& file, const QString& message, const QString& detail, const QString& extra)
{
    // The whole line, with its closing CR LF, is encoded up front so that it can go out as one
    // byte run.
    const QByteArray line = (withCrLf(lineText(message, detail, extra)) + QStringLiteral("\r\n")).toUtf8();
    const QByteArray path = QFile::encodeName(file);
    // the program waits longer between attempts than the service
    const int pause = form() == TLogForm::lfService ? 1 : 100;
    int fd = -1;
    int lastErrno = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // O_APPEND puts each write at the current end of the file. O_CREAT makes the day's file on
        // its first line, with mode 0644 less the umask. O_CLOEXEC keeps the descriptor out of
        // child processes.
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            break;
        // errno is saved at once, so the message reports the open's error and not one set by a
        // later call.
        lastErrno = errno;
        if (attempt + 1 < kAttempts)
            Sleep(pause);
    }
    if (fd < 0)
        throw ELogWriteError(
            QStringLiteral("Błąd zapisu dziennika %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(lastErrno))));
    // O_APPEND and one write: the whole line lands at the end, never mixed with another writer's
    qsizetype done = 0;
    // A short write is continued from where it stopped, and EINTR retries the same bytes.
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            // The descriptor is closed before throwing, so a failed write leaves no open file
            // behind.
            throw ELogWriteError(
                QStringLiteral("Błąd zapisu dziennika %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(err))));
        }
        done += n;
    }
    ::close(fd);
}

void LogMessage(const QString& message)
{
    WriteLogLine(LogFilePath(), message);
}

void LogError(const QString& message)
{
    WriteLogLine(LogFilePath(), QStringLiteral("ERROR"), message);
}

void LogError(const std::exception& error)
{
    LogError(ErrorText(error));
}

bool LogAndGoOn(const std::function<void()>& Work, const std::function<void(const std::exception&)>& Report)
{
    try {
        Work();
        return true;
    } catch (const std::exception& e) {
        if (Report)
            Report(e);
        else
            LogError(e);
    }
    return false;
}

void InstallDayLogTrace()
{
    // Each trace line resolves LogFilePath when it is written, so it lands in the file of the
    // prefix and day current at that moment.
    db::SetTraceSink([](const QString& where, const QString& kind, const QString& text) {
        // a line that cannot be written raises, and standard error takes it
        WriteLogLine(LogFilePath(), QStringLiteral("TRACE"), where, kind + QStringLiteral(": ") + text);
        return true;
    });
}

QString ErrorText(const std::exception& error)
{
    // Database errors give fullText with statement and parameters; any other exception gives its
    // what() read as UTF-8.
    if (const auto* e = dynamic_cast<const db::Error*>(&error))
        return e->fullText();
    return QString::fromUtf8(error.what());
}
