/*
 * Reads the non-deleted rows of SYN_HARMONOGRAM into a local table with two computed columns, a
 * text description and the next run moment. It also shows that table through a model, saves and
 * deletes tasks together with their tax-payer positions, and drives two timers. OpenScheduler
 * loads the rows and calcValues fills the computed columns. GetAllTask and GetTodayTasks reload
 * the table and set its filter, and taskFilter records which of the two GetTasksAgain repeats.
 * StartScheduler reloads today's tasks and rebuilds cdsActiveTasks from the positions that have no
 * finished log today; TimerRefreshSheduler calls it again every ten minutes.
 */
#include "console/core/schedule/Scheduler.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/ScheduleTime.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/service/uServiceStatus.h"

#include <optional>
#include <utility>

namespace {

// the one tax payer a task of the editor runs for
constexpr int kTaxPayer = 1337;

// The returning clause yields the new key as a result row, which writeTask reads with next().
const QString kInsertTask =
    QStringLiteral("insert into SYN_HARMONOGRAM\n"
                   "(CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, STATUS, TYP, CZAS_ZMIANY)\n"
                   "values\n"
                   "(:CZAS_ROZPOCZECIA, :CYKL, :CZESTOTLIWOSC, :TWORCA, :STATUS, :TYP, :CZAS_ZMIANY)\n"
                   "returning KLUCZ");
// a row deleted meanwhile (STATUS -1, or gone) is not brought back
const QString kUpdateTask = QStringLiteral(
    "update SYN_HARMONOGRAM set\n"
    "CZAS_ROZPOCZECIA = :CZAS_ROZPOCZECIA, CYKL = :CYKL, CZESTOTLIWOSC = :CZESTOTLIWOSC, TWORCA = :TWORCA,\n"
    "STATUS = :STATUS, TYP = :TYP, CZAS_ZMIANY = :CZAS_ZMIANY\n"
    "where KLUCZ = :KLUCZ and STATUS >= 0");
// Only whether a row exists matters, so one row is enough.
const QString kSelectTaskTaxPayerPos = QStringLiteral(
    "select first 1 KLUCZ from SYN_HARMONOGRAM_POZYCJE\nwhere ZADANIE = :ZADANIE and PODATNIK = :PODATNIK");

// Rows with a negative STATUS are left out, and the rest are ordered by start.
const QString kSchedulerSelect =
    QStringLiteral("select * from SYN_HARMONOGRAM\nwhere status>=0\norder by CZAS_ROZPOCZECIA");
const QString kInsertSchedPos =
    QStringLiteral("insert into SYN_HARMONOGRAM_POZYCJE\n(ZADANIE, PODATNIK)\nvalues\n(:ZADANIE, :PODATNIK)");
const QString kDeleteTask = QStringLiteral("delete from SYN_HARMONOGRAM\nwhere KLUCZ = :OLD_KLUCZ");
// only what the delete changes: the service may have written the other columns meanwhile
const QString kMarkTaskDeleted =
    QStringLiteral("update SYN_HARMONOGRAM set\nSTATUS = :STATUS,\nCZAS_ROZPOCZECIA = :CZAS_ROZPOCZECIA\n"
                   "where KLUCZ = :OLD_KLUCZ");
// Removes every position of the task, whatever the tax payer.
const QString kDeleteSchedPos = QStringLiteral("Delete from SYN_HARMONOGRAM_POZYCJE \nwhere ZADANIE=:ZADANIE");
const QString kSelectSchedPos = QStringLiteral("select * from SYN_HARMONOGRAM_POZYCJE where ZADANIE = :ID_ZADANIA");
// Matches logs on the date part of their start, for one task and tax payer.
const QString kSelectTodayLog =
    QStringLiteral("select * from SYN_HARMONOGRAM_LOGI where\n"
                   " cast(ROZPOCZECIE_ZADANIA as DATE) = :DATA_ZADANIA AND ID_ZADANIA = :ID_ZADANIA\n"
                   " AND ID_PODATNIKA = :ID_PODATNIKA ");

// The format used for every moment shown in the grid.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// days from 0001-01-01 to 9999-12-31: the dates a TIMESTAMP holds
constexpr qint64 kTimestampSpanDays = 3652058;

// The indexes of values in a scheduler row. SchedulerColumns, calcValues, OpenScheduler's rows and
// the direct Value(row, col) reads all rely on this order, and colCount sizes the column list.
enum SchedulerColumn {
    colKLUCZ,
    colTWORCA,
    colTYP,
    colSTATUS,
    colOSTATNI_WYNIK,
    colCZAS_ROZPOCZECIA,
    colCYKL,
    colCZESTOTLIWOSC,
    colCZAS_ZMIANY,
    colHARMONOGRAM,
    colNASTEPNE_URUCHOMIENIE,
    colCount
};

int intOf(const QVariant& v)
{
    // A null value reads as 0.
    return v.isNull() ? 0 : v.toInt();
}

QDateTime dateTimeOf(const QVariant& v)
{
    if (v.isNull())
        return {};
    // db::Timestamp values are converted to QDateTime themselves; any other type goes through
    // QVariant::toDateTime.
    if (v.typeId() == qMetaTypeId<db::Timestamp>())
        return v.value<db::Timestamp>().toDateTime();
    return v.toDateTime();
}

// HARMONOGRAM and NASTEPNE_URUCHOMIENIE of one row's values (in SchedulerColumns' order).
void calcValues(QList<QVariant>& row, const QDateTime& now)
{
    // Both computed columns are cleared first, so a row with an empty start ends with both null.
    row[colHARMONOGRAM] = QVariant();
    row[colNASTEPNE_URUCHOMIENIE] = QVariant();
    if (IsEmptyStart(row.at(colCZAS_ROZPOCZECIA)))
        return;
    // the reading as stored: a start the local clock skips still has its date and time
    const TWallTime start = WallTimeOf(row.at(colCZAS_ROZPOCZECIA));
    const QString date = start.date.toString(QStringLiteral("dd-MM-yyyy"));
    const QString time = start.time.toString(QStringLiteral("HH:mm"));
    const QVariant cykl = row.at(colCYKL);
    const int count = intOf(row.at(colCZESTOTLIWOSC));
    // A row without CYKL describes a single run by its date and time. A cyclic row reads "start
    // time, co count unit, od date", for example "co 2 dni".
    QString text = cykl.isNull() ? QStringLiteral("%1 o %2").arg(date, time)
                                 : QStringLiteral("start %1, co %2 %3, od %4")
                                       .arg(time, QString::number(count), GetCycleCaption(cykl.toInt(), count), date);
    // Status 10 and above marks a Windows task here, in SchedulerDisplayText and in DeleteTask.
    if (intOf(row.at(colSTATUS)) > 9)
        text.prepend(QStringLiteral("Zadanie Windows : "));
    row[colHARMONOGRAM] = text;
    const QDateTime next = ConsoleNextRun(start, cykl, row.at(colCZESTOTLIWOSC), now);
    // When there is no next run, the column stays null.
    if (next.isValid())
        row[colNASTEPNE_URUCHOMIENIE] = next;
}

bool acceptsTask(TTaskFilter filter, const QVariant& nextRun, const QDateTime& now)
{
    // Every filter other than today's accepts every row.
    if (filter != tfTodayTasks)
        return true;
    const QDateTime next = dateTimeOf(nextRun);
    // A null or invalid next run is never today's.
    return next.isValid() && next.date() == now.date();
}

// The views of a table hear of its changes once, when the guard ends.
class ControlsDisabled {
public:
    // Disables the table's controls on construction and enables them again on destruction, so
    // views repaint once and are re-enabled even when an exception is thrown.
    explicit ControlsDisabled(TLocalTable& table) : m_table(table) { m_table.DisableControls(); }
    ~ControlsDisabled() { m_table.EnableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    TLocalTable& m_table;
};

} // namespace

QString GetCycleCaption(int Cycle, int Count)
{
    // Months use one caption whatever the count; an unknown cycle gets an empty caption.
    switch (Cycle) {
    case cyDays:
        return Count == 1 ? QStringLiteral("dzień") : QStringLiteral("dni");
    case cyWeeks:
        return Count == 1 ? QStringLiteral("tydz.") : QStringLiteral("tyg.");
    case cyMonaths:
        return QStringLiteral("mies.");
    default:
        return QString();
    }
}

QDateTime ConsoleNextRun(const TWallTime& Start, const QVariant& Cykl, const QVariant& Czestotliwosc,
                         const QDateTime& Now)
{
    if (!Start.isValid())
        return {};
    // The stored wall-clock reading turned into a moment.
    const QDateTime first = LocalMomentOf(Start);
    const int cykl = intOf(Cykl);
    const int count = intOf(Czestotliwosc);
    // a cycle longer than the calendar a TIMESTAMP holds has no second run (and would overflow)
    qint64 limit = kTimestampSpanDays;
    // Only the low byte of CYKL chooses the cap: 1 caps the count at the span divided by 7, 2 at
    // 12 * 9999, and any other value at the whole span in days.
    switch (cykl & 0xFF) {
    case 1:
        limit = kTimestampSpanDays / 7;
        break;
    case 2:
        limit = 12 * 9999;
        break;
    default:
        break;
    }
    // An over-long cycle returns only the first run, and only while it is still ahead.
    if (count > limit)
        return first > Now ? first : QDateTime();
    const qint64 length = CycleToDays(cykl, count, Start.date);
    // A length below 1 (count 0 or an unknown cycle) repeats nothing; a start still ahead is
    // itself the next run.
    if (length < 1 || first > Now)
        return first;
    // the day on the cycle, then its moment: the time of day is the start's on every day, the
    // first moment after it where the clock skips it
    qint64 k = Start.date.daysTo(Now.date()) / length;
    QDateTime next = LocalMomentOf({Start.date.addDays(k * length), Start.time});
    while (next <= Now)
        next = LocalMomentOf({Start.date.addDays(++k * length), Start.time});
    return next;
}

bool IsEmptyStart(const QVariant& Start)
{
    const TWallTime start = WallTimeOf(Start);
    // An invalid reading, or the one fixed midnight reading compared here, counts as no start.
    return !start.isValid() || start == TWallTime{QDate(1899, 12, 30), QTime(0, 0)};
}

QList<TLocalColumn> SchedulerColumns()
{
    using K = db::FieldInfo::Kind;
    // The list is sized to colCount and filled by index, so its order follows SchedulerColumn.
    QList<TLocalColumn> c(colCount);
    c[colKLUCZ] = {QStringLiteral("KLUCZ"), K::Integer};
    c[colTWORCA] = {QStringLiteral("TWORCA"), K::Text, true, 50};
    c[colTYP] = {QStringLiteral("TYP"), K::Integer};
    c[colSTATUS] = {QStringLiteral("STATUS"), K::Integer};
    c[colOSTATNI_WYNIK] = {QStringLiteral("OSTATNI_WYNIK"), K::Integer};
    c[colCZAS_ROZPOCZECIA] = {QStringLiteral("CZAS_ROZPOCZECIA"), K::Timestamp};
    c[colCYKL] = {QStringLiteral("CYKL"), K::Integer};
    c[colCZESTOTLIWOSC] = {QStringLiteral("CZESTOTLIWOSC"), K::Integer};
    c[colCZAS_ZMIANY] = {QStringLiteral("CZAS_ZMIANY"), K::Timestamp};
    // The two computed columns are declared with false here, while the stored columns give true.
    // OpenScheduler reads a database field only for columns with DataField set; calcValues fills
    // these two.
    c[colHARMONOGRAM] = {QStringLiteral("HARMONOGRAM"), K::Text, false, 100};
    c[colNASTEPNE_URUCHOMIENIE] = {QStringLiteral("NASTEPNE_URUCHOMIENIE"), K::Timestamp, false};
    return c;
}

TLocalTable NewSchedulerTable()
{
    TLocalTable t(SchedulerColumns());
    // Recomputes the current row against the present time whenever the table asks for computed
    // fields.
    t.Events().OnCalcFields = [](TLocalTable& table) {
        if (table.CurrentRow() >= 0)
            SchedulerCalcFields(table, table.CurrentRow(), Now());
    };
    // Handed out closed; OpenScheduler opens and fills it.
    t.Close();
    return t;
}

void SchedulerCalcFields(TLocalTable& Table, int Row, const QDateTime& Now)
{
    QList<QVariant> values;
    // Copies the row by column index, computes, and writes back only the two computed columns.
    for (int c = 0; c < colCount; ++c)
        values << Table.Value(Row, c);
    calcValues(values, Now);
    Table.SetValue(Row, colHARMONOGRAM, values.at(colHARMONOGRAM));
    Table.SetValue(Row, colNASTEPNE_URUCHOMIENIE, values.at(colNASTEPNE_URUCHOMIENIE));
}

QList<TSchedulerField> SchedulerFields()
{
    return {
        {QStringLiteral("KLUCZ"), QStringLiteral("KLUCZ"), 0, true},
        {QStringLiteral("TWORCA"), QStringLiteral("TWÓRCA"), 25, true},
        {QStringLiteral("TYP"), QStringLiteral("TYP"), 0, true},
        {QStringLiteral("STATUS"), QStringLiteral("STATUS"), 0, false},
        {QStringLiteral("OSTATNI_WYNIK"), QStringLiteral("OSTATNI WYNIK"), 0, false},
        {QStringLiteral("CZAS_ROZPOCZECIA"), QStringLiteral("CZAS_ROZPOCZECIA"), 0, false},
        {QStringLiteral("CYKL"), QStringLiteral("CYKL"), 0, false},
        {QStringLiteral("CZESTOTLIWOSC"), QStringLiteral("CZESTOTLIWOSC"), 0, false},
        {QStringLiteral("CZAS_ZMIANY"), QStringLiteral("CZAS_ZMIANY"), 0, true},
        {QStringLiteral("HARMONOGRAM"), QStringLiteral("HARMONOGRAM"), 50, true},
        {QStringLiteral("NASTEPNE_URUCHOMIENIE"), QStringLiteral("CZAS NASTĘPNEGO URUCHOMIENIA"), 0, true},
    };
}

QString SchedulerDisplayText(const TLocalTable& Table, int Row, const QString& Column, const QDateTime& Now)
{
    const QVariant value = Table.Value(Row, Column);
    // STATUS shows text only for Windows tasks (10 and above) and is blank otherwise.
    if (Column.compare(QLatin1String("STATUS"), Qt::CaseInsensitive) == 0)
        return intOf(value) < 10 ? QString() : QStringLiteral("Zadanie Windows");
    const QDateTime moment = dateTimeOf(value);
    if (Column.compare(QLatin1String("NASTEPNE_URUCHOMIENIE"), Qt::CaseInsensitive) == 0) {
        // A next run in the past on a described row reads as finished. This is checked before
        // status 20 and above, which reads as done.
        if (moment.isValid() && moment < Now && !Table.Value(Row, colHARMONOGRAM).toString().isEmpty())
            return QStringLiteral("Zadanie zakończone");
        if (intOf(Table.Value(Row, colSTATUS)) >= 20)
            return QStringLiteral("Zadanie wykonane");
        return moment.isValid() ? moment.toString(kDateTimeFormat) : QString();
    }
    // Null cells stay blank instead of showing QVariant's text.
    if (value.isNull())
        return QString();
    if (moment.isValid())
        return moment.toString(kDateTimeFormat);
    // a start the local clock skips is shown as stored
    const TWallTime reading = WallTimeOf(value);
    if (reading.isValid())
        return reading.date.toString(QStringLiteral("yyyy-MM-dd ")) + reading.time.toString(QStringLiteral("HH:mm:ss"));
    return value.toString();
}

QVariant TSchedulerModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return TLocalTableModel::data(index, role);
    // Table() is not const, while data() is.
    TLocalTable& table = const_cast<TSchedulerModel*>(this)->Table();
    return SchedulerDisplayText(table, index.row(), table.Columns().at(index.column()).Name, Now());
}

