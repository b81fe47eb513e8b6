// The one machinery for copying rows of one Firebird database into another: the generic row
// upsert, in-memory copies of query results with their key lookups, comparison and surplus
// tables, metadata routines for triggers and primary keys, and the handling of a lost connection.
// Every routine writes its messages to the day log of the calling program.
#pragma once

#include "db/Firebird.h"
#include "engine/DatabaseActivity.h"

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

// The current row of a dataset, as the upsert reads it.
class TRowSource {
public:
    virtual ~TRowSource() = default;
    virtual int FieldCount() const = 0;
    // the column name as the database stores it (metadata), not quoted
    virtual QString FieldName(int index) const = 0;
    // false for a calculated or lookup column: never copied
    virtual bool IsDataField(int index) const;
    virtual QVariant FieldValue(int index) const = 0; // null QVariant for NULL
};

// The current row of an executed db::Query (after next()).
class TQueryRow : public TRowSource {
public:
    explicit TQueryRow(const db::Query& query) : m_q(query) {}
    int FieldCount() const override;
    QString FieldName(int index) const override;
    QVariant FieldValue(int index) const override;

private:
    const db::Query& m_q;
};

struct TLocalColumn {
    QString Name;
    db::FieldInfo::Kind Kind = db::FieldInfo::Kind::Other;
    bool DataField = true;
};

// A small in-memory table: rows of QVariant with a cursor, and key lookups through a hash index
// per column set (built at first use, kept up to date by AppendRow/SetValue). As a TRowSource it
// gives its current row.
class TLocalTable : public TRowSource {
public:
    TLocalTable() = default;
    explicit TLocalTable(QList<TLocalColumn> columns);

    // new column definitions; rows and indexes are dropped
    void SetColumns(QList<TLocalColumn> columns);
    // the output columns of an executed query
    void SetColumnsFrom(const db::Query& query);
    const QList<TLocalColumn>& Columns() const { return m_columns; }
    int ColumnIndex(const QString& name) const; // without regard to case; -1 when none
    void Clear();                               // rows only

    // missing trailing values are NULL; the cursor moves to the new row
    void AppendRow(QList<QVariant> values);
    int RecordCount() const { return int(m_rows.size()); }
    QVariant Value(int row, int column) const;
    QVariant Value(int row, const QString& column) const; // throws std::out_of_range for an unknown column
    void SetValue(int row, int column, const QVariant& value);

    // Cursor. RecNo is 1-based (0 when the table is empty). Next past the last row sets Eof,
    // Prior before the first sets Bof; MoveBy stops at the ends.
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int delta);
    bool Eof() const;
    bool Bof() const;
    int RecNo() const;
    void SetRecNo(int recNo);
    int CurrentRow() const { return m_cur; } // 0-based; -1 when none
    QVariant FieldByName(const QString& column) const; // of the current row

    // The first row whose columns hold these values; values are compared as text (ValueText,
    // trailing blanks ignored, as the engine compares strings), NULL only matches NULL.
    // Returns the 0-based row or -1.
    int Find(const QStringList& columns, const QVariantList& values) const;
    // Find, and on success move the cursor there.
    bool Locate(const QStringList& columns, const QVariantList& values);

    // TRowSource: the current row
    int FieldCount() const override { return int(m_columns.size()); }
    QString FieldName(int index) const override;
    bool IsDataField(int index) const override;
    QVariant FieldValue(int index) const override;

private:
    QString keyOf(const QList<int>& cols, int row) const;
    QList<TLocalColumn> m_columns;
    QList<QList<QVariant>> m_rows;
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;
    // column-set signature -> (key text -> first row)
    mutable QHash<QString, QHash<QString, int>> m_indexes;
    mutable QHash<QString, QList<int>> m_indexColumns;
};

// The text form of a value for comparisons and lookups: numbers without locale, dates as
// yyyy-MM-dd, date-times as yyyy-MM-dd HH:mm:ss.zzz, exact decimals as written.
QString ValueText(const QVariant& value);

