// Statement texts: :NAME parameters and quoted identifiers.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace db {

// A statement text with :NAME parameters cut into '?' form.
struct ParsedSql {
    QString sql;           // with '?' in place of each :NAME
    QStringList positions; // the name of each '?', upper case, in order
};
ParsedSql parseParams(const QString& sql);
// The same text with each :NAME written :<rename(NAME)> (NAME upper case), for a statement pasted
// into a PSQL body whose variables carry the new names.
QString renameParams(const QString& sql, const std::function<QString(const QString&)>& rename);

// Where the literal, quoted name or comment that starts at i ends (the index just past it; the end
// of the text when it is not closed), or i itself when none starts there.
qsizetype skipQuotedOrComment(const QString& sql, qsizetype i);

// Quoted form of an identifier that comes from outside (metadata of another database, settings).
QString quoteIdentifier(const QString& name);
// True for a name that needs no quotes: a letter, then letters, digits, '_' or '$', at most 63 bytes.
bool isPlainIdentifier(const QString& name);

} // namespace db
