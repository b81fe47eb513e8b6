/*
 * Finds :NAME parameters in statement text while leaving literals, quoted names and comments
 * untouched, and quotes or checks identifiers. skipQuotedOrComment tells where such a span ends.
 * scanParams copies those spans as they are and passes each parameter name, upper-cased, to a
 * replacement function while recording the names in order. parseParams replaces parameters with
 * '?', and renameParams writes them as :newName.
 */
#include "db/SqlText.h"

#include <QRegularExpression>

#include <functional>

namespace db {

namespace {

// Walks the text once; each :NAME outside literals, quoted names and comments becomes what
// replace gives for its upper-case name.
ParsedSql scanParams(const QString& sql, const std::function<QString(const QString&)>& replace)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    while (i < n) {
        const QChar c = sql[i];
        // Spans are copied unchanged, so a ':' inside a literal or comment is never taken as a
        // parameter.
        if (const qsizetype end = skipQuotedOrComment(sql, i); end != i) {
            out.sql += sql.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // For example, ':abc_1' records ABC_1. A name used twice is recorded twice, once per
            // '?'.
            out.positions << sql.mid(i + 1, j - i - 1).toUpper();
            out.sql += replace(out.positions.last());
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace

qsizetype skipQuotedOrComment(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    if (i >= n)
        return i;
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // a doubled quote stays inside
        qsizetype j = i + 1;
        while (j < n) {
            if (sql[j] == c) {
                if (j + 1 < n && sql[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        // An unclosed quote runs to the end of the text.
        return n;
    }
    if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
        const qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
        // The newline that ends a line comment is not part of it and is left for the caller.
        return j < 0 ? n : j;
    }
    if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
        const qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
        return j < 0 ? n : j + 2;
    }
    return i;
}

ParsedSql parseParams(const QString& sql)
{
    return scanParams(sql, [](const QString&) { return QStringLiteral("?"); });
}

QString renameParams(const QString& sql, const std::function<QString(const QString&)>& rename)
{
    return scanParams(sql, [&](const QString& name) { return QLatin1Char(':') + rename(name); }).sql;
}

QString quoteIdentifier(const QString& name)
{
    QString q = name;
    // Inner double quotes are doubled; for example, a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

bool isPlainIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    // The size counts UTF-16 units, but the pattern admits only ASCII, so that equals bytes.
    return name.size() <= 63 && re.match(name).hasMatch();
}

} // namespace db
