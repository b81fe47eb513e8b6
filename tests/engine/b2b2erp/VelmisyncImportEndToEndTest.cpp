// The real Velmisync 0 against the fake B2B platform and an ERP database on the server.
#include "db/Firebird.h"
#include "rest/RestConnection.h"
#include "support/FakeB2BServer.h"
#include "support/Programs.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstdio>

namespace {

// Each test gets a server directory holding the users and ERP databases, the installed Velmisync
// program and its settings, and a fake B2B platform serving files from the platform folder.
class VelmisyncImportEndToEndTest : public ::testing::Test {
protected:
    testsupport::ServerDir dir;
    QString platform = dir.path() + QStringLiteral("/platform");
    // Members initialise in declaration order, so the platform path and its img folder exist
    // before server is built from that path.
    bool made = QDir().mkpath(platform + QStringLiteral("/img"));
    testsupport::FakeB2BServer server{platform};
    QString exe;

    void SetUp() override
    {
        const QString users = testsupport::makeUsersDatabase(dir.path() + QStringLiteral("/USERS.GDB"));
        const QString erp = testsupport::makeDatabase(dir.path() + QStringLiteral("/ERP.FDB"),
                                                      QStringLiteral("erp.sql,erp_products.sql"));
        // the server's own user opens them
        for (const QString& f : {users, erp})
            QFile::setPermissions(f, QFileDevice::Permissions(0x6666));
        exe = testsupport::installProgram(dir.path(), QStringLiteral("Velmisync"));
        // Points the program at the fake server and the ERP database. LANGUAGES "8 38 " is also
        // what the oversized-answer test passes to BuildLanguagesJson, so the request path it
        // builds matches the program's settings.
        testsupport::writeSettings(dir.path(), dir.path(),
                                   {{"B2B2ERP_B2B_HOST", server.host()},
                                    {"B2B2ERP_B2B_USER", "b2b"},
                                    {"B2B2ERP_B2B_PASS", "secret"},
                                    {"B2B2ERP_XML_FILES", dir.path() + "/xml"},
                                    {"B2B2ERP_HOST_ERP", "localhost:"},
                                    {"B2B2ERP_ERP_DB", erp},
                                    {"B2B2ERP_ERP_USER", testsupport::adminUser()},
                                    {"B2B2ERP_ERP_PASS", testsupport::adminPassword()},
                                    {"LANGUAGES", "8 38 "},
                                    {"SYNC_KM", "1"},
                                    {"SYNC_PHOTO", "1"},
                                    {"B2B_WWW", "1"}});
        // This is the picture every product refers to; the import test expects 130 photos stored
        // with FORMAT 'PNG'.
        QFile pic(platform + QStringLiteral("/img/p.png"));
        ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
        pic.write(testsupport::FakePicture("PNG"));
    }

    QList<QVariantList> erp(const QString& sql)
    {
        return testsupport::runSql(dir.connectionString(QStringLiteral("ERP.FDB")), sql);
    }

    QStringList dayLog() { return testsupport::dayLogLines(dir.path()); }

    // STATUS_WYKONANIA of each result row
    QList<int> results()
    {
        QList<int> out;
        for (const QVariantList& r :
             testsupport::runSql(dir.connectionString(QStringLiteral("USERS.GDB")),
                                 QStringLiteral("select STATUS_WYKONANIA from SYN_HARMONOGRAM_LOGI order by KLUCZ")))
            out << r[0].toInt();
        return out;
    }
};

} // namespace

