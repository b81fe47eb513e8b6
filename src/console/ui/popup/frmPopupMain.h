// The main popup: the buttons of a form's popup key, opened by a right click.
#pragma once

#include "console/ui/popup/PopupWindow.h"

class TfrmPopupMain : public TPopupWindow {
    Q_OBJECT
public:
    explicit TfrmPopupMain(QWidget* Owner);
    ~TfrmPopupMain() override;
    void CreateMainPopupMenu(TLocalTable& AQueryButtonData, QObject* AParentForm);
    void GetAndExecuteAction() override;

protected:
    void showEvent(QShowEvent* Event) override;
    void deactivated() override;
    TPopupType popupType() const override { return ptMain; }
};
