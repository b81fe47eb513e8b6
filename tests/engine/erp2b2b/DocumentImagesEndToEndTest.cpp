// "Velmisync 2", the real binary beside its settings.xml, copying documents between an ERP and a
// B2B database on the server at 127.0.0.1.
#include "db/Firebird.h"
#include "support/Programs.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

namespace {

// Fixture that gives each test a fresh server directory holding a user database, an ERP database
// built from erp.sql and a B2B database built from b2b.sql, the program installed beside them, and
// settings that point both sides at those files with PDF_DAY set to 7.
class DocumentImagesEndToEndTest : public ::testing::Test {
protected:
    testsupport::ServerDir dir;
    QString exe;

    void SetUp() override
    {
        // the server's user opens the files
        for (const auto& [file, fixture] :
             {std::pair{"USERS.GDB", ""}, {"ERP.FDB", "erp.sql"}, {"B2B.FDB", "b2b.sql"}}) {
            // USERS.GDB has no fixture script, so it goes through makeUsersDatabase; the other two
            // are filled from their SQL files.
            const QString path = dir.path() + QLatin1Char('/') + QLatin1String(file);
            if (QLatin1String(file) == QLatin1String("USERS.GDB"))
                testsupport::makeUsersDatabase(path);
            else
                testsupport::makeDatabase(path, QLatin1String(fixture));
            // 0x6666 in Qt's flags grants read and write to the owner, user, group and others
            // alike.
            QFile::setPermissions(path, QFileDevice::Permissions(0x6666));
        }
        exe = testsupport::installProgram(dir.path(), QStringLiteral("Velmisync"));
        const QString user = testsupport::adminUser();
        const QString pass = testsupport::adminPassword();
        // Both hosts are the bare "localhost:" prefix, so each connection is that prefix followed
        // by a path under dir; the second test rewrites the same keys with PDF_DAY set to -5.
        testsupport::writeSettings(dir.path(), dir.path(),
                                   {{"ERP2B2B_ERP_HOST", "localhost:"},
                                    {"ERP2B2B_ERP_DB", dir.path() + "/ERP.FDB"},
                                    {"ERP2B2B_ERP_USER", user},
                                    {"ERP2B2B_ERP_PASS", pass},
                                    {"ERP2B2B_B2B_HOST", "localhost:"},
                                    {"ERP2B2B_B2B_DB", dir.path() + "/B2B.FDB"},
                                    {"ERP2B2B_B2B_USER", user},
                                    {"ERP2B2B_B2B_PASS", pass},
                                    {"PDF_DAY", "7"}});
    }

    // Runs text on one of dir's database files, binding params to the :NAME placeholders, and
    // returns each row as a list of column values.
    QList<QVariantList> sql(const QString& file, const QString& text, const QVariantMap& params = {})
    {
        return testsupport::runSql(dir.connectionString(file), text, params);
    }

    // Lines of the day log in the server directory; after the second run of the first test, its
    // last line is the one checked.
    QStringList dayLog() { return testsupport::dayLogLines(dir.path()); }
};

} // namespace

