// The copy machinery against embedded databases: statement text, refused rows, local tables,
// metadata routines and lost connections.
#include "engine/EngineFixture.h"

#include "db/Metadata.h"
#include "engine/copy/DbSynTools.h"

#include <QDate>
#include <QDateTime>

using namespace DbSynTools;

namespace {

// the engine's codes, as the layer reports them
constexpr qint64 kNetReadErr = 335544726;
constexpr qint64 kAttShutdown = 335544856;
constexpr qint64 kLockConflict = 335544345;

// Builds a local table whose columns are all Text kind and all marked as data fields (the third
// member set to true), then appends each row in order, so every row must give one value per name,
// by position.
TLocalTable table(const QStringList& names, const QList<QVariantList>& rows)
{
    QList<TLocalColumn> cols;
    for (const QString& n : names)
        cols << TLocalColumn{n, db::FieldInfo::Kind::Text, true};
    TLocalTable t(cols);
    for (const QVariantList& r : rows)
        t.AppendRow(r);
    return t;
}

// Each test gets a fresh target database file; target refers to the fixture's DestDatabase role
// and stays bound to it for the whole test.
class DbSynToolsTest : public EngineFixture {
protected:
    QString targetPath;
    TDatabaseRole& target = DestDatabase();

    // The base SetUp runs first. Then a new database file is made under dir, and the role is
    // renewed and connected to it with the admin credentials, so every test starts against an
    // empty target.
    void SetUp() override
    {
        EngineFixture::SetUp();
        targetPath = testsupport::makeDatabase(dir.file("target.fdb"));
        target.Renew();
        target.Database().connect(targetPath, testsupport::adminUser(), testsupport::adminPassword());
    }

    // DDL and fixed rows of a test, committed
    void exec(const QString& sql)
    {
        // Uses a transaction of its own and commits at once, so the table or row is visible both
        // to the role's transaction and to the separate connection that rows() opens.
        db::Transaction tr(target.Database());
        target.Database().executeImmediate(tr, sql);
        tr.commit();
    }

    // the rows of a select, read from a connection of its own so only committed work shows
    QList<QVariantList> rows(const QString& sql) { return testsupport::runSql(targetPath, sql); }
};

} // namespace

