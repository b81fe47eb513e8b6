#include "engine/run/Scheduler.h"

#include "common/Clock.h"
#include "common/DBFunctions.h"
#include "common/LogActivity.h"
#include "common/MiscTools.h"
#include "common/ScheduleTime.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "engine/base/RunStop.h"
#include "engine/base/SyncLock.h"
#include "engine/copy/DbSynTools.h"
#include "engine/copy/HeldRows.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

int intOf(const QVariant& v)
{
    return v.isNull() ? 0 : v.toInt();
}

// Runs body with the busy flag set, clearing it in every case.
template <typename F>
void whileBusy(F body)
{
    AppSettings().SetInAutoUpdateProcess(true);
    try {
        body();
    } catch (...) {
        AppSettings().SetInAutoUpdateProcess(false);
        throw;
    }
    AppSettings().SetInAutoUpdateProcess(false);
}

template <typename Fn>
Fn& routine(Fn& f, const char* name)
{
    if (!f)
        throw ESynError(QStringLiteral("Brak procedury synchronizacji: ") + QString::fromUtf8(name));
    return f;
}

// A long-running service must not keep a pair's databases or their transactions open: what the
// work left is committed, then the connection goes.
void CloseTaskDatabases()
{
    for (TDatabaseRole* role : {&ErpDatabase(), &B2BDatabase(), &SrcDatabase(), &DestDatabase()}) {
        LogAndGoOn([role] { role->Transaction().commit(); });
        role->Close();
    }
}

} // namespace

TSyncRoutines& SyncRoutines()
{
    static TSyncRoutines r;
    return r;
}

TScheduler& Scheduler()
{
    static TScheduler s;
    return s;
}

TScheduler::TScheduler() = default;

TActiveTask* TScheduler::CurrentTask()
{
    if (CurrentTaskIndex < 0 || CurrentTaskIndex >= int(cdsActiveTasks.size()))
        return nullptr;
    return &cdsActiveTasks[size_t(CurrentTaskIndex)];
}

QDateTime TScheduler::NextStartTime(const TScheduleRow& r) const
{
    return ::NextStartTime(r.CZAS_ROZPOCZECIA, r.CYKL, r.CZESTOTLIWOSC, Now());
}

bool TScheduler::IsDueToday(const TScheduleRow& r) const
{
    return ::IsDueToday(r.CZAS_ROZPOCZECIA, r.CYKL, r.CZESTOTLIWOSC, Now());
}

void TScheduler::Open()
{
    const QString sql = QStringLiteral("select * from SYN_HARMONOGRAM\nwhere STATUS<20\norder by CZAS_ROZPOCZECIA");
    db::Transaction& tr = UsersDatabase().Transaction();
    IBDSScheduler.clear();
    {
        db::Query q(tr, sql);
        q.execute();
        while (q.next()) {
            TScheduleRow r;
            r.KLUCZ = intOf(q.value("KLUCZ"));
            r.CZAS_ROZPOCZECIA = WallTimeOf(q.value("CZAS_ROZPOCZECIA"));
            r.CYKL = intOf(q.value("CYKL"));
            r.CZESTOTLIWOSC = intOf(q.value("CZESTOTLIWOSC"));
            r.TWORCA = q.text("TWORCA");
            r.STATUS = intOf(q.value("STATUS"));
            r.TYP = intOf(q.value("TYP"));
            r.TYPNull = q.value("TYP").isNull();
            if (q.fieldIndex("CZAS_ZMIANY") >= 0)
                r.CZAS_ZMIANY = q.value("CZAS_ZMIANY").toDateTime();
            IBDSScheduler.push_back(r);
        }
    }
    if (fLogSchedule) {
        db::Query q(tr, sql);
        q.execute();
        LogMessage(DataSetToText(q));
    }
}