TEST_F(DocumentImagesEndToEndTest, RunTwoCopiesTheRecentDocumentsAndStampsThem)
{
    // A fixed save stamp lets the copied DATA_ZAPISU be compared for exact equality.
    const QDateTime saved(QDate(2026, 3, 1), QTime(9, 0, 0));
    // Keys 1 to 3 are dated 1, 2 and 3 days ago and key 4 is dated 10 days ago, so with PDF_DAY 7
    // only three fall in the window; each PDF is 20000 bytes of one letter ('b' for key 1 up to
    // 'e' for key 4), so a swapped copy would show.
    for (int k = 1; k <= 4; ++k)
        sql("ERP.FDB",
            "INSERT INTO DOKUMENT_BLOB_FORMAT (DOKUMENT_TYP, DOKUMENT_KLUCZ, DATA_DOKUMENTU, PDF, JPK_XML, "
            "DATA_ZAPISU) "
            "VALUES ('FA', :K, :D, :P, :X, :Z)",
            {{"K", k},
             {"D", QDate::currentDate().addDays(k == 4 ? -10 : -k)},
             {"P", QByteArray(20000, char('a' + k))},
             {"X", QByteArray("<JPK/>")},
             {"Z", saved}});

    // Argument "2" selects the ERP-2-B2B direction, which the first expected log line names.
    auto r = testsupport::runProgram(exe, {"2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList log = dayLog();
    EXPECT_TRUE(log.contains("Przygotowanie do wysłania danych w modelu ERP-2-B2B;")) << log.join('\n').toStdString();
    // The candidate count of 3 rather than 4 shows the date window was applied before copying.
    EXPECT_TRUE(log.contains("Liczba możliwych pozycji do synchronizacji : 3;")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("Przetworzono : 3 pozycji;")) << log.join('\n').toStdString();
    EXPECT_FALSE(log.join('\n').contains("ERROR")) << log.join('\n').toStdString();

    const auto b2b = sql("B2B.FDB", "SELECT DOKUMENT_KLUCZ, PDF, JPK_XML, DATA_ZAPISU FROM DOKUMENT_BLOB_FORMAT "
                                    "ORDER BY DOKUMENT_KLUCZ");
    // Key 4, outside the window, must be absent from the target.
    ASSERT_EQ(b2b.size(), 3);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(b2b[k - 1][0].toInt(), k);
        EXPECT_EQ(b2b[k - 1][1].toByteArray(), QByteArray(20000, char('a' + k)));
        EXPECT_EQ(b2b[k - 1][2].toByteArray(), QByteArray("<JPK/>"));
        EXPECT_EQ(b2b[k - 1][3].toDateTime(), saved);
    }
    // After copying, the source rows get DATA_ZAPISU_B2B set; key 4 keeps it null.
    EXPECT_EQ(sql("ERP.FDB", "SELECT DOKUMENT_KLUCZ FROM DOKUMENT_BLOB_FORMAT WHERE DATA_ZAPISU_B2B IS NOT NULL "
                             "ORDER BY 1"),
              (QList<QVariantList>{{1}, {2}, {3}}));
    // A successful run leaves exactly one schedule log row, with status 1.
    EXPECT_EQ(sql("USERS.GDB", "SELECT STATUS_WYKONANIA FROM SYN_HARMONOGRAM_LOGI"), QList<QVariantList>{{1}});

    // the next run finds nothing changed
    r = testsupport::runProgram(exe, {"2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    log = dayLog();
    // Rows already stamped are not taken again, so the rerun processes 0.
    EXPECT_EQ(log.last(), "Przetworzono : 0 pozycji;") << log.join('\n').toStdString();
}

// A negative window is refused: an ERROR line, result 0, nothing copied; the run itself ends.
TEST_F(DocumentImagesEndToEndTest, NegativeDaysAreRefusedWithAnErrorLineAndResultZero)
{
    // Dated today, this document would be copied under any valid window, so an empty target proves
    // the refusal.
    sql("ERP.FDB",
        "INSERT INTO DOKUMENT_BLOB_FORMAT (DOKUMENT_TYP, DOKUMENT_KLUCZ, DATA_DOKUMENTU, PDF) VALUES ('FA', 1, "
        "current_date, 'pdf')");
    // Same settings as SetUp except that PDF_DAY is -5.
    testsupport::writeSettings(dir.path(), dir.path(),
                               {{"ERP2B2B_ERP_HOST", "localhost:"},
                                {"ERP2B2B_ERP_DB", dir.path() + "/ERP.FDB"},
                                {"ERP2B2B_ERP_USER", testsupport::adminUser()},
                                {"ERP2B2B_ERP_PASS", testsupport::adminPassword()},
                                {"ERP2B2B_B2B_HOST", "localhost:"},
                                {"ERP2B2B_B2B_DB", dir.path() + "/B2B.FDB"},
                                {"ERP2B2B_B2B_USER", testsupport::adminUser()},
                                {"ERP2B2B_B2B_PASS", testsupport::adminPassword()},
                                {"PDF_DAY", "-5"}});
    const auto r = testsupport::runProgram(exe, {"2"});
    // The refusal does not change the process exit code.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList log = dayLog();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR;Wartość PDF_DAY \"-5\" nie może być ujemna;")))
        << log.join('\n').toStdString();
    EXPECT_TRUE(sql("B2B.FDB", "SELECT 1 FROM DOKUMENT_BLOB_FORMAT").isEmpty());
    const auto rows = sql("USERS.GDB", "SELECT STATUS_WYKONANIA FROM SYN_HARMONOGRAM_LOGI");
    ASSERT_EQ(rows.size(), 1);
    // The schedule log records 0 here, against 1 for the successful run.
    EXPECT_EQ(rows[0][0].toInt(), 0);
}
