// The registration of a program as a system service: on Linux a systemd service unit in a unit
// folder, enabled at boot, stopped with SIGTERM.
#pragma once

#include "platform/SystemdUnits.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace platform {

struct ServiceUnit {
    QString name; // the service name, a plain unit name
    QString description;
    QString program; // absolute path
    QStringList arguments;
};

class ServiceControl {
public:
    virtual ~ServiceControl() = default;
    // Registers and enables the service; refused (throws) when it is registered already.
    virtual void install(const ServiceUnit& unit) = 0;
    // Stops, disables and removes the service; refused (throws) when it is not registered.
    virtual void uninstall(const QString& name) = 0;
    virtual bool installed(const QString& name) = 0;
    virtual void start(const QString& name) = 0;
    virtual void stop(const QString& name) = 0;
};

class SystemdServiceControl : public ServiceControl {
public:
    explicit SystemdServiceControl(QString unitFolder = QStringLiteral("/etc/systemd/system"),
                                   QString systemctl = QStringLiteral("systemctl"));
    void install(const ServiceUnit& unit) override;
    void uninstall(const QString& name) override;
    bool installed(const QString& name) override;
    void start(const QString& name) override;
    void stop(const QString& name) override;

    QString unitPath(const QString& name) const;
    static QString UnitText(const ServiceUnit& unit);

private:
    QString m_unitFolder;
    Systemctl m_systemctl;
};

// In memory, for tests.
class FakeServiceControl : public ServiceControl {
public:
    QMap<QString, ServiceUnit> units;
    QMap<QString, bool> running;
    QString failure; // every operation throws it when set
    QStringList calls;

    void install(const ServiceUnit& unit) override;
    void uninstall(const QString& name) override;
    bool installed(const QString& name) override { return units.contains(name); }
    void start(const QString& name) override;
    void stop(const QString& name) override;
};

} // namespace platform
