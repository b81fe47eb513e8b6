// The real DurazovaSynSrv against the Firebird server on 127.0.0.1: it runs today's due pairs by
// itself, makes the scheduled task of a scheduled-task row, and ends on SIGTERM.
#include "common/MiscTools.h"
#include "common/SettingsXml.h"
#include "common/XMLConf.h"
#include "db/Firebird.h"
#include "db/Timestamp.h"
#include "engine/base/SyncLock.h"
#include "platform/SystemdUnits.h"
#include "support/FakeB2BServer.h"
#include "support/FakeSystemctl.h"
#include "support/Programs.h"
#include "support/TcpProxy.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpServer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace {

struct ServiceInstall {
    testsupport::ServerDir dir;
    testsupport::TempDir units;
    QString exe;

    ServiceInstall()
    {
        for (const auto& [file, fixture] :
             {std::pair{"USERS.GDB", ""}, std::pair{"ERP.FDB", "erp.sql"}, std::pair{"B2B.FDB", "b2b.sql"},
              std::pair{"SRC.FDB", "b2b.sql,b2b_tables.sql"}, std::pair{"DEST.FDB", "b2b.sql,b2b_tables.sql"}}) {
            const QString path = dir.path() + QLatin1Char('/') + QLatin1String(file);
            if (QLatin1String(file) == QLatin1String("USERS.GDB"))
                testsupport::makeUsersDatabase(path);
            else
                testsupport::makeDatabase(path, QString::fromLatin1(fixture));
            QFile::setPermissions(path, QFileDevice::Permissions(0x6666)); // the server's user opens it
        }
        exe = testsupport::installProgram(dir.path(), QStringLiteral("DurazovaSynSrv"));
        const QString pw = testsupport::adminPassword();
        testsupport::writeSettings(dir.path(), dir.path(),
                                   {{"ERP2B2B_ERP_HOST", "localhost:"},
                                    {"ERP2B2B_ERP_DB", dir.path() + "/ERP.FDB"},
                                    {"ERP2B2B_ERP_USER", testsupport::adminUser()},
                                    {"ERP2B2B_ERP_PASS", pw},
                                    {"ERP2B2B_B2B_HOST", "localhost:"},
                                    {"ERP2B2B_B2B_DB", dir.path() + "/B2B.FDB"},
                                    {"ERP2B2B_B2B_USER", testsupport::adminUser()},
                                    {"ERP2B2B_B2B_PASS", pw},
                                    {"B2B2B2B_SRC_HOST", "localhost:"},
                                    {"B2B2B2B_SRC_DB", dir.path() + "/SRC.FDB"},
                                    {"B2B2B2B_SRC_USER", testsupport::adminUser()},
                                    {"B2B2B2B_SRC_PASS", pw},
                                    {"B2B2B2B_DEST_HOST", "localhost:"},
                                    {"B2B2B2B_DEST_DB", dir.path() + "/DEST.FDB"},
                                    {"B2B2B2B_DEST_USER", testsupport::adminUser()},
                                    {"B2B2B2B_DEST_PASS", pw},
                                    {"PDF_DAY", "7"},
                                    {"FAPDF", "1"},
                                    {"BB_KM", "1"},
                                    {"BB_FULL", "5"}});
        TXMLConfig cfg(dir.path() + "/settings.xml", "CONFIG");
        cfg.SetValue("Tarnivex\\SYN_SERVICE\\START_DELAY", 0);
        cfg.SetValue("Tarnivex\\SYN_SERVICE\\INTERVAL", 1);
        cfg.SetValue("Tarnivex\\SYN_SERVICE\\UNIT_FOLDER", units.path());
        cfg.Save();
    }

    QVariant users(const QString& sql, const QVariantMap& params = {}) { return query("USERS.GDB", sql, params); }

    QVariant query(const QString& file, const QString& sql, const QVariantMap& params = {})
    {
        const QList<QVariantList> rows = testsupport::runSql(dir.connectionString(file), sql, params);
        return rows.isEmpty() || rows[0].isEmpty() ? QVariant() : rows[0][0];
    }

    // the position of a daily task due since midnight
    int addDueTask(int status, int typ)
    {
        const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
        const int key =
            users("insert into SYN_HARMONOGRAM (KLUCZ, CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, STATUS, "
                  "TYP, CZAS_ZMIANY) values (-1, :S, 0, 1, 'admin', :ST, :T, :S) returning KLUCZ",
                  {{"S", midnight}, {"ST", status}, {"T", typ}})
                .toInt();
        return users("insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, :Z, 1337) returning "
                     "KLUCZ",
                     {{"Z", key}})
            .toInt();
    }

    // results of the run rows of a position
    QList<int> results(int position)
    {
        db::Attachment att;
        att.connect(dir.connectionString("USERS.GDB"), testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att, true);
        db::Query q(tr, "select STATUS_WYKONANIA from SYN_HARMONOGRAM_LOGI where ID_ZADANIA = :P order by KLUCZ");
        q.setParam("P", position);
        q.execute();
        QList<int> out;
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }

