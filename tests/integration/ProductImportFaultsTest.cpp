// Whole B2B-2-ERP runs of the synchronisation program and the service on the server at 127.0.0.1:
// prices imported again over an ERP whose cards hold the template's price levels, the import's
// ERP attachment deleted by the server at points of a file, product codes the ERP's code page
// cannot hold, batches of large pictures, a picture server that never answers and a part sent
// compressed. Each case looks at the rows of the ERP database, the day log and the result rows.
#include "apps/EngineRoutines.h"
#include "apps/ServiceEngineRoutines.h"
#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "db/Firebird.h"
#include "engine/RtfReader.h"
#include "engine/b2b2erp/B2B2ErpImport.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/base/SyncLock.h"
#include "engine/run/Scheduler.h"
#include "support/FakeB2BServer.h"
#include "support/Programs.h"
#include "support/TcpProxy.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

using testsupport::FakeLanguage;
using testsupport::FakeProduct;

namespace {

class ProductImportRunTest : public ::testing::Test {
protected:
    testsupport::ServerDir dir;
    testsupport::TempDir files;
    testsupport::TcpProxy erpLink; // the import reaches ERP.FDB through it where throughLink() says so
    QString platform = files.file("platform");
    bool platformMade = QDir().mkpath(platform + QStringLiteral("/img"));
    testsupport::FakeB2BServer server{platform};
    QList<int> pauses;
    QList<QPair<QString, QString>> options;
    const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0));

    virtual bool throughLink() const { return false; }

    void SetUp() override
    {
        for (const auto& [file, fixture] :
             {std::pair{"USERS.GDB", ""}, std::pair{"ERP.FDB", "erp.sql,erp_products.sql"}}) {
            const QString path = dir.path() + QLatin1Char('/') + QLatin1String(file);
            if (QLatin1String(file) == QLatin1String("USERS.GDB"))
                testsupport::makeUsersDatabase(path);
            else
                testsupport::makeDatabase(path, QLatin1String(fixture));
            QFile::setPermissions(path, QFileDevice::Permissions(0x6666)); // the server's user opens them
        }
        SetNowFunction([this] { return now; });
        SetSleepFunction([this](int ms) { pauses << ms; });
        options = {{"B2B2ERP_B2B_HOST", server.host()},
                   {"B2B2ERP_B2B_USER", "b2b"},
                   {"B2B2ERP_B2B_PASS", "secret"},
                   {"B2B2ERP_XML_FILES", files.file("xml")},
                   {"LANGUAGES", "8 38 "},
                   {"SYNC_KM", "1"},
                   {"SYNC_PHOTO", "1"},
                   {"B2B_WWW", "1"},
                   {"B2B2ERP_HOST_ERP", throughLink() ? erpLink.host() : QStringLiteral("localhost:")},
                   {"B2B2ERP_ERP_DB", dir.path() + "/ERP.FDB"},
                   {"B2B2ERP_ERP_USER", testsupport::adminUser()},
                   {"B2B2ERP_ERP_PASS", testsupport::adminPassword()}};
        testsupport::writeSettings(dir.path(), dir.path(), options, dir.path());
        SetAppSettingsFile(dir.path() + QStringLiteral("/settings.xml"));
    }

    void TearDown() override
    {
        SetProductImportObserver({});
        SyncRoutines() = TSyncRoutines{};
        CloseAllDatabases();
        SetNowFunction({});
        SetSleepFunction({});
        AppSettings().SetInAutoUpdateProcess(false);
    }

    // n products in parts of 100, each in Polish and English at the prices given
    void catalogue(int n, const QString& pl, const QString& plGross, const QString& gb, const QString& gbGross)
    {
        QFile f(platform + QStringLiteral("/img/p.png"));
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a picture");
        f.write(testsupport::FakePicture("PNG"));
        f.close();
        QList<FakeProduct> list;
        for (int i = 1; i <= n; ++i) {
            FakeProduct p;
            p.indeks = QStringLiteral("CUT-%1").arg(i, 3, 10, QLatin1Char('0'));
            p.picture = server.url(QStringLiteral("img/p.png"));
            p.languages = {FakeLanguage{"PL", "opis", "nazwa", "druga", pl, plGross, "PLN"},
                           FakeLanguage{"GB", "text", "name", "second", gb, gbGross, "EUR"}};
            list << p;
        }
        testsupport::WriteCatalogue(platform, list);
    }

    // a picture file of the platform; its address
    QString picture(const QString& name, const QByteArray& bytes)
    {
        QFile f(platform + QStringLiteral("/img/") + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write a picture");
        return server.url(QStringLiteral("img/") + name);
    }

    void connectUsers()
    {
        if (!UsersDatabase().Connected())
            ConnectUsersDatabase();
    }

    // Velmisync 0, in this process
    void program()
    {
        SyncRoutines() = EngineRoutines();
        SetLogForm(TLogForm::lfProgram);
        SetLogPrefix(QStringLiteral("exe_0_"));
        connectUsers();
        TScheduler s;
        s.fFlaga = 0;
        s.AddEmptyTask();
        s.ExecuteTask(emInternal);
        CloseAllDatabases();
    }

    // one walk of the service over a B2B-2-ERP task due today
    void service()
    {
        connectUsers();
        const QDateTime start(QDate(2026, 3, 1), QTime(8, 0));
        const QVariant task =
            testsupport::runSql(dir.connectionString("USERS.GDB"),
                                "insert into SYN_HARMONOGRAM (KLUCZ, CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, "
                                "STATUS, TYP, CZAS_ZMIANY) values (-1, :S, 0, 1, 'admin', 0, 1, :S) returning KLUCZ",
                                {{"S", start}})[0][0];
        testsupport::runSql(dir.connectionString("USERS.GDB"),
                            "insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, :Z, 1)",
                            {{"Z", task}});
        SyncRoutines() = ServiceEngineRoutines();
        SetLogForm(TLogForm::lfService);
        SetLogPrefix(QStringLiteral("log"));
        TScheduler s;
        s.fPolicy = TExecutePolicy::epService;
        s.fLogSchedule = false;
        s.GetTodayTaskList();
        s.ExecuteTaskList();
        CloseAllDatabases();
    }

    QStringList erp(const QString& sql)
    {
        QStringList out;
        for (const QVariantList& r : testsupport::runSql(dir.connectionString("ERP.FDB"), sql)) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // the server's number of a connection of this process
    static QVariant connectionId(db::Attachment& att)
    {
        QVariant id;
        db::Transaction tr(att, true);
        db::Query q(tr, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        q.execute();
        if (q.next())
            id = q.value(0);
        q.close();
        tr.commit();
        return id;
    }

    // The server ends the import's attachment to this test's ERP database; the number it ended.
    int deleteImportAttachment()
    {
        const QVariant id = connectionId(ErpDatabase().Database());
        const QString which =
            QStringLiteral("FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID AND MON$ATTACHMENT_NAME = (SELECT "
                           "MON$ATTACHMENT_NAME FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION)");
        const QString erpDb = dir.connectionString("ERP.FDB");
        const int n = testsupport::runSql(erpDb, "SELECT COUNT(*) " + which, {{"ID", id}}).value(0).value(0).toInt();
        testsupport::runSql(erpDb, "DELETE " + which, {{"ID", id}});
        return n;
    }

    QList<int> results()
    {
        QList<int> out;
        for (const QVariantList& r : testsupport::runSql(
                 dir.connectionString("USERS.GDB"), "SELECT STATUS_WYKONANIA FROM SYN_HARMONOGRAM_LOGI ORDER BY KLUCZ"))
            out << r.value(0).toInt();
        return out;
    }

    // the day-log entries of the program (or the service's, by prefix), their time stamps cut off
    QStringList log(const QString& prefix = QStringLiteral("exe_0_")) const
    {
        QStringList lines;
        for (const QString& name : QDir(dir.path()).entryList({"syn" + prefix + "*.txt"}, QDir::Files, QDir::Name)) {
            QFile f(dir.path() + QLatin1Char('/') + name);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QString& l : testsupport::dayLogEntries(QString::fromUtf8(f.readAll())))
                lines << (l.contains(QStringLiteral(" => ")) ? l.section(QStringLiteral(" => "), 1) : l);
        }
        return lines;
    }
};

// ---------------------------------------------------------------------------------------------

const char* const kRows =
    "SELECT (SELECT COUNT(*) FROM KARTOTEKI_MAGAZYNOWE), (SELECT COUNT(*) FROM B2B_TEXT), "
    "(SELECT COUNT(*) FROM CENY_SPRZEDAZY WHERE LP = 1), (SELECT COUNT(DISTINCT INDEKS) FROM B2B_FOTO), "
    "(SELECT MAX(INDEKS) FROM KARTOTEKI_MAGAZYNOWE) FROM RDB$DATABASE";

// The server ends the run's lock connection in the middle of a file and another run takes the lock:
// nothing more is committed, no later part is read, and the run records 0.
TEST_F(ProductImportRunTest, ALostLockStopsTheImportBeforeItWritesMore)
{
    catalogue(300, "10.00", "12.30", "5.00", "6.15");
    TDatabaseRole otherErp(QStringLiteral("other"));
    TDatabaseRole otherUsers(QStringLiteral("other users"));
    std::unique_ptr<TSyncLock> otherLock;
    int ended = -1;
    SetProductImportObserver([&](const QString& file, int productNo) {
        if (ended >= 0 || file != QLatin1String("1.xml") || productNo != 37)
            return;
        const QVariant mine = connectionId(UsersDatabase().Database());
        // every attachment of this test's user database but the run's own and the deleting one
        const QString which = QStringLiteral(
            "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> :MINE AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
            "MON$SYSTEM_FLAG = 0 AND MON$ATTACHMENT_NAME = (SELECT MON$ATTACHMENT_NAME FROM MON$ATTACHMENTS WHERE "
            "MON$ATTACHMENT_ID = CURRENT_CONNECTION)");
        const QString users = dir.connectionString("USERS.GDB");
        ended = testsupport::runSql(users, "SELECT COUNT(*) " + which, {{"MINE", mine}}).value(0).value(0).toInt();
        testsupport::runSql(users, "DELETE " + which, {{"MINE", mine}});
        otherErp.Database().connect(dir.connectionString("ERP.FDB"), testsupport::adminUser(),
                                    testsupport::adminPassword());
        otherUsers.Database().connect(users, testsupport::adminUser(), testsupport::adminPassword());
        otherLock = std::make_unique<TSyncLock>(QStringLiteral("B2B-2-ERP"), otherErp, otherUsers);
    });
    program();
    otherLock.reset();
    const QString all = log().join('\n');
    EXPECT_EQ(ended, 1) << all.toStdString();
    // 0.xml and the first batch of 1.xml were committed before the lock went
    EXPECT_EQ(erp(kRows), (QStringList{"125|250|250|125|CUT-125"})) << all.toStdString();
    EXPECT_EQ(results(), (QList<int>{0})) << all.toStdString();
    EXPECT_EQ(log().filter("utracono blokadę synchronizacji").filter("ERROR").size(), 1) << all.toStdString();
    EXPECT_TRUE(log().filter("Błąd parsowania pliku").isEmpty()) << all.toStdString();
}

// With the unique key of price number and currency, or without it.
class PricesAgainTest : public ProductImportRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PricesAgainTest, TheImportsPriceRowsChangeAndTheTemplatesKeepTheirValues)
{
    if (GetParam())
        erp("ALTER TABLE CENY_SPRZEDAZY ADD CONSTRAINT UQ_CENY_SPRZEDAZY UNIQUE (KARTOTEKA, LP, WALUTA)");
    // cards sell at price number 2: the initial prices give each new card the template
    erp("ALTER TABLE KARTOTEKI_MAGAZYNOWE ALTER COLUMN CENA_SPRZEDAZY SET DEFAULT 2");
    erp("INSERT INTO POCZATKOWE_CENY_SPRZEDAZY (LP, WALUTA, MARZA, OPIS) VALUES (2, 8, 20, 'hurt')");
    erp("INSERT INTO POCZATKOWE_CENY_SPRZEDAZY (LP, WALUTA, MARZA, OPIS) VALUES (3, 8, 30, 'detal')");
    erp("INSERT INTO POCZATKOWE_CENY_SPRZEDAZY (LP, WALUTA, MARZA, OPIS) VALUES (4, 38, 40, 'eksport')");
    const QString prices = "SELECT LP, WALUTA, COUNT(*), CAST(MIN(CENA) AS VARCHAR(20)), CAST(MAX(CENA) AS "
                           "VARCHAR(20)), CAST(MIN(CENA_BRUTTO) AS VARCHAR(20)), CAST(MAX(CENA_BRUTTO) AS "
                           "VARCHAR(20)), CAST(MIN(MARZA) AS VARCHAR(20)) FROM CENY_SPRZEDAZY GROUP BY LP, WALUTA "
                           "ORDER BY LP, WALUTA";