void TScheduler::GetTodayTaskList()
{
    if (AppSettings().InAutoUpdateProcess()) {
        LogMessage(QStringLiteral("Odświeżenie listy zadań przerwane - obecnie jest wykonywana aktualizacja danych"));
        return;
    }
    const QDateTime today = Now();
    if (m_listDay.isValid() && today.date() > m_listDay)
        ReportPairsNotRun(QStringLiteral("nie rozpoczęło się do końca tego dnia"));
    // a tick closes the connection at its end, and a service that took the schedule over reads it
    // before anything else opened it
    if (!UsersDatabase().Connected())
        ConnectUsersDatabase();
    Open();
    cdsActiveTasks.clear();
    CurrentTaskIndex = -1;
    m_listDay = today.date();
    for (const TScheduleRow& r : IBDSScheduler) {
        fStatus = r.STATUS;
        // removal does not wait for a due day: a deleted or changed row must stop firing at once
        if (r.STATUS < 0) {
            RemoveDeletedTask(r);
            continue;
        }
        if (RefuseBadRow(r, today) || !::IsDueToday(r.CZAS_ROZPOCZECIA, r.CYKL, r.CZESTOTLIWOSC, today)) {
            if (r.STATUS >= 10 && WinTasks) {
                FMainTaskId = r.KLUCZ;
                fCzas_zmiany = r.CZAS_ZMIANY;
                if (!WinTasks->IsWinTaskRegistered(*this))
                    WinTasks->DeleteWinTasks(*this);
            }
            continue;
        }
        if (r.STATUS >= 10)
            AddWindowsTaskPositions(r, today);
        else
            AddTaskPositions(r, today);
    }
}

QString ScheduleRowProblem(const TScheduleRow& r)
{
    QStringList problems;
    if (r.TYPNull)
        problems << QStringLiteral("brak modelu synchronizacji (TYP pusty)");
    else if (r.TYP <= 0 || (r.TYP & ~7) != 0)
        problems << QStringLiteral("nieznany model synchronizacji (TYP %1, dozwolone 1, 2, 4 i ich sumy)").arg(r.TYP);
    if (!IsKnownCycle(r.CYKL))
        problems << QStringLiteral("nieznany cykl (CYKL %1, dozwolone 0, 1, 2)").arg(r.CYKL);
    if (!r.CZAS_ROZPOCZECIA.isValid())
        problems << QStringLiteral("brak czasu rozpoczęcia (CZAS_ROZPOCZECIA pusty)");
    return problems.join(QStringLiteral(", "));
}

bool TScheduler::RefuseBadRow(const TScheduleRow& r, const QDateTime& today)
{
    const QString problem = ScheduleRowProblem(r);
    if (problem.isEmpty())
        return false;
    // a row that can be dated is named only on its days; one that cannot, every day
    const bool dated = r.CZAS_ROZPOCZECIA.isValid() && IsKnownCycle(r.CYKL);
    if (dated && !::IsDueToday(r.CZAS_ROZPOCZECIA, r.CYKL, r.CZESTOTLIWOSC, today))
        return true;
    if (m_refusedOn != today.date()) {
        m_refusedOn = today.date();
        m_refusedRows.clear();
    }
    const QString text = QStringLiteral("Zadanie harmonogramu %1 nie zostanie wykonane: %2").arg(r.KLUCZ).arg(problem);
    if (!m_refusedRows.contains(text)) {
        m_refusedRows.insert(text);
        LogError(text);
    }
    return true;
}

