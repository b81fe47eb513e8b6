// The one machinery for copying rows of one Firebird database into another: the generic row
// upsert, in-memory copies of query results with their key lookups, comparison and surplus
// tables, the primary-key routines, and the handling of a lost connection.
// Every routine writes its messages to the day log of the calling program.
#pragma once

#include "common/DBFunctions.h"
#include "common/LocalTable.h"
#include "common/SqlNames.h"
#include "db/Firebird.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/copy/HeldRows.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace DbSynTools {

// The shared database functions (common/LocalTable.h, common/DBFunctions.h) under the names the
// copy code uses.
using ::ColumnSqlName;
using ::CreateTransactionReadOnly;
using ::CreateUpdateOrInsertCommand;
using ::GetMatchingCondition;
using ::IsDisableFields;
using ::TLocalColumn;
using ::TLocalTable;
using ::TQueryRow;
using ::TRowSource;
using ::TUpsertCommand;
using ::TUpsertStyle;
using ::ValueText;

// ---------------------------------------------------------------------------------------------
// Row upsert

// The column values of row, by name without regard to case; the row must outlive the function.
TColumnValue RowColumnValue(const TRowSource& row);

// Upserts the current row into table on the target transaction (started when inactive, never
// committed here). Returns true when the row was written. A refused row is logged ("Wystąpił
// błąd wykonania polecenia SQL :", "SQL=", one "parametr : " line per parameter) in one write,
// and false returned; the rows written before it stay in the transaction. A row another transaction
// holds is noted instead (NoteRowHeldByOtherTransaction) and false returned. A lost connection
// (IsConnectionLost) and errors other than database errors are raised.
bool UpdateOrInsertRecord(const TRowSource& row, const QString& table, const QStringList& keys, db::Transaction& target,
                          const QStringList& excluded = {});

// ---------------------------------------------------------------------------------------------
// Local copies, comparison and surplus tables

// Fills local with the columns and every remaining row of the executed source query; the cursor
// ends on the last row. Blobs arrive with their values, so the blob pass only logs its line.
void LoadLocalData(db::Query& source, TLocalTable& local, bool blobPass);

enum TGoalTable { gtStockCards, gtTexts, gtPhotos, gtAltUnits, gtSalePrices, gtStocks };
// The fixed statement that reads the keys of that target table.
QString GoalTableStatement(TGoalTable which);
// The comparison table of the target: the keys read on the target transaction. An error is
// logged and what was read so far is kept.
void CreateLocalGoalData(TGoalTable which, db::Transaction& target, TLocalTable& local);

// True when a row of local holds value in column (compared as text, see Find).
bool ExistsLocalRecord(const TLocalTable& local, const QString& column, const QVariant& value);

// surplus gets the columns of the executed target key query and every row of it whose keyColumn
// value the source copy lacks. The query is walked from where it stands to its end.
void BuildSurplusTable(const TLocalTable& source, db::Query& targetKeys, TLocalTable& surplus,
                       const QString& keyColumn);

// ---------------------------------------------------------------------------------------------
// Statements and metadata

// ExecSQLCommend on tr for a run that goes on after a refused statement: the message and "SQL ="
// line logged, false. An empty text does nothing and gives false.
bool TryExecSQLCommend(const QString& sql, db::Transaction& tr, bool commit);

// the table's primary-key constraint name, trimmed; empty when none
QString GetPrimaryKeyName(const QString& table, db::Attachment& database);
// drops that constraint (committed); false when the table has none or when reading it failed
bool DropPrimaryKey(const QString& table, TDatabaseRole& database);

// ---------------------------------------------------------------------------------------------
// Lost connections

// the lower-cased text contains "error reading" or "error writing"
bool IsConnectionLost(const QString& errorText);
// the text test, or the engine's codes for a lost or shut down connection
bool IsConnectionLost(const std::exception& error);
// as above, or the statement ran on a closed attachment (after a failed reconnection the layer
// refuses every statement before it reaches a server)
bool IsConnectionLost(const std::exception& error, const db::Attachment& database);

// A connection that could not be reopened, or that keeps dropping. The direction ends with it:
// nothing after it may run on that connection. The message names the database.
class EConnectionLost : public std::runtime_error {
public:
    EConnectionLost(const QString& message, QString database);
    const QString& Database() const { return m_database; }

private:
    QString m_database;
};

// "Błąd serwera bazy danych :  message (code)" for a database error, the message otherwise
QString DatabaseErrorText(const std::exception& error);
// For the line that ends a run on a lost connection: " : " and the error's text when the error is
// a call left without an answer past its bound (the text names the database and the bound); empty
// otherwise.
QString TimeoutNote(const std::exception& error);

// When error means a lost connection: close the role, pause 1500 ms (Sleep of Clock.h), open it
// again. True when reopened. Never raises. The role's attachment and transaction objects are
// replaced: every db::Query and transaction made on the role must be gone before the call.
bool DatabaseErrorReconnect(TDatabaseRole& database, const std::exception* error);

// The roles among these whose connection is gone: closed, or not answering after error (which
// is asked only when error means a lost connection).
QList<TDatabaseRole*> LostConnections(std::initializer_list<TDatabaseRole*> roles, const std::exception& error);
// Each lost connection of LostConnections is reopened once, as DatabaseErrorReconnect reopens it
// (its "Błąd połączenia z bazą : " line included), those known to be gone before the others are
// asked. True when one was reopened; reopened, when given, gets their databases in roles' order.
// A role that cannot be reopened raises EConnectionLost, whose message names its database.
bool ReopenLostConnections(std::initializer_list<TDatabaseRole*> roles, const std::exception& error,
                           QStringList* reopened = nullptr);

// How a closed role is opened again; the default uses the role's connector of the settings.
// An empty function restores the default. Tests replace it.
using TReconnectFunction = std::function<void(TDatabaseRole&)>;
void SetReconnectFunction(TReconnectFunction f);

} // namespace DbSynTools
