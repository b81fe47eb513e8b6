// The console's data module: its two connections to the user database with their transactions,
// the key lookups and the table components through which the configurable interface knows its
// tables.
#pragma once

#include "common/DBFunctions.h"
#include "common/GUI_TABLES.h"
#include "common/uTypes.h"
#include "console/core/schedule/Scheduler.h"
#include "db/Firebird.h"
#include "platform/ErpSession.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// The users connection was lost and could not be opened again. The user has been told, once, with
// the server's reason; whoever catches this shows it no more.
class EUsersConnectionDown : public db::EConnectionLost {
public:
    using db::EConnectionLost::EConnectionLost;
};

// A table of the user database as the console's forms know it: its name, its column
// definitions (from the catalogue, known before any connection) and its transaction.
struct TTableComponent {
    QString TableName;
    const TTableDef* Def = nullptr; // none: only the name is known
    db::Transaction* Transaction = nullptr;
    // of a detail table: its column that holds the master's key, and that key's column in the master
    QString IndexFieldNames;
    QString MasterFields;
};

class TDM {
public:
    // Becomes Core().DM when there is none.
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // the connection of start-up and of the first-run dialog, and its main transaction
    db::Attachment IBDatabase;
    db::Transaction IBTransaction{IBDatabase, false, db::Transaction::Start::AtFirstStatement};
    // the connection of the console's own tables and of UZYTKOWNICY
    db::Attachment IBDBDurazovaA;
    db::Transaction IBTransactionUsers{IBDBDurazovaA, false, db::Transaction::Start::AtFirstStatement};

    TTableComponent T_GUI_MENU;
    TTableComponent T_GUI_MENU_SCHEMAT;
    TTableComponent T_GUI_SCHEMAT;
    TTableComponent T_USER_GUI;
    TTableComponent T_APP_IMAGE;
    TTableComponent T_POPUP_ACTION_SCHEMAT;
    TTableComponent T_POPUP_GUI;
    TTableComponent T_POPUP_ACTION_USER;
    TTableComponent T_BTN_UZYTKOWNIK;
    TTableComponent T_FORM_UZYTKOWNIK;
    TTableComponent T_FORM_MAIN_ACTION;
    TTableComponent T_VIEWER_GUI_UZYTKOWNIK;

    // Closes IBDatabase (its transaction rolled back) and opens it on FullPathToUsers with the
    // settings' administrator login. Errors are raised.
    void ConnectIBDatabase();
    // The same for IBDBDurazovaA; after connecting, with UpdateTable set, UpdateUsersDatabase.
    // From then on the console keeps it open: see InUsersConnection.
    void ConnectIBDBDurazovaA();

    // Runs Work, which uses IBDBDurazovaA, so that a lost connection does not strand the console:
    // one known to be lost is opened again first (with the login of the settings, as at the
    // start); when Work fails with a database error and the connection then proves lost, it is
    // opened again and Work run once more. When it cannot be opened again the user is told once,
    // with the server's reason, the schedule list is emptied (its rows are no longer current),
    // and EUsersConnectionDown is raised at once by every use until control returns to the event
    // loop. After a reopen the schedule list, when open, is read again as soon as the event loop
    // runs. Nothing of this before the first ConnectIBDBDurazovaA.
    void InUsersConnection(const std::function<void()>& Work);
    // The reopen of a connection known to be lost, without running anything; as above.
    void KeepUsersConnection();
    // Asks the server whether IBDBDurazovaA still answers, through InUsersConnection: for an
    // action that reads much and cannot be repeated as a whole.
    void CheckUsersConnection();

    // The interface tables that the database of IBDBDurazovaA lacks, in the order "-u" creates
    // them; read in a read-only transaction of its own. Errors are raised.
    QStringList MissingInterfaceTables();

    // Opens IBDBDurazovaA afresh (a connection failure is raised) and checks the login against
    // UZYTKOWNICY; sets Kod_uzytkownika on success. A failed check is logged silently.
    bool Login(const QString& UserName, const QString& Password);
    // Single sign-on: the user logged in to the ERP program on this desktop. Needs IBDBDurazovaA
    // open (Login opens it). Sets UserName, Password (as stored) and Kod_uzytkownika; every
    // failure gives false, logged silently.
    bool LoginFromDurazova();
    // where the ERP program is asked
    platform::TErpLink ErpLink;

    // The largest KLUCZ of the table (0 for an empty one), always on IBDBDurazovaA.
    int GetLastIndex(const QString& TableName, TDatabaseKind Kind);
    // The largest value of the column, on the transaction's database.
    int GetLastIndex(const QString& Column, const QString& TableName, db::Transaction& Database);

