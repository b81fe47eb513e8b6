// The real Velmisync binary, beside its own settings.xml, against the server on 127.0.0.1.
#include "db/Firebird.h"
#include "support/Programs.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QRegularExpression>

namespace {

QStringList dayLog(const QString& folder)
{
    return testsupport::dayLogLines(folder);
}

// A folder the server can use, with USERS.GDB and the system's tables in it.
struct ServerInstall {
    testsupport::ServerDir dir;
    QString exe;
    ServerInstall()
    {
        const QString users = testsupport::makeUsersDatabase(dir.path() + QStringLiteral("/USERS.GDB"));
        QFile::setPermissions(users, QFileDevice::Permissions(0x6666)); // the server's user opens it
        exe = testsupport::installProgram(dir.path(), QStringLiteral("Velmisync"));
    }
    QList<QList<int>> runRows()
    {
        db::Attachment att;
        att.connect(dir.connectionString(QStringLiteral("USERS.GDB")), testsupport::adminUser(),
                    testsupport::adminPassword());
        db::Transaction tr(att, true);
        db::Query q(
            tr,
            QStringLiteral(
                "select KLUCZ, ID_ZADANIA, ID_PODATNIKA, STATUS_WYKONANIA from SYN_HARMONOGRAM_LOGI order by KLUCZ"));
        q.execute();
        QList<QList<int>> rows;
        while (q.next())
            rows << QList<int>{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()};
        return rows;
    }
};

} // namespace

