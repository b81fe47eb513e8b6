// The settings object of a process: typed access to settings.xml beside the executable, the
// database paths derived from it and the console's run-time flags.
#pragma once

#include "common/SettingKeys.h"
#include "common/SynError.h"
#include "common/XMLConf.h"
#include "common/uTypes.h"

#include <QString>

class TSettings {
public:
    // Reads ConfigFileName(); a missing file leaves every key at its default and writes nothing.
    TSettings();
    explicit TSettings(const QString& ConfigFile);
    ~TSettings();

    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    // Loads the file again when it exists, changes not saved yet kept on top; the B2B parameters
    // already read are kept.
    void ReloadSettings();
    // Reads the file again into the document, changes not saved yet kept on top, so that a screen
    // shows what is stored now; the fields of the ERP-suite keys stay (see Save).
    void RefreshDocument();
    // the file read and written
    QString ConfigFile() const { return F_XmlConfig.FileName(); }
    // Writes only the keys changed since the load or the last save onto the file as it is now,
    // keeping the old file as settings.xml.bak (TXMLConfig::Save); what other programs wrote to
    // other keys stays and is read into the document. The fields of the ERP-suite keys keep what
    // this process read or set: a save never moves a running console to another database.
    void Save();
    void GetSettingsFromXmlConfig();

    // Setters of the stored keys change the document only; the caller saves.
    const QString& PathToDurazova() const { return F_PathToDurazova; }
    void SetPathToDurazova(const QString& Value);
    const QString& PathToUsers() const { return F_PathToUsers; }
    // Writes PathToUsers for a Windows server and PathToUsersLinux otherwise: the key that is
    // read back.
    void SetPathToUsers(const QString& Value);
    const QString& PathToBackup() const { return F_PathToBackup; }
    // Writes the key and saves the file at once.
    void SetPathToBackup(const QString& Value);
    TServerType ServerType();
    void SetServerType(TServerType Value);
    const QString& HostName() const { return F_HostName; }
    void SetHostName(const QString& Value);

    // Read from b2b_konfig of the database CurrentDataBaseName while no database name is known.
    QString B2BHostName();
    QString B2BDatabase();
    QString B2BUserName();
    QString B2BPassword();
    void GetB2BDatabase();

    // Login of the database administrator, never to be logged.
    QString AdminUser();
    QString AdminPassword();

    QString BackupDataFile();
    QString TempPath() const;

    const QString& UserName() const { return F_UserName; }
    void SetUserName(const QString& Value) { F_UserName = Value; }
    const QString& Password() const { return F_Password; }
    void SetPassword(const QString& Value) { F_Password = Value; }

    bool SilentStart() const { return F_SilentStart; }
    void SetSilentStart(bool Value) { F_SilentStart = Value; }
    bool SilentMode() const { return F_SilentMode; }
    void SetSilentMode(bool Value) { F_SilentMode = Value; }
    bool StarApplication() const { return F_StartApplication; }
    void SetStarApplication(bool Value) { F_StartApplication = Value; }
    bool IsLogged() const { return F_IsLogged; }
    void SetIsLogged(bool Value) { F_IsLogged = Value; }
    bool InAutoUpdateProcess() const { return F_InAutoUpdateProcess; }
    void SetInAutoUpdateProcess(bool Value) { F_InAutoUpdateProcess = Value; }
    bool IsRestoreBackupProcess() const { return F_IsRestoreBackupProcess; }
    void SetRestoreBackupProcess(bool Value);
    const TBackupProcessChangeEvent& RestoreBackupProcessChange() const { return F_RestoreBackupProcessChange; }
    void SetRestoreBackupProcessChange(TBackupProcessChangeEvent Value);
    bool UpdateTable() const { return F_Update_Tables; }
    void SetUpdateTable(bool Value) { F_Update_Tables = Value; }
    bool PopupDebug() const { return F_Popup_Debug; }
    void SetPopupDebug(bool Value) { F_Popup_Debug = Value; }
    bool StartScheduler() const { return F_Run_Scheduler; }
    void SetStartScheduler(bool Value) { F_Run_Scheduler = Value; }

