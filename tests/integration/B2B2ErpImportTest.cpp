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
    QMap<QString, QString> extraOptions;

    QMap<QString, QString> options() const override
    {
        QMap<QString, QString> o = ImportFixture::options();
        o.insert(extraOptions);
        return o;
    }

    void SetUp() override
    {
        ImportFixture::SetUp();
        LoadUnitMaps();
    }

    QList<FakeProduct> products(int n, const QString& prefix = QStringLiteral("P"))
    {
        const QString url = picture("shared.png", FakePicture("PNG"));
        QList<FakeProduct> list;
        for (int i = 1; i <= n; ++i) {
            FakeProduct p;
            p.indeks = QStringLiteral("%1%2").arg(prefix).arg(i, 5, 10, QLatin1Char('0'));
            p.picture = url;
            list << p;
        }
        return list;
    }

    void serve(const QString& name, const QByteArray& data)
    {
        QDir().mkpath(platform + "/export");
        QFile f(platform + "/export/" + name);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a part file");
        f.write(data);
    }

    QString importError()
    {
        try {
            RunB2B2ErpImport();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }

    int cards() { return erpValue("select count(*) from KARTOTEKI_MAGAZYNOWE").toInt(); }

    // the decoded requests of getProducts: (numberOfRecords, numberOfPart)
    QList<std::pair<int, int>> productRequests() const
    {
        QList<std::pair<int, int>> out;
        for (const auto& r : server.requests())
            if (r.path.startsWith("/api/getProducts/"))
                out << std::pair{r.json.value("numberOfRecords").toInt(), r.json.value("numberOfPart").toInt()};
        return out;
    }
};

} // namespace

TEST_F(B2B2ErpImportTest, TotalsDecideThePartsAndEveryPartIsImported)
{
    testsupport::WriteCatalogue(platform, products(250));
    EXPECT_TRUE(RunB2B2ErpImport());
    EXPECT_EQ(productRequests(), (QList<std::pair<int, int>>{{1, 1}, {100, 1}, {100, 2}, {100, 3}}));
    EXPECT_EQ(cards(), 250);
    EXPECT_EQ(QDir(xmlFolder).entryList({"*.xml"}, QDir::Files, QDir::Name),
              (QStringList{"0.xml", "1.xml", "2.xml", "init.xml"}));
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
    const QString sent = server.requests()[1].base64;
    EXPECT_NE(addresses[0], "http://" + server.host() + "/api/getProducts/" + sent + ";");
    const QString decoded =
        QString::fromLatin1(QByteArray::fromBase64(addresses[0].section('/', 5).chopped(1).toLatin1()));
    EXPECT_TRUE(decoded.contains("\"session_id\": \"0123***(32)\"")) << decoded.toStdString();
}

TEST_F(B2B2ErpImportTest, NoProductsNoParts)
{
    testsupport::WriteCatalogue(platform, {});
    EXPECT_TRUE(RunB2B2ErpImport());
    EXPECT_EQ(productRequests(), (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_TRUE(logLines().contains("Liczba pozycji do przetworzenia : 0, do pobrania w 0 plikach ... ;"));
}

TEST_F(B2B2ErpImportTest, TotalsThatCannotBeReadEndTheImport)
{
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
    EXPECT_EQ(server.requestCount("/export/part"), 0);
}

TEST_F(B2B2ErpImportTest, ADamagedPartIsSkippedAndTheNextOneImported)
{
    testsupport::WriteCatalogue(platform, products(300));
    serve("part_1.xml", testsupport::PartFileXml(products(100, "X"), 0));
    serve("part_2.xml", "<durazova><returnedRecords>1</returnedRecords><products><product>"); // not XML
    EXPECT_TRUE(RunB2B2ErpImport());
    EXPECT_EQ(cards(), 100);
    EXPECT_EQ(erpValue("select min(INDEKS) from KARTOTEKI_MAGAZYNOWE").toString(), QStringLiteral("P00201"));
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains("Błąd parsowania pliku 0.xml;")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("Uszkodzony plik xml, nie zawiera pozycji do przetworzenia : " + xmlFolder + "/0.xml;"));
    EXPECT_TRUE(log.contains("Błąd parsowania pliku 1.xml;"));
}

TEST_F(B2B2ErpImportTest, AFileWithFewerProductsThanItClaimsKeepsWhatItHad)
{
    const QList<FakeProduct> three = products(3);
    serve("init.xml", testsupport::InitFileXml("105"));
    serve("part_1.xml", testsupport::PartFileXml(three, 5));
    serve("part_2.xml", testsupport::PartFileXml(products(5, "N"), 5));
    EXPECT_TRUE(RunB2B2ErpImport());
    // the three products read before the file ran short stay, and the next part follows
    EXPECT_EQ(cards(), 8);
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains("Plik " + xmlFolder + "/0.xml zawiera 3 z zapowiedzianych 5 produktów;"))
        << log.join('\n').toStdString();
    EXPECT_FALSE(log.contains("Zakończono przetwarzanie pliku :" + xmlFolder + "/0.xml;"));
}

