/*
 * Checks ImportProduct, which takes one product element, fetches its picture into xmlFolder and
 * writes the stock card, language texts, sales prices and picture rows of the ERP database. It
 * also checks the helper functions it uses for picture formats, decimals, byte codes, language ids
 * and picture names. The fixture imports each fake product through productElement with counters
 * passed by reference and a product number that rises by one per import, and log lines name
 * products by that number. Writes go into the ERP transaction: tests commit or roll it back
 * themselves, and the importer commits a batch every 25 products on its own, which erp and
 * erpValue then see. The switches syncKm and syncPhoto take effect through reset.
 */
#include "engine/b2b2erp/Product.h"

#include "engine/ImportFixture.h"
#include "engine/RtfReader.h"
#include "engine/b2b2erp/UnitMaps.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

using testsupport::FakeLanguage;
using testsupport::FakePicture;
using testsupport::FakeProduct;

namespace {

class ProductTest : public ImportFixture {
protected:
    // ImportProduct updates productCounter and stockCards through the references import passes;
    // productNo is the number each import gives its product.
    int productCounter = 0;
    int stockCards = 0;
    int productNo = 0;

    // Unit maps are loaded before connecting, and reset repeats both steps after
    // ImportFixture::reset, so a test that changes the switches and resets still imports with maps
    // and a connection.
    void SetUp() override
    {
        ImportFixture::SetUp();
        LoadUnitMaps();
        connectRest();
    }

    void reset()
    {
        ImportFixture::reset();
        LoadUnitMaps();
        connectRest();
    }

    // The pre-increment numbers the first import of a test 1, so the eighth import is logged as
    // "Produkt nr 8".
    void import(const FakeProduct& p) { ImportProduct(productElement(p), productCounter, stockCards, ++productNo); }

    // Committing the ERP transaction makes the rows written since the last commit visible to the
    // queries of erp and erpValue.
    void commit() { ErpDatabase().Transaction().commit(); }

    // The picture file is named after the index, or after the EAN when the index is empty, and its
    // content is seeded with qHash of the index so products get different pictures; each product
    // has one PL language with price 10 and gross 12.30.
    FakeProduct product(const QString& indeks, const QString& ean = QString())
    {
        FakeProduct p;
        p.indeks = indeks;
        p.ean = ean;
        p.picture = picture(indeks.isEmpty() ? ean + ".png" : indeks + ".png", FakePicture("PNG", int(qHash(indeks))));
        p.languages = {
            FakeLanguage{"PL", "opis " + indeks, "nazwa " + indeks, "druga " + indeks, "10", "12.30", "PLN"}};
        return p;
    }

    // Table and column are spliced into the SQL text; only the key is bound as a parameter.
    int count(const QString& table, const QString& keyColumn, const QString& key)
    {
        return erpValue(QStringLiteral("select count(*) from %1 where %2 = :K").arg(table, keyColumn), {{"K", key}})
            .toInt();
    }

    // File names only, so a test sees which pictures the import left in the download folder.
    QStringList xmlFiles() const { return QDir(xmlFolder).entryList(QDir::Files); }
};

} // namespace

