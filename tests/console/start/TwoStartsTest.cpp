// The real console started twice: one instance per user, decided by its lock and local server.
#include "console/support/LoginFixture.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

namespace {

class TwoStartsTest : public LoginTest {
protected:
    testsupport::TempDir runtime; // the user's runtime folder of these starts alone
    QString exe;

    void SetUp() override
    {
        LoginTest::SetUp();
        exe = testsupport::installProgram(dir.path(), QStringLiteral("Durazova.syn"));
    }

    // a console that logs in from the command line and keeps running; true once it listens
    bool StartFirst(QProcess& p)
    {
        p.setProcessEnvironment(Environment());
        p.start(exe, {"-l", "jan", "-p", "tajne"});
        if (!p.waitForStarted())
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
        p.setProcessEnvironment(Environment());
        p.start(exe, {"-l", "jan", "-p", "tajne"});
        if (!p.waitForStarted() || !p.waitForFinished(60000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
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

TEST_F(TwoStartsTest, TermSignalEndsTheConsoleNormally)
{
    QProcess console;
    ASSERT_TRUE(StartFirst(console)) << console.readAllStandardError().toStdString();
    console.terminate(); // SIGTERM: the window may close, and closing it ends the program
    ASSERT_TRUE(console.waitForFinished(30000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
}

} // namespace
