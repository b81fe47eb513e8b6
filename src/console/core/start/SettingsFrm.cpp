/*
 * Connects the start-up to the user database and reads the command-line switches into the
 * application settings. ConnectToUsersDB reports a one-step progress task naming the database
 * path, then opens the data module's database. TryConnectToUsersDB turns any failure of that into
 * false. CheckCmdLineParams walks the arguments once and sets run flags on AppSettings.
 */
#include "console/core/start/SettingsFrm.h"

#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/base/LogicEngine.h"
#include "db/Trace.h"

void ProgressNewTask(const QString& Title, int MaxValue)
{
    // With no progress object set, both progress calls do nothing.
    if (Core().GProgress)
        Core().GProgress->NewTask(Title, MaxValue);
}

void ProgressNextStep()
{
    if (Core().GProgress)
        Core().GProgress->NextStep();
}

void ConnectToUsersDB()
{
    try {
        if (!Core().DM)
            throw ESynError(QStringLiteral("Brak modułu danych"));
        const QString path = AppSettings().FullPathToUsers();
        ProgressNewTask(QStringLiteral("Łączenie z bazą : %1").arg(path), 1);
        ProgressNextStep();
        Core().DM->ConnectIBDatabase();
    } catch (const std::exception& e) {
        // Every std::exception is re-raised with the USERS prefix, including the one thrown when
        // there is no data module.
        throw ESynError(QStringLiteral("Błąd bazy USERS: \r\n") + ExceptionMessage(e));
    }
}

bool TryConnectToUsersDB()
{
    try {
        ConnectToUsersDB();
        return true;
    } catch (const std::exception&) {
        // Only a trace remains of the failure; its message is dropped.
        db::TraceError("TryConnectToUsersDB");
        return false;
    }
}

void CheckCmdLineParams(const QStringList& Arguments)
{
    try {
        TSettings& s = AppSettings();
        for (qsizetype i = 0; i < Arguments.size(); ++i) {
            // Switches match in any case; their values keep their case.
            const QString arg = Arguments.at(i).toLower();
            // A value switch given last gets an empty value, and the ++i then ends the loop.
            const QString value = i + 1 < Arguments.size() ? Arguments.at(i + 1) : QString();
            if (arg == QLatin1String("-p")) {
                s.SetPassword(value);
                ++i;
            } else if (arg == QLatin1String("-l")) {
                s.SetUserName(value);
                ++i;
            } else if (arg == QLatin1String("-s")) {
                s.SetSilentStart(true);
            } else if (arg == QLatin1String("-d")) {
                s.SetPopupDebug(true);
            } else if (arg == QLatin1String("-h")) {
                s.SetSilentStart(true);
                s.SetStartScheduler(true);
            } else if (arg == QLatin1String("-u")) {
                s.SetUpdateTable(true);
            }
        }
    } catch (const std::exception& e) {
        PublishException(e, true);
        // The original error is published first, then replaced by a generic one.
        throw ESynError(QStringLiteral("Nieprawidłowe parametry wejściowe!"));
    }
}
