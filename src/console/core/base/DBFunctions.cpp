/*
 * Moves data between the database layer and in-memory TLocalTable objects. Reads fill local tables
 * from a query, from a master key or from a detail table, and CopyRecord copies each row by field
 * name. Writes build upsert and insert commands from a table's data columns and run them in the
 * given transaction, which they never commit. Failures are shown through Error. IfConcurrencyError
 * retries a lock conflict after a random wait, and its nesting count and wait hook are file state.
 * xQueryUpdate runs a narrow "update local set" statement over every row of a local table without
 * touching the database.
 */
#include "console/core/base/DBFunctions.h"

#include "common/SqlNames.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "db/Trace.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTime>

#include <climits>
#include <stdexcept>

namespace {

// Each conflicted call raises it before running Retry, so a Retry whose failure is handled by a
// nested call climbs towards 10, where the user is asked instead of waiting again. Every call ends
// by setting it back to 0.
int g_depth = 0; // nesting of IfConcurrencyError
// Set by SetConcurrencyWaitFunction; while it is empty, the retry wait falls back to delay().
std::function<void(int)> g_wait;

// Names and values are paired by position, so ParamValues must have at least as many entries as
// ParamNames.
void bindAll(db::Query& q, const TUpsertCommand& cmd)
{
    for (int i = 0; i < cmd.ParamNames.size(); ++i)
        q.setParam(cmd.ParamNames[i], cmd.ParamValues[i]);
}

// the data columns of the table but the excluded ones
QStringList fieldList(const TLocalTable& t, const QStringList& excluded)
{
    QStringList list;
    // Only DataField columns count, and IsDisableFields decides which names Excluded removes. The
    // list keeps the table's column order.
    for (const TLocalColumn& c : t.Columns())
        if (c.DataField && !IsDisableFields(c.Name, excluded))
            list << c.Name;
    return list;
}

using Kind = db::FieldInfo::Kind;

// a column of the catalogue's type text ("VARCHAR(100) CHARACTER SET WIN1250", "INTEGER NOT NULL")
TLocalColumn columnOfDefinition(const TColumnDef& def)
{
    TLocalColumn c;
    c.Name = def.name;
    // Upper-casing and simplified() let the prefix tests ignore case and runs of blanks. For
    // example, "varchar(100)  character set win1250" becomes "VARCHAR(100) CHARACTER SET WIN1250",
    // and the width pattern turns it into Text of width 100.
    const QString t = def.type.toUpper().simplified();
    // CHAR, VARCHAR, CHARACTER and CHARACTER VARYING match only at the start and only with a width
    // right after the name. A CHAR without a width matches no branch and ends as Other.
    static const QRegularExpression width(QStringLiteral("^(?:VAR)?CHAR(?:ACTER)?(?: VARYING)?\\((\\d+)\\)"));
    const auto m = width.match(t);
    if (m.hasMatch()) {
        c.Kind = Kind::Text;
        c.Width = m.captured(1).toInt();
    } else if (t.startsWith(QLatin1String("SMALLINT"))) {
        c.Kind = Kind::Integer;
        // The packet type records the width. ColumnValueFromText lets only "i8" columns hold
        // values beyond the int range; "i2" and plain INTEGER columns are checked against int.
        c.PacketType = QStringLiteral("i2");
    } else if (t.startsWith(QLatin1String("INTEGER")) || t.startsWith(QLatin1String("INT "))) {
        c.Kind = Kind::Integer;
    } else if (t.startsWith(QLatin1String("BIGINT"))) {
        c.Kind = Kind::Integer;
        c.PacketType = QStringLiteral("i8");
    } else if (t.startsWith(QLatin1String("NUMERIC")) || t.startsWith(QLatin1String("DECIMAL"))) {
        c.Kind = Kind::Numeric;
    } else if (t.startsWith(QLatin1String("DOUBLE")) || t.startsWith(QLatin1String("FLOAT"))) {
        c.Kind = Kind::Double;
    } else if (t.startsWith(QLatin1String("TIMESTAMP"))) {
        c.Kind = Kind::Timestamp;
    } else if (t.startsWith(QLatin1String("DATE"))) {
        c.Kind = Kind::Date;
    } else if (t.startsWith(QLatin1String("TIME"))) {
        c.Kind = Kind::Time;
    } else if (t.startsWith(QLatin1String("BOOLEAN"))) {
        c.Kind = Kind::Boolean;
    } else if (t.startsWith(QLatin1String("BLOB"))) {
        // A BLOB is text only when sub-type 1 or TEXT is written out; a BLOB with no sub-type is
        // binary.
        c.Kind = (t.contains(QLatin1String("SUB_TYPE 1")) || t.contains(QLatin1String("SUB_TYPE TEXT")))
                     ? Kind::TextBlob
                     : Kind::BinaryBlob;
    } else {
        c.Kind = Kind::Other;
    }
    return c;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Queries

TOnlySelectQuery CreateOnlySelectQuery(const QString& Sql, db::Transaction& Database)
{
    // The query runs in a new read-only transaction on Database's attachment, not in Database's
    // own transaction.
    TOnlySelectQuery q;
    q.Transaction = CreateTransactionReadOnly(Database.attachment());
    q.Query = std::make_unique<db::Query>(*q.Transaction, Sql);
    return q;
}

// ---------------------------------------------------------------------------------------------
// Copies

void CopyData(TLocalTable& Table, db::Query& Query)
{
    // An already open query is not executed again; it is read on from its current row.
    if (!Query.isOpen())
        Query.execute();
    // The table takes its columns from the query's fields, and each row's values are appended by
    // position.
    Table.SetColumnsFrom(Query);
    Table.DisableControls();
    while (Query.next()) {
        QList<QVariant> values;
        for (int i = 0; i < Query.fieldCount(); ++i)
            values << Query.value(i);
        Table.AppendRow(values);
    }
    // The cursor is put back on the first row before controls are enabled again.
    Table.First();
    Table.EnableControls();
}

void CopyRecord(TLocalTable& DataSet, const TRowSource& Source)
{
    // Fields are matched by name. A source field that is not a data field, or whose name is
    // missing or not a data column in DataSet, is skipped, and the appended row keeps whatever
    // Append gave it there.
    DataSet.Append();
    for (int i = 0; i < Source.FieldCount(); ++i) {
        if (!Source.IsDataField(i))
            continue;
        const int c = DataSet.ColumnIndex(Source.FieldName(i));
        if (c < 0 || !DataSet.Columns().at(c).DataField)
            continue;
        DataSet.SetFieldValue(DataSet.Columns().at(c).Name, Source.FieldValue(i));
    }
    DataSet.Post();
}

void TableState(TLocalTable& Table)
{
    Table.Open();
}

void DsEventsClear(TLocalTableEvents& Holder, TLocalTable& Table)
{
    // Holder keeps the table's handlers while the table runs with none. DsEventsApply must be
    // called with the same Holder to put them back.
    Holder = Table.Events();
    Table.Events() = TLocalTableEvents();
}

void DsEventsApply(TLocalTableEvents& Holder, TLocalTable& Table)
{
    Table.Events() = Holder;
}

void GetLocalTableFieldsDefinition(const TTableComponent& Table, TLocalTable& DataSet)
{
    // The dataset is closed first and stays closed when the component has no definition or no
    // columns. Any failure is shown through Error() rather than raised.
    try {
        DataSet.Close();
        if (!Table.Def || Table.Def->columns.isEmpty())
            return;
        QList<TLocalColumn> cols;
        for (const TColumnDef& d : Table.Def->columns)
            cols << columnOfDefinition(d);
        DataSet.SetColumns(cols);
        DataSet.CreateDataSet();
    } catch (...) {
        Error();
    }
}

namespace {

int appendRows(TLocalTable& DataSet, db::Query& q)
{
    // The row view is made once and read after each next(), so every CopyRecord sees the current
    // row.
    q.execute();
    const TQueryRow row(q);
    while (q.next())
        CopyRecord(DataSet, row);
    // This is the table's whole record count, so rows kept from before are included.
    return DataSet.RecordCount();
}

} // namespace

int CopyMasterTable(TLocalTable& DataSet, const QString& TableName, const QString& KeyColumn, const QVariant& KeyValue,
                    bool Empty, db::Transaction& Database)
{
    // This overload opens the table before emptying it; the two-key overload below does neither.
    DataSet.Open();
    if (Empty)
        DataSet.EmptyDataSet();
    db::Query q(
        Database,
        QStringLiteral("select * from %1 where %2 = :indexValue").arg(SqlName(TableName), ColumnSqlName(KeyColumn)));
    // The key is bound as its text, so an integer 5 is sent as "5". A null key binds NULL, which
    // no row matches under "=".
    q.setParam(QStringLiteral("indexValue"), KeyValue.isNull() ? QVariant() : QVariant(KeyValue.toString()));
    return appendRows(DataSet, q);
}

int CopyMasterTable(TLocalTable& DataSet, const QString& TableName, const QString& KeyColumn1,
                    const QString& KeyColumn2, const QVariant& KeyValue1, const QVariant& KeyValue2, bool Empty,
                    db::Transaction& Database)
{
    // Rows are deleted one at a time from the front rather than with EmptyDataSet, and both keys
    // are bound with their own types.
    if (Empty)
        while (DataSet.RecordCount() > 0) {
            DataSet.First();
            DataSet.Delete();
        }
    db::Query q(Database, QStringLiteral("select * from %1 where %2 = :indexValue1 and %3 = :indexValue2")
                              .arg(SqlName(TableName), ColumnSqlName(KeyColumn1), ColumnSqlName(KeyColumn2)));
    q.setParam(QStringLiteral("indexValue1"), KeyValue1);
    q.setParam(QStringLiteral("indexValue2"), KeyValue2);
    return appendRows(DataSet, q);
}

int CopyDetailTable(TLocalTable& DataSet, const TTableComponent& DetailTable, const TTableComponent& MasterTable,
                    const QVariant& MasterValue, bool Empty, db::Transaction& Database)
{
    db::Transaction& tr = Database;
    // The table's events and controls are switched off for the copy. The Restore object's
    // destructor turns both back on at every exit, including the early return and an exception.
    TLocalTableEvents holder;
    DsEventsClear(holder, DataSet);
    DataSet.DisableControls();
    struct Restore {
        TLocalTableEvents& holder;
        TLocalTable& table;
        ~Restore()
        {
            DsEventsApply(holder, table);
            table.EnableControls();
        }
    } restore{holder, DataSet};

    if (Empty)
        DataSet.EmptyDataSet();
    // When RecordExists reports the master value absent, 0 is returned, and a table emptied above
    // stays empty.
    if (!RecordExists(DetailTable.MasterFields, MasterTable.TableName, MasterValue, tr))
        return 0;
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = :index")
                      .arg(SqlName(DetailTable.TableName), ColumnSqlName(DetailTable.IndexFieldNames));
    // Every master except SRODKI_TR, compared upper-cased, gets its details in KLUCZ order.
    if (MasterTable.TableName.toUpper() != QLatin1String("SRODKI_TR"))
        sql += QStringLiteral("\norder by KLUCZ");
    db::Query q(tr, sql);
    q.setParam(QStringLiteral("index"), MasterValue);
    q.execute();
    const TQueryRow row(q);
    const bool keyed = DataSet.ColumnIndex(QStringLiteral("KLUCZ")) >= 0;
    while (q.next()) {
        CopyRecord(DataSet, row);
        // This applies only when the table has a KLUCZ column. A copied row whose KLUCZ is null is
        // given RecNo() plus one, so details without keys still get a value.
        if (keyed && DataSet.FieldByName(QStringLiteral("KLUCZ")).isNull()) {
            DataSet.Edit();
            DataSet.SetFieldValue(QStringLiteral("KLUCZ"), DataSet.RecNo() + 1);
            DataSet.Post();
        }
    }
    // As in CopyMasterTable, the result counts all rows in the table, not only those copied.
    return DataSet.RecordCount();
}

// ---------------------------------------------------------------------------------------------
// Writes

bool UpdateOrInsertRecord(TLocalTable& DataSet, const QString& TableName, const QStringList& Matching,
                          const QStringList& Excluded, db::Transaction& Database)
{
    // The command is built from the table's data columns minus Excluded and is matched on the
    // Matching columns. true is the only value this function returns.
    const TUpsertCommand cmd = CreateUpdateOrInsertCommand(DataSet, fieldList(DataSet, Excluded), TableName, Matching,
                                                           TUpsertStyle::usConsole);
    db::Query q(Database, cmd.Sql);
    bindAll(q, cmd);
    q.execute();
    return true;
}

bool SaveDetailTable(TLocalTable& DataSet, const TTableComponent& DetailTable, const QVariant& MasterValue,
                     const QStringList& Excluded, db::Transaction& Database)
{
    {
        // All stored details of the master are deleted first, so a row removed from the local
        // table is gone from the database once the inserts below run. With no local rows, only the
        // delete remains.
        db::Query del(Database, QStringLiteral("DELETE FROM %1 WHERE %2 = :wartosc")
                                    .arg(SqlName(DetailTable.TableName), ColumnSqlName(DetailTable.IndexFieldNames)));
        del.setParam(QStringLiteral("wartosc"), MasterValue);
        del.execute();
    }
    if (DataSet.RecordCount() == 0)
        return true;
    const QStringList fields = fieldList(DataSet, Excluded);
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
        // Each local row gets MasterValue in its index field before its insert, so the local table
        // itself changes too. Rows are inserted in cursor order, using a field list built once for
        // all of them.
        DataSet.Edit();
        DataSet.SetFieldValue(DetailTable.IndexFieldNames, MasterValue);
        DataSet.Post();
        const TUpsertCommand cmd = CreateINSERTCommand(DataSet, fields, DetailTable.TableName);
        db::Query q(Database, cmd.Sql);
        bindAll(q, cmd);
        q.execute();
    }
    return true;
}

void CreateGenerator(const QString& Name, db::Transaction& Database)
{
    ExecSQLCommend(QStringLiteral("CREATE GENERATOR ") + SqlName(Name), Database, false);
}

// ---------------------------------------------------------------------------------------------
// Errors and retries

QString ErrorBoxText(const std::exception& E)
{
    // A database error shows the server's message and its error code. Any other exception shows
    // its what() text, read as UTF-8.
    if (const auto* e = dynamic_cast<const db::Error*>(&E))
        return QStringLiteral("Błąd serwera bazy danych: %1 (%2)").arg(e->message()).arg(e->errorCode());
    return QString::fromUtf8(E.what());
}

void Error(std::exception_ptr E)
{
    if (!E)
        return;
    // A null pointer shows nothing. EAbort is silent and EUsersConnectionDown is only traced; any
    // other std::exception and any non-standard throw get a message box.
    try {
        std::rethrow_exception(E);
    } catch (const EAbort&) {
        return; // an abort is silent by design
    } catch (const EUsersConnectionDown&) {
        // the user has been told once already
        db::TraceError("Error");
    } catch (const std::exception& e) {
        ErrorBox(ErrorBoxText(e));
    } catch (...) {
        ErrorBox(QStringLiteral("Nieznany błąd"));
    }
}

void SetConcurrencyWaitFunction(std::function<void(int)> Wait)
{
    g_wait = std::move(Wait);
}

bool IfConcurrencyError(const std::function<void()>& Retry, bool& Abandon)
{
    Abandon = false;
    bool result = false;
    // The error is taken from the exception being handled, so this must be called inside a catch
    // block. Called elsewhere, current is null, and the call resets the count and returns false.
    const std::exception_ptr current = std::current_exception();
    try {
        bool conflict = false;
        try {
            if (current)
                std::rethrow_exception(current);
        } catch (const db::Error& e) {
            conflict = e.isLockConflict();
        } catch (...) {
            conflict = false; // any other error is no lock conflict
        }
        // A lock conflict always returns true, whether it is retried, retried after asking, or
        // abandoned.
        if (conflict) {
            result = true;
            if (g_depth < 10) {
                ++g_depth;
                // Waits a random 0 to 4999 ms, through g_wait when it is set, before Retry runs.
                const int ms = int(QRandomGenerator::global()->bounded(5000));
                if (g_wait)
                    g_wait(ms);
                else
                    delay(ms);
                if (Retry)
                    Retry();
            } else {
                const QString text =
                    QStringLiteral("Zapisanie danych do bazy nie powiodło się\r\n"
                                   "z powodu dostępu do tych samych danych przez innych użytkowników.\r\n"
                                   "Czy chcesz spróbować zapisać zmiany raz jeszcze ? \r\n"
                                   "Jeśli wybierzesz \"NIE\" dane nie zostaną zapamiętane w bazie!");
                // From the tenth level on, the user is asked. When Komunikat returns 6, the count
                // restarts at 3, so nested handling would retry automatically seven more times
                // before asking again. Any other answer sets Abandon without retrying.
                if (Komunikat(QStringLiteral("Uwaga"), text, QStringLiteral("W"), 6) == 6) {
                    g_depth = 3;
                    if (Retry)
                        Retry();
                } else {
                    Abandon = true;
                }
            }
        } else if (current) {
            // An error that is not a lock conflict is reported, and false is returned.
            Error(current);
        }
    } catch (...) {
        // An exception thrown by Retry or by the wait is reported here rather than passed on.
        Error();
    }
    g_depth = 0;
    return result;
}

bool IfConcurrencyError(const std::function<void()>& Retry)
{
    // Same as the overload above, with Abandon discarded; the caller only learns whether the error
    // was a lock conflict.
    bool abandon = false;
    return IfConcurrencyError(Retry, abandon);
}

// ---------------------------------------------------------------------------------------------
// In-memory statement

QVariant ColumnValueFromText(const TLocalColumn& Column, const QString& Text, bool* Ok)
{
    // A failed conversion returns a null QVariant and sets *Ok to false; Ok may be null.
    bool ok = true;
    QVariant v;
    switch (Column.Kind) {
    case Kind::Integer: {
        // Integers are parsed as 64-bit. "3000000000" parses, but for any column other than "i8"
        // it then fails the int range test below.
        const qlonglong n = Text.trimmed().toLongLong(&ok);
        v = (Column.PacketType == QLatin1String("i8")) ? QVariant(n) : QVariant(int(n));
        ok = ok && (Column.PacketType == QLatin1String("i8") || (n >= INT_MIN && n <= INT_MAX));
        break;
    }
    case Kind::Numeric: {
        const auto d = db::Decimal::fromString(Text.trimmed());
        ok = d.has_value();
        if (ok)
            v = QVariant::fromValue(*d);
        break;
    }
    case Kind::Double:
        v = Text.trimmed().toDouble(&ok);
        break;
    case Kind::Boolean: {
        const QString t = Text.trimmed().toLower();
        ok = t == QLatin1String("1") || t == QLatin1String("0") || t == QLatin1String("true") ||
             t == QLatin1String("false");
        // Only 1, 0, true and false are accepted, in any case; "yes" fails.
        v = t == QLatin1String("1") || t == QLatin1String("true");
        break;
    }
    case Kind::Date: {
        const QDate d = QDate::fromString(Text.trimmed(), QStringLiteral("yyyy-MM-dd"));
        ok = d.isValid();
        v = d;
        break;
    }
    case Kind::Time: {
        QTime t = QTime::fromString(Text.trimmed(), QStringLiteral("HH:mm:ss"));
        if (!t.isValid())
            t = QTime::fromString(Text.trimmed(), QStringLiteral("HH:mm:ss.zzz"));
        ok = t.isValid();
        v = t;
        break;
    }
    case Kind::Timestamp: {
        // The text is tried with seconds, then with milliseconds, then as a date alone at
        // midnight.
        QDateTime t = QDateTime::fromString(Text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!t.isValid())
            t = QDateTime::fromString(Text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (!t.isValid())
            t = QDateTime(QDate::fromString(Text.trimmed(), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        ok = t.isValid();
        v = t;
        break;
    }
    case Kind::BinaryBlob:
    case Kind::Bytes:
        // Binary values are the UTF-8 bytes of the untrimmed text. Text and other kinds also keep
        // the text untrimmed.
        v = Text.toUtf8();
        break;
    default:
        v = Text;
        break;
    }
    if (Ok)
        *Ok = ok;
    return ok ? v : QVariant();
}

namespace {

struct TAssignment {
    // Index into DataSet.Columns(). Literal is the value's raw text with quote doubling undone,
    // IsNull marks the NULL keyword, and IsText marks a quoted value.
    int Column = -1;
    QString Literal;
    bool IsNull = false;
    bool IsText = false;
};

[[noreturn]] void badStatement(const QString& sql, const QString& why)
{
    // Every parse or value fault ends here as std::invalid_argument, whose message quotes the
    // whole statement and the reason.
    throw std::invalid_argument(QStringLiteral("Nieobsługiwane polecenie \"%1\": %2").arg(sql, why).toStdString());
}

// Reads the statement a word at a time; each fault names the statement.
struct TUpdateParser {
    // Sql refers to the caller's string and is used only in messages, so the parser must not
    // outlive it. s is the copy that p walks.
    explicit TUpdateParser(const QString& Statement) : Sql(Statement), s(Statement) {}

    void skipBlanks()
    {
        while (p < s.size() && s[p].isSpace())
            ++p;
    }
    QString word()
    {
        // A quoted name keeps its case and turns "" into one quote, so "A""B" reads as A"B. An
        // unquoted word is a run of letters, digits, _ and $. It is empty, and p does not move,
        // when the next character is none of these.
        skipBlanks();
        const qsizetype b = p;
        if (p < s.size() && s[p] == QLatin1Char('"')) {
            // a quoted name, "" for a quote
            QString name;
            ++p;
            while (p < s.size()) {
                if (s[p] == QLatin1Char('"')) {
                    if (p + 1 < s.size() && s[p + 1] == QLatin1Char('"')) {
                        name += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    return name;
                }
                name += s[p++];
            }
            badStatement(Sql, QStringLiteral("niezamknięty cudzysłów"));
        }
        while (p < s.size() && (s[p].isLetterOrNumber() || s[p] == QLatin1Char('_') || s[p] == QLatin1Char('$')))
            ++p;
        return s.mid(b, p - b);
    }
    void keyword(const char* expected)
    {
        // The comparison ignores case, so UPDATE Local SET passes.
        const QString w = word();
        if (w.compare(QLatin1String(expected), Qt::CaseInsensitive) != 0)
            badStatement(Sql, QStringLiteral("oczekiwano %1").arg(QLatin1String(expected)));
    }
    // a quoted text, a number or NULL after "="
    void value(TAssignment& a)
    {
        // A quoted text turns '' into one quote, so 'it''s' gives it's.
        skipBlanks();
        if (p < s.size() && s[p] == QLatin1Char('\'')) {
            a.IsText = true;
            ++p;
            bool closed = false;
            while (p < s.size()) {
                if (s[p] == QLatin1Char('\'')) {
                    if (p + 1 < s.size() && s[p + 1] == QLatin1Char('\'')) {
                        a.Literal += QLatin1Char('\'');
                        p += 2;
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                a.Literal += s[p++];
            }
            if (!closed)
                badStatement(Sql, QStringLiteral("niezamknięty tekst"));
        } else {
            // \G anchors the number at p: an optional sign, digits and an optional fraction. "1e5"
            // takes only 1, and the rest later fails the end check. ".5" is no number and is
            // rejected because it is not NULL.
            static const QRegularExpression number(QStringLiteral("\\G[+-]?\\d+(\\.\\d+)?"));
            const auto m = number.match(s, p);
            if (m.hasMatch()) {
                a.Literal = m.captured(0);
                p += m.capturedLength(0);
            } else {
                const QString w = word();
                if (w.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0)
                    badStatement(Sql, QStringLiteral("nieobsługiwana wartość"));
                a.IsNull = true;
            }
        }
    }
    // "update local set" and its assignments, up to the end of the statement
    QList<TAssignment> readAssignments(const TLocalTable& DataSet)
    {
        // The grammar is fixed: the three keywords, then name = value pairs separated by commas.
        keyword("update");
        keyword("local");
        keyword("set");
        QList<TAssignment> assignments;
        for (;;) {
            TAssignment a;
            const QString name = word();
            if (name.isEmpty())
                badStatement(Sql, QStringLiteral("brak nazwy pola"));
            a.Column = DataSet.ColumnIndex(name);
            if (a.Column < 0)
                badStatement(Sql, QStringLiteral("nie znaleziono pola %1").arg(name));
            skipBlanks();
            if (p >= s.size() || s[p] != QLatin1Char('='))
                badStatement(Sql, QStringLiteral("oczekiwano ="));
            ++p;
            value(a);
            assignments << a;
            skipBlanks();
            if (p < s.size() && s[p] == QLatin1Char(',')) {
                ++p;
                continue;
            }
            break;
        }
        // One optional semicolon may close the statement. Anything else left over, such as a WHERE
        // clause, is rejected, so the update always covers every row.
        skipBlanks();
        if (p < s.size() && s[p] == QLatin1Char(';'))
            ++p;
        skipBlanks();
        if (p != s.size())
            badStatement(Sql, QStringLiteral("nieobsługiwana część \"%1\"").arg(s.mid(p)));
        return assignments;
    }

    const QString& Sql;
    const QString s;
    qsizetype p = 0;
};

// Every value is checked before any row changes.
QList<QVariant> checkedValues(const TLocalTable& DataSet, const QString& Sql, const QList<TAssignment>& assignments)
{
    QList<QVariant> values;
    for (const TAssignment& a : assignments) {
        // NULL is stored as a null QVariant for any column kind.
        if (a.IsNull) {
            values << QVariant();
            continue;
        }
        const TLocalColumn& c = DataSet.Columns().at(a.Column);
        // An unquoted literal in a text-like column is stored as written, so A = 12 stores "12". A
        // quoted literal in a typed column is converted, so '12' still fits an integer column.
        if (!a.IsText && (c.Kind == Kind::Text || c.Kind == Kind::TextBlob || c.Kind == Kind::Other)) {
            values << a.Literal;
            continue;
        }
        bool ok = false;
        const QVariant v = ColumnValueFromText(c, a.Literal, &ok);
        if (!ok)
            badStatement(Sql, QStringLiteral("wartość %1 nie pasuje do pola %2").arg(a.Literal, c.Name));
        values << v;
    }
    return values;
}

} // namespace

void xQueryUpdate(TLocalTable& DataSet, const QString& Sql)
{
    // Parsing and every conversion finish before the first write, so a faulty statement throws
    // with the table untouched.
    const QList<TAssignment> assignments = TUpdateParser(Sql).readAssignments(DataSet);
    const QList<QVariant> values = checkedValues(DataSet, Sql, assignments);
    DataSet.DisableControls();
    // Every row gets every assignment, in statement order. For example, "update local set A = 1, B
    // = 'x'" on three rows makes six writes.
    for (int row = 0; row < DataSet.RecordCount(); ++row)
        for (int i = 0; i < assignments.size(); ++i)
            DataSet.SetValue(row, assignments[i].Column, values[i]);
    DataSet.EnableControls();
}