void TScheduler::AddTaskPositions(const TScheduleRow& r, const QDateTime& today)
{
    db::Transaction& tr = UsersDatabase().Transaction();
    db::Query positions(tr, QStringLiteral("select * from SYN_HARMONOGRAM_POZYCJE where ZADANIE = :ID_ZADANIA"));
    positions.setParam(QStringLiteral("ID_ZADANIA"), r.KLUCZ);
    positions.execute();
    while (positions.next()) {
        const int positionKey = intOf(positions.value("KLUCZ"));
        const int taxPayer = intOf(positions.value("PODATNIK"));
        db::Query runs(
            tr, QStringLiteral("select * from SYN_HARMONOGRAM_LOGI where\n"
                               " cast(ROZPOCZECIE_ZADANIA as DATE) = :DATA_ZADANIA AND ID_ZADANIA = :ID_ZADANIA\n"
                               " AND ID_PODATNIKA = :ID_PODATNIKA "));
        runs.setParam(QStringLiteral("DATA_ZADANIA"), today.date());
        runs.setParam(QStringLiteral("ID_ZADANIA"), positionKey);
        runs.setParam(QStringLiteral("ID_PODATNIKA"), taxPayer);
        runs.execute();
        const QDateTime due = ::NextStartTime(r.CZAS_ROZPOCZECIA, r.CYKL, r.CZESTOTLIWOSC, today);
        // any success of today's occurrence leaves the pair out; otherwise its lowest failed row is
        // rewritten. A run of the service that began before the occurrence's moment was the late
        // run of an earlier one, which went on past midnight: not today's.
        bool succeeded = false;
        int failedKey = -1;
        while (runs.next()) {
            if (r.STATUS < 10 && LocalMomentOf(WallTimeOf(runs.value("ROZPOCZECIE_ZADANIA"))) < due)
                continue;
            const int key = intOf(runs.value("KLUCZ"));
            if (intOf(runs.value("STATUS_WYKONANIA")) != 0)
                succeeded = true;
            else if (failedKey < 0 || key < failedKey)
                failedKey = key;
        }
        if (succeeded)
            continue;
        TActiveTask t;
        t.CzasAktywacji = due;
        t.IdGlownegoZadania = r.KLUCZ;
        t.CzasZmianyGlownegoZadania = r.CZAS_ZMIANY;
        t.IdZadania = positionKey;
        t.IdPodatnika = taxPayer;
        t.IdLoga = failedKey;
        t.Wykonane = 0;
        t.CzasRozpoczecia = LocalMomentOf(r.CZAS_ROZPOCZECIA);
        t.Cykl = r.CYKL;
        t.Czestotliwosc = r.CZESTOTLIWOSC;
        t.Status = r.STATUS;
        t.Typ = r.TYP;
        t.Tworca = r.TWORCA.left(100);
        cdsActiveTasks.push_back(t);
    }
}

void TScheduler::AddWindowsTaskPositions(const TScheduleRow& r, const QDateTime& today)
{
    FMainTaskId = r.KLUCZ;
    fCzas_zmiany = r.CZAS_ZMIANY;
    if (WinTasks) {
        if (WinTasks->IsWinTaskRegistered(*this))
            return;
        WinTasks->DeleteWinTasks(*this);
    }
    AddTaskPositions(r, today);
}

void TScheduler::RemoveDeletedTask(const TScheduleRow& r)
{
    FMainTaskId = r.KLUCZ;
    fCzas_zmiany = r.CZAS_ZMIANY;
    if (WinTasks)
        WinTasks->DeleteWinTasks(*this);
    db::Transaction& tr = UsersDatabase().Transaction();
    bool anyLeft = false;
    {
        db::Query q(tr, QStringLiteral("Select * from SYN_WINTASK\nwhere ID_ZADANIA=:ID_ZADANIA"));
        q.setParam(QStringLiteral("ID_ZADANIA"), FMainTaskId);
        q.execute();
        anyLeft = q.next();
    }
    if (anyLeft)
        return;
    InUsersTransaction(
        UsersDatabase().Transaction(), db::End::ForGood,
        [&](db::Transaction& users) {
            db::Query del(users, QStringLiteral("Delete from SYN_HARMONOGRAM\nwhere KLUCZ=:KLUCZ"));
            del.setParam(QStringLiteral("KLUCZ"), FMainTaskId);
            del.execute();
        },
        LogUsersFailure);
}