    // a daily task from its first start, given as the row keeps it (a wall time), of type typ
    int addDaily(const QDate& from, const QTime& at, int typ = 2)
    {
        const QVariant start =
            QVariant::fromValue(db::Timestamp::of(from, db::Time::of(at.hour(), at.minute(), at.second())));
        const int key =
            users("insert into SYN_HARMONOGRAM (KLUCZ, CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, STATUS, "
                  "TYP, CZAS_ZMIANY) values (-1, :S, 0, 1, 'admin', 0, :T, :S) returning KLUCZ",
                  {{"S", start}, {"T", typ}})
                .toInt();
        return users("insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, :Z, 1337) returning "
                     "KLUCZ",
                     {{"Z", key}})
            .toInt();
    }

    // when each run of a position began, as its run rows say ("yyyy-MM-dd HH:mm:ss")
    QStringList started(int position)
    {
        QStringList out;
        for (const QVariantList& row :
             testsupport::runSql(dir.connectionString("USERS.GDB"),
                                 "select ROZPOCZECIE_ZADANIA from SYN_HARMONOGRAM_LOGI where ID_ZADANIA = :P order by "
                                 "KLUCZ",
                                 {{"P", position}}))
            out << row.value(0).value<db::Timestamp>().toString().left(19);
        return out;
    }

    QString logFile(const QDate& day = QDate::currentDate()) const
    {
        return dir.path() + QStringLiteral("/synlog%1.txt").arg(day.toString("yyyyMMdd"));
    }

    QStringList log(const QDate& day = QDate::currentDate()) const
    {
        QFile f(logFile(day));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& l : QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts))
            lines << l.mid(20);
        return lines;
    }
};

// Runs the event loop until done() holds, looking again whenever the service writes a file.
bool waitFor(const std::function<bool()>& done, const QStringList& folders, const QString& logFile, int timeoutMs)
{
    QEventLoop loop;
    QFileSystemWatcher watcher(folders);
    auto check = [&] {
        if (QFile::exists(logFile) && !watcher.files().contains(logFile))
            watcher.addPath(logFile);
        if (done())
            loop.quit();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, check);
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, check);
    // a change made between two looks raises no event: look now and then as well
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, &loop, check);
    again.start(250);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check();
    if (!done())
        loop.exec();
    return done();
}

// Stops the service while its stop must be cut short: it ends normally, its day log closing with
// the ERROR line that says what was cut and the service's last line.
void expectCutStop(QProcess& service, const QStringList& log, const QString& errorLine)
{
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0) << service.readAllStandardError().toStdString();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{errorLine, "Zamknięcie usługi DurazovaB2BSrvSync;;"}))
        << log.join('\n').toStdString();
}

class ServiceEndToEndTest : public ::testing::Test {
protected:
    // the file watcher needs an event loop
    int argc = 1;
    char program[14] = "tests_service";
    char* argv[2] = {program, nullptr};
    QCoreApplication app{argc, argv};
    testsupport::FakeSystemctl systemctl;
    ServiceInstall in;

    // Starts the service, waits until done() holds (a minute at most), ends it with SIGTERM and
    // checks that it ended cleanly; whether done() came true.
    bool runServiceUntil(const std::function<bool()>& done, const QStringList& folders)
    {
        QProcess service;
        service.start(in.exe, {});
        EXPECT_TRUE(service.waitForStarted());
        const bool reached = waitFor(done, folders, in.logFile(), 60000);
        service.terminate();
        EXPECT_TRUE(service.waitForFinished(60000));
        EXPECT_TRUE(reached) << in.log().join('\n').toStdString();
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(service.exitCode(), 0) << service.readAllStandardError().toStdString();
        return reached;
    }
};

} // namespace

TEST_F(ServiceEndToEndTest, RunsTheDuePairsAndStopsOnSigterm)
{
    in.query("ERP.FDB",
             "insert into DOKUMENT_BLOB_FORMAT (DOKUMENT_TYP, DOKUMENT_KLUCZ, DATA_DOKUMENTU, DOKUMENT_NUMER, "
             "PDF, JPK_XML) values ('FA', 1, current_date, 'FV/1', 'pdf', 'xml')");
    in.query("SRC.FDB", "insert into KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) values ('A', 'karta A')");
    const int inProcess = in.addDueTask(0, 2);
    const int scheduled = in.addDueTask(10, 5);
    const int copy = in.addDueTask(0, 4);

    runServiceUntil(
        [&] {
            return !in.results(inProcess).isEmpty() && in.results(scheduled) == QList<int>{1} &&
                   !in.results(copy).isEmpty();
        },
        {in.dir.path(), in.units.path()});

    // the scheduled-task row: one timer and service unit pair starting Velmisync with the row's bits
    const QStringList timers = QDir(in.units.path()).entryList({"*.timer"});
    ASSERT_EQ(timers.size(), 1);
    const QString timer = in.units.file(timers.first());
    const QString name = platform::UnitFileValue(timer, "X-TaskName");
    EXPECT_TRUE(name.startsWith("Durazova.SYN 1337 ")) << name.toStdString();
    EXPECT_EQ(platform::UnitFileValue(in.units.file(platform::SystemdEscape(name) + ".service"), "ExecStart"),
              QStringLiteral("\"%1/Velmisync\" \"--typ\" \"5\"").arg(in.dir.path()));
    EXPECT_TRUE(systemctl.calls().contains("enable --now " + platform::SystemdEscape(name) + ".timer"));
    EXPECT_EQ(in.users("select count(*) from SYN_WINTASK where NAZWA = :N and KOMPUTER = :K",
                       {{"N", name}, {"K", GetComputerNetName()}})
                  .toInt(),
              1);

    const QStringList log = in.log();
    ASSERT_GE(log.size(), 6);
    EXPECT_EQ(log.mid(0, 5), (QStringList{"Uruchomienie procesu;;", " Application.Initialize;;;",
                                          "Uruchomienie usługi DurazovaB2BSrvSync;;",
                                          "Konfiguracja: " + in.dir.path() + "/settings.xml;;",
                                          "Baza danych: " + in.dir.connectionString("USERS.GDB") + ";;"}));
    const qsizetype direction = log.indexOf("Przygotowanie do wysłania danych w modelu ERP-2-B2B;;");
    ASSERT_GE(direction, 0);
    EXPECT_EQ(log.mid(direction + 1, 4),
              (QStringList{"Łączenie z bazą : " + in.dir.connectionString("ERP.FDB") + ";;", "Baza połączona;;",
                           "Łączenie z bazą : " + in.dir.connectionString("B2B.FDB") + ";;", "Baza połączona;;"}));
    EXPECT_EQ(log.last(), QStringLiteral("Zamknięcie usługi DurazovaB2BSrvSync;;"));

    // the service's own variants ran: the document per format, the card with the service's mark
    EXPECT_EQ(in.results(inProcess).value(0), 1);
    EXPECT_TRUE(log.contains("Zapis obrazu dokumentu w formacie : PDF : FV/1;;")) << log.join('\n').toStdString();
    EXPECT_EQ(in.query("B2B.FDB", "select PDF from DOKUMENT_BLOB_FORMAT where JPK_XML is null").toByteArray(),
              QByteArray("pdf"));
    EXPECT_EQ(in.results(copy).value(0), 1);
    EXPECT_TRUE(log.contains("[1/1] Synchronizuje A;;")) << log.join('\n').toStdString();
    EXPECT_EQ(in.query("DEST.FDB", "select DURAZOVA_SYN from KARTOTEKI_MAGAZYNOWE where INDEKS = 'A'").toInt(), 1);
}

