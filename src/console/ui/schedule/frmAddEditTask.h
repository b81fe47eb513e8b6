// The task editor: one schedule row and its tax-payer row, added or changed in a modal dialog.
#pragma once

#include "console/core/schedule/Scheduler.h"
#include "console/ui/widgets/OnOffSwitch.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTime;
class QLabel;
class QSpinBox;
class QTimeEdit;

class TAddEditTaskForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddEditTaskForm(QWidget* parent = nullptr);

    bool FEditMode = false;
    int FCurrID = 0;     // the edited row's KLUCZ; after a save, the key the row was saved under
    int FStatusLoad = 0; // STATUS of the edited row as loaded
    // the edited row was found deleted by another user at a save
    bool FDeletedMeanwhile = false;

    QDateEdit* dtpDate;
    QTimeEdit* dtpTime;
    QCheckBox* chkCycle;
    QComboBox* cbCycle;
    QSpinBox* txtRepeat; // its arrows are the up-down: typing is off
    QLabel* lblCycleCaption;
    QComboBox* cbWindowsTask;
    QCheckBox* cbCompressed;
    TOnOffSwitch* syncData;
    TOnOffSwitch* syncPDF;
    TOnOffSwitch* syncB2B;
    QWidget* FormBTN;
    QAction* acFORM_POST;
    QAction* acFORM_CANCEL;

    QString GetCaption() const;
    // From the current row of the data module's schedule list.
    void LoadData();
    // The task row and, unless an edited task has it already, its (task, 1337) row, in one
    // transaction committed once. An error rolls both back, is shown, and gives false. An edited
    // row deleted meanwhile by another user is saved as a new task only when the user says so;
    // otherwise nothing is saved and the dialog closes as Porzuć does.
    bool SaveData();

    void cbCycleChange();
    void txtRepeatChange();

protected:
    void showEvent(QShowEvent* event) override;
    // closing with OK waits for a good save
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // the user chose not to save a task deleted meanwhile: the dialog closes unsaved
    bool m_abandoned = false;
    // the task as the controls set it
    TTaskValues TaskValues() const;
    bool FormKeyDown(int Key);
};

// When this computer's scheduler status allows it (3 to 6), the editor for a new task, owned by
// Owner; otherwise a message and no dialog.
void AddNewTask(QWidget* Owner = nullptr);
// The editor for the schedule row Key, the schedule list read again first; 1 when saved (the list
// read again and on the saved row), else 0 (the list read again when the row was found deleted
// meanwhile). A key not in the list raises "Nie znaleziono wskazanego zadania!".
int EditTask(int Key);
