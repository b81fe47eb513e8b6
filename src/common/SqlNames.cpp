/*
 * Turns names that come from outside into text that can stand in an SQL statement, quoting them
 * through db::quoteIdentifier when they cannot stand bare. SqlName leaves a name unquoted whenever
 * db::isPlainIdentifier accepts it. ColumnSqlName is stricter: a name stays bare only when it is
 * already all upper case, accepted by db::isPlainIdentifier, and not in the reserved word set.
 * Every other name is quoted, so its spelling and case reach the database exactly as given.
 */
#include "common/SqlNames.h"

#include "db/Firebird.h"

#include <QSet>

namespace {

// Words a stored name may be but that cannot stand unquoted in a statement.
bool isReservedWord(const QString& upper)
{
    // The set is a function-local static, so it is built once on the first call, and C++ makes
    // that first initialisation thread-safe. Lookup is case-sensitive, so callers must pass the
    // upper-cased form.
    static const QSet<QString> words = [] {
        const char* list[] = {
            "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN", "BIGINT",
            "BIT_LENGTH", "BLOB", "BOOLEAN", "BOTH", "BY", "CASE", "CAST", "CHAR", "CHAR_LENGTH", "CHARACTER",
            "CHARACTER_LENGTH", "CHECK", "CLOSE", "COLLATE", "COLUMN", "COMMIT", "CONNECT", "CONSTRAINT", "CORR",
            "COUNT", "COVAR_POP", "COVAR_SAMP", "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE",
            "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR",
            "DATE", "DAY", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC",
            "DISCONNECT", "DISTINCT", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL",
            "EXTRACT", "FALSE", "FETCH", "FILTER", "FLOAT", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION",
            "GDSCODE", "GLOBAL", "GRANT", "GROUP", "HAVING", "HOUR", "IN", "INDEX", "INNER", "INSENSITIVE",
            "INSERT", "INSERTING", "INT", "INTEGER", "INTO", "IS", "JOIN", "LEADING", "LEFT", "LIKE", "LONG",
            "LOWER", "MAX", "MERGE", "MIN", "MINUTE", "MONTH", "NATIONAL", "NATURAL", "NCHAR", "NO", "NOT",
            "NULL", "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "ON", "ONLY", "OPEN", "OR", "ORDER", "OUTER",
            "OVER", "PARAMETER", "PLAN", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY", "PROCEDURE",
            "RDB$DB_KEY", "RDB$RECORD_VERSION", "REAL", "RECORD_VERSION", "RECREATE", "RECURSIVE", "REFERENCES",
            "RELEASE", "RETURN", "RETURNING_VALUES", "RETURNS", "REVOKE", "RIGHT", "ROLLBACK", "ROW",
            "ROW_COUNT", "ROWS", "SAVEPOINT", "SCROLL", "SECOND", "SELECT", "SENSITIVE", "SET", "SIMILAR",
            "SMALLINT", "SOME", "SQLCODE", "SQLSTATE", "START", "STDDEV_POP", "STDDEV_SAMP", "SUM", "TABLE",
            "THEN", "TIME", "TIMESTAMP", "TO", "TRAILING", "TRIGGER", "TRIM", "TRUE", "UNION", "UNIQUE",
            "UNKNOWN", "UPDATE", "UPDATING", "UPPER", "USER", "USING", "VALUE", "VALUES", "VAR_POP", "VAR_SAMP",
            "VARCHAR", "VARIABLE", "VARYING", "VIEW", "WHEN", "WHERE", "WHILE", "WITH", "YEAR",
        };
        QSet<QString> s;
        for (const char* w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    // For example, a column named "order" is passed in as "ORDER" and is found here.
    return words.contains(upper);
}

} // namespace

QString SqlName(const QString& identifier)
{
    // Unlike ColumnSqlName, this checks neither case nor reserved words: a plain name such as
    // "Orders" goes out bare.
    return db::isPlainIdentifier(identifier) ? identifier : db::quoteIdentifier(identifier);
}

QString ColumnSqlName(const QString& name)
{
    const QString upper = name.toUpper();
    // Traced: "Amount" differs from "AMOUNT" and is quoted; "ORDER" is reserved and is quoted;
    // "AMOUNT" is returned bare if isPlainIdentifier accepts it.
    if (name == upper && db::isPlainIdentifier(name) && !isReservedWord(upper))
        return name;
    return db::quoteIdentifier(name);
}