TEST_F(ServiceEndToEndTest, ImportsTheOfferOfABitOnePairByItself)
{
    const QString platform = in.dir.path() + QStringLiteral("/platform");
    ASSERT_TRUE(QDir().mkpath(platform + QStringLiteral("/img")));
    testsupport::FakeB2BServer server(platform);
    const QString erp = in.dir.path() + QStringLiteral("/ERPI.FDB");
    testsupport::makeDatabase(erp, QStringLiteral("erp.sql,erp_products.sql"));
    QFile::setPermissions(erp, QFileDevice::Permissions(0x6666));
    {
        TXMLConfig cfg(in.dir.path() + "/settings.xml", "CONFIG");
        const QList<std::pair<const char*, QString>> options = {
            {"B2B2ERP_B2B_HOST", server.host()},
            {"B2B2ERP_B2B_USER", "b2b"},
            {"B2B2ERP_B2B_PASS", "secret"},
            {"B2B2ERP_XML_FILES", in.dir.path() + "/xml"},
            {"B2B2ERP_HOST_ERP", "localhost:"},
            {"B2B2ERP_ERP_DB", erp},
            {"B2B2ERP_ERP_USER", testsupport::adminUser()},
            {"B2B2ERP_ERP_PASS", testsupport::adminPassword()},
            {"LANGUAGES", "8 "},
            {"SYNC_KM", "1"},
        };
        for (const auto& [key, value] : options)
            cfg.SetValue(QStringLiteral("Tarnivex\\SYN_SERVICE\\REST\\") + QLatin1String(key), value);
        cfg.Save();
    }
    QList<testsupport::FakeProduct> products;
    for (int i = 1; i <= 3; ++i) {
        testsupport::FakeProduct p;
        p.indeks = QStringLiteral("S-%1").arg(i);
        p.unit = QStringLiteral("kg");
        p.languages = {
            testsupport::FakeLanguage{"PL", QStringLiteral("opis"), "nazwa", "druga", "10.5", "12.92", "PLN"}};
        products << p;
    }
    testsupport::WriteCatalogue(platform, products);
    const int import = in.addDueTask(0, 1);

    runServiceUntil([&] { return !in.results(import).isEmpty(); }, {in.dir.path()});
    EXPECT_EQ(in.results(import).value(0), 1) << in.log().join('\n').toStdString();
    EXPECT_TRUE(in.log().contains(QStringLiteral("Liczba produktów do parsowania: 3, do pobrania w 1 czesciach;;")))
        << in.log().join('\n').toStdString();
    EXPECT_EQ(in.query("ERPI.FDB", "select count(*) from KARTOTEKI_MAGAZYNOWE where INDEKS starting with 'S-'").toInt(),
              3);
    EXPECT_EQ(in.query("ERPI.FDB", "select count(*) from B2B_TEXT").toInt(), 3);
}

