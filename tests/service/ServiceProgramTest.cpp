// The DurazovaSynSrv binary's own switches, and the stop signals it waits on.
#include "service/ServiceProgram.h"

#include "common/XMLConf.h"
#include "platform/SystemdUnits.h"
#include "support/FakeSystemctl.h"
#include "support/Programs.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>

namespace {

// The service program beside a settings.xml whose unit folder is a folder of the test.
struct Installed {
    testsupport::TempDir dir;
    testsupport::TempDir units;
    QString exe;
    Installed()
    {
        exe = testsupport::installProgram(dir.path(), QStringLiteral("DurazovaSynSrv"));
        testsupport::writeSettings(dir.path(), dir.path());
        TXMLConfig cfg(dir.file("settings.xml"), "CONFIG");
        cfg.SetValue("Tarnivex\\SYN_SERVICE\\UNIT_FOLDER", units.path());
        cfg.Save();
    }
    QStringList log() const
    {
        QFile f(dir.file(QStringLiteral("synlog%1.txt").arg(QDate::currentDate().toString("yyyyMMdd"))));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& l : QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts))
            lines << l.mid(20);
        return lines;
    }
};

} // namespace

TEST(ServiceProgramTest, InstallTwiceAndUninstallTwice)
{
    testsupport::FakeSystemctl systemctl;
    Installed in;
    const QString unit = in.units.file("DurazovaSynSrv.service");

    auto r = testsupport::runProgram(in.exe, {"/INSTALL"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(platform::UnitFileValue(unit, "ExecStart"), "\"" + in.exe + "\"");
    EXPECT_EQ(systemctl.calls(), (QStringList{"daemon-reload", "enable DurazovaSynSrv.service"}));

    // registered already: refused, so the console does not start it
    systemctl.clearCalls();
    r = testsupport::runProgram(in.exe, {"/INSTALL"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_TRUE(systemctl.calls().isEmpty());

    r = testsupport::runProgram(in.exe, {"/uninstall"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(unit));
    EXPECT_EQ(systemctl.calls(), (QStringList{"disable --now DurazovaSynSrv.service", "daemon-reload"}));

    r = testsupport::runProgram(in.exe, {"/UNINSTALL"});
    EXPECT_EQ(r.exitCode, 1);

    // a refusal of the system is a failure too
    systemctl.refuse("enable DurazovaSynSrv.service");
    EXPECT_EQ(testsupport::runProgram(in.exe, {"/INSTALL"}).exitCode, 1);
    EXPECT_FALSE(QFile::exists(unit));

    const QStringList log = in.log();
    EXPECT_EQ(log.count("Uruchomienie procesu;;"), 5);
    EXPECT_EQ(log.count(" Application.Initialize;;;"), 5);
}

TEST(ServiceProgramTest, DueCheckAnswersTheUnit)
{
    Installed in;
    const QString state = in.dir.file("state/task.last");
    // every second day from a start long past; the state file remembers the start taken
    const QStringList args{"--due-check", "2", "2026-03-01T08:00:00", "2", "0", "2026-03-01T07:00:00", state};
    EXPECT_EQ(testsupport::runProgram(in.exe, args).exitCode, 0);
    EXPECT_TRUE(QFile::exists(state));
    EXPECT_EQ(testsupport::runProgram(in.exe, args).exitCode, 1);
    EXPECT_EQ(testsupport::runProgram(in.exe, {"--due-check", "2"}).exitCode, 255);
    // the check writes no day log
    EXPECT_TRUE(in.log().isEmpty());
}

TEST(ServiceProgramSignalWaiterTest, AStopSignalEndsTheWaitAtOnce)
{
    // the terminal closing (SIGHUP) and Ctrl+C stop the service as the system's stop does
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        sigset_t stop, old;
        sigemptyset(&stop);
        sigaddset(&stop, sig);
        pthread_sigmask(SIG_BLOCK, &stop, &old);

        TSignalWaiter waiting;
        EXPECT_FALSE(waiting.StopRequested());
        pthread_kill(pthread_self(), sig);
        EXPECT_TRUE(waiting.Wait(600000)); // would hang the test if the signal were missed
        EXPECT_TRUE(waiting.StopRequested());

        TSignalWaiter between;
        pthread_kill(pthread_self(), sig);
        EXPECT_TRUE(between.StopRequested()); // seen between two tasks, without a wait
        EXPECT_TRUE(between.Wait(600000));

        sigset_t pending;
        sigpending(&pending);
        EXPECT_EQ(sigismember(&pending, sig), 0); // taken, so unblocking is safe
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
}

// A stop taken by the watch reaches the service's waiter; a tick that ends within the grace is
// left alone, one that does not is cut short.
TEST(ServiceProgramSignalWaiterTest, TheWatchHandsTheStopOnAndCutsATickThatOutlastsTheGrace)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds grace;
        bool cut;
    };
    const Case cases[] = {{"tick ends in time", std::chrono::minutes(10), false},
                          {"tick outlasts the grace", std::chrono::milliseconds(0), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sigset_t stop, old;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop, &old);

        std::mutex m;
        std::condition_variable cv;
        bool cut = false;
        {
            TStopWatchdog watch(pthread_self(), c.grace, [&] {
                std::lock_guard<std::mutex> lock(m);
                cut = true;
                cv.notify_all();
            });
            TSignalWaiter waiter;
            pthread_kill(watch.Thread(), SIGTERM); // as the system's stop, taken by the watch
            EXPECT_TRUE(waiter.Wait(600000));      // would hang the test if it were not handed on
            std::unique_lock<std::mutex> lock(m);
            // bounded only so that a missing cut fails instead of hanging
            cv.wait_for(lock, std::chrono::minutes(c.cut ? 10 : 0), [&] { return cut; });
        } // the service ended: the watch ends too
        EXPECT_EQ(cut, c.cut);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
}