    catalogue(30, "10.00", "12.30", "5.00", "6.15");
    program();
    EXPECT_EQ(erp(prices),
              (QStringList{"1|8|30|10.0000|10.0000|12.3000|12.3000|100.00",
                           "1|38|30|5.0000|5.0000|6.1500|6.1500|100.00", "2|8|30|0.0000|0.0000|0.0000|0.0000|20.00",
                           "3|8|30|0.0000|0.0000|0.0000|0.0000|30.00", "4|38|30|0.0000|0.0000|0.0000|0.0000|40.00"}))
        << log().join('\n').toStdString();
    // the ERP's own prices of the other levels
    erp("UPDATE CENY_SPRZEDAZY SET CENA = 7 * LP, CENA_BRUTTO = 8 * LP WHERE LP > 1");

    catalogue(30, "15.00", "18.45", "6.00", "7.38");
    program();
    EXPECT_EQ(
        erp(prices),
        (QStringList{"1|8|30|15.0000|15.0000|18.4500|18.4500|100.00", "1|38|30|6.0000|6.0000|7.3800|7.3800|100.00",
                     "2|8|30|14.0000|14.0000|16.0000|16.0000|20.00", "3|8|30|21.0000|21.0000|24.0000|24.0000|30.00",
                     "4|38|30|28.0000|28.0000|32.0000|32.0000|40.00"}))
        << log().join('\n').toStdString();
    EXPECT_TRUE(log().filter("ERROR").isEmpty()) << log().filter("ERROR").join('\n').toStdString();
    EXPECT_EQ(results(), (QList<int>{1, 1}));
}

