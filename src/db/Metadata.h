// Metadata tests on a database. Names are compared as the database stores them (upper case for
// unquoted names).
#pragma once

#include <QSet>
#include <QString>

namespace db {

class Transaction;

bool IsTableExists(Transaction& tr, const QString& name);
bool IsGeneratorExists(Transaction& tr, const QString& name);
bool IsTriggerExists(Transaction& tr, const QString& name);
bool IsFieldExists(Transaction& tr, const QString& table, const QString& field);
// The columns of a table that an insert leaving them out does not make NULL: a default (of the
// column or its domain), an identity, a computed value.
QSet<QString> ColumnsWithDefaults(Transaction& tr, const QString& table);

} // namespace db