QVariant TSchedulerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        TLocalTable& table = const_cast<TSchedulerModel*>(this)->Table();
        // Columns without a label in SchedulerFields, and out-of-range sections, fall back to the
        // base model's header.
        if (section >= 0 && section < table.Columns().size()) {
            const QString name = table.Columns().at(section).Name;
            for (const TSchedulerField& f : SchedulerFields())
                if (f.Name == name)
                    return f.DisplayLabel;
        }
    }
    return TLocalTableModel::headerData(section, orientation, role);
}

QList<TLocalColumn> ActiveTaskColumns()
{
    using K = db::FieldInfo::Kind;
    return {
        {QStringLiteral("CzasAktywacji"), K::Timestamp}, {QStringLiteral("IdZadania"), K::Integer},
        {QStringLiteral("IdPodatnika"), K::Integer},     {QStringLiteral("IdLoga"), K::Integer},
        {QStringLiteral("Wykonane"), K::Integer},
    };
}

TLocalTable NewActiveTaskTable()
{
    // Handed out closed; StartScheduler opens it.
    TLocalTable t(ActiveTaskColumns());
    t.Close();
    return t;
}

TDMTimer::TDMTimer(int Interval, bool Enabled, std::function<void()> OnTimer)
{
    setInterval(Interval);
    // The timer itself is the connection's context, so the slot goes with the timer.
    connect(this, &QTimer::timeout, this, std::move(OnTimer));
    if (Enabled)
        start();
}

