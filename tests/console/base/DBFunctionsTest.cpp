/*
 * Tests the DBFunctions helpers against the database that DataModuleTest prepares. The helpers
 * covered write TLocalTable rows to tables, load rows from queries, build local columns from table
 * definitions, run small statements, route exceptions to the error dialog, retry on lock
 * conflicts, apply a one-line UPDATE to a local table, and set event handlers aside. Most tests
 * create their own tables with exec, write through dm->IBTransactionUsers, call commitRetaining
 * and then read back with rows(). Dialog output and answers go through the fixture's dialogs
 * recorder.
 */
#include "console/core/base/DBFunctions.h"
#include "console/support/ConsoleFixture.h"

#include <QLocale>

#include <stdexcept>

namespace {

using Kind = db::FieldInfo::Kind;

// Reads one column by row index over every record that RecordCount reports.
QList<QVariant> columnOf(const TLocalTable& t, const QString& name)
{
    QList<QVariant> out;
    for (int r = 0; r < t.RecordCount(); ++r)
        out << t.Value(r, name);
    return out;
}

// Describes a detail table: index holds the detail column that links to the master, and
// masterColumn goes into MasterFields.
TTableComponent detailOf(const QString& table, const QString& index, const QString& masterColumn)
{
    TTableComponent c;
    c.TableName = table;
    c.IndexFieldNames = index;
    c.MasterFields = masterColumn;
    return c;
}

TTableComponent named(const QString& table)
{
    TTableComponent c;
    c.TableName = table;
    return c;
}

} // namespace

class ConsoleDBFunctionsTest : public DataModuleTest {
protected:
    // The wait hook set in the concurrency test captures that test's locals, so it is reset to an
    // empty function before the base teardown runs.
    void TearDown() override
    {
        SetConcurrencyWaitFunction({});
        DataModuleTest::TearDown();
    }
};

TEST_F(ConsoleDBFunctionsTest, UpdateOrInsertRecordWritesNullsAndRaisesARefusedRow)
{
    exec("CREATE TABLE T_UPS (KLUCZ INTEGER NOT NULL PRIMARY KEY, UZYTKOWNIK INTEGER, \"OP\"\"IS\" VARCHAR(5), "
         "TYLKO_BAZA VARCHAR(5))");
    exec("INSERT INTO T_UPS VALUES (1, 5, 'stary', 'baza')");
    TLocalTable t({TLocalColumn{"KLUCZ", Kind::Integer}, TLocalColumn{"UZYTKOWNIK", Kind::Integer},
                   TLocalColumn{"OP\"IS", Kind::Text}, TLocalColumn{"TYLKO_BAZA", Kind::Text},
                   TLocalColumn{"WYLICZANE", Kind::Text, false}});
    // Key 1 already exists, so this row updates it; the key is the KLUCZ and UZYTKOWNIK pair, and
    // the lower-case exclusion still matches TYLKO_BAZA.
    t.AppendRow({1, 5, QVariant(), "nowa", "x"});
    // the excluded column keeps the database's value; NULL is written as NULL
    EXPECT_TRUE(UpdateOrInsertRecord(t, "T_UPS", {"KLUCZ", "UZYTKOWNIK"}, {"tylko_baza"}, dm->IBTransactionUsers));
    // Key 2 is new, so this row is inserted, with non-ASCII text in the column whose name holds an
    // embedded quote.
    t.AppendRow({2, 6, "ąęś", QVariant(), "x"});
    EXPECT_TRUE(UpdateOrInsertRecord(t, "T_UPS", {"KLUCZ"}, {}, dm->IBTransactionUsers));
    t.AppendRow({3, 6, "za długi", QVariant(), "x"});
    // Eight characters do not fit VARCHAR(5); the database refuses the row and the db::Error
    // reaches the caller instead of a false result, so only two rows are left.
    EXPECT_THROW(UpdateOrInsertRecord(t, "T_UPS", {"KLUCZ"}, {}, dm->IBTransactionUsers), db::Error);
    dm->IBTransactionUsers.commitRetaining();
    const auto r = rows("SELECT KLUCZ, UZYTKOWNIK, \"OP\"\"IS\", TYLKO_BAZA FROM T_UPS ORDER BY KLUCZ");
    ASSERT_EQ(r.size(), 2);
    EXPECT_TRUE(r[0][2].isNull());
    EXPECT_EQ(r[0][3].toString(), "baza");
    EXPECT_EQ(r[1][2].toString(), "ąęś");
}

