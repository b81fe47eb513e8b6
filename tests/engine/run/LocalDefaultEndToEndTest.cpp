// The local default of run.sh without the script: syn-prepare-local makes the sample databases
// with a new settings.xml, syn-sample-b2b serves the sample offer, and each direction of the real
// Velmisync writes rows from them; syn-local-run counts the rows of the targets.
#include "common/PasswordDigest.h"
#include "common/XMLConf.h"
#include "support/Files.h"
#include "support/Programs.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Path of a helper program in the build's bin directory, which the build supplies through the
// SYN_BIN_DIR macro.
QString bin(const QString& name)
{
    return QStringLiteral(SYN_BIN_DIR) + QLatin1Char('/') + name;
}

// Absolute path two levels above the fixture directory, passed to the helpers as the source tree.
QString checkout()
{
    return QDir(testsupport::fixturePath(QStringLiteral("../.."))).absolutePath();
}

// SHA-1 of the whole file; a file that cannot be opened gives an empty array, so two such reads
// would compare equal.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// One server directory per test, with data and bin subdirectories, settings.xml inside bin, and
// the program installed there. The member initializers of data, programs and settings read dir and
// programs, so the declaration order must stay as it is.
struct LocalDefault {
    testsupport::ServerDir dir;
    QString data = dir.path() + QStringLiteral("/data");
    QString programs = dir.path() + QStringLiteral("/bin");
    QString settings = programs + QStringLiteral("/settings.xml");
    QString exe;

    LocalDefault()
    {
        QDir().mkpath(data);
        QDir().mkpath(programs);
        // the server's own user makes the databases
        QFile::setPermissions(data, QFileDevice::Permissions(0x7777));
        exe = testsupport::installProgram(programs, QStringLiteral("Velmisync"));
    }

    testsupport::ProgramResult prepare()
    {
        // Arguments: the settings file to create or keep, the database directory and the source
        // tree.
        return testsupport::runProgram(bin(QStringLiteral("syn-prepare-local")), {settings, data, checkout()});
    }

    testsupport::ProgramResult localRun(const QStringList& args)
    {
        return testsupport::runProgram(bin(QStringLiteral("syn-local-run")), args);
    }

    // table -> rows of a direction's target, as run.sh reads them
    QMap<QString, int> rows(const QString& role)
    {
        // The output's first line names the database; each further line is "TABLE count".
        const auto r = localRun({QStringLiteral("rows"), settings, role});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QMap<QString, int> out;
        if (lines.isEmpty())
            return out;
        // The placeholder key makes any non-empty output give a non-empty map, even one with no
        // table lines.
        out.insert(QStringLiteral("<database>"), 0);
        // The named database must lie under data on localhost, so the role resolves to the
        // prepared files and not to some other server.
        EXPECT_TRUE(lines.takeFirst().startsWith(QStringLiteral("localhost:") + data)) << r.out.toStdString();
        for (const QString& l : lines)
            out.insert(l.section(QLatin1Char(' '), 0, 0), l.section(QLatin1Char(' '), 1).toInt());
        return out;
    }

    QList<QVariantList> sql(const QString& file, const QString& text)
    {
        // Same connection form the settings use: "localhost:" followed by the path under data.
        return testsupport::runSql(QStringLiteral("localhost:") + data + QLatin1Char('/') + file, text);
    }

    // Only the ERROR lines of the day log in the bin directory.
    QStringList errors() { return testsupport::dayLogLines(programs).filter(QStringLiteral("ERROR")); }
};

} // namespace

