// The service's B2B-2-B2B copy between two embedded databases: what BB_FULL adds and deletes,
// the rows of a card, stored amounts, and a card the target refuses in the middle of the walk.
#include "engine/B2B2B2BFixture.h"

#include "service/ServiceB2B2B2BCopy.h"

namespace {

// Adds to the fixture a shared seed for both databases and a shortcut that reads the target's
// rows; tests that need other data write their own rows instead of calling seed.
class ServiceB2B2B2BCopyTest : public B2B2B2BFixture {
protected:
    // The source holds cards A and B, each with a text and a stock, plus units 1 and 2. The target
    // holds only card A, with an EAN and a stock of 1, and unit 1 under another name. Each
    // difference shows whether the copy adds, overwrites or deletes a row.
    void seed()
    {
        exec(sourcePath, {
                             {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('A', 'Nowa A')"},
                             {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('B', 'Nowa B')"},
                             {"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES ('A', 1, 'opis A')"},
                             {"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES ('B', 1, 'opis B')"},
                             {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('A', 1, 10)"},
                             {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('B', 1, 5)"},
                             {"INSERT INTO B2B_JM (JM, JEZYK, OPIS) VALUES (1, 1, 'sztuka')"},
                             {"INSERT INTO B2B_JM (JM, JEZYK, OPIS) VALUES (2, 1, 'kilogram')"},
                         });
        exec(targetPath,
             {
                 {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1, EAN) VALUES ('A', 'Stara A', '5900000000001')"},
                 // B's rows without B's card: what a card missing in the target leaves behind
                 {"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES ('B', 1, 'stary opis B')"},
                 {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('B', 1, 3)"},
                 {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('A', 1, 1)"},
                 {"INSERT INTO B2B_JM (JM, JEZYK, OPIS) VALUES (1, 1, 'stara')"},
             });
    }
    // Rows come back as strings with columns joined by '|' and NULL written as "<null>", as the
    // expected lists below show.
    QStringList target(const char* sql) { return rows(targetPath, QString::fromLatin1(sql)); }
};

TEST_F(ServiceB2B2B2BCopyTest, BbFullValuesFromTheConsole)
{
    // " 5 " counts as on, so surrounding spaces are ignored. "2", "3" and "11" count as off, so a
    // value is on only if it is one of the listed ones, not merely above zero.
    for (const char* on : {"1", "4", "5", "6", " 5 "})
        EXPECT_TRUE(ServiceBbFullOn(QString::fromLatin1(on))) << on;
    for (const char* off : {"0", "", "2", "3", "11", "tak"})
        EXPECT_FALSE(ServiceBbFullOn(QString::fromLatin1(off))) << off;
}

TEST_F(ServiceB2B2B2BCopyTest, BbFullDecidesWhatIsAddedAndDeleted)
{
    struct Case {
        const char* full;
        QStringList cards, texts, prices, stocks, units;
    };
    // With "0", card B is not added, and B's leftover text and price are deleted. Unit 2 is not
    // added either. With "1" and "5", B and unit 2 are added and B's text is replaced. B's price 3
    // stays, since the source has none.
    const QList<Case> cases = {
        {"0", {"A|Nowa A|<null>"}, {"A|1|opis A"}, {}, {"A|1|10.0000"}, {"1|1|sztuka"}},
        {"1",
         {"A|Nowa A|<null>", "B|Nowa B|<null>"},
         {"A|1|opis A", "B|1|opis B"},
         {"B|1|3.0000"},
         {"A|1|10.0000", "B|1|5.0000"},
         {"1|1|sztuka", "2|1|kilogram"}},
        {"5",
         {"A|Nowa A|<null>", "B|Nowa B|<null>"},
         {"A|1|opis A", "B|1|opis B"},
         {"B|1|3.0000"},
         {"A|1|10.0000", "B|1|5.0000"},
         {"1|1|sztuka", "2|1|kilogram"}},
    };
    // Every case starts from new databases, because the copy changes the target.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        newDatabases();
        seed();
        // BB_FULL is the only option that differs between cases, so every difference in the
        // expected lists comes from it.
        setOptions({{"BB_KM", "1"}, {"BB_SM", "1"}, {"BB_FULL", c.full}});
        RunServiceB2B2B2BSync();
        // NULL in the source clears the target: the fixed column list writes EAN too
        EXPECT_EQ(target("SELECT INDEKS, NAZWA_1, EAN FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS"), c.cards);
        EXPECT_EQ(target("SELECT INDEKS, JEZYK, OPIS FROM B2B_TEXT ORDER BY INDEKS"), c.texts);
        EXPECT_EQ(target("SELECT KARTOTEKA, LP, CENA FROM CENY_SPRZEDAZY ORDER BY KARTOTEKA"), c.prices);
        EXPECT_EQ(target("SELECT TOWAR, MAGAZYN, STAN FROM STAN_MAGAZYNOW ORDER BY TOWAR"), c.stocks);
        EXPECT_EQ(target("SELECT JM, JEZYK, OPIS FROM B2B_JM ORDER BY JM"), c.units);
        // The copied card carries DURAZOVA_SYN = 1 in every case.
        EXPECT_EQ(target("SELECT DURAZOVA_SYN FROM KARTOTEKI_MAGAZYNOWE WHERE INDEKS = 'A'"), QStringList{"1"});
    }
}

TEST_F(ServiceB2B2B2BCopyTest, CardRowsKeepEveryUnitAndExactAmounts)
{
    // Both units share KLUCZ 0, and both must reach the target. The second price has ten integer
    // digits and four decimals, so it must arrive unrounded.
    exec(sourcePath, {
                         {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('A', 'A')"},
                         {"INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL) VALUES (0, 'A', 'opak')"},
                         {"INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL) VALUES (0, 'A', 'karton')"},
                         {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA, CENA_BRUTTO, MARZA) VALUES ('A', 1, 12.5, "
                          "15.375, NULL)"},
                         {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('A', 2, 1234567890.1234)"},
                     });
    // The target's MARZA of 40 must become the source's NULL, as the expected "<null>" shows.
    exec(targetPath, {{"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA, MARZA) VALUES ('A', 1, 1, 40)"}});
    setOptions({{"BB_KM", "1"}, {"BB_CENY", "1"}, {"BB_FULL", "1"}});
    RunServiceB2B2B2BSync();
    // copied twice: a second run must not add a unit again
    RunServiceB2B2B2BSync();
    // Two rows after two runs, not four: the second run finds both units already there.
    EXPECT_EQ(target("SELECT INDEKS, SYMBOL FROM JEDNOSTKI_ALTER_KARTOTEKI ORDER BY SYMBOL"),
              (QStringList{"A|karton", "A|opak"}));
    EXPECT_EQ(target("SELECT LP, CENA, CENA_BRUTTO, MARZA FROM CENY_SPRZEDAZY ORDER BY LP"),
              (QStringList{"1|12.5000|15.3750|<null>", "2|1234567890.1234|<null>|<null>"}));
}

// The target's LOG_DATA differs only in the fourth decimal (.1230 against .1234). A comparison at
// millisecond precision would see .123 on both sides and leave the row as it is. The 2101 date
// with .0001 checks a year past 2100 and the smallest fraction.
TEST_F(ServiceB2B2B2BCopyTest, TimeStampsReachTheTargetToTheLastDecimal)
{
    exec(sourcePath, {{"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, LOG_DATA, DATA_OSTATNIEJ_SPRZEDAZY) "
                       "VALUES ('A', '2026-03-01 07:05:09.1234', '2101-01-01 00:00:00.0001')"}});
    exec(targetPath,
         {{"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, LOG_DATA) VALUES ('A', '2026-03-01 07:05:09.1230')"}});
    setOptions({{"BB_KM", "1"}});
    RunServiceB2B2B2BSync();
    // The cast to VARCHAR(24) prints all four decimals of each timestamp.
    EXPECT_EQ(target("SELECT CAST(LOG_DATA AS VARCHAR(24)), CAST(DATA_OSTATNIEJ_SPRZEDAZY AS VARCHAR(24)) "
                     "FROM KARTOTEKI_MAGAZYNOWE"),
              QStringList{"2026-03-01 07:05:09.1234|2101-01-01 00:00:00.0001"});
}

TEST_F(ServiceB2B2B2BCopyTest, RefusedCardIsLoggedAndTheWalkGoesOn)
{
    QList<Statement> source;
    // arg(i, 2, 10, '0') pads to two digits, e.g. 7 gives "K07", so ORDER BY INDEKS follows the
    // loop's order.
    for (int i = 1; i <= 20; ++i) {
        source.push_back({"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES (:P1, 'x')",
                          {QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0'))}});
        source.push_back({"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P1, 1, 't')",
                          {QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0'))}});
    }
    exec(sourcePath, source);
    // The check refuses only K07 in the target, in the middle of the 20 cards.
    exec(targetPath, {{"ALTER TABLE KARTOTEKI_MAGAZYNOWE ADD CONSTRAINT NO_K07 CHECK (INDEKS <> 'K07')"}});
    setOptions({{"BB_KM", "1"}, {"BB_FULL", "1"}});
    RunServiceB2B2B2BSync();

    QStringList expected;
    // Every card except K07 is expected, and in the same order as ORDER BY gives.
    for (int i = 1; i <= 20; ++i)
        if (i != 7)
            expected << QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(target("SELECT INDEKS FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS"), expected);
    // the refused card gets none of its rows either
    EXPECT_EQ(target("SELECT INDEKS FROM B2B_TEXT ORDER BY INDEKS"), expected);
    // Exactly one exception line for cards is expected. It must be at ERROR level and name K07 in
    // brackets.
    QStringList cardErrors;
    for (const QString& l : log())
        if (l.contains(QStringLiteral("Wyjątek podczas synchronizacji kartotek magazynowych")))
            cardErrors << l;
    ASSERT_EQ(cardErrors.size(), 1) << log().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(cardErrors[0].contains(QLatin1String("ERROR")));
    EXPECT_TRUE(cardErrors[0].contains(QStringLiteral("Wyjątek podczas synchronizacji kartotek magazynowych (K07): ")));
    // The counter reaching 20/20 shows the walk went on past the refused card to the last one.
    EXPECT_TRUE(log().join('\n').contains(QLatin1String("[20/20] Synchronizuje K20")));
}

} // namespace