TEST_F(ProductTest, AFullProductWritesEveryRow)
{
    FakeProduct p;
    p.indeks = "AB-1";
    p.ean = "5901234123457";
    const QByteArray photo = FakePicture("PNG", 7);
    p.picture = picture("ab1.png", photo);
    // The availability text becomes the stock and is kept with four decimals, 12.7500.
    p.availability = "12.75";
    p.unit = "kg";
    // The PL first name is longer than the card's NAZWA_1 holds, so the card gets only its start
    // while B2B_TEXT keeps the whole text; the lowercase "gb" still maps to language id 38.
    p.languages = {
        FakeLanguage{"PL", QStringLiteral("Opis: zażółć gęślą jaźń\nlinia {2}"),
                     QStringLiteral("Pierwsza nazwa produktu: żółta łódź podwodna z napędem"),
                     QStringLiteral("Nazwa druga"), "12.5", "15.38", "PLN"},
        FakeLanguage{"gb", "Description", "Name one", "Name two", "3", "3.69", "GBP"},
    };
    import(p);
    commit();
    EXPECT_EQ(productCounter, 1);
    EXPECT_EQ(stockCards, 1);

    const auto cards = erp("select * from KARTOTEKI_MAGAZYNOWE");
    ASSERT_EQ(cards.size(), 1);
    const QVariantMap& c = cards.first();
    // B2B_KLUCZ is the index in decimal byte codes as DecimalBytes gives them: A 65, B 66, '-' 45,
    // '1' 49, together "65664549".
    const std::pair<const char*, QString> expected[] = {
        {"INDEKS", "AB-1"},
        {"B2B_INDEKS", "AB-1"},
        {"NAZWA_1", QStringLiteral("Pierwsza nazwa produktu: żółta łódź pod")},
        {"NAZWA_2", QStringLiteral("Nazwa druga")},
        {"JEDNOSTKA_MIARY", "13"},
        {"EAN", "5901234123457"},
        {"WALUTA_ZAKUPU", "8"},
        {"GRUPA_PODATKOWA_ZAKUPU", "1"},
        {"GRUPA_PODATKOWA_SPRZEDAZY", "15"},
        {"CENNIK", "0"},
        {"PRODUKT", "0"},
        {"TYP_NARZUTU", "0"},
        {"B2B_KLUCZ", "65664549"},
        {"KLASA_PROWIZJI", "0"},
        {"PRZELICZANIE", "1"},
        {"RODZAJ_CENY_ZAKUPU", "3"},
        {"STAN_AKTUALNY", "12.7500"},
        {"B2B", "1"},
        {"WWW", "1"},
        {"WWW_CENA", "1"},
        {"B2B_FOTO", "1"},
        {"B2B_PKWIU", "1"},
        {"B2B_EAN", "1"},
        {"B2B_GABARYTY", "1"},
        {"B2B_JM_ALTER", "1"},
        {"B2B_STAN", "1"},
        {"WWW_STAN", "1"},
        {"DURAZOVA_SYN", "1"},
    };
    // DecimalText turns the column values into text so numbers compare with their scale, for
    // example 12.7500 for the stock.
    for (const auto& [column, value] : expected)
        EXPECT_EQ(DecimalText(c.value(column)), value) << column;
    // The description is not put on the stock card; it goes only to B2B_TEXT.
    EXPECT_TRUE(c.value("OPIS").isNull());
    EXPECT_TRUE(c.value("WWW_FOTO").isNull());
    // now is the fixture's clock, so the creation date equals it exactly.
    EXPECT_EQ(c.value("DATA_UTWORZENIA").toDateTime(), now);

    const auto texts = erp("select * from B2B_TEXT order by JEZYK");
    ASSERT_EQ(texts.size(), 2);
    // Ordered by JEZYK, the PL text with id 8 comes before GB with 38.
    EXPECT_EQ(texts[0].value("JEZYK").toInt(), 8);
    // PlainTextFromRtf gives each text back with a trailing newline; the line break and the braces
    // of "{2}" come back as text, so the stored RTF keeps them literal.
    EXPECT_EQ(PlainTextFromRtf(texts[0].value("OPIS").toString()),
              QStringLiteral("Opis: zażółć gęślą jaźń\nlinia {2}\n"));
    EXPECT_EQ(PlainTextFromRtf(texts[0].value("NAZWA_1").toString()),
              QStringLiteral("Pierwsza nazwa produktu: żółta łódź podwodna z napędem\n"));
    EXPECT_EQ(PlainTextFromRtf(texts[0].value("NAZWA_2").toString()), QStringLiteral("Nazwa druga\n"));
    EXPECT_EQ(texts[1].value("JEZYK").toInt(), 38);
    EXPECT_EQ(PlainTextFromRtf(texts[1].value("OPIS").toString()), QStringLiteral("Description\n"));

    // Each language gives one price row whose WALUTA is its language id, 8 for PL and 38 for GB,
    // so ordering by WALUTA puts PL first.
    const auto prices =
        erp("select KARTOTEKA, LP, CENA, CENA_BRUTTO, MARZA, WALUTA from CENY_SPRZEDAZY order by WALUTA");
    ASSERT_EQ(prices.size(), 2);
    const QStringList row8 = {prices[0].value("KARTOTEKA").toString(), DecimalText(prices[0].value("LP")),
                              DecimalText(prices[0].value("CENA")),    DecimalText(prices[0].value("CENA_BRUTTO")),
                              DecimalText(prices[0].value("MARZA")),   DecimalText(prices[0].value("WALUTA"))};
    // The PL row has LP 1 and MARZA 100.00; prices keep four decimals.
    EXPECT_EQ(row8, (QStringList{"AB-1", "1", "12.5000", "15.3800", "100.00", "8"}));
    EXPECT_EQ(DecimalText(prices[1].value("CENA")), QStringLiteral("3.0000"));
    EXPECT_EQ(DecimalText(prices[1].value("CENA_BRUTTO")), QStringLiteral("3.6900"));
    EXPECT_EQ(prices[1].value("WALUTA").toInt(), 38);

    // both switches on: still one picture row
    const auto photos = erp("select INDEKS, FOTO, FORMAT from B2B_FOTO");
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos[0].value("INDEKS").toString(), QStringLiteral("AB-1"));
    EXPECT_EQ(photos[0].value("FOTO").toByteArray(), photo);
    EXPECT_EQ(photos[0].value("FORMAT").toString(), QStringLiteral("PNG"));
    // With an EAN, the picture file is named after it rather than after the index.
    EXPECT_EQ(xmlFiles(), QStringList{"5901234123457.png"});

    // the same product again changes nothing in number
    import(p);
    // The counts stay at one picture, two prices and two texts after the second import, so
    // existing rows are matched rather than added.
    commit();
    EXPECT_EQ(erpValue("select count(*) from B2B_FOTO").toInt(), 1);
    EXPECT_EQ(erpValue("select count(*) from CENY_SPRZEDAZY").toInt(), 2);
    EXPECT_EQ(erpValue("select count(*) from B2B_TEXT").toInt(), 2);
}

