/*
 * Checks that CheckCmdLineParams turns switches into the settings' flags, user name and password.
 * It also checks that when nobody answers at the users database, TryConnectToUsersDB returns
 * false, ConnectToUsersDB throws an error naming that database, and the connection stays closed.
 */
#include "console/core/start/SettingsFrm.h"

#include "console/core/base/ExceptionHandler.h"
#include "console/support/ConsoleFixture.h"

namespace {

struct SwitchCase {
    QStringList args;
    bool silent, scheduler, debug, update;
    QString user, password;
};

class CheckCmdLineParamsTest : public ConsoleTest {};

TEST_F(CheckCmdLineParamsTest, SwitchesGiveFlagsAndValues)
{
    // Switch letters match in either case and unknown words are skipped. A switch that takes a
    // value takes the next word whatever it is, so "-p" alone leaves the password empty.
    const QList<SwitchCase> cases = {
        {{"-l", "jan", "-p", "tajne"}, false, false, false, false, "jan", "tajne"},
        {{"-L", "jan"}, false, false, false, false, "jan", ""},
        {{"-p"}, false, false, false, false, "", ""},
        {{"-h"}, true, true, false, false, "", ""},
        // the value is consumed: a password "-s" or "-h" starts nothing
        {{"-p", "-s"}, false, false, false, false, "", "-s"},
        {{"-p", "-h", "-l", "-u"}, false, false, false, false, "-u", "-h"},
        {{"-x", "-u", "-d"}, false, false, true, true, "", ""},
        {{"-S", "-D", "unknown"}, true, false, true, false, "", ""},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Each case reads the settings file again, so flags set by an earlier case do not carry
        // over into the next one's expectations.
        SetAppSettingsFile(dir.file("settings.xml"));
        TSettings& s = AppSettings();
        CheckCmdLineParams(c.args);
        EXPECT_EQ(s.SilentStart(), c.silent);
        EXPECT_EQ(s.StartScheduler(), c.scheduler);
        EXPECT_EQ(s.PopupDebug(), c.debug);
        EXPECT_EQ(s.UpdateTable(), c.update);
        EXPECT_EQ(s.UserName(), c.user);
        EXPECT_EQ(s.Password(), c.password);
    }
}

TEST_F(CheckCmdLineParamsTest, UnreachableDatabaseNamesTheUsersDatabase)
{
    TDM dm;
    // Port 1 on the loopback address, where no database server is expected to answer.
    AppSettings().SetHostName(QStringLiteral("127.0.0.1/1"));
    AppSettings().SetPathToUsers(dir.path());
    EXPECT_FALSE(TryConnectToUsersDB());
    try {
        ConnectToUsersDB();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(ExceptionMessage(e).startsWith(QStringLiteral("Błąd bazy USERS: \r\n"))) << e.what();
    }
    EXPECT_FALSE(dm.IBDatabase.isConnected());
}

} // namespace