void TScheduler::ExecuteTaskList()
{
    if (cdsActiveTasks.empty() || AppSettings().InAutoUpdateProcess())
        return;
    bool stopped = false;
    for (size_t i = 0; i < cdsActiveTasks.size(); ++i) {
        TActiveTask& t = cdsActiveTasks[i];
        if (t.Wykonane != 0)
            continue;
        // the moment the walk reaches the pair: one that fell due while the pairs before it ran is
        // due now
        const QDateTime reached = Now();
        // after its list's day a pair that never began (it waited for the pairs before it, or for
        // the next tick) runs once, for the day it was due; one that failed waits for its next day
        const bool late = m_listDay.isValid() && reached.date() > m_listDay;
        if (late && t.Begun)
            continue;
        if (t.CzasAktywacji > reached && t.Status < 10)
            continue;
        if (fStopRequested && fStopRequested()) {
            stopped = true;
            break;
        }
        if (fMayRunTask && !fMayRunTask())
            break;
        if (!UsersDatabase().Connected())
            ConnectUsersDatabase();
        CurrentTaskIndex = int(i);
        FMainTaskId = t.IdGlownegoZadania;
        fCzas_zmiany = t.CzasZmianyGlownegoZadania;
        FCurrID = t.IdZadania;
        fTaxPayerId = t.IdPodatnika;
        // a failed row of the day it was due stays that day's: the late run gets a row of its own
        fLogId = late ? -1 : t.IdLoga;
        fCzas_rozpoczecia = t.CzasRozpoczecia;
        fCykl = t.Cykl;
        fCzestotliwosc = t.Czestotliwosc;
        fFlaga = t.Typ;
        fTworca = t.Tworca;
        t.Begun = true;
        // told of the task's end in every case
        struct UnderWay {
            const std::function<void(bool)>& tell;
            explicit UnderWay(const std::function<void(bool)>& f) : tell(f)
            {
                if (tell)
                    tell(true);
            }
            ~UnderWay()
            {
                if (tell)
                    tell(false);
            }
        } underWay(fTaskUnderWay);
        ExecuteTask(t.Status < 10 ? emInternal : emWintask);
    }
    // no later walk or list of this service runs them
    if (stopped && m_listDay.isValid() && Now().date() > m_listDay)
        ReportPairsNotRun(QStringLiteral("usługa zatrzymana przed jego rozpoczęciem"));
}

void TScheduler::ReportPairsNotRun(const QString& reason)
{
    for (const TActiveTask& t : cdsActiveTasks)
        if (t.Wykonane == 0 && !t.Begun)
            LogError(QStringLiteral("Zadanie harmonogramu %1 (podatnik %2) z terminem %3 nie zostało wykonane: %4")
                         .arg(t.IdGlownegoZadania)
                         .arg(t.IdPodatnika)
                         .arg(t.CzasAktywacji.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), reason));
    std::erase_if(cdsActiveTasks, [](const TActiveTask& t) { return t.Wykonane == 0 && !t.Begun; });
    CurrentTaskIndex = -1;
}

void TScheduler::AddEmptyTask()
{
    cdsActiveTasks.push_back(TActiveTask{});
    CurrentTaskIndex = int(cdsActiveTasks.size()) - 1;
}

void TScheduler::Tworca_GetForTask()
{
    db::Query q(UsersDatabase().Transaction(), QStringLiteral("Select h.tworca\nfrom SYN_HARMONOGRAM h\n"
                                                              "join SYN_HARMONOGRAM_POZYCJE p on p.zadanie=h.klucz\n"
                                                              "where p.KLUCZ=:ID"));
    q.setParam(QStringLiteral("ID"), FCurrID);
    q.execute();
    if (q.next())
        fTworca = q.value(0).toString();
}

void TScheduler::LogModelLines(TSyncMode mode)
{
    if (fPolicy == TExecutePolicy::epService) {
        // the service names the direction only, and B2B-2-ERP not at all
        if (mode == smErp2B2B)
            LogMessage(QStringLiteral("Przygotowanie do wysłania danych w modelu ERP-2-B2B"));
        else if (mode != smB2B2Erp)
            LogMessage(QStringLiteral("Przygotowanie do wysłania danych w modelu B2B-2-B2B"));
        return;
    }
    switch (mode) {
    case smB2B2Erp:
        LogMessage(QStringLiteral("Przygotowanie do wysłania danych w modelu B2B-2-ERP"));
        break;
    case smErp2B2B:
        LogMessage(QStringLiteral("Przygotowanie do wysłania danych w modelu ERP-2-B2B"));
        break;
    case smB2B2B2BAddMissing:
        LogMessage(QStringLiteral("Przygotowanie do wysłania danych w modelu B2B-2-B2B"));
        LogMessage(
            QStringLiteral("# przyrostowa synchronizacja - dodaje tylko te dane, których nie ma w bazie docelowej "));
        break;
    case smB2B2B2BAddUpdate:
        LogMessage(QStringLiteral("Przygotowanie do wysłania danych w modelu B2B-2-B2B : "));
        LogMessage(
            QStringLiteral("# przyrostowa synchronizacja - dodaje i aktualizuje dane dodane i już istniejące w bazie "
                           "docelowej  "));
        break;
    case smB2B2B2BFull:
        LogMessage(QStringLiteral("Przygotowanie do wysłania danych w modelu B2B-2-B2B"));
        break;
    }
}