// Table-driven and with no database: each case checks the statement text, the parameter names and
// the bound values that CreateUpdateOrInsertCommand gives for a single row.
TEST(DbSynToolsBuilderTest, StatementTextAndParameters)
{
    // One case is a row (columns with values), the filters a caller applies (dataFields,
    // excluded), the target table, the MATCHING keys, the style and the expected SQL and parameter
    // names.
    struct Case {
        const char* name;
        QStringList columns;
        QVariantList values;
        QStringList dataFields; // empty: all are data fields
        QStringList excluded;
        QString table;
        QStringList keys;
        TUpsertStyle style;
        QString sql;
        QStringList params;
    };
    const QList<Case> cases = {
        {"every column with a value",
         {"INDEKS", "JEZYK", "OPIS"},
         {"A1", 1, "tekst"},
         {},
         {},
         "B2B_TEXT",
         {"INDEKS", "JEZYK"},
         TUpsertStyle::usSync,
         "UPDATE OR INSERT INTO B2B_TEXT ( INDEKS, JEZYK, OPIS) VALUES (:INDEKS, :JEZYK, :OPIS) MATCHING ( "
         "INDEKS,JEZYK)",
         {"INDEKS", "JEZYK", "OPIS"}},
        {"a NULL column is left out of both lists",
         {"INDEKS", "JEZYK", "OPIS"},
         {"A1", QVariant(), QVariant()},
         {},
         {},
         "B2B_TEXT",
         {"INDEKS", "JEZYK"},
         TUpsertStyle::usSync,
         "UPDATE OR INSERT INTO B2B_TEXT ( INDEKS) VALUES (:INDEKS) MATCHING ( INDEKS,JEZYK)",
         {"INDEKS"}},
        {"excluded without regard to case; key kept in MATCHING though not listed",
         {"KLUCZ", "SYMBOL"},
         {7, "szt"},
         {},
         {"klucz"},
         "JEDNOSTKI",
         {"KLUCZ"},
         TUpsertStyle::usSync,
         "UPDATE OR INSERT INTO JEDNOSTKI ( SYMBOL) VALUES (:SYMBOL) MATCHING ( KLUCZ)",
         {"SYMBOL"}},
        {"a calculated column is never copied",
         {"INDEKS", "RAZEM"},
         {"A1", 5},
         {"INDEKS"},
         {},
         "T",
         {"INDEKS"},
         TUpsertStyle::usSync,
         "UPDATE OR INSERT INTO T ( INDEKS) VALUES (:INDEKS) MATCHING ( INDEKS)",
         {"INDEKS"}},
        {"odd names are quoted and get parameters of their own",
         {"INDEKS", "OP\"IS", "nazwa", "DATE", "P1"},
         {"A1", "x", "y", QDate(2026, 3, 1), 4},
         {},
         {},
         "MOJA TABELA",
         {"INDEKS"},
         TUpsertStyle::usSync,
         "UPDATE OR INSERT INTO \"MOJA TABELA\" ( INDEKS, \"OP\"\"IS\", \"nazwa\", \"DATE\", P1) VALUES (:INDEKS, :P2, "
         ":P3, :P4, :P1) MATCHING ( INDEKS)",
         {"INDEKS", "P2", "P3", "P4", "P1"}},
        {"every column NULL gives empty lists",
         {"INDEKS"},
         {QVariant()},
         {},
         {},
         "T",
         {"INDEKS"},
         TUpsertStyle::usSync,
         "UPDATE OR INSERT INTO T ( ) VALUES () MATCHING ( INDEKS)",
         {}},
        {"console style binds NULL and writes MATCHING without the blank",
         {"KLUCZ", "UZYTKOWNIK", "OPIS"},
         {1, "ADAM", QVariant()},
         {},
         {},
         "SYN_GUI",
         {"KLUCZ", "UZYTKOWNIK"},
         TUpsertStyle::usConsole,
         "UPDATE OR INSERT INTO SYN_GUI ( KLUCZ, UZYTKOWNIK, OPIS) VALUES (:KLUCZ, :UZYTKOWNIK, :OPIS) MATCHING( "
         "KLUCZ,UZYTKOWNIK)",
         {"KLUCZ", "UZYTKOWNIK", "OPIS"}},
    };
    // For each case, a one-row table is built and listed is filtered the same way a caller would
    // do it: data fields only, without the excluded names; only then is the builder called.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<TLocalColumn> cols;
        for (const QString& n : c.columns)
            cols << TLocalColumn{n, db::FieldInfo::Kind::Text, c.dataFields.isEmpty() || c.dataFields.contains(n)};
        TLocalTable row(cols);
        row.AppendRow(c.values);
        QStringList listed;
        for (int i = 0; i < row.FieldCount(); ++i)
            if (row.IsDataField(i) && !IsDisableFields(row.FieldName(i), c.excluded))
                listed << row.FieldName(i);
        // In usSync style a NULL value drops its column from both lists. Names needing quotes get
        // a parameter P plus their 1-based position: "nazwa", the third column, binds :P3, while
        // the plain P1 keeps its name.
        const TUpsertCommand cmd = CreateUpdateOrInsertCommand(row, listed, c.table, c.keys, c.style);
        EXPECT_EQ(cmd.Sql, c.sql);
        EXPECT_EQ(cmd.ParamNames, c.params);
        // each parameter carries the value of its column, in statement order
        QVariantList expected;
        // Expected values follow listed order. usConsole binds every listed column, even a NULL
        // one, while usSync binds only the non-NULL values, matching the parameters that appear in
        // the statement.
        for (const QString& n : listed) {
            const QVariant v = row.FieldValue(row.ColumnIndex(n));
            if (c.style == TUpsertStyle::usConsole || !v.isNull())
                expected << v;
        }
        EXPECT_EQ(cmd.ParamValues, expected);
    }
}