// ---------------------------------------------------------------------------------------------
// The data module's schedule

void TDM::OpenScheduler()
{
    // Reads through the users transaction; InUsersConnection wraps every call made here.
    db::Query q(IBTransactionUsers, kSchedulerSelect);
    q.execute();
    QList<int> fields;
    const QList<TLocalColumn> columns = IBDSScheduler.Columns();
    for (const TLocalColumn& c : columns)
        fields << (c.DataField ? q.fieldIndex(c.Name) : -1);
    const QDateTime now = Now();
    QList<QList<QVariant>> rows;
    while (q.next()) {
        QList<QVariant> row;
        for (int f : fields) {
            QVariant v = f < 0 ? QVariant() : q.value(f);
            // Timestamps are stored as QDateTime, so later reads need no conversion.
            if (v.typeId() == qMetaTypeId<db::Timestamp>())
                v = v.value<db::Timestamp>().toDateTime();
            row << v;
        }
        // One now for the whole read, so every row is computed against the same moment.
        calcValues(row, now);
        rows << row;
    }
    q.close();
    // All rows are gathered before the table is closed and reopened, and then appended in query
    // order.
    IBDSScheduler.Close();
    IBDSScheduler.Open();
    for (QList<QVariant>& row : rows)
        IBDSScheduler.AppendRow(std::move(row));
    IBDSScheduler.First();
}

