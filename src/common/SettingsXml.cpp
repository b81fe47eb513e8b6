/*
 * Keeps typed access to settings.xml through a TXMLConfig document. GetSettingsFromXmlConfig
 * copies the server type, folders and host into fields at construction and on ReloadSettings.
 * Setters change both the document and the field and leave the save to the caller, except
 * SetPathToBackup. Database paths are derived from the folder of USERS.GDB and the server type:
 * joined with backslashes for Windows, through LinuxPath for Linux, and empty for an unknown
 * server. The B2B connection parameters are read lazily from b2b_konfig with the administrator
 * login, and one process-wide object lives in a function-local unique_ptr that the free functions
 * at the end forward to.
 */
#include "common/SettingsXml.h"

#include <memory>

#include "db/Firebird.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Fallback login returned by AdminUser and AdminPassword when settings.xml lacks their keys.
const QString DefaultAdminUser = QStringLiteral("SYSDBA");
const QString DefaultAdminPassword = QStringLiteral("quillbank");

// A Linux folder joined to a file below it. The folder may be written with or without its
// leading and trailing slash; the result must stay a valid "host:/path" connection string.
QString LinuxPath(const QString& Folder, const QString& Rest)
{
    // Trims every leading and trailing slash and then adds exactly one of each. For example,
    // "/srv/db/" and "USERS.GDB" give "/srv/db/USERS.GDB", and a folder of only slashes gives
    // "/USERS.GDB".
    qsizetype begin = 0;
    qsizetype end = Folder.size();
    while (begin < end && Folder[begin] == QLatin1Char('/'))
        ++begin;
    while (end > begin && Folder[end - 1] == QLatin1Char('/'))
        --end;
    const QString inner = Folder.mid(begin, end - begin);
    return inner.isEmpty() ? QLatin1Char('/') + Rest : QLatin1Char('/') + inner + QLatin1Char('/') + Rest;
}

} // namespace

TSettings::TSettings() : TSettings(ConfigFileName())
{
}

TSettings::TSettings(const QString& ConfigFile) : F_XmlConfig(ConfigFile, QStringLiteral("CONFIG"))
{
    GetSettingsFromXmlConfig();
}

TSettings::~TSettings() = default;

void TSettings::ReloadSettings()
{
    // The document is reloaded before the fields are refilled, so the fields follow the file and
    // not a stale document.
    F_XmlConfig.LoadFromFile(F_XmlConfig.FileName());
    GetSettingsFromXmlConfig();
}

void TSettings::RefreshDocument()
{
    // Only the document is reloaded; the cached fields keep their values until
    // GetSettingsFromXmlConfig runs.
    F_XmlConfig.LoadFromFile(F_XmlConfig.FileName());
}

void TSettings::Save()
{
    F_XmlConfig.Save();
}

void TSettings::GetSettingsFromXmlConfig()
{
    // Must run first: the refreshed F_ServerType decides whether PathToUsers or PathToUsersLinux
    // is read on the next line.
    ServerType();
    F_PathToUsers =
        F_XmlConfig.GetValue(F_ServerType == stWindows ? SettingKey::PathToUsers : SettingKey::PathToUsersLinux, "");
    F_PathToDurazova = F_XmlConfig.GetValue(SettingKey::PathToDurazova, "");
    F_HostName = F_XmlConfig.GetValue(SettingKey::HostName, "");
    // The backup folder is normalised here, but SetPathToBackup stores its value unchanged until
    // the next load.
    F_PathToBackup = BackupFolderSetting(F_XmlConfig.GetValue(SettingKey::PathToBackup, ""));
    F_PathCurrentDatabase = F_XmlConfig.GetValue(SettingKey::CurrentDataBaseName, "");
    ::ParsePathToUsers(F_HostName, F_PathToUsers);
}

