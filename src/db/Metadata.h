// Metadata tests on a database. Names are compared as the database stores them (upper case for
// unquoted names).
#pragma once

#include <QHash>
#include <QString>

namespace db {

class Transaction;

bool IsTableExists(Transaction& tr, const QString& name);
bool IsGeneratorExists(Transaction& tr, const QString& name);
bool IsTriggerExists(Transaction& tr, const QString& name);
bool IsFieldExists(Transaction& tr, const QString& table, const QString& field);
// A column of a table as the server stores it.
struct ColumnInfo {
    bool text = false;   // CHAR, VARCHAR, or a blob of sub-type 1
    bool blob = false;   // any blob
    bool binary = true;  // compared byte by byte (trailing blanks aside): the character set's own collation
    int bytes = 0;       // length of a CHAR or VARCHAR in bytes
    int chars = 0;       // the same in characters of its character set
    bool filled = false; // an insert that leaves it out does not make it NULL: a default (of the
                         // column or its domain), an identity, a computed value
};
// The columns of a table by their stored names.
QHash<QString, ColumnInfo> TableColumns(Transaction& tr, const QString& table);

} // namespace db
