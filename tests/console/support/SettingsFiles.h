// Settings files as an installation or a test writes them, read as the console's settings, and
// the databases they name opened to the local server.
#pragma once

#include "common/SettingsXml.h"
#include "support/Files.h"
#include "support/Programs.h"
#include "support/TestDb.h"

#include <QDomDocument>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

// settings.xml of a folder
inline QString settingsFileIn(const QString& Folder)
{
    return Folder + QStringLiteral("/settings.xml");
}

// An installation's settings.xml in Folder (its user database's folder, the REST options, the log
// folder), read as the console's settings.
inline void useSettings(const QString& Folder, const QString& UsersFolder,
                        const QList<QPair<QString, QString>>& Options = {},
                        const QString& LogFolder = QStringLiteral("."))
{
    testsupport::writeSettings(Folder, UsersFolder, Options, LogFolder);
    SetAppSettingsFile(settingsFileIn(Folder));
}

// A settings.xml in Folder that names the day-log folder alone, read as the console's settings.
inline void useLogFolderSettings(const QString& Folder, const QString& LogFolder)
{
    testsupport::writeFile(settingsFileIn(Folder),
                           QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG><Tarnivex>"
                                          "<SYN_SERVICE LOG_FOLDER=\"%1\"/></Tarnivex></CONFIG>\n")
                               .arg(LogFolder)
                               .toUtf8());
    SetAppSettingsFile(settingsFileIn(Folder));
}

// An option of Tarnivex\SYN_SERVICE\REST as the file on disk holds it; null when the attribute or
// the file is missing.
inline QString storedRestOption(const QString& File, const QString& Key)
{
    QDomDocument doc;
    if (!doc.setContent(testsupport::readFile(File)))
        return QString();
    const QDomElement rest =
        doc.documentElement().firstChildElement("Tarnivex").firstChildElement("SYN_SERVICE").firstChildElement("REST");
    return rest.hasAttribute(Key) ? rest.attribute(Key) : QString();
}

// A database file in a server folder, readable and writable by the server's own user.
inline void openToServer(const QString& Path)
{
    QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                    QFile::ReadOther | QFile::WriteOther);
}

// USERS.GDB with the system's tables in the server's folder, open to the server; its connection
// string.
inline QString makeServerUsersDatabase(const testsupport::ServerDir& Server)
{
    const QString file = Server.path() + QStringLiteral("/USERS.GDB");
    testsupport::makeUsersDatabase(file);
    openToServer(file);
    return Server.connectionString(QStringLiteral("USERS.GDB"));
}
