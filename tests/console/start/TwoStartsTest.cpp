// The real console started twice: one instance per user, decided by its lock and local server.
#include "console/support/ConsoleProgramFixture.h"
#include "support/Files.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

class TwoStartsTest : public ConsoleProgramTest {
protected:
    // a console that logs in from the command line and keeps running; true once it listens
    bool StartFirst(QProcess& p)
    {
        if (!startConsole(p, {"-l", "jan", "-p", "tajne"}))
            return false;
        // a socket file alone may be left by a killed instance: only a listener counts
        const auto listens = [this] {
            QLocalSocket probe;
            probe.connectToServer(runtime.path() + QStringLiteral("/DURAZOVA.SYN"));
            return probe.waitForConnected(100);
        };
        return QTest::qWaitFor([&] { return listens() || p.state() == QProcess::NotRunning; }, 60000) &&
               p.state() == QProcess::Running;
    }
    int SecondStart()
    {
        QProcess p;
        if (!startConsole(p, {"-l", "jan", "-p", "tajne"}) || !p.waitForFinished(60000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

TEST_F(TwoStartsTest, TheSecondStartEndsWithTwo)
{
    QProcess first;
    ASSERT_TRUE(StartFirst(first)) << first.readAllStandardError().toStdString();
    EXPECT_EQ(SecondStart(), 2);
    EXPECT_EQ(first.state(), QProcess::Running); // asked to show, not ended
}

TEST_F(TwoStartsTest, ALockOfAKilledInstanceDoesNotBlock)
{
    {
        QProcess killed;
        ASSERT_TRUE(StartFirst(killed));
        killed.kill();
        ASSERT_TRUE(killed.waitForFinished());
    }
    ASSERT_TRUE(QFileInfo::exists(runtime.path() + QStringLiteral("/DURAZOVA.SYN.lock"))); // left behind
    QProcess next;
    ASSERT_TRUE(StartFirst(next)) << next.readAllStandardError().toStdString();
    EXPECT_EQ(SecondStart(), 2); // the new one holds the lock
}

// SIGTERM or SIGINT: the window closes and that ends the program in order; the client library
// does not shut the attachments down first, so the last rollbacks leave no trace.
TEST_F(TwoStartsTest, StopSignalsEndTheConsoleNormallyWithItsConnectionsWhole)
{
    const QString log = dir.file("message.log");
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        testsupport::writeFile(log, "");
        QProcess console;
        ASSERT_TRUE(StartFirst(console)) << console.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(console.processId()), signal), 0);
        ASSERT_TRUE(console.waitForFinished(30000));
        EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(console.exitCode(), 0);
        const QString err = QString::fromUtf8(console.readAllStandardError());
        EXPECT_FALSE(err.contains("shutdown")) << err.toStdString();
        const QString entries = QString::fromUtf8(testsupport::readFile(log));
        EXPECT_FALSE(entries.contains("<ROW")) << entries.toStdString();
    }
}

} // namespace
