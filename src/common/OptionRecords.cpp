/*
 * Copies stored settings into plain records: the REST login with the transfer limits of the
 * B2B-to-ERP client, and a database connection whose four setting keys come from the TRoleKeys
 * passed in.
 */
#include "common/OptionRecords.h"

#include "common/SettingsXml.h"

TRestLogin ReadRestLogin(TSettings& Settings)
{
    TRestLogin login;
    login.Host = Settings.GetSynServiceSettings(SynOption::B2BHost);
    login.User = Settings.GetSynServiceSettings(SynOption::B2BUser);
    login.Password = Settings.GetSynServiceSettings(SynOption::B2BPass);
    // The path is trimmed, so a value of blanks only counts as empty, meaning no extra
    // certificates.
    login.CaFile = Settings.GetSynServiceSettings(SynOption::B2BCaFile).trimmed();
    login.DownloadFolder = Settings.GetSynServiceSettings(SynOption::XmlFiles);
    login.LowSpeedLimit = Settings.B2B2ErpLowSpeedLimit();
    login.LowSpeedTime = Settings.B2B2ErpLowSpeedTime();
    login.TransferTimeout = Settings.B2B2ErpTransferTimeout();
    return login;
}

TRoleConnection ReadRoleConnection(TSettings& Settings, const TRoleKeys& Keys)
{
    return {Settings.GetSynServiceSettings(Keys.Host), Settings.GetSynServiceSettings(Keys.Database),
            Settings.GetSynServiceSettings(Keys.User), Settings.GetSynServiceSettings(Keys.Password)};
}
