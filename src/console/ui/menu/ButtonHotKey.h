// The hot-key picker: the offered keys, each with the button that holds it, for one button of
// the menu; the chosen key goes to the button's row of the local action table and to the user's
// SYN_GUI_HOT_KEY row at once.
#pragma once

#include "common/LocalTable.h"

#include <QDialog>
#include <QPointer>

class QListWidget;
class QPushButton;

class TButtonHotKeyForm : public QDialog {
    Q_OBJECT
public:
    explicit TButtonHotKeyForm(QWidget* parent = nullptr);

    QListWidget* lboxHotKey = nullptr;
    QPushButton* btnSave = nullptr;   // "&Zapisz"
    QPushButton* btnCancel = nullptr; // "&Porzuć"

    // the entry selected when the window shows
    int PreselectIndex() const { return FIndex; }
    void SetPreselectIndex(int Index) { FIndex = Index; }

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    int FIndex = 0;
};

// Shows the picker at the screen position for the button of the tag; on "&Zapisz" the selected
// key is stored for the user (no check whether another button holds it).
void SetButtonHotKey(int LeftPosition, int TopPosition, int UserLogin, TLocalTable& LocalActionTable, int Tag);
