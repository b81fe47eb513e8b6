// Small text and system helpers shared by the programs.
#pragma once

#include <QChar>
#include <QList>
#include <QString>

class TLocalTable;

// Text before the first Ch; the whole text when Ch does not occur.
QString BeforeFirst(const QString& Text, QChar Ch);
// Text after the first Ch; empty when Ch does not occur.
QString AfterFirst(const QString& Text, QChar Ch);
// Drops trailing blanks but never shortens the text below one character.
QString CutSpaceCharOnEndString(const QString& Text);
bool IntToBoolean(int Value);
int BoolToInt(bool Value);
// 0 "NIE", 1 "TAK", anything else empty.
QString SetTextYesNo(qint16 Value);
// This computer's name in upper case: the one name under which the programs know this machine
// (scheduler host rows, scheduled task names). Empty when it cannot be read.
QString GetComputerNetName();

// True when the table has a column of that name (without regard to case); false for no table.
bool IsFieldExists(const TLocalTable* DataSet, const QString& FieldName);
// Posts the record of every open table with a current record and leaves it in edit state again
// (a form's tables before it saves); a refused post is traced, not shown, and the record stays in edit.
void LocalTableCommit(const QList<TLocalTable*>& Tables);