TLocalTable& TDM::GetAllTask()
{
    // noted before the filter goes: switching it off moves the cursor to the first row
    const QVariant key =
        IBDSScheduler.CurrentRow() >= 0 ? IBDSScheduler.FieldByName(QStringLiteral("KLUCZ")) : QVariant();
    // Set before the reload, so GetTasksAgain repeats the all-tasks view.
    taskFilter = tfAllTask;
    IBDSScheduler.SetFiltered(false);
    // Declared after the filter is switched off; it covers the reload and the Locate, and the
    // views are enabled again on return.
    ControlsDisabled guard(IBDSScheduler);
    InUsersConnection([this] { OpenScheduler(); });
    // With no previous current row there is no key, and the cursor stays on the first row.
    if (!key.isNull())
        IBDSScheduler.Locate({QStringLiteral("KLUCZ")}, {key});
    return IBDSScheduler;
}

TLocalTable& TDM::GetTodayTasks()
{
    // Reloads everything first; the filter is installed afterwards.
    GetAllTask();
    taskFilter = tfTodayTasks;
    IBDSScheduler.SetFilter(
        [this](const TLocalRecord& r) { return acceptsTask(taskFilter, r.Value(colNASTEPNE_URUCHOMIENIE), Now()); });
    IBDSScheduler.SetFiltered(true);
    return IBDSScheduler;
}