TEST_F(ServiceEndToEndTest, SighupMidTaskLetsTheTaskFinishAndEndsTheService)
{
    in.query("ERP.FDB",
             "insert into DOKUMENT_BLOB_FORMAT (DOKUMENT_TYP, DOKUMENT_KLUCZ, DATA_DOKUMENTU, DOKUMENT_NUMER, "
             "PDF) values ('FA', 1, current_date, 'FV/1', 'pdf')");
    const int pair = in.addDueTask(0, 2);
    // another run holds the ERP-2-B2B lock of B2B.FDB: the service's pair waits for it, under way
    SetAppSettingsFile(in.dir.path() + "/settings.xml");
    auto target = std::make_unique<TDatabaseRole>(QStringLiteral("other b2b"));
    auto users = std::make_unique<TDatabaseRole>(QStringLiteral("other users"));
    target->Database().connect(in.dir.connectionString("B2B.FDB"), testsupport::adminUser(),
                               testsupport::adminPassword());
    users->Database().connect(in.dir.connectionString("USERS.GDB"), testsupport::adminUser(),
                              testsupport::adminPassword());
    auto held = std::make_unique<TSyncLock>(QStringLiteral("ERP-2-B2B"), *target, *users);

    QProcess service;
    service.start(in.exe, {});
    ASSERT_TRUE(service.waitForStarted());
    const bool waiting = waitFor(
        [&] {
            return !in.log().filter("Oczekiwanie na zakończenie synchronizacji ERP-2-B2B").isEmpty() ||
                   service.state() == QProcess::NotRunning;
        },
        {in.dir.path()}, in.logFile(), 60000);
    ASSERT_TRUE(waiting) << in.log().join('\n').toStdString();
    ASSERT_EQ(service.state(), QProcess::Running) << service.readAllStandardError().toStdString();
    // the terminal it runs in is closed
    ASSERT_EQ(::kill(pid_t(service.processId()), SIGHUP), 0);
    held.reset();
    ASSERT_TRUE(service.waitForFinished(120000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0) << service.readAllStandardError().toStdString();

    // the task was carried out to its end: copied, stamped, and its result row written
    EXPECT_EQ(in.results(pair), QList<int>{1}) << in.log().join('\n').toStdString();
    EXPECT_EQ(in.query("B2B.FDB", "select count(*) from DOKUMENT_BLOB_FORMAT").toInt(), 1);
    EXPECT_EQ(
        in.query("ERP.FDB", "select count(*) from DOKUMENT_BLOB_FORMAT where DATA_ZAPISU_B2B is not null").toInt(), 1);
    EXPECT_EQ(in.log().value(in.log().size() - 1), QStringLiteral("Zamknięcie usługi DurazovaB2BSrvSync;;"));
}

// A monthly row of 2,000,000,000 months beside a normal task: the normal task runs, the huge one
// is not due, and the service ends at SIGTERM.
TEST_F(ServiceEndToEndTest, AHugeCycleLetsTheTaskBesideItRun)
{
    const int huge = in.users("insert into SYN_HARMONOGRAM (KLUCZ, CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, "
                              "STATUS, TYP, CZAS_ZMIANY) values (-1, dateadd(-1 day to current_date), 2, 2000000000, "
                              "'admin', 0, 2, current_timestamp) returning KLUCZ")
                         .toInt();
    const int hugePosition =
        in.users("insert into SYN_HARMONOGRAM_POZYCJE (KLUCZ, ZADANIE, PODATNIK) values (-1, :Z, 1337) returning KLUCZ",
                 {{"Z", huge}})
            .toInt();
    const int normal = in.addDueTask(0, 2);
    runServiceUntil([&] { return !in.results(normal).isEmpty(); }, {in.dir.path()});
    EXPECT_EQ(in.results(normal), QList<int>{1}) << in.log().join('\n').toStdString();
    EXPECT_TRUE(in.results(hugePosition).isEmpty());
    EXPECT_EQ(in.log().value(in.log().size() - 1), QStringLiteral("Zamknięcie usługi DurazovaB2BSrvSync;;"));
}

// Without its user database the service says so once, with the server's reason, however many
// ticks it stays away, and once when it is back.
TEST_F(ServiceEndToEndTest, AMissingUserDatabaseIsOneErrorLineAndOneLineWhenBack)
{
    const QString users = in.dir.path() + "/USERS.GDB";
    ASSERT_TRUE(QFile::rename(users, users + ".aside"));
    const QString back = QStringLiteral("Połączenie z bazą USERS przywrócone - harmonogram wznowiony;;");
    bool returned = false;
    runServiceUntil(
        [&] {
            if (!returned && in.log().count("Baza danych: " + in.dir.connectionString("USERS.GDB") + ";;") >= 4)
                returned = QFile::rename(users + ".aside", users);
            return in.log().contains(back);
        },
        {in.dir.path()});
    const QStringList log = in.log();
    QFile f(in.logFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text.count(";ERROR;"), 1) << text.toStdString();
    // the server's own words follow the database's label
    EXPECT_TRUE(text.contains(QRegularExpression(
        ";ERROR;Brak połączenia z bazą USERS - harmonogram wstrzymany: Błąd bazy USERS : \r\n[^\r\n;]+")))
        << text.toStdString();
    EXPECT_EQ(log.count(back), 1);
    EXPECT_TRUE(log.filter("TRACE").isEmpty()) << log.join('\n').toStdString();
}

// A tick held up for longer than the stop may wait (here by another run's lock that is never let
// go) does not hold up SIGTERM: the process ends with the reason in the day log, the pair unrecorded.
TEST_F(ServiceEndToEndTest, SigtermIsAnsweredWhileATickIsHeldUp)
{
    const int pair = in.addDueTask(0, 2);
    SetAppSettingsFile(in.dir.path() + "/settings.xml");
    auto target = std::make_unique<TDatabaseRole>(QStringLiteral("other b2b"));
    auto users = std::make_unique<TDatabaseRole>(QStringLiteral("other users"));
    target->Database().connect(in.dir.connectionString("B2B.FDB"), testsupport::adminUser(),
                               testsupport::adminPassword());
    users->Database().connect(in.dir.connectionString("USERS.GDB"), testsupport::adminUser(),
                              testsupport::adminPassword());
    auto held = std::make_unique<TSyncLock>(QStringLiteral("ERP-2-B2B"), *target, *users);

    QProcess service;
    service.start(in.exe, {});
    ASSERT_TRUE(service.waitForStarted());
    const bool waiting = waitFor(
        [&] {
            return !in.log().filter("Oczekiwanie na zakończenie synchronizacji ERP-2-B2B").isEmpty() ||
                   service.state() == QProcess::NotRunning;
        },
        {in.dir.path()}, in.logFile(), 60000);
    ASSERT_TRUE(waiting) << in.log().join('\n').toStdString();
    ASSERT_EQ(service.state(), QProcess::Running) << service.readAllStandardError().toStdString();
    service.terminate();
    // the lock would keep the tick waiting for a minute: the stop ends the process first
    ASSERT_TRUE(service.waitForFinished(120000));
    expectCutStop(service, in.log(),
                  "ERROR;Zatrzymanie usługi - zadanie w toku nie zakończyło się w ciągu 10 s i zostało przerwane;");
    EXPECT_TRUE(in.results(pair).isEmpty());
}

// A stop cut short while the tick only waits on its user database's connect says so, not that a
// task was under way.
TEST_F(ServiceEndToEndTest, ACutStopSaysWhatWasUnderWay)
{
    // a server that takes the link and never answers
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    {
        TXMLConfig cfg(in.dir.path() + "/settings.xml", "CONFIG");
        cfg.SetValue("Tarnivex\\Durazova\\HostName", QStringLiteral("127.0.0.1/%1").arg(silent.serverPort()));
        cfg.Save();
    }
    QProcess service;
    service.start(in.exe, {});
    ASSERT_TRUE(service.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return !in.log().filter("Łączenie z bazą : 127.0.0.1/").isEmpty(); }, {in.dir.path()},
                        in.logFile(), 60000))
        << in.log().join('\n').toStdString();
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(120000));
    expectCutStop(service, in.log(),
                  "ERROR;Zatrzymanie usługi - łączenie z bazą USERS nie zakończyło się w ciągu 10 s i zostało "
                  "przerwane (żadne zadanie nie było w toku);");
}

