// The console's reading of the schedule: the in-memory schedule list with its calculated
// columns and display texts, the table of today's due task-and-tax-payer pairs, and the data
// module's timers. The data module's schedule routines (TDM::GetAllTask, DeleteTask,
// StartScheduler, ...) are declared in LogicEngine.h.
#pragma once

#include "common/LocalTable.h"
#include "common/LocalTableModel.h"
#include "common/ScheduleTime.h"

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

class TDM;

// The unit word of a cycle count: "dzień"/"dni", "tydz."/"tyg.", "mies."; empty for any other
// cycle (TCycle values).
QString GetCycleCaption(int Cycle, int Count);

// The next run of a schedule row as the console reads it: the first start on the row's cycle
// strictly after Now, the time of day of the start kept (in a daylight-saving gap, the first
// moment after it, as the service runs it); the start itself for a cycle shorter
// than a day. CYKL and CZESTOTLIWOSC read NULL as 0. Invalid (no run) when Start is invalid, or
// when the cycle is so long that its next occurrence lies beyond any stored date.
QDateTime ConsoleNextRun(const TWallTime& Start, const QVariant& Cykl, const QVariant& Czestotliwosc,
                         const QDateTime& Now);

// A start that counts as none: NULL, or the zero of the old date arithmetic (1899-12-30 00:00).
bool IsEmptyStart(const QVariant& Start);

// The stored columns of SYN_HARMONOGRAM, then the calculated HARMONOGRAM and
// NASTEPNE_URUCHOMIENIE; date-times are QDateTime, NULL stays a null QVariant.
QList<TLocalColumn> SchedulerColumns();
// A closed schedule list with those columns.
TLocalTable NewSchedulerTable();
// Fills HARMONOGRAM and NASTEPNE_URUCHOMIENIE of the table's row (0-based, of the rows shown)
// from its stored columns and the moment given; a row with an empty start gets neither.
void SchedulerCalcFields(TLocalTable& Table, int Row, const QDateTime& Now);

// How the list presents a column: label, display width in characters, shown or not.
struct TSchedulerField {
    QString Name;
    QString DisplayLabel;
    int DisplayWidth = 0;
    bool Visible = true;
};
QList<TSchedulerField> SchedulerFields();

// The display text of a cell of the list: STATUS empty below 10 and "Zadanie Windows" from 10;
// NASTEPNE_URUCHOMIENIE "Zadanie zakończone" once past (when the row has a schedule text),
// "Zadanie wykonane" for STATUS 20 and above, else the date-time; other columns their value,
// date-times as yyyy-MM-dd HH:mm:ss.
QString SchedulerDisplayText(const TLocalTable& Table, int Row, const QString& Column, const QDateTime& Now);

// The list as a grid shows it: the display texts above for Qt::DisplayRole (read at Now()), the
// stored values for Qt::EditRole; headers are the columns' labels.
class TSchedulerModel : public TLocalTableModel {
public:
    using TLocalTableModel::TLocalTableModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

// The row of the due-task table: CzasAktywacji, IdZadania, IdPodatnika, IdLoga, Wykonane.
QList<TLocalColumn> ActiveTaskColumns();
// A closed due-task table with those columns.
TLocalTable NewActiveTaskTable();

// A task as its editor saves it; CYKL and CZESTOTLIWOSC are NULL for a task without a cycle.
struct TTaskValues {
    QDateTime Start;
    QVariant Cykl;
    QVariant Czestotliwosc;
    QString Tworca;
    int Status = 0;
    int Typ = 0;
};

// Why the editor must not save the task, as the user is told; empty when it may.
QString TaskValuesProblem(const TTaskValues& Task);

// Saves the task in the data module's users transaction and commits it, keeping the transaction
// open: the row Key when EditMode, else a new row; then the row's position for the editor's tax
// payer when it has none. Returns the row's key; none, with nothing written, when EditMode and
// the row was deleted meanwhile (gone, or marked STATUS -1). On an error the transaction is
// rolled back (kept open) and the error raised; a task with a TaskValuesProblem is refused with
// that text before anything is written. A lost connection is mended as in
// TDM::InUsersConnection.
std::optional<int> SaveScheduledTask(TDM& Dm, const TTaskValues& Task, bool EditMode, int Key);

// A timer of the data module: its interval and state as declared, its tick handler given.
// Tests read interval() and isActive() and call the handler directly instead of waiting.
class TDMTimer : public QTimer {
public:
    TDMTimer(int Interval, bool Enabled, std::function<void()> OnTimer);
};
