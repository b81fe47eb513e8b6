// The checks made before the console talks to the REST service or the ERP database.
#include "console/core/settings/B2BERP.h"
#include "console/support/ConsoleFixture.h"

#include <functional>

namespace {

// Pairs a named call of one validator with the single informational dialog text it must raise; an
// empty message means the call returns true and shows nothing.
struct ValidatorCase {
    const char* name;
    std::function<bool()> check;
    QString message; // empty: passes without a message
};

class B2BERPTest : public ConsoleTest {};

} // namespace

// Each validator checks its items in a fixed order and reports only the first one missing, so
// "rest nothing given" shows the missing-url text and not the missing-user one.
TEST_F(B2BERPTest, TheFirstMissingItemDecidesTheMessage)
{
    const QString folder = dir.path();
    // A path inside the test folder that is never created, so the folder check reaches its "does
    // not exist" branch.
    const QString missing = dir.file("nie-ma");
    const ValidatorCase cases[] = {
        {"rest all given", [] { return IsLoginB2B2ERPEnable("h:1", "u", "p"); }, ""},
        {"rest nothing given", [] { return IsLoginB2B2ERPEnable("", "", ""); },
         "Brak adresu url hosta REST / B2B usługi synchronizacji danych !"},
        {"rest no user nor password", [] { return IsLoginB2B2ERPEnable("h", "", ""); },
         "Nie określono danych użytkownika do zalogowania do hosta REST / B2B usługi synchronizacji daych "},
        {"rest no password", [] { return IsLoginB2B2ERPEnable("h", "u", ""); },
         "Nie określono hasła użytkownika do zalogowania do hosta REST / B2B usługi synchronizacji daych "},
        {"erp all given", [] { return IsLoginERP2B2BEnable("h:", "/db.gdb", "u", "p"); }, ""},
        {"erp no host", [] { return IsLoginERP2B2BEnable("", "/db.gdb", "", ""); },
         "Brak danych położenia pliku bazy ERP do synchronizacji danych !"},
        {"erp no database", [] { return IsLoginERP2B2BEnable("h:", "", "u", "p"); },
         "Brak danych położenia pliku bazy ERP do synchronizacji danych !"},
        {"erp no user", [] { return IsLoginERP2B2BEnable("h:", "/db.gdb", "", ""); },
         "Nie określono danych użytkownika do zalogowania do bazy ERP ! "},
        {"erp no password", [] { return IsLoginERP2B2BEnable("h:", "/db.gdb", "u", ""); },
         "Nie określono hasła użytkownika do zalogowania dopliku bazy danych ERP ! "},
        {"folder exists", [folder] { return IsLogSynchroFolderEnable(folder); }, ""},
        {"folder empty", [] { return IsLogSynchroFolderEnable(""); },
         "Nie określono lokalizacji folderu pliku  logowania procesów synchronizacji !"},
        // two blanks between the folder and the rest of the text
        {"folder missing", [missing] { return IsLogSynchroFolderEnable(missing); },
         "Nie istniej określona lokalizacja : " + missing + "  logowania procesów synchronizacji !"},
    };
    for (const ValidatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so the dialog count below belongs to this call alone.
        dialogs.calls.clear();
        // The validator's result must be true exactly when no message is expected.
        EXPECT_EQ(c.check(), c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.calls.isEmpty());
            continue;
        }
        // One dialog per failed call: the validator stops at the first missing item instead of
        // listing every one.
        ASSERT_EQ(dialogs.calls.size(), 1);
        EXPECT_EQ(dialogs.calls[0].Text, c.message);
        // Every failure message is shown as kind "I" with an empty caption.
        EXPECT_EQ(dialogs.calls[0].Kind, "I");
        EXPECT_EQ(dialogs.calls[0].Caption, "");
    }
}

// An existing regular file is refused like a missing folder. Only the start is compared because
// the path is followed by the rest of the text.
TEST_F(B2BERPTest, AFileIsNoLogFolder)
{
    const QString file = dir.file("plik.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(IsLogSynchroFolderEnable(file));
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_TRUE(dialogs.calls[0].Text.startsWith("Nie istniej określona lokalizacja : " + file));
}
