/*
 * Finds the users database file and keeps the boot settings. It reads first the boot file in the
 * configuration folder and falls back to registry values. findUsersPath takes the server kind and
 * the users folder from the boot file's first record; when there is no boot file it takes them
 * from the registry and writes a boot file from what it found. GetPathToUsers runs that search and
 * then LoadBootSettings, which fills g_boot, the state BootSettings returns. The getters and
 * setters of single boot fields try the boot file first and use the registry when the file is
 * missing or takes no value. Paths are checked only after ConverStringToUNC has rewritten them
 * onto the UNC folder.
 */
#include "console/core/start/SettingsDurazova.h"

#include "common/SettingsXml.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/SettingsReg.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "db/Trace.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

// Joined to ConfigDir by BootFilePath.
const QString BOOT_FILE_NAME = QStringLiteral("boot.xml");

namespace {

// While empty, ConfigDir gives the executable's folder.
QString g_configDir;
// Filled by LoadBootSettings and read through BootSettings.
TBootSettings g_boot;

const QString kWindowsUsers = QStringLiteral("\\USERS.GDB");
const QString kLinuxUsers = QStringLiteral("/USERS.GDB");

QString registryValue(const QString& name)
{
    return ReadFromRegistry(name);
}

// The registry refuses nothing loudly: a refused write changes nothing.
void writeRegistry(const QString& name, const QString& value)
{
    try {
        DurazovaRegistry().Write(name, value);
    } catch (const std::exception&) {
        db::TraceError("writeRegistry");
    }
}

// Reads only the first record. The result is empty when there is no record, when the column is
// missing or when the value is null.
QString fieldText(const TLocalTable& t, const QString& field)
{
    if (t.RecordCount() == 0 || t.ColumnIndex(field) < 0)
        return QString();
    const QVariant v = t.Value(0, field);
    return v.isNull() ? QString() : v.toString();
}

// When the boot file exists, only its first record decides and the registry is not read. The
// Windows flag "1" checks PATH_TO_USERS_WINDOWS plus \USERS.GDB, and on a miss shows a message
// only when a folder was given. Otherwise the Linux folder is checked.
QString findUsersPath()
{
    const QString bootFile = BootFilePath();
    if (QFileInfo::exists(bootFile)) {
        TLocalTable boot;
        boot.LoadFromFile(bootFile);
        if (fieldText(boot, QStringLiteral("SERVER_WINDOWS_ON")) == QLatin1String("1")) {
            const QString folder = fieldText(boot, QStringLiteral("PATH_TO_USERS_WINDOWS"));
            if (IFFileGDBExists(folder + kWindowsUsers))
                return folder + kWindowsUsers;
            if (!folder.isEmpty())
                Komunikat(QString(),
                          QStringLiteral(" Podana ścieżka w formacie UNC do folderu z bazą users.gdb : ") + folder +
                              QStringLiteral(", jest błędna lub") +
                              QStringLiteral(" brak praw dostępu do tego zasobu !"),
                          QStringLiteral("I"), 1);
            return QString();
        }
        // When neither flag is "1" the folder is empty, so only "/USERS.GDB" itself goes through
        // the UNC conversion and check.
        const QString folder = fieldText(boot, QStringLiteral("SERVER_LINUX_ON")) == QLatin1String("1")
                                   ? fieldText(boot, QStringLiteral("PATH_TO_USERS_LINUX"))
                                   : QString();
        return IFFileGDBExists(folder + kLinuxUsers) ? folder + kLinuxUsers : QString();
    }

    // With neither a boot file nor the registry key, the result is empty and nothing is written.
    if (!DurazovaRegistry().Exists())
        return QString();
    TLocalTable boot;
    // The table gets its columns but no record, so the boot file is saved only when the block
    // below appends one.
    CreateLocalBootTable(boot);
    if (!DurazovaRegistry().Read(RegistryValue::Server))
        SetServer(QStringLiteral("Windows"));
    QString result;
    const auto server = DurazovaRegistry().Read(RegistryValue::Server);
    if (server) {
        // Compared without case, so "windows" or "LINUX" are accepted. Any other kind leaves the
        // result empty.
        const bool windows = server->compare(QLatin1String("Windows"), Qt::CaseInsensitive) == 0;
        const bool onLinux = server->compare(QLatin1String("Linux"), Qt::CaseInsensitive) == 0;
        if (windows || onLinux) {
            const QString folder =
                registryValue(windows ? RegistryValue::PathToUsers : RegistryValue::PathToUsersLinux);
            const QString full = folder + (windows ? kWindowsUsers : kLinuxUsers);
            if (IFFileGDBExists(full)) {
                result = full;
                // Clears the table and appends one record with exactly one server flag set, plus
                // that folder and the registry's UNC path.
                boot.EmptyDataSet();
                boot.Append();
                boot.SetFieldValue(QStringLiteral("SERVER_WINDOWS_ON"), windows ? 1 : 0);
                boot.SetFieldValue(QStringLiteral("SERVER_LINUX_ON"), windows ? 0 : 1);
                boot.SetFieldValue(
                    windows ? QStringLiteral("PATH_TO_USERS_WINDOWS") : QStringLiteral("PATH_TO_USERS_LINUX"), folder);
                boot.SetFieldValue(QStringLiteral("UNC_PATH_TO_USERS"), registryValue(RegistryValue::UncPathToUsers));
                boot.Post();
            }
        }
    }
    // a boot file without a record would stop every later search at the boot-file branch
    if (boot.RecordCount() > 0)
        boot.SaveToFile(bootFile);
    return result;
}

} // namespace

