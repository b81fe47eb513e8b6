// Prepares the local default installation: settings.xml pointing at a user database on this
// machine's server, the database itself, and the system's tables in it.
#include "common/GUI_TABLES.h"
#include "common/SettingsXml.h"
#include "db/Firebird.h"
#include "db/Metadata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// Progress goes to standard output as UTF-8, one line per message.
void say(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The argument list includes the program name, so exactly two user arguments are required; any
    // other count exits with 2.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: %s SETTINGS_XML DATA_FOLDER\n", argv[0]);
        return 2;
    }
    // Both paths are made absolute, so the stored data folder does not depend on the working
    // directory of later runs.
    const QString settingsFile = QFileInfo(args[1]).absoluteFilePath();
    const QString dataFolder = QDir(args[2]).absolutePath();
    try {
        // The check is made before the settings are loaded, so an existing file is kept and not
        // overwritten with the defaults below.
        const bool existed = QFileInfo::exists(settingsFile);
        SetAppSettingsFile(settingsFile);
        TSettings& s = AppSettings();
        if (!existed) {
            s.SetServerType(stLinux);
            s.SetHostName(QStringLiteral("localhost"));
            s.SetPathToUsers(dataFolder);
            s.Save();
            SetAppSettingsFile(settingsFile);
            say(QStringLiteral("settings.xml written: %1").arg(settingsFile));
        } else {
            say(QStringLiteral("settings.xml kept as it is: %1").arg(settingsFile));
        }
        TSettings& settings = AppSettings();
        const QString database = settings.FullPathToUsers();
        db::Attachment att;
        const QString localFile = settings.PathToUsers() + QStringLiteral("/USERS.GDB");
        // The database is created only when the host is localhost and USERS.GDB is not yet in the
        // data folder. A remote host, or an existing file, is attached instead.
        if (settings.HostName() == QLatin1String("localhost") && !QFileInfo::exists(localFile)) {
            att.create(database, settings.AdminUser(), settings.AdminPassword(), QStringLiteral("WIN1250"));
            say(QStringLiteral("user database created: %1").arg(database));
        } else {
            att.connect(database, settings.AdminUser(), settings.AdminPassword());
            say(QStringLiteral("user database found: %1").arg(database));
        }
        // The tables are brought up to date on the new or attached database, and the loop below
        // then confirms that each catalogue table exists.
        UpdateUsersDatabase(att);
        db::Transaction tr(att, true);
        QStringList missing;
        for (const TTableDef& t : SystemTableCatalogue())
            if (!db::IsTableExists(tr, t.name))
                missing << t.name;
        // Any table that is still missing is named, and the run exits with 1. Exit code 0 comes
        // only when every catalogue table exists.
        if (!missing.isEmpty()) {
            say(QStringLiteral("tables that could not be created: %1").arg(missing.join(QStringLiteral(", "))));
            return 1;
        }
        say(QStringLiteral("system tables ready (%1)").arg(SystemTableCatalogue().size()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
