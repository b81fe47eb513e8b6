/*
 * Keeps one shared registry key, created from the file on first use and replaceable through
 * SetDurazovaRegistry, and reads the console's settings from it into TSettingsReg when it is
 * constructed. The server type decides which path value is read. The B2B values are read from the
 * current database only when its path is set.
 */
#include "console/core/base/SettingsReg.h"

#include "common/SettingsXml.h"

namespace {

std::shared_ptr<platform::RegistryKey>& registryKey()
{
    // A function-local static, so the key exists before any caller asks for it, and a test's key
    // replaces it in one place.
    static std::shared_ptr<platform::RegistryKey> key;
    return key;
}

} // namespace

platform::RegistryKey& DurazovaRegistry()
{
    auto& key = registryKey();
    if (!key)
        key = std::make_shared<platform::FileRegistryKey>();
    return *key;
}

void SetDurazovaRegistry(std::shared_ptr<platform::RegistryKey> Key)
{
    registryKey() = std::move(Key);
}

QString ReadFromRegistry(const QString& Name)
{
    return DurazovaRegistry().Read(Name).value_or(QString());
}

TSettingsReg::TSettingsReg()
{
    GetSettingsFromRegistry();
}

void TSettingsReg::GetSettingsFromRegistry()
{
    const QString server = ReadFromRegistry(RegistryValue::Server).toUpper();
    // The match ignores case, so "linux" becomes "LINUX" and gives stLinux. Anything else,
    // including an empty value, gives stUnknown.
    F_ServerType = server == QLatin1String("WINDOWS") ? stWindows
                   : server == QLatin1String("LINUX") ? stLinux
                                                      : stUnknown;
    F_PathToUsers =
        ReadFromRegistry(F_ServerType == stWindows ? RegistryValue::PathToUsers : RegistryValue::PathToUsersLinux);
    F_HostName = ReadFromRegistry(RegistryValue::HostName);
    F_PathToBackup = BackupFolderSetting(ReadFromRegistry(RegistryValue::PathToBackup));
    F_PathCurrentDatabase = ReadFromRegistry(RegistryValue::CurrentDataBaseName);
    // Runs after both values have been read, since it receives the host name and the path
    // together.
    ParsePathToUsers(F_HostName, F_PathToUsers);
    // With no current database, the four B2B fields stay empty and no database is opened.
    if (!F_PathCurrentDatabase.isEmpty()) {
        TSettings& s = AppSettings();
        const TB2BKonfig k = ReadB2BKonfig(F_PathCurrentDatabase, s.AdminUser(), s.AdminPassword());
        F_B2BHostName = k.HostName;
        F_B2BDatabase = k.Database;
        F_B2BUserName = k.UserName;
        F_B2BPassword = k.Password;
    }
}
