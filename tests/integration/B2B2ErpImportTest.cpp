/*
 * Integration tests of the B2B-to-ERP product import, run against the fake platform server and ERP
 * database that ImportFixture provides. The fixture below builds catalogues of numbered products
 * that share one picture. It can overwrite single files in the platform's export folder, and it
 * reads back the server's request log, the ERP card count and the day-log lines. The traced path
 * starts with a getProducts request for one record, which gives the totals file init.xml. Parts of
 * 100 follow by number, and each server file part_N.xml is downloaded as (N-1).xml in the xml
 * folder and imported. The parameterised fixture runs whole scheduler tasks as the program or the
 * service against misbehaving answers.
 */
#include "engine/b2b2erp/B2B2ErpImport.h"
#include "engine/b2b2erp/ProductFile.h"
#include "service/ServiceRoutines.h"

#include "apps/EngineRoutines.h"
#include "apps/ServiceEngineRoutines.h"
#include "engine/ImportFixture.h"
#include "engine/b2b2erp/UnitMaps.h"
#include "engine/run/Scheduler.h"

using testsupport::FakeAnswerRule;
using testsupport::FakePicture;
using testsupport::FakeProduct;

namespace {

class B2B2ErpImportTest : public ImportFixture {
protected:
    // Per-case settings; newCase sets them before the platform is reset.
    QMap<QString, QString> extraOptions;

    QMap<QString, QString> options() const override
    {
        QMap<QString, QString> o = ImportFixture::options();
        // QMap::insert of a map overwrites equal keys, so an extra option replaces the fixture's
        // default value of the same name.
        o.insert(extraOptions);
        return o;
    }

    void SetUp() override
    {
        ImportFixture::SetUp();
        LoadUnitMaps();
    }

    // Product indexes are the prefix plus a five-digit number, e.g. products(3) gives P00001 to
    // P00003. Every product of one call points at the same shared.png.
    QList<FakeProduct> products(int n, const QString& prefix = QStringLiteral("P"))
    {
        const QString url = picture("shared.png", FakePicture("PNG"));
        QList<FakeProduct> list;
        for (int i = 1; i <= n; ++i) {
            FakeProduct p;
            // Width 5, base 10, padded with '0': i = 201 gives "P00201", the value the
            // damaged-part test expects as the lowest imported index.
            p.indeks = QStringLiteral("%1%2").arg(prefix).arg(i, 5, 10, QLatin1Char('0'));
            p.picture = url;
            list << p;
        }
        return list;
    }

    // Replaces the file WriteCatalogue put under that name, so a single part or the totals file
    // can be damaged while the rest of the catalogue stays intact. Throwing ends the test rather
    // than running the import on the wrong files.
    void serve(const QString& name, const QByteArray& data)
    {
        QDir().mkpath(platform + "/export");
        QFile f(platform + "/export/" + name);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a part file");
        f.write(data);
    }

    // Gives the text of the exception the import throws. An import that returns, even with false,
    // gives an empty string, so callers checking only this cannot tell success from a failed run.
    QString importError()
    {
        try {
            RunB2B2ErpImport();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }

    // One card row per written product, which is how the tests count imported products.
    int cards() { return erpValue("select count(*) from KARTOTEKI_MAGAZYNOWE").toInt(); }

    // the decoded requests of getProducts: (numberOfRecords, numberOfPart)
    QList<std::pair<int, int>> productRequests() const
    {
        QList<std::pair<int, int>> out;
        // Only getProducts requests are kept, in the order the server saw them; logins and file
        // downloads are skipped.
        for (const auto& r : server.requests())
            if (r.path.startsWith("/api/getProducts/"))
                out << std::pair{r.json.value("numberOfRecords").toInt(), r.json.value("numberOfPart").toInt()};
        return out;
    }
};

} // namespace

// With 250 products the first request asks for one record to read the totals. 250 needs
// ceil(250/100) = 3 parts of 100, so parts 1 to 3 follow and the last one holds 50.
TEST_F(B2B2ErpImportTest, TotalsDecideThePartsAndEveryPartIsImported)
{
    testsupport::WriteCatalogue(platform, products(250));
    EXPECT_TRUE(RunB2B2ErpImport());
    EXPECT_EQ(productRequests(), (QList<std::pair<int, int>>{{1, 1}, {100, 1}, {100, 2}, {100, 3}}));
    EXPECT_EQ(cards(), 250);
    EXPECT_EQ(QDir(xmlFolder).entryList({"*.xml"}, QDir::Files, QDir::Name),
              (QStringList{"0.xml", "1.xml", "2.xml", "init.xml"}));
    // After the run the import holds no REST connection.
    EXPECT_EQ(RestConnection(), nullptr);

    const QStringList log = logLines();
    EXPECT_TRUE(log.contains("Liczba pozycji do przetworzenia : 250, do pobrania w 3 plikach ... ;"))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("Ilość pozycji do przetworzenia w pobranym pliku : 50;"));
    EXPECT_TRUE(log.contains("Zakończono przetwarzanie pliku :" + xmlFolder + "/2.xml;"));
    EXPECT_TRUE(log.contains("Zaktualizowano 50 pozycji;"));
    // the first request's address is logged with the session id masked
    const QStringList addresses = log.filter("/api/getProducts/");
    ASSERT_EQ(addresses.size(), 1);
    // The logged address must differ from the one actually sent in the request at index 1, because
    // the session id in it is masked.
    const QString sent = server.requests()[1].base64;
    EXPECT_NE(addresses[0], "http://" + server.host() + "/api/getProducts/" + sent + ";");
    const QString decoded =
        QString::fromLatin1(QByteArray::fromBase64(addresses[0].section('/', 5).chopped(1).toLatin1()));
    EXPECT_TRUE(decoded.contains("\"session_id\": \"0123***(32)\"")) << decoded.toStdString();
}

