// A form's bars made: the menu bar and the bottom button bar on its panel.
#pragma once

#include "console/core/bars/FormGUI.h"

#include <span>

class ImageListBox;
class QWidget;

// A form's bars made and loaded: the two list boxes, the "localActionTable" and the
// "acFormAction" list of the form's own actions (its QAction children), then LoadGUIForm with
// the built-in rows. The form places the bars in its layout.
struct TFormBars {
    ImageListBox* MenuBar = nullptr;   // rows of ITEM_TYPE 0
    ImageListBox* ButtonBar = nullptr; // rows of ITEM_TYPE 1
    QWidget* ButtonPanel = nullptr;    // the button bar's panel, which the form's layout takes
};
// An empty bottom bar of the form inside its panel "pnFormBTN" (the bar's parent, which the
// form's layout takes): the painting docks the bar within the panel by the user's button
// location, as it does only for a bar on a panel.
ImageListBox* CreateButtonBar(QWidget* Form);
TFormBars CreateFormBars(QWidget* Form, std::span<const TGUIFormEnableAction> FormPushButton,
                         QWidget* PageControlGUI = nullptr);
// The layout of a settings screen: the menu bar on top, its caption and pages between with a
// margin, the button panel at the bottom.
void PlaceBarsAroundPages(QWidget* Form, const TFormBars& Bars, QWidget* Caption, QWidget* Pages);
