// The button picker: the standard buttons of one menu section, painted as the menu paints them;
// a double click or the popup's "Dodaj przycisk do sekcji" copies the picked one into the active
// section of the main window's menu (appended, or in front of its selected button). The picker
// stays open for more; the menu reaches the database only when it is saved.
#pragma once

#include "common/LocalTable.h"
#include "console/core/menu/AppGUI.h"

#include <QDialog>
#include <QPointer>

class ImageListBox;
class QAction;
class QMenu;
class QVBoxLayout;
class TabPager;

class TUserGUIAddButtonForm : public QDialog {
    Q_OBJECT
public:
    // LocalActionTable: the main window's buttons, which the menu's repaint reads.
    explicit TUserGUIAddButtonForm(TLocalTable& LocalActionTable, QWidget* parent = nullptr);

    TabPager* FTabPager = nullptr;
    QMenu* pmAddButton = nullptr;
    QAction* acAddButtonToSection = nullptr;   // "Dodaj przycisk do sekcji"
    QAction* acAddButtonToUserPanel = nullptr; // "Dodaj przycisk do panela użytkownika", does nothing

    // The section's list box taken off its page onto the window, with the popup and the double
    // click attached, and its first button selected.
    void TakeListBox(ImageListBox* ListBox);
    ImageListBox* ListBox() const { return m_listBox; }

    // Columns as many as the window's width holds, the window as wide as the columns used and as
    // high as their rows; one column more when that reaches the task bar.
    void SetOptimalPosition(ImageListBox* ListBox);
    // The picked button into the main menu's active section (not when it holds it already),
    // which is then repainted; a button added leaves the picker, the next one is selected.
    void acAddButtonToSectionExecute();

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // the first visible, enabled button from From on (else the last before it); none when none
    void SelectUsableItem(int From);

    TLocalTable& m_actions;
    QVBoxLayout* m_layout = nullptr;
    ImageListBox* m_listBox = nullptr;
    bool m_sizing = false;
};

// Shows the picker of the section's standard buttons (every one, also those the user has no
// access to) for the logged-in user, modally; a section without standard buttons shows nothing.
// The first form uses the main window's action table (nothing without a main window).
void LoadStandardGUISection(TAppGUISection Section);
void LoadStandardGUISection(TAppGUISection Section, TLocalTable& LocalActionTable);