TEST(LocalDefaultEndToEndTest, ANewSettingsFileComesWithSamplesThatEveryDirectionCopies)
{
    LocalDefault in;
    auto r = in.prepare();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // The first preparation makes exactly three sample databases.
    EXPECT_EQ(r.out.count(QStringLiteral("sample database created")), 3) << r.out.toStdString();
    // Exit 0 marks the ERP database as the sample one; the next test expects 1 when the settings
    // already existed.
    EXPECT_EQ(in.localRun({QStringLiteral("sample-erp"), in.settings}).exitCode, 0);
    const QMap<QString, int> emptyErp = in.rows(QStringLiteral("erp"));
    // The default of -1 tells a missing table from an empty one, so this requires the table to
    // exist with no rows yet.
    EXPECT_EQ(emptyErp.value(QStringLiteral("KARTOTEKI_MAGAZYNOWE"), -1), 0);
    // Five sample documents, all of which the later ERP-2-B2B run copies.
    EXPECT_EQ(emptyErp.value(QStringLiteral("DOKUMENT_BLOB_FORMAT")), 5);
    {
        // the unit and VAT mapping opens the database the import reads its maps from
        TXMLConfig xml(in.settings, QStringLiteral("CONFIG"));
        // Reads a key under the REST section; a missing key reads as the empty string.
        const auto option = [&](const char* key) {
            return xml.GetValue(QStringLiteral("Tarnivex\\SYN_SERVICE\\REST\\") + QLatin1String(key), "");
        };
        // DB_FILE must be the ERP connection: the host prefix joined with the ERP database path.
        EXPECT_EQ(option("DB_FILE"), option("B2B2ERP_HOST_ERP") + option("B2B2ERP_ERP_DB"));
        EXPECT_EQ(option("DB_FILE"), QStringLiteral("localhost:") + in.data + QStringLiteral("/ERP.FDB"));
        EXPECT_EQ(option("DB_USER"), option("B2B2ERP_ERP_USER"));
        EXPECT_EQ(option("DB_PASSWORD"), option("B2B2ERP_ERP_PASS"));
        // Without this, two empty password keys would pass the equality above.
        EXPECT_FALSE(option("DB_PASSWORD").isEmpty());
    }
    EXPECT_EQ(in.rows(QStringLiteral("dest")).value(QStringLiteral("KARTOTEKI_MAGAZYNOWE"), -1), 0);

    // B2B-2-ERP from the sample service
    QProcess service;
    // The sample service gets its own directory and prints a first line of the form "address login
    // password".
    service.start(bin(QStringLiteral("syn-sample-b2b")), {in.dir.path() + QStringLiteral("/service")});
    ASSERT_TRUE(service.waitForStarted());
    // Waits up to 30 seconds for that line.
    ASSERT_TRUE(service.waitForReadyRead(30000));
    const QStringList login = QString::fromUtf8(service.readLine()).trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(login.size(), 3);
    EXPECT_TRUE(login[0].startsWith(QStringLiteral("127.0.0.1:"))) << login[0].toStdString();
    // point-b2b writes the service address and login into the settings before direction 0 runs.
    ASSERT_EQ(in.localRun({QStringLiteral("point-b2b"), in.settings, login[0], login[1], login[2]}).exitCode, 0);
    // The service must stay up for this whole run, which is why it is terminated only afterwards.
    r = testsupport::runProgram(in.exe, {QStringLiteral("0")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    service.terminate();
    EXPECT_TRUE(service.waitForFinished(10000));
    // Exit code 0 after terminate shows the service shut down on the signal without failing.
    EXPECT_EQ(service.exitCode(), 0);
    const QMap<QString, int> erp = in.rows(QStringLiteral("erp"));
    EXPECT_EQ(erp.value(QStringLiteral("KARTOTEKI_MAGAZYNOWE")), 24);
    EXPECT_EQ(erp.value(QStringLiteral("B2B_TEXT")), 48);
    EXPECT_EQ(erp.value(QStringLiteral("B2B_FOTO")), 24);
    // An index and a name with Polish letters must arrive unchanged, which checks the text
    // encoding from service to database.
    EXPECT_EQ(in.sql("ERP.FDB", "SELECT NAZWA_1 FROM KARTOTEKI_MAGAZYNOWE WHERE INDEKS = 'B2B-ŁOM-90'"),
              (QList<QVariantList>{{QStringLiteral("Łom stalowy 90 cm")}}));

    // ERP-2-B2B: the sample documents of the last days, their images as they were made
    r = testsupport::runProgram(in.exe, {QStringLiteral("2")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto documents = in.sql("B2B.FDB", "SELECT PDF, JPK_XML FROM DOKUMENT_BLOB_FORMAT ORDER BY DOKUMENT_KLUCZ");
    // All five sample documents are copied; each PDF must begin with its header and end with %%EOF
    // after trimming, and each JPK_XML must begin with an XML declaration.
    ASSERT_EQ(documents.size(), 5);
    for (const QVariantList& d : documents) {
        EXPECT_TRUE(d[0].toByteArray().startsWith("%PDF-1.4\n"));
        EXPECT_TRUE(d[0].toByteArray().trimmed().endsWith("%%EOF"));
        EXPECT_TRUE(d[1].toByteArray().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    }

    // B2B-2-B2B into the empty target
    r = testsupport::runProgram(in.exe, {QStringLiteral("4")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QMap<QString, int> dest = in.rows(QStringLiteral("dest"));
    // Row counts expected in the B2B_DEST target after the B2B-2-B2B run.
    for (const auto& [table, count] : {std::pair{"KARTOTEKI_MAGAZYNOWE", 32},
                                       {"CENY_SPRZEDAZY", 64},
                                       {"STAN_MAGAZYNOW", 56},
                                       {"B2B_TEXT", 64},
                                       {"B2B_FOTO", 15}})
        EXPECT_EQ(dest.value(QLatin1String(table)), count) << table;
    EXPECT_EQ(in.sql("B2B_DEST.FDB", "SELECT NAZWA_1 FROM KARTOTEKI_MAGAZYNOWE WHERE INDEKS = 'ŚRB-M8'"),
              (QList<QVariantList>{{QStringLiteral("Śruba M8×40 ocynkowana")}}));
    // The day log covers all three directions, so none of them may have written an ERROR line.
    EXPECT_TRUE(in.errors().isEmpty()) << in.errors().join('\n').toStdString();

    // a second preparation keeps the settings and the databases as they are
    const QByteArray settingsBefore = fileHash(in.settings);
    // A second preparation over an existing setup.
    r = in.prepare();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("settings.xml kept as it is"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("sample database"))) << r.out.toStdString();
    EXPECT_EQ(fileHash(in.settings), settingsBefore);
    // Unchanged row counts show the target database was not recreated.
    EXPECT_EQ(in.rows(QStringLiteral("dest")), dest);
}

TEST(LocalDefaultEndToEndTest, AnExistingSettingsFileGetsNoSamples)
{
    LocalDefault in;
    // Settings written before preparing, with the ERP on another host, so prepare must treat them
    // as someone's own.
    testsupport::writeSettings(in.programs, in.data,
                               {{"B2B2ERP_HOST_ERP", "erp.example:"}, {"B2B2ERP_ERP_DB", "/srv/ERP.FDB"}});
    const QByteArray before = fileHash(in.settings);
    const auto r = in.prepare();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // Only the user database is made.
    EXPECT_TRUE(r.out.contains(QStringLiteral("user database created"))) << r.out.toStdString();
    EXPECT_EQ(fileHash(in.settings), before);
    // The data directory holds USERS.GDB alone, with no sample database.
    EXPECT_EQ(QDir(in.data).entryList(QDir::Files), QStringList{"USERS.GDB"});
    // an ERP database of its own: run.sh starts no sample service for it
    EXPECT_EQ(in.localRun({QStringLiteral("sample-erp"), in.settings}).exitCode, 1);
}

TEST(LocalDefaultEndToEndTest, TheConsoleGetsOneUserOnceWhereTheUserTableIsMissing)
{
    LocalDefault in;
    auto r = in.prepare();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QString select = QStringLiteral("SELECT KLUCZ, IDENTYFIKATOR, PASS FROM UZYTKOWNICY");
    // Presence is checked through the system catalogue, because selecting from a missing table
    // would fail.
    const QString tables = QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'UZYTKOWNICY'");

    // a login file that cannot be written: the database stays as it was, so the next start
    // still makes the user and shows the password
    r = in.localRun({QStringLiteral("console-user"), in.settings, in.dir.path() + QStringLiteral("/brak/login.txt")});
    // The brak directory does not exist, so the login file cannot be written and the run fails.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("/brak/login.txt"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("password"))) << r.out.toStdString();
    // The table was not created, so the next start still makes the user.
    EXPECT_TRUE(in.sql(QStringLiteral("USERS.GDB"), tables).isEmpty());

    const QString loginFile = in.data + QStringLiteral("/console-login.txt");
    r = in.localRun({QStringLiteral("console-user"), in.settings, loginFile});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // Captures the printed login and password from the output line.
    const QRegularExpression said(QStringLiteral("login (\\S+), password (\\S+)\n"));
    const auto m = said.match(r.out);
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(loginFile)) << r.out.toStdString();
    const auto users = in.sql(QStringLiteral("USERS.GDB"), select);
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0][1].toString(), m.captured(1));
    // only the digest is kept
    EXPECT_EQ(users[0][2].toString(), MD5EncryptString(m.captured(2)));
    // The generated password is at least 10 characters long.
    EXPECT_GE(m.captured(2).size(), 10);
    // the file: the same login and password, for its owner alone
    EXPECT_EQ(testsupport::fileMode(loginFile), mode_t(0600));
    const QString kept = QString::fromUtf8(testsupport::readFile(loginFile));
    EXPECT_TRUE(kept.contains(QStringLiteral("login: ") + m.captured(1) + QLatin1Char('\n'))) << kept.toStdString();
    EXPECT_TRUE(kept.contains(QStringLiteral("password: ") + m.captured(2) + QLatin1Char('\n'))) << kept.toStdString();

    // the table exists now: left alone, nothing printed, a new password nowhere
    QFile::remove(loginFile);
    r = in.localRun({QStringLiteral("console-user"), in.settings, loginFile});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // Same single row with the same digest: no new password was made.
    EXPECT_EQ(in.sql(QStringLiteral("USERS.GDB"), select), users);
    EXPECT_FALSE(QFile::exists(loginFile));

    // a user database that cannot be reached: a clear error, not a silent success
    testsupport::writeSettings(in.programs, in.data + QStringLiteral("/brak"));
    r = in.localRun({QStringLiteral("console-user"), in.settings, loginFile});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.isEmpty());
    // No login file is left behind on failure.
    EXPECT_FALSE(QFile::exists(loginFile));
}

TEST(LocalDefaultEndToEndTest, TheConsoleGetsAPictureStoreOnceWhereItIsMissing)
{
    LocalDefault in;
    auto r = in.prepare();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    r = in.localRun({QStringLiteral("console-images"), in.settings, checkout()});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QString select = QStringLiteral("SELECT IMAGE_ID, ITEM_CAPTION, ITEM_IMAGE, APP_IMAGE FROM APP_IMAGE");
    const auto pictures = in.sql(QStringLiteral("USERS.GDB"), select);
    // the built-in buttons' picture numbers, and the login picture by its caption
    QList<int> numbers;
    QStringList captions;
    // The eight-byte PNG file signature, with its length given explicitly.
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // Numbered rows keep the picture in ITEM_IMAGE; rows without a number are named by caption and
    // keep it in APP_IMAGE.
    for (const QVariantList& p : pictures) {
        if (!p[0].isNull()) {
            numbers << p[0].toInt();
            EXPECT_TRUE(p[2].toByteArray().startsWith(png)) << p[0].toInt();
        } else {
            captions << p[1].toString();
            EXPECT_TRUE(p[3].toByteArray().startsWith(png)) << p[1].toString().toStdString();
        }
    }
    // The query has no ORDER BY, so the numbers are sorted before being compared.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (QList<int>{303, 304, 305, 363, 390, 391, 392, 393, 394, 446}));
    EXPECT_EQ(captions, QStringList{"USER_LOGIN_IMAGE"});

    // a store that exists is someone's: left alone
    in.sql(QStringLiteral("USERS.GDB"), QStringLiteral("DELETE FROM APP_IMAGE WHERE IMAGE_ID IS DISTINCT FROM 393"));
    r = in.localRun({QStringLiteral("console-images"), in.settings, checkout()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // The partial store is not filled up again.
    EXPECT_EQ(in.sql(QStringLiteral("USERS.GDB"), QStringLiteral("SELECT IMAGE_ID FROM APP_IMAGE")).size(), 1);
}
