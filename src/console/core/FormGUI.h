// The built-in rows of the forms' button bars: what a form shows before its user has rows of
// their own.
#pragma once

#include <QString>

#include <span>

// One built-in bar button. ITEM_TYPE 0: the menu bar at the top, 1: the button bar below.
struct TGUIFormEnableAction {
    QString FORM_NAME;
    QString CONTROL;
    qint16 ITEM_TYPE = 0;
    QString ITEM_ACTION;
    QString ITEM_CAPTION;
    QString ITEM_HINT;
    qint32 ITEM_TAG = 0;
    QString ITEM_HOT_KEY;
    qint32 ITEM_ID = 0;
    qint32 ITEM_IMAGE_ID = 0;
};

std::span<const TGUIFormEnableAction> BUTTON_FORM_GUI_FORM();
std::span<const TGUIFormEnableAction> BUTTON_FORM_DANE();
std::span<const TGUIFormEnableAction> BUTTON_FORM_BAZA();
std::span<const TGUIFormEnableAction> BUTTON_LOG_FORM();
// Stored with the form name "SIMPLE_DIALOG_FORM"; a dialog's bars carry its own name.
std::span<const TGUIFormEnableAction> BUTTON_FORM_GUI_SimpleDialog();
