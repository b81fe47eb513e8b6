// The scheduler service's dialog: its settings, and its install, change or removal on this
// computer.
#pragma once

#include <QDialog>

class ImageListBox;
class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;

// Reads the status afresh; true when the dialog may open (the service is here, or the console
// may install it). Otherwise the reason is shown.
bool ServiceSettingsInit();

// How the dialog asks whether the console runs with elevated rights: platform::IsProcessElevated
// unless replaced (tests); nullptr restores it.
using TElevationCheck = bool (*)();
void SetServiceSettingsElevation(TElevationCheck Check);

class TServiceSettings : public QDialog {
    Q_OBJECT
public:
    // Fields from the settings, operations by ServiceStatus; status 0 raises.
    explicit TServiceSettings(QWidget* parent = nullptr);

    // Writes the settings and installs the service, or removes it when that item is chosen.
    void save();
    void acFORM_POSTExecute();
    void acFORM_CANCELExecute();
    void SelectLogFolder();

    QLineEdit* edServiceLogFolder;
    QPushButton* btnServiceLogFolder;
    QLineEdit* edServiceStartDelay;
    QLineEdit* edServiceInterval;
    QLineEdit* edServiceRefreshInterval;
    QComboBox* cbOperationType;
    ImageListBox* FormBTN = nullptr;
    QAction* acFORM_POST;
    QAction* acFORM_CANCEL;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    // centred on its owner's window (without one, on the main window), whole on the screen
    void showEvent(QShowEvent* Event) override;

private:
    bool FormKeyDown(QKeyEvent* Event);
};
