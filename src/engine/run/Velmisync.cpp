#include "engine/run/Velmisync.h"

#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "db/Trace.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/base/RunStop.h"
#include "engine/run/Scheduler.h"

#include <QFileInfo>

#include <cstdio>

namespace {

int numberOf(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 1;
}

// The run ends with the error, whether the day log could be written or not.
int endsRun(const char* error)
{
    CloseAllDatabases();
    std::fprintf(stderr, "%s\n", error);
    return 1;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& args)
{
    TCommandLine c;
    if (args.size() >= 3 && args[args.size() - 2] == QLatin1String("--typ")) {
        c.TypeBits = numberOf(args.last());
        c.Flaga = *c.TypeBits;
        return c;
    }
    // without arguments the program's own path stands last, which reads as 1
    c.Flaga = args.isEmpty() ? 1 : numberOf(args.last());
    return c;
}

int ProgramMain(const QStringList& args)
{
    try {
        TScheduler& s = Scheduler();
        s.fLogId = -1;
        const TCommandLine cmd = ParseCommandLine(args);
        s.fFlaga = cmd.Flaga;
        s.fTypeBits = cmd.TypeBits;
        SetLogForm(TLogForm::lfProgram);
        SetLogPrefix(QStringLiteral("exe_%1_").arg(s.fTaxPayerId));
        InstallDayLogTrace();
        // after a stop, a failed database call is the stop's
        InstallRunStopOnDatabaseErrors();
        try {
            // the run ends itself in order on a stop: its connections must last until then
            db::KeepAttachmentsOnStopSignals();
        } catch (const std::exception&) {
            db::TraceError("ProgramMain");
        }

        const QString dashes(122, QLatin1Char('-'));
        LogMessage(QStringLiteral("Uruchomienie programu Velmisync.exe"));
        LogMessage(dashes);
        if (cmd.TypeBits) {
            const int bits = *cmd.TypeBits;
            if (bits & 1)
                LogSyncModeDescription(smB2B2Erp);
            if (bits & 2)
                LogSyncModeDescription(smErp2B2B);
            if (bits & 4)
                LogSyncModeDescription(B2B2B2BModeFromOption(GetSynServiceSettings(SynOption::BbFull)));
        } else {
            LogSyncModeDescription(FlagaToSyncMode(s.fFlaga));
        }
        LogMessage(dashes);

        if (!QFileInfo::exists(ConfigFileName())) {
            LogMessage(QStringLiteral("Brak pliku konfiguracyjnego Settings.xml"));
            // a run that could not happen is not a success
            return 1;
        }
        try {
            ConnectUsersDatabase();
        } catch (const EConnectError& e) {
            // the day log is where a scheduled run is looked at; the run still ends with the error
            LogError(e);
            throw;
        } catch (const EStopRequested& e) {
            // stopped while the user database did not answer: there is nothing to write the row to
            LogError(e);
            throw;
        }
        s.AddEmptyTask();
        try {
            s.Tworca_GetForTask();
        } catch (const EStopRequested&) {
            // the run's work raises it again at its start, where it is logged with result 0
        }
        s.ExecuteTask(emInternal);
        CloseAllDatabases();
        // without its result row the run is no success, whatever it did
        if (!s.fResultRowError.isEmpty()) {
            std::fprintf(stderr, "%s\n",
                         ("Nie zapisano wyniku synchronizacji w SYN_HARMONOGRAM_LOGI : " + s.fResultRowError)
                             .toUtf8()
                             .constData());
            return 1;
        }
        // a run cut short by a lost database, by another run on its target or by a stop is no success
        return s.RunInterrupted() ? 1 : 0;
    } catch (const std::exception& e) {
        return endsRun(e.what());
    } catch (const ELogWriteError& e) {
        return endsRun(e.what());
    }
}
