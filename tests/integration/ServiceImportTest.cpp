/*
 * Runs the B2B-to-ERP product import under two profiles, the default TProductImportProfile and
 * ServiceProductImportProfile, and checks what each leaves in the ERP tables and the log. Before
 * each case the fixture resets, reloads the unit maps and empties the four tables the import
 * writes, then feeds one or more catalogues through the fake platform. Each ImportCase holds one
 * catalogue generator and one expected Outcome per profile, so the same input shows where the
 * profiles part: how a bad description cuts a part, when rows become visible, and how a refused
 * row is logged. The last tests cover initial sale prices and the switch of the global sync
 * routines.
 */
#include "apps/EngineRoutines.h"
#include "apps/ServiceEngineRoutines.h"
#include "engine/b2b2erp/B2B2ErpImport.h"
#include "engine/b2b2erp/InitialSalePrices.h"
#include "engine/b2b2erp/UnitMaps.h"
#include "engine/run/Scheduler.h"
#include "service/ServiceRoutines.h"

#include "engine/ImportFixture.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

using testsupport::FakeLanguage;
using testsupport::FakePicture;
using testsupport::FakeProduct;

namespace {

// Pairs the label shown in SCOPED_TRACE with the profile handed to the import.
struct NamedProfile {
    const char* name;
    TProductImportProfile profile;
};

// A function-local static, so every call returns the same object; the tests compare these objects
// by address to pick the expected Outcome.
const NamedProfile& EngineProfile()
{
    static const NamedProfile p{"engine", TProductImportProfile()};
    return p;
}

const NamedProfile& ServiceProfile()
{
    static const NamedProfile p{"service", ServiceProductImportProfile()};
    return p;
}

class ServiceImportTest : public ImportFixture {
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        LoadUnitMaps();
    }

    // Reloads the unit maps after the base reset, as SetUp does, so every case starts with the
    // same maps as the first.
    void reset()
    {
        ImportFixture::reset();
        LoadUnitMaps();
    }

    // The picture is named after the index and its bytes come from pictureSeed; seed 0 yields the
    // bytes the cases call plain, and seeds 1 and 2 yield first and second.
    FakeProduct product(const QString& indeks, int pictureSeed = 0)
    {
        FakeProduct p;
        p.indeks = indeks;
        p.picture = picture(indeks + ".png", FakePicture("PNG", pictureSeed));
        p.languages = {
            FakeLanguage{"PL", "opis " + indeks, "nazwa " + indeks, "druga " + indeks, "10", "12.30", "PLN"}};
        return p;
    }

    // Empties the tables the checks read, so rows from an earlier case or profile cannot be
    // counted again.
    void clearErp()
    {
        for (const char* table : {"CENY_SPRZEDAZY", "B2B_TEXT", "B2B_FOTO", "KARTOTEKI_MAGAZYNOWE"})
            erp(QStringLiteral("delete from ") + table);
    }

    // Returns the first column of each row as text, in query order; an empty list when nothing
    // matches.
    QStringList column(const QString& sql)
    {
        QStringList out;
        for (const auto& r : erp(sql))
            out << r.first().toString();
        return out;
    }
};

// What one import leaves behind under one profile.
struct Outcome {
    QStringList cards;            // indexes with a stock card; each has its texts and prices too
    QList<QByteArray> photos;     // FOTO of the case's picture key, in the order written
    QStringList lines = {};       // log lines that start so
    QStringList absentLines = {}; // log lines that never start so
    // Indexes that get B2B_TEXT rows although their stock card was refused; the check merges them
    // with cards.
    QStringList textsWithoutCard = {};
    bool whole = true; // the import's result: false when a part was cut
};

// catalogue(run) is called once per run, with run counting from 1 up to runs; photoKey is the
// INDEKS whose B2B_FOTO rows are compared; syncPhoto is set on the fixture before reset.
struct ImportCase {
    QString name;
    QString syncPhoto;
    int runs;
    std::function<QList<FakeProduct>(int run)> catalogue;
    QString photoKey;
    Outcome engine;
    Outcome service;
};

} // namespace

