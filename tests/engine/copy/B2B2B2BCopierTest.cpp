// The copier under the B2B-2-B2B tables: commits and progress lines, a target connection that
// drops in the middle of a batch, rows the target refuses, and the full mode's deletion rules.
#include "engine/B2B2B2BFixture.h"

#include "engine/b2b2b2b/B2B2B2BTables.h"

using namespace B2B2B2BTables;
using TableCopier::TTableCopier;

namespace {

// The real copier, with a look at the target after each commit and a hook before each row.
class TWatchedCopier : public TTableCopier {
public:
    TWatchedCopier() : TTableCopier(SrcDatabase(), DestDatabase()) {}
    std::function<void()> afterCommit;
    std::function<void(const DbSynTools::TRowSource&)> beforeRow;

protected:
    bool UpsertRow(const DbSynTools::TRowSource& row, const TableCopier::TTableCopy& d) override
    {
        if (beforeRow)
            beforeRow(row);
        return TTableCopier::UpsertRow(row, d);
    }
    void CommitTarget() override
    {
        TTableCopier::CommitTarget();
        if (afterCommit)
            afterCommit();
    }
};

QString field(const DbSynTools::TRowSource& row, const QString& name)
{
    for (int i = 0; i < row.FieldCount(); ++i)
        if (row.FieldName(i) == name)
            return row.FieldValue(i).toString();
    return QString();
}

class B2B2B2BCopierTest : public B2B2B2BFixture {
protected:
    // n rows in each table a case needs, in one transaction: :P1 a number, :P2 a text key
    void fill(const QString& path, const QString& insert, int n)
    {
        QList<Statement> s;
        for (int i = 1; i <= n; ++i)
            s << Statement{insert, insert.contains(QLatin1String(":P2"))
                                       ? QVariantList{i, QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'))}
                                       : QVariantList{i}};
        exec(path, s);
    }
    int count(const QString& table)
    {
        return rows(targetPath, QStringLiteral("SELECT COUNT(*) FROM ") + table).value(0).toInt();
    }
};

} // namespace

TEST_F(B2B2B2BCopierTest, CommitsEveryHundredRowsAndAtTheEndWithTheirProgressLines)
{
    struct Case {
        const char* name;
        QString insert; // :P1 a number, :P2 a text key
        QString table;
        std::function<void(TTableCopier&)> routine;
        QList<int> committed; // target rows seen by another connection after each commit
        QStringList lines;    // the progress and closing lines of the routine
        QStringList ddl = {}; // on both databases first
    };
    // seven warehouses a product, whose rows 99 to 105 (the 15th) and 204 to 210 (the 30th) take
    // the commits due after rows 100 and 200
    const QString stocks = "INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES "
                           "(%1 || LPAD(CAST((CAST(:P1 AS INTEGER) - 1) / 7 AS INTEGER), 4, '0'), :P1, :P1)";
    // the add-only mode's lines, the comparison table's among them
    const QStringList stocksLines = {"Liczba możliwych pozycji do synchronizacji : 250",
                                     "Przetworzono do zsynchronizowania : 0 pozycji", "Przetworzono : 105 pozycji",
                                     "Przetworzono : 210 pozycji", "Przetworzono 250 pozycji"};
    const QList<Case> cases = {
        {"a counted routine with batches",
         "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P2, :P1, 'opis')",
         "B2B_TEXT",
         [](TTableCopier& c) { SyncB2BText(c, smB2B2B2BAddUpdate); },
         {100, 200, 250},
         {"Liczba możliwych pozycji do synchronizacji : 250", "Przetworzono : 100 pozycji",
          "Przetworzono : 200 pozycji", "Przetworzono : 250 pozycji"}},
        {"the base units with their own progress text",
         "INSERT INTO JEDNOSTKI_MIAR (KLUCZ, SYMBOL) VALUES (:P1, :P2)",
         "JEDNOSTKI_MIAR",
         [](TTableCopier& c) { SyncBaseUnits(c); },
         {100, 200, 250},
         {"Zaktualizowano : 100 pozycji", "Zaktualizowano : 200 pozycji", "Przetworzono 250 pozycji"}},
        {"a routine without batches commits once",
         "INSERT INTO POCZATKOWE_CENY_SPRZEDAZY (LP, NAZWA) VALUES (:P1, :P2)",
         "POCZATKOWE_CENY_SPRZEDAZY",
         [](TTableCopier& c) { SyncInitialPriceLevels(c); },
         {250},
         {"Przetworzono 250 pozycji"}},
        {"an empty source still commits and checks against a count of 0",
         "",
         "CENY_SPRZEDAZY",
         [](TTableCopier& c) { SyncSalePrices(c, smB2B2B2BAddUpdate); },
         {0},
         {"Liczba możliwych pozycji do synchronizacji : 0", "Przetworzono : 0 pozycji"}},
        {"the add-only mode commits at the end of a product's stocks",
         stocks.arg("'T'"),
         "STAN_MAGAZYNOW",
         [](TTableCopier& c) { SyncStocks(c, smB2B2B2BAddMissing); },
         {105, 210, 250},
         stocksLines},
        // the source sorts the two letter cases of a product together, and the target takes them
        // for one product
        {"a product in two letter cases is one to a case-insensitive target",
         stocks.arg("IIF(MOD(CAST(:P1 AS INTEGER), 2) = 0, 'T', 't')"),
         "STAN_MAGAZYNOW",
         [](TTableCopier& c) { SyncStocks(c, smB2B2B2BAddMissing); },
         {105, 210, 250},
         stocksLines,
         {"CREATE DOMAIN TOWAR_CI AS VARCHAR(25) CHARACTER SET WIN1250 COLLATE WIN_CZ_CI_AI",
          "ALTER TABLE STAN_MAGAZYNOW ALTER COLUMN TOWAR TYPE TOWAR_CI"}},
        {"add and update commits every 100 rows",
         stocks.arg("'T'"),
         "STAN_MAGAZYNOW",
         [](TTableCopier& c) { SyncStocks(c, smB2B2B2BAddUpdate); },
         {100, 200, 250},
         {"Liczba możliwych pozycji do synchronizacji : 250", "Przetworzono : 100 pozycji",
          "Przetworzono : 200 pozycji", "Przetworzono 250 pozycji"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newDatabases();
        for (const QString& ddl : c.ddl)
            for (const QString& path : {sourcePath, targetPath})
                exec(path, {{ddl}});
        if (!c.insert.isEmpty())
            fill(sourcePath, c.insert, 250);
        const int before = int(log().size());
        TWatchedCopier copier;
        QList<int> committed;
        copier.afterCommit = [&] { committed << count(c.table); };

        c.routine(copier);

        EXPECT_EQ(committed, c.committed);
        QStringList lines;
        for (const QString& l : log().mid(before))
            if (l.startsWith("Przetworzono") || l.startsWith("Zaktualizowano") || l.startsWith("Liczba") ||
                l.startsWith("Coś"))
                lines << l;
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(B2B2B2BCopierTest, ALostConnectionReplaysTheBatchAndLosesNoRow)
{
    fill(sourcePath, "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P2, :P1, 'opis')", 250);
    TWatchedCopier copier;
    int drops = 0;
    copier.beforeRow = [&](const DbSynTools::TRowSource& row) {
        // the connection is cut once, at row 150 of the walk: batch 2 holds rows 101 to 150
        if (field(row, "INDEKS") == "K0150" && drops++ == 0)
            dropConnections(targetPath);
    };
    QList<int> committed;
    copier.afterCommit = [&] { committed << count("B2B_TEXT"); };

    SyncB2BText(copier, smB2B2B2BAddUpdate);

    EXPECT_EQ(drops, 2); // the cut write and its replay
    EXPECT_EQ(count("B2B_TEXT"), 250);
    EXPECT_EQ(committed, (QList<int>{100, 200, 250}));
    const QStringList lines = logStartingWith({"Wyjątek podczas", "Ponowny zapis", "Przetworzono : ", "ERROR"});
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[1].startsWith("Wyjątek podczas synchronizacji pozycji (150): ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "Ponowny zapis niezatwierdzonej partii : 50 pozycji");
    EXPECT_EQ(lines[0], "Przetworzono : 100 pozycji");
    EXPECT_EQ(lines[3], "Przetworzono : 200 pozycji");
    EXPECT_EQ(lines[4], "Przetworzono : 250 pozycji");
}

TEST_F(B2B2B2BCopierTest, AConnectionThatKeepsDroppingEndsTheRunAfterThreeReplays)
{
    fill(sourcePath, "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P2, :P1, 'opis')", 250);
    exec(sourcePath, {{"INSERT INTO B2B_GRUPAT00 (GRUPA, JEZYK, ID_GRUPA) VALUES ('G', 1, 1)"}});
    setOptions({{"BB_GRUPY", "1"}});
    TWatchedCopier copier;
    copier.beforeRow = [&](const DbSynTools::TRowSource& row) {
        if (field(row, "INDEKS") == "K0150")
            dropConnections(targetPath);
    };

    // the first batch stays committed, the second is given up, and so is the run: a link this
    // unsteady is no place for the tables after it
    try {
        RunB2B2B2BSync(smB2B2B2BAddUpdate, copier);
        ADD_FAILURE() << "the run went on";
    } catch (const DbSynTools::EConnectionLost& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Przerwano synchronizację tabeli B2B_TEXT : połączenie z bazą " +
                                                   targetPath + " zerwane 4 razy w jednej partii");
    }
    EXPECT_FALSE(DestDatabase().Connected());
    EXPECT_EQ(count("B2B_TEXT"), 100);
    EXPECT_EQ(logStartingWith({"Ponowny zapis"}).size(), 3);
    EXPECT_TRUE(logStartingWith({"ERROR", "Wystąpił błąd"}).isEmpty());
    EXPECT_EQ(logStartingWith({"Przetworzono : "}), QStringList{"Przetworzono : 100 pozycji"});
    EXPECT_EQ(count("B2B_GRUPAT00"), 0);
}

TEST_F(B2B2B2BCopierTest, ATableOnAClosedTargetReopensItOnceOrEndsTheRun)
{
    // the target as a failed reconnection leaves it: every statement would be refused unsent
    for (const bool reopens : {true, false}) {
        SCOPED_TRACE(reopens ? "reopened" : "refused");
        newDatabases();
        QFile::remove(dir.file(LogFileName("exe_0_", now)));
        fill(sourcePath, "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P2, :P1, 'opis')", 150);
        QList<int> pauses;
        SetSleepFunction([&pauses](int ms) { pauses << ms; });
        if (!reopens)
            DbSynTools::SetReconnectFunction([](TDatabaseRole&) { throw std::runtime_error("odmowa"); });
        DestDatabase().Close();
        TWatchedCopier copier;

        if (reopens) {
            SyncB2BText(copier, smB2B2B2BAddUpdate);
            EXPECT_EQ(count("B2B_TEXT"), 150);
        } else {
            EXPECT_THROW(SyncB2BText(copier, smB2B2B2BAddUpdate), DbSynTools::EConnectionLost);
            EXPECT_EQ(count("B2B_TEXT"), 0);
            EXPECT_EQ(logStartingWith({"Błąd połączenia z bazą : "}).size(), 1);
        }
        // one attempt, and no row reported as refused
        EXPECT_EQ(pauses, QList<int>{1500});
        EXPECT_TRUE(logStartingWith({"Wystąpił błąd", "ERROR"}).isEmpty()) << log().join('\n').toStdString();
    }
}

TEST_F(B2B2B2BCopierTest, ARefusedRowIsLoggedAndItsBatchKept)
{
    // the target refuses negative prices and prices without LP; the neighbours of a refused row,
    // written before and after it in the same batch, are all committed
    exec(targetPath, {{"ALTER TABLE CENY_SPRZEDAZY ADD CONSTRAINT CENA_NIEUJEMNA CHECK (CENA >= 0)"}});
    exec(sourcePath, {
                         {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('A', 1, 5)"},
                         {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('A', 2, -1)"},
                         {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('A', NULL, 4)"},
                         {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('A', 3, 6)"},
                         {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES (NULL, 4, 6)"},
                     });
    TWatchedCopier copier;

    SyncSalePrices(copier, smB2B2B2BAddUpdate);

    EXPECT_EQ(rows(targetPath, "SELECT KARTOTEKA, LP, CENA FROM CENY_SPRZEDAZY ORDER BY LP"),
              (QStringList{"A|1|5.0000", "A|3|6.0000"}));
    const QStringList refused = logStartingWith({"Wystąpił błąd wykonania polecenia SQL :", "SQL="});
    ASSERT_EQ(refused.size(), 4) << refused.join('\n').toStdString();
    // NULL sorts first: the row without LP leaves LP out of its columns and the engine refuses it
    EXPECT_EQ(refused[1], "SQL=UPDATE OR INSERT INTO CENY_SPRZEDAZY ( KARTOTEKA, CENA) VALUES (:KARTOTEKA, :CENA) "
                          "MATCHING ( KARTOTEKA,LP)");
    EXPECT_EQ(refused[3], "SQL=UPDATE OR INSERT INTO CENY_SPRZEDAZY ( KARTOTEKA, LP, CENA) VALUES (:KARTOTEKA, :LP, "
                          ":CENA) MATCHING ( KARTOTEKA,LP)");
    // the row without KARTOTEKA is neither counted nor read
    EXPECT_TRUE(log().contains("Liczba możliwych pozycji do synchronizacji : 4"));
    EXPECT_TRUE(log().contains("Przetworzono : 4 pozycji"));
}

TEST_F(B2B2B2BCopierTest, FullModeDeletesOnlyCardsTheWholeSourceLacks)
{
    struct Case {
        const char* name;
        QStringList source, target;
        QString targetCheck; // a constraint the target adds, empty for none
        QStringList after;
        QStringList lines;
    };
    const QList<Case> cases = {
        {"the same cards on both sides",
         {"A", "B"},
         {"A", "B"},
         "",
         {"A", "B"},
         {"Do usunięcia : 0 pozycji", "Usunięto : 0 pozycji"}},
        {"a surplus card goes, one with an empty INDEKS stays",
         {"A"},
         {"", "A", "D", "E"},
         "",
         {"", "A"},
         {"Do usunięcia : 2 pozycji", "Do usunięcia : 2 pozycji", "Usunięto : 2 pozycji"}},
        // the source card is refused, so the target keeps its own spelling of the key
        {"a padded source key still covers the target card",
         {"A1  "},
         {"A1"},
         "ALTER TABLE KARTOTEKI_MAGAZYNOWE ADD CONSTRAINT BEZ_SPACJI CHECK (CHAR_LENGTH(INDEKS) = "
         "CHAR_LENGTH(TRIM(INDEKS)))",
         {"A1"},
         {"Do usunięcia : 0 pozycji", "Usunięto : 0 pozycji"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newDatabases();
        QList<Statement> src, tgt;
        for (const QString& k : c.source)
            src << Statement{"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS) VALUES (:P1)", {k}};
        for (const QString& k : c.target)
            tgt << Statement{"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES (:P1, 'x')", {k}};
        if (!c.targetCheck.isEmpty())
            tgt << Statement{c.targetCheck};
        exec(sourcePath, src);
        exec(targetPath, tgt);
        const int before = int(log().size());
        TWatchedCopier copier;

        SyncStockCards(copier, smB2B2B2BFull);

        EXPECT_EQ(rows(targetPath, "SELECT INDEKS FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS"), c.after);
        QStringList lines;
        for (const QString& l : log().mid(before))
            if (l.startsWith("Do usunięcia") || l.startsWith("Usunięto : "))
                lines << l;
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(B2B2B2BCopierTest, ASourceThatFailsMidwayDeletesNothing)
{
    // a card the source cannot read: the walk stops there, so the source's cards after it are
    // unknown and no target card may be taken for surplus
    exec(sourcePath, {
                         {"ALTER TABLE KARTOTEKI_MAGAZYNOWE ADD ZLY COMPUTED BY (1 / (CHAR_LENGTH(INDEKS) - 2))"},
                         {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS) VALUES ('A')"},
                         {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS) VALUES ('BB')"},
                         {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS) VALUES ('C')"},
                     });
    exec(targetPath, {
                         {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS) VALUES ('C')"},
                         {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS) VALUES ('X')"},
                     });
    TWatchedCopier copier;

    EXPECT_THROW(SyncStockCards(copier, smB2B2B2BFull), db::Error);

    EXPECT_EQ(rows(targetPath, "SELECT INDEKS FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS"), (QStringList{"C", "X"}));
    EXPECT_TRUE(logStartingWith({"Do usunięcia"}).isEmpty());
}

TEST_F(B2B2B2BCopierTest, ARowTheTargetHoldsAlreadyIsNotWrittenAgain)
{
    struct Case {
        const char* name;
        QList<Statement> source, target; // changes after the first copy
        QStringList rewritten;           // cards with a new record version after the second copy
        QStringList after;               // INDEKS|NAZWA_1|EAN of the target
    };
    const QList<Case> cases = {
        {"nothing changed", {}, {}, {}, {"A|a|1", "B|b|2", "C|c|3"}},
        {"one changed column",
         {{"UPDATE KARTOTEKI_MAGAZYNOWE SET NAZWA_1 = 'bb' WHERE INDEKS = 'B'"}},
         {},
         {"B"},
         {"A|a|1", "B|bb|2", "C|c|3"}},
        {"a trailing blank is a change",
         {{"UPDATE KARTOTEKI_MAGAZYNOWE SET NAZWA_1 = 'c ' WHERE INDEKS = 'C'"}},
         {},
         {"C"},
         {"A|a|1", "B|b|2", "C|c |3"}},
        // the upsert never writes a NULL, so a value only the target has is no difference
        {"a NULL in the source",
         {{"UPDATE KARTOTEKI_MAGAZYNOWE SET EAN = NULL WHERE INDEKS = 'A'"}},
         {{"UPDATE KARTOTEKI_MAGAZYNOWE SET EAN = '9' WHERE INDEKS = 'A'"}},
         {},
         {"A|a|9", "B|b|2", "C|c|3"}},
        {"a value changed in the target",
         {},
         {{"UPDATE KARTOTEKI_MAGAZYNOWE SET EAN = '9' WHERE INDEKS = 'A'"}},
         {"A"},
         {"A|a|1", "B|b|2", "C|c|3"}},
        {"a time stamp changed in its fourth decimal",
         {{"UPDATE KARTOTEKI_MAGAZYNOWE SET LOG_DATA = '2026-03-01 07:05:09.1235' WHERE INDEKS = 'B'"}},
         {},
         {"B"},
         {"A|a|1", "B|b|2", "C|c|3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newDatabases();
        exec(sourcePath,
             {
                 {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1, EAN, OPIS) VALUES ('A', 'a', '1', 'opis')"},
                 {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1, EAN, LOG_DATA) "
                  "VALUES ('B', 'b', '2', '2026-03-01 07:05:09.1234')"},
                 {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1, EAN) VALUES ('C', 'c', '3')"},
             });
        // the copier's own class: the rows go to the server in groups, each decided there
        TTableCopier copier(SrcDatabase(), DestDatabase());
        copier.Copy(StockCards());
        const QString versions = "SELECT INDEKS, RDB$RECORD_VERSION FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS";
        if (!c.source.isEmpty())
            exec(sourcePath, c.source);
        if (!c.target.isEmpty())
            exec(targetPath, c.target);
        const QStringList before = rows(targetPath, versions);

        copier.Copy(StockCards());

        const QStringList after = rows(targetPath, versions);
        ASSERT_EQ(after.size(), before.size());
        QStringList rewritten;
        for (int i = 0; i < after.size(); ++i)
            if (after[i] != before[i])
                rewritten << after[i].section('|', 0, 0);
        EXPECT_EQ(rewritten, c.rewritten);
        EXPECT_EQ(rows(targetPath, "SELECT INDEKS, NAZWA_1, EAN FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS"), c.after);
    }
}

TEST_F(B2B2B2BCopierTest, TwoSourceRowsOfOneKeyEndAsTheSecond)
{
    // the second row equals what the target had before the copy: it must still be written,
    // because the first one has changed the target in between
    exec(sourcePath, {
                         {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA, WALUTA) VALUES ('A', 1, 5, 8)"},
                         {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA, WALUTA) VALUES ('A', 1, 4, 38)"},
                     });
    exec(targetPath, {{"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA, WALUTA) VALUES ('A', 1, 4, 38)"}});
    TWatchedCopier copier;

    SyncSalePrices(copier, smB2B2B2BAddUpdate);

    // the source's order within one KARTOTEKA and LP is the engine's; whichever came second wins
    const QStringList after = rows(targetPath, "SELECT KARTOTEKA, LP, CENA, WALUTA FROM CENY_SPRZEDAZY");
    const QStringList read =
        rows(sourcePath, "SELECT KARTOTEKA, LP, CENA, WALUTA FROM CENY_SPRZEDAZY ORDER BY KARTOTEKA, LP");
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(after, QStringList{read[1]});
}

TEST_F(B2B2B2BCopierTest, AConnectionLostBeforeTheTargetIsAskedForNewCardsIsReopened)
{
    // 450 stocks, the first held by the target; the connection goes with the commit after row 400,
    // so that the next statement of the target asks which stocks of rows 401 to 450 it held
    fill(sourcePath, "INSERT INTO STAN_MAGAZYNOW (STAN, TOWAR, MAGAZYN) VALUES (:P1, :P2, 1)", 450);
    exec(targetPath, {{"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('K0001', 1, 99)"}});
    TWatchedCopier copier;
    int commits = 0;
    copier.afterCommit = [&] {
        if (++commits == 4)
            dropConnections(targetPath);
    };

    SyncStocks(copier, smB2B2B2BAddMissing);

    EXPECT_EQ(count("STAN_MAGAZYNOW"), 450);
    EXPECT_EQ(rows(targetPath, "SELECT STAN FROM STAN_MAGAZYNOW WHERE TOWAR = 'K0001'"), QStringList{"99.0000"});
    EXPECT_EQ(logStartingWith({"Ponowny zapis"}), QStringList{"Ponowny zapis niezatwierdzonej partii : 0 pozycji"});
    EXPECT_TRUE(logStartingWith({"ERROR", "Wystąpił błąd"}).isEmpty()) << log().join('\n').toStdString();
}