// A column name from metadata as it may enter SQL: unchanged when a plain upper-case name,
// quoted otherwise (so a lower-case or odd name keeps its exact spelling).
QString ColumnSqlName(const QString& name);

// ---------------------------------------------------------------------------------------------
// Transactions

// A new read-only transaction (read_committed, rec_version, nowait, read) on the attachment.
std::unique_ptr<db::Transaction> CreateTransactionReadOnly(db::Attachment& database);
// Retaining commit / rollback of the given transaction, or of the user database's default one;
// only when it is active. The rollback swallows database errors (it runs in error paths).
void TransactionCommitRetaining(db::Transaction* tr = nullptr);
void TransactionRollbackRetaining(db::Transaction* tr = nullptr);

// ---------------------------------------------------------------------------------------------
// Row upsert

// usSync: NULL columns left out, " MATCHING ( ". usConsole: every listed column with NULL bound,
// " MATCHING( ".
enum class TUpsertStyle { usSync, usConsole };

struct TUpsertCommand {
    QString Sql;
    QStringList ParamNames; // in statement order
    QVariantList ParamValues;
};

// the key names joined with ","
QString GetMatchingCondition(const QStringList& keys);
// true when name equals one of the excluded names without regard to case
bool IsDisableFields(const QString& name, const QStringList& excluded);

// "UPDATE OR INSERT INTO T ( C1, C2) VALUES (:C1, :C2) MATCHING ( K1,K2)" for the listed columns
// of the row. Table, column and key names are checked and quoted when needed; a quoted column
// gets a generated parameter name.
TUpsertCommand CreateUpdateOrInsertCommand(const TRowSource& row, const QStringList& columns,
                                           const QString& table, const QStringList& keys,
                                           TUpsertStyle style = TUpsertStyle::usSync);

// Upserts the current row into table on the target transaction (started when inactive, never
// committed here). Returns true when the row was written. A refused row is logged ("Wystąpił
// błąd wykonania polecenia SQL :", "SQL=", one "parametr : " line per parameter) in one write,
// and false returned; the rows written before it stay in the transaction. A lost connection
// (IsConnectionLost) and errors other than database errors are raised.
bool UpdateOrInsertRecord(const TRowSource& row, const QString& table, const QStringList& keys,
                          db::Transaction& target, const QStringList& excluded = {});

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

// Runs one statement without parameters on tr (the role's default transaction when none) and
// commits retaining when asked. Failure: rollback retaining, the message and "SQL =" line
// logged, false. An empty text does nothing and gives false.
bool ExecSQLCommend(const QString& sql, TDatabaseRole& database, bool commit, db::Transaction* tr = nullptr);

bool IsTriggerExists(const QString& name, db::Attachment& database);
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

// When error means a lost connection: close the role, pause 1500 ms (Sleep of Clock.h), open it
// again. True when reopened. Never raises. The role's attachment and transaction objects are
// replaced: every db::Query and transaction made on the role must be gone before the call.
bool DatabaseErrorReconnect(TDatabaseRole& database, const std::exception* error);

// The roles among these whose connection is gone: closed, or not answering after error (which
// is asked only when error means a lost connection).
QList<TDatabaseRole*> LostConnections(std::initializer_list<TDatabaseRole*> roles, const std::exception& error);
// Each lost connection of LostConnections is reopened once, as DatabaseErrorReconnect reopens it
// (its "Błąd połączenia z bazą : " line included). True when one was reopened. A role that cannot
// be reopened raises EConnectionLost, whose message names its database.
bool ReopenLostConnections(std::initializer_list<TDatabaseRole*> roles, const std::exception& error);

// How a closed role is opened again; the default uses the role's connector of the settings.
// An empty function restores the default. Tests replace it.
using TReconnectFunction = std::function<void(TDatabaseRole&)>;
void SetReconnectFunction(TReconnectFunction f);

} // namespace DbSynTools