INSTANTIATE_TEST_SUITE_P(UniqueKey, PricesAgainTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& p) {
    return std::string(p.param ? "WithTheUniqueKey" : "WithoutIt");
});

// ---------------------------------------------------------------------------------------------

struct LossCase {
    const char* name;
    bool service;
    const char* file; // the attachment is deleted after this file's product
    int product;
    bool refuse; // instead the link is cut and refuses every new connection
    QStringList after;
    QList<int> resultsAfter;
    QList<int> pausesAfter;
    QString error; // what the one ERROR line holds; empty: no ERROR line
};

void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.name;
}

const QList<LossCase> kLossCases = {
    // products 26 to 37 written, not committed: the batch's commit (at 50) finds the link gone
    {"InTheMiddleOfABatch", false, "1.xml", 37, false, {"300|600|600|300|CUT-300"}, {1}, {1500}, {}},
    // the next product's first statement finds it
    {"RightAfterACommit", false, "0.xml", 25, false, {"300|600|600|300|CUT-300"}, {1}, {1500}, {}},
    // the last batch of the file, 76 to 99, goes with the file's closing commit
    {"BeforeTheLastProduct", false, "2.xml", 99, false, {"300|600|600|300|CUT-300"}, {1}, {1500}, {}},
    {"AfterTheLastProduct", false, "2.xml", 100, false, {"300|600|600|300|CUT-300"}, {1}, {1500}, {}},
    // the products since the last commit cannot be written again: 126 to 150
    {"AndNoNewConnection",
     false,
     "1.xml",
     37,
     true,
     {"125|250|250|125|CUT-125"},
     {0},
     {1500},
     "Przerwano przetwarzanie pliku %1/1.xml : Utracono produkty niezapisane w bazie ERP: 25 - brak połączenia z "
     "bazą : %2"},
    // the service commits every statement: the one under way is written again
    {"ServiceInTheMiddleOfAFile", true, "1.xml", 37, false, {"300|600|600|300|CUT-300"}, {1}, {1500}, {}},
};

