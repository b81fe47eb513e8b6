// Types shared by the three programs. The numeric values are stored in settings and tables,
// so the order of the enumerators must not change.
#pragma once

#include <functional>

enum TServerType : int { stUnknown, stWindows, stLinux };

enum TTaskFilter : int { tfAllTask, tfTodayTasks, tfTaxPayerTasks };

enum TDatabaseKind : int { dkMain, dkTaxPayer };

enum TActiveOption : int {
    aoFreeDatSet,
    aoTaxPayers,
    aoSelectTaxPayer,
    aoBackup,
    aoFilteredBackup,
    aoScheduler,
    aoTodayTask,
    aoTaxPayerTask,
    aoSystem,
    aoSystemUsers,
    aoSystemCalendar,
    aoSystemOutlook,
    aoSystemSave,
    aoB2B
};

// The values of SYN_HARMONOGRAM.CYKL.
enum TCycle : int { cyNone = -1, cyDays = 0, cyWeeks = 1, cyMonaths = 2 };

using TBackupProcessChangeEvent = std::function<void(bool IsStarting)>;