TEST_F(B2B2ErpImportTest, AnAnswerWithoutXmlEndsTheImport)
{
    testsupport::WriteCatalogue(platform, products(150));
    const std::pair<QString, QString> cases[] = {
        {"export/INIT.XML", "Zwrócono zły adres url:export/INIT.XML"},
        {"", "Zwrócono zły adres url:"},
    };
    for (const auto& [answer, error] : cases) {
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
    EXPECT_EQ(productRequests().last(), (std::pair<int, int>{100, 1}));
}

TEST_F(B2B2ErpImportTest, APartDownloadIsRetriedAFewTimes)
{
    testsupport::WriteCatalogue(platform, products(120));
    server.setRule("/export/part_1.xml", {.status = 503, .times = 3});
    server.setRule("/export/part_2.xml", {.dropMidAnswer = true, .times = 1});
    EXPECT_TRUE(RunB2B2ErpImport());
    EXPECT_EQ(cards(), 120);
    EXPECT_EQ(server.requestCount("/export/part_1.xml"), 4);
    EXPECT_EQ(server.requestCount("/export/part_2.xml"), 2);
    EXPECT_EQ(sleeps, (QList<int>{2000, 2000, 2000, 2000}));
}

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
    EXPECT_EQ(server.requestCount("/export/part_1.xml"), ProductFileAttempts);
    EXPECT_EQ(sleeps.size(), ProductFileAttempts - 1);
    EXPECT_TRUE(
        logLines().contains("Nie udało się pobrać pliku xml z http://" + server.host() + "/export/part_1.xml;"));
    EXPECT_EQ(cards(), 0);
    EXPECT_FALSE(QFileInfo::exists(xmlFolder + "/0.xml"));
}

TEST_F(B2B2ErpImportTest, ARefusedLoginAsksForNoProducts)
{
    server.setLogin("b2b", "other", QString(32, QLatin1Char('s')));
    EXPECT_EQ(importError(), QStringLiteral("Nie udało się zalogować do usługi REST"));
    EXPECT_TRUE(productRequests().isEmpty());
    EXPECT_EQ(RestConnection(), nullptr);
}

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
        const qsizetype from = logLines().size();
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
    EXPECT_EQ(logLines().filter(QStringLiteral("Wystapił błąd SB: HTTP 404")).size(), 1);
}

namespace {

// A whole B2B-2-ERP pair, run as the program runs it or as the service does, against a platform
// whose answers misbehave.
class B2B2ErpImportBoundsTest : public B2B2ErpImportTest, public ::testing::WithParamInterface<bool> {
protected:
    bool service() const { return GetParam(); }

    // the pair's result row
    int runPair()
    {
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
        SyncRoutines() = TSyncRoutines{};
        return users("select first 1 STATUS_WYKONANIA from SYN_HARMONOGRAM_LOGI order by KLUCZ desc").toInt();
    }

