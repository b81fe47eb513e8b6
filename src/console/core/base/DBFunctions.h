// The console's database routines over the shared builders (common/DBFunctions.h): queries,
// copies between the database and in-memory tables, row writes, the error box, the lock-conflict
// retry and the one in-memory statement the interface sends. The caller names the transaction
// (WithUsersTransaction for IBDBDurazovaA). Nothing here commits or rolls back but where said: that
// is the caller's business. Errors reach the caller unless said otherwise.
#pragma once

#include "common/DBFunctions.h"
#include "common/LocalTable.h"
#include "console/core/base/LogicEngine.h"
#include "db/Firebird.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>

// The silent exception: it ends an action and is shown by no one.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// A query on a new read-only transaction of the database's connection; both are the caller's.
struct TOnlySelectQuery {
    std::unique_ptr<db::Transaction> Transaction;
    std::unique_ptr<db::Query> Query;
};
TOnlySelectQuery CreateOnlySelectQuery(const QString& Sql, db::Transaction& Database);

// The table takes the executed query's columns and every remaining row.
void CopyData(TLocalTable& Table, db::Query& Query);
// Appends one record with the values of the source's columns of the same names (data columns
// only) and posts it: the table's handlers run.
void CopyRecord(TLocalTable& DataSet, const TRowSource& Source);
// Opens the table when it is closed.
void TableState(TLocalTable& Table);
// Sets the table's handlers aside into Holder and puts them back.
void DsEventsClear(TLocalTableEvents& Holder, TLocalTable& Table);
void DsEventsApply(TLocalTableEvents& Holder, TLocalTable& Table);
// The table closed and given the component's column definitions (NOT NULL left out: a row
// without KLUCZ is keyed by the trigger), then opened empty; without definitions it stays closed.
// Errors are shown through Error.
void GetLocalTableFieldsDefinition(const TTableComponent& Table, TLocalTable& DataSet);

// Appends the rows of "select * from Table where KeyColumn = :indexValue" (the value bound as
// text), after emptying the table when asked. The table's record count.
int CopyMasterTable(TLocalTable& DataSet, const QString& TableName, const QString& KeyColumn, const QVariant& KeyValue,
                    bool Empty, db::Transaction& Database);
int CopyMasterTable(TLocalTable& DataSet, const QString& TableName, const QString& KeyColumn1,
                    const QString& KeyColumn2, const QVariant& KeyValue1, const QVariant& KeyValue2, bool Empty,
                    db::Transaction& Database);
// The detail rows of one master row, without the table's handlers: 0 when the master row does
// not exist; ordered by KLUCZ unless the master is SRODKI_TR; a NULL KLUCZ becomes the row's
// record number plus 1. The table's record count.
int CopyDetailTable(TLocalTable& DataSet, const TTableComponent& DetailTable, const TTableComponent& MasterTable,
                    const QVariant& MasterValue, bool Empty, db::Transaction& Database);

// One UPDATE OR INSERT of the current record over its data columns but the excluded ones
// (NULL written as NULL). A refused row raises.
bool UpdateOrInsertRecord(TLocalTable& DataSet, const QString& TableName, const QStringList& Matching,
                          const QStringList& Excluded, db::Transaction& Database);
// Deletes the master's detail rows (also when the table is empty), then inserts every record
// with the master's value in the index column, its NULL columns left out.
bool SaveDetailTable(TLocalTable& DataSet, const TTableComponent& DetailTable, const QVariant& MasterValue,
                     const QStringList& Excluded, db::Transaction& Database);
// "CREATE GENERATOR", nothing committed; a failure is rolled back retaining and raised.
void CreateGenerator(const QString& Name, db::Transaction& Database);

// The text Error shows for an exception.
QString ErrorBoxText(const std::exception& E);
// Shows the exception (the one being handled when none is given) in the error box; nothing for
// EAbort or no exception, and only a trace for an EUsersConnectionDown. Nothing leaves it.
void Error(std::exception_ptr E = std::current_exception());

// Called in a handler of a failed write. A lock conflict (or deadlock) gives true and waits
// 0-4999 ms and calls Retry, up to ten nested times; then asks the user: TAK allows seven more,
// NIE sets Abandon. Any other exception is shown through Error and gives false.
bool IfConcurrencyError(const std::function<void()>& Retry, bool& Abandon);
bool IfConcurrencyError(const std::function<void()>& Retry);
// The wait between two tries; an empty function restores delay.
void SetConcurrencyWaitFunction(std::function<void(int Milliseconds)> Wait);

// A value for the column from its text: numbers with ".", dates as yyyy-MM-dd, date-times as
// yyyy-MM-dd HH:mm:ss; ok false when the text does not fit the column.
QVariant ColumnValueFromText(const TLocalColumn& Column, const QString& Text, bool* Ok);

// "update local set FIELD=literal[, ...]" over the rows the table shows: literals are numbers
// with ".", quoted texts ('' for a quote) and NULL. Anything else throws std::invalid_argument.
void xQueryUpdate(TLocalTable& DataSet, const QString& Sql);
