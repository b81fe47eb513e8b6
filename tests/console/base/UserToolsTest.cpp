/*
 * Tests the login checks against the users table. MD5EncryptString turns the Windows-1250 bytes of
 * a string into an upper-case hex digest. Login accepts a password equal to the stored text, or
 * one whose digest equals a stored upper-case digest, and sets Core().Kod_uzytkownika to the
 * matching key. PassIsEncrypted judges by the length of the stored password. An unreachable
 * database makes Login throw. A missing users table makes it return false and show nothing.
 */
#include "console/core/base/UserTools.h"

#include "console/core/base/ConsoleCore.h"
#include "console/support/LoginFixture.h"
#include "console/support/SettingsFiles.h"

namespace {

TEST(MD5EncryptStringTest, UpperCaseHexOfTheWindows1250Bytes)
{
    EXPECT_EQ(MD5EncryptString(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(MD5EncryptString(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // one byte per Polish letter, not UTF-8's two
    EXPECT_EQ(MD5EncryptString(QStringLiteral("Zażółć")), QStringLiteral("9B501881E611131B171E7D564377243B"));
}

TEST_F(LoginTest, PasswordsAgainstTheStoredPlainTextOrDigest)
{
    struct Case {
        QString login, password;
        bool ok;
        int klucz;
    };
    const QList<Case> cases = {
        {"jan", "tajne", true, 1},
        {"jan", "Tajne", false, 0}, // case counts
        {"JAN", "tajne", false, 0},
        {"ewa", "Tajne1", true, 2},                              // upper-case digest
        {"ewa", "29FAF290168CE975FB1724025AA8CF89", false, 0},   // the digest itself is no password
        {"male", "abc", false, 0},                               // lower-case digest never matches
        {"dlugi", "abcdefghijabcdefghijabcdefghij12", false, 0}, // 32 plain characters count as a digest
        {"zofia", "Zażółć", true, 5},                            // Windows-1250 bytes hashed
        {"zofia", "Zazolc", false, 0},
        {"nikt", "", false, 0},
        {"", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.login + '/' + c.password).toStdString());
        // The code is reset before each case, so a failed login is seen to leave it at 0 rather
        // than keep the previous user's key.
        Core().Kod_uzytkownika = 0;
        EXPECT_EQ(dm->Login(c.login, c.password), c.ok);
        EXPECT_EQ(Core().Kod_uzytkownika, c.klucz);
        // Every login, whether it matches or not, ends with the users transaction closed and the
        // second connection open.
        EXPECT_FALSE(dm->IBTransactionUsers.isActive());
        EXPECT_TRUE(dm->IBDBDurazovaA.isConnected());
    }
    EXPECT_TRUE(dialogs.calls.isEmpty());
}

TEST_F(LoginTest, PassIsEncryptedByStoredLength)
{
    // The connection is opened directly because no Login call precedes these checks.
    dm->ConnectIBDBDurazovaA();
    EXPECT_FALSE(PassIsEncrypted(QStringLiteral("jan")));
    EXPECT_TRUE(PassIsEncrypted(QStringLiteral("ewa")));
    EXPECT_TRUE(PassIsEncrypted(QStringLiteral("dlugi")));
    EXPECT_FALSE(PassIsEncrypted(QStringLiteral("nikt")));
}

TEST_F(LoginTest, UnreachableDatabaseLeavesLoginAsAnError)
{
    useSettings(dir.path(), server.path() + QStringLiteral("/brak"));
    // A connection failure comes out as an exception, not as a false result, and no user key is
    // set.
    EXPECT_ANY_THROW(dm->Login(QStringLiteral("jan"), QStringLiteral("tajne")));
    EXPECT_EQ(Core().Kod_uzytkownika, 0);
}

TEST_F(LoginTest, MissingUserTableIsAFailedCheckLoggedSilently)
{
    // The table is dropped through a separate connection. Login then answers false with neither a
    // dialog nor an error shown.
    testsupport::runSql(server.path().prepend("localhost:") + "/USERS.GDB", "DROP TABLE UZYTKOWNICY");
    EXPECT_FALSE(dm->Login(QStringLiteral("jan"), QStringLiteral("tajne")));
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

} // namespace
