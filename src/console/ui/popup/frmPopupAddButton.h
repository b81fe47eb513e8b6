// The dialog that shows removed popup buttons again.
#pragma once

#include "common/LocalTable.h"
#include "console/ui/popup/PopupListBox.h"

#include <QDialog>

class TfrmPopupAddButton : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPopupAddButton(QWidget* Owner);
    ~TfrmPopupAddButton() override;

    TPopupListBox* PopupButtons = nullptr;
    TLocalTable* localPopupData = nullptr;
    TLocalTable localVisualSettings;

    void CreateAddButtonForm(TLocalTable* AData, int AItemIndex);
    void LoadPopupButtons();
    // a double click on the item: the button shown again in the edited popup
    void AddButton(int Index);

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void place();
};
