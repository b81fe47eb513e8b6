// Every key of settings.xml, each named once. Code that reads or writes a setting names its key
// from here; a key's text appears nowhere else.
#pragma once

#include <QString>

// A path of settings.xml: elements below the root, the last part the attribute.
struct TSettingKey {
    const char* Path;
    operator QString() const { return QString::fromLatin1(Path); }
    // the attribute's name alone, as messages name the key
    QString Attribute() const { return QString(*this).section(QLatin1Char('\\'), -1); }
};

// A synchronisation option: an attribute of Tarnivex\SYN_SERVICE\REST, stored as text.
struct TSynOption {
    const char* Name;
    operator QString() const { return QString::fromLatin1(Name); }
};

// The four options a database connection of a direction is made from; the name of the database
// is the host and the path joined without a separator.
struct TRoleKeys {
    TSynOption Host;
    TSynOption Database;
    TSynOption User;
    TSynOption Password;
};

namespace SettingKey {

inline constexpr TSettingKey Server{"Tarnivex\\Durazova\\Server"};
inline constexpr TSettingKey PathToUsers{"Tarnivex\\Durazova\\PathToUsers"};
inline constexpr TSettingKey PathToUsersLinux{"Tarnivex\\Durazova\\PathToUsersLinux"};
inline constexpr TSettingKey PathToDurazova{"Tarnivex\\Durazova\\PathToDurazova"};
inline constexpr TSettingKey HostName{"Tarnivex\\Durazova\\HostName"};
inline constexpr TSettingKey PathToBackup{"Tarnivex\\Durazova\\PathToBackup"};
inline constexpr TSettingKey CurrentDataBaseName{"Tarnivex\\Durazova\\CurrentDataBaseName"};
inline constexpr TSettingKey AdminUser{"Tarnivex\\Durazova\\AdminUser"};
inline constexpr TSettingKey AdminPassword{"Tarnivex\\Durazova\\AdminPassword"};
inline constexpr TSettingKey StartDelay{"Tarnivex\\SYN_SERVICE\\START_DELAY"};
inline constexpr TSettingKey Interval{"Tarnivex\\SYN_SERVICE\\INTERVAL"};
inline constexpr TSettingKey RefreshInterval{"Tarnivex\\SYN_SERVICE\\REFRESH_INTERVAL"};
inline constexpr TSettingKey LogFolder{"Tarnivex\\SYN_SERVICE\\LOG_FOLDER"};
inline constexpr TSettingKey UnitFolder{"Tarnivex\\SYN_SERVICE\\UNIT_FOLDER"};
// the element of the synchronisation options, with its trailing separator
inline constexpr TSettingKey OptionSection{"Tarnivex\\SYN_SERVICE\\REST\\"};

} // namespace SettingKey

// What a key that is absent reads as.
namespace SettingDefault {

inline constexpr int StartDelay = 10;        // seconds
inline constexpr int Interval = 60;          // seconds
inline constexpr int RefreshInterval = 3600; // seconds
inline constexpr int RequestTimeout = 300;   // seconds

} // namespace SettingDefault

namespace SynOption {

// the REST service of B2B-2-ERP and the files it downloads
inline constexpr TSynOption B2BHost{"B2B2ERP_B2B_HOST"};
inline constexpr TSynOption B2BUser{"B2B2ERP_B2B_USER"};
inline constexpr TSynOption B2BPass{"B2B2ERP_B2B_PASS"};
inline constexpr TSynOption B2BCaFile{"B2B2ERP_B2B_CA_FILE"};
inline constexpr TSynOption XmlFiles{"B2B2ERP_XML_FILES"};
inline constexpr TSynOption LowSpeedLimit{"B2B2ERP_LOW_SPEED_LIMIT"};
inline constexpr TSynOption LowSpeedTime{"B2B2ERP_LOW_SPEED_TIME"};
inline constexpr TSynOption TransferTimeout{"B2B2ERP_TRANSFER_TIMEOUT"};
inline constexpr TSynOption Languages{"LANGUAGES"};

// the databases of the three directions
inline constexpr TRoleKeys B2B2ErpErp{
    {"B2B2ERP_HOST_ERP"}, {"B2B2ERP_ERP_DB"}, {"B2B2ERP_ERP_USER"}, {"B2B2ERP_ERP_PASS"}};
inline constexpr TRoleKeys Erp2B2BB2B{
    {"ERP2B2B_B2B_HOST"}, {"ERP2B2B_B2B_DB"}, {"ERP2B2B_B2B_USER"}, {"ERP2B2B_B2B_PASS"}};
inline constexpr TRoleKeys Erp2B2BErp{
    {"ERP2B2B_ERP_HOST"}, {"ERP2B2B_ERP_DB"}, {"ERP2B2B_ERP_USER"}, {"ERP2B2B_ERP_PASS"}};
inline constexpr TRoleKeys B2B2B2BSrc{
    {"B2B2B2B_SRC_HOST"}, {"B2B2B2B_SRC_DB"}, {"B2B2B2B_SRC_USER"}, {"B2B2B2B_SRC_PASS"}};
inline constexpr TRoleKeys B2B2B2BDest{
    {"B2B2B2B_DEST_HOST"}, {"B2B2B2B_DEST_DB"}, {"B2B2B2B_DEST_USER"}, {"B2B2B2B_DEST_PASS"}};

// seconds a server call of the engine and the service may go without an answer
inline constexpr TSynOption RequestTimeout{"REQUEST_TIMEOUT"};

// the database of the unit and VAT mapping screen
inline constexpr TSynOption DbFile{"DB_FILE"};
inline constexpr TSynOption DbUser{"DB_USER"};
inline constexpr TSynOption DbPassword{"DB_PASSWORD"};

// switches, "1" for on
inline constexpr TSynOption SyncKm{"SYNC_KM"};
inline constexpr TSynOption SyncPhoto{"SYNC_PHOTO"};
inline constexpr TSynOption B2BWww{"B2B_WWW"};
inline constexpr TSynOption SyncSgt{"SYNC_SGT"};
inline constexpr TSynOption BbKm{"BB_KM"};
inline constexpr TSynOption BbSm{"BB_SM"};
inline constexpr TSynOption BbCeny{"BB_CENY"};
inline constexpr TSynOption BbFoto{"BB_FOTO"};
inline constexpr TSynOption BbGrupy{"BB_GRUPY"};
// the B2B-2-B2B mode
inline constexpr TSynOption BbFull{"BB_FULL"};
// days of documents ERP-2-B2B copies
inline constexpr TSynOption PdfDay{"PDF_DAY"};

// The switch of a document kind's PDF or JPK image: its two letters and the format ("FAPDF").
inline QString DocumentPdf(const QString& Kind)
{
    return Kind + QStringLiteral("PDF");
}
inline QString DocumentJpk(const QString& Kind)
{
    return Kind + QStringLiteral("JPK");
}

} // namespace SynOption