namespace {

// The service on a clock the test sets, in a time zone with daylight saving time.
class ServiceClockEndToEndTest : public ServiceEndToEndTest {
protected:
    QString clockFile = in.dir.path() + QStringLiteral("/clock.txt");
    QString exe = testsupport::installProgram(in.dir.path(), QStringLiteral("syn-service-fake-clock"));

    // the service's present moment from now on (ISO 8601 with its offset)
    void setClock(const char* moment) { setClock(clockFile, moment); }
    void setClock(const QString& file, const QString& moment)
    {
        QSaveFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(moment.toLatin1());
        ASSERT_TRUE(f.commit());
    }

    // the service on the clock of the file given (clockFile when none)
    void start(QProcess& service, const QString& clock = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TZ", "Europe/Warsaw");
        env.insert("SYN_FAKE_CLOCK", clock.isEmpty() ? clockFile : clock);
        service.setProcessEnvironment(env);
        service.start(exe, {});
        ASSERT_TRUE(service.waitForStarted());
    }

    void stop(QProcess& service)
    {
        service.terminate();
        ASSERT_TRUE(service.waitForFinished(60000));
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(service.exitCode(), 0) << service.readAllStandardError().toStdString();
    }

    // waits (a minute at most) until done() holds; the day logs of the days given if it does not
    void until(const std::function<bool()>& done, const QList<QDate>& days)
    {
        const bool reached = waitFor(done, {in.dir.path()}, in.logFile(days.last()), 60000);
        QStringList log;
        for (const QDate& d : days)
            log << in.log(d);
        ASSERT_TRUE(reached) << log.join('\n').toStdString();
    }
};

} // namespace

// 02:30 does not exist on 29 March 2026 in Warsaw: a daily row at 02:30, started before that day
// or on it, runs once that day at 03:00, the first moment after, and at 02:30 the next day.
TEST_F(ServiceClockEndToEndTest, ADailyRowInTheSpringGapRunsAtItsEnd)
{
    const QDate gapDay(2026, 3, 29), nextDay(2026, 3, 30);
    const int before = in.addDaily(QDate(2026, 3, 1), QTime(2, 30));
    const int inGap = in.addDaily(gapDay, QTime(2, 30));
    // the first walk of each day runs it: the 02:30 rows were not due at that walk
    const int marker = in.addDaily(QDate(2026, 3, 1), QTime(1, 0));

    setClock("2026-03-29T01:59:30+01:00");
    QProcess service;
    start(service);
    until([&] { return in.started(marker).size() == 1; }, {gapDay});
    EXPECT_TRUE(in.started(before).isEmpty());
    EXPECT_TRUE(in.started(inGap).isEmpty());

    setClock("2026-03-29T03:00:00+02:00");
    until([&] { return in.started(before).size() == 1 && in.started(inGap).size() == 1; }, {gapDay});

    setClock("2026-03-30T02:29:00+02:00");
    until([&] { return in.started(marker).size() == 2; }, {gapDay, nextDay});
    EXPECT_EQ(in.started(before).size(), 1);
    EXPECT_EQ(in.started(inGap).size(), 1);

    setClock("2026-03-30T02:30:00+02:00");
    until([&] { return in.started(before).size() == 2 && in.started(inGap).size() == 2; }, {gapDay, nextDay});
    stop(service);

    for (const int position : {before, inGap})
        EXPECT_EQ(in.started(position), (QStringList{"2026-03-29 03:00:00", "2026-03-30 02:30:00"}));
    EXPECT_EQ(in.results(before), (QList<int>{1, 1}));
    const QStringList log = in.log(gapDay);
    EXPECT_TRUE(log.filter("ERROR").isEmpty()) << log.join('\n').toStdString();
}