// Checks the upsert end to end on quoted identifiers: A1 already exists, so its NULL source
// columns are left out of the statement and the values in the target survive.
TEST_F(DbSynToolsTest, UpsertWritesOddIdentifiersAndKeepsTargetValuesForNulls)
{
    exec("CREATE TABLE \"MOJA TABELA\" (INDEKS VARCHAR(10) NOT NULL PRIMARY KEY, \"OP\"\"IS\" VARCHAR(20), "
         "\"nazwa\" VARCHAR(20), \"DATE\" DATE, ILOSC NUMERIC(15,4))");
    exec("INSERT INTO \"MOJA TABELA\" VALUES ('A1', 'stary', 'stara', NULL, 1.5)");
    TLocalTable src = table({"INDEKS", "OP\"IS", "nazwa", "DATE", "ILOSC"},
                            {{"A1", "nowy", QVariant(), QDate(2026, 3, 1), QVariant()},
                             {"B2", "b", "bb", QVariant(), QVariant::fromValue(db::Decimal{25, -1})}});
    // Each call writes the row under the cursor, so the loop visits every source row once through
    // First, Eof and Next.
    for (src.First(); !src.Eof(); src.Next())
        EXPECT_TRUE(UpdateOrInsertRecord(src, "MOJA TABELA", {"INDEKS"}, target.Transaction()));
    // Must commit before checking, because rows() reads through another connection and sees only
    // committed work.
    target.Transaction().commit();
    const auto got =
        rows("SELECT INDEKS, \"OP\"\"IS\", \"nazwa\", \"DATE\", ILOSC FROM \"MOJA TABELA\" ORDER BY INDEKS");
    ASSERT_EQ(got.size(), 2);
    // NULLs of the source left the target's values as they were
    EXPECT_EQ(got[0][1].toString(), "nowy");
    EXPECT_EQ(got[0][2].toString(), "stara");
    EXPECT_EQ(got[0][3].toDate(), QDate(2026, 3, 1));
    // ILOSC of A1 was NULL in the source, so the 1.5 already stored stays. The value for B2 is
    // Decimal{25, -1}, that is 25 times ten to the minus one, or 2.5, which NUMERIC(15,4) returns
    // as 2.5000.
    EXPECT_EQ(got[0][4].value<db::Decimal>().toString(), "1.5000");
    EXPECT_EQ(got[1][4].value<db::Decimal>().toString(), "2.5000");
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('\n').toStdString();
}

// A refused row makes UpdateOrInsertRecord return false and write a log entry, but the shared
// transaction stays usable, so the rows after it are still written and committed.
TEST_F(DbSynToolsTest, RefusedRowsAreLoggedAndTheGoodRowsOfTheBatchStay)
{
    exec("CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(600) NOT NULL, OBRAZ BLOB SUB_TYPE 0, "
         "ILOSC INTEGER CHECK (ILOSC >= 0))");
    // Six hundred characters fit VARCHAR(600) exactly, so row 4 is refused only by the CHECK on
    // ILOSC, not by its length.
    const QString longText = QString(600, QLatin1Char('x'));
    TLocalTable src = table({"K", "NAZWA", "OBRAZ", "ILOSC"},
                            {{1, "jeden", QVariant(), 1},
                             {2, QVariant(), QByteArray(5120, 'b'), 2}, // NULL where the target forbids it
                             {3, "trzy", QVariant(), 3},
                             {4, longText, QVariant(), -4}, // refused by the check
                             {5, "pięć", QVariant(), 5}});
    QList<bool> written;
    for (src.First(); !src.Eof(); src.Next())
        written << UpdateOrInsertRecord(src, "T", {"K"}, target.Transaction());
    target.Transaction().commit();
    EXPECT_EQ(written, (QList<bool>{true, false, true, false, true}));
    const auto got = rows("SELECT K, NAZWA FROM T ORDER BY K");
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0][0].toInt(), 1);
    EXPECT_EQ(got[1][0].toInt(), 3);
    EXPECT_EQ(got[2][1].toString(), "pięć");

    const QStringList log = logLines();
    // Ten lines come from two refused rows, each giving one message line, one SQL line and one
    // line for each of its three parameters.
    ASSERT_EQ(log.size(), 10) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith("Wystąpił błąd wykonania polecenia SQL :")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("NAZWA")) << log[0].toStdString();
    // NAZWA is missing from the column list because its NULL was dropped from the statement. The
    // insert therefore leaves the NOT NULL column empty and the engine refuses the row.
    EXPECT_EQ(log[1], "SQL=UPDATE OR INSERT INTO T ( K, OBRAZ, ILOSC) VALUES (:K, :OBRAZ, :ILOSC) MATCHING ( K);");
    EXPECT_EQ(log[2], "parametr : K; wartość : 2;");
    // A blob parameter is logged by its size, not by its bytes.
    EXPECT_EQ(log[3], "parametr : OBRAZ; wartość : <blob 5120 bajtów>;");
    EXPECT_EQ(log[4], "parametr : ILOSC; wartość : 2;");
    EXPECT_TRUE(log[5].startsWith("Wystąpił błąd wykonania polecenia SQL :")) << log[5].toStdString();
    EXPECT_TRUE(log[5].contains("CHECK")) << log[5].toStdString();
    EXPECT_EQ(log[6], "SQL=UPDATE OR INSERT INTO T ( K, NAZWA, ILOSC) VALUES (:K, :NAZWA, :ILOSC) MATCHING ( K);");
    EXPECT_EQ(log[7], "parametr : K; wartość : 4;");
    // the long text is cut, not written whole
    EXPECT_TRUE(log[8].startsWith("parametr : NAZWA; wartość : xxx")) << log[8].toStdString();
    EXPECT_LT(log[8].count(QLatin1Char('x')), 600);
    EXPECT_EQ(log[9], "parametr : ILOSC; wartość : -4;");
}