    // Parameters of the scheduler service; a text that is not a number or a refused value throws
    // ESynError and is not written.
    int ServiceStartDelay();              // seconds
    void SetServiceStartDelay(int Value); // 0 or more
    qint64 ServiceIntervalMs();
    void SetServiceIntervalSeconds(int Value); // more than 0
    int ServiceRefreshInterval();              // seconds
    void SetServiceRefreshInterval(int Value); // more than 0
    // Empty or "." is the folder of the running executable.
    QString ServiceLogFolder();
    // The folder must exist (a relative name is taken from the current folder); empty means ".".
    void SetServiceLogFolder(const QString& Value);

    TXMLConfig& XmlConfig() { return F_XmlConfig; }

    // Connection strings of the user database and its companions; empty for an unknown server.
    QString FullPathToUsers();
    QString FullPathToDoc();
    QString FullPathToOutlook();
    QString FullPathToSave();
    QString FullPathToB2B();

    // Synchronisation options: attributes of Tarnivex\SYN_SERVICE\REST, the key upper-cased.
    QString GetSynServiceSettings(const QString& Key);
    // Limits of one transfer of the B2B REST client, options of the same section. Absent or
    // empty is the default; anything but a whole number above 0 throws ESynError.
    int B2B2ErpLowSpeedLimit();   // B2B2ERP_LOW_SPEED_LIMIT, bytes per second, 1024
    int B2B2ErpLowSpeedTime();    // B2B2ERP_LOW_SPEED_TIME, seconds below that speed, 60
    int B2B2ErpTransferTimeout(); // B2B2ERP_TRANSFER_TIMEOUT, seconds for a whole file, 600
    int RequestTimeout();         // REQUEST_TIMEOUT, seconds a server call waits for its answer, 300
    void SaveSynServiceSettings(const QString& Key, const QString& Value);

    // BAZA.GDB of the tax payer folder Folder; empty for an unknown server.
    QString CreatePathToDB(const QString& Folder);
    // Creates the first free tax payer folder numbered from Start on and returns its name
    // ("0003"); empty when every number up to 9999 is taken.
    QString CreatePathToTaxPayer(int Start);

private:
    TServerType ServerTypeFromKey();
    QString DerivedPath(const QString& File);

    QString F_PathToDurazova;
    QString F_PathToUsers;
    TServerType F_ServerType = stUnknown;
    QString F_HostName;
    QString F_B2BHostName;
    QString F_B2BDatabase;
    QString F_PathToBackup;
    QString F_PathCurrentDatabase;
    QString F_UserName;
    QString F_Password;
    QString F_B2BUserName;
    QString F_B2BPassword;
    bool F_StartApplication = false;
    bool F_SilentStart = false;
    bool F_SilentMode = false;
    bool F_IsLogged = false;
    bool F_InAutoUpdateProcess = false;
    bool F_IsRestoreBackupProcess = false;
    TBackupProcessChangeEvent F_RestoreBackupProcessChange;
    TXMLConfig F_XmlConfig;
    bool F_Update_Tables = false;
    bool F_Popup_Debug = false;
    bool F_Run_Scheduler = false;
};

// What the settings object and the console's registry reader share.
// "host:folder" in the folder of USERS.GDB names the host: split off into HostName (a colon in
// the second place is a drive letter, no host). An empty host becomes "localhost".
void ParsePathToUsers(QString& HostName, QString& PathToUsers);
// The backup folder as read: trimmed, with a trailing separator when not empty.
QString BackupFolderSetting(const QString& Value);
// The B2B database parameters of the first row of b2b_konfig in Database; empty texts when the
// table has no row. Errors (no database, no table) are raised.
struct TB2BKonfig {
    QString HostName;
    QString Database;
    QString UserName;
    QString Password;
};
TB2BKonfig ReadB2BKonfig(const QString& Database, const QString& User, const QString& Password);

// The process's settings object, created by the first call.
TSettings& AppSettings();
// Replaces the process's settings object by one read from ConfigFile (tests, tools).
void SetAppSettingsFile(const QString& ConfigFile);
// Folder of the running executable, without a trailing separator.
QString ExecutableFolder();
// settings.xml beside the running executable.
QString ConfigFileName();

// The same operations on AppSettings().
QString GetSynServiceSettings(const QString& Key);
// Whether a switch option is on: "1" on, "0" off, any other text (an absent key too) Otherwise.
bool SynOptionOn(const QString& Key, bool Otherwise = false);
void SaveSynServiceSettings(const QString& Key, const QString& Value);
QString GetLogServiceSettings();
QString CreatePathToDB(const QString& Folder);
QString CreatePathToTaxPayer(int Start);