void TScheduler::RunModel(TSyncMode mode, bool& done)
{
    TSyncRoutines& work = SyncRoutines();
    RaiseIfRunStopRequested();
    LogModelLines(mode);
    // held until the direction's work has ended
    std::unique_ptr<TSyncLock> lock;
    switch (mode) {
    case smB2B2Erp:
        ConnectB2B2ErpErpDatabase();
        RaiseIfRunStopRequested();
        lock = std::make_unique<TSyncLock>(QStringLiteral("B2B-2-ERP"), ErpDatabase(), UsersDatabase());
        routine(work.LoadUnitMaps, "LoadUnitMaps")();
        done = routine(work.RunB2B2ErpImport, "RunB2B2ErpImport")();
        if (SynOptionOn(SynOption::SyncKm))
            routine(work.SyncInitialSalePrices, "SyncInitialSalePrices")(0);
        break;
    case smErp2B2B:
        ConnectErp2B2BErpDatabase();
        ConnectErp2B2BB2BDatabase();
        RaiseIfRunStopRequested();
        lock = std::make_unique<TSyncLock>(QStringLiteral("ERP-2-B2B"), B2BDatabase(), UsersDatabase(), &ErpDatabase());
        routine(work.SyncDocumentImages, "SyncDocumentImages")();
        done = true;
        break;
    case smB2B2B2BAddMissing:
    case smB2B2B2BAddUpdate:
    case smB2B2B2BFull:
        ConnectSrcDatabase();
        ConnectDestDatabase();
        RaiseIfRunStopRequested();
        // one lock for the three modes and for the service's copy: they write the same tables
        lock =
            std::make_unique<TSyncLock>(QStringLiteral("B2B-2-B2B"), DestDatabase(), UsersDatabase(), &SrcDatabase());
        routine(work.RunB2B2B2BSync, "RunB2B2B2BSync")(mode);
        done = true;
        break;
    }
}

void TScheduler::RunTypeBits(int bits, bool stopOnError, bool& done)
{
    const std::pair<int, TSyncMode> directions[] = {
        {1, smB2B2Erp},
        {2, smErp2B2B},
        {4, B2B2B2BModeFromOption(GetSynServiceSettings(SynOption::BbFull))},
    };
    bool all = (bits & 7) != 0;
    bool any = false;
    // stopping at an error, the task counts as done once one direction was: a pair that is done
    // is not run again that day, so a finished direction is never repeated for a failed later one
    auto result = [&] { return stopOnError ? any : all; };
    done = false;
    for (const auto& [bit, mode] : directions) {
        if (!(bits & bit))
            continue;
        bool one = false;
        try {
            RunModel(mode, one);
        } catch (const std::exception& e) {
            all = all && one;
            any = any || one;
            NoteInterruption(e);
            // a stop ends the directions still to come as well
            if (stopOnError || RunStopRequested()) {
                done = result();
                throw;
            }
            LogError(e);
            continue;
        }
        all = all && one;
        any = any || one;
    }
    done = result();
}

