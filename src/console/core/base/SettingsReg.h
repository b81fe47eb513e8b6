// The ERP suite's registry key read by the console: where the suite keeps its user database,
// and the B2B database parameters of the suite's current ERP database.
#pragma once

#include "common/uTypes.h"
#include "platform/RegistryKey.h"

#include <QString>

#include <memory>

// The values of the key the console reads and writes; names compare without regard to case.
namespace RegistryValue {

inline constexpr QLatin1String Server{"Server"};
inline constexpr QLatin1String PathToUsers{"PathToUsers"};
inline constexpr QLatin1String PathToUsersLinux{"PathToUsersLinux"};
inline constexpr QLatin1String HostName{"HostName"};
inline constexpr QLatin1String PathToBackup{"PathToBackup"};
inline constexpr QLatin1String CurrentDataBaseName{"CurrentDataBaseName"};
inline constexpr QLatin1String UncPathToUsers{"UNCpathToUsers"};
inline constexpr QLatin1String AppFolder{"AppFolder"};

} // namespace RegistryValue

// The key the console reads and writes; the file of DefaultRegistryPath() unless a test set one.
platform::RegistryKey& DurazovaRegistry();
// nullptr restores the file-backed key.
void SetDurazovaRegistry(std::shared_ptr<platform::RegistryKey> Key);

// The value, or "" when the key or the value is missing.
QString ReadFromRegistry(const QString& Name);

class TSettingsReg {
public:
    // Reads the key; with CurrentDataBaseName set also b2b_konfig of that database, whose
    // errors are raised.
    TSettingsReg();

    const QString& PathToUsers() const { return F_PathToUsers; }
    TServerType ServerType() const { return F_ServerType; }
    const QString& HostName() const { return F_HostName; }
    const QString& PathToBackup() const { return F_PathToBackup; }
    const QString& PathCurrentDatabase() const { return F_PathCurrentDatabase; }
    const QString& B2BHostName() const { return F_B2BHostName; }
    const QString& B2BDatabase() const { return F_B2BDatabase; }
    const QString& B2BUserName() const { return F_B2BUserName; }
    const QString& B2BPassword() const { return F_B2BPassword; }

private:
    void GetSettingsFromRegistry();

    QString F_PathToUsers;
    TServerType F_ServerType = stUnknown;
    QString F_HostName;
    QString F_PathToBackup;
    QString F_PathCurrentDatabase;
    QString F_B2BHostName;
    QString F_B2BDatabase;
    QString F_B2BUserName;
    QString F_B2BPassword;
};