QString BackupFolderSetting(const QString& Value)
{
    QString folder = Value.trimmed();
    if (!folder.isEmpty()) {
        // Slash is the separator only when the text has slashes and no backslash. "/var/bak"
        // becomes "/var/bak/", while "D:\kopie" and "C:/a\b" both get a trailing "\".
        const QChar separator = (folder.contains(QLatin1Char('/')) && !folder.contains(QLatin1Char('\\')))
                                    ? QLatin1Char('/')
                                    : QLatin1Char('\\');
        if (!folder.endsWith(separator))
            folder += separator;
    }
    return folder;
}

// "host:folder" names the database server in the folder setting itself; a colon in the second
// place is a drive letter, not a host.
void ParsePathToUsers(QString& HostName, QString& PathToUsers)
{
    // "srv:/data" becomes host "srv" and path "/data". "C:\data" has its colon at index 1 and
    // stays whole, as does a leading colon at index 0.
    const qsizetype colon = PathToUsers.indexOf(QLatin1Char(':'));
    if (colon >= 2) {
        HostName = PathToUsers.left(colon);
        PathToUsers = PathToUsers.mid(colon + 1);
    }
    if (HostName.isEmpty())
        HostName = QStringLiteral("localhost");
}

TServerType TSettings::ServerTypeFromKey()
{
    // An absent key reads as WINDOWS, and the comparison ignores case, so "linux" is stLinux; any
    // other text is stUnknown.
    const QString text = F_XmlConfig.GetValue(SettingKey::Server, "WINDOWS").toUpper();
    if (text == QLatin1String("WINDOWS"))
        return stWindows;
    if (text == QLatin1String("LINUX"))
        return stLinux;
    return stUnknown;
}

TServerType TSettings::ServerType()
{
    F_ServerType = ServerTypeFromKey();
    return F_ServerType;
}

void TSettings::SetServerType(TServerType Value)
{
    // Every value other than stLinux is written as "WINDOWS", stUnknown included.
    F_XmlConfig.SetValue(SettingKey::Server, Value == stLinux ? "LINUX" : "WINDOWS");
    F_ServerType = Value;
}

void TSettings::SetPathToDurazova(const QString& Value)
{
    F_XmlConfig.SetValue(SettingKey::PathToDurazova, Value);
    F_PathToDurazova = Value;
}

void TSettings::SetPathToUsers(const QString& Value)
{
    // The key is chosen by what the file says now, not by the cached F_ServerType, so it matches
    // the key the next load reads.
    F_XmlConfig.SetValue(ServerTypeFromKey() == stWindows ? SettingKey::PathToUsers : SettingKey::PathToUsersLinux,
                         Value);
    F_PathToUsers = Value;
}

void TSettings::SetPathToBackup(const QString& Value)
{
    F_XmlConfig.SetValue(SettingKey::PathToBackup, Value);
    F_PathToBackup = Value;
    F_XmlConfig.Save();
}

void TSettings::SetHostName(const QString& Value)
{
    F_XmlConfig.SetValue(SettingKey::HostName, Value);
    F_HostName = Value;
}

QString TSettings::AdminUser()
{
    return F_XmlConfig.GetValue(SettingKey::AdminUser, DefaultAdminUser);
}

QString TSettings::AdminPassword()
{
    return F_XmlConfig.GetValue(SettingKey::AdminPassword, DefaultAdminPassword);
}

TB2BKonfig ReadB2BKonfig(const QString& Database, const QString& User, const QString& Password)
{
    TB2BKonfig k;
    // Only the first row of b2b_konfig is used. The inner scope ends the query before the
    // read-only transaction is rolled back and the attachment detached.
    db::Attachment attachment;
    attachment.connect(Database, User, Password);
    db::Transaction transaction(attachment);
    {
        db::Query query(transaction, QStringLiteral("select server, baza, uzytkownik, haslo\nfrom b2b_konfig"));
        query.execute();
        if (query.next()) {
            k.HostName = query.text(QStringLiteral("SERVER"));
            k.Database = query.text(QStringLiteral("BAZA"));
            k.UserName = query.text(QStringLiteral("UZYTKOWNIK"));
            k.Password = query.text(QStringLiteral("HASLO"));
        }
        query.close();
    }
    transaction.rollback();
    attachment.detach();
    return k;
}