TLocalTable& TDM::GetTasksAgain()
{
    return taskFilter == tfTodayTasks ? GetTodayTasks() : GetAllTask();
}

void TDM::AppendSchedPos(int TaskID, int TaxPayerID)
{
    // Runs in the users transaction without committing; SaveScheduledTask commits it.
    db::Query ibqInsertSchedPos(IBTransactionUsers, kInsertSchedPos);
    ibqInsertSchedPos.setParam(QStringLiteral("ZADANIE"), TaskID);
    ibqInsertSchedPos.setParam(QStringLiteral("PODATNIK"), TaxPayerID);
    ibqInsertSchedPos.execute();
}

namespace {

// The row's key; none when EditMode and the row is deleted (gone, or STATUS -1).
std::optional<int> writeTask(db::Transaction& Tr, const TTaskValues& Task, bool EditMode, int Key)
{
    // Shared by the update and the insert, so both set the same columns; CZAS_ZMIANY is always the
    // current time.
    const auto bind = [&](db::Query& q) {
        q.setParam(QStringLiteral("CZAS_ROZPOCZECIA"), Task.Start);
        q.setParam(QStringLiteral("CYKL"), Task.Cykl);
        q.setParam(QStringLiteral("CZESTOTLIWOSC"), Task.Czestotliwosc);
        q.setParam(QStringLiteral("TWORCA"), Task.Tworca);
        q.setParam(QStringLiteral("STATUS"), Task.Status);
        q.setParam(QStringLiteral("TYP"), Task.Typ);
        q.setParam(QStringLiteral("CZAS_ZMIANY"), Now());
    };
    if (EditMode) {
        db::Query update(Tr, kUpdateTask);
        bind(update);
        update.setParam(QStringLiteral("KLUCZ"), Key);
        update.execute();
        // No row affected means the row is gone or marked deleted, and the caller gets no key.
        if (update.rowsAffected() > 0)
            return Key;
        return std::nullopt;
    }
    db::Query insert(Tr, kInsertTask);
    bind(insert);
    insert.execute();
    // A missing returned key raises ESynError, which SaveScheduledTask's catch rolls back.
    if (!insert.next())
        throw ESynError(QStringLiteral("Nie zwrócono klucza nowego zadania"));
    return insert.value(0).toInt();
}

} // namespace

