/*
 * Exercises SystemdServiceControl against a fake systemctl that records each command it receives
 * and can be told to refuse one, with the unit files written into a temporary folder. Install is
 * expected to write the unit, then run daemon-reload and enable. Uninstall runs disable --now,
 * removes the file and reloads. A refused enable or disable must leave the unit as it was before
 * the call.
 */
#include "platform/ServiceControl.h"

#include "support/FakeSystemctl.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace platform;

TEST(ServiceControlTest, InstallAndUninstallThroughSystemctl)
{
    testsupport::FakeSystemctl systemctl;
    testsupport::TempDir units;
    testsupport::TempDir programs;
    // The program sits in a folder whose name has a blank, which is why ExecStart is expected to
    // be quoted below.
    const QString program = programs.file("Durazova SYN/DurazovaSynSrv");
    QDir().mkpath(programs.file("Durazova SYN"));
    QFile exe(program);
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    // An empty file with owner read, write and execute permissions serves as the program to
    // install.
    exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    SystemdServiceControl control(units.path());
    const ServiceUnit unit{"DurazovaSynSrv", "DurazovaSynSrv", program, {}};
    control.install(unit);
    EXPECT_TRUE(control.installed("DurazovaSynSrv"));
    EXPECT_EQ(systemctl.calls(), (QStringList{"daemon-reload", "enable DurazovaSynSrv.service"}));
    const QString path = control.unitPath("DurazovaSynSrv");
    EXPECT_EQ(UnitFileValue(path, "ExecStart"), "\"" + program + "\"");
    EXPECT_EQ(UnitFileValue(path, "KillSignal"), QStringLiteral("SIGTERM"));
    // the service itself ends 10 s after the signal: systemd waits a little longer, not minutes
    EXPECT_EQ(UnitFileValue(path, "TimeoutStopSec"), QStringLiteral("20s"));
    if (testsupport::haveProgram("systemd-analyze")) {
        QProcess p;
        p.start("systemd-analyze", {"verify", path});
        p.waitForFinished();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // installed already: refused, the unit stays as it was
    systemctl.clearCalls();
    // The second install throws before any systemctl command, so the call list stays empty after
    // clearCalls.
    EXPECT_THROW(control.install(unit), PlatformError);
    EXPECT_TRUE(systemctl.calls().isEmpty());

    control.start("DurazovaSynSrv");
    control.stop("DurazovaSynSrv");
    EXPECT_EQ(systemctl.calls(), (QStringList{"start DurazovaSynSrv.service", "stop DurazovaSynSrv.service"}));
    systemctl.clearCalls();

    control.uninstall("DurazovaSynSrv");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(systemctl.calls(), (QStringList{"disable --now DurazovaSynSrv.service", "daemon-reload"}));
    EXPECT_THROW(control.uninstall("DurazovaSynSrv"), PlatformError);

    // a refused enable leaves no unit; a refused stop keeps it
    systemctl.refuse("enable DurazovaSynSrv.service");
    EXPECT_THROW(control.install(unit), PlatformError);
    EXPECT_FALSE(control.installed("DurazovaSynSrv"));
    testsupport::FakeSystemctl refusingStop;
    control.install(unit);
    refusingStop.refuse("disable --now DurazovaSynSrv.service");
    EXPECT_THROW(control.uninstall("DurazovaSynSrv"), PlatformError);
    EXPECT_TRUE(control.installed("DurazovaSynSrv"));

    // A unit name containing a blank, and a program given as a bare name rather than a path, are
    // each refused.
    EXPECT_THROW(control.install({"Durazova Syn", "x", program, {}}), PlatformError);
    EXPECT_THROW(control.install({"Other", "x", "DurazovaSynSrv", {}}), PlatformError);
}
