#include "console/core/base/ExceptionHandler.h"

#include "common/Clock.h"
#include "common/SettingsXml.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"

#include <QFileInfo>

#include "db/Trace.h"

#include <memory>
#include <mutex>

namespace {

QString g_logFileName;
std::unique_ptr<TExceptionLogging> g_logging;
std::mutex g_loggingMutex; // the trace may come from another thread

TExceptionLogging& Logging()
{
    if (!g_logging)
        g_logging = std::make_unique<TExceptionLogging>(ExceptionLogFileName());
    return *g_logging;
}

} // namespace

void InstallMessageLogTrace()
{
    db::SetTraceSink([](const QString& where, const QString& kind, const QString& text) {
        std::lock_guard<std::mutex> lock(g_loggingMutex);
        if (!QFileInfo::exists(Logging().LogFileName()))
            return false;
        Logging().LogEntry(kind, where + QStringLiteral(": ") + text);
        return true;
    });
}

QString ExceptionLogFileName()
{
    return g_logFileName.isEmpty() ? ExecutableFolder() + QStringLiteral("/message.log") : g_logFileName;
}

void SetExceptionLogFileName(const QString& FileName)
{
    std::lock_guard<std::mutex> lock(g_loggingMutex);
    g_logFileName = FileName;
    g_logging.reset();
}

QString ExceptionClassName(const std::exception& E)
{
    return db::ErrorKind(E);
}

QString ExceptionMessage(const std::exception& E)
{
    // the engine's text alone: the statement and its parameters stay out of sight
    if (const auto* e = dynamic_cast<const db::Error*>(&E))
        return e->message();
    return QString::fromUtf8(E.what());
}

// ---------------------------------------------------------------------------------------------

TExceptionLogging::TExceptionLogging(QString LogFileName) : FLogFileName(std::move(LogFileName))
{
    CreateDBStructure();
}

void TExceptionLogging::CreateDBStructure()
{
    using Kind = db::FieldInfo::Kind;
    FDatabase.SetColumns({
        TLocalColumn{QStringLiteral("Czas"), Kind::Timestamp, true, 0, QString(), {}},
        TLocalColumn{QStringLiteral("Typ"), Kind::Text, true, 50, QString(), {}},
        TLocalColumn{QStringLiteral("Komunikat"), Kind::Text, true, 255, QString(), {}},
    });
    FDatabase.CreateDataSet();
}

void TExceptionLogging::LoadData()
{
    if (QFileInfo(FLogFileName).size() == 0) {
        CreateDBStructure();
        return;
    }
    TLocalTable read;
    read.LoadFromFile(FLogFileName);
    for (const char* field : {"Czas", "Typ", "Komunikat"})
        if (read.ColumnIndex(QLatin1String(field)) < 0)
            throw EDataPacketError(QStringLiteral("Plik %1 nie jest dziennikiem wyjątków: brak pola %2")
                                       .arg(FLogFileName, QLatin1String(field)));
    FDatabase = read;
}

void TExceptionLogging::LogException(const std::exception& E)
{
    LogEntry(ExceptionClassName(E), ExceptionMessage(E));
}

void TExceptionLogging::LogEntry(const QString& Typ, const QString& Komunikat)
{
    if (!QFileInfo::exists(FLogFileName))
        return;
    // read again each time: what the file holds now is what is kept
    LoadData();
    auto width = [this](const QString& field, int standard) {
        const int w = FDatabase.Columns().at(FDatabase.ColumnIndex(field)).Width;
        return w > 0 ? w : standard;
    };
    const int widthTyp = width(QStringLiteral("Typ"), 50);
    const int widthMsg = width(QStringLiteral("Komunikat"), 255);
    FDatabase.Append();
    FDatabase.SetFieldValue(QStringLiteral("Czas"), Now());
    FDatabase.SetFieldValue(QStringLiteral("Typ"), Typ.left(widthTyp));
    FDatabase.SetFieldValue(QStringLiteral("Komunikat"), Komunikat.left(widthMsg));
    FDatabase.Post();
    SaveData();
}

void TExceptionLogging::SaveData()
{
    FDatabase.SaveToFile(FLogFileName);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The entry of E in message.log while that file exists; false when it took none.
bool LogToMessageLog(const std::exception& E)
{
    try {
        std::lock_guard<std::mutex> lock(g_loggingMutex);
        if (!QFileInfo::exists(Logging().LogFileName()))
            return false;
        Logging().LogException(E);
        return true;
    } catch (...) {
        // message.log cannot take it: the trace falls back to standard error
        db::TraceError("message.log");
        return false;
    }
}

} // namespace

void PublishExceptionForDebug(const std::exception& E)
{
    if (Core().DM)
        Core().DM->IBTransaction.rollbackQuietly(db::End::Retaining);
    // shown to nobody: without message.log the error still leaves its trace on standard error
    if (!LogToMessageLog(E))
        db::TraceError("PublishExceptionForDebug", E);
}

void PublishError(const std::exception& E)
{
    bool shown = false;
    try {
        Komunikat(QStringLiteral("Error"),
                  QStringLiteral("Wystąpił błąd w działaniu Aplikacji : ") + ExceptionMessage(E), QStringLiteral("W"),
                  1);
        shown = true;
    } catch (...) {
        // a dialog that cannot be shown must not hide the log entry below
        db::TraceError("PublishError");
    }
    if (!shown) {
        PublishExceptionForDebug(E);
        return;
    }
    // the user has seen it: message.log only while it exists
    if (Core().DM)
        Core().DM->IBTransaction.rollbackQuietly(db::End::Retaining);
    LogToMessageLog(E);
}

void PublishIBError(const db::Error& E)
{
    try {
        if (E.hasCode(335544510))
            Komunikat(QStringLiteral("Uwaga"),
                      QStringLiteral(
                          "Brak wyłącznego dostępu do danych. Inni użytkownicy mogą jeszcze korzystać z bazy danych !"),
                      QStringLiteral("I"), 1);
    } catch (...) {
        // the notice is extra: the error dialog below still follows
        db::TraceError("PublishIBError");
    }
    PublishError(E);
}

void PublishException(const std::exception& E, bool Silent)
{
    try {
        // a connection that could not be mended has been told of already, once
        if (Silent || dynamic_cast<const EUsersConnectionDown*>(&E))
            PublishExceptionForDebug(E);
        else if (const auto* ib = dynamic_cast<const db::Error*>(&E))
            PublishIBError(*ib);
        else
            PublishError(E);
    } catch (...) {
        // the end point of error handling: nothing leaves it, the rollback below still runs
        db::TraceError("PublishException");
    }
    if (Core().DM)
        Core().DM->IBTransaction.rollbackQuietly(db::End::Retaining);
}