QString TaskValuesProblem(const TTaskValues& Task)
{
    // the service runs nothing for a task without a model, on every day it is due
    if ((Task.Typ & 7) == 0)
        return QStringLiteral("Nie można zapisać zadania - nie wybrano modelu synchronizacji.\r\n"
                              "Włącz co najmniej jeden z modeli: B2B-2-ERP, ERP-2-B2B, B2B-2-B2B.");
    return QString();
}

std::optional<int> SaveScheduledTask(TDM& Dm, const TTaskValues& Task, bool EditMode, int Key)
{
    // Checked before any database work, so a refused task touches nothing.
    if (const QString problem = TaskValuesProblem(Task); !problem.isEmpty())
        throw ESynError(problem);
    std::optional<int> saved;
    Dm.InUsersConnection([&] {
        db::Transaction& tr = Dm.IBTransactionUsers;
        try {
            saved = writeTask(tr, Task, EditMode, Key);
            // A deleted row is rolled back, its positions are left alone, and the caller gets an
            // empty optional.
            if (!saved) {
                tr.rollbackQuietly(db::End::Retaining);
                return;
            }
            bool hasPosition = false;
            // A new task has no positions yet, so only an edit checks whether kTaxPayer's pair
            // already exists, which keeps the pair from being added twice.
            if (EditMode) {
                db::Query q(tr, kSelectTaskTaxPayerPos);
                q.setParam(QStringLiteral("ZADANIE"), *saved);
                q.setParam(QStringLiteral("PODATNIK"), kTaxPayer);
                q.execute();
                hasPosition = q.next();
                q.close();
            }
            if (!hasPosition)
                Dm.AppendSchedPos(*saved, kTaxPayer);
            // Commits while keeping the transaction open for later queries.
            tr.commitRetaining();
        } catch (...) {
            // Any failure rolls back, and the exception then goes on to the caller.
            tr.rollbackQuietly(db::End::Retaining);
            throw;
        }
    });
    return saved;
}

bool TDM::CanDelete()
{
    // Without a handler every delete is allowed.
    return OnBeforeDelete ? OnBeforeDelete() : true;
}

bool TDM::DeleteTask(int TaskID)
{
    // Opened if needed, so Locate below has rows to search.
    if (!IBDSScheduler.Active())
        InUsersConnection([this] { OpenScheduler(); });
    if (!CanDelete())
        return false;
    // The cursor is left on the task, which the final Delete removes. A task missing from the
    // local table deletes nothing.
    if (!IBDSScheduler.Locate({QStringLiteral("KLUCZ")}, {TaskID}))
        return false;
    const int status = intOf(IBDSScheduler.FieldByName(QStringLiteral("STATUS")));
    const bool deleted = RunInUsersTransaction(*this, [&](db::Transaction& tr) {
        // A task below 10 is removed. A Windows task is only marked -1, with its start set to now.
        if (status < 10) {
            db::Query q(tr, kDeleteTask);
            q.setParam(QStringLiteral("OLD_KLUCZ"), TaskID);
            q.execute();
        } else {
            // the service removes the task's Windows tasks on seeing -1
            db::Query q(tr, kMarkTaskDeleted);
            q.setParam(QStringLiteral("STATUS"), -1);
            q.setParam(QStringLiteral("CZAS_ROZPOCZECIA"), Now());
            q.setParam(QStringLiteral("OLD_KLUCZ"), TaskID);
            q.execute();
        }
        // The positions go in both cases, in the same transaction.
        db::Query positions(tr, kDeleteSchedPos);
        positions.setParam(QStringLiteral("ZADANIE"), TaskID);
        positions.execute();
    });
    // The local row is removed only after the database work has succeeded.
    if (!deleted)
        return false;
    IBDSScheduler.Delete();
    return true;
}

