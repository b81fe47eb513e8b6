// Where the ERP suite keeps its user database, before settings.xml exists: from the suite's
// boot file boot.xml, or from its registry key (building a boot.xml from it). On Linux the
// suite's network share is a mounted folder: the "UNC" paths below are that folder.
#pragma once

#include "common/LocalTable.h"

#include <QString>

extern const QString BOOT_FILE_NAME; // "boot.xml"

// The folder of boot.xml: the console's own folder until the first-run dialog picks the suite's.
QString ConfigDir();
void SetConfigDir(const QString& Folder);
QString BootFilePath();

// Filled from boot.xml by LoadBootSettings.
struct TBootSettings {
    int SERVER_WINDOWS_ON = 0;
    int SERVER_LINUX_ON = 0;
    QString APP_FOLDER;
    QString CURRENT_DATABASE_NAME;
};
const TBootSettings& BootSettings();

// Full path of USERS.GDB (the folder, then "\USERS.GDB" for a Windows server or "/USERS.GDB"),
// or "" when it cannot be found. A boot.xml that is no data packet throws EDataPacketError and
// is left as it is.
QString GetPathToUsers(bool Retry);

// True for an existing file that is not a folder; a name that cannot be examined for another
// reason than its absence counts as existing.
bool FileExists(const QString& FileName);
// The fields of boot.xml, opened empty.
bool CreateLocalBootTable(TLocalTable& DataSet);
// True when boot.xml exists and reads; then BootSettings() is filled from it.
bool LoadBootSettings();
// The field of the record of boot.xml in ConfigDir, "" when the file, the record or the field is missing.
QString GetSettingsBootFile(const QString& FieldName);
// Writes one field of the record of boot.xml (every other field, width and value kept); false
// when the file is missing or anything fails.
bool FixedSettingsBootFile(const QString& FieldName, const QString& Value);
// Records the server kind in boot.xml, else in the registry.
void SetServer(const QString& Kind);
QString UNCToUsers();
void SetUNCToUsers(const QString& Path);
// The path's place below the share: the share's folder, "/" and what follows the suite's folder
// "Durazova" in the path (nothing when the path has none), every "\" a "/". "" without a share.
QString ConverStringToUNC(const QString& Path);
// FileExists of the path's place below the share; false on any error.
bool IFFileGDBExists(const QString& Path);