// 02:30 comes twice on 25 October 2026 in Warsaw: the daily row runs the first time, and not the
// second, also when a service started during the second reads the day's runs afresh.
TEST_F(ServiceClockEndToEndTest, ADailyRowInTheAutumnRepeatRunsOnce)
{
    const QDate day(2026, 10, 25);
    const int daily = in.addDaily(QDate(2026, 10, 1), QTime(2, 30));
    const int marker = in.addDaily(QDate(2026, 10, 1), QTime(2, 40));

    setClock("2026-10-25T02:30:00+02:00");
    QProcess first;
    start(first);
    until([&] { return in.started(daily).size() == 1; }, {day});
    EXPECT_TRUE(in.started(marker).isEmpty());
    stop(first);

    // the second 02:45: the marker (02:40, the first time) is due, the 02:30 row is done
    setClock("2026-10-25T02:45:00+01:00");
    QProcess second;
    start(second);
    until([&] { return in.started(marker).size() == 1; }, {day});
    stop(second);

    EXPECT_EQ(in.started(daily), QStringList{"2026-10-25 02:30:00"});
    EXPECT_EQ(in.started(marker), QStringList{"2026-10-25 02:45:00"});
}

// A daily run that starts before midnight and ends after it is the day's it began on: the next
// day's run comes at its time too.
TEST_F(ServiceClockEndToEndTest, ARunAcrossMidnightLeavesTheNextDaysRun)
{
    const QDate day(2026, 5, 10), nextDay(2026, 5, 11);
    const int daily = in.addDaily(QDate(2026, 5, 1), QTime(23, 59, 40));
    // another run holds the ERP-2-B2B lock of B2B.FDB: the pair's run waits for it across midnight
    SetAppSettingsFile(in.dir.path() + "/settings.xml");
    auto target = std::make_unique<TDatabaseRole>(QStringLiteral("other b2b"));
    auto users = std::make_unique<TDatabaseRole>(QStringLiteral("other users"));
    target->Database().connect(in.dir.connectionString("B2B.FDB"), testsupport::adminUser(),
                               testsupport::adminPassword());
    users->Database().connect(in.dir.connectionString("USERS.GDB"), testsupport::adminUser(),
                              testsupport::adminPassword());
    auto held = std::make_unique<TSyncLock>(QStringLiteral("ERP-2-B2B"), *target, *users);

    setClock("2026-05-10T23:59:40+02:00");
    QProcess service;
    start(service);
    until([&] { return !in.log(day).filter("Oczekiwanie na zakończenie synchronizacji ERP-2-B2B").isEmpty(); }, {day});
    setClock("2026-05-11T00:00:22+02:00");
    held.reset();
    until([&] { return in.started(daily).size() == 1; }, {day, nextDay});
    EXPECT_EQ(in.started(daily), QStringList{"2026-05-10 23:59:40"});

    setClock("2026-05-11T23:59:41+02:00");
    until([&] { return in.started(daily).size() == 2; }, {day, nextDay});
    stop(service);
    EXPECT_EQ(in.started(daily), (QStringList{"2026-05-10 23:59:40", "2026-05-11 23:59:41"}));
    EXPECT_EQ(in.results(daily), (QList<int>{1, 1}));
}

// A slow daily pair that runs across midnight and a daily pair due before midnight behind it, over
// three days: each runs every day, once for its day; the one behind runs right after the slow one,
// its row dated when it began, and again at its time the next day.
TEST_F(ServiceClockEndToEndTest, APairBehindASlowOneAcrossMidnightRunsEveryDay)
{
    const int slow = in.addDaily(QDate(2026, 5, 1), QTime(23, 59, 50), 2);
    const int behind = in.addDaily(QDate(2026, 5, 1), QTime(23, 59, 55), 4);
    // another run holds the ERP-2-B2B lock of B2B.FDB: the slow pair waits for it across midnight
    SetAppSettingsFile(in.dir.path() + "/settings.xml");
    auto target = std::make_unique<TDatabaseRole>(QStringLiteral("other b2b"));
    auto users = std::make_unique<TDatabaseRole>(QStringLiteral("other users"));
    target->Database().connect(in.dir.connectionString("B2B.FDB"), testsupport::adminUser(),
                               testsupport::adminPassword());
    users->Database().connect(in.dir.connectionString("USERS.GDB"), testsupport::adminUser(),
                              testsupport::adminPassword());
    const QDate first(2026, 5, 10);
    QProcess service;
    for (int day = 0; day < 3; ++day) {
        const QDate d = first.addDays(day);
        auto held = std::make_unique<TSyncLock>(QStringLiteral("ERP-2-B2B"), *target, *users);
        setClock(clockFile, d.toString("yyyy-MM-dd") + "T23:59:50+02:00");
        if (day == 0)
            start(service);
        until([&] { return !in.log(d).filter("Oczekiwanie na zakończenie synchronizacji ERP-2-B2B").isEmpty(); }, {d});
        setClock(clockFile, d.addDays(1).toString("yyyy-MM-dd") + "T00:00:20+02:00");
        held.reset();
        until([&] { return in.started(behind).size() == day + 1; }, {d, d.addDays(1)});
    }
    stop(service);

    EXPECT_EQ(in.started(slow), (QStringList{"2026-05-10 23:59:50", "2026-05-11 23:59:50", "2026-05-12 23:59:50"}));
    EXPECT_EQ(in.started(behind), (QStringList{"2026-05-11 00:00:20", "2026-05-12 00:00:20", "2026-05-13 00:00:20"}));
    for (const int position : {slow, behind})
        EXPECT_EQ(in.results(position), (QList<int>{1, 1, 1}));
    for (int day = 0; day <= 3; ++day) {
        const QStringList log = in.log(first.addDays(day));
        EXPECT_TRUE(log.filter("ERROR").isEmpty()) << log.join('\n').toStdString();
    }
}