void TSettings::GetB2BDatabase()
{
    if (F_PathCurrentDatabase.isEmpty())
        return;
    // Only a complete read replaces what is known.
    const TB2BKonfig k = ReadB2BKonfig(F_PathCurrentDatabase, AdminUser(), AdminPassword());
    F_B2BHostName = k.HostName;
    F_B2BDatabase = k.Database;
    F_B2BUserName = k.UserName;
    F_B2BPassword = k.Password;
}

QString TSettings::B2BHostName()
{
    // An empty database name, including one left by a table with no row, triggers a fresh database
    // read on every call to these four getters.
    if (F_B2BDatabase.isEmpty())
        GetB2BDatabase();
    return F_B2BHostName;
}

QString TSettings::B2BDatabase()
{
    if (F_B2BDatabase.isEmpty())
        GetB2BDatabase();
    return F_B2BDatabase;
}

QString TSettings::B2BUserName()
{
    if (F_B2BDatabase.isEmpty())
        GetB2BDatabase();
    return F_B2BUserName;
}

QString TSettings::B2BPassword()
{
    if (F_B2BDatabase.isEmpty())
        GetB2BDatabase();
    return F_B2BPassword;
}

QString TSettings::BackupDataFile()
{
    QString result = F_PathToUsers + QStringLiteral("\\backup.dat");
    // ServerType() rereads the key. For Linux, "/srv/db" gives "/srv/db/backup.dat".
    if (ServerType() == stLinux)
        result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

QString TSettings::TempPath() const
{
    return QDir::tempPath() + QLatin1Char('/');
}

void TSettings::SetRestoreBackupProcess(bool Value)
{
    // The field is set before the callback runs, so a handler that reads IsRestoreBackupProcess
    // sees the new value.
    F_IsRestoreBackupProcess = Value;
    if (F_RestoreBackupProcessChange)
        F_RestoreBackupProcessChange(Value);
}

void TSettings::SetRestoreBackupProcessChange(TBackupProcessChangeEvent Value)
{
    F_RestoreBackupProcessChange = std::move(Value);
}

int TSettings::ServiceStartDelay()
{
    return F_XmlConfig.GetValue(SettingKey::StartDelay, SettingDefault::StartDelay);
}

void TSettings::SetServiceStartDelay(int Value)
{
    if (Value < 0)
        throw ESynError(
            QStringLiteral("Czas opóźnienia połączenia z bazą danych po uruchomieniu usługi musi być większy od zera"));
    F_XmlConfig.SetValue(SettingKey::StartDelay, Value);
}

qint64 TSettings::ServiceIntervalMs()
{
    // Widened before multiplying, so a large setting such as 3,000,000 seconds (3e9 ms) does not
    // overflow int.
    return qint64(F_XmlConfig.GetValue(SettingKey::Interval, SettingDefault::Interval)) * 1000;
}

void TSettings::SetServiceIntervalSeconds(int Value)
{
    if (Value <= 0)
        throw ESynError(
            QStringLiteral("Odstęp czasu między kolejnymi sprawdzeniami zadań do wykonania musi być większy od zera"));
    F_XmlConfig.SetValue(SettingKey::Interval, Value);
}

int TSettings::ServiceRefreshInterval()
{
    return F_XmlConfig.GetValue(SettingKey::RefreshInterval, SettingDefault::RefreshInterval);
}

void TSettings::SetServiceRefreshInterval(int Value)
{
    if (Value <= 0)
        throw ESynError(QStringLiteral("Odstęp czasu dla odświeżania listy zadań musi być większy od zera"));
    F_XmlConfig.SetValue(SettingKey::RefreshInterval, Value);
}

QString TSettings::ServiceLogFolder()
{
    // An absent key reads as ".", so an empty or missing setting both resolve to the executable's
    // folder.
    const QString folder = F_XmlConfig.GetValue(SettingKey::LogFolder, ".");
    if (folder.isEmpty() || folder == QLatin1String("."))
        return ExecutableFolder();
    return folder;
}

void TSettings::SetServiceLogFolder(const QString& Value)
{
    const QString folder = Value.isEmpty() ? QStringLiteral(".") : Value;
    // isDir resolves a relative name against the current folder, and an empty Value is checked and
    // stored as ".".
    if (!QFileInfo(folder).isDir())
        throw ESynError(QStringLiteral("Folder \"%1\" nie istnieje").arg(folder));
    F_XmlConfig.SetValue(SettingKey::LogFolder, folder);
}

QString TSettings::FullPathToUsers()
{
    // A Windows server is judged from the cached type; otherwise the key is reread, so a file
    // changed to LINUX is seen here.
    if (F_ServerType == stWindows)
        return F_HostName + QLatin1Char(':') + F_PathToUsers + QStringLiteral("\\USERS.GDB");
    if (ServerType() == stLinux)
        return F_HostName + QLatin1Char(':') + LinuxPath(F_PathToUsers, QStringLiteral("USERS.GDB"));
    return QString();
}

QString TSettings::DerivedPath(const QString& File)
{
    switch (ServerType()) {
    case stWindows:
        // For example, "D:\dane" and "DOC.GDB" give "D:\dane\DOC.GDB"; the host is not prefixed,
        // unlike FullPathToUsers.
        return F_PathToUsers + QLatin1Char('\\') + File;
    case stLinux:
        return LinuxPath(F_PathToUsers, File);
    default:
        return QString();
    }
}

QString TSettings::FullPathToDoc()
{
    return DerivedPath(QStringLiteral("DOC.GDB"));
}

QString TSettings::FullPathToOutlook()
{
    return DerivedPath(QStringLiteral("OUTLOOK.GDB"));
}

QString TSettings::FullPathToSave()
{
    return DerivedPath(QStringLiteral("SAVE.GDB"));
}

QString TSettings::FullPathToB2B()
{
    // Joined without a separator, so the stored host must carry its own "host:" part.
    return B2BHostName() + B2BDatabase();
}

QString TSettings::GetSynServiceSettings(const QString& Key)
{
    // The key is upper-cased and appended after the section's trailing separator, so "pdf_day"
    // reads the attribute PDF_DAY.
    return F_XmlConfig.GetValue(QString(SettingKey::OptionSection) + Key.toUpper(), "");
}

namespace {
int PositiveOption(TSettings& Settings, const QString& Key, int Default)
{
    // Only surrounding space is trimmed, and the text is parsed in base 10. "abc", "0" and "-5"
    // throw with the key named as the caller gave it, while an empty text gives Default.
    const QString text = Settings.GetSynServiceSettings(Key).trimmed();
    if (text.isEmpty())
        return Default;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value <= 0)
        throw ESynError(
            QStringLiteral("Wartość \"%1\" opcji %2 nie jest liczbą całkowitą większą od zera").arg(text, Key));
    return value;
}
} // namespace