bool TScheduler::ExecuteTask(TExecuteMethod aExecuteMethod)
{
    // the run is dated when it began, so one that ends after midnight is the day's it began on
    const QDateTime started = Now();
    winTaskList.clear();
    fInterrupted = false;
    ClearRowsHeld();
    const bool service = fPolicy == TExecutePolicy::epService;
    bool done = false;
    try {
        whileBusy([&] {
            // the program only records a scheduled-task pair; the service makes its task
            if (aExecuteMethod == emInternal || service) {
                try {
                    if (aExecuteMethod == emWintask) {
                        if (!WinTasks)
                            throw ESynError(QStringLiteral("Brak obsługi zadań harmonogramu systemu"));
                        WinTasks->CreateWinTask(*this, fWinTaskProgram,
                                                {QStringLiteral("--typ"), QString::number(fFlaga)});
                        done = true; // also when the registration said no
                    } else if (service) {
                        RunTypeBits(fFlaga, true, done);
                    } else if (fTypeBits) {
                        RunTypeBits(*fTypeBits, false, done);
                    } else {
                        RunModel(FlagaToSyncMode(fFlaga), done);
                    }
                } catch (const std::exception& e) {
                    NoteInterruption(e);
                    LogError(e);
                }
                LogAndGoOn([&] {
                    TActiveTask* t = CurrentTask();
                    // a task whose row could not be written is gone again: not done
                    if (t && t->Status >= 10 && WinTasks && !WinTasks->SaveWinTasks(*this))
                        done = false;
                    if (done && t)
                        t->Wykonane = 1;
                });
            }
            // rows another transaction kept from the run are written by the next one
            if (RowsHeld()) {
                done = false;
                fInterrupted = true;
            }
            WriteResultRow(done, started);
        });
    } catch (...) {
        if (service)
            CloseTaskDatabases();
        throw;
    }
    if (service)
        CloseTaskDatabases();
    return done;
}

void TScheduler::NoteInterruption(const std::exception& e)
{
    if (dynamic_cast<const DbSynTools::EConnectionLost*>(&e) || dynamic_cast<const ESyncBusy*>(&e) ||
        dynamic_cast<const ERunCutShort*>(&e) || DbSynTools::IsConnectionLost(e))
        fInterrupted = true;
}

void TScheduler::WriteResultRow(bool done, const QDateTime& started)
{
    fResultRowError.clear();
    // a stop that comes while the row is written leaves the row's connection alone
    UsersDatabase().Database().setKeptOnAbort(true);
    struct TKeptUntilWritten {
        ~TKeptUntilWritten() { UsersDatabase().Database().setKeptOnAbort(false); }
    } kept;
    // The schedule must see the run: a users connection found lost, or ended by a stop, is opened
    // again, once.
    for (bool again = true;;) {
        bool failed = false;
        bool lost = false;
        bool stopped = false;
        QString failure;
        InUsersTransaction(
            UsersDatabase().Transaction(), db::End::ForGood,
            [&](db::Transaction& users) {
                db::Query q(
                    users, QStringLiteral("UPDATE OR INSERT INTO SYN_HARMONOGRAM_LOGI \n"
                                          " (KLUCZ, ROZPOCZECIE_ZADANIA, ID_ZADANIA, ID_PODATNIKA, STATUS_WYKONANIA) \n"
                                          " VALUES \n"
                                          " (:KLUCZ ,:CZAS, :ZADANIE, :PODATNIK, :WYNIK ) \n"
                                          " MATCHING (KLUCZ)"));
                q.setParam(QStringLiteral("KLUCZ"), fLogId);
                q.setParam(QStringLiteral("CZAS"), started);
                q.setParam(QStringLiteral("ZADANIE"), FCurrID);
                q.setParam(QStringLiteral("PODATNIK"), fTaxPayerId);
                q.setParam(QStringLiteral("WYNIK"), BoolToInt(done));
                q.execute();
            },
            [&](const std::exception& e) {
                failed = true;
                // the server's words, without the statement
                const auto* dbError = dynamic_cast<const db::Error*>(&e);
                failure = (dbError ? dbError->message() : ErrorText(e)).trimmed();
                lost =
                    DbSynTools::IsConnectionLost(e, UsersDatabase().Database()) || UsersDatabase().Database().isLost();
                stopped = dynamic_cast<const EStopRequested*>(&e) != nullptr;
            });
        if (!failed)
            return;
        if (again && (lost || stopped)) {
            again = false;
            try {
                ConnectUsersDatabase();
                continue;
            } catch (const EConnectError& e) {
                failure = e.message().trimmed();
            }
        }
        fResultRowError = failure;
        LogError(QStringLiteral("Nie zapisano wyniku synchronizacji w SYN_HARMONOGRAM_LOGI : ") + fResultRowError);
        return;
    }
}
