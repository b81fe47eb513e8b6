/*
 * Gives a file's local modification time, or the fixed no-time moment when there is no such file.
 */
#include "console/core/base/DateTimeTools.h"

#include <QFileInfo>

QDateTime NoFileDateTime()
{
    return QDateTime(QDate(1899, 12, 29), QTime(0, 0));
}

QDateTime GetFileDateTime(const QString& FileName)
{
    const QFileInfo info(QFileInfo(FileName).absoluteFilePath());
    // An empty name would make the current folder as its full path, and that exists, so emptiness
    // is tested as well.
    if (FileName.isEmpty() || !info.exists())
        return NoFileDateTime();
    return info.lastModified().toLocalTime();
}
