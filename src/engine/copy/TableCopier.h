// One copier for every table that is copied from one database into another of the same kind: a
// table is described once (statements, keys, texts, batching, what ends it) and the copier walks
// its source, writes each row into the target, commits in batches and replays the uncommitted
// rows of a batch after a lost target connection.
#pragma once

#include "db/Metadata.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/copy/DbSynTools.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace TableCopier {

// What an error in one phase of a copy does.
enum class TOutcome {
    RunEnds,        // the error leaves the copy (target rolled back) and reaches the caller
    RoutineLogged,  // target rolled back, the error logged, the lost connection reconnected
    RoutineCounted, // "Coś poszło nie tak : " walked "/" total " pozycji"
    RoutineSilent,  // nothing logged
};

// Which number the closing lines show in place of %1.
enum class TClosingNumber { Walked, Total };

// Which source rows are written.
enum class TRowFilter {
    Every,       // every row read
    MissingOnly, // rows whose lookup values no row the target held before the walk matches (as
                 // the server matches them), written by their key as Every writes them, so the
                 // later of two rows of one key wins; a commit falls only between rows of
                 // different WholeBy values
    PresentOnly, // rows for which the description's Exists statement counts a target row
};

struct TTableCopy {
    QString Table; // target table, as the upsert names it

    QStringList OpeningLines; // before anything is read
    bool Counted = false;     // a count statement runs on the source first
    QString CountFilter;      // its WHERE line, empty for none
    QString Source;           // the statement the walk reads
    QVariantMap SourceParams; // its parameters, by name
    QStringList StartLines;   // once the source is open, before the walk
    QString Trigger;          // dropped in the target before the walk when it exists

    QStringList Keys;     // MATCHING columns of the upsert
    QStringList Excluded; // columns never written

    // The comparison table of the target and the source columns looked up in it; a table
    // without one copies every row whatever filter is asked.
    std::optional<DbSynTools::TGoalTable> Goal;
    QStringList Lookup;
    // With the comparison table: the rows of one value of these columns (as the target compares
    // them) are committed together, so that a stopped run leaves none of them or all, and the
    // lookup of the next run finds what it left whole. The source's order brings them together.
    // Empty: the lookup.
    QStringList WholeBy;
    // Counts the target rows of one source row; its parameters take the source columns of the
    // same name. Used by the PresentOnly filter.
    QString Exists;

    // A fixed column list: each listed column that the source holds is written, NULL as NULL, by
    // "UPDATE or INSERT INTO <Table> (..) VALUES (..) MATCHING (<Keys>)", and every row is
    // written, changed or not. Empty: the row's non-NULL columns as the row upsert writes them;
    // a target row that holds them already is left alone (no update, no trigger).
    QStringList Columns;
    // values that take the place of the source's, computed at each write
    QList<std::pair<QString, std::function<QVariant()>>> FixedValues;
    // with Columns: a row the target refuses ends the copy (OnWalk) instead of being logged and
    // skipped
    bool RefusalEnds = false;

    int BatchSize = 100;                                      // rows per commit; 0: one commit after the walk
    QString ProgressText = QStringLiteral("Przetworzono : "); // empty: no line after a commit
    QString ExceptionText; // the row and batch handlers' text before "n): "; empty: the bare message

    bool EndCheck = false; // compare the rows walked with the count
    QStringList ClosingLines;
    TClosingNumber ClosingNumber = TClosingNumber::Walked;

    TOutcome OnCount = TOutcome::RunEnds;      // the count statement
    TOutcome OnOpen = TOutcome::RunEnds;       // opening the source
    TOutcome OnFetch = TOutcome::RunEnds;      // reading a source row during the walk
    TOutcome OnWalk = TOutcome::RoutineLogged; // anything else up to the end of the walk
};

struct TCopyResult {
    int Walked = 0;          // source rows read
    int Total = 0;           // the count, when counted
    bool SourceRead = false; // the walk reached the end of the source
};

// Deletion of the target rows whose key the source lacks.
struct TSurplusDelete {
    QString Table;
    QString KeyColumn;
    QString TargetKeys;   // selects the target's keys
    QString Delete;       // with :KeyColumn
    QString ProgressText; // + n + " pozycji"
    QString ExceptionText;
    int BatchSize = 100;
};

