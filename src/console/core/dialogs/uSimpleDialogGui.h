// Which dialogs get the two-button bar of a simple dialog.
#pragma once

#include <QString>

// The name is given upper-cased: equal to one of the simple dialogs' names, or containing
// "FRMBAZA" or "FRMJM".
bool FormIsSimpleDialog(const QString& FormName);
