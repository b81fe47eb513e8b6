// The interface settings dialog: a page tree beside the pages of the look records' fields, live
// previews painted by the menus' own routines, and the save of the four records.
#pragma once

#include "common/LocalTable.h"
#include "console/core/menu/UserGUISettnigs.h"
#include "console/ui/widgets/ColorButton.h"
#include "console/ui/widgets/HatchPanel.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPushButton>

#include <memory>

class ImageListBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class Tfrm_FORM_GUI;

// A spin field that takes no typing: only its arrows and the arrow keys step it.
QSpinBox* CreateStepOnlySpinBox(QWidget* Parent, const TSpinLimits& Limits);

class TUserGUISettnigsForm : public QDialog {
    Q_OBJECT
public:
    explicit TUserGUISettnigsForm(QWidget* Parent = nullptr);
    ~TUserGUISettnigsForm() override;

    // The copies filled for the user and shown; errors are raised after the dialog is made
    // usable as far as it was filled.
    void PrepareData(int UserIDLogin, TLocalTable* LocalActionTable);

    // Repaints the previews: all without a sender, else those of the active page's group; then
    // the caption.
    void LoadSettings(QObject* Sender);
    // Clicking a preview button does nothing.
    void SetEventsImageListBox();
    // The controls start to follow and to repaint.
    void ApplyEventsChange();
    // The controls copied into the records, every copy posted and left in edit mode.
    void TableCommit();
    // Writes the four records and the menu layout (on closing with OK). False when they were not
    // written: why is said in the message dialog (a lost connection that could not be opened again
    // has been said already; a retry the user gave up says nothing more).
    bool SaveToDatabase();
    // The popup page's controls from localPopup, and back.
    void pgPopupSettingsShow();
    void pgPopupSettingsHide();
    // The page by its index in SettingPages().
    void ShowPage(int Index);
    int ActivePage() const;

    TUserGUISettingsData Data;
    std::unique_ptr<Tfrm_FORM_GUI> FormGUIPrototype;

    QTreeWidget* lvMenuSettings = nullptr;
    QStackedWidget* pcSettings = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnTest = nullptr;
    QScrollArea* sbPopup = nullptr;

    QComboBox* cbPopupTextAlign = nullptr;
    QSpinBox* sePopupHeight = nullptr;
    QSpinBox* sePopupWidth = nullptr;
    QComboBox* cbPopupTextVisible = nullptr;
    QComboBox* cbPopupColumns = nullptr;
    QComboBox* cbPopupFontSize = nullptr;
    QComboBox* cbPopupFontStyle = nullptr;
    QFontComboBox* cbPopupFontName = nullptr;
    TColorButton* cbPopupFontColor = nullptr;
    QComboBox* cbPopupBorder = nullptr;
    QSpinBox* sePopupBorderWidth = nullptr;
    TColorButton* cbPopupBorderColor = nullptr;
    QComboBox* cbPopupTransparent = nullptr;
    TColorButton* cbPopupBackground = nullptr;
    QComboBox* cbPopupOnlyOne = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

public slots:
    void done(int Result) override;

private:
    struct TBinding {
        TSettingRecord Record;
        TSettingField Field;
        QWidget* Control = nullptr;
    };

    void CreateControls();
    QWidget* CreatePage(const TSettingPage& Page);
    QWidget* CreatePopupPage(const TSettingPage& Page);
    QWidget* CreateFieldControl(const TSettingField& Field, QWidget* Parent);
    void CreateTreeViewMenu();
    void TreeItemChosen(QTreeWidgetItem* Item);
    void RestoreDefaults(TSettingRecord Record);
    TLocalTable& RecordTable(TSettingRecord Record);
    // the bound controls of the record show its values (the change handler silent meanwhile)
    void ShowRecord(TSettingRecord Record);
    // ApplyChangeNouDbComponent and the other bound controls into the record
    void WriteRecord(TSettingRecord Record);
    void dbActionEventsChange(QObject* Sender);
    void HookChange(QWidget* Control);
    bool HandleKey(QKeyEvent* Event);
    void PaintGroup(TPreviewGroup Group);

    QList<TBinding> m_bindings;
    QList<ImageListBox*> m_previews;
    TLocalTable* m_actions = nullptr;
    TLocalTable m_noActions;
    int m_user = 0;
    bool m_live = false;     // ApplyEventsChange ran
    bool m_updating = false; // controls being filled from a record
    int m_shownPage = -1;
};

// The dialog opened for the user on his copies; after OK the main window's menus are reloaded.
// True when the dialog closed with OK. Errors while preparing are shown; the dialog still opens.
bool SetUserGUI(QWidget* UserGUI, int UserIDLogin, TLocalTable& LocalActionTable);
