// The layout-schema dialog: save the current interface as a schema, import a schema over the
// user's own, or delete schemas. One mode per showing.
#pragma once

#include "common/LocalTable.h"
#include "console/ui/widgets/HatchPanel.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QStatusBar;
class QToolButton;

enum TGUIModelActionType { acSaveGUI = 0, acImportGUI = 1, acDeleteGUI = 2 };

class TGUIModelForm : public QDialog {
    Q_OBJECT
public:
    TGUIModelForm(QWidget* Owner, TGUIModelActionType Mode);
    ~TGUIModelForm() override;

    // The names of the schemas that have buttons, one entry each.
    static void LoadModelToBox(QListWidget* ListBox);

    TGUIModelActionType FModelActionType;
    // a row with the columns of SYN_GUI_SCHEMAT; the name field edits its SCHEMAT
    TLocalTable localModel;
    QListWidget* lboxGUIModels;
    QLineEdit* dbSaveModel;
    THatchPanel* FrameFillToPanel;
    QToolButton* sbButtonExecute;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel0;
    QLabel* StatusPanel1;
    QAction* acSave;
    QAction* acImport;
    QAction* acDelete;

    void acSaveExecute();
    void acImportExecute();
    void acDeleteExecute();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void createControls();
    void loadLocalModel();
    // title, keys and the field or hatch of the mode
    void showMode(TGUIModelActionType Mode);
    bool formKey(int Key);
    QString selectedSchema() const;
};

// Creates the dialog in the mode (no owner), shows it modally and frees it.
void ShowGUIModelForm(TGUIModelActionType Mode);