// Two services on one user database, each on a clock of its own: the holder ends while a pair is due
// on the other's clock, and the other, taking the schedule over, reads the day's list and runs the
// pair in the same tick, on a connection of its own and without an ERROR line.
TEST_F(ServiceClockEndToEndTest, AServiceTakingTheScheduleOverRunsTheDuePairAtOnce)
{
    const int pair = in.addDaily(QDate(2026, 5, 1), QTime(8, 0));
    const QString clocks[] = {in.dir.path() + "/clock1.txt", in.dir.path() + "/clock2.txt"};
    for (const QString& c : clocks)
        setClock(c, "2026-05-10T07:59:00+02:00");
    const QDate day(2026, 5, 10);
    QProcess one, two;
    start(one, clocks[0]);
    until([&] { return in.log(day).contains("Baza połączona;;"); }, {day});
    start(two, clocks[1]);
    const QString waiting = QStringLiteral("ERROR;Harmonogram wstrzymany: bazę %1 obsługuje już inna usługa "
                                           "DurazovaSynSrv (komputer %2, proces ")
                                .arg(in.dir.connectionString("USERS.GDB"), GetComputerNetName());
    until([&] { return !in.log(day).filter(waiting).isEmpty(); }, {day});
    const QString line = in.log(day).filter(waiting).value(0);
    const qint64 holderPid = line.mid(waiting.size()).section(')', 0, 0).toLongLong();
    ASSERT_TRUE(holderPid == one.processId() || holderPid == two.processId()) << line.toStdString();
    const bool oneHolds = holderPid == one.processId();
    QProcess& holder = oneHolds ? one : two;
    QProcess& waiter = oneHolds ? two : one;

    // due on the waiter's clock only, so the holder never runs it
    setClock(clocks[oneHolds ? 1 : 0], "2026-05-10T08:00:30+02:00");
    stop(holder);
    until([&] { return in.started(pair).size() == 1; }, {day});
    stop(waiter);

    EXPECT_EQ(in.started(pair), QStringList{"2026-05-10 08:00:30"});
    EXPECT_EQ(in.results(pair), QList<int>{1});
    const QStringList log = in.log(day);
    const qsizetype resumed = log.indexOf("Druga usługa DurazovaSynSrv zakończyła pracę - harmonogram wznowiony;;");
    ASSERT_GE(resumed, 0) << log.join('\n').toStdString();
    const QStringList after = log.mid(resumed);
    EXPECT_TRUE(after.filter("ERROR").isEmpty()) << log.join('\n').toStdString();
    // read and run in the tick that took over: no second reading of the list before the pair
    const qsizetype run = after.indexOf("Przygotowanie do wysłania danych w modelu ERP-2-B2B;;");
    ASSERT_GT(run, 0) << log.join('\n').toStdString();
    EXPECT_FALSE(after.mid(0, run).contains("Odświeżenie listy zadań;;")) << log.join('\n').toStdString();
    EXPECT_FALSE(QString::fromUtf8(waiter.readAllStandardError()).contains("Brak połączenia"));
}

