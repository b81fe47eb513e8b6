// The checks the console makes before it talks to the REST service or the ERP database, or
// writes a synchronisation log: each shows what is missing (kind "I") and returns false.
#pragma once

#include <QString>

bool IsLoginB2B2ERPEnable(const QString& Host, const QString& User, const QString& Password);
bool IsLoginERP2B2BEnable(const QString& Host, const QString& Database, const QString& User, const QString& Password);
bool IsLogSynchroFolderEnable(const QString& Folder);
