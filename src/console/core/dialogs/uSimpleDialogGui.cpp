/*
 * Compares an already upper-cased form name with seven whole names, upper-casing each of them, and
 * then with two name fragments; any match marks a simple dialog.
 */
#include "console/core/dialogs/uSimpleDialogGui.h"

bool FormIsSimpleDialog(const QString& FormName)
{
    static const char* const Equal[] = {"ServiceSettings", "AddEditTaskForm", "BackupSettings", "IBValidate",
                                        "frmDane",         "RestoreSettings", "SaveBackupForm"};
    for (const char* name : Equal)
        if (FormName == QString::fromLatin1(name).toUpper())
            return true;
    for (const char* part : {"frmBaza", "frmJM"})
        if (FormName.contains(QString::fromLatin1(part).toUpper()))
            return true;
    return false;
}