TEST_F(DbSynToolsTest, RefusedRowLinesShareOneStampInTheServiceForm)
{
    // In the service form, entries go to a day file named by LogFileName in dir. Each line gets a
    // stamp from the fixture's clock and a trailing ';' on top of the message's own.
    SetLogForm(TLogForm::lfService);
    exec("CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY, N VARCHAR(5))");
    TLocalTable src = table({"K", "N"}, {{1, "za długi tekst"}});
    // "za długi tekst" is longer than VARCHAR(5), so the single row is refused, which produces
    // exactly four lines: message, SQL and two parameters.
    EXPECT_FALSE(UpdateOrInsertRecord(src, "T", {"K"}, target.Transaction()));
    QFile f(dir.file(LogFileName("exe_0_", now)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = testsupport::dayLogEntries(QString::fromUtf8(f.readAll()));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("2026-03-10 10:00:00;Wystąpił błąd wykonania polecenia SQL :"))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "2026-03-10 10:00:00;SQL=UPDATE OR INSERT INTO T ( K, N) VALUES (:K, :N) MATCHING ( K);;");
    EXPECT_EQ(lines[2], "2026-03-10 10:00:00;parametr : K; wartość : 1;;");
    EXPECT_EQ(lines[3], "2026-03-10 10:00:00;parametr : N; wartość : za długi tekst;;");
}

// Two hundred rows give the same statement text every time, so the number of cached statements
// must grow by exactly one. Preparing once per row would raise it by 200.
TEST_F(DbSynToolsTest, RowsOfOneShapeReuseOnePreparedStatement)
{
    exec("CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20))");
    QList<QVariantList> data;
    for (int i = 1; i <= 200; ++i)
        data << QVariantList{i, QStringLiteral("n%1").arg(i)};
    TLocalTable src = table({"K", "N"}, data);
    const int before = target.Database().cachedStatementCount();
    for (src.First(); !src.Eof(); src.Next())
        ASSERT_TRUE(UpdateOrInsertRecord(src, "T", {"K"}, target.Transaction()));
    EXPECT_EQ(target.Database().cachedStatementCount() - before, 1);
    target.Transaction().commit();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM T")[0][0].toInt(), 200);
}