TEST_F(ProductTest, CodeChecks)
{
    struct Case {
        QString indeks, ean;
        bool written;
        QString line;
        QString pictureFile;
    };
    // The refusal of a 12-digit EAN is followed in the log by a line of 122 dashes; the loop
    // checks that line only in those cases.
    const QString dashes(122, QLatin1Char('-'));
    // EANs of 13 and 14 digits pass while 12 digits are refused. Without an EAN the name comes
    // from the index: "A4" in Base64 is "QTQ=", and the file is "QTQ.png" without the padding.
    // With neither code the product is refused. Numbers 8 and 10 in the expected lines are the
    // positions of those cases here, as each case imports once.
    const Case cases[] = {
        {"A1", "590123412345", false, "Uszkodzony produkt : A1, kod EAN niezgodny ze standardem !", ""},
        {"A2", "5901234123457", true, "", "5901234123457.png"},
        {"A3", "59012341234571", true, "", "59012341234571.png"},
        {"A4", "", true, "", "QTQ.png"}, // Base64 of the index
        {"", "5901234123458", true, "", "5901234123458.png"},
        {"", "", false, "Brak kodu EAN oraz Indeksu", ""},
        {QStringLiteral("ŁÓDŹ-1"), "", true, "", PictureFileName("", QStringLiteral("ŁÓDŹ-1"))},
        // the code page of the ERP database cannot hold it: refused before its picture is fetched
        {QStringLiteral("IDX-ПРИВЕТ-П"), "5901234123459", false,
         QStringLiteral("ERROR;Produkt nr 8 (indeks \"IDX-ПРИВЕТ-П\") został pominięty: indeksu nie można zapisać w "
                        "kodowaniu bazy ERP (WIN1250), brak w nim znaków \"ПРИВЕТ\""),
         ""},
        // the index columns hold 40 characters: a longer index is refused before its picture
        {QString(40, QLatin1Char('M')), "", true, "", PictureFileName("", QString(40, QLatin1Char('M')))},
        {QString(41, QLatin1Char('L')), "5901234123450", false,
         "ERROR;Produkt nr 10 (indeks \"" + QString(41, QLatin1Char('L')) +
             "\") został pominięty: indeks jest dłuższy niż kolumna KARTOTEKI_MAGAZYNOWE.INDEKS bazy ERP (znaków: 41, "
             "mieści: 40)",
         ""},
        // taken in NFC: the decomposed accent is the composed letter, which the code page holds
        {QStringLiteral("KO\u0301ŁKO-D"), "", true, "", PictureFileName("", QStringLiteral("KÓŁKO-D"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(("index " + c.indeks + ", EAN " + c.ean).toStdString());
        // Emptying the folder before each case makes xmlFiles show only the picture of this case.
        QDir(xmlFolder).removeRecursively();
        const int before = productCounter;
        const int cardsBefore = erpValue("select count(*) from KARTOTEKI_MAGAZYNOWE").toInt();
        FakeProduct p = product(c.indeks, c.ean);
        import(p);
        commit();
        // productCounter and the card count grow by one only for a written product and stay put
        // for a refused one.
        EXPECT_EQ(productCounter, before + (c.written ? 1 : 0));
        EXPECT_EQ(erpValue("select count(*) from KARTOTEKI_MAGAZYNOWE").toInt(), cardsBefore + (c.written ? 1 : 0));
        EXPECT_EQ(xmlFiles(), c.pictureFile.isEmpty() ? QStringList() : QStringList{c.pictureFile});
        if (!c.line.isEmpty()) {
            const QStringList log = logLines();
            // Log lines end with ';', and lastIndexOf takes the newest match, the one this case
            // wrote.
            const qsizetype at = log.lastIndexOf(c.line + ";");
            ASSERT_GE(at, 0) << log.join('\n').toStdString();
            if (c.ean.size() == 12) {
                EXPECT_EQ(log.value(at + 1), dashes + ";");
            }
        }
    }
}

TEST_F(ProductTest, TheIndexLimitIsTheShortestIndexColumnOfTheErpDatabase)
{
    // an ERP whose texts hold shorter indexes than its stock cards
    erp("drop table B2B_TEXT");
    erp("create table B2B_TEXT (INDEKS varchar(30) not null, JEZYK integer not null, OPIS blob sub_type text, "
        "NAZWA_1 blob sub_type text, NAZWA_2 blob sub_type text, primary key (INDEKS, JEZYK))");
    import(product(QString(30, QLatin1Char('A'))));
    import(product(QString(31, QLatin1Char('B'))));
    commit();
    // list() joins every INDEKS into one string; only the 30 A's means the 31-character index left
    // no card.
    EXPECT_EQ(erpValue("select list(INDEKS) from KARTOTEKI_MAGAZYNOWE").toString(), QString(30, QLatin1Char('A')));
    // It is product 2 of this test, and the message names B2B_TEXT.INDEKS, the column that set the
    // limit.
    EXPECT_TRUE(logLines().contains("ERROR;Produkt nr 2 (indeks \"" + QString(31, QLatin1Char('B')) +
                                    "\") został pominięty: indeks jest dłuższy niż kolumna B2B_TEXT.INDEKS bazy ERP "
                                    "(znaków: 31, mieści: 30);"))
        << logLines().join('\n').toStdString();
}

TEST_F(ProductTest, WithoutAPictureAddressNothingIsWrittenButTheProductCounts)
{
    FakeProduct p = product("NOPIC");
    // Without a picture address the product still counts in productCounter, but stockCards stays 0
    // and no table gets a row.
    p.picture.clear();
    import(p);
    commit();
    EXPECT_EQ(productCounter, 1);
    EXPECT_EQ(stockCards, 0);
    for (const char* table : {"KARTOTEKI_MAGAZYNOWE", "B2B_TEXT", "B2B_FOTO", "CENY_SPRZEDAZY"})
        EXPECT_EQ(erpValue(QStringLiteral("select count(*) from ") + table).toInt(), 0) << table;
}

TEST_F(ProductTest, LanguageTextsInAnElementOfTheirOwnOrDirectly)
{
    struct Case {
        QString name;
        bool direct;
        QString description, name1, name2;
        std::pair<QString, QString> edit; // a change of the product's XML
        bool descriptionError;
    };
    // A description error is expected where the direct form lacks the description or the second
    // name, or where names1 holds no language element; text beside an element raises none.
    const Case cases[] = {
        {"own element", false, "Opis", "Nazwa", "Druga", {}, false},
        {"own element, empty", false, "", "", "", {}, false},
        {"direct", true, "Opis", "Nazwa", "Druga", {}, false},
        {"direct, no description", true, "", "Nazwa", "Druga", {}, true},
        {"direct, no second name", true, "Opis", "Nazwa", "", {}, true},
        {"no first-name element",
         false,
         "Opis",
         "",
         "Druga",
         {"<names1><PL><name></name></PL></names1>", "<names1/>"},
         true},
        {"text beside the element",
         false,
         "Opis",
         "Nazwa",
         "Druga",
         {"<PL><description>Opis</description></PL>", "<PL><description>Opis</description> tail</PL>"},
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        FakeProduct p = product(QStringLiteral("LT%1").arg(++n));
        p.directLanguageTexts = c.direct;
        p.languages = {FakeLanguage{"PL", c.description, c.name1, c.name2, "10", "12.30", "PLN"}};
        // The XML comes from a whole part file so a case can edit its exact text; asserting the
        // text first makes a change in the generated XML fail the case instead of skipping the
        // edit.
        QString xml = QString::fromUtf8(testsupport::PartFileXml({p}, 1));
        if (!c.edit.first.isEmpty()) {
            ASSERT_TRUE(xml.contains(c.edit.first));
            xml.replace(c.edit.first, c.edit.second);
        }
        QDomDocument doc;
        ASSERT_TRUE(bool(doc.setContent(xml)));
        // logFrom marks where this case's log lines begin, so only its own description errors are
        // counted.
        const qsizetype logFrom = logLines().size();
        ImportProduct(doc.documentElement().firstChildElement("products").firstChildElement(), productCounter,
                      stockCards, ++productNo);
        commit();

        // the product is written either way, with what could be read
        const auto cards =
            erp("select NAZWA_1, NAZWA_2 from KARTOTEKI_MAGAZYNOWE where INDEKS = :I", {{"I", p.indeks}});
        ASSERT_EQ(cards.size(), 1);
        EXPECT_EQ(cards[0].value("NAZWA_1").toString(), c.name1);
        EXPECT_EQ(cards[0].value("NAZWA_2").toString(), c.name2);
        const auto texts = erp("select OPIS, NAZWA_1, NAZWA_2 from B2B_TEXT where INDEKS = :I", {{"I", p.indeks}});
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(PlainTextFromRtf(texts[0].value("OPIS").toString()), c.description + "\n");
        EXPECT_EQ(PlainTextFromRtf(texts[0].value("NAZWA_1").toString()), c.name1 + "\n");
        EXPECT_EQ(PlainTextFromRtf(texts[0].value("NAZWA_2").toString()), c.name2 + "\n");
        EXPECT_EQ(logLines().mid(logFrom).count("Błąd parsowania deskrypcji dla produktu: " + p.indeks + ";"),
                  c.descriptionError ? 1 : 0)
            << logLines().mid(logFrom).join('\n').toStdString();
    }
}

TEST_F(ProductTest, SwitchesDecideWhatIsWritten)
{
    struct Case {
        QString km, photo;
        int photos, cards, texts, prices;
    };
    // A card, its texts and prices need syncKm exactly "1", and the picture row comes when either
    // switch is exactly "1"; " 1" and "true" both count as off.
    const Case cases[] = {
        {"1", "1", 1, 1, 1, 1}, {"1", "0", 1, 1, 1, 1}, // the picture still arrives with the stock card
        {"0", "1", 1, 0, 0, 0}, {"0", "0", 0, 0, 0, 0}, {" 1", "true", 0, 0, 0, 0}, // only "1" is on
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(("SYNC_KM " + c.km + ", SYNC_PHOTO " + c.photo).toStdString());
        syncKm = c.km;
        syncPhoto = c.photo;
        // reset applies the new switch values; each case takes a new index so the counts of cases
        // stay apart.
        reset();
        const QString indeks = QStringLiteral("SW%1").arg(++n);
        import(product(indeks));
        commit();
        EXPECT_EQ(count("B2B_FOTO", "INDEKS", indeks), c.photos);
        EXPECT_EQ(count("KARTOTEKI_MAGAZYNOWE", "INDEKS", indeks), c.cards);
        EXPECT_EQ(count("B2B_TEXT", "INDEKS", indeks), c.texts);
        EXPECT_EQ(count("CENY_SPRZEDAZY", "KARTOTEKA", indeks), c.prices);
        // the picture is fetched whatever the switches say
        EXPECT_TRUE(QFileInfo::exists(QDir(xmlFolder).filePath(PictureFileName("", indeks))));
    }
}

TEST_F(ProductTest, PricesAndLanguages)
{
    // a locale with a decimal comma changes nothing: numbers are read with "."
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    FakeProduct p = product("PR");
    p.languages = {
        FakeLanguage{"PL", "", "", "", "abc", "12.3", "PLN"},  // a price that is no number is 1
        FakeLanguage{"GB", "", "", "", "12.5", "12,5", "GBP"}, // a gross price with a comma fails alone
        FakeLanguage{"de", "", "", "", " 7 ", "8.61", "EUR"},  // an unknown language is -1
    };
    import(p);
    commit();
    QLocale::setDefault(saved);

    // There is no GB row: its gross "12,5" fails, which drops that price row alone. PL's "abc"
    // still gives a row with price 1, and de's " 7 " is trimmed to 7 under id -1, which sorts
    // first.
    const auto prices = erp("select WALUTA, CENA, CENA_BRUTTO from CENY_SPRZEDAZY order by WALUTA");
    QStringList got;
    for (const auto& r : prices)
        got << QStringLiteral("%1 %2 %3")
                   .arg(DecimalText(r["WALUTA"]), DecimalText(r["CENA"]), DecimalText(r["CENA_BRUTTO"]));
    EXPECT_EQ(got, (QStringList{"-1 7.0000 8.6100", "8 1.0000 12.3000"}));
    // Exactly one error line names "12,5".
    const QStringList errors = logLines().filter(QRegularExpression("^ERROR;.*12,5"));
    EXPECT_EQ(errors.size(), 1) << logLines().join('\n').toStdString();

    // All three texts are written, GB's too, so the failed price costs nothing else.
    const auto texts = erp("select JEZYK from B2B_TEXT order by JEZYK");
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0].value("JEZYK").toInt(), -1);
}

TEST_F(ProductTest, StockKeepsItsFraction)
{
    // A stock text that ParseDecimal rejects, such as "1,5", "nan", "inf" or "abc", is stored as
    // 0, while "-3" keeps its sign.
    const std::pair<QString, QString> cases[] = {
        {"12.75", "12.7500"}, {"-3", "-3.0000"}, {"abc", "0.0000"},
        {"1,5", "0.0000"},    {"nan", "0.0000"}, {"inf", "0.0000"},
    };
    int n = 0;
    for (const auto& [text, stored] : cases) {
        FakeProduct p = product(QStringLiteral("ST%1").arg(++n));
        p.availability = text;
        import(p);
        commit();
        EXPECT_EQ(DecimalText(
                      erpValue("select STAN_AKTUALNY from KARTOTEKI_MAGAZYNOWE where INDEKS = :I", {{"I", p.indeks}})),
                  stored)
            << text.toStdString();
    }
}

TEST_F(ProductTest, ARefusedStockCardUndoesOnlyItself)
{
    import(product("GOOD1"));
    // an EAN longer than the column: the stock card statement fails
    import(product("BAD", QString(41, QLatin1Char('7'))));
    import(product("GOOD2"));
    commit();
    // GOOD1 before BAD and GOOD2 after it keep their cards and prices, so only BAD's failed
    // statement is undone, and stockCards counts 2.
    EXPECT_EQ(count("KARTOTEKI_MAGAZYNOWE", "INDEKS", "GOOD1"), 1);
    EXPECT_EQ(count("CENY_SPRZEDAZY", "KARTOTEKA", "GOOD1"), 1);
    EXPECT_EQ(count("KARTOTEKI_MAGAZYNOWE", "INDEKS", "GOOD2"), 1);
    EXPECT_EQ(count("KARTOTEKI_MAGAZYNOWE", "INDEKS", "BAD"), 0);
    // a card that failed gets no prices
    EXPECT_EQ(count("CENY_SPRZEDAZY", "KARTOTEKA", "BAD"), 0);
    EXPECT_EQ(stockCards, 2);
    // The failure is logged once, naming BAD.
    EXPECT_EQ(logLines().filter(QStringLiteral("Błąd synchronizacji kartoteki : BAD")).size(), 1);
}

TEST_F(ProductTest, AFailedPictureSkipsOnlyThePictureRow)
{
    FakeProduct p = product("NOPHOTO", "5901234123457");
    // The fake server has no such picture, so the fetch ends with HTTP 404.
    p.picture = server.url("img/missing.png");
    // a picture of an earlier run under the same name must not pass for this one
    QDir().mkpath(xmlFolder);
    QFile stale(QDir(xmlFolder).filePath("5901234123457.png"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(FakePicture("JPG"));
    stale.close();
    import(p);
    commit();
    EXPECT_EQ(count("B2B_FOTO", "INDEKS", "NOPHOTO"), 0);
    EXPECT_EQ(count("KARTOTEKI_MAGAZYNOWE", "INDEKS", "NOPHOTO"), 1);
    EXPECT_EQ(count("B2B_TEXT", "INDEKS", "NOPHOTO"), 1);
    EXPECT_EQ(count("CENY_SPRZEDAZY", "KARTOTEKA", "NOPHOTO"), 1);
    // The stale file under the EAN's name is gone, so no picture row can take it for this product,
    // while the card, text and price rows are still written.
    EXPECT_TRUE(xmlFiles().isEmpty());
    // The 404 is logged once.
    EXPECT_EQ(logLines().filter(QStringLiteral("Wystapił błąd SB: HTTP 404")).size(), 1);
}

TEST_F(ProductTest, AMaliciousEanWritesNothingOutsideTheDownloadFolder)
{
    // outside is two levels above xmlFolder, where a file named after the EAN as it stands would
    // land.
    const QString outside = QDir::cleanPath(xmlFolder + "/../../evil-ean.png");
    QFile::remove(outside);
    // before lists dir's entries, so the last check can show the import added nothing but the xml
    // folder.
    const QString before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(",");
    FakeProduct p = product("EVIL", "../../evil-ean");
    import(p);
    commit();
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(dir.file("evil-ean.png")));
    const QStringList files = xmlFiles();
    ASSERT_EQ(files.size(), 1);
    // The one picture file has a plain name although the EAN holds "../".
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9._-]+$").match(files[0]).hasMatch()) << files[0].toStdString();
    // the product itself is still written, its picture too
    EXPECT_EQ(count("B2B_FOTO", "INDEKS", "EVIL"), 1);
    EXPECT_EQ(count("KARTOTEKI_MAGAZYNOWE", "EAN", "../../evil-ean"), 1);
    // dir gains only "xml", the download folder itself, so nothing else was created beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(","), before + ",xml");
}

TEST_F(ProductTest, TheWritersCommitEvery25Products)
{
    // 26 imports cross the 25-product commit point once.
    for (int i = 1; i <= 26; ++i)
        import(product(QStringLiteral("B%1").arg(i)));
    // another connection sees what was committed: the batch of 25, not the 26th
    EXPECT_EQ(erpValue("select count(*) from KARTOTEKI_MAGAZYNOWE").toInt(), 25);
    EXPECT_EQ(erpValue("select count(*) from CENY_SPRZEDAZY").toInt(), 25);
    // productCounter reads 1 after 26 imports while stockCards reads 26, so productCounter starts
    // over at the batch commit and counts only the 26th product.
    EXPECT_EQ(productCounter, 1);
    EXPECT_EQ(stockCards, 26);
    const QStringList log = logLines();
    // The commit point logs two lines, both with the 25 products of the batch.
    EXPECT_TRUE(log.contains("Przetworzono :25 pozycji kartotek magazynowych;")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("Przetworzono kartoteki magazynowe :25 pozycji;"));
    commit();
    // The 26th card becomes visible only after the test's own commit.
    EXPECT_EQ(erpValue("select count(*) from KARTOTEKI_MAGAZYNOWE").toInt(), 26);
}

TEST(ProductToolsTest, PictureFormats)
{
    testsupport::TempDir dir;
    // Formats are told by content; a cut PNG signature, plain text and an empty file give an empty
    // format.
    const std::pair<QByteArray, QString> cases[] = {
        {FakePicture("BMP"), "BMP"},
        {FakePicture("PNG"), "PNG"},
        {FakePicture("GIF"), "GIF"},
        {FakePicture("JPG"), "JPG"},
        {QByteArray("\x89PNG\r\n", 6), ""}, // a PNG signature cut short
        {"hello world", ""},
        {"", ""},
    };
    int n = 0;
    for (const auto& [bytes, format] : cases) {
        const QString path = dir.file(QString::number(++n));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EXPECT_EQ(DetectPictureFormat(path), format) << n;
    }
    // A missing file gives "JPG", not an empty string.
    EXPECT_EQ(DetectPictureFormat(dir.file("missing")), QStringLiteral("JPG"));
}

TEST(ProductToolsTest, NumbersAndBytes)
{
    // -0.00001 rounds to "0.0000" without a minus sign, -7.125 at one decimal gives "-7.1", and
    // 1234567.891 stays in fixed notation as "1234567.89".
    const std::tuple<double, int, QString> formats[] = {
        {12.5, 4, "12.5000"}, {-0.00001, 4, "0.0000"}, {1234567.891, 2, "1234567.89"},
        {0, 2, "0.00"},       {-7.125, 1, "-7.1"},
    };
    for (const auto& [value, decimals, text] : formats)
        EXPECT_EQ(FormatDecimal(value, decimals), text) << value;

    // ParseDecimal trims spaces and takes an exponent or a leading dot, but returns nullopt for a
    // comma, inf, nan, the overflowing 1e999, hex and a second dot.
    const std::pair<QString, std::optional<double>> parsed[] = {
        {"12.5", 12.5},
        {" 3 ", 3},
        {"-0.25", -0.25},
        {"1e3", 1000},
        {".5", 0.5},
        {"12,5", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
        {"0x10", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    for (const auto& [text, value] : parsed)
        EXPECT_EQ(ParseDecimal(text), value) << text.toStdString();

    // DecimalBytes joins the decimal byte values of the text: "AB" gives 65 and 66, and since 0xB3
    // is 179, "ł1" gives 179 then 49.
    EXPECT_EQ(DecimalBytes("AB"), QStringLiteral("6566"));
    EXPECT_EQ(DecimalBytes(QStringLiteral("ł1")), QStringLiteral("17949")); // ł is 0xB3 in code page 1250

    // Codes match in any letter case, and "EN" is unknown, -1, although GB is 38.
    EXPECT_EQ(LanguageCodeToId("pl"), 8);
    EXPECT_EQ(LanguageCodeToId("GB"), 38);
    EXPECT_EQ(LanguageCodeToId("EN"), -1);
}

TEST(ProductToolsTest, PictureNamesArePlainFileNames)
{
    // Whatever the EAN or index (path parts, a lone dot, spaces, backslashes, Polish letters), the
    // name must hold only letters, digits, '.', '_' and '-' before ".png", and never start with
    // "..".
    const QRegularExpression plain("^[A-Za-z0-9._-]+\\.png$");
    const std::pair<QString, QString> cases[] = {
        {"5901234123457", "X"},
        {"", "A/B+C=="},
        {"../../x/../../etc", "I"},
        {"..", "I"},
        {".", ""},
        {"a b\\c", ""},
        {"", QStringLiteral("zażółć/..")},
    };
    for (const auto& [ean, index] : cases) {
        const QString name = PictureFileName(ean, index);
        EXPECT_TRUE(plain.match(name).hasMatch()) << name.toStdString();
        EXPECT_FALSE(name.startsWith("..")) << name.toStdString();
    }
    // A valid EAN is used as it stands.
    EXPECT_EQ(PictureFileName("5901234123457", "X"), QStringLiteral("5901234123457.png"));
    // different indexes, different files
    EXPECT_NE(PictureFileName("", "A/B"), PictureFileName("", "A_B"));
}

TEST_F(ProductTest, ABatchIsWrittenInGroupsAndARefusedRowIsReportedAlone)
{
    struct Case {
        const char* name;
        int products;
        QList<int> refused; // product numbers whose stock card the server refuses
        int longText;       // a product whose description is longer than a group takes inline
        bool again = false; // the same batch once more matches the rows it wrote
    };
    // Refused products get a 41-digit EAN, longer than the column, so their card statement fails;
    // {25, 26} puts one refusal on each side of the commit point after product 25, and 27 adds the
    // long text in the second batch.
    const Case cases[] = {
        {"refused first, then the same batch again", 6, {1}, 0, true},
        {"refused in the middle, a long text", 6, {3}, 4},
        {"refused last", 6, {6}, 0},
        {"two refused together", 8, {4, 5}, 0},
        {"refused on both sides of a commit point", 30, {25, 26}, 27},
    };
    const QString polish = QStringLiteral("zażółć gęślą jaźń ŻÓŁĆ");
    // ę takes two bytes in UTF-8, so the 20000 of them take 40000 bytes before " koniec".
    const QString longText = QString(20000, QChar(0x0119)) + QStringLiteral(" koniec");
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Counters and numbers start over in each case, so product k of the first pass is product
        // number k, the number the refused list uses.
        productCounter = stockCards = productNo = 0;
        const QString prefix = QStringLiteral("G%1-").arg(++run);
        const QString badEan(41, QLatin1Char('7'));
        for (int i = 1; i <= c.products * (c.again ? 2 : 1); ++i) {
            // k cycles through 1 to products, so with again set the second pass repeats the same
            // indexes and must match the rows of the first.
            const int k = (i - 1) % c.products + 1;
            // The number is padded to two digits, as in "G1-01", and every index of the case
            // begins with its prefix, which the "starting with" query counts by.
            FakeProduct p = product(prefix + QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')),
                                    c.refused.contains(k) ? badEan : QString());
            p.languages[0].description = k == c.longText ? longText : polish + QString::number(k);
            p.languages[0].name1 = polish;
            import(p);
            // At i == 25 the importer has committed its batch: with refused {25, 26}, one refused
            // card lies in the batch, so 24 cards are visible and logged.
            if (i == 25) {
                // the commit point: another connection sees the batch, refused card left out
                const int refusedInBatch =
                    int(std::count_if(c.refused.begin(), c.refused.end(), [](int r) { return r <= 25; }));
                EXPECT_EQ(
                    erpValue("select count(*) from KARTOTEKI_MAGAZYNOWE where INDEKS starting with :P", {{"P", prefix}})
                        .toInt(),
                    25 - refusedInBatch);
                EXPECT_TRUE(logLines().contains(
                    QStringLiteral("Przetworzono kartoteki magazynowe :%1 pozycji;").arg(25 - refusedInBatch)));
            }
        }
        commit();
        // Each pass writes one card per product not refused: 30 products with two refused give 28.
        EXPECT_EQ(stockCards, (c.products - int(c.refused.size())) * (c.again ? 2 : 1));
        const QStringList log = logLines();
        for (int i = 1; i <= c.products; ++i) {
            const QString indeks = prefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            SCOPED_TRACE(indeks.toStdString());
            const bool refused = c.refused.contains(i);
            EXPECT_EQ(count("KARTOTEKI_MAGAZYNOWE", "INDEKS", indeks), refused ? 0 : 1);
            EXPECT_EQ(count("CENY_SPRZEDAZY", "KARTOTEKA", indeks), refused ? 0 : 1);
            // texts and pictures come before the card and stay
            EXPECT_EQ(count("B2B_TEXT", "INDEKS", indeks), 1);
            EXPECT_EQ(count("B2B_FOTO", "INDEKS", indeks), 1);
            const QStringList lines = log.filter(QStringLiteral("Błąd synchronizacji kartoteki : ") + indeks);
            // reported once, with its statement and its parameters
            ASSERT_EQ(lines.size(), refused ? (c.again ? 2 : 1) : 0);
            if (refused) {
                EXPECT_TRUE(lines[0].contains(QLatin1String("KARTOTEKI_MAGAZYNOWE")));
                EXPECT_TRUE(lines[0].contains(badEan));
                continue;
            }
            // The Polish text and the 20000-character one come back whole, and the card's NAZWA_1
            // keeps the Polish letters.
            const auto text = erp("select OPIS from B2B_TEXT where INDEKS = :I", {{"I", indeks}});
            ASSERT_EQ(text.size(), 1);
            EXPECT_EQ(PlainTextFromRtf(text[0].value("OPIS").toString()),
                      (i == c.longText ? longText : polish + QString::number(i)) + QLatin1Char('\n'));
            EXPECT_EQ(
                erpValue("select NAZWA_1 from KARTOTEKI_MAGAZYNOWE where INDEKS = :I", {{"I", indeks}}).toString(),
                polish);
        }
    }
}

TEST_F(ProductTest, ARollbackDropsTheRowsOfTheBatch)
{
    import(product("KEPT"));
    commit();
    import(product("DROPPED"));
    // The rollback drops DROPPED's card and text; the next import and commit still write LATER, so
    // the importer goes on after a rollback.
    ErpDatabase().Transaction().rollback();
    import(product("LATER"));
    commit();
    EXPECT_EQ(count("KARTOTEKI_MAGAZYNOWE", "INDEKS", "KEPT"), 1);
    EXPECT_EQ(count("KARTOTEKI_MAGAZYNOWE", "INDEKS", "DROPPED"), 0);
    EXPECT_EQ(count("B2B_TEXT", "INDEKS", "DROPPED"), 0);
    EXPECT_EQ(count("KARTOTEKI_MAGAZYNOWE", "INDEKS", "LATER"), 1);
}
