// Date and time of files as the console shows them.
#pragma once

#include <QDateTime>
#include <QString>

// The moment that stands for "no time": day -1 of the day count that starts at 1899-12-30.
QDateTime NoFileDateTime();

// Last modification time of the file (local time), the name first made a full path;
// NoFileDateTime() when there is no such file.
QDateTime GetFileDateTime(const QString& FileName);