TEST_F(DbSynToolsTest, LocalCopyHoldsEveryRowWithBlobsAndFindsKeysAsText)
{
    exec("CREATE TABLE S (INDEKS CHAR(6) NOT NULL, LP INTEGER NOT NULL, CENA NUMERIC(15,4), FOTO BLOB SUB_TYPE 0, "
         "OPIS BLOB SUB_TYPE 1)");
    exec("INSERT INTO S VALUES ('A1', 1, 2.5, x'0102', 'opis ąę')");
    exec("INSERT INTO S VALUES ('A1', 2, NULL, NULL, NULL)");
    exec("INSERT INTO S VALUES ('B2', 1, 7, NULL, NULL)");
    TLocalTable local;
    {
        db::Query q(target.Transaction(), "SELECT * FROM S ORDER BY INDEKS, LP");
        q.execute();
        // The log shows that this load counts 3 rows and, with the flag set, ends with a line
        // about blob data.
        LoadLocalData(q, local, true);
    }
    EXPECT_EQ(logLines(), (QStringList{"Rozpoczęto proces pobierania danych do synchronizacji ... ;",
                                       "Przetworzono do zsynchronizowania : 3 pozycji;",
                                       "Przetwarzanie pozycji z danymi typu \"Blob\";"}));
    ASSERT_EQ(local.RecordCount(), 3);
    // RecNo is 1-based (3 of 3 rows), while Find returns a 0-based row index and -1 when nothing
    // matches.
    EXPECT_EQ(local.RecNo(), 3); // on the last row
    EXPECT_EQ(local.Value(0, "FOTO").toByteArray(), QByteArray("\x01\x02", 2));
    EXPECT_EQ(local.Value(0, "OPIS").toString(), "opis ąę");

    // Find compares values through their text form. Examples: CHAR(6) 'B2' with padding finds
    // "B2"; the string "2" finds LP 2; Decimal 2.5 finds the stored 2.5000; a NULL finds only CENA
    // NULL, which is row 1 (A1, 2).
    struct Lookup {
        const char* name;
        QStringList columns;
        QVariantList values;
        int row;
    };
    const QList<Lookup> lookups = {
        {"CHAR padding does not matter", {"INDEKS"}, {"B2"}, 2},
        {"a number finds its text and the other way round", {"INDEKS", "LP"}, {"A1", "2"}, 1},
        {"two columns must both match", {"INDEKS", "LP"}, {"B2", 2}, -1},
        {"a decimal of another scale is the same number", {"CENA"}, {QVariant::fromValue(db::Decimal{25, -1})}, 0},
        {"NULL matches only NULL", {"CENA"}, {QVariant()}, 1},
        {"an empty text is not NULL", {"CENA"}, {""}, -1},
        {"column names without regard to case", {"indeks", "lp"}, {"A1", 1}, 0},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(local.Find(l.columns, l.values), l.row);
    }
    // rows added and changed after the first lookup are found
    local.AppendRow({"C3", 1});
    EXPECT_EQ(local.Find({"INDEKS"}, {"C3"}), 3);
    // Row index 3, column index 0, which is INDEKS, so the row appended as C3 becomes D4 and is no
    // longer found under C3.
    local.SetValue(3, 0, "D4");
    EXPECT_EQ(local.Find({"INDEKS"}, {"C3"}), -1);
    EXPECT_TRUE(local.Locate({"INDEKS"}, {"D4"}));
    // Locate moves the cursor to the match, and RecNo reports it 1-based, so row index 3 shows as
    // 4.
    EXPECT_EQ(local.RecNo(), 4);
    EXPECT_TRUE(ExistsLocalRecord(local, "INDEKS", "A1"));
    EXPECT_FALSE(ExistsLocalRecord(local, "INDEKS", "ZZ"));
    // An unknown column name throws ESynError rather than returning -1.
    EXPECT_THROW(local.Find({"BRAK"}, {1}), ESynError);
}

// ValueText gives the text that local lookups compare, so values that are equal in the engine must
// produce equal strings.
TEST_F(DbSynToolsTest, ValueTextComparesAsTheEngineDoes)
{
    struct Case {
        const char* name;
        QVariant value;
        QString text;
    };
    const QList<Case> cases = {
        {"trailing zeros of a fraction do not count", QVariant::fromValue(db::Decimal{1250, -2}), "12.5"},
        {"a whole fraction loses its point", QVariant::fromValue(db::Decimal{7000, -3}), "7"},
        {"zeros of a whole number stay", QVariant::fromValue(db::Decimal{120, 0}), "120"},
        {"negative", QVariant::fromValue(db::Decimal{-50, -2}), "-0.5"},
        {"zero", QVariant::fromValue(db::Decimal{0, -2}), "0"},
        {"trailing blanks of a text do not count", QStringLiteral("AB   "), "AB"},
        {"leading blanks do", QStringLiteral("  AB"), "  AB"},
        {"an exact time stamp", QVariant::fromValue(db::Timestamp::of(QDate(2026, 3, 1), db::Time::of(7, 5, 9, 1234))),
         "2026-03-01 07:05:09.1234"},
        {"a clock's time stamp to the same precision", QDateTime(QDate(2026, 3, 1), QTime(7, 5, 9, 123)),
         "2026-03-01 07:05:09.1230"},
        {"an exact time", QVariant::fromValue(db::Time::of(7, 5, 9, 1234)), "07:05:09.1234"},
        {"a clock's time", QTime(7, 5, 9, 123), "07:05:09.1230"},
        {"a date", QDate(2026, 3, 1), "2026-03-01"},
        {"a double", 2.5, "2.5"},
        {"bytes as hex", QByteArray("\x01\xff", 2), "01ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValueText(c.value), c.text);
    }
}

// MoveBy stops at the ends instead of leaving the rows: from row 1 of 3, +5 lands on row 3 with
// Eof set, and -5 lands on row 1 with Bof set.
TEST_F(DbSynToolsTest, LocalTableCursorStopsAtBothEnds)
{
    TLocalTable t = table({"K"}, {{1}, {2}, {3}});
    t.First();
    t.MoveBy(5);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName("K").toInt(), 3);
    t.MoveBy(-5);
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);
    TLocalTable empty = table({"K"}, {});
    // An empty table is at Eof right after First, has RecNo 0, and returns an invalid QVariant
    // instead of throwing.
    empty.First();
    EXPECT_TRUE(empty.Eof());
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_FALSE(empty.FieldValue(0).isValid());
}

