// The sections dialog: lists the application menu's sections that may be added to the pager and
// adds the chosen one as a new, empty page after the active page.
#pragma once

#include "common/LocalTable.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class TabPager;

// sfEnableSection: only sections without a page; sfAllSection: all four declared ones.
enum TSectionFilter { sfEnableSection = 0, sfAllSection = 1 };

class TAddGUISectionForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddGUISectionForm(TabPager* Pager, QWidget* parent = nullptr);

    TSectionFilter FSectionFilter = sfEnableSection;
    QListWidget* lboxGUISection;
    QPushButton* btnAdd;
    QPushButton* btnCancel;
    QToolButton* btnFilter;
    QMenu* pmFilter;
    QAction* acEnableSection;
    QAction* acAllSection;

    // Sets the filter and fills the list again.
    void SetSectionFilter(TSectionFilter Filter);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    bool formKey(int Key);
    QPointer<TabPager> FPager;
};

// Fills the list with the captions of the declared sections the filter lets through (with
// sfEnableSection those without a page), selects the last one and gives the list the focus.
void LoadTextSection(TabPager* Pager, TSectionFilter Filter, QListWidget* ListBox);

// Shows the dialog modally at the position; the chosen section, when the pager has no page of
// that caption yet, becomes a new empty page after the active one, painted with the logged-in
// user's look. LocalActionTable: the buttons' table (the main window's when none is given).
void LoadGUISection(TabPager* Pager, int Left, int Top, TLocalTable* LocalActionTable = nullptr);