TEST_F(ConsoleDBFunctionsTest, FieldDefinitionsOfACatalogueTableLetTheTriggerKeyTheRows)
{
    TLocalTable menu;
    // Columns come from the table's definition: the count matches Def->columns, and the caption is
    // text with width 100.
    GetLocalTableFieldsDefinition(dm->T_GUI_MENU, menu);
    ASSERT_TRUE(menu.Active());
    ASSERT_EQ(menu.Columns().size(), dm->T_GUI_MENU.Def->columns.size());
    const TLocalColumn& caption = menu.Columns().at(menu.ColumnIndex("ITEM_SECTION_CAPTION"));
    EXPECT_EQ(caption.Kind, Kind::Text);
    EXPECT_EQ(caption.Width, 100);
    EXPECT_EQ(menu.Columns().at(menu.ColumnIndex("KLUCZ")).Kind, Kind::Integer);

    // rows without KLUCZ are valid here; the trigger keys them in the database
    for (const char* text : {"Pierwsza", "Druga"}) {
        // KLUCZ stays null in the local rows; the database trigger gives the keys on insert.
        menu.Append();
        menu.SetFieldValue("ITEM_SECTION_CAPTION", QString::fromUtf8(text));
        menu.Post();
    }
    TTableComponent detail = dm->T_GUI_MENU;
    detail.IndexFieldNames = "UZYTKOWNIK";
    // The master value 5 goes into UZYTKOWNIK of each saved row, both in the database and in the
    // local table, as the last check shows.
    EXPECT_TRUE(SaveDetailTable(menu, detail, 5, {}, dm->IBTransactionUsers));
    dm->IBTransactionUsers.commitRetaining();
    const auto r = rows("SELECT KLUCZ, UZYTKOWNIK, ITEM_SECTION_CAPTION FROM SYN_GUI_MENU ORDER BY KLUCZ");
    ASSERT_EQ(r.size(), 2);
    EXPECT_FALSE(r[0][0].isNull());
    EXPECT_EQ(r[0][1].toInt(), 5);
    EXPECT_EQ(r[1][2].toString(), "Druga");
    EXPECT_EQ(columnOf(menu, "UZYTKOWNIK"), (QList<QVariant>{5, 5}));

    // without definitions the table stays closed
    TLocalTable image({TLocalColumn{"X", Kind::Text}});
    // An image table left inactive shows that the earlier X column is not kept, and that no error
    // dialog is raised.
    GetLocalTableFieldsDefinition(dm->T_APP_IMAGE, image);
    EXPECT_FALSE(image.Active());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(ConsoleDBFunctionsTest, SaveDetailTableReplacesTheMastersRows)
{
    exec("CREATE TABLE T_DET (KLUCZ INTEGER, MASTER INTEGER, OPIS VARCHAR(20) DEFAULT 'domyślny')");
    exec("INSERT INTO T_DET VALUES (1, 5, 'a')");
    exec("INSERT INTO T_DET VALUES (2, 5, 'b')");
    exec("INSERT INTO T_DET VALUES (3, 6, 'inny')");
    const TTableComponent detail = detailOf("T_DET", "MASTER", "KLUCZ");
    TLocalTable t({TLocalColumn{"KLUCZ", Kind::Integer}, TLocalColumn{"MASTER", Kind::Integer},
                   TLocalColumn{"OPIS", Kind::Text}, TLocalColumn{"POMIN", Kind::Text}});
    // MASTER 99 is replaced by the master value 5 and POMIN is excluded; the null OPIS is left
    // out, so the column default fills it. Master 5's old rows 1 and 2 are removed, while row 3 of
    // master 6 stays.
    t.AppendRow({10, 99, QVariant(), "x"});
    EXPECT_TRUE(SaveDetailTable(t, detail, 5, {"POMIN"}, dm->IBTransactionUsers));
    dm->IBTransactionUsers.commitRetaining();
    auto r = rows("SELECT KLUCZ, MASTER, OPIS FROM T_DET ORDER BY KLUCZ");
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0][0].toInt(), 3);
    EXPECT_EQ(r[1], (QVariantList{10, 5, "domyślny"})); // NULL left out: the default

    // an empty table leaves the master without rows
    t.EmptyDataSet();
    // Even with no local rows, the master's database rows are deleted.
    EXPECT_TRUE(SaveDetailTable(t, detail, 5, {}, dm->IBTransactionUsers));
    dm->IBTransactionUsers.commitRetaining();
    r = rows("SELECT KLUCZ FROM T_DET");
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][0].toInt(), 3);
}