TEST_F(VelmisyncImportEndToEndTest, ImportsTheOfferIntoTheErpDatabase)
{
    QList<testsupport::FakeProduct> products;
    // There are 130 products, each in two languages, so the checks expect 130 cards, 260 texts,
    // 260 prices, 130 photos and a download in 2 files.
    for (int i = 1; i <= 130; ++i) {
        testsupport::FakeProduct p;
        p.indeks = QStringLiteral("E2E-%1").arg(i);
        p.picture = server.url(QStringLiteral("img/p.png"));
        p.unit = QStringLiteral("kg");
        p.languages = {
            testsupport::FakeLanguage{"PL", QStringLiteral("opis ąę"), "nazwa", "druga", "10.5", "12.92", "PLN"},
            testsupport::FakeLanguage{"GB", "description", "name", "second", "2.5", "3.08", "GBP"}};
        products << p;
    }
    testsupport::WriteCatalogue(platform, products);

    const auto r = testsupport::runProgram(exe, {"0"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList log = dayLog();
    EXPECT_TRUE(log.filter(QStringLiteral("ERROR")).isEmpty()) << log.join('\n').toStdString();

    // Every one of the 130 cards must have unit 13 and tax group 15, as the ERP's mapping gives
    // them for unit "kg".
    EXPECT_EQ(
        erp("select count(*) from KARTOTEKI_MAGAZYNOWE where JEDNOSTKA_MIARY = 13 and GRUPA_PODATKOWA_SPRZEDAZY = 15")
            [0][0]
                .toInt(),
        130);
    EXPECT_EQ(erp("select count(*) from B2B_TEXT")[0][0].toInt(), 260);
    EXPECT_EQ(erp("select count(*) from CENY_SPRZEDAZY")[0][0].toInt(), 260);
    EXPECT_EQ(erp("select count(*) from B2B_FOTO where FORMAT = 'PNG'")[0][0].toInt(), 130);
    EXPECT_TRUE(log.contains(QStringLiteral("Liczba pozycji do przetworzenia : 130, do pobrania w 2 plikach ... ;")));
    EXPECT_TRUE(log.contains(QStringLiteral("10 jednostek miary przygotowanych do konwersji;")));
    // the run's result row says it was done
    EXPECT_EQ(results(), QList<int>{1});
}

TEST_F(VelmisyncImportEndToEndTest, AnUnmappedErpUnitStopsTheImport)
{
    // An empty catalogue is enough here, because the run is expected to stop before the platform
    // is asked anything.
    testsupport::WriteCatalogue(platform, {});
    {
        // The row is inserted through a separate attachment and committed before the program
        // starts, so the program's own connection sees it.
        db::Attachment att;
        att.connect(dir.connectionString(QStringLiteral("ERP.FDB")), testsupport::adminUser(),
                    testsupport::adminPassword());
        db::Transaction tr(att);
        db::Query q(
            tr, QStringLiteral("insert into JM_REST_PARSER (TYP, JM_DURAZOVA, JM_REST) values (0, 'paleta', 'pal')"));
        q.execute();
        tr.commit();
    }
    const auto r = testsupport::runProgram(exe, {"0"});
    // Exit code 0 even though the run stopped: the failure shows only as an ERROR line in the day
    // log. The empty request list shows that the platform was never contacted.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(dayLog().contains(QStringLiteral("ERROR;Brak ID dla paleta;"))) << dayLog().join('\n').toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(VelmisyncImportEndToEndTest, AStopEndsADownloadUnderWay)
{
    QList<testsupport::FakeProduct> products;
    for (int i = 1; i <= 130; ++i) {
        testsupport::FakeProduct p;
        p.indeks = QStringLiteral("E2E-%1").arg(i);
        p.unit = QStringLiteral("kg");
        p.languages = {testsupport::FakeLanguage{"PL", "opis", "nazwa", "druga", "10.5", "12.92", "PLN"}};
        products << p;
    }
    testsupport::WriteCatalogue(platform, products);
    // the second part file does not come: the transfer waits on it
    server.setRule("/export/part_2.xml", {.delayMs = 120000});
    QProcess run;
    run.start(exe, {"0"});
    // Polls in 20 ms steps until the program has asked for the second part or has ended, so that
    // the signal arrives mid-download.
    while (run.state() != QProcess::NotRunning && server.requestCount("/export/part_2.xml") == 0)
        run.waitForFinished(20);
    // If the program ended before the second part was requested, there is no download left to
    // stop.
    ASSERT_NE(run.state(), QProcess::NotRunning) << "ended before the stop";
    ::kill(pid_t(run.processId()), SIGTERM);
    // a stop ends a run within 15 s, far below the platform's silence
    ASSERT_TRUE(run.waitForFinished(15000));
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    // A stopped run must exit normally with code 1, log exactly one ERROR line naming SIGTERM, and
    // record 0 in its result row.
    EXPECT_EQ(run.exitCode(), 1);
    const QStringList log = dayLog();
    EXPECT_EQ(log.filter(QStringLiteral("ERROR")),
              QStringList{"ERROR;Przerwano synchronizację na żądanie (sygnał SIGTERM);"})
        << log.join('\n').toStdString();
    EXPECT_EQ(results(), QList<int>{0});
}

namespace {

// An answer of 50 MiB where a session id or a file's path belongs, its length announced or not.
struct OversizedAnswer {
    // Case label, also printed by PrintTo and used as the instantiated test's suffix.
    const char* name;
    bool login; // else the product-file request of the second part
    // Whether the fake server announces the body's length; the rule sets unannounced to its
    // negation.
    bool announced;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const OversizedAnswer& c, std::ostream* os)
{
    *os << c.name;
}

class OversizedAnswerTest : public VelmisyncImportEndToEndTest,
                            public ::testing::WithParamInterface<OversizedAnswer> {};

} // namespace

// The answer is refused as soon as it passes its bound, with one ERROR line that quotes no more
// than 200 characters of it; memory and the day log stay small, the other parts are imported and
// the run records 0.
TEST_P(OversizedAnswerTest, IsRefusedAtOnceWithOneShortErrorLine)
{
    const OversizedAnswer& c = GetParam();
    QList<testsupport::FakeProduct> products;
    // There are 250 products. With 100 per part, as passed to PartProductsRequestJson, the parts
    // hold 100, 100 and 50, so refusing part 2 leaves 150 cards.
    for (int i = 1; i <= 250; ++i) {
        testsupport::FakeProduct p;
        // Zero-padded to three digits: BIG-001 to BIG-250.
        p.indeks = QStringLiteral("BIG-%1").arg(i, 3, 10, QLatin1Char('0'));
        p.picture = server.url(QStringLiteral("img/p.png"));
        products << p;
    }
    testsupport::WriteCatalogue(platform, products);
    // 50 << 20 = 52,428,800 bytes of 'x', followed by a part file's path.
    const QByteArray big = QByteArray(50 << 20, 'x') + "export/part_2.xml";
    const QString sessionId = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The rule is keyed on the exact request path. That path is either the login call, or the
    // part-2 product request: its JSON is built from the fixed session id, the settings'
    // languages, 100 and 2, then Base64-encoded into the path.
    const QString path = c.login ? QStringLiteral("/api/logIn")
                                 : QStringLiteral("/api/getProducts/") +
                                       TRestConnection::EncodeBase64(PartProductsRequestJson(
                                           sessionId, BuildLanguagesJson(QStringLiteral("8 38 ")), 100, 2));
    server.setRule(path, {.body = big, .unannounced = !c.announced});

    QElapsedTimer time;
    time.start();
    // Also reports the run's peak memory, which must stay under 256 MiB while the answer alone is
    // 50 MiB.
    const auto r = testsupport::runProgramMeasured(exe, {"0"});
    const double seconds = double(time.elapsed()) / 1000.0;
    ASSERT_NE(r.exitCode, -1) << r.err.toStdString();
    // The day log's file name carries today's date as yyyyMMdd, and the file must stay under 1
    // MiB.
    const qint64 logBytes =
        QFileInfo(dir.path() +
                  QStringLiteral("/synexe_0_%1.txt").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))))
            .size();
    std::printf("%s: peak memory %.1f MiB, day log %lld bytes, %.1f s\n", c.name, double(r.peakBytes) / (1 << 20),
                logBytes, seconds);
    EXPECT_LT(r.peakBytes, 256LL << 20);
    EXPECT_LT(logBytes, 1LL << 20);

    const QStringList log = dayLog();
    const QString all = log.join('\n');
    // No line may reach 1000 characters, so the body is never copied whole into the log.
    for (const QString& line : log)
        EXPECT_LT(line.size(), 1000) << line.left(1000).toStdString();
    const QStringList errors = log.filter(QStringLiteral("ERROR"));
    ASSERT_EQ(errors.size(), 1) << all.toStdString();
    // The single ERROR line must name 65536.
    EXPECT_TRUE(errors[0].contains(QStringLiteral("65536"))) << errors[0].toStdString();
    // A run of 200 'x' must appear in the error exactly when the body's length was not announced.
    EXPECT_EQ(errors[0].contains(QString(200, QLatin1Char('x'))), !c.announced) << errors[0].toStdString();
    EXPECT_EQ(results(), QList<int>{0});
    const int cards = erp(QStringLiteral("select count(*) from KARTOTEKI_MAGAZYNOWE"))[0][0].toInt();
    // A refused login ends the run before any product request, so no card is written.
    if (c.login) {
        EXPECT_EQ(server.requestCount(QStringLiteral("/api/getProducts/")), 0);
        EXPECT_EQ(cards, 0);
        return;
    }
    // For a product file, the error also names the skipped file, and the other two parts are still
    // imported: 100 + 50 = 150 cards, with part 3 requested once.
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Pominięto plik 1.xml"))) << errors[0].toStdString();
    // the first and the third part
    EXPECT_EQ(cards, 150) << all.toStdString();
    EXPECT_EQ(server.requestCount(QStringLiteral("/export/part_3.xml")), 1);
}

// Four cases: the login or the part-2 product file, each with the body length announced or not.
// The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Answers, OversizedAnswerTest,
                         ::testing::Values(OversizedAnswer{"LoginAnnounced", true, true},
                                           OversizedAnswer{"LoginNotAnnounced", true, false},
                                           OversizedAnswer{"ProductFileAnnounced", false, true},
                                           OversizedAnswer{"ProductFileNotAnnounced", false, false}),
                         [](const ::testing::TestParamInfo<OversizedAnswer>& p) { return std::string(p.param.name); });
