// What a caller reads from the settings and hands over: the login of the B2B REST service with
// the limits of its client, and the connection of a direction's database.
#pragma once

#include "common/SettingKeys.h"

#include <QString>

class TSettings;

struct TRestLogin {
    QString Host; // without "http://"
    QString User;
    QString Password;
    QString CaFile;            // certificates trusted beside the system's, empty for none
    QString DownloadFolder;    // where downloaded files are written
    int LowSpeedLimit = 1024;  // bytes per second
    int LowSpeedTime = 60;     // seconds below that speed end a transfer
    int TransferTimeout = 600; // seconds for a whole transfer
};

// The stored login; a limit that is no whole number above 0 throws ESynError.
TRestLogin ReadRestLogin(TSettings& Settings);

struct TRoleConnection {
    QString Host; // with its own separator ("server:"), or empty
    QString Database;
    QString User;
    QString Password;
    // host and path joined as they are
    QString DatabaseName() const { return Host + Database; }
};

TRoleConnection ReadRoleConnection(TSettings& Settings, const TRoleKeys& Keys);
