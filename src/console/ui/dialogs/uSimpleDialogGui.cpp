/*
 * Fills a simple dialog's bottom button bar from the form's local action table. LoadGUIForm also
 * gets a page widget and a menu list box, which are owned here and deleted on return.
 */
#include "console/ui/dialogs/uSimpleDialogGui.h"

#include "console/core/bars/FormGUI.h"
#include "console/ui/bars/FormGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QTabWidget>

#include <memory>

void LoadGUI_SimpleDialog(QWidget* Form, ImageListBox* ImageListBoxButtonGUI, TLocalTable& LocalActionTable)
{
    if (!Form)
        return;
    // Set before the load, so that the load runs with the upper-cased name of this dialog.
    SetSimpleDialogFormName(UpperAscii(Form->objectName()));
    // stand-ins for the menu bar and its pages a simple dialog does not have
    const auto pages = std::make_unique<QTabWidget>();
    const auto menu = std::make_unique<ImageListBox>();
    LoadGUIForm(Form, pages.get(), menu.get(), ImageListBoxButtonGUI, LocalActionTable);
}

ImageListBox* CreateSimpleDialogBar(QWidget* Form)
{
    ImageListBox* bar = CreateButtonBar(Form);
    // Called for its side effect: the form carries its action list as well as its table, and
    // existing ones are kept.
    FormActionList(Form);
    LoadGUI_SimpleDialog(Form, bar, FormLocalActionTable(Form)->Table);
    return bar;
}