TEST_F(ConsoleDBFunctionsTest, CopyDetailTableWithoutHandlers)
{
    exec("CREATE TABLE T_MASTER (KLUCZ INTEGER)");
    exec("CREATE TABLE SRODKI_TR (KLUCZ INTEGER)");
    exec("CREATE TABLE T_DET (KLUCZ INTEGER, MASTER INTEGER, OPIS VARCHAR(20))");
    exec("INSERT INTO T_MASTER VALUES (5)");
    exec("INSERT INTO SRODKI_TR VALUES (5)");
    // The data has a row with a NULL key and a row that belongs to master 6, inserted in this
    // order.
    for (const char* row : {"(3, 5, 'c')", "(NULL, 5, 'bez klucza')", "(1, 5, 'a')", "(2, 6, 'inny')"})
        exec(QStringLiteral("INSERT INTO T_DET VALUES %1").arg(QLatin1String(row)));
    const TTableComponent detail = detailOf("T_DET", "MASTER", "KLUCZ");

    TLocalTable t({TLocalColumn{"KLUCZ", Kind::Integer}, TLocalColumn{"MASTER", Kind::Integer},
                   TLocalColumn{"OPIS", Kind::Text}});
    int handlerCalls = 0;
    // Each handler call is counted; copying must fire none of them.
    t.Events().OnNewRecord = [&](TLocalTable&) { ++handlerCalls; };
    t.Events().BeforePost = [&](TLocalTable&) { ++handlerCalls; };
    t.AppendRow({77, 0, "było"});

    struct Case {
        const char* name;
        QString master;
        QVariant value;
        bool empty;
        int count;
        QList<QVariant> keys;
    };
    // Worked case 3: master 5's rows sorted by KLUCZ put NULL first, where it is record 1 and
    // becomes 2, followed by 1 and 3. Case 4 appends to those three, so NULL is record 4 and
    // becomes 5, and the count is the six records held. Case 5 keeps the database's order 3, NULL,
    // 1, and NULL as record 2 becomes 3. A missing master returns 0.
    const QList<Case> cases = {
        {"a missing master gives 0 and leaves the rows", "T_MASTER", 9, false, 0, {77}},
        {"a missing master empties only with the flag", "T_MASTER", 9, true, 0, {}},
        {"ordered by KLUCZ; a NULL key becomes the record number plus 1", "T_MASTER", 5, true, 3, {2, 1, 3}},
        {"the rows are appended to what is there", "T_MASTER", 5, false, 6, {2, 1, 3, 5, 1, 3}},
        {"SRODKI_TR: in the order the database gives", "SRODKI_TR", 5, true, 3, {3, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // named() gives the master only by its table name.
        EXPECT_EQ(CopyDetailTable(t, detail, named(c.master), c.value, c.empty, dm->IBTransactionUsers), c.count);
        EXPECT_EQ(columnOf(t, "KLUCZ"), c.keys);
    }
    EXPECT_EQ(handlerCalls, 0);
    // the handlers are back
    t.Append();
    EXPECT_EQ(handlerCalls, 1);
    t.Cancel();
}

TEST_F(ConsoleDBFunctionsTest, CopyMasterTableRunsTheHandlersOfEachRow)
{
    exec("CREATE TABLE T_M (KLUCZ INTEGER, UZYTKOWNIK INTEGER, SCHEMAT VARCHAR(10), TYLKO_BAZA INTEGER)");
    exec("INSERT INTO T_M VALUES (1, 5, 'A', 0)");
    exec("INSERT INTO T_M VALUES (2, 5, 'B', 0)");
    exec("INSERT INTO T_M VALUES (3, 6, 'A', 0)");
    TLocalTable t({TLocalColumn{"KLUCZ", Kind::Integer}, TLocalColumn{"UZYTKOWNIK", Kind::Integer},
                   TLocalColumn{"SCHEMAT", Kind::Text}, TLocalColumn{"NOWE", Kind::Text}});
    // OnNewRecord runs for each copied row, so every copied row gets NOWE set to tak.
    t.Events().OnNewRecord = [](TLocalTable& d) { d.SetFieldValue("NOWE", "tak"); };
    // The table starts closed; the copy opens it.
    t.Close();
    EXPECT_EQ(CopyMasterTable(t, "T_M", "UZYTKOWNIK", 5, false, dm->IBTransactionUsers), 2);
    EXPECT_EQ(columnOf(t, "NOWE"), (QList<QVariant>{"tak", "tak"}));
    // The value "6" given as text still matches the integer column; without emptying, user 6's one
    // row is appended to the two rows held, giving 3.
    EXPECT_EQ(CopyMasterTable(t, "T_M", "UZYTKOWNIK", "6", false, dm->IBTransactionUsers), 3);
    EXPECT_EQ(CopyMasterTable(t, "T_M", "UZYTKOWNIK", 5, true, dm->IBTransactionUsers), 2);
    // The second column pair narrows user 5 to SCHEMAT A, leaving only KLUCZ 1.
    EXPECT_EQ(CopyMasterTable(t, "T_M", "UZYTKOWNIK", "SCHEMAT", 5, "A", true, dm->IBTransactionUsers), 1);
    EXPECT_EQ(columnOf(t, "KLUCZ"), (QList<QVariant>{1}));
    // User 7 has no rows; without emptying, the one row held stays and the count is 1.
    EXPECT_EQ(CopyMasterTable(t, "T_M", "UZYTKOWNIK", "SCHEMAT", 7, "A", false, dm->IBTransactionUsers), 1);

    // CopyData takes the columns and rows of the query
    TLocalTable all;
    db::Query q(dm->IBTransactionUsers, "SELECT KLUCZ, SCHEMAT FROM T_M ORDER BY KLUCZ");
    CopyData(all, q);
    EXPECT_EQ(all.Columns().size(), 2);
    EXPECT_EQ(columnOf(all, "SCHEMAT"), (QList<QVariant>{"A", "B", "A"}));
}

TEST_F(ConsoleDBFunctionsTest, StatementsRecordTestsAndGenerators)
{
    // The table and column names hold a space and embedded quotes; RecordExists gets them
    // unquoted, so it must quote them itself.
    exec("CREATE TABLE \"T \"\"Q\"\"\" (\"na zwa\" VARCHAR(10))");
    exec("INSERT INTO \"T \"\"Q\"\"\" VALUES ('x')");
    EXPECT_TRUE(RecordExists("na zwa", "T \"Q\"", "x", dm->IBTransactionUsers));
    EXPECT_FALSE(RecordExists("na zwa", "T \"Q\"", "y", dm->IBTransactionUsers));

    CreateGenerator("MOJ_GEN", dm->IBTransactionUsers);
    dm->IBTransactionUsers.commitRetaining();
    // Empty text runs nothing and throws nothing.
    ExecSQLCommend("", dm->IBTransactionUsers, false); // nothing
    // Creating the same generator again fails, and the db::Error propagates, as it does for text
    // that is not SQL.
    EXPECT_THROW(ExecSQLCommend("CREATE GENERATOR MOJ_GEN", dm->IBTransactionUsers, false), db::Error);
    EXPECT_THROW(ExecSQLCommend("to nie jest SQL", dm->IBTransactionUsers, false), db::Error);
    dm->IBTransactionUsers.commitRetaining();
    // A separate transaction sees exactly one generator, which shows the earlier commit took
    // effect.
    db::Transaction tr(dm->IBDatabase);
    db::Query q(tr, "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'MOJ_GEN'");
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);

    // The query comes with its own read-only transaction, which reads the committed row.
    auto ro = CreateOnlySelectQuery("SELECT COUNT(*) FROM \"T \"\"Q\"\"\"", dm->IBTransactionUsers);
    EXPECT_TRUE(ro.Transaction->readOnly());
    ro.Query->execute();
    ASSERT_TRUE(ro.Query->next());
    EXPECT_EQ(ro.Query->value(0).toInt(), 1);
}

TEST_F(ConsoleDBFunctionsTest, ErrorShowsDatabaseAndOtherErrorsButNotAnAbort)
{
    try {
        // Error() with no argument reports the exception being handled. A db::Error shows a prefix
        // and its code in parentheses, any other exception shows its message, and EAbort shows
        // nothing.
        throw db::Error("lock conflict on no wait transaction", {335544345});
    } catch (...) {
        Error();
    }
    try {
        throw std::runtime_error("Coś poszło nie tak");
    } catch (...) {
        Error();
    }
    try {
        throw EAbort();
    } catch (...) {
        Error();
    }
    // A null argument adds no dialog, so exactly two errors are recorded.
    Error(nullptr);
    EXPECT_EQ(dialogs.errors, (QStringList{"Błąd serwera bazy danych: lock conflict on no wait transaction (335544345)",
                                           "Coś poszło nie tak"}));
}

TEST_F(ConsoleDBFunctionsTest, ConcurrencyErrorRetriesAsksAndGivesUp)
{
    exec("CREATE TABLE T_LOCK (K INTEGER NOT NULL PRIMARY KEY, V INTEGER)");
    exec("INSERT INTO T_LOCK VALUES (1, 0)");
    // another user holds the row
    db::Transaction& holder = dm->IBTransactionUsers;
    {
        db::Query q(holder, "UPDATE T_LOCK SET V = 100 WHERE K = 1");
        q.execute();
    }
    int attempts = 0;
    int abandoned = 0;
    QList<int> waits;
    int releaseAfter = 0;
    // Replaces the real wait. It records each delay, and once releaseAfter waits have happened it
    // rolls back the holder so the next try succeeds.
    SetConcurrencyWaitFunction([&](int ms) {
        waits << ms;
        if (releaseAfter > 0 && waits.size() == releaseAfter)
            holder.rollbackRetaining();
    });
    // On a conflict, save passes itself to IfConcurrencyError, so each retry re-enters save and
    // attempts counts every try.
    std::function<void()> save = [&] {
        ++attempts;
        try {
            db::Query q(dm->IBTransaction, "UPDATE T_LOCK SET V = V + 1 WHERE K = 1");
            q.execute();
        } catch (const db::Error&) {
            bool abandon = false;
            EXPECT_TRUE(IfConcurrencyError(save, abandon));
            abandoned += abandon ? 1 : 0;
        }
    };

    // the lock stays: ten tries unasked, TAK gives seven more, NIE gives up
    dialogs.answers = {6, 2};
    save();
    // Trace: 1 first try, then 10 retries each after a wait; the first answer gives 1 retry
    // without a wait plus 7 after waits; the second answer gives up. That makes 19 tries and 17
    // waits.
    EXPECT_EQ(attempts, 1 + 10 + 1 + 7);
    EXPECT_EQ(waits.size(), 10 + 7);
    for (int ms : waits) {
        // Every retry delay lies in the range of 0 to under 5000 ms.
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 5000);
    }
    ASSERT_EQ(dialogs.calls.size(), 2);
    for (const auto& call : dialogs.calls) {
        EXPECT_EQ(call.Kind, "W");
        EXPECT_EQ(call.Buttons, 6);
        EXPECT_EQ(call.Text, "Zapisanie danych do bazy nie powiodło się\r\n"
                             "z powodu dostępu do tych samych danych przez innych użytkowników.\r\n"
                             "Czy chcesz spróbować zapisać zmiany raz jeszcze ? \r\n"
                             "Jeśli wybierzesz \"NIE\" dane nie zostaną zapamiętane w bazie!");
    }
    EXPECT_EQ(abandoned, 1);
    // Giving up sets abandon once and shows no error dialog.
    EXPECT_TRUE(dialogs.errors.isEmpty());

    // a lock released while waiting: retried without asking, and written
    attempts = 0;
    waits.clear();
    dialogs.calls.clear();
    // The lock is released after the third wait: 1 + 3 = 4 tries, no question asked, and V goes
    // from 0 to 1 because the holder's 100 was rolled back.
    releaseAfter = 3;
    save();
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(waits.size(), 3);
    EXPECT_TRUE(dialogs.calls.isEmpty());
    db::Query check(dm->IBTransaction, "SELECT V FROM T_LOCK WHERE K = 1");
    check.execute();
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.value(0).toInt(), 1);
    check.close();

    // another database error is shown and gives false
    waits.clear();
    bool called = false;
    try {
        // A duplicate primary key is not a lock conflict. It is shown as a database error, the
        // retry function is never called, abandon is reset to false and no wait happens.
        db::Query q(dm->IBTransaction, "INSERT INTO T_LOCK VALUES (1, 1)");
        q.execute();
    } catch (const db::Error&) {
        bool abandon = true;
        EXPECT_FALSE(IfConcurrencyError([&] { called = true; }, abandon));
        EXPECT_FALSE(abandon);
    }
    EXPECT_FALSE(called);
    EXPECT_TRUE(waits.isEmpty());
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith("Błąd serwera bazy danych: ")) << dialogs.errors[0].toStdString();
    EXPECT_TRUE(dialogs.errors[0].endsWith("(335544665)")) << dialogs.errors[0].toStdString();
}

