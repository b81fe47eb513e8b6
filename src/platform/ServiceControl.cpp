/*
 * Registers a program as a systemd service unit, one file per service in a unit folder. unitName
 * allows only names that need no escaping, so the file name and the unit given to systemctl match.
 * install writes the file, reloads and enables the unit without starting it; start and stop are
 * separate calls. uninstall stops, disables and removes the file, then reloads. FakeServiceControl
 * keeps units and their running flags in maps for tests.
 */
#include "platform/ServiceControl.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

// An empty name, or any name that SystemdEscape would change, is refused with a throw.
QString unitName(const QString& name)
{
    // the service's name is the unit's name, so it must need no escaping
    if (name.isEmpty() || SystemdEscape(name) != name)
        throw PlatformError(QStringLiteral("not a plain service name: %1").arg(name));
    return name + QStringLiteral(".service");
}

} // namespace

SystemdServiceControl::SystemdServiceControl(QString unitFolder, QString systemctl)
    : m_unitFolder(std::move(unitFolder)), m_systemctl(std::move(systemctl))
{
}

// unitName throws for names that are not plain, so installed() throws for them as well.
QString SystemdServiceControl::unitPath(const QString& name) const
{
    return m_unitFolder + QLatin1Char('/') + unitName(name);
}

// It is static because the text depends only on the unit, not on the folder or systemctl.
QString SystemdServiceControl::UnitText(const ServiceUnit& unit)
{
    if (!QFileInfo(unit.program).isAbsolute())
        throw PlatformError(QStringLiteral("the service program needs an absolute path: %1").arg(unit.program));
    QStringList words{SystemdExecWord(unit.program)};
    for (const QString& a : unit.arguments)
        words << SystemdExecWord(a);
    // The unit waits for the network to be online and restarts after a failure with a 30-second
    // pause.
    return QStringLiteral("[Unit]\nDescription=%1\nWants=network-online.target\n"
                          "After=network-online.target firebird3.0.service\n\n"
                          "[Service]\nType=simple\nExecStart=%2\nWorkingDirectory=%3\nKillSignal=SIGTERM\n"
                          // the service ends at most 10 s after the signal, cutting short a task still
                          // under way (the server rolls back what it left open): the rest is margin
                          "TimeoutStopSec=20s\nRestart=on-failure\nRestartSec=30s\n\n"
                          "[Install]\nWantedBy=multi-user.target\n")
        .arg(SystemdValue(unit.description), words.join(QLatin1Char(' ')),
             SystemdValue(QFileInfo(unit.program).absolutePath()));
}

// Enabling makes the service start at boot only; a caller that wants it running now calls start.
void SystemdServiceControl::install(const ServiceUnit& unit)
{
    // The name is checked while the path is built, before anything is written.
    const QString path = unitPath(unit.name);
    if (QFile::exists(path))
        throw PlatformError(QStringLiteral("service %1 is installed already (%2)").arg(unit.name, path));
    if (!QFileInfo(m_unitFolder).isDir())
        throw PlatformError(QStringLiteral("unit folder %1 does not exist").arg(m_unitFolder));
    WriteUnitFile(path, UnitText(unit));
    try {
        m_systemctl.check({QStringLiteral("daemon-reload")});
        m_systemctl.check({QStringLiteral("enable"), unitName(unit.name)});
    } catch (...) {
        QFile::remove(path);
        m_systemctl.run({QStringLiteral("daemon-reload")});
        throw;
    }
}

void SystemdServiceControl::uninstall(const QString& name)
{
    const QString path = unitPath(name);
    if (!QFile::exists(path))
        throw PlatformError(QStringLiteral("service %1 is not installed (%2)").arg(name, path));
    // The disable with --now also stops the service. When it throws, the unit file is not removed.
    m_systemctl.check({QStringLiteral("disable"), QStringLiteral("--now"), unitName(name)});
    if (!QFile::remove(path))
        throw PlatformError(QStringLiteral("cannot remove %1").arg(path));
    m_systemctl.check({QStringLiteral("daemon-reload")});
}

// Only the unit file is looked at, not systemd's state.
bool SystemdServiceControl::installed(const QString& name)
{
    return QFile::exists(unitPath(name));
}

void SystemdServiceControl::start(const QString& name)
{
    m_systemctl.check({QStringLiteral("start"), unitName(name)});
}

void SystemdServiceControl::stop(const QString& name)
{
    m_systemctl.check({QStringLiteral("stop"), unitName(name)});
}

// ---------------------------------------------------------------------------------------------

void FakeServiceControl::install(const ServiceUnit& unit)
{
    // Each call is logged before any check, so failed calls appear in calls too.
    calls << QStringLiteral("install ") + unit.name;
    if (!failure.isEmpty())
        throw PlatformError(failure);
    if (units.contains(unit.name))
        throw PlatformError(QStringLiteral("service %1 is installed already").arg(unit.name));
    units.insert(unit.name, unit);
}

void FakeServiceControl::uninstall(const QString& name)
{
    calls << QStringLiteral("uninstall ") + name;
    if (!failure.isEmpty())
        throw PlatformError(failure);
    if (!units.remove(name))
        throw PlatformError(QStringLiteral("service %1 is not installed").arg(name));
    // Uninstalling also drops the service's running flag.
    running.remove(name);
}

void FakeServiceControl::start(const QString& name)
{
    calls << QStringLiteral("start ") + name;
    if (!failure.isEmpty())
        throw PlatformError(failure);
    if (!units.contains(name))
        throw PlatformError(QStringLiteral("service %1 is not installed").arg(name));
    running[name] = true;
}

void FakeServiceControl::stop(const QString& name)
{
    calls << QStringLiteral("stop ") + name;
    if (!failure.isEmpty())
        throw PlatformError(failure);
    // Stop does not check that the service is installed; it sets the flag for any name.
    running[name] = false;
}

} // namespace platform
