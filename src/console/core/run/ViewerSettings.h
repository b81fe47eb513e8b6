// The look of a database view's buttons: the user's row of SYN_VIEWER_GUI_UZYTKOWNIK filled with
// defaults, and the sample buttons the settings dialog shows it with.
#pragma once

#include "common/LocalTable.h"

#include <QString>
#include <QVariant>

#include <span>

struct TViewerDefault {
    QString Column;
    QVariant Value; // null: the logged-in user
};
// the columns that get a default, with it
std::span<const TViewerDefault> ViewerDefaults();

// The current row (a new one in an empty table) gets the default of every empty column; values
// already there stay, a stored 0 too. Nothing without a table.
void ValidDefaultSettingsForViewer(TLocalTable* RecordTable);
// The table made anew with exactly the four sample buttons "Przycisk 0" to "Przycisk 3".
void RandomDataForViewerActionTable(TLocalTable& ActionTable);

// The user's row copied from the user database (nothing when there is none), then given its
// defaults. Errors are raised.
void LoadViewerSettings(int UserIDLogin, TLocalTable& local);