TEST_F(ServiceImportTest, BothProfilesOverTheSameCatalogues)
{
    const QByteArray first = FakePicture("PNG", 1);
    const QByteArray second = FakePicture("PNG", 2);
    const QByteArray plain = FakePicture("PNG", 0);
    const QString part0 = xmlFolder + "/0.xml";

    const ImportCase cases[] = {
        {"a product without a picture address",
         "1",
         1,
         [](int) {
             // No picture is set here, unlike product(); the engine then writes nothing at all,
             // while the service still writes the card.
             FakeProduct bare;
             bare.indeks = "NOPIC";
             bare.languages = {FakeLanguage{"PL", "opis", "nazwa", "druga", "10", "12.30", "PLN"}};
             return QList<FakeProduct>{bare};
         },
         "NOPIC",
         {{}, {}, {"Liczba pozycji do przetworzenia : 1, do pobrania w 1 plikach ... ;", "Zaktualizowano 0 pozycji;"}},
         {{"NOPIC"},
          {},
          {"Liczba produktów do parsowania: 1, do pobrania w 1 czesciach;", "Parsuje " + part0 + ";"},
          {"Pobieranie do przetwarzania pliku", "Rozpoczęto przetwarzanie", "Zakończono przetwarzanie",
           "Zaktualizowano"}}},
        {"a changed picture",
         "1",
         2,
         [this](int run) { return QList<FakeProduct>{product("PIC", run)}; },
         "PIC",
         {{"PIC"}, {first, second}},
         {{"PIC"}, {second}}},
        {"SYNC_PHOTO off",
         "0",
         1,
         [this](int) { return QList<FakeProduct>{product("NOPHOTO")}; },
         "NOPHOTO",
         {{"NOPHOTO"}, {plain}},
         {{"NOPHOTO"}, {}}},
        {"a bad description in product 3 of 5",
         "1",
         1,
         [this](int) {
             QList<FakeProduct> list;
             for (int i = 1; i <= 5; ++i)
                 list << product(QStringLiteral("P%1").arg(i));
             // more languages than a record holds
             list[2].languages.clear();
             // The <= bound adds MaxLanguages + 1 languages; with MaxLanguages = 4 this gives L0
             // to L4, five entries.
             for (std::size_t l = 0; l <= TProduct::MaxLanguages; ++l) {
                 FakeLanguage language;
                 language.code = QStringLiteral("L%1").arg(l);
                 list[2].languages << language;
             }
             return list;
         },
         "P3",
         {{"P1", "P2", "P3", "P4", "P5"},
          {plain},
          {"Błąd parsowania deskrypcji dla produktu: P3;"},
          {"Błąd parsowania pliku"}},
         // the service's part ends at the product: the products after it are lost
         {{"P1", "P2"},
          {},
          {"Błąd parsowania pliku 0.xml;",
           "ERROR;Plik 0.xml (część 1) nie został zaimportowany w całości: Błąd parsowania deskrypcji dla produktu: "
           "P3. Utracone produkty: 3 z 5 (wg returnedRecords);"},
          {},
          {},
          false}},
        {"a language element without its text in product 2 of 3",
         "1",
         1,
         [this](int) {
             QList<FakeProduct> list{product("T1"), product("T2"), product("T3")};
             // Both settings together give T2 a language element with no description text.
             list[1].directLanguageTexts = true;
             list[1].languages[0].description.clear();
             return list;
         },
         "T2",
         {{"T1", "T2", "T3"}, {plain}, {"Błąd parsowania deskrypcji dla produktu: T2;"}, {"Błąd parsowania pliku"}},
         {{"T1"},
          {},
          {"Błąd parsowania pliku 0.xml;",
           "ERROR;Plik 0.xml (część 1) nie został zaimportowany w całości: Błąd parsowania deskrypcji dla produktu: "
           "T2. Utracone produkty: 2 z 3 (wg returnedRecords);"},
          {},
          {},
          false}},
        {"a refused stock card",
         "1",
         1,
         [this](int) {
             FakeProduct bad = product("BAD");
             bad.ean = QString(41, QLatin1Char('7')); // longer than the column
             return QList<FakeProduct>{product("GOOD1"), bad, product("GOOD2")};
         },
         "GOOD2",
         // the texts come before the stock card and stay
         {{"GOOD1", "GOOD2"}, {plain}, {"Błąd synchronizacji kartoteki : BAD"}, {}, {"BAD"}},
         {{"GOOD1", "GOOD2"},
          {plain},
          {"Błąd synchronizacji produktu BAD;", "ERROR;"},
          {"Błąd synchronizacji kartoteki"},
          {"BAD"}}},
    };

    // Each case runs under the engine profile first, then the service profile, each from a freshly
    // reset fixture and emptied tables.
    for (const ImportCase& c : cases) {
        for (const auto* named : {&EngineProfile(), &ServiceProfile()}) {
            SCOPED_TRACE((c.name + ", " + named->name).toStdString());
            const Outcome& want = named == &EngineProfile() ? c.engine : c.service;
            syncPhoto = c.syncPhoto;
            reset();
            clearErp();
            // Only log lines written after this point are searched, so lines from earlier cases
            // cannot satisfy an expectation.
            const qsizetype logFrom = logLines().size();
            for (int run = 1; run <= c.runs; ++run) {
                testsupport::WriteCatalogue(platform, c.catalogue(run));
                // Checked on every run, so in the cases that expect a cut part each run must
                // report false.
                EXPECT_EQ(RunB2B2ErpImport(named->profile), want.whole);
            }

            EXPECT_EQ(column("select INDEKS from KARTOTEKI_MAGAZYNOWE order by INDEKS"), want.cards);
            // B2B_TEXT is expected for every card plus the texts left without one, sorted to match
            // the ORDER BY; in the refused-card case GOOD1 and GOOD2 plus BAD give BAD, GOOD1,
            // GOOD2.
            QStringList texts = want.cards + want.textsWithoutCard;
            texts.sort();
            EXPECT_EQ(column("select distinct INDEKS from B2B_TEXT order by INDEKS"), texts);
            EXPECT_EQ(column("select distinct KARTOTEKA from CENY_SPRZEDAZY order by KARTOTEKA"), want.cards);
            QList<QByteArray> photos;
            // Ordered by LP, so in the changed-picture case the engine must keep first before
            // second, while the service keeps only second.
            for (const auto& r : erp("select FOTO from B2B_FOTO where INDEKS = :I order by LP", {{"I", c.photoKey}}))
                photos << r.value("FOTO").toByteArray();
            EXPECT_EQ(photos, want.photos);

            const QStringList log = logLines().mid(logFrom);
            // Matches by prefix, which lets an expected line give just the start of a log line, as
            // with "ERROR;".
            auto has = [&log](const QString& start) {
                return std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(start); });
            };
            for (const QString& line : want.lines)
                EXPECT_TRUE(has(line)) << line.toStdString() << "\n" << log.join('\n').toStdString();
            for (const QString& line : want.absentLines)
                EXPECT_FALSE(has(line)) << line.toStdString();
        }
    }
}