TEST_F(DbSynToolsTest, ComparisonAndSurplusTables)
{
    exec("CREATE TABLE B2B_TEXT (INDEKS VARCHAR(20), JEZYK INTEGER, OPIS VARCHAR(20))");
    exec("INSERT INTO B2B_TEXT VALUES ('A1', 1, 'a')");
    exec("INSERT INTO B2B_TEXT VALUES ('B2', 2, 'b')");
    exec("INSERT INTO B2B_TEXT VALUES ('', 3, 'pusty')");
    exec("INSERT INTO B2B_TEXT VALUES ('C3', 1, 'c')");
    TLocalTable goal;
    // The comparison table for gtTexts reads B2B_TEXT but keeps only two columns and skips the row
    // with an empty INDEKS, which leaves A1, B2 and C3, so B2 is at index 1.
    CreateLocalGoalData(gtTexts, target.Transaction(), goal);
    ASSERT_EQ(goal.RecordCount(), 3); // the empty index is not read
    EXPECT_EQ(goal.Columns().size(), 2);
    EXPECT_EQ(goal.Find({"INDEKS", "JEZYK"}, {"B2", 2}), 1);
    EXPECT_EQ(logLines().first(), "Rozpoczęto tworzenie tabeli danych do porówania ...;");

    // the source has A1 and C3: the target's B2 is surplus
    TLocalTable source = table({"INDEKS"}, {{"A1"}, {"C3"}});
    TLocalTable surplus;
    {
        // The same statement feeds BuildSurplusTable, which keeps the query rows whose INDEKS is
        // not in the source, together with their other columns such as JEZYK. The empty index is
        // not selected, so only B2 remains.
        db::Query q(target.Transaction(), GoalTableStatement(gtTexts));
        q.execute();
        BuildSurplusTable(source, q, surplus, "INDEKS");
    }
    ASSERT_EQ(surplus.RecordCount(), 1);
    EXPECT_EQ(surplus.Value(0, "INDEKS").toString(), "B2");
    EXPECT_EQ(surplus.Value(0, "JEZYK").toInt(), 2);
}

TEST_F(DbSynToolsTest, ComparisonTableOfAMissingTableIsEmptyAndLogged)
{
    TLocalTable goal;
    // The target has no table for gtStockCards. The failure leaves an empty table and log lines
    // naming the missing table, and no exception reaches the test.
    CreateLocalGoalData(gtStockCards, target.Transaction(), goal);
    EXPECT_EQ(goal.RecordCount(), 0);
    const QStringList log = logLines();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[1], "Błąd utworzenia tabeli z danymi do porównania ...;");
    EXPECT_TRUE(log[2].contains("KARTOTEKI_MAGAZYNOWE")) << log[2].toStdString();
}

TEST_F(DbSynToolsTest, TryExecSQLCommendCommitsOrRollsBack)
{
    exec("CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY)");
    // A blank statement returns false without touching the database or the log; the log holds only
    // two lines at the end.
    EXPECT_FALSE(TryExecSQLCommend("  ", target.Transaction(), true));
    EXPECT_TRUE(TryExecSQLCommend("INSERT INTO T VALUES (1)", target.Transaction(), true));
    EXPECT_EQ(rows("SELECT K FROM T").size(), 1); // committed, seen from another connection

    // a failure undoes the transaction's uncommitted work and logs message and statement
    EXPECT_TRUE(TryExecSQLCommend("INSERT INTO T VALUES (2)", target.Transaction(), false));
    EXPECT_FALSE(TryExecSQLCommend("INSERT INTO T VALUES (1)", target.Transaction(), true));
    target.Transaction().commit();
    EXPECT_EQ(rows("SELECT K FROM T").size(), 1);
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].contains("PRIMARY", Qt::CaseInsensitive) || log[0].contains("unique", Qt::CaseInsensitive))
        << log[0].toStdString();
    // A failure logs two lines: the engine's message, then the statement after "SQL =".
    EXPECT_EQ(log[1], "SQL =INSERT INTO T VALUES (1);");
}

