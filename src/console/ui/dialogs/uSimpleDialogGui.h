// The button bar of a simple dialog: "Zapisz" and "Porzuć" from the configurable form bars,
// under the dialog's own name.
#pragma once

#include "common/LocalTable.h"
#include "console/ui/widgets/ImageListBox.h"

class QWidget;

void LoadGUI_SimpleDialog(QWidget* Form, ImageListBox* ImageListBoxButtonGUI, TLocalTable& LocalActionTable);

// The dialog's bottom bar made in its panel (CreateButtonBar), with the form's
// "localActionTable" and "acFormAction" (its own actions), and loaded. The form places the
// panel, the bar's parent, in its layout.
ImageListBox* CreateSimpleDialogBar(QWidget* Form);
