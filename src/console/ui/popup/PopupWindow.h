// What the main and the child popup share: a frameless stay-on-top tool window with a move bar,
// a close button and the list of buttons.
#pragma once

#include "common/LocalTable.h"
#include "console/core/popup/PopupGUI.h"
#include "console/core/popup/PopupLook.h"
#include "console/ui/popup/PopupListBox.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QToolButton;

enum TPopupType { ptMain = 0, ptExended = 1 };

// What the main and the child popup share.
class TPopupWindow : public QWidget {
    Q_OBJECT
public:
    TPopupListBox* List = nullptr;
    QWidget* pnlMove = nullptr;
    QToolButton* sbClose = nullptr;
    TLocalTable localVisualSettings;
    TLocalTable localQueryData;
    QPointer<QObject> ParentForm;
    QString ParentControlName;
    bool ShowOnlyOne = false;
    // closing when the window loses activation; taken away while a child or the edit menu is open
    bool DeactivateHandler = true;
    TPopupButtonLayout Layout;

    QString GetParentControlName() const { return ParentControlName; }
    bool IsTransparentBackground() const { return IsTransparentPopup(localVisualSettings); }
    // Rebuilds the list from the rows after an edit, saves them as the user's rows and carries
    // them into the form's copy; the selection follows the edit.
    void ReloadPopupMenu(TLocalTable& APopupData, TUpdatePopup UpdatePopup, int itemindex);
    void FreeFormVariables();
    virtual void GetAndExecuteAction() = 0;

protected:
    TPopupWindow(const QString& Name, const QString& ListName, QWidget* Owner);
    void build(TLocalTable& AQueryButtonData, QObject* AParentForm);
    void fill(TLocalTable& Rows);
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    virtual void deactivated() = 0;
    virtual TPopupType popupType() const = 0;

private:
    void openEditMenu();
    QPoint m_dragFrom;
    bool m_following = false;
};
