/*
 * Checks that SyncInitialSalePrices gives each card lacking a price at its CENA_SPRZEDAZY level
 * the rows of POCZATKOWE_CENY_SPRZEDAZY, each as price 0 with the template's currency, margin and
 * description. The helpers write cards, prices and template rows to the ERP database through
 * erp(), and prices() renders a card's rows as space-joined text. The tests cover a mix of cards,
 * an empty template, and a check constraint that refuses one template row per card.
 */
#include "engine/b2b2erp/InitialSalePrices.h"

#include "engine/ImportFixture.h"

namespace {

class InitialSalePricesTest : public ImportFixture {
protected:
    // defaultPrice is written to CENA_SPRZEDAZY, the level the sync looks for among the card's
    // prices.
    void card(const QString& indeks, int defaultPrice)
    {
        erp("insert into KARTOTEKI_MAGAZYNOWE (INDEKS, CENA_SPRZEDAZY) values (:I, :C)",
            {{"I", indeks}, {"C", defaultPrice}});
    }
    void price(const QString& indeks, int lp)
    {
        // Each existing price is 9.99 in currency 8, so untouched rows stand out from the
        // template's zero prices.
        erp("insert into CENY_SPRZEDAZY (KARTOTEKA, LP, CENA, WALUTA) values (:I, :LP, 9.99, 8)",
            {{"I", indeks}, {"LP", lp}});
    }
    void templateRow(int lp, int waluta, const QString& marza, const QString& opis)
    {
        erp("insert into POCZATKOWE_CENY_SPRZEDAZY (LP, WALUTA, MARZA, OPIS) values (:LP, :W, :M, :O)",
            {{"LP", lp}, {"W", waluta}, {"M", QVariant::fromValue(*db::Decimal::fromString(marza))}, {"O", opis}});
    }
    // "lp cena cena_brutto waluta marza narzut opis" per row of the card
    QStringList prices(const QString& indeks)
    {
        // Each row becomes one string, for example "1 0.0000 0.0000 8 25.00 25.00 detal".
        QStringList out;
        for (const auto& r : erp("select * from CENY_SPRZEDAZY where KARTOTEKA = :I order by LP", {{"I", indeks}}))
            out << QStringList{DecimalText(r["LP"]),     DecimalText(r["CENA"]),  DecimalText(r["CENA_BRUTTO"]),
                               DecimalText(r["WALUTA"]), DecimalText(r["MARZA"]), DecimalText(r["NARZUT"]),
                               r["OPIS"].toString()}
                       .join(' ');
        return out;
    }
};

} // namespace

TEST_F(InitialSalePricesTest, CardsWithoutTheirDefaultPriceGetTheTemplate)
{
    templateRow(1, 8, "25", "detal");
    templateRow(2, 8, "12.5", "hurt");
    templateRow(3, 38, "0", "eksport 'GB'");
    card("NEW", 1);
    card("HAS-DEFAULT", 2);
    price("HAS-DEFAULT", 2); // other template prices missing: still not touched
    card("OTHER-ONLY", 1);
    price("OTHER-ONLY", 2);

    // One pass of the sync over all cards.
    SyncInitialSalePrices(0);

    // NEW has no price at level 1, so all three template rows arrive with price 0, and MARZA also
    // fills NARZUT.
    EXPECT_EQ(prices("NEW"), (QStringList{"1 0.0000 0.0000 8 25.00 25.00 detal", "2 0.0000 0.0000 8 12.50 12.50 hurt",
                                          "3 0.0000 0.0000 38 0.00 0.00 eksport 'GB'"}));
    const QStringList untouched = prices("HAS-DEFAULT");
    ASSERT_EQ(untouched.size(), 1);
    EXPECT_TRUE(untouched[0].startsWith("2 9.9900 ")) << untouched[0].toStdString();
    // OTHER-ONLY lacks its level-1 price, so it gets the three template rows next to its own row
    // 2, which makes 4.
    EXPECT_EQ(prices("OTHER-ONLY").size(), 4);
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("Przygotwuję się do wstępnej walidacji kartotek magazynowych;")));
    // Two cards are synchronised: NEW and OTHER-ONLY.
    EXPECT_TRUE(log.contains(QStringLiteral("Przetworzono do zsynchronizowania : 2 pozycji;")))
        << log.join('\n').toStdString();
}

TEST_F(InitialSalePricesTest, AnEmptyTemplateInsertsNothing)
{
    card("NEW", 1);
    SyncInitialSalePrices(0);
    EXPECT_TRUE(prices("NEW").isEmpty());
    EXPECT_TRUE(logLines().filter(QStringLiteral("Wyjątek")).isEmpty());
}

TEST_F(InitialSalePricesTest, ARefusedRowLeavesTheCardsOtherPrices)
{
    templateRow(1, 8, "10", "a");
    templateRow(2, 8, "20", "b");
    templateRow(3, 8, "30", "c");
    // Refuses every insert of LP 2, so each card loses exactly one template row.
    erp("alter table CENY_SPRZEDAZY add constraint CENY_NIE_2 check (LP <> 2)");
    card("K1", 1);
    card("K2", 1);
    SyncInitialSalePrices(0);
    // The refused row does not stop rows 1 and 3 for the same card.
    EXPECT_EQ(prices("K1"), (QStringList{"1 0.0000 0.0000 8 10.00 10.00 a", "3 0.0000 0.0000 8 30.00 30.00 c"}));
    EXPECT_EQ(prices("K2").size(), 2);
    // One exception line per card, numbered (1) and (2) in the order the cards are processed.
    const QStringList errors = logLines().filter(QStringLiteral("Wyjątek podczas synchronizacji cen sprzedaży ("));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Wyjątek podczas synchronizacji cen sprzedaży (1): ")));
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("Wyjątek podczas synchronizacji cen sprzedaży (2): ")));
}