TEST(ConsoleXQueryUpdateTest, OneUpdateOfLocalWhateverTheLocale)
{
    QLocale saved;
    // A Polish default locale uses a comma for decimals, so the cases check that parsing ignores
    // the locale; 12.50 becomes Decimal{1250, -2}.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    TLocalTable t({TLocalColumn{"ITEM_VISIBLE", Kind::Integer}, TLocalColumn{"CENA", Kind::Numeric},
                   TLocalColumn{"WAGA", Kind::Double}, TLocalColumn{"NAZWA", Kind::Text},
                   TLocalColumn{"DZIEN", Kind::Date}});
    t.AppendRow({1, QVariant::fromValue(db::Decimal{1, 0}), 1.0, "a", QDate(2020, 1, 1)});
    t.AppendRow({2, QVariant::fromValue(db::Decimal{2, 0}), 2.0, "b", QDate(2020, 1, 2)});

    struct Case {
        const char* sql;
        const char* column;
        QVariant expected;
    };
    const Case cases[] = {
        {"update local set item_visible=0", "ITEM_VISIBLE", 0},
        {"UPDATE Local SET Cena = 12.50 ;", "CENA", QVariant::fromValue(db::Decimal{1250, -2})},
        {"update local set waga=-0.25, nazwa='O''Brien, \"x\"'", "WAGA", -0.25},
        {"update local set waga=1, nazwa='O''Brien'", "NAZWA", "O'Brien"},
        {"update local set nazwa=NULL", "NAZWA", QVariant()},
        {"update local set nazwa=15", "NAZWA", "15"},
        {"update local set \"NAZWA\"='ąę'", "NAZWA", "ąę"},
        {"update local set dzien='2026-03-10'", "DZIEN", QDate(2026, 3, 10)},
    };
    // Each statement sets one column in every row. A doubled quote inside a literal becomes one
    // quote, a number given to a text column is stored as text, keywords ignore case and a
    // trailing semicolon is allowed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        xQueryUpdate(t, c.sql);
        for (int r = 0; r < t.RecordCount(); ++r)
            EXPECT_EQ(ValueText(t.Value(r, c.column)), ValueText(c.expected));
    }

    // the filter limits the rows
    t.SetValue(0, 2, 1.0);
    t.SetValue(1, 2, 2.0);
    // Only the second row has WAGA above 1.5, so with the filter on, only that row changes.
    t.SetFilter([](const TLocalRecord& r) { return r.Value("WAGA").toDouble() > 1.5; });
    t.SetFiltered(true);
    xQueryUpdate(t, "update local set nazwa='tylko drugi'");
    t.SetFiltered(false);
    EXPECT_EQ(t.Value(0, "NAZWA").toString(), "ąę");
    EXPECT_EQ(t.Value(1, "NAZWA").toString(), "tylko drugi");

    const char* refused[] = {
        "update local set item_visible=0 where nazwa='a'",
        "delete from local",
        "update inna set item_visible=0",
        "update local set brak=1",
        "update local set item_visible=1.5",
        "update local set item_visible='dużo'",
        "update local set nazwa='niezamknięty",
        "update local set nazwa=upper(nazwa)",
        "update local set",
        "update local set cena=1,5",
    };
    // Each refused statement throws std::invalid_argument, and the XML comparison against the copy
    // taken first shows no value changed.
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        const TLocalTable before = t;
        EXPECT_THROW(xQueryUpdate(t, sql), std::invalid_argument);
        EXPECT_EQ(t.SaveToXml(), before.SaveToXml()); // nothing changed
    }
    QLocale::setDefault(saved);
}

TEST(ConsoleDsEventsTest, HandlersSetAsideAndPutBack)
{
    TLocalTable t({TLocalColumn{"K", Kind::Integer}});
    int calls = 0;
    t.Events().OnNewRecord = [&](TLocalTable&) { ++calls; };
    t.Events().BeforePost = [&](TLocalTable&) { ++calls; };
    // DsEventsClear moves the handlers into holder and stops them firing; DsEventsApply puts them
    // back, so only the second Append and Post are counted.
    TLocalTableEvents holder;
    DsEventsClear(holder, t);
    t.Append();
    t.Post();
    EXPECT_EQ(calls, 0);
    DsEventsApply(holder, t);
    t.Append();
    t.Post();
    EXPECT_EQ(calls, 2);
}
