// The synchronisation models a run can take, how a number or an option names one, and its banner.
#pragma once

#include <QString>

// The synchronisation model of one run.
enum TSyncMode { smB2B2Erp, smErp2B2B, smB2B2B2BAddMissing, smB2B2B2BAddUpdate, smB2B2B2BFull };

// 0, 2, 4, 5, 6 as documented; every other number has no model of its own and runs B2B-2-ERP.
TSyncMode FlagaToSyncMode(int flaga);
// The B2B-2-B2B mode named by the option BB_FULL: "4" full, "6" add only what is missing,
// anything else add and update.
TSyncMode B2B2B2BModeFromOption(const QString& bbFull);
// The two banner lines of a model.
void LogSyncModeDescription(TSyncMode mode);