void TDM::StartScheduler()
{
    // Returns before rearm exists, so during an auto-update the refresh timer is not restarted.
    if (AppSettings().InAutoUpdateProcess())
        return;
    // re-armed on every way out, a failed read included
    struct Rearm {
        QTimer& timer;
        ~Rearm()
        {
            // Ten minutes.
            timer.setInterval(600000);
            timer.start();
        }
    } rearm{TimerRefreshSheduler};

    GetTodayTasks();
    // Stopped here and restarted at the end only if any pair is due.
    TimerExecuteTask.stop();

    const QDateTime now = Now();
    const QDate today = now.date();
    InUsersConnection([&] {
        // filled afresh by each try: one run again on a connection opened again adds no pair twice
        cdsActiveTasks.Close();
        cdsActiveTasks.Open();
        cdsActiveTasks.EmptyDataSet();
        db::Query positions(IBTransactionUsers, kSelectSchedPos);
        db::Query logs(IBTransactionUsers, kSelectTodayLog);
        for (int r = 0; r < IBDSScheduler.RecordCount(); ++r) {
            const QVariant nextRun = IBDSScheduler.Value(r, colNASTEPNE_URUCHOMIENIE);
            positions.setParam(QStringLiteral("ID_ZADANIA"), IBDSScheduler.Value(r, colKLUCZ));
            positions.execute();
            while (positions.next()) {
                const QVariant pair = positions.value(QStringLiteral("KLUCZ"));
                const QVariant payer = positions.value(QStringLiteral("PODATNIK"));
                logs.setParam(QStringLiteral("DATA_ZADANIA"), today);
                // The log is looked up with the position's KLUCZ as ID_ZADANIA, together with its
                // tax payer and today's date.
                logs.setParam(QStringLiteral("ID_ZADANIA"), pair);
                logs.setParam(QStringLiteral("ID_PODATNIKA"), payer);
                logs.execute();
                int logKey = -1;
                bool handled = false;
                // A log with STATUS_WYKONANIA 0 keeps the pair along with that log's key. Any
                // other status means the pair is done today and is skipped. With no log the pair
                // is kept with log key -1.
                if (logs.next()) {
                    if (intOf(logs.value(QStringLiteral("STATUS_WYKONANIA"))) == 0)
                        logKey = intOf(logs.value(QStringLiteral("KLUCZ")));
                    else
                        handled = true;
                }
                logs.close();
                if (!handled)
                    cdsActiveTasks.AppendRow({nextRun, pair, payer, logKey, 0});
            }
            positions.close();
        }
    });
    if (cdsActiveTasks.RecordCount() > 0) {
        // One minute.
        TimerExecuteTask.setInterval(60000);
        TimerExecuteTask.start();
    }
}

void TDM::TimerRefreshShedulerTimer()
{
    if (AppSettings().InAutoUpdateProcess())
        return;
    // Exceptions from StartScheduler are handed to PublishException instead of leaving the timer
    // slot.
    LogAndGoOn([this] { StartScheduler(); }, [](const std::exception& e) { PublishException(e); });
}

void TDM::TimerExecuteTaskTimer()
{
    // The console starts no run from its due pairs (the service and the user do): the tick
    // leaves the table and the database as they are.
}

QString TDM::StartServerMode()
{
    if (AppSettings().StartScheduler()) {
        // a "-h" start skips the login, which would have connected
        if (!IBDBDurazovaA.isConnected())
            ConnectIBDBDurazovaA();
        // Only service status 3 starts the scheduler and returns the server-mode name.
        if (ServiceStatus() == 3) {
            StartScheduler();
            return QStringLiteral("DURAZOVA.SYN-Serwer");
        }
    }
    // Both timers stop whenever the scheduler is not started here.
    TimerExecuteTask.stop();
    TimerRefreshSheduler.stop();
    return QStringLiteral("DURAZOVA.SYN");
}
