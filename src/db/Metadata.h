// Metadata tests on a database. Names are compared as the database stores them (upper case for
// unquoted names).
#pragma once

#include <QString>

namespace db {

class Transaction;

bool IsTableExists(Transaction& tr, const QString& name);
bool IsGeneratorExists(Transaction& tr, const QString& name);
bool IsTriggerExists(Transaction& tr, const QString& name);
bool IsFieldExists(Transaction& tr, const QString& table, const QString& field);

} // namespace db