class ConnectionLossTest : public ProductImportRunTest, public ::testing::WithParamInterface<LossCase> {
protected:
    bool throughLink() const override { return GetParam().refuse; }
};

TEST_P(ConnectionLossTest, EveryProductIsWrittenOrTheLossIsReported)
{
    const LossCase& c = GetParam();
    catalogue(300, "10.00", "12.30", "5.00", "6.15");
    int deleted = -1;
    SetProductImportObserver([&](const QString& file, int productNo) {
        if (deleted >= 0 || file != QLatin1String(c.file) || productNo != c.product)
            return;
        if (!c.refuse) {
            deleted = deleteImportAttachment();
            return;
        }
        // a link that drops and does not come back
        erpLink.cut();
        erpLink.setRefusing(true);
        deleted = 1;
    });
    const QString prefix = c.service ? QStringLiteral("log") : QStringLiteral("exe_0_");
    const auto run = [&] { c.service ? service() : program(); };
    run();
    const QString all = log(prefix).join('\n');
    EXPECT_EQ(deleted, 1) << all.toStdString();
    EXPECT_EQ(erp(kRows), c.after) << all.toStdString();
    EXPECT_EQ(results(), c.resultsAfter) << all.toStdString();
    EXPECT_EQ(pauses, c.pausesAfter) << all.toStdString();
    const QStringList errors = log(prefix).filter("ERROR");
    if (c.error.isEmpty()) {
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        if (!c.service) {
            EXPECT_EQ(log().filter("Zaktualizowano 100 pozycji;").size(), 3) << all.toStdString();
        }
        return;
    }
    ASSERT_EQ(errors.size(), 1) << all.toStdString();
    const QString expected = c.error.arg(files.file("xml"), erpLink.host() + dir.path() + "/ERP.FDB");
    EXPECT_TRUE(errors[0].contains(expected)) << errors[0].toStdString() << "\n" << expected.toStdString();
    // the file's count line is not written for a file that lost products
    EXPECT_EQ(log().filter("Zaktualizowano 100 pozycji;").size(), 1) << all.toStdString();

    // with the link back, the next run writes everything
    erpLink.setRefusing(false);
    SetProductImportObserver({});
    run();
    EXPECT_EQ(erp(kRows), (QStringList{"300|600|600|300|CUT-300"}));
    EXPECT_EQ(results(), (QList<int>{0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Points, ConnectionLossTest, ::testing::ValuesIn(kLossCases),
                         [](const ::testing::TestParamInfo<LossCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------------

// Two products whose codes WIN1250 cannot hold, among plain ones, imported by the program and then
// by the service: each is refused with its line and writes nothing, the others are written, and
// a name's characters the ERP lacks become "?", while the RTF texts keep them.
TEST_F(ProductImportRunTest, ACodeTheErpCannotHoldRefusesItsProductAlone)
{
    const QStringList refused = {QStringLiteral("IDX-ПРИВЕТ"), QStringLiteral("IDX-ЗДРАВО")};
    const QStringList plain = {QStringLiteral("PLAIN-1"), QStringLiteral("PLAIN-2"), QStringLiteral("PLAIN-ŁÓDŹ")};
    QList<FakeProduct> list;
    for (const QString& indeks : {plain[0], refused[0], plain[2], refused[1], plain[1]}) {
        FakeProduct p;
        p.indeks = indeks;
        p.picture =
            picture(QStringLiteral("%1.png").arg(list.size()), testsupport::FakePicture("PNG", int(list.size())));
        p.languages = {FakeLanguage{"PL", QStringLiteral("Описание ") + indeks, QStringLiteral("Имя товара"),
                                    QStringLiteral("druga żółć"), "10.00", "12.30", "PLN"}};
        list << p;
    }
    testsupport::WriteCatalogue(platform, list);

    struct Run {
        const char* name;
        std::function<void()> run;
        QString prefix;
    };
    const Run runs[] = {{"program", [&] { program(); }, QStringLiteral("exe_0_")},
                        {"service", [&] { service(); }, QStringLiteral("log")}};
    QList<int> expectedResults;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        r.run();
        expectedResults << 1;
        const QString all = log(r.prefix).join('\n');
        // one line for each refused product, naming its code as served and the code page
        const QStringList errors = log(r.prefix).filter("ERROR");
        ASSERT_EQ(errors.size(), 2) << all.toStdString();
        for (qsizetype i = 0; i < refused.size(); ++i) {
            EXPECT_TRUE(errors[i].contains("\"" + refused[i] + "\"")) << errors[i].toStdString();
            EXPECT_TRUE(errors[i].contains("WIN1250")) << errors[i].toStdString();
        }
        EXPECT_EQ(results(), expectedResults) << all.toStdString();
        // neither a row of a refused product nor its picture's download
        for (const char* keys :
             {"SELECT INDEKS FROM KARTOTEKI_MAGAZYNOWE", "SELECT DISTINCT INDEKS FROM B2B_TEXT",
              "SELECT DISTINCT INDEKS FROM B2B_FOTO", "SELECT DISTINCT KARTOTEKA FROM CENY_SPRZEDAZY WHERE LP = 1"}) {
            QStringList got = erp(QLatin1String(keys));
            got.sort();
            EXPECT_EQ(got, plain) << keys;
        }
        EXPECT_EQ(server.requestCount("/img/1.png"), 0);
        EXPECT_EQ(server.requestCount("/img/3.png"), 0);
        // no substitution byte anywhere in a key, a name or a text
        for (const char* rows : {"SELECT * FROM KARTOTEKI_MAGAZYNOWE", "SELECT * FROM B2B_TEXT",
                                 "SELECT INDEKS, FORMAT FROM B2B_FOTO", "SELECT * FROM CENY_SPRZEDAZY"}) {
            const QString text = erp(QLatin1String(rows)).join('\n');
            EXPECT_FALSE(text.contains(QChar(0x1a))) << rows;
        }
        EXPECT_EQ(erp("SELECT DISTINCT NAZWA_1, NAZWA_2 FROM KARTOTEKI_MAGAZYNOWE"),
                  (QStringList{QStringLiteral("??? ??????|druga żółć")}));
        for (const QVariantList& row :
             testsupport::runSql(dir.connectionString("ERP.FDB"), "SELECT INDEKS, OPIS, NAZWA_1 FROM B2B_TEXT")) {
            EXPECT_EQ(PlainTextFromRtf(row[1].toString()), QStringLiteral("Описание ") + row[0].toString() + "\n");
            EXPECT_EQ(PlainTextFromRtf(row[2].toString()), QStringLiteral("Имя товара\n"));
        }
    }
}

// An index longer than the ERP's index columns (40 characters), among plain ones, imported by the
// program and then by the service: refused with one line before any of its rows or its picture,
// as a code the code page cannot hold is, and the run's result stays 1 as it does there. An index
// is taken in NFC: a decomposed accent is its composed twin, and counts as one character.
TEST_F(ProductImportRunTest, AnIndexLongerThanTheColumnRefusesItsProductAlone)
{
    const QString tooLong = QString(41, QLatin1Char('L'));
    const QString longest = QString(40, QLatin1Char('M'));
    const QString composed = QStringLiteral("KÓŁKO-1");
    const QString decomposed = QStringLiteral("KO\u0301ŁKO-1");
    // 40 characters composed, 41 decomposed
    const QString longestAccent = QStringLiteral("Ó") + QString(39, QLatin1Char('N'));
    const QString longestAccentDecomposed = QStringLiteral("O\u0301") + QString(39, QLatin1Char('N'));
    ASSERT_EQ(longestAccentDecomposed.size(), 41);
    QList<FakeProduct> list;
    for (const QString& indeks :
         {QStringLiteral("PLAIN-1"), tooLong, composed, longest, decomposed, longestAccentDecomposed}) {
        FakeProduct p;
        p.indeks = indeks;
        // the twins share their picture, so that either matching of picture rows finds one row
        const int seed = indeks == decomposed ? 2 : int(list.size());
        p.picture = picture(QStringLiteral("%1.png").arg(seed), testsupport::FakePicture("PNG", seed));
        list << p;
    }
    testsupport::WriteCatalogue(platform, list);
    QStringList written = {QStringLiteral("PLAIN-1"), composed, longest, longestAccent};
    written.sort();

    struct Run {
        const char* name;
        std::function<void()> run;
        QString prefix;
    };
    const Run runs[] = {{"program", [&] { program(); }, QStringLiteral("exe_0_")},
                        {"service", [&] { service(); }, QStringLiteral("log")}};
    QList<int> expectedResults;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        r.run();
        expectedResults << 1;
        const QString all = log(r.prefix).join('\n');
        const QStringList errors = log(r.prefix).filter("ERROR");
        ASSERT_EQ(errors.size(), 1) << all.toStdString();
        EXPECT_TRUE(errors[0].contains("Produkt nr 2 (indeks \"" + tooLong +
                                       "\") został pominięty: indeks jest dłuższy niż kolumna "
                                       "KARTOTEKI_MAGAZYNOWE.INDEKS bazy ERP (znaków: 41, mieści: 40)"))
            << errors[0].toStdString();
        EXPECT_TRUE(log(r.prefix).filter("Błąd synchronizacji").isEmpty()) << all.toStdString();
        EXPECT_EQ(results(), expectedResults) << all.toStdString();
        for (const char* keys :
             {"SELECT INDEKS FROM KARTOTEKI_MAGAZYNOWE", "SELECT DISTINCT INDEKS FROM B2B_TEXT",
              "SELECT DISTINCT INDEKS FROM B2B_FOTO", "SELECT DISTINCT KARTOTEKA FROM CENY_SPRZEDAZY WHERE LP = 1"}) {
            QStringList got = erp(QLatin1String(keys));
            got.sort();
            EXPECT_EQ(got, written) << keys;
        }
        EXPECT_EQ(server.requestCount("/img/1.png"), 0);
        EXPECT_EQ(erp("SELECT COUNT(*) FROM B2B_TEXT WHERE INDEKS = '" + composed + "'"), QStringList{"1"});
    }
}

// ---------------------------------------------------------------------------------------------

// Pictures of 11 MiB: the rows held for the batch's commit reach 32 MiB with the third product,
// which commits them before the batch has 25 products. The ERP attachment lost after the fifth
// product costs the two products since that commit, or nothing once it is opened again.
struct EarlyCommitCase {
    const char* name;
    bool lose;
    bool refuse; // the link refuses every new connection
    QStringList after;
    QList<int> results;
    QString error;
};

void PrintTo(const EarlyCommitCase& c, std::ostream* os)
{
    *os << c.name;
}

class EarlyCommitTest : public ProductImportRunTest, public ::testing::WithParamInterface<EarlyCommitCase> {
protected:
    bool throughLink() const override { return GetParam().refuse; }
};

TEST_P(EarlyCommitTest, LargePicturesAreCommittedByBytesAndStillWrittenAgain)
{
    const EarlyCommitCase& c = GetParam();
    const QByteArray big = testsupport::FakePicture("PNG", 1, 11 << 20);
    const QString url = picture(QStringLiteral("big.png"), big);
    QList<FakeProduct> list;
    for (int i = 1; i <= 5; ++i) {
        FakeProduct p;
        p.indeks = QStringLiteral("BIG-%1").arg(i);
        p.picture = url;
        list << p;
    }
    testsupport::WriteCatalogue(platform, list);
    QList<int> committed; // cards another connection sees after each product
    bool lost = false;
    SetProductImportObserver([&](const QString&, int productNo) {
        committed << testsupport::runSql(dir.connectionString("ERP.FDB"),
                                         "SELECT COUNT(*) FROM KARTOTEKI_MAGAZYNOWE")[0][0]
                         .toInt();
        if (!c.lose || productNo != 5)
            return;
        if (c.refuse) {
            erpLink.cut();
            erpLink.setRefusing(true);
            lost = true;
        } else {
            lost = deleteImportAttachment() == 1;
        }
    });
    program();
    const QString all = log().join('\n');
    EXPECT_EQ(lost, c.lose) << all.toStdString();
    EXPECT_EQ(committed, (QList<int>{0, 0, 3, 3, 3})) << all.toStdString();
    EXPECT_EQ(erp(kRows), c.after) << all.toStdString();
    EXPECT_EQ(results(), c.results) << all.toStdString();
    EXPECT_EQ(pauses, c.lose ? QList<int>{1500} : QList<int>{}) << all.toStdString();
    const QStringList errors = log().filter("ERROR");
    if (c.error.isEmpty()) {
        EXPECT_TRUE(errors.isEmpty()) << all.toStdString();
        EXPECT_EQ(erp("SELECT COUNT(*) FROM B2B_FOTO WHERE OCTET_LENGTH(FOTO) = " + QString::number(big.size())),
                  (QStringList{"5"}));
        return;
    }
    ASSERT_EQ(errors.size(), 1) << all.toStdString();
    const QString expected = c.error.arg(files.file("xml"), erpLink.host() + dir.path() + "/ERP.FDB");
    EXPECT_TRUE(errors[0].contains(expected)) << errors[0].toStdString() << "\n" << expected.toStdString();
}

const QList<EarlyCommitCase> kEarlyCommitCases = {
    {"NothingLost", false, false, {"5|5|5|5|BIG-5"}, {1}, {}},
    {"ConnectionLostAfterTheCommit", true, false, {"5|5|5|5|BIG-5"}, {1}, {}},
    {"AndNoNewConnection",
     true,
     true,
     {"3|3|3|3|BIG-3"},
     {0},
     "Przerwano przetwarzanie pliku %1/0.xml : Utracono produkty niezapisane w bazie ERP: 2 - brak połączenia z "
     "bazą : %2"},
};

INSTANTIATE_TEST_SUITE_P(Points, EarlyCommitTest, ::testing::ValuesIn(kEarlyCommitCases),
                         [](const ::testing::TestParamInfo<EarlyCommitCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------------

// A picture server that takes the connection and never answers, 30 products, each silent picture
// costing the stall limit (one second here, a minute by default): after three of them no picture
// is asked for, every product is written without its picture, one ERROR line counts them and the
// run records 0, so that it is repeated. The program and the service alike.
class SilentPictureServerTest : public ProductImportRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SilentPictureServerTest, ThreeSilentPicturesEndThePicturesOfTheRun)
{
    const bool asService = GetParam();
    options << qMakePair(QStringLiteral("B2B2ERP_LOW_SPEED_TIME"), QStringLiteral("1"));
    testsupport::writeSettings(dir.path(), dir.path(), options, dir.path());
    SetAppSettingsFile(dir.path() + QStringLiteral("/settings.xml"));
    catalogue(30, "10.00", "12.30", "5.00", "6.15");
    server.setRule("/img/", {.delayMs = 3600000});
    asService ? service() : program();
    const QString prefix = asService ? QStringLiteral("log") : QStringLiteral("exe_0_");
    const QString all = log(prefix).join('\n');
    EXPECT_EQ(erp(kRows), (QStringList{"30|60|60|0|CUT-030"})) << all.toStdString();
    EXPECT_EQ(server.requestCount("/img/"), 3);
    const QStringList errors = log(prefix).filter("ERROR");
    ASSERT_EQ(errors.size(), 1) << all.toStdString();
    EXPECT_TRUE(errors[0].contains("Serwer zdjęć nie odpowiedział na 3 kolejne żądania")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("produktów zapisanych bez zdjęcia: 30")) << errors[0].toStdString();
    EXPECT_EQ(results(), (QList<int>{0})) << all.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Runs, SilentPictureServerTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& p) {
    return std::string(p.param ? "Service" : "Program");
});

// A part the platform sends compressed is decoded and imported like any other.
TEST_F(ProductImportRunTest, ACompressedPartIsImported)
{
    catalogue(150, "10.00", "12.30", "5.00", "6.15");
    QFile part(platform + QStringLiteral("/export/part_1.xml"));
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    server.setRule("/export/part_1.xml", {.body = part.readAll(), .encoding = "gzip"});
    program();
    const QString all = log().join('\n');
    EXPECT_EQ(erp(kRows), (QStringList{"150|300|300|150|CUT-150"})) << all.toStdString();
    EXPECT_TRUE(log().filter("ERROR").isEmpty()) << all.toStdString();
    EXPECT_EQ(results(), (QList<int>{1})) << all.toStdString();
}

} // namespace