// Imports one product without committing, then counts rows in each table; the service profile must
// already show its rows, the engine profile none.
TEST_F(ServiceImportTest, TheServiceCommitsEveryStatementAtOnce)
{
    SetRestConnection(std::make_unique<TRestConnection>(ReadRestLogin(AppSettings())));
    ImportLogIn(*RestConnection());
    for (const auto* named : {&EngineProfile(), &ServiceProfile()}) {
        SCOPED_TRACE(named->name);
        clearErp();
        int productCounter = 0;
        int stockCards = 0;
        // The settings are read from the profile in use, which is what decides when each statement
        // is committed.
        const TProductImportSettings settings = TProductImportSettings::Read(named->profile);
        ImportProduct(productElement(product("ONE")), productCounter, stockCards, 1, settings);
        // another connection sees only what was committed
        const int seen = named == &ServiceProfile() ? 1 : 0;
        for (const char* table : {"KARTOTEKI_MAGAZYNOWE", "B2B_TEXT", "CENY_SPRZEDAZY", "B2B_FOTO"})
            EXPECT_EQ(erpValue(QStringLiteral("select count(*) from ") + table).toInt(), seen) << table;
        // Commits what the engine left pending, so its rows do not stay open into the next
        // profile; the following clearErp then removes them.
        ErpDatabase().Transaction().commit();
    }
}

// Two initial price rows, LP 1 and LP 2, are synced into two cards while a check constraint
// refuses every LP 2 row, so each card keeps only LP 1.
TEST_F(ServiceImportTest, TheServicesInitialPricesAreQuietButLogARefusedRow)
{
    erp("insert into POCZATKOWE_CENY_SPRZEDAZY (LP, WALUTA, MARZA, OPIS) values (1, 8, 10, 'a')");
    erp("insert into POCZATKOWE_CENY_SPRZEDAZY (LP, WALUTA, MARZA, OPIS) values (2, 8, 20, 'b')");
    erp("alter table CENY_SPRZEDAZY add constraint CENY_NIE_2 check (LP <> 2)");
    erp("insert into KARTOTEKI_MAGAZYNOWE (INDEKS, CENA_SPRZEDAZY) values ('K1', 1)");
    erp("insert into KARTOTEKI_MAGAZYNOWE (INDEKS, CENA_SPRZEDAZY) values ('K2', 1)");

    SyncInitialSalePrices(0, ServiceInitialPricesProfile());

    // the refused row undoes only itself
    EXPECT_EQ(column("select KARTOTEKA || ' ' || LP from CENY_SPRZEDAZY order by KARTOTEKA, LP"),
              (QStringList{"K1 1", "K2 1"}));
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("Przygotwuję się do wstępnej walidacji kartotek;")))
        << log.join('\n').toStdString();
    // One refused LP 2 row per card gives exactly two ERROR lines that name the constraint.
    EXPECT_EQ(log.filter(QRegularExpression("^ERROR;.*CENY_NIE_2")).size(), 2);
    // None of these lines may appear, since this profile's initial-price run writes fewer log
    // lines than the engine's.
    for (const char* engineLine : {"Poprawnie utworzono obiekt", "Przetworzono do zsynchronizowania", "Wyjątek"})
        EXPECT_TRUE(log.filter(QString::fromUtf8(engineLine)).isEmpty()) << engineLine;
}

// Swaps the global routines to the service set, runs the import and the initial prices through
// them, and restores the engine routines before any check, so later tests see the engine set
// again.
TEST_F(ServiceImportTest, TheServiceRoutinesRunTheServiceImport)
{
    testsupport::WriteCatalogue(platform, {product("S1")});
    SyncRoutines() = ServiceEngineRoutines();
    const bool imported = SyncRoutines().RunB2B2ErpImport();
    SyncRoutines().SyncInitialSalePrices(0);
    SyncRoutines() = EngineRoutines();
    EXPECT_TRUE(imported);
    EXPECT_EQ(erpValue("select count(*) from KARTOTEKI_MAGAZYNOWE where INDEKS = 'S1'").toInt(), 1);
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("Liczba produktów do parsowania: 1, do pobrania w 1 czesciach;")))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Przygotwuję się do wstępnej walidacji kartotek;")));
}