TEST(VelmisyncEndToEndTest, CommandLineGivesTheBannerOfItsModel)
{
    const QString erp1 = QStringLiteral("Synchronizacji danych oparta na modelu B2B-2-ERP");
    const QString erp2 = QStringLiteral("### pobranie danych o ofercie z bazy B2B i import do bazy ERP ###");
    struct Case {
        QStringList args;
        QStringList banner;
    };
    const QList<Case> cases = {
        {{}, {erp1, erp2}},
        {{"x"}, {erp1, erp2}},
        {{"-3"}, {erp1, erp2}},
        {{"a", "b", "5"},
         {"Synchronizacji danych oparta na modelu B2B-2-B2B",
          "### przyrostowa pełna synchronizacja - dodaje i aktualizuje dane dodane i już istniejące w bazie docelowej  "
          "###"}},
        {{"6"},
         {"Synchronizacji danych oparta na modelu B2B-2-B2B ",
          "### różnicowa synchronizacja - dodaje tylko te dane, których nie ma w bazie docelowej ###"}},
        {{"--typ", "5"},
         {erp1, erp2, "Synchronizacji danych oparta na modelu B2B-2-B2B",
          "### przyrostowa pełna synchronizacja - dodaje i aktualizuje dane dodane i już istniejące w bazie docelowej  "
          "###"}},
    };
    const QString dashes(122, QLatin1Char('-'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // no settings.xml: the banner, the missing-file line, and a run that could not happen
        testsupport::TempDir dir;
        const QString exe = testsupport::installProgram(dir.path(), QStringLiteral("Velmisync"));
        const auto r = testsupport::runProgram(exe, c.args);
        EXPECT_EQ(r.exitCode, 1);
        QStringList expected = {"Uruchomienie programu Velmisync.exe;", dashes + ";"};
        for (const QString& b : c.banner)
            expected << b + ";";
        expected << dashes + ";"
                 << "Brak pliku konfiguracyjnego Settings.xml;";
        EXPECT_EQ(dayLog(dir.path()), expected);
    }
}

TEST(VelmisyncEndToEndTest, EveryRunWritesItsOwnResultRow)
{
    ServerInstall in;
    // an ERP database that does not exist, with a login the server accepts
    testsupport::writeSettings(in.dir.path(), in.dir.path(),
                               {{"ERP2B2B_ERP_HOST", "localhost:"},
                                {"ERP2B2B_ERP_DB", in.dir.path() + "/none.fdb"},
                                {"ERP2B2B_ERP_USER", testsupport::adminUser()},
                                {"ERP2B2B_ERP_PASS", testsupport::adminPassword()}});
    auto r = testsupport::runProgram(in.exe, {"--typ", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // a direction whose database is not set: an ERROR line, result 0, still exit 0
    r = testsupport::runProgram(in.exe, {"2"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto rows = in.runRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_NE(rows[0][0], rows[1][0]);
    EXPECT_EQ(rows[0].mid(1), (QList<int>{0, 0, 0}));
    EXPECT_EQ(rows[1].mid(1), (QList<int>{0, 0, 0}));
    const QStringList log = dayLog(in.dir.path());
    EXPECT_TRUE(log.contains(QStringLiteral("Łączenie z bazą : %1;").arg(in.dir.connectionString("USERS.GDB"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Przygotowanie do wysłania danych w modelu ERP-2-B2B;")));
    EXPECT_EQ(log.filter(QStringLiteral("ERROR;Nieokreślony błąd łączenia z bazą \r\nBłąd bazy ERP: \r\n")).size(), 1)
        << log.join('\n').toStdString();
}

// A user database that cannot be reached ends the run with exit code 1 and its reason both on
// standard error and as an ERROR line of the day log.
TEST(VelmisyncEndToEndTest, UnreachableUserDatabaseEndsTheRunWithItsReason)
{
    struct Case {
        const char* name;
        // the Durazova element of settings.xml; %1 the folder
        const char* durazova;
        const char* connectLine;
    };
    const Case cases[] = {
        {"missing database", "Server=\"LINUX\" HostName=\"localhost\" PathToUsersLinux=\"%1/none\"",
         "Łączenie z bazą : localhost:%1/none/USERS.GDB;"},
        // read as a Windows server, whose folder key is missing
        {"no server type", "HostName=\"localhost\" PathToUsersLinux=\"%1\"", nullptr},
        {"wrong server type", "Server=\"OS2\" HostName=\"localhost\" PathToUsersLinux=\"%1\"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerInstall in;
        QFile f(in.dir.path() + QStringLiteral("/settings.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG><Tarnivex><Durazova %1/>"
                               "<SYN_SERVICE LOG_FOLDER=\"%2\"/></Tarnivex></CONFIG>\n")
                    .arg(QString::fromUtf8(c.durazova).arg(in.dir.path()), in.dir.path())
                    .toUtf8());
        f.close();
        const auto r = testsupport::runProgram(in.exe, {"2"});
        EXPECT_EQ(r.exitCode, 1);
        // a sanitizer build adds the summary of its leak check after the program's own words
        QString err = r.err;
        if (const qsizetype summary = err.indexOf(QStringLiteral("\n-----")); summary >= 0)
            err.truncate(summary);
        const QString reason = err.trimmed();
        EXPECT_TRUE(reason.startsWith(QStringLiteral("Błąd bazy USERS : \r\n"))) << r.err.toStdString();
        EXPECT_GT(reason.size(), QStringLiteral("Błąd bazy USERS : \r\n").size()) << "no server text";
        const QStringList log = dayLog(in.dir.path());
        if (c.connectLine) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.connectLine).arg(in.dir.path())))
                << log.join('\n').toStdString();
        } else {
            EXPECT_EQ(log.filter(QRegularExpression("^Łączenie z bazą : ")).size(), 1) << log.join('\n').toStdString();
        }
        // the run's last line says why, in the server's words
        ASSERT_FALSE(log.isEmpty());
        const auto lf = [](QString t) { return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
        EXPECT_EQ(lf(log.last()), lf(QStringLiteral("ERROR;") + reason + QStringLiteral(";")))
            << log.join('\n').toStdString();
        EXPECT_TRUE(in.runRows().isEmpty());
    }
}

TEST(VelmisyncEndToEndTest, UnwritableLogFolderEndsTheRun)
{
    ServerInstall in;
    testsupport::writeSettings(in.dir.path(), in.dir.path(), {}, in.dir.path() + QStringLiteral("/no-such-folder"));
    const auto r = testsupport::runProgram(in.exe, {"2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_TRUE(in.runRows().isEmpty());
}