// An empty catalogue still needs the totals request; a total of 0 gives no part requests.
TEST_F(B2B2ErpImportTest, NoProductsNoParts)
{
    testsupport::WriteCatalogue(platform, {});
    EXPECT_TRUE(RunB2B2ErpImport());
    EXPECT_EQ(productRequests(), (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_TRUE(logLines().contains("Liczba pozycji do przetworzenia : 0, do pobrania w 0 plikach ... ;"));
}

TEST_F(B2B2ErpImportTest, TotalsThatCannotBeReadEndTheImport)
{
    // A negative total, a total that is not a number and a missing element each end the import
    // with their own message. serve replaces init.xml before each case.
    const std::pair<QByteArray, QString> cases[] = {
        {testsupport::InitFileXml("-1"), "Nie udało się odczytać liczby produktów z pliku xml, durazova\\totalRecords"},
        {testsupport::InitFileXml("abc"), "'abc' nie jest liczbą całkowitą (durazova\\totalRecords)"},
        {"<durazova><other/></durazova>", "Brak elementu \\durazova\\totalRecords w pliku " + xmlFolder + "/init.xml"},
    };
    for (const auto& [file, error] : cases) {
        serve("init.xml", file);
        EXPECT_EQ(importError(), error);
        EXPECT_EQ(RestConnection(), nullptr);
    }
    // None of the unreadable totals led to a part download.
    EXPECT_EQ(server.requestCount("/export/part"), 0);
}

// 300 products in three parts. Part 1 holds 100 valid products but claims 0 returned, part 2 is
// cut mid-XML, and part 3 is untouched.
TEST_F(B2B2ErpImportTest, ADamagedPartIsSkippedTheNextOneImportedAndTheRunFails)
{
    testsupport::WriteCatalogue(platform, products(300));
    serve("part_1.xml", testsupport::PartFileXml(products(100, "X"), 0));
    serve("part_2.xml", "<durazova><returnedRecords>1</returnedRecords><products><product>"); // not XML
    EXPECT_FALSE(RunB2B2ErpImport());
    // Only part 3 is written: 100 cards, the lowest being P00201.
    EXPECT_EQ(cards(), 100);
    EXPECT_EQ(erpValue("select min(INDEKS) from KARTOTEKI_MAGAZYNOWE").toString(), QStringLiteral("P00201"));
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains("Błąd parsowania pliku 0.xml;")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("ERROR;Plik 0.xml (część 1) nie został zaimportowany w całości: Uszkodzony plik xml, nie "
                             "zawiera pozycji do przetworzenia : " +
                             xmlFolder + "/0.xml. Utracone produkty: 100 z 100 (wg liczby produktów w pliku);"));
    EXPECT_TRUE(log.contains("Błąd parsowania pliku 1.xml;"));
    EXPECT_EQ(log.filter("ERROR;Plik 1.xml (część 2) nie został zaimportowany w całości: Błąd XML w pliku").size(), 1);
}

// A total of 105 asks for two parts. Part 1 claims 5 products and holds 3, part 2 holds the 5 it
// claims, so 3 + 5 = 8 cards are written and the run still fails.
TEST_F(B2B2ErpImportTest, AFileWithFewerProductsThanItClaimsKeepsWhatItHad)
{
    const QList<FakeProduct> three = products(3);
    serve("init.xml", testsupport::InitFileXml("105"));
    serve("part_1.xml", testsupport::PartFileXml(three, 5));
    serve("part_2.xml", testsupport::PartFileXml(products(5, "N"), 5));
    EXPECT_FALSE(RunB2B2ErpImport());
    // the three products read before the file ran short stay, and the next part follows
    EXPECT_EQ(cards(), 8);
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains("ERROR;Plik 0.xml (część 1) nie został zaimportowany w całości: Plik " + xmlFolder +
                             "/0.xml zawiera 3 z zapowiedzianych 5 produktów. Utracone produkty: 2 z 5 (wg "
                             "returnedRecords);"))
        << log.join('\n').toStdString();
    // the walk ended within the file: no parse error of the part, as in the Part
    EXPECT_FALSE(log.contains("Błąd parsowania pliku 0.xml;"));
    EXPECT_FALSE(log.contains("Zakończono przetwarzanie pliku :" + xmlFolder + "/0.xml;"));
}

