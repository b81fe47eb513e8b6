// The preview of a database view's buttons in the settings dialog.
#pragma once

#include "common/LocalTable.h"

class ImageListBox;

// One item per action row (tag from ITEM_TAG), laid out by the viewer record's current row:
// buttons, font, caption place, header and footer; the list box one button row high.
void LoadViewerGUIForSettings(ImageListBox* ListBox, TLocalTable& ActionTable, TLocalTable& RecordTable);
