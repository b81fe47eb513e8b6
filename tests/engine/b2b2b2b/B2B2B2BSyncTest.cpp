// The B2B-2-B2B run between two embedded databases: what each mode writes, keeps and deletes,
// the options, the dictionaries with their dropped triggers, and missing source tables.
#include "engine/B2B2B2BFixture.h"

#include "engine/run/Scheduler.h"

namespace {

using Rows = QStringList;

// Adds to B2B2B2BFixture one seeding routine and a set of readers over the target database. The
// expected lists join each row's columns with '|' and write NULL as '<null>'.
class B2B2B2BSyncTest : public B2B2B2BFixture {
protected:
    // One source and one target that differ in every way a mode can tell apart.
    void seedBothSides()
    {
        // The source holds cards A and B, with two warehouses for A and for B, two languages for A
        // and new photos. Dictionary rows given KLUCZ 0 come out numbered by the database: sztuka
        // and kilogram end as keys 1 and 2 in the expected lists.
        exec(sourcePath,
             {
                 {"INSERT INTO JEDNOSTKI_MIAR (KLUCZ, SYMBOL, NAZWA) VALUES (0, 'szt', 'sztuka')"},
                 {"INSERT INTO JEDNOSTKI_MIAR (KLUCZ, SYMBOL, NAZWA) VALUES (0, 'kg', 'kilogram')"},
                 {"INSERT INTO KRAJE_I_WALUTY (KLUCZ, KRAJ, WALUTA) VALUES (0, 'Polska', 'PLN')"},
                 {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1, OPIS) VALUES ('A', 'Nowa A', 'opis karty A')"},
                 {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('B', 'Nowa B')"},
                 {"INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL, PRZELICZNIK) VALUES (0, 'A', 'opak', "
                  "10)"},
                 {"INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL, PRZELICZNIK) VALUES (0, 'B', 'opak', "
                  "5)"},
                 {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('A', 1, 10)"},
                 {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('A', 2, 20)"},
                 {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('B', 1, 5)"},
                 {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('B', 3, 6)"},
                 {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('A', 1, 12.5)"},
                 {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('B', 1, 7)"},
                 {"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES ('A', 1, 'opis A nowy')"},
                 {"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES ('A', 2, 'description A')"},
                 {"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES ('B', 1, 'opis B')"},
                 {"INSERT INTO B2B_FOTO (INDEKS, LP, FOTO) VALUES ('A', 1, :P1)", {QByteArray("new")}},
                 {"INSERT INTO B2B_FOTO (INDEKS, LP, FOTO) VALUES ('B', 1, :P1)", {QByteArray("b")}},
                 {"INSERT INTO POCZATKOWE_CENY_SPRZEDAZY (LP, NAZWA, NARZUT) VALUES (1, 'detal', 30)"},
                 {"INSERT INTO B2B_GRUPAT00 (GRUPA, JEZYK, ID_GRUPA, NAZWA) VALUES ('G1', 1, 1, 'Narzędzia nowe')"},
             });
        // The target holds an older A, a card D the source lacks and a card with an empty INDEKS.
        // Its old values (factor 8, price 10, stock 1, 'opis A stary', photo 'old') are what
        // AddMissing must leave untouched and AddUpdate must overwrite.
        exec(targetPath,
             {
                 {"INSERT INTO JEDNOSTKI_MIAR (KLUCZ, SYMBOL, NAZWA) VALUES (0, 'szt', 'stara')"},
                 {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('A', 'Stara A')"},
                 {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('D', 'Stara D')"},
                 {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('', 'Pusta')"},
                 {"INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL, PRZELICZNIK) VALUES (0, 'A', 'opak', "
                  "8)"},
                 {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('A', 1, 1)"},
                 {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('A', 1, 10)"},
                 {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('D', 1, 3)"},
                 {"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES ('A', 1, 'opis A stary')"},
                 {"INSERT INTO B2B_FOTO (INDEKS, LP, FOTO) VALUES ('A', 1, :P1)", {QByteArray("old")}},
                 {"INSERT INTO POCZATKOWE_CENY_SPRZEDAZY (LP, NAZWA, NARZUT) VALUES (1, 'stary', 20)"},
                 {"INSERT INTO B2B_GRUPAT00 (GRUPA, JEZYK, ID_GRUPA, NAZWA) VALUES ('G1', 1, 1, 'Narzędzia')"},
             });
    }

    // Every reader queries the target only. ORDER BY keeps the list comparisons independent of
    // storage order.
    Rows cards() { return rows(targetPath, "SELECT INDEKS, NAZWA_1, OPIS FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS"); }
    Rows prices() { return rows(targetPath, "SELECT KARTOTEKA, LP, CENA FROM CENY_SPRZEDAZY ORDER BY KARTOTEKA, LP"); }
    Rows stocks()
    {
        return rows(targetPath, "SELECT TOWAR, MAGAZYN, STAN FROM STAN_MAGAZYNOW ORDER BY TOWAR, MAGAZYN");
    }
    Rows texts() { return rows(targetPath, "SELECT INDEKS, JEZYK, OPIS FROM B2B_TEXT ORDER BY INDEKS, JEZYK"); }
    Rows photos() { return rows(targetPath, "SELECT INDEKS, LP, FOTO FROM B2B_FOTO ORDER BY INDEKS, LP"); }
    Rows cardUnits()
    {
        return rows(targetPath, "SELECT INDEKS, SYMBOL, PRZELICZNIK FROM JEDNOSTKI_ALTER_KARTOTEKI ORDER BY INDEKS");
    }
    Rows units() { return rows(targetPath, "SELECT KLUCZ, NAZWA FROM JEDNOSTKI_MIAR ORDER BY KLUCZ"); }
    // Levels and groups have no ORDER BY, and every test that reads them expects a single row.
    Rows levels() { return rows(targetPath, "SELECT LP, NAZWA FROM POCZATKOWE_CENY_SPRZEDAZY"); }
    Rows groups() { return rows(targetPath, "SELECT GRUPA, NAZWA FROM B2B_GRUPAT00"); }

    // Switches on every optional step with the value "1". The options test shows that no other
    // value switches a step on.
    static QMap<QString, QString> everyOption()
    {
        return {{"BB_KM", "1"}, {"BB_SM", "1"}, {"BB_CENY", "1"}, {"BB_FOTO", "1"}, {"BB_GRUPY", "1"}};
    }
};

} // namespace

TEST_F(B2B2B2BSyncTest, EachModeInsertsUpdatesKeepsAndDeletes)
{
    // what every mode does alike: dictionaries, price levels and groups are upserted in full
    const Rows units = {"1|sztuka", "2|kilogram"};
    const Rows levels = {"1|detal"};
    const Rows groups = {"G1|Narzędzia nowe"};
    // One expectation per mode. deletes says whether this run's log must carry the deletion lines.
    struct Case {
        TSyncMode mode;
        Rows cards, prices, stocks, texts, photos, cardUnits;
        bool deletes;
    };
    // AddMissing adds only what is absent, such as card B and text A|2, and leaves A's name,
    // price, photo and unit factor 8 as they were. AddUpdate also overwrites them with the source
    // values. Full additionally removes card D.
    const QList<Case> cases = {
        {smB2B2B2BAddMissing,
         {"|Pusta|<null>", "A|Stara A|<null>", "B|Nowa B|<null>", "D|Stara D|<null>"},
         {"A|1|10.0000", "B|1|7.0000", "D|1|3.0000"},
         // the product A has a stock row already, so its second warehouse is not added; the new
         // product B gets both of its own
         {"A|1|1.0000", "B|1|5.0000", "B|3|6.0000"},
         {"A|1|opis A stary", "A|2|description A", "B|1|opis B"},
         {"A|1|old", "B|1|b"},
         {"A|opak|8.0000", "B|opak|5.0000"},
         false},
        {smB2B2B2BAddUpdate,
         {"|Pusta|<null>", "A|Nowa A|opis karty A", "B|Nowa B|<null>", "D|Stara D|<null>"},
         {"A|1|12.5000", "B|1|7.0000", "D|1|3.0000"},
         {"A|1|10.0000", "A|2|20.0000", "B|1|5.0000", "B|3|6.0000"},
         {"A|1|opis A nowy", "A|2|description A", "B|1|opis B"},
         {"A|1|new", "B|1|b"},
         {"A|opak|10.0000", "B|opak|5.0000"},
         false},
        {smB2B2B2BFull,
         // D is gone; its price stays; the card with an empty INDEKS is never touched
         {"|Pusta|<null>", "A|Nowa A|opis karty A", "B|Nowa B|<null>"},
         {"A|1|12.5000", "B|1|7.0000", "D|1|3.0000"},
         {"A|1|10.0000", "A|2|20.0000", "B|1|5.0000", "B|3|6.0000"},
         {"A|1|opis A nowy", "A|2|description A", "B|1|opis B"},
         {"A|1|new", "B|1|b"},
         {"A|opak|10.0000", "B|opak|5.0000"},
         true},
    };
    // The options are set once, before the loop, and serve all three modes.
    setOptions(everyOption());
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Fresh databases and the same seed for each mode, so the three cases start from identical
        // data.
        newDatabases();
        seedBothSides();
        // Only log lines from logStart on are inspected, so lines left by an earlier mode's run
        // are not counted.
        const int logStart = int(log().size());

        RunB2B2B2BSync(c.mode);

        EXPECT_EQ(cards(), c.cards);
        EXPECT_EQ(prices(), c.prices);
        EXPECT_EQ(stocks(), c.stocks);
        EXPECT_EQ(texts(), c.texts);
        EXPECT_EQ(photos(), c.photos);
        EXPECT_EQ(cardUnits(), c.cardUnits);
        // this-> is needed because the local const lists units, levels and groups hide the member
        // functions of the same name.
        EXPECT_EQ(this->units(), units);
        EXPECT_EQ(this->levels(), levels);
        EXPECT_EQ(this->groups(), groups);
        QStringList thisRun;
        const QStringList all = log();
        // Keeps only the "to delete" and "deleted" counters written during this mode's run.
        for (int i = logStart; i < all.size(); ++i)
            if (all[i].startsWith("Do usunięcia : ") || all[i].startsWith("Usunięto : "))
                thisRun << all[i];
        // Full logs two "Do usunięcia : 1 pozycji" lines and one "Usunięto : 1 pozycji" line,
        // matching the single card D it removes. The other modes log neither kind.
        if (c.deletes)
            EXPECT_EQ(thisRun,
                      (QStringList{"Do usunięcia : 1 pozycji", "Do usunięcia : 1 pozycji", "Usunięto : 1 pozycji"}));
        else
            EXPECT_TRUE(thisRun.isEmpty()) << thisRun.join('\n').toStdString();
    }
}

// Timestamps must arrive with all four fractional digits, including a date before 1900 and one
// after 2100.
TEST_F(B2B2B2BSyncTest, TimeStampsReachTheTargetToTheLastDecimal)
{
    // Card A carries .1234 and a 1899 date, card B a date in 2101 with .0001, and A's stock row
    // carries .1234.
    exec(sourcePath,
         {
             {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, LOG_DATA, DATA_OSTATNIEJ_SPRZEDAZY) "
              "VALUES ('A', '2026-03-01 07:05:09.1234', '1899-12-31 23:59:59.9999')"},
             {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, LOG_DATA) VALUES ('B', '2101-01-01 00:00:00.0001')"},
             {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, DATA_ZMIANY) VALUES ('A', 1, '2026-03-01 07:05:09.1234')"},
         });
    // rows that differ from the source only in the fourth decimal are no copies of it
    exec(targetPath,
         {
             {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, LOG_DATA, DATA_OSTATNIEJ_SPRZEDAZY) "
              "VALUES ('A', '2026-03-01 07:05:09.1230', '1899-12-31 23:59:59.9999')"},
             {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, DATA_ZMIANY) VALUES ('A', 1, '2026-03-01 07:05:09.1230')"},
         });
    // Only the card and stock steps are on.
    setOptions({{"BB_KM", "1"}, {"BB_SM", "1"}});

    RunB2B2B2BSync(smB2B2B2BAddUpdate);

    // Casting to VARCHAR(24) compares the stored text exactly. A's .1230 must become .1234, B
    // arrives with its .0001 intact, and DATA_OSTATNIEJ_SPRZEDAZY, never set for B, stays NULL.
    EXPECT_EQ(rows(targetPath,
                   "SELECT INDEKS, CAST(LOG_DATA AS VARCHAR(24)), CAST(DATA_OSTATNIEJ_SPRZEDAZY AS VARCHAR(24)) "
                   "FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS"),
              (Rows{"A|2026-03-01 07:05:09.1234|1899-12-31 23:59:59.9999", "B|2101-01-01 00:00:00.0001|<null>"}));
    // The stock row's .1230 is likewise replaced by .1234.
    EXPECT_EQ(rows(targetPath, "SELECT TOWAR, CAST(DATA_ZMIANY AS VARCHAR(24)) FROM STAN_MAGAZYNOW"),
              Rows{"A|2026-03-01 07:05:09.1234"});
}

TEST_F(B2B2B2BSyncTest, WithEveryOptionOffOnlyTheTextsAreCopied)
{
    // only "1" switches a step on
    for (const QString& off : QStringList{"", "0", " 1", "true"}) {
        SCOPED_TRACE(off.toStdString());
        // Each off value gets fresh, freshly seeded databases.
        newDatabases();
        seedBothSides();
        // Keeps every key but gives it the off value, so the options are present yet none equals
        // "1".
        QMap<QString, QString> opts = everyOption();
        for (auto it = opts.begin(); it != opts.end(); ++it)
            it.value() = off;
        setOptions(opts);

        RunB2B2B2BSync(smB2B2B2BAddUpdate);

        // In AddUpdate, texts follow the source whatever the options say.
        EXPECT_EQ(texts(), (Rows{"A|1|opis A nowy", "A|2|description A", "B|1|opis B"}));
        // everything else as the target had it
        EXPECT_EQ(cards(), (Rows{"|Pusta|<null>", "A|Stara A|<null>", "D|Stara D|<null>"}));
        EXPECT_EQ(prices(), (Rows{"A|1|10.0000", "D|1|3.0000"}));
        EXPECT_EQ(stocks(), (Rows{"A|1|1.0000"}));
        EXPECT_EQ(photos(), (Rows{"A|1|old"}));
        EXPECT_EQ(this->units(), (Rows{"1|stara"}));
        EXPECT_EQ(groups(), (Rows{"G1|Narzędzia"}));
    }
}

TEST_F(B2B2B2BSyncTest, DictionariesKeepTheSourceKeysOnceTheTriggersAreDropped)
{
    // the source's own keys, not the ones its triggers would give
    exec(sourcePath,
         {
             {"ALTER TRIGGER JEDNOSTKI_MIAR_TRIG INACTIVE"},
             {"ALTER TRIGGER KRAJE_I_WALUTY_TRIG INACTIVE"},
             {"ALTER TRIGGER JEDNOSTKI_ALTERNATYWNE_TRIG INACTIVE"},
             {"INSERT INTO JEDNOSTKI_MIAR (KLUCZ, NAZWA) VALUES (10, 'sztuka')"},
             {"INSERT INTO KRAJE_I_WALUTY (KLUCZ, KRAJ) VALUES (48, 'Polska')"},
             {"INSERT INTO JEDNOSTKI_ALTERNATYWNE (KLUCZ, SYMBOL, NAZWA) VALUES (7, 'opak', 'opakowanie')"},
             {"INSERT INTO GRUPY_PODATKU_NALEZNEGO (KLUCZ, SYMBOL) VALUES (3, '23')"},
             {"INSERT INTO GRUPY_PODATKU_NALICZONEGO (KLUCZ, SYMBOL) VALUES (4, '8')"},
             {"INSERT INTO B2B_JM (JM, JEZYK, NAZWA, OPIS) VALUES (1, 1, 'szt', 'sztuka, długi opis')"},
             {"INSERT INTO B2B_JM_ALTER (JM, JEZYK, NAZWA) VALUES ('opak', 1, 'opakowanie')"},
             // the card units: keys of the source never reach the target
             {"INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL, PRZELICZNIK) VALUES (0, 'A', 'opak', 10)"},
             {"INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL, PRZELICZNIK) VALUES (0, 'B', 'opak', 5)"},
             {"INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL, PRZELICZNIK) VALUES (0, 'B', 'opak', 6)"},
             {"INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL, PRZELICZNIK) VALUES (0, '', 'opak', 1)"},
         });
    // With the target generator at 100, target-numbered card units show up as 101 and 102. Target
    // A's own row, inserted with KLUCZ 0, takes 101.
    exec(targetPath,
         {
             {"SET GENERATOR JEDNOSTKI_ALTER_KARTOTEKI_GEN TO 100"},
             {"INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL, PRZELICZNIK) VALUES (0, 'A', 'opak', 8)"},
         });
    // Only the card step is on, and that alone carries every dictionary listed below.
    setOptions({{"BB_KM", "1"}});

    RunB2B2B2BSync(smB2B2B2BAddUpdate);

    // Each dictionary arrives with the source's own key.
    EXPECT_EQ(units(), (Rows{"10|sztuka"}));
    EXPECT_EQ(rows(targetPath, "SELECT KLUCZ, KRAJ FROM KRAJE_I_WALUTY"), (Rows{"48|Polska"}));
    EXPECT_EQ(rows(targetPath, "SELECT KLUCZ, SYMBOL FROM JEDNOSTKI_ALTERNATYWNE"), (Rows{"7|opak"}));
    EXPECT_EQ(rows(targetPath, "SELECT KLUCZ, SYMBOL FROM GRUPY_PODATKU_NALEZNEGO"), (Rows{"3|23"}));
    EXPECT_EQ(rows(targetPath, "SELECT KLUCZ, SYMBOL FROM GRUPY_PODATKU_NALICZONEGO"), (Rows{"4|8"}));
    EXPECT_EQ(rows(targetPath, "SELECT JM, JEZYK, OPIS FROM B2B_JM"), (Rows{"1|1|sztuka, długi opis"}));
    EXPECT_EQ(rows(targetPath, "SELECT JM, NAZWA FROM B2B_JM_ALTER"), (Rows{"opak|opakowanie"}));
    // A keeps its target key; B is one row numbered by the target, with the later source value;
    // a unit without INDEKS is not copied
    EXPECT_EQ(
        rows(targetPath, "SELECT KLUCZ, INDEKS, SYMBOL, PRZELICZNIK FROM JEDNOSTKI_ALTER_KARTOTEKI ORDER BY KLUCZ"),
        (Rows{"101|A|opak|10.0000", "102|B|opak|6.0000"}));

    // The sync logs dropping exactly these three dictionary triggers in the target.
    const QStringList dropped = {"Usunięto wyzwalacz JEDNOSTKI_MIAR_TRIG w bazie docelowej",
                                 "Usunięto wyzwalacz KRAJE_I_WALUTY_TRIG w bazie docelowej",
                                 "Usunięto wyzwalacz JEDNOSTKI_ALTERNATYWNE_TRIG w bazie docelowej"};
    EXPECT_EQ(logStartingWith({"Usunięto wyzwalacz"}), dropped);
    // Reads the Firebird system table RDB$TRIGGERS. Of the four names, only the card-unit trigger
    // must remain; it numbered B's unit as 102.
    EXPECT_EQ(rows(targetPath, "SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME IN "
                               "('JEDNOSTKI_MIAR_TRIG', 'KRAJE_I_WALUTY_TRIG', 'JEDNOSTKI_ALTERNATYWNE_TRIG', "
                               "'JEDNOSTKI_ALTER_KARTOTEKI_TRIG')"),
              (Rows{"JEDNOSTKI_ALTER_KARTOTEKI_TRIG"}));

    // a second run finds them gone and drops nothing
    RunB2B2B2BSync(smB2B2B2BAddUpdate);
    // The log still holds the same three lines, so the second run added no drop line.
    EXPECT_EQ(logStartingWith({"Usunięto wyzwalacz"}), dropped);
}

TEST_F(B2B2B2BSyncTest, AMissingSourceTableEndsWhatItsRoutineSays)
{
    // One source table dropped per case, with the options that reach the routine reading it.
    struct Case {
        const char* table;
        QMap<QString, QString> options;
        // runEnds: RunB2B2B2BSync must throw a std::exception.
        bool runEnds;
        QString line;     // a line the log must hold, empty for none
        Rows cardsAfter;  // the stock cards copied or not
        // For example, "2|G" is GRUPA 'G' found in B2B_GRUPAT02.
        Rows groupsAfter; // rows of B2B_GRUPAT00 to 05 in the target, as "group|GRUPA"
    };
    const QList<Case> cases = {
        // the group tables stop at the missing one, and the run with them
        {"B2B_GRUPAT03", {{"BB_GRUPY", "1"}}, true, "", {}, {"0|G", "1|G", "2|G"}},
        // a dictionary that ends only its own routine
        {"B2B_JM_ALTER", {{"BB_KM", "1"}}, false, "Coś poszło nie tak : 0/0 pozycji", {"A"}, {}},
        {"JEDNOSTKI_ALTER_KARTOTEKI", {{"BB_KM", "1"}}, false, "Coś poszło nie tak : 0/0 pozycji", {"A"}, {}},
        // one whose failure ends the run before the cards
        {"KRAJE_I_WALUTY", {{"BB_KM", "1"}}, true, "", {}, {}},
        {"B2B_JM", {{"BB_KM", "1"}}, true, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        newDatabases();
        // Dropped in the source only, so the routine reading it fails while the target keeps the
        // table.
        exec(sourcePath, {{QStringLiteral("DROP TABLE ") + c.table}});
        // Card A plus one 'G' row in every group table that still exists. For B2B_GRUPAT03 the
        // seed fills 00 to 02, 04 and 05, yet only 0 to 2 are expected to reach the target.
        QList<Statement> seed = {{"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS) VALUES ('A')"}};
        for (const char* g : {"0", "1", "2", "3", "4", "5"})
            if (QStringLiteral("B2B_GRUPAT0%1").arg(g) != QString::fromLatin1(c.table))
                seed << Statement{
                    QStringLiteral("INSERT INTO B2B_GRUPAT0%1 (GRUPA, JEZYK, ID_GRUPA) VALUES ('G', 1, 1)").arg(g)};
        exec(sourcePath, seed);
        setOptions(c.options);
        // The expected line is looked for only among lines logged after this point.
        const int before = int(log().size());

        // A throw counts as the run ending; any other exception type would escape the test.
        bool raised = false;
        try {
            RunB2B2B2BSync(smB2B2B2BAddUpdate);
        } catch (const std::exception&) {
            raised = true;
        }

        EXPECT_EQ(raised, c.runEnds);
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(log().mid(before).contains(c.line)) << log().mid(before).join('\n').toStdString();
        }
        EXPECT_EQ(rows(targetPath, "SELECT INDEKS FROM KARTOTEKI_MAGAZYNOWE"), c.cardsAfter);
        Rows groups;
        // Gathers the target group tables in the order 00 to 05 into "n|GRUPA" entries, matching
        // the order of groupsAfter.
        for (const char* g : {"0", "1", "2", "3", "4", "5"})
            for (const QString& r : rows(targetPath, QStringLiteral("SELECT GRUPA FROM B2B_GRUPAT0%1").arg(g)))
                groups << QString::fromLatin1(g) + "|" + r;
        EXPECT_EQ(groups, c.groupsAfter);
    }
}

// The mode comes from fFlaga when no type bits are set. When bits are set, BB_FULL picks it with
// the same numbers: 6 AddMissing, 5 AddUpdate, 4 Full.
TEST_F(B2B2B2BSyncTest, TheDispatchTakesTheModeFromTheNumberOrFromBB_FULL)
{
    // the roles are opened by the dispatch's connectors, from the options
    SaveSynServiceSettings("B2B2B2B_SRC_DB", sourcePath);
    SaveSynServiceSettings("B2B2B2B_DEST_DB", targetPath);
    for (const char* role : {"SRC", "DEST"}) {
        SaveSynServiceSettings(QStringLiteral("B2B2B2B_%1_USER").arg(role), testsupport::adminUser());
        SaveSynServiceSettings(QStringLiteral("B2B2B2B_%1_PASS").arg(role), testsupport::adminPassword());
    }
    // Routes the dispatch's hook to the routine under test. It is set back to nullptr after the
    // loop.
    SyncRoutines().RunB2B2B2BSync = [](TSyncMode m) { RunB2B2B2BSync(m); };
    struct Case {
        int flaga;
        std::optional<int> typeBits;
        QString bbFull;
        Rows cards;
    };
    // With flaga 4 and type bits 4, BB_FULL "4" gives Full (D gone) and "6" gives AddMissing (A
    // stays 'Stara A').
    const QList<Case> cases = {
        {6, {}, "", {"|Pusta|<null>", "A|Stara A|<null>", "B|Nowa B|<null>", "D|Stara D|<null>"}},
        {5, {}, "", {"|Pusta|<null>", "A|Nowa A|opis karty A", "B|Nowa B|<null>", "D|Stara D|<null>"}},
        {4, {}, "", {"|Pusta|<null>", "A|Nowa A|opis karty A", "B|Nowa B|<null>"}},
        {4, 4, "4", {"|Pusta|<null>", "A|Nowa A|opis karty A", "B|Nowa B|<null>"}},
        {4, 4, "6", {"|Pusta|<null>", "A|Stara A|<null>", "B|Nowa B|<null>", "D|Stara D|<null>"}},
    };
    for (const Case& c : cases) {
        // Packs the case into one number: flaga 4, bits 4 and BB_FULL "6" give 446. An empty
        // BB_FULL counts as 0 through toInt.
        SCOPED_TRACE(c.flaga * 100 + c.typeBits.value_or(0) * 10 + c.bbFull.toInt());
        CloseAllDatabases();
        newDatabases();
        seedBothSides();
        // The paths are saved again after newDatabases, before the dispatch opens them.
        SaveSynServiceSettings("B2B2B2B_SRC_DB", sourcePath);
        SaveSynServiceSettings("B2B2B2B_DEST_DB", targetPath);
        setOptions({{"BB_KM", "1"}, {"BB_FULL", c.bbFull}});
        // The users database is renewed and reconnected for each case before the scheduler runs.
        UsersDatabase().Renew();
        UsersDatabase().Database().connect(usersPath, testsupport::adminUser(), testsupport::adminPassword());
        TScheduler& s = Scheduler();
        // The scheduler state is set by hand: no active tasks, this case's flag and bits, log id
        // -1, then one empty task to execute.
        s.cdsActiveTasks.clear();
        s.fFlaga = c.flaga;
        s.fTypeBits = c.typeBits;
        s.fLogId = -1;
        s.AddEmptyTask();

        s.ExecuteTask(emInternal);

        EXPECT_EQ(cards(), c.cards);
    }
    SyncRoutines().RunB2B2B2BSync = nullptr;
    // Clears the type bits so that bits 4 from the last case do not carry over.
    Scheduler().fTypeBits.reset();
}