// PartLoss decides what a failed part should have held and how many products were lost.
TEST(PartLossTest, CountsWhatThePartShouldHaveHeld)
{
    struct Case {
        const char* name;
        qint64 products;
        std::optional<qint64> returned;
        qint64 imported;
        qint64 expected;
        qint64 lost, of;
        QString basis;
    };
    // In every row lost = of − imported. The products found set "of" when they outnumber a
    // positive returnedRecords, or when returnedRecords is 0 and products exist (100 > 97 gives 3
    // of 100). Otherwise a positive returnedRecords sets it (5 with 3 imported gives 2 of 5). When
    // it is 0, missing or negative and no products were found, the expected count from the totals
    // is used (50 of 50).
    const Case cases[] = {
        {"damaged, returnedRecords read", 37, 100, 0, 100, 100, 100, "returnedRecords"},
        {"fewer products than claimed", 3, 5, 3, 100, 2, 5, "returnedRecords"},
        {"more products than claimed", 100, 97, 97, 100, 3, 100, "liczby produktów w pliku"},
        {"returnedRecords 0 with products", 50, 0, 0, 50, 50, 50, "liczby produktów w pliku"},
        {"empty part", 0, 0, 0, 50, 50, 50, "totalRecords"},
        {"damaged before returnedRecords", 0, std::nullopt, 0, 100, 100, 100, "totalRecords"},
        {"negative returnedRecords", 0, -4, 0, 100, 100, 100, "totalRecords"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPartFileOutcome f;
        f.products = c.products;
        f.returned = c.returned;
        f.imported = c.imported;
        f.error = "x";
        const TPartLoss loss = PartLoss(f, c.expected);
        EXPECT_EQ(loss.lost, c.lost);
        EXPECT_EQ(loss.of, c.of);
        EXPECT_EQ(loss.basis, c.basis);
    }
}

// An answer that is not the export path of an xml file ends the import: an upper-case name and an
// empty answer are both refused.
TEST_F(B2B2ErpImportTest, AnAnswerWithoutXmlEndsTheImport)
{
    testsupport::WriteCatalogue(platform, products(150));
    const std::pair<QString, QString> cases[] = {
        {"export/INIT.XML", "Zwrócono zły adres url:export/INIT.XML"},
        {"", "Zwrócono zły adres url:"},
    };
    for (const auto& [answer, error] : cases) {
        // The binding is copied into a so that the lambda captures a plain QString; before C++20 a
        // structured binding cannot be captured.
        const QString a = answer;
        server.setProductsAnswer([a](int, int) { return a; });
        EXPECT_EQ(importError(), error);
    }
    // a part answer without it leaves the later parts unread
    server.setProductsAnswer([](int records, int part) {
        return records == 1 ? QStringLiteral("export/init.xml")
               : part == 1  ? QStringLiteral("busy")
                            : QStringLiteral("export/part_2.xml");
    });
    EXPECT_EQ(importError(), QStringLiteral("Zwrócono zły adres url:busy"));
    EXPECT_EQ(cards(), 0);
    // The last getProducts request is part 1, so nothing after the refused answer was requested
    // and no card was written.
    EXPECT_EQ(productRequests().last(), (std::pair<int, int>{100, 1}));
}

// 120 products give two parts. Part 1 fails with 503 three times and succeeds on its fourth
// request. Part 2 is dropped once mid-answer and succeeds on its second.
TEST_F(B2B2ErpImportTest, APartDownloadIsRetriedAFewTimes)
{
    testsupport::WriteCatalogue(platform, products(120));
    server.setRule("/export/part_1.xml", {.status = 503, .times = 3});
    server.setRule("/export/part_2.xml", {.dropMidAnswer = true, .times = 1});
    EXPECT_TRUE(RunB2B2ErpImport());
    EXPECT_EQ(cards(), 120);
    EXPECT_EQ(server.requestCount("/export/part_1.xml"), 4);
    EXPECT_EQ(server.requestCount("/export/part_2.xml"), 2);
    // Each failed download pauses 2000 ms before the next attempt: three pauses for part 1 and one
    // for part 2.
    EXPECT_EQ(sleeps, (QList<int>{2000, 2000, 2000, 2000}));
}

// A 0.xml left by an earlier run must not be imported when the download of part 1 never succeeds.
TEST_F(B2B2ErpImportTest, AfterTheLastAttemptTheImportGivesUpAndNoStaleFileIsRead)
{
    testsupport::WriteCatalogue(platform, products(50));
    // a part file of an earlier run
    QDir().mkpath(xmlFolder);
    QFile stale(xmlFolder + "/0.xml");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(testsupport::PartFileXml(products(1, "STALE"), 1));
    stale.close();
    server.setRule("/export/part_1.xml", {.status = 500});
    EXPECT_EQ(importError(), QStringLiteral("Nie pobrano url:export/part_1.xml"));
    // Every attempt is used, and attempts − 1 pauses are taken because there is no pause after the
    // last one.
    EXPECT_EQ(server.requestCount("/export/part_1.xml"), ProductFileAttempts);
    EXPECT_EQ(sleeps.size(), ProductFileAttempts - 1);
    EXPECT_TRUE(
        logLines().contains("Nie udało się pobrać pliku xml z http://" + server.host() + "/export/part_1.xml;"));
    EXPECT_EQ(cards(), 0);
    // The stale file is removed, which is why no card comes from it.
    EXPECT_FALSE(QFileInfo::exists(xmlFolder + "/0.xml"));
}

// A login the service refuses ends the import before any product request, and no connection is
// kept.
TEST_F(B2B2ErpImportTest, ARefusedLoginAsksForNoProducts)
{
    server.setLogin("b2b", "other", QString(32, QLatin1Char('s')));
    EXPECT_EQ(importError(), QStringLiteral("Nie udało się zalogować do usługi REST"));
    EXPECT_TRUE(productRequests().isEmpty());
    EXPECT_EQ(RestConnection(), nullptr);
}

// Each case sets what the server expects; a 31-character session id is refused even though the
// server accepted the login.
TEST_F(B2B2ErpImportTest, TheLoginLogsTheMaskedSessionAndEveryFailureIsARefusal)
{
    const QString refused = QStringLiteral("Nie udało się zalogować do usługi REST");
    const struct {
        const char* name;
        QString password; // the one the service expects; the settings hold "secret"
        QString sessionId;
        QString error;
        QStringList lines;
    } cases[] = {
        {"accepted", "secret", QString(32, QLatin1Char('s')), {}, {"rest.sessionID=ssss***(32);"}},
        {"short id", "secret", QString(31, QLatin1Char('s')), refused, {"rest.sessionID=ssss***(31);"}},
        {"refused user (401)",
         "other",
         QString(32, QLatin1Char('s')),
         refused,
         {"Wystapił błąd SB: HTTP 401 (http://" + server.host() + "/api/logIn);", "rest.sessionID=***(0);"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setLogin("b2b", c.password, c.sessionId);
        // Only the log lines this login adds are compared.
        const qsizetype from = logLines().size();
        // The connection is built from the application settings, the same ones the import reads.
        // An accepted login throws nothing and leaves error empty.
        TRestConnection rest(ReadRestLogin(AppSettings()));
        QString error;
        try {
            ImportLogIn(rest);
        } catch (const ERestLoginRefused& e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(logLines().mid(from), c.lines);
    }
}

// FIRST and SECOND land at positions 10 and 11 and BROKEN at 50, giving 63 products. BROKEN's
// picture answers 404, yet its card is still written and it gets no B2B_FOTO row.
TEST_F(B2B2ErpImportTest, PicturesFetchedAheadStillBelongToTheirProducts)
{
    // two products under one EAN share the picture file: the second must not replace the
    // first one's picture before the first product is written
    FakeProduct first, second, broken;
    first.indeks = "FIRST";
    second.indeks = "SECOND";
    broken.indeks = "BROKEN";
    first.ean = second.ean = "5901234123457";
    const QByteArray a = FakePicture("PNG", 1), b = FakePicture("GIF", 2);
    first.picture = picture("a.png", a);
    second.picture = picture("b.gif", b);
    broken.picture = server.url("img/missing.png");
    QList<FakeProduct> list = products(60);
    list.insert(10, first);
    list.insert(11, second);
    list.insert(50, broken);
    testsupport::WriteCatalogue(platform, list);
    EXPECT_TRUE(RunB2B2ErpImport());
    EXPECT_EQ(cards(), 63);
    EXPECT_EQ(erpValue("select FOTO from B2B_FOTO where INDEKS = 'FIRST'").toByteArray(), a);
    EXPECT_EQ(erpValue("select FORMAT from B2B_FOTO where INDEKS = 'FIRST'").toString(), QStringLiteral("PNG"));
    EXPECT_EQ(erpValue("select FOTO from B2B_FOTO where INDEKS = 'SECOND'").toByteArray(), b);
    EXPECT_EQ(erpValue("select FORMAT from B2B_FOTO where INDEKS = 'SECOND'").toString(), QStringLiteral("GIF"));
    EXPECT_EQ(erpValue("select count(*) from B2B_FOTO where INDEKS = 'BROKEN'").toInt(), 0);
    // The missing picture is logged once.
    EXPECT_EQ(logLines().filter(QStringLiteral("Wystapił błąd SB: HTTP 404")).size(), 1);
}

namespace {

// One hostile case. result is the expected STATUS_WYKONANIA of the task, cards also stands for the
// expected text count, partDownloads counts requests under /export/part_, and errorLines counts
// log lines holding "ERROR;".
struct HostileCase {
    QString name;
    std::function<void()> arrange;
    int result;
    int cards;
    int partDownloads;
    QStringList lines; // log lines that hold these
    int errorLines;
    QMap<QString, QString> options = {};
};

// A whole B2B-2-ERP pair, run as the program runs it or as the service does, against a platform
// whose answers misbehave.
class B2B2ErpImportBoundsTest : public B2B2ErpImportTest, public ::testing::WithParamInterface<bool> {
protected:
    // The suite parameter: true runs the task as the service does, false as the program.
    bool service() const { return GetParam(); }

    // the pair's result row
    int runPair()
    {
        // Installs the program's or the service's routines and flag, runs one empty task, and
        // reads the newest result row by highest KLUCZ.
        TScheduler s;
        if (service()) {
            SyncRoutines() = ServiceEngineRoutines();
            s.fPolicy = TExecutePolicy::epService;
            s.fFlaga = 1;
        } else {
            SyncRoutines() = EngineRoutines();
            s.fFlaga = 0;
        }
        s.AddEmptyTask();
        s.fLogId = -1;
        s.ExecuteTask(emInternal);
        // The routines go back to the default so that later tests do not run with this case's
        // routines.
        SyncRoutines() = TSyncRoutines{};
        return users("select first 1 STATUS_WYKONANIA from SYN_HARMONOGRAM_LOGI order by KLUCZ desc").toInt();
    }

    // a new platform and an empty ERP side for the next case
    void newCase(const QMap<QString, QString>& options)
    {
        // extraOptions must be set before reset so that the reset platform sees this case's
        // options. sleeps is cleared so that each case's pauses can be compared exactly.
        extraOptions = options;
        reset();
        sleeps.clear();
        for (const char* table : {"CENY_SPRZEDAZY", "B2B_TEXT", "B2B_FOTO", "KARTOTEKI_MAGAZYNOWE"})
            erp(QStringLiteral("delete from ") + table);
        users("delete from SYN_HARMONOGRAM_LOGI");
        QDir(platform + "/export").removeRecursively();
        server.clearRules();
        server.clearRequests();
        server.setTotalRecords(QString());
    }

    // Only texts with a description are counted. Every catalogue here has one language, so the
    // count equals the card count.
    int texts() { return erpValue("select count(*) from B2B_TEXT where OPIS is not null").toInt(); }

    // Each case on a new platform: its result row, cards and texts, part downloads, ERROR lines,
    // and each of its lines in the log once (eachOnce) or at least once.
    void runCases(const QList<HostileCase>& cases, bool eachOnce)
    {
        for (const HostileCase& c : cases) {
            SCOPED_TRACE(c.name.toStdString());
            newCase(c.options);
            c.arrange();
            // Log lines of earlier cases are cut off by position.
            const qsizetype logFrom = logLines().size();
            EXPECT_EQ(runPair(), c.result);
            EXPECT_EQ(cards(), c.cards);
            EXPECT_EQ(texts(), c.cards); // one language each
            EXPECT_EQ(server.requestCount("/export/part_"), c.partDownloads);
            const QStringList log = logLines().mid(logFrom);
            // The shown log is capped at 6000 characters to keep failure messages readable.
            const std::string shown = log.join('\n').left(6000).toStdString();
            for (const QString& line : c.lines) {
                if (eachOnce)
                    EXPECT_EQ(log.filter(line).size(), 1) << line.toStdString() << "\n" << shown;
                else
                    EXPECT_GE(log.filter(line).size(), 1) << line.toStdString() << "\n" << shown;
            }
            EXPECT_EQ(log.filter("ERROR;").size(), c.errorLines) << shown;
        }
    }
};

// A case with a single expected log line.
struct BoundsCase {
    QString name;
    QMap<QString, QString> options;
    std::function<void()> arrange;
    int result;
    int cards;
    int partDownloads;
    QString line; // a log line that holds this
    int errorLines;
};

} // namespace

TEST_P(B2B2ErpImportBoundsTest, AnswersThatWouldNeverEnd)
{
    const QList<HostileCase> cases = {
        {"a total of two billion",
         [this] {
             testsupport::WriteCatalogue(platform, products(150));
             // 2000000000 products exceeds the limit of 1000000, so the import stops before any
             // part.
             server.setTotalRecords("2000000000");
         },
         0,
         0,
         0,
         {"ERROR;Liczba produktów z pliku xml, durazova\\totalRecords: 2000000000 przekracza dopuszczalną liczbę "
          "1000000"},
         1},
        {"a total far above what the parts hold",
         [this] {
             testsupport::WriteCatalogue(platform, products(150));
             // 150 products fill parts 1 and 2. Parts 3 to 5 are downloaded empty, after which no
             // further part is asked for. There are four ERROR lines, one for each empty part and
             // one for the stop.
             server.setTotalRecords(QString::number(MaxOfferProducts));
         },
         0,
         150,
         5,
         {"ERROR;Pliki od 2.xml do 4.xml nie zawierają produktów, kolejne pliki nie będą pobierane"},
         // each empty part, and the end
         4},
        {"an empty part file",
         [this] {
             testsupport::WriteCatalogue(platform, products(250));
             // An empty part 2 of three: parts 1 and 3 give 150 cards.
             serve("part_2.xml", "");
         },
         0,
         150,
         3,
         {"ERROR;Plik 1.xml (część 2) nie został zaimportowany w całości: Błąd XML w pliku"},
         1},
        {"a limit that is no number",
         [this] { testsupport::WriteCatalogue(platform, products(50)); },
         0,
         0,
         0,
         {"ERROR;Wartość \"abc\" opcji B2B2ERP_TRANSFER_TIMEOUT nie jest liczbą całkowitą większą od zera"},
         1,
         {{"B2B2ERP_TRANSFER_TIMEOUT", "abc"}}},
    };
    runCases(cases, true);
}

// times = 1 makes only the first download of part 1 trickle; the second one runs normally, so all
// 5 products are written and the run succeeds after one pause.
TEST_P(B2B2ErpImportBoundsTest, ATricklingServerIsEndedByTheLimitsAndTriedAgain)
{
    // one byte every half second: too slow for the speed limit, or just above it and then too
    // long for the whole-file limit
    const BoundsCase cases[] = {
        {"speed", {{"B2B2ERP_LOW_SPEED_TIME", "1"}}, {}, 1, 5, 2, "Wystapił błąd SB: Operation too slow", 0},
        {"whole file",
         {{"B2B2ERP_LOW_SPEED_LIMIT", "1"}, {"B2B2ERP_TRANSFER_TIMEOUT", "1"}},
         {},
         1,
         5,
         2,
         "Wystapił błąd SB: Operation timed out",
         0},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        newCase(c.options);
        testsupport::WriteCatalogue(platform, products(5));
        server.setRule("/export/part_1.xml", {.times = 1, .trickleMs = 500});
        const qsizetype logFrom = logLines().size();
        EXPECT_EQ(runPair(), c.result);
        EXPECT_EQ(cards(), c.cards);
        EXPECT_EQ(texts(), c.cards); // one language each
        EXPECT_EQ(server.requestCount("/export/part_"), c.partDownloads);
        EXPECT_EQ(server.requestCount("/export/part_1.xml"), 2);
        EXPECT_EQ(sleeps, QList<int>{ProductFileRetryPauseMs});
        const QStringList log = logLines().mid(logFrom);
        EXPECT_EQ(log.filter(c.line).size(), 1) << log.join('\n').toStdString();
    }
}

namespace {

// Nests depth elements inside one another, e.g. Nested(2) is "<a><a></a></a>"; well formed, only
// deep.
QByteArray Nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

} // namespace

// Part files that a damaged or hostile platform could send: each costs no more than its own part
// (or its own product), and the run ends (the runner's time limit stands for "ends": nesting this
// deep took minutes).
TEST_P(B2B2ErpImportBoundsTest, HostilePartFiles)
{
    const QString deepReason = "Zagnieżdżenie elementów przekracza " + QString::number(MaxElementDepth) + " poziomów";
    // parts of ten products, the totals asking for parts of a hundred
    auto catalogue = [this](const QList<FakeProduct>& list) {
        testsupport::WriteCatalogue(platform, list, 10);
        server.setTotalRecords(QString::number((list.size() + 9) / 10 * 100));
    };
    auto deepPart = [this](const QByteArray& before) {
        QByteArray part = testsupport::PartFileXml(products(10, "D"), 10);
        // With "<weight>" the nesting goes just after that tag, inside a product; otherwise it
        // goes just before the tag, e.g. before "<products>".
        part.insert(part.indexOf(before) + (before == "<weight>" ? before.size() : 0), Nested(300000));
        serve("part_2.xml", part);
    };
    const QList<HostileCase> cases = {
        {"deep nesting inside a product",
         [&] {
             catalogue(products(30));
             deepPart("<weight>");
         },
         0,
         20,
         3,
         {"Błąd parsowania pliku 1.xml", deepReason},
         1},
        {"deep nesting outside the products",
         [&] {
             catalogue(products(30));
             deepPart("<products>");
         },
         0,
         20,
         3,
         {"Błąd parsowania pliku 1.xml", deepReason},
         1},
        {"deep nesting in the totals",
         [this] {
             testsupport::WriteCatalogue(platform, products(30), 10);
             serve("init.xml", "<durazova>" + Nested(300000) + "<totalRecords>300</totalRecords></durazova>");
         },
         0,
         0,
         0,
         {"ERROR;Błąd XML w pliku \"" + xmlFolder + "/init.xml\"", deepReason},
         1},
        {"one huge product",
         [&] {
             QList<FakeProduct> list = products(30);
             // list[1] is product nr 2 (P00002). A description one byte over MaxPieceBytes makes
             // only that product be skipped, and the run still succeeds.
             list[1].languages.first().description = QString(MaxPieceBytes + 1, QLatin1Char('x'));
             catalogue(list);
         },
         1,
         29,
         3,
         {"ERROR;Produkt nr 2 (indeks \"P00002\") w pliku " + xmlFolder +
          "/0.xml przekracza dopuszczalny rozmiar i został pominięty"},
         1},
        {"three empty parts",
         [this] {
             testsupport::WriteCatalogue(platform, products(10), 10);
             // Ten products with a total of 500 ask for five parts; after part 1, three empty
             // parts in a row stop the downloads at four.
             server.setTotalRecords("500");
         },
         0,
         10,
         4,
         {"ERROR;Pliki od 1.xml do 3.xml nie zawierają produktów, kolejne pliki nie będą pobierane",
          "Błąd parsowania pliku 1.xml", "Błąd parsowania pliku 3.xml",
          "ERROR;Plik 3.xml (część 4) nie został zaimportowany w całości: Uszkodzony plik xml, nie zawiera"},
         4},
        {"an empty part between good ones",
         [&] {
             catalogue(products(40));
             // Part 2 is a valid file with no products and part 3 has no bytes at all; both count
             // as failed parts, and 20 products come from parts 1 and 4.
             serve("part_2.xml", testsupport::PartFileXml({}, 0));
             serve("part_3.xml", "");
         },
         0,
         20,
         4,
         {"Błąd parsowania pliku 1.xml", "Błąd parsowania pliku 2.xml", "ERROR;Plik 1.xml (część 2)",
          "ERROR;Plik 2.xml (część 3)"},
         2},
    };
    runCases(cases, true);
}

// A part skipped or cut costs its own products only, and says so: one ERROR line with the part,
// the cause and the products lost; the run's result is 0, so that it is repeated.
TEST_P(B2B2ErpImportBoundsTest, ASkippedOrCutPartFailsTheRun)
{
    const QString part0 = xmlFolder + "/0.xml", part1 = xmlFolder + "/1.xml", part2 = xmlFolder + "/2.xml";
    const QString lost = " nie został zaimportowany w całości: ";
    // an offer of 250 that shrank to 25 products by the time its parts were asked for: parts of 10,
    // 10 and 5, each true to itself, which is no loss
    auto catalogue = [this] {
        testsupport::WriteCatalogue(platform, products(25), 10);
        server.setTotalRecords("250");
    };
    // The products that part k should hold: k = 3 gives mid(20, 10), which is the last 5 of 25.
    auto partOf = [this](int k, qsizetype count) { return products(25).mid((k - 1) * 10, count); };
    // part k's file with its products, damaged by an edit in the middle
    auto edited = [&](int k, const QByteArray& from, const QByteArray& to) {
        const QList<FakeProduct> list = partOf(k, 10);
        QByteArray part = testsupport::PartFileXml(list, int(list.size()));
        // The first match at or past the middle of the file is edited, so the damage falls inside
        // the products rather than in the header.
        const qsizetype at = part.indexOf(from, part.size() / 2);
        serve(QStringLiteral("part_%1.xml").arg(k), part.replace(at, from.size(), to));
    };
    auto claimed = [&](int k, qsizetype count, int returnedRecords) {
        serve(QStringLiteral("part_%1.xml").arg(k), testsupport::PartFileXml(partOf(k, count), returnedRecords));
    };
    const QList<HostileCase> cases = {
        {"a whole offer", [&] { catalogue(); }, 1, 25, 3, {part2}, 0},
        {"two damaged parts of three: a bare & and a control character's reference",
         [&] {
             catalogue();
             // A bare '&' is not well-formed XML, and &#7; refers to a character XML 1.0 does not
             // allow; only part 3's 5 products remain.
             edited(1, "<group>G1</group>", "<group>G1 & G2</group>");
             edited(2, "<group>G1</group>", "<group>G&#7;</group>");
         },
         0,
         5,
         3,
         {"ERROR;Plik 0.xml (część 1)" + lost + "Błąd XML w pliku \"" + part0 + "\"",
          "ERROR;Plik 1.xml (część 2)" + lost + "Błąd XML w pliku \"" + part1 + "\"",
          "Utracone produkty: 10 z 10 (wg returnedRecords)", "Błąd parsowania pliku 0.xml",
          "Błąd parsowania pliku 1.xml"},
         2},
        {"returnedRecords above the products",
         [&] {
             catalogue();
             // 10 products claiming 13 are all written: 25 cards, 3 of 13 lost.
             claimed(2, 10, 13);
         },
         0,
         25,
         3,
         {"ERROR;Plik 1.xml (część 2)" + lost + "Plik " + part1 +
          " zawiera 10 z zapowiedzianych 13 produktów. Utracone produkty: 3 z 13 (wg returnedRecords)"},
         1},
        {"returnedRecords below the products",
         [&] {
             catalogue();
             // 10 products claiming 7 leave 22 cards: 3 of the 10 are lost, counted by the
             // products in the file.
             claimed(2, 10, 7);
         },
         0,
         22,
         3,
         {"ERROR;Plik 1.xml (część 2)" + lost + "Plik " + part1 +
          " zawiera 10 produktów, więcej niż zapowiedziane 7. Utracone produkty: 3 z 10 (wg liczby produktów "
          "w pliku)"},
         1},
        {"returnedRecords 0 with products",
         [&] {
             catalogue();
             claimed(3, 5, 0);
         },
         0,
         20,
         3,
         {"ERROR;Plik 2.xml (część 3)" + lost + "Uszkodzony plik xml, nie zawiera",
          "Utracone produkty: 5 z 5 (wg liczby produktów w pliku)", "Błąd parsowania pliku 2.xml"},
         1},
        // nothing but the totals tells what it should have held: part 3 of 250
        {"returnedRecords 0 without products",
         [&] {
             catalogue();
             // No products and no claim: of the total of 250, parts 1 and 2 were asked for 200,
             // which leaves 50 for part 3, all counted as lost.
             claimed(3, 0, 0);
         },
         0,
         20,
         3,
         {"ERROR;Plik 2.xml (część 3)" + lost + "Uszkodzony plik xml, nie zawiera",
          "Utracone produkty: 50 z 50 (wg totalRecords)"},
         1},
        // the client reads what Content-Length says and no more: the file is cut, and the next
        // request, which finds the bytes past it on the kept connection, is sent again on a new one
        {"Content-Length shorter than the body",
         [&] {
             catalogue();
             // 10 + 5 = 15 cards: only the cut part 2 is lost, and part 3 is still read.
             server.setRule("/export/part_2.xml", {.announceShort = 100});
         },
         0,
         15,
         3,
         {"ERROR;Plik 1.xml (część 2)" + lost + "Błąd XML w pliku \"" + part1 + "\"",
          "Utracone produkty: 10 z 10 (wg returnedRecords)"},
         1},
        // the client sees a transfer error and fetches the file again, up to its bound; then the
        // import ends, the parts after it unread
        {"a body shorter than its Content-Length",
         [&] {
             catalogue();
             // After the last attempt the import ends: part 3 is never downloaded and only part
             // 1's 10 cards remain.
             server.setRule("/export/part_2.xml", {.dropMidAnswer = true});
         },
         0,
         10,
         1 + ProductFileAttempts,
         {"ERROR;Nie pobrano url:export/part_2.xml", "Wystapił błąd SB: transfer closed with"},
         1},
    };
    // Lines may repeat here; both damaged parts log "10 z 10".
    runCases(cases, false);
}

// Each bounds test runs once as the program and once as the service, named accordingly.
INSTANTIATE_TEST_SUITE_P(ProgramAndService, B2B2ErpImportBoundsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Service" : "Program";
                         });
