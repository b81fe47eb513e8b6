// Runs a DDL script as isql scripts are written: ';' ends a statement until SET TERM changes it.
#pragma once

#include <QString>
#include <QStringList>

namespace db {

class Attachment;

// The statements of a script, comments dropped, terminators removed, SET TERM applied.
QStringList splitScript(const QString& script);

// Each statement in a transaction of its own, committed at once (DDL must be committed before
// a later statement can use what it made). The first failure is thrown.
void runScript(Attachment& att, const QString& script);

} // namespace db
