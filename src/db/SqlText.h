// Statement texts: :NAME parameters and quoted identifiers.
#pragma once

#include <QString>
#include <QStringList>

namespace db {

// A statement text with :NAME parameters cut into '?' form.
struct ParsedSql {
    QString sql;           // with '?' in place of each :NAME
    QStringList positions; // the name of each '?', upper case, in order
};
ParsedSql parseParams(const QString& sql);

// Quoted form of an identifier that comes from outside (metadata of another database, settings).
QString quoteIdentifier(const QString& name);
// True for a name that needs no quotes: a letter, then letters, digits, '_' or '$', at most 63 bytes.
bool isPlainIdentifier(const QString& name);

} // namespace db
