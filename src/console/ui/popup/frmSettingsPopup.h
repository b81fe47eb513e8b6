// The edit menu a right click inside a popup opens: add, drop and move the popup's buttons.
#pragma once

#include "common/LocalTable.h"
#include "console/core/popup/PopupGUI.h"
#include "console/ui/popup/PopupListBox.h"
#include "console/ui/popup/PopupWindow.h"

#include <QWidget>

class TfrmSettingsPopup : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSettingsPopup(QWidget* Owner);
    ~TfrmSettingsPopup() override;

    TPopupListBox* ExtraPopup = nullptr;
    TLocalTable localVisualSettings;
    int ClickedItemIndex = -1;
    TPopupType PopupType = ptMain;
    TLocalTable* localData = nullptr;
    ImageListBox* localListBox = nullptr;
    bool DeactivateHandler = true;

    void CreateSettingsPopupMenu(TPopupType APopupType);
    void DropButton(TLocalTable* ADataSet, int AItemTag);
    void MoveButtonToLeft();
    void MoveButtonToRight();
    void ReloadPopupMenu(TLocalTable& APopupData);
    TUpdatePopup GetUpdatePopupType() const;
    void FreeFormVariables();
    // carries out the selected entry and frees the edit menu
    void ExecuteEntry();

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TPopupWindow* edited() const;
    void activateEdited() const;
    void SwapButtons(int Index, int Neighbour);
};