TEST_F(DbSynToolsTest, TriggersAndPrimaryKeys)
{
    exec("CREATE TABLE T (K INTEGER NOT NULL, CONSTRAINT PK_T PRIMARY KEY (K))");
    exec("CREATE TABLE \"Dziwna'Tabela\" (K INTEGER NOT NULL, CONSTRAINT \"pk dziwna\" PRIMARY KEY (K))");
    exec("CREATE TABLE BEZ_KLUCZA (K INTEGER)");
    exec("CREATE TRIGGER T_BI FOR T ACTIVE BEFORE INSERT AS BEGIN END");

    {
        // IsTriggerExists is given its own transaction, committed once the lookups are done.
        db::Transaction tr(target.Database(), true);
        EXPECT_TRUE(db::IsTriggerExists(tr, "T_BI"));
        EXPECT_FALSE(db::IsTriggerExists(tr, "T_BU"));
        tr.commit();
    }
    // GetPrimaryKeyName returns the constraint name trimmed, copes with a quote in the table name
    // and a lower-case name with a blank, and returns an empty string for a table without a key.
    EXPECT_EQ(GetPrimaryKeyName("T", target.Database()), "PK_T"); // without the padding of CHAR(31)
    EXPECT_EQ(GetPrimaryKeyName("Dziwna'Tabela", target.Database()), "pk dziwna");
    EXPECT_EQ(GetPrimaryKeyName("BEZ_KLUCZA", target.Database()), "");

    // DropPrimaryKey returns false when there is no key to drop and true after dropping one. The
    // empty log shows that none of these calls logged anything.
    EXPECT_FALSE(DropPrimaryKey("BEZ_KLUCZA", target));
    EXPECT_TRUE(DropPrimaryKey("T", target));
    EXPECT_TRUE(DropPrimaryKey("Dziwna'Tabela", target));
    EXPECT_EQ(GetPrimaryKeyName("T", target.Database()), "");
    EXPECT_EQ(GetPrimaryKeyName("Dziwna'Tabela", target.Database()), "");
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('\n').toStdString();
}