// Two services on one user database: one runs the schedule, the other says who does (computer and
// process) and waits; no due pair runs twice. When the first ends, the other takes over.
TEST_F(ServiceEndToEndTest, ASecondServiceOfTheUserDatabaseWaitsForTheFirst)
{
    {
        // every tick reads the list afresh: a tick that ran nothing is seen in the day log
        TXMLConfig cfg(in.dir.path() + "/settings.xml", "CONFIG");
        cfg.SetValue("Tarnivex\\SYN_SERVICE\\REFRESH_INTERVAL", 0);
        cfg.Save();
    }
    const int documents = in.addDueTask(0, 2);
    const int copy = in.addDueTask(0, 4);
    QProcess one, two;
    one.start(in.exe, {});
    two.start(in.exe, {});
    ASSERT_TRUE(one.waitForStarted());
    ASSERT_TRUE(two.waitForStarted());

    const QString waiting = QStringLiteral("ERROR;Harmonogram wstrzymany: bazę %1 obsługuje już inna usługa "
                                           "DurazovaSynSrv (komputer %2, proces ")
                                .arg(in.dir.connectionString("USERS.GDB"), GetComputerNetName());
    ASSERT_TRUE(waitFor(
        [&] {
            return !in.results(documents).isEmpty() && !in.results(copy).isEmpty() &&
                   !in.log().filter(waiting).isEmpty();
        },
        {in.dir.path()}, in.logFile(), 60000))
        << in.log().join('\n').toStdString();
    const QString line = in.log().filter(waiting).value(0);
    const qint64 holderPid = line.mid(waiting.size()).section(')', 0, 0).toLongLong();
    ASSERT_TRUE(holderPid == one.processId() || holderPid == two.processId()) << line.toStdString();
    QProcess& holder = holderPid == one.processId() ? one : two;
    QProcess& waiter = holderPid == one.processId() ? two : one;

    // the holder ends: the other takes the schedule over, reads the day's runs, and runs only what
    // is new
    holder.terminate();
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_EQ(holder.exitCode(), 0);
    const QString resumed = QStringLiteral("Druga usługa DurazovaSynSrv zakończyła pracę - harmonogram wznowiony;;");
    ASSERT_TRUE(waitFor([&] { return in.log().contains(resumed); }, {in.dir.path()}, in.logFile(), 60000))
        << in.log().join('\n').toStdString();
    const int later = in.addDueTask(0, 2);
    ASSERT_TRUE(waitFor([&] { return !in.results(later).isEmpty(); }, {in.dir.path()}, in.logFile(), 60000))
        << in.log().join('\n').toStdString();
    waiter.terminate();
    ASSERT_TRUE(waiter.waitForFinished(60000));
    EXPECT_EQ(waiter.exitCode(), 0) << waiter.readAllStandardError().toStdString();

    for (const int position : {documents, copy, later})
        EXPECT_EQ(in.results(position), QList<int>{1}) << position;
    EXPECT_EQ(in.log().filter(waiting).size(), 1);
    EXPECT_TRUE(QString::fromUtf8(waiter.readAllStandardError()).contains("Harmonogram wstrzymany"));
}

// A user database whose server accepts the link and never answers (a silent network): each tick
// gives up its connect within the bound, the outage is one ERROR line, and SIGTERM is answered in
// time.
TEST_F(ServiceEndToEndTest, AUserDatabaseThatNeverAnswersHoldsNoTickAndNoStop)
{
    testsupport::TcpProxy relay;
    relay.setSwallowing(true);
    {
        TXMLConfig cfg(in.dir.path() + "/settings.xml", "CONFIG");
        cfg.SetValue("Tarnivex\\Durazova\\HostName", QStringLiteral("127.0.0.1/%1").arg(relay.port()));
        cfg.Save();
    }
    QProcess service;
    service.start(in.exe, {});
    ASSERT_TRUE(service.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // three ticks begun: two connects have given up
    const bool ticked =
        waitFor([&] { return in.log().filter("Baza danych: ").size() >= 3; }, {in.dir.path()}, in.logFile(), 180000);
    const double ticks = double(clock.elapsed()) / 1000;
    service.terminate();
    clock.restart();
    ASSERT_TRUE(service.waitForFinished(60000));
    const double stop = double(clock.elapsed()) / 1000;
    std::printf("[ measured ] two connects that got no answer: %.1f s; the stop answered after %.1f s\n", ticks, stop);
    EXPECT_TRUE(ticked) << in.log().join('\n').toStdString();
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0) << service.readAllStandardError().toStdString();
    // generous: the stop's own grace is 10 s, a connect's bound 15 s
    EXPECT_LT(stop, 30.0);
    const QStringList log = in.log();
    EXPECT_EQ(log.filter("ERROR;Brak połączenia z bazą USERS - harmonogram wstrzymany").size(), 1)
        << log.join('\n').toStdString();
}

// An administrator ends every connection of the service that holds the schedule: at its next tick
// it takes its lock again, and the line names the connection's end as the server gave it.
TEST_F(ServiceEndToEndTest, ALockRetakenAfterItsConnectionWasEndedNamesTheEnd)
{
    const int first = in.addDueTask(0, 2);
    QProcess service;
    service.start(in.exe, {});
    ASSERT_TRUE(service.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return !in.results(first).isEmpty(); }, {in.dir.path()}, in.logFile(), 60000))
        << in.log().join('\n').toStdString();
    in.users("delete from MON$ATTACHMENTS where MON$REMOTE_PID = :P and MON$ATTACHMENT_ID <> CURRENT_CONNECTION",
             {{"P", service.processId()}});
    const QString retaken = QStringLiteral("Blokada usługi DurazovaSynSrv dla bazy %1 przejęta ponownie po zerwaniu "
                                           "połączenia : ")
                                .arg(in.dir.connectionString("USERS.GDB"));
    ASSERT_TRUE(waitFor([&] { return !in.log().filter(retaken).isEmpty(); }, {in.dir.path()}, in.logFile(), 60000))
        << in.log().join('\n').toStdString();
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(60000));
    QFile f(in.logFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // the server's words on the connection, not an error of a statement sent over it afterwards
    EXPECT_EQ(text.count(retaken), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(retaken + "connection shutdown")) << text.toStdString();
    EXPECT_FALSE(text.contains("-502")) << text.toStdString();
    EXPECT_FALSE(text.contains(";ERROR;")) << text.toStdString();
}
