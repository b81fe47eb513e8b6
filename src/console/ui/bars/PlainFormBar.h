// Plain button bars of a form built from its built-in rows, until the configurable bars replace
// them: one call per form.
#pragma once

#include "console/core/bars/FormGUI.h"

#include <QString>

#include <span>

class QWidget;

struct TPlainFormBars {
    QWidget* MenuBar = nullptr;   // rows of ITEM_TYPE 0
    QWidget* ButtonBar = nullptr; // rows of ITEM_TYPE 1
};

// Both bars as children of Form, buttons in ITEM_ID order with caption, hint and hot key; a
// click runs RunFormAction with the row's ITEM_ACTION. The form places the bars in its layout.
TPlainFormBars BuildPlainFormBars(QWidget* Form, std::span<const TGUIFormEnableAction> Rows);

// Triggers the enabled QAction among Form's descendants whose object name equals Name ignoring
// case; false when there is none.
bool RunFormAction(QWidget* Form, const QString& Name);
