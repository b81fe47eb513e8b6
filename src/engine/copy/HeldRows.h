// Rows another transaction keeps from the run: it holds the row itself (a lock or update
// conflict, a deadlock) or an uncommitted row with its key (a unique key refused against a
// record not yet committed). Such a row is no refused row: it is written by a later run, so the
// run that meets one goes on with the others and ends with result 0.
#pragma once

#include "db/Firebird.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>

// The value of a column of the row being written (an invalid QVariant: the row has no such column).
using TColumnValue = std::function<QVariant(const QString& column)>;

// True when e refused the row of table because another transaction holds it or an uncommitted
// row with its key: the server's codes of a conflict, or a unique key whose values no committed
// row of the table (as tr sees it) holds. Asks the target on tr; an error of that look-up
// leaves the refusal an ordinary one.
bool RowHeldByOtherTransaction(const db::Error& e, db::Transaction& tr, const QString& table,
                               const TColumnValue& value);

// When e is such a refusal: the ERROR line that names table and the key (keys with their values
// in the row), the run marked to end with result 0, true. Otherwise false and nothing written.
bool NoteRowHeldByOtherTransaction(const db::Error& e, db::Transaction& tr, const QString& table,
                                   const QStringList& keys, const TColumnValue& value);

// The same for a statement e reports (its text and parameters as e holds them, the parameters
// named after their columns): the table it writes, and key, the row as the caller names it.
bool NoteStatementHeldByOtherTransaction(const std::exception& e, db::Transaction& tr, const QString& key);

// A row was held since the last ClearRowsHeld: the run is not complete.
bool RowsHeld();
// At the start of a run.
void ClearRowsHeld();
