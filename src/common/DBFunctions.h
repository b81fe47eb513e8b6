// Database functions the programs share: statement builders and transaction routines.
#pragma once

#include "common/LocalTable.h"
#include "db/Firebird.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <exception>
#include <functional>
#include <memory>

// A new read-only transaction (read_committed, rec_version, nowait, read) on the attachment.
std::unique_ptr<db::Transaction> CreateTransactionReadOnly(db::Attachment& database);
// Runs one statement without parameters on tr, committing retaining when asked. A failure is
// rolled back retaining and raised. An empty text does nothing.
void ExecSQLCommend(const QString& sql, db::Transaction& tr, bool commit);

// Runs work in the user database's transaction and commits it; the options are how it ends and
// what becomes of a failure. A failure is rolled back (ended as asked), handed to onFailure (what
// it raises goes on to the caller) or, without one or for an error of no std::exception type,
// traced, and gives false.
bool InUsersTransaction(db::Transaction& users, db::End end, const std::function<void(db::Transaction&)>& work,
                        const std::function<void(const std::exception&)>& onFailure = {});

// True when "select column from table where (column = :indexValue)" finds a row in tr. The
// column is a name from metadata (ColumnSqlName), the table a name (SqlName).
bool RecordExists(const QString& column, const QString& table, const QVariant& value, db::Transaction& tr);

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
TUpsertCommand CreateUpdateOrInsertCommand(const TRowSource& row, const QStringList& columns, const QString& table,
                                           const QStringList& keys, TUpsertStyle style = TUpsertStyle::usSync);

// "INSERT INTO T (C1, C2) VALUES (:C1, :C2)" over the listed columns whose value in the row is
// not NULL (every one NULL: empty lists, which the database refuses). Names as above.
TUpsertCommand CreateINSERTCommand(const TRowSource& row, const QStringList& columns, const QString& table);