int TSettings::B2B2ErpLowSpeedLimit()
{
    return PositiveOption(*this, SynOption::LowSpeedLimit, 1024);
}

int TSettings::B2B2ErpLowSpeedTime()
{
    return PositiveOption(*this, SynOption::LowSpeedTime, 60);
}

int TSettings::B2B2ErpTransferTimeout()
{
    return PositiveOption(*this, SynOption::TransferTimeout, 600);
}

int TSettings::RequestTimeout()
{
    return PositiveOption(*this, SynOption::RequestTimeout, SettingDefault::RequestTimeout);
}

void TSettings::SaveSynServiceSettings(const QString& Key, const QString& Value)
{
    F_XmlConfig.SetValue(QString(SettingKey::OptionSection) + Key.toUpper(), Value);
}

QString TSettings::CreatePathToDB(const QString& Folder)
{
    switch (ServerType()) {
    case stWindows:
        // "D:\dane" and "0003" give "D:\dane\bazy\0003\BAZA.GDB".
        return F_PathToUsers + QStringLiteral("\\bazy\\") + Folder + QStringLiteral("\\BAZA.GDB");
    case stLinux:
        return LinuxPath(F_PathToUsers, QStringLiteral("bazy/") + Folder + QStringLiteral("/BAZA.GDB"));
    default:
        return QString();
    }
}