// Runs descriptions on a source and a target database role. The write primitives are virtual
// so that another policy (or a test's failing session) can take their place.
// Every batch is written and committed through the target's own connection, in source order.
// This class itself sends the rows of a batch in groups (db::GroupWriter), each group one round
// trip, where each row is written as the server finds the target at that moment: an update of
// the rows that match its key (as the server matches keys: collations, CHAR padding) and differ
// from it in a written column, then an insert when no row matches. The add-only filter decides
// before a row is queued, against the rows the target held before the walk, and writes the rows
// it lets through as any other. UpsertRow then writes only the rows of a group the target
// refused, one by one, so that each refusal is reported as a single row's. A copier of a derived
// class writes every row through its own UpsertRow, one round trip each, as do the tables with a
// fixed column list, a commit after every row or the PresentOnly filter.
class TTableCopier {
public:
    TTableCopier(TDatabaseRole& source, TDatabaseRole& target);
    virtual ~TTableCopier() = default;

    TDatabaseRole& Source() { return m_source; }
    TDatabaseRole& Target() { return m_target; }

    // Replays of one batch after lost connections before the copy gives up.
    static constexpr int MaxReplays = 3;

    // Copies one table. When sourceKeys is given it receives the key columns of every source
    // row read (for a later surplus deletion). Errors follow the description's outcomes;
    // RunEnds errors are raised. Whatever the outcomes, a lost connection is reopened once before
    // anything else runs on it, and one that cannot be reopened (or drops more than MaxReplays
    // times in one batch) raises DbSynTools::EConnectionLost.
    TCopyResult Copy(const TTableCopy& d, TRowFilter filter = TRowFilter::Every,
                     DbSynTools::TLocalTable* sourceKeys = nullptr);

    // Deletes the target rows whose key is not among sourceKeys (keys compared as the engine
    // compares them: trailing blanks ignored). The target keys are read completely before the
    // first deletion; a failing read is raised.
    void DeleteSurplus(const TSurplusDelete& d, const DbSynTools::TLocalTable& sourceKeys);

protected:
    // One row into the target transaction; false when the target refused it (logged).
    virtual bool UpsertRow(const DbSynTools::TRowSource& row, const TTableCopy& d);
    virtual void DeleteRow(const TSurplusDelete& d, const QVariant& key);
    virtual void CommitTarget();

private:
    // The phases of Copy. Count, open and walk return false when the copy ends in them, after
    // the description's outcome for the error.
    struct TCopyRun;
    bool CountSource(const TTableCopy& d, TCopyRun& run);
    bool OpenSource(const TTableCopy& d, TCopyRun& run);
    bool WalkSource(const TTableCopy& d, TCopyRun& run);
    void CloseCopy(const TTableCopy& d, TCopyRun& run);
    // the comparison table, the key columns, the start lines and the trigger, before the walk
    void PrepareWalk(const TTableCopy& d, TCopyRun& run);
    void WriteChunk(const TTableCopy& d, TCopyRun& run, QList<QList<QVariant>>& chunk);
    // per row of the chunk: whether a target row held before the walk matches its lookup values
    QList<bool> HeldBefore(const TTableCopy& d, TCopyRun& run, const QList<QList<QVariant>>& chunk);
    // whether a row's WholeBy values are those of the row walked last (last: its WholeBy values),
    // as the target compares them
    bool OneValue(const TTableCopy& d, TCopyRun& run, const QList<QVariant>& last, const QList<QVariant>& row);
    // the commit that was due
    void CommitDue(const TTableCopy& d, TCopyRun& run);
    // Called inside the handler of e: RunEnds raises e again.
    void EndCopy(TOutcome outcome, const std::exception& e, const TCopyResult& r);

    bool WriteFixedColumns(const DbSynTools::TRowSource& row, const TTableCopy& d);
    bool TargetHas(const TTableCopy& d, const QStringList& names, const QList<QVariant>& values);

    // An upsert statement of the current copy: its text, and the row column of each parameter.
    struct TStatement {
        QString Sql;
        QStringList Params;
        QList<int> Columns;
        QString Body; // the row's part of a group, where it differs from Sql
    };
    // the statement of a row: by the pattern of its NULL columns
    const TStatement& StatementOf(const DbSynTools::TRowSource& row, const TTableCopy& d);
    // the statement of a row sent in a group: rows whose NULLs differ share it where they can
    const TStatement& GroupStatementOf(const DbSynTools::TRowSource& row, const TTableCopy& d,
                                       const QHash<QString, db::ColumnInfo>& columns);
    // the row into the group writer of the copy, to be sent with the next groups
    void QueueRow(const QList<QVariant>& values, qint64 id, const TTableCopy& d, TCopyRun& run);

    void AddRow(TCopyRun& run, QList<QVariant> values, int walked);

    TDatabaseRole& m_source;
    TDatabaseRole& m_target;
    // built once per pattern of NULL columns, for the copy under way
    QHash<QByteArray, TStatement> m_statements;
};

// The line of 122 "-" characters.
QString Separator();

} // namespace TableCopier