// IsConnectionLost matches either the text "error reading" or "error writing", without regard to
// case, or a lost-connection code. It accepts a db::Error, a std::exception or a plain string.
TEST(DbSynToolsErrorsTest, ConnectionLostByTextOrByCode)
{
    struct Case {
        const char* name;
        db::Error error;
        bool lost;
    };
    const QList<Case> cases = {
        {"error reading",
         db::Error("Unable to complete network request to host \"x\".\nError reading data from the connection."), true},
        {"error writing in capitals", db::Error("ERROR WRITING data to the connection."), true},
        {"a lock conflict", db::Error("lock conflict on no wait transaction", {kLockConflict}), false},
        {"a shut down attachment by its code", db::Error("connection shutdown", {kAttShutdown}), true},
        {"a read error by its code", db::Error("something", {kNetReadErr}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsConnectionLost(c.error), c.lost);
    }
    EXPECT_TRUE(IsConnectionLost(std::runtime_error("error Reading file")));
    EXPECT_FALSE(IsConnectionLost(QStringLiteral("deadlock")));
    // The error text is a fixed prefix, two blanks, the message and then the code in parentheses.
    EXPECT_EQ(DatabaseErrorText(db::Error("Error reading data", {kNetReadErr})),
              "Błąd serwera bazy danych :  Error reading data (335544726)");
}

// Records each requested pause in milliseconds instead of sleeping, and counts reconnects made
// through the installed function.
class DbSynToolsReconnectTest : public DbSynToolsTest {
protected:
    QList<int> pauses;
    int reconnects = 0;

    void SetUp() override
    {
        DbSynToolsTest::SetUp();
        SetSleepFunction([this](int ms) { pauses << ms; });
    }
    // The reconnect function is cleared before the base TearDown, because the installed lambdas
    // may capture this fixture and must not outlive it.
    void TearDown() override
    {
        SetReconnectFunction({});
        DbSynToolsTest::TearDown();
    }
};

// DatabaseErrorReconnect does nothing for a null error or for one that is not a lost connection:
// it returns false, with no pause and no reconnect.
TEST_F(DbSynToolsReconnectTest, OnlyALostConnectionIsReopened)
{
    SetReconnectFunction([this](TDatabaseRole& r) {
        ++reconnects;
        r.Renew();
        r.Database().connect(targetPath, testsupport::adminUser(), testsupport::adminPassword());
    });
    const db::Error lock("lock conflict on no wait transaction", {kLockConflict});
    EXPECT_FALSE(DatabaseErrorReconnect(target, nullptr));
    EXPECT_FALSE(DatabaseErrorReconnect(target, &lock));
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_EQ(reconnects, 0);

    const db::Error lost("connection shutdown", {kAttShutdown});
    // A lost connection gets one 1500 ms pause, then the reconnect function, after which the call
    // returns true with the role connected again.
    EXPECT_TRUE(DatabaseErrorReconnect(target, &lost));
    EXPECT_EQ(pauses, QList<int>{1500});
    EXPECT_EQ(reconnects, 1);
    EXPECT_TRUE(target.Connected());
}

TEST_F(DbSynToolsReconnectTest, AFailedReopenIsLoggedAndNeverRaised)
{
    SetReconnectFunction([](TDatabaseRole& r) { r.Database().connect("/no/such/db.fdb", "SYSDBA", "x"); });
    const db::Error lost("Error reading data from the connection.", {kNetReadErr});
    // The reconnect fails, yet the call only returns false. The single log line carries the
    // original lost-connection error, not the error of the failed connect.
    EXPECT_FALSE(DatabaseErrorReconnect(target, &lost));
    EXPECT_FALSE(target.Connected());
    EXPECT_EQ(logLines(), QStringList{"Błąd połączenia z bazą : Błąd serwera bazy danych :  Error reading data from "
                                      "the connection. (335544726);"});
}

class DbSynToolsDefaultReconnectTest : public DbSynToolsReconnectTest {
protected:
    // The ERP role settings point, with no host, at the same file the fixture created, so
    // ConnectErp2B2BErpDatabase attaches to the target database.
    QMap<QString, QString> options() const override
    {
        // the ERP role of ERP-2-B2B on the embedded engine: no host
        return {{"ERP2B2B_ERP_HOST", ""},
                {"ERP2B2B_ERP_DB", dir.file("target.fdb")},
                {"ERP2B2B_ERP_USER", testsupport::adminUser()},
                {"ERP2B2B_ERP_PASS", testsupport::adminPassword()}};
    }
};

// No reconnect function is installed here, so DatabaseErrorReconnect has to reopen the role
// through the role's own connector.
TEST_F(DbSynToolsDefaultReconnectTest, AShutDownAttachmentIsReopenedByItsConnector)
{
    ASSERT_TRUE(ConnectErp2B2BErpDatabase());
    TDatabaseRole& erp = ErpDatabase();
    // the server shuts the attachment down, as an administrator or a dropped link would
    {
        db::Attachment admin;
        admin.connect(targetPath, testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(admin);
        // Deletes every other attachment from the monitoring table, which cuts off the ERP role's
        // attachment while this admin attachment stays open.
        db::Query q(tr, "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
        q.execute();
        tr.commit();
    }
    bool caught = false;
    // The first query on the cut-off role must throw, and the caught error must count as a lost
    // connection and be reopened. ASSERT_TRUE(caught) ensures the shutdown really happened.
    try {
        db::Query q(erp.Transaction(), "select 1 from rdb$database");
        q.execute();
        q.next();
    } catch (const db::Error& e) {
        caught = true;
        EXPECT_TRUE(IsConnectionLost(e)) << e.message().toStdString();
        EXPECT_TRUE(DatabaseErrorReconnect(erp, &e));
    }
    ASSERT_TRUE(caught);
    EXPECT_EQ(pauses, QList<int>{1500});
    // A fresh query on the reopened role returns a row, which shows the new attachment works.
    db::Query q(erp.Transaction(), "select 1 from rdb$database");
    q.execute();
    EXPECT_TRUE(q.next());
}
