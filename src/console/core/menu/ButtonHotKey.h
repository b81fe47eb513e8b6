// The hot keys of the menu buttons without widgets: the offered keys in the picker's order, which
// button already holds each, the stored form of a key and its write into SYN_GUI_HOT_KEY. The
// picker itself is console/ui/ButtonHotKey.h.
#pragma once

#include "common/LocalTable.h"

#include <QString>
#include <QStringList>

// Every key of APP_HOT_KEY, sorted by text as the picker's list keeps them.
QStringList SortedHotKeys();

// The list's text of a key: the key, " - " and the caption of the first row of the table whose
// stored key, without its trailing blanks, is that key (case ignored); otherwise the key and
// " - skrót nie jest wykorzystany".
QString HotKeyEntryText(const QString& Key, const TLocalTable& LocalActionTable);

// Where the button's stored key (trailing blanks cut) stands among Keys, case ignored; -1 when
// the button has no row, no key, or one that is not offered.
int HotKeyIndexOfButton(const QStringList& Keys, const TLocalTable& LocalActionTable, int Tag);

// The stored form of a list entry: its text up to and including the first blank ("" without one).
QString GetSelectHotKey(const QString& Entry);

// The user's key of the button, upserted in its own transaction; false, rolled back, when that
// fails.
bool SaveToDabatase(int Tag, int UserLogin, const QString& HotKey);

// The chosen key: the button's row of the table takes it, then the database for the user. The
// table keeps it also when the write fails. False when the write failed.
bool StoreButtonHotKey(int Tag, int UserLogin, const QString& HotKey, TLocalTable& LocalActionTable);
