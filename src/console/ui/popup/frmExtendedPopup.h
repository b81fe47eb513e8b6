// The child popup a button with children opens, beside the main popup or in its place.
#pragma once

#include "console/ui/popup/PopupWindow.h"

class TfrmExtendedPopup : public TPopupWindow {
    Q_OBJECT
public:
    explicit TfrmExtendedPopup(QWidget* Owner);
    ~TfrmExtendedPopup() override;
    void CreateExtPopupMenu(TLocalTable& AQueryButtonData, QObject* AParentForm);
    void GetAndExecuteAction() override;

protected:
    void deactivated() override;
    TPopupType popupType() const override { return ptExended; }
};