    // The schedule (SYN_HARMONOGRAM where STATUS >= 0, by CZAS_ROZPOCZECIA) in memory, with its
    // calculated HARMONOGRAM and NASTEPNE_URUCHOMIENIE; the main window's list shows it.
    TLocalTable IBDSScheduler = NewSchedulerTable();
    TTaskFilter taskFilter = tfAllTask;
    // today's due task-and-tax-payer pairs; only a scheduler host fills it
    TLocalTable cdsActiveTasks = NewActiveTaskTable();
    // asked by CanDelete; none set: deleting is allowed
    std::function<bool()> OnBeforeDelete;
    TDMTimer TimerExecuteTask{60000, false, [this] { TimerExecuteTaskTimer(); }};
    TDMTimer TimerRefreshSheduler{900000, true, [this] { TimerRefreshShedulerTimer(); }};

    // Every row, filter off: the list is read again with its controls disabled and the cursor
    // goes back to the row it was on when that still exists. A failed read is raised.
    TLocalTable& GetAllTask();
    // GetAllTask, then only the rows whose next run falls on today.
    TLocalTable& GetTodayTasks();
    // The list read again under the filter it has: GetTodayTasks or GetAllTask.
    TLocalTable& GetTasksAgain();
    // One tax-payer row of a task; the caller owns the transaction.
    void AppendSchedPos(int TaskID, int TaxPayerID);
    // Asks CanDelete, then deletes the task (a Windows-task row, STATUS 10 and up, is marked
    // STATUS -1 for the service instead) and its tax-payer rows in one transaction, and drops it
    // from the list. False when refused, not in the list, or on a database error (rolled back,
    // nothing shown).
    bool DeleteTask(int TaskID);
    bool CanDelete();
    // Rebuilds cdsActiveTasks from today's tasks and arms the timers; nothing while an automatic
    // update runs. The refresh timer is re-armed also when a read fails, which is raised.
    void StartScheduler();
    // The timers' ticks: the refresh runs StartScheduler (an error is shown); the execute tick
    // starts nothing.
    void TimerExecuteTaskTimer();
    void TimerRefreshShedulerTimer();
    // Server mode, decided once when the main window is made: with the settings' StartScheduler
    // ("-h") set and this computer the console scheduler host (ServiceStatus 3), StartScheduler
    // and "DURAZOVA.SYN-Serwer"; else both timers off and "DURAZOVA.SYN". The result is the
    // application's title. A "-h" start has no login: IBDBDurazovaA is connected here first when
    // it is not. Connection and read failures are raised.
    QString StartServerMode();

private:
    void OpenScheduler();
    void EndLoginReads();
    static void Reconnect(db::Attachment& Database, db::Transaction& Transaction);
    void ReopenUsersConnection();
    // known lost, or found lost by a question to the server
    bool UsersConnectionLost();
    void ReadSchedulerAgain();

    // IBDBDurazovaA has been opened: it is to stay open
    bool m_usersKept = false;
    // why it could not be opened again; kept until control returns to the event loop
    QString m_usersDown;
    QTimer m_usersDownEnds;
    QTimer m_schedulerReread;
};

// The data module; raises when there is none.
TDM& DataModule();
// Work on the data module's user-database transaction, run through TDM::InUsersConnection: work
// that finds the connection lost runs once more on a connection opened again, so it must be
// repeatable (a read that fills its result afresh, a write in one transaction of its own).
// Work's result is returned, its errors raised; so is the lack of a data module.
template <class TWork>
auto WithUsersTransaction(TWork&& Work) -> std::invoke_result_t<TWork&, db::Transaction&>
{
    TDM& dm = DataModule();
    using TResult = std::invoke_result_t<TWork&, db::Transaction&>;
    if constexpr (std::is_void_v<TResult>) {
        dm.InUsersConnection([&] { Work(dm.IBTransactionUsers); });
    } else {
        std::optional<TResult> result;
        dm.InUsersConnection([&] { result.emplace(Work(dm.IBTransactionUsers)); });
        return std::move(*result);
    }
}
// InUsersTransaction with the console's options: on it, ended retaining, a failure traced and not
// shown; false when there is no data module. Run through TDM::InUsersConnection: work that finds
// the connection lost is run once more on a connection opened again.
bool RunInUsersTransaction(const std::function<void(db::Transaction&)>& Work);
bool RunInUsersTransaction(TDM& Dm, const std::function<void(db::Transaction&)>& Work);

// Waits the milliseconds while the event loop runs (timers, clicks, paints go on).
void delay(int Milliseconds);