QString ConfigDir()
{
    return g_configDir.isEmpty() ? ExecutableFolder() : g_configDir;
}

void SetConfigDir(const QString& Folder)
{
    g_configDir = Folder;
}

QString BootFilePath()
{
    return ConfigDir() + QLatin1Char('/') + BOOT_FILE_NAME;
}

const TBootSettings& BootSettings()
{
    return g_boot;
}

// Only when the registry decides does Retry repeat a failed search. The first search found nothing
// and so wrote no boot file, so the second one reads the registry again. On every path
// LoadBootSettings then refreshes g_boot from whatever boot file exists.
QString GetPathToUsers(bool Retry)
{
    QString path;
    if (QFileInfo::exists(BootFilePath())) {
        TLocalTable check;
        check.LoadFromFile(BootFilePath());
        path = findUsersPath();
    } else if (DurazovaRegistry().Exists()) {
        path = findUsersPath();
        if (path.isEmpty() && Retry)
            path = findUsersPath();
    } else {
        path = findUsersPath();
    }
    LoadBootSettings();
    return path;
}

// A successful stat gives true unless the path is a directory. A failure gives false only for
// ENOENT, ENOTDIR or ENAMETOOLONG; any other failure, for example EACCES, counts as existing.
bool FileExists(const QString& FileName)
{
    struct stat st {};
    if (::stat(QFile::encodeName(FileName).constData(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    return !(errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG);
}

// Fifteen columns: the two server flags as small integers and thirteen text columns of width 20 or
// 500. Gives false, with a trace, when building the table throws.
bool CreateLocalBootTable(TLocalTable& DataSet)
{
    try {
        using Kind = db::FieldInfo::Kind;
        auto text = [](const char* name, int width) {
            return TLocalColumn{QString::fromLatin1(name), Kind::Text, true, width, QString(), {}};
        };
        auto small = [](const char* name) {
            return TLocalColumn{QString::fromLatin1(name), Kind::Integer, true, 0, QStringLiteral("i2"), {}};
        };
        DataSet.SetColumns({
            small("SERVER_WINDOWS_ON"),
            small("SERVER_LINUX_ON"),
            text("SERVER_TYPE", 20),
            text("APP_FOLDER", 500),
            text("CURRENT_DATABASE_NAME", 500),
            text("PATH_TO_BACKUP", 500),
            text("UNC_PATH_TO_USERS", 500),
            text("PATH_TO_USERS_WINDOWS", 500),
            text("PATH_TO_USERS_LINUX", 500),
            text("PATH_TO_PROGRAM_1", 500),
            text("PATH_TO_PROGRAM_2", 500),
            text("PATH_TO_PROGRAM_3", 500),
            text("PATH_TO_PROGRAM_4", 500),
            text("PATH_TO_PROGRAM_5", 500),
            text("PATH_TO_FIREBIRD_GBAK", 500),
        });
        DataSet.CreateDataSet();
        return true;
    } catch (const std::exception&) {
        db::TraceError("CreateLocalBootTable");
        return false;
    }
}

// Only EDataPacketError is caught; it returns false with g_boot unchanged. Both flags are reset to
// 0 first, so a missing column or a non-numeric text gives 0, while APP_FOLDER and
// CURRENT_DATABASE_NAME keep their previous values when their columns are missing.
bool LoadBootSettings()
{
    if (!QFileInfo::exists(BootFilePath()))
        return false;
    TLocalTable boot;
    try {
        boot.LoadFromFile(BootFilePath());
    } catch (const EDataPacketError&) {
        db::TraceError("LoadBootSettings");
        return false;
    }
    g_boot.SERVER_WINDOWS_ON = 0;
    g_boot.SERVER_LINUX_ON = 0;
    if (boot.ColumnIndex(QStringLiteral("SERVER_WINDOWS_ON")) >= 0)
        g_boot.SERVER_WINDOWS_ON = fieldText(boot, QStringLiteral("SERVER_WINDOWS_ON")).toInt();
    if (boot.ColumnIndex(QStringLiteral("SERVER_LINUX_ON")) >= 0)
        g_boot.SERVER_LINUX_ON = fieldText(boot, QStringLiteral("SERVER_LINUX_ON")).toInt();
    if (boot.ColumnIndex(QStringLiteral("APP_FOLDER")) >= 0)
        g_boot.APP_FOLDER = fieldText(boot, QStringLiteral("APP_FOLDER"));
    if (boot.ColumnIndex(QStringLiteral("CURRENT_DATABASE_NAME")) >= 0)
        g_boot.CURRENT_DATABASE_NAME = fieldText(boot, QStringLiteral("CURRENT_DATABASE_NAME"));
    return true;
}

// Gives an empty text when there is no file, when the field is unknown, when there is no record,
// when the value is null, or when loading fails.
QString GetSettingsBootFile(const QString& FieldName)
{
    if (!QFileInfo::exists(BootFilePath()))
        return QString();
    try {
        TLocalTable boot;
        boot.LoadFromFile(BootFilePath());
        return fieldText(boot, FieldName);
    } catch (const std::exception&) {
        db::TraceError("GetSettingsBootFile");
        return QString();
    }
}

// Changes the first record and saves the whole file. It gives false when there is no file, when
// the column is unknown, when the text does not convert to the column's type or when an error is
// traced; in each of these cases the file is untouched.
bool FixedSettingsBootFile(const QString& FieldName, const QString& Value)
{
    if (!QFileInfo::exists(BootFilePath()))
        return false;
    try {
        TLocalTable boot;
        boot.LoadFromFile(BootFilePath());
        const int c = boot.ColumnIndex(FieldName);
        if (c < 0)
            return false;
        bool ok = false;
        const QVariant v = ColumnValueFromText(boot.Columns().at(c), Value, &ok);
        if (!ok)
            return false;
        boot.First();
        boot.Edit();
        boot.SetFieldValue(FieldName, v);
        boot.Post();
        boot.SaveToFile(BootFilePath());
        return true;
    } catch (const std::exception&) {
        db::TraceError("FixedSettingsBootFile");
        return false;
    }
}

// Compared in upper case, so "windows" sets SERVER_WINDOWS_ON in the boot file. The registry gets
// Kind as given when the kind is neither one or when the boot file takes no value.
void SetServer(const QString& Kind)
{
    const QString upper = Kind.toUpper();
    if (upper == QLatin1String("WINDOWS") &&
        FixedSettingsBootFile(QStringLiteral("SERVER_WINDOWS_ON"), QStringLiteral("1")))
        return;
    if (upper == QLatin1String("LINUX") &&
        FixedSettingsBootFile(QStringLiteral("SERVER_LINUX_ON"), QStringLiteral("1")))
        return;
    writeRegistry(RegistryValue::Server, Kind);
}

// A value in the boot file wins; an empty one falls back to the registry.
QString UNCToUsers()
{
    const QString unc = GetSettingsBootFile(QStringLiteral("UNC_PATH_TO_USERS"));
    return unc.isEmpty() ? registryValue(RegistryValue::UncPathToUsers) : unc;
}

void SetUNCToUsers(const QString& Path)
{
    if (!FixedSettingsBootFile(QStringLiteral("UNC_PATH_TO_USERS"), Path))
        writeRegistry(RegistryValue::UncPathToUsers, Path);
}

// With no UNC path stored, it falls back to APP_FOLDER from the boot file and then from the
// registry. The value found is stored as the UNC path for later calls, and when none is found the
// result is empty. Example: when the upper-cased path has the searched name at index 3, the tail
// starts at index 12.
QString ConverStringToUNC(const QString& Path)
{
    QString unc = UNCToUsers();
    if (unc.isEmpty()) {
        unc = GetSettingsBootFile(QStringLiteral("APP_FOLDER"));
        if (unc.isEmpty())
            unc = registryValue(RegistryValue::AppFolder);
        if (unc.isEmpty())
            return QString();
        SetUNCToUsers(unc);
    }
    // Finds the last occurrence, matched in upper case. A path without it keeps no tail, so the
    // result is just the UNC folder followed by "/".
    const qsizetype at = Path.toUpper().lastIndexOf(QLatin1String("DURAZOVA"));
    // the folder's name and the separator behind it are skipped
    const QString tail = at < 0 ? QString() : Path.mid(at + 9);
    QString result = unc + QLatin1Char('/') + tail;
    // Backslashes in the UNC part are turned to "/" as well.
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

bool IFFileGDBExists(const QString& Path)
{
    // Catches everything, so a failure in the conversion or the check reads as a missing file.
    try {
        return FileExists(ConverStringToUNC(Path));
    } catch (...) {
        db::TraceError("IFFileGDBExists");
        return false;
    }
}
