// The run-time schedule: today's task and tax-payer pairs read from the schedule tables, the walk
// over the due ones, and the execution of one pair with its result row.
#pragma once

#include "common/ScheduleTime.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/base/SyncMode.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One pair of today's list (cdsActiveTasks).
struct TActiveTask {
    QDateTime CzasAktywacji;
    int IdGlownegoZadania = 0;
    QDateTime CzasZmianyGlownegoZadania;
    int IdZadania = 0;
    int IdPodatnika = 0;
    int IdLoga = -1;
    QDateTime CzasRozpoczecia;
    int Cykl = 0;
    int Czestotliwosc = 0;
    QString Tworca;
    int Status = 0;
    int Typ = 0;
    int Wykonane = 0;
    // an attempt of this list's pair has begun (done or failed)
    bool Begun = false;
};

// One SYN_HARMONOGRAM row as the schedule selection reads it; empty numbers read as 0.
struct TScheduleRow {
    int KLUCZ = 0;
    TWallTime CZAS_ROZPOCZECIA;
    int CYKL = 0;
    int CZESTOTLIWOSC = 0;
    QString TWORCA;
    int STATUS = 0;
    int TYP = 0;
    bool TYPNull = false;
    QDateTime CZAS_ZMIANY;
};

// What keeps the row from running (type bits outside the directions 1, 2 and 4, a cycle unit
// out of range, no first start), in the day log's words; empty for a row that can run.
QString ScheduleRowProblem(const TScheduleRow& r);

class TScheduler;

// The scheduled-task bookkeeping of a schedule row on this computer.
class TWinTaskBookkeeping {
public:
    virtual ~TWinTaskBookkeeping() = default;
    // this computer already holds a scheduled task for this version of the row (FMainTaskId, fCzas_zmiany)
    virtual bool IsWinTaskRegistered(TScheduler& s) = 0;
    // removes this computer's tasks of older versions of the row and their SYN_WINTASK rows
    virtual void DeleteWinTasks(TScheduler& s) = 0;
    // records the tasks made by the current execution (winTaskList); false when they could not be
    // recorded, in which case the tasks are removed again
    virtual bool SaveWinTasks(TScheduler& s) = 0;
    // a scheduled task of the current pair that starts program with arguments; its name goes to
    // winTaskList; errors are raised
    virtual bool CreateWinTask(TScheduler& s, const QString& program, const QStringList& arguments) = 0;
};

// Who runs a pair: the synchronisation program and the service differ only here.
enum class TExecutePolicy {
    // the command line's model, or with "--typ N" each direction of the bits on its own
    epProgram,
    // the type bits in order, an error stops the rest and the pair is done when one direction
    // was; a scheduled-task row gets its task; the databases a pair opened are committed and
    // closed when it ends
    epService,
};

// The work of each direction; each routine raises on failure.
struct TSyncRoutines {
    std::function<void()> LoadUnitMaps;
    // false: the import logged why it could not be completed, and the run is not done
    std::function<bool()> RunB2B2ErpImport;
    std::function<void(int)> SyncInitialSalePrices;
    std::function<void()> SyncDocumentImages;
    std::function<void(TSyncMode)> RunB2B2B2BSync;
};
// The table the scheduler runs: each program hands in its own at its start, so that the run
// never depends on the directions.
TSyncRoutines& SyncRoutines();

class TScheduler {
public:
    TScheduler();

    bool FEditMode = false;
    QDateTime fCzas_rozpoczecia;
    int fCykl = 0;
    int fFlaga = 0;
    int fCzestotliwosc = 0;
    QString fTworca;
    int fStatus = 0;
    int fTaxPayerId = 0;
    QDateTime fCzas_zmiany;
    int FCurrID = 0;
    int FMainTaskId = 0;
    int fLogId = -1;
    // set for a run started with "--typ N": the directions of the type bits N
    std::optional<int> fTypeBits;
    bool fInterrupted = false;
    void NoteInterruption(const std::exception& e);
    // the schedule selection is written to the day log when it is opened
    bool fLogSchedule = true;
    TExecutePolicy fPolicy = TExecutePolicy::epProgram;
    // the program a scheduled task starts (service policy)
    QString fWinTaskProgram;
    // asked between two pairs of the walk; true ends the walk
    std::function<bool()> fStopRequested;
    // asked before each pair of the walk runs; false ends the walk (the service's lock is gone)
    std::function<bool()> fMayRunTask;
    // told when a pair's task begins (true) and ends (false)
    std::function<void(bool)> fTaskUnderWay;

    std::vector<TScheduleRow> IBDSScheduler;
    std::vector<TActiveTask> cdsActiveTasks;
    int CurrentTaskIndex = -1;
    QStringList winTaskList;
    TWinTaskBookkeeping* WinTasks = nullptr;

    void Open();
    // Opens the user database when it is closed. The pairs of a list of an earlier day that never
    // began are named in the day log before the list is replaced.
    void GetTodayTaskList();
    // Each pair is judged when the walk reaches it. Past the list's day a pair that was due and
    // never began still runs, once, with a result row of its own; a failed one waits for its next
    // occurrence.
    void ExecuteTaskList();
    void AddEmptyTask();
    void Tworca_GetForTask();
    // the work of the current pair and its result row; returns the row's result
    bool ExecuteTask(TExecuteMethod aExecuteMethod);
    // the last ExecuteTask was ended by a connection that could not be reopened or by another run
    // holding its target: the program's exit code says so
    bool RunInterrupted() const { return fInterrupted; }
    // why the last result row could not be written; empty when it was
    QString fResultRowError;
    TActiveTask* CurrentTask();

    // of the schedule row r, at the present moment
    QDateTime NextStartTime(const TScheduleRow& r) const;
    bool IsDueToday(const TScheduleRow& r) const;

private:
    // a row that cannot run gets its ERROR line once a day, and no pair
    bool RefuseBadRow(const TScheduleRow& r, const QDateTime& today);
    void AddTaskPositions(const TScheduleRow& r, const QDateTime& today);
    void AddWindowsTaskPositions(const TScheduleRow& r, const QDateTime& today);
    void RemoveDeletedTask(const TScheduleRow& r);
    // one model: its log lines, connectors and work; done is set when the main work returned
    void RunModel(TSyncMode mode, bool& done);
    void LogModelLines(TSyncMode mode);
    // the directions of the type bits 1, 2, 4 in this order; done when every one of them was done,
    // or, stopping at an error, when any one was
    void RunTypeBits(int bits, bool stopOnError, bool& done);
    // the row of the run that began at started, which dates it
    void WriteResultRow(bool done, const QDateTime& started);
    // an ERROR line for each pair of a list of an earlier day that never began, which then leaves
    // the list
    void ReportPairsNotRun(const QString& reason);

    QDate m_refusedOn;
    // the day whose pairs the list holds
    QDate m_listDay;
    QSet<QString> m_refusedRows;
};

// The scheduler of the process.
TScheduler& Scheduler();
