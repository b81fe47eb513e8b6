/*
 * Checks the settings needed for the REST service, for an ERP database login and for the
 * synchronisation log folder. Each check stops at the first missing item, shows its message and
 * returns false; it returns true only when everything is present.
 */
#include "console/core/settings/B2BERP.h"

#include "console/core/dialogs/ConsoleDialogs.h"

#include <QFileInfo>

namespace {
bool Missing(const QString& Text)
{
    // Kind "I" with 1, no caption; returning false lets each check end with a single return
    // Missing(...).
    Komunikat(QString(), Text, QStringLiteral("I"), 1);
    return false;
}
} // namespace

bool IsLoginB2B2ERPEnable(const QString& Host, const QString& User, const QString& Password)
{
    // Each item is checked in turn, so only the first missing one is reported.
    if (Host.isEmpty())
        return Missing(QStringLiteral("Brak adresu url hosta REST / B2B usługi synchronizacji danych !"));
    if (User.isEmpty())
        return Missing(QStringLiteral(
            "Nie określono danych użytkownika do zalogowania do hosta REST / B2B usługi synchronizacji daych "));
    if (Password.isEmpty())
        return Missing(QStringLiteral(
            "Nie określono hasła użytkownika do zalogowania do hosta REST / B2B usługi synchronizacji daych "));
    return true;
}

bool IsLoginERP2B2BEnable(const QString& Host, const QString& Database, const QString& User, const QString& Password)
{
    // An empty host or an empty database gives the same message.
    if (Host.isEmpty() || Database.isEmpty())
        return Missing(QStringLiteral("Brak danych położenia pliku bazy ERP do synchronizacji danych !"));
    if (User.isEmpty())
        return Missing(QStringLiteral("Nie określono danych użytkownika do zalogowania do bazy ERP ! "));
    if (Password.isEmpty())
        return Missing(QStringLiteral("Nie określono hasła użytkownika do zalogowania dopliku bazy danych ERP ! "));
    return true;
}

bool IsLogSynchroFolderEnable(const QString& Folder)
{
    if (Folder.isEmpty())
        return Missing(QStringLiteral("Nie określono lokalizacji folderu pliku  logowania procesów synchronizacji !"));
    // False for a path that does not exist and also for a path that names a file.
    if (!QFileInfo(Folder).isDir())
        return Missing(QStringLiteral("Nie istniej określona lokalizacja : ") + Folder + QStringLiteral(" ") +
                       QStringLiteral(" logowania procesów synchronizacji !"));
    return true;
}