QString TSettings::CreatePathToTaxPayer(int Start)
{
    for (int i = Start; i < 10000; ++i) {
        // Zero-padded to four digits, so 3 becomes "0003"; a Start of 10000 or more returns empty
        // at once.
        const QString name = QString::asprintf("%.4d", i);
        const QString path = CreatePathToDB(name);
        // The folder is the path up to the last separator of either kind. For an unknown server
        // the path is empty, so the folder is empty and the call throws.
        const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
        const QString folder = cut < 0 ? QString() : path.left(cut);
        if (folder.isEmpty())
            throw ESynError(QStringLiteral("Nie można utworzyć folderu bez nazwy"));
        // An existing folder counts as taken, so the first number without a folder is created and
        // returned.
        if (QFileInfo(folder).isDir())
            continue;
        if (!QDir().mkpath(folder))
            throw ESynError(QStringLiteral("Nie można utworzyć folderu \"%1\"").arg(folder));
        return name;
    }
    return QString();
}

QString ExecutableFolder()
{
    // Computed once per process. The link of /proc/self/exe gives the executable, and when it
    // cannot be read the current folder is used.
    static const QString folder = [] {
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
    }();
    return folder;
}

QString ConfigFileName()
{
    const QString folder = ExecutableFolder();
    // A folder that already ends in "/" (the root) gives "/settings.xml" without a doubled
    // separator.
    return folder.endsWith(QLatin1Char('/')) ? folder + QStringLiteral("settings.xml")
                                             : folder + QStringLiteral("/settings.xml");
}

namespace {
std::unique_ptr<TSettings>& settingsInstance()
{
    // Starts empty and is filled by the first AppSettings call or by SetAppSettingsFile.
    static std::unique_ptr<TSettings> instance;
    return instance;
}
} // namespace

TSettings& AppSettings()
{
    // A failed first read (a broken file) throws and is tried again by the next call.
    auto& instance = settingsInstance();
    if (!instance)
        instance = std::make_unique<TSettings>();
    return *instance;
}

void SetAppSettingsFile(const QString& ConfigFile)
{
    // The new object is built before the old one is replaced, so a throwing read keeps the old
    // one. After a replacement, references returned earlier by AppSettings() point at the
    // destroyed object.
    settingsInstance() = std::make_unique<TSettings>(ConfigFile);
}

QString GetSynServiceSettings(const QString& Key)
{
    return AppSettings().GetSynServiceSettings(Key);
}

bool SynOptionOn(const QString& Key, bool Otherwise)
{
    const QString value = GetSynServiceSettings(Key);
    // Only the exact texts "1" and "0" count; " 1" or "true" give Otherwise.
    if (value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("0"))
        return false;
    return Otherwise;
}

void SaveSynServiceSettings(const QString& Key, const QString& Value)
{
    AppSettings().SaveSynServiceSettings(Key, Value);
}

QString GetLogServiceSettings()
{
    return AppSettings().ServiceLogFolder();
}

QString CreatePathToDB(const QString& Folder)
{
    return AppSettings().CreatePathToDB(Folder);
}

QString CreatePathToTaxPayer(int Start)
{
    return AppSettings().CreatePathToTaxPayer(Start);
}