    // a new platform and an empty ERP side for the next case
    void newCase(const QMap<QString, QString>& options)
    {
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

    int texts() { return erpValue("select count(*) from B2B_TEXT where OPIS is not null").toInt(); }
};

struct BoundsCase {
    QString name;
    QMap<QString, QString> options;
    std::function<void()> arrange;
    int result;
    int cards;
    int partDownloads;
    QString line; // a log line that holds this
};

} // namespace

TEST_P(B2B2ErpImportBoundsTest, AnswersThatWouldNeverEnd)
{
    const BoundsCase cases[] = {
        {"a total of two billion",
         {},
         [this] {
             testsupport::WriteCatalogue(platform, products(150));
             server.setTotalRecords("2000000000");
         },
         0,
         0,
         0,
         "ERROR;Liczba produktów z pliku xml, durazova\\totalRecords: 2000000000 przekracza dopuszczalną liczbę "
         "1000000"},
        {"a total far above what the parts hold",
         {},
         [this] {
             testsupport::WriteCatalogue(platform, products(150));
             server.setTotalRecords(QString::number(MaxOfferProducts));
         },
         0,
         150,
         5,
         "ERROR;Pliki od 2.xml do 4.xml nie zawierają produktów, kolejne pliki nie będą pobierane"},
        {"an empty part file",
         {},
         [this] {
             testsupport::WriteCatalogue(platform, products(250));
             serve("part_2.xml", "");
         },
         1,
         150,
         3,
         "Błąd parsowania pliku 1.xml"},
        {"a limit that is no number",
         {{"B2B2ERP_TRANSFER_TIMEOUT", "abc"}},
         [this] { testsupport::WriteCatalogue(platform, products(50)); },
         0,
         0,
         0,
         "ERROR;Wartość \"abc\" opcji B2B2ERP_TRANSFER_TIMEOUT nie jest liczbą całkowitą większą od zera"},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        newCase(c.options);
        c.arrange();
        const qsizetype logFrom = logLines().size();
        EXPECT_EQ(runPair(), c.result);
        EXPECT_EQ(cards(), c.cards);
        EXPECT_EQ(texts(), c.cards); // one language each
        EXPECT_EQ(server.requestCount("/export/part_"), c.partDownloads);
        const QStringList log = logLines().mid(logFrom);
        EXPECT_EQ(log.filter(c.line).size(), 1) << log.join('\n').toStdString();
        EXPECT_EQ(log.filter("ERROR;").size(), c.result ? 0 : 1);
    }
}

TEST_P(B2B2ErpImportBoundsTest, ATricklingServerIsEndedByTheLimitsAndTriedAgain)
{
    // one byte every half second: too slow for the speed limit, or just above it and then too
    // long for the whole-file limit
    const BoundsCase cases[] = {
        {"speed", {{"B2B2ERP_LOW_SPEED_TIME", "1"}}, {}, 1, 5, 2, "Wystapił błąd SB: Operation too slow"},
        {"whole file",
         {{"B2B2ERP_LOW_SPEED_LIMIT", "1"}, {"B2B2ERP_TRANSFER_TIMEOUT", "1"}},
         {},
         1,
         5,
         2,
         "Wystapił błąd SB: Operation timed out"},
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

struct HostileCase {
    QString name;
    std::function<void()> arrange;
    int result;
    int cards;
    int partDownloads;
    QStringList lines; // log lines that hold these, each once
    int errorLines;
};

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
        part.insert(part.indexOf(before) + (before == "<weight>" ? before.size() : 0), Nested(300000));
        serve("part_2.xml", part);
    };
    const HostileCase cases[] = {
        {"deep nesting inside a product",
         [&] {
             catalogue(products(30));
             deepPart("<weight>");
         },
         1,
         20,
         3,
         {"Błąd parsowania pliku 1.xml", deepReason},
         0},
        {"deep nesting outside the products",
         [&] {
             catalogue(products(30));
             deepPart("<products>");
         },
         1,
         20,
         3,
         {"Błąd parsowania pliku 1.xml", deepReason},
         0},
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
             server.setTotalRecords("500");
         },
         0,
         10,
         4,
         {"ERROR;Pliki od 1.xml do 3.xml nie zawierają produktów, kolejne pliki nie będą pobierane",
          "Błąd parsowania pliku 1.xml", "Błąd parsowania pliku 3.xml"},
         1},
        {"an empty part between good ones",
         [&] {
             catalogue(products(40));
             serve("part_2.xml", testsupport::PartFileXml({}, 0));
             serve("part_3.xml", "");
         },
         1,
         20,
         4,
         {"Błąd parsowania pliku 1.xml", "Błąd parsowania pliku 2.xml"},
         0},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        newCase({});
        c.arrange();
        const qsizetype logFrom = logLines().size();
        EXPECT_EQ(runPair(), c.result);
        EXPECT_EQ(cards(), c.cards);
        EXPECT_EQ(texts(), c.cards); // one language each
        EXPECT_EQ(server.requestCount("/export/part_"), c.partDownloads);
        const QStringList log = logLines().mid(logFrom);
        for (const QString& line : c.lines)
            EXPECT_EQ(log.filter(line).size(), 1) << line.toStdString() << "\n"
                                                  << log.join('\n').left(4000).toStdString();
        EXPECT_EQ(log.filter("ERROR;").size(), c.errorLines);
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramAndService, B2B2ErpImportBoundsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Service" : "Program";
                         });
