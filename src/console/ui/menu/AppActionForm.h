// The menu's actions: TAcForm holds the targets of the menu buttons (AppActionList) and the
// commands that edit the menu (GUIActionList) as named QActions, and the dispatch turns a click on
// a button into a call of the action its row names.
#pragma once

#include "common/LocalTable.h"
#include "console/core/menu/AppAction.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class ImageListBox;
class QAction;

class TAcForm : public QWidget {
    Q_OBJECT
public:
    // Never shown; one per process, reached through AcForm.
    explicit TAcForm(QWidget* parent = nullptr);
    ~TAcForm() override;

    QObject* AppActionList = nullptr;
    QObject* GUIActionList = nullptr;

    // The list's actions in their order.
    static QList<QAction*> Actions(const QObject* ActionList);
    // The action of that name in either list (case ignored); nullptr when none.
    QAction* Action(const QString& Name) const;
    bool HasHandler(const QAction* Action) const;
    // Calls the action's handler directly, whatever its enabled state; what it raises reaches the
    // caller. Nothing for an action without handler.
    void Execute(QAction* Action, QObject* Sender);

    // A named action appended to List; without Handler it exists only as a name.
    QAction* AddAction(QObject* List, const QString& Name, const QString& Category, const QString& Caption,
                       std::function<void(QObject* Sender)> Handler = {});

    // acToolsAppClose ends the process through this (tests replace it).
    std::function<void(int ExitCode)> TerminateProcess;

private:
    void createActions();
    void runSynchronisation(TSynRun Run);
    QHash<const QAction*, std::function<void(QObject*)>> m_handlers;
};

// The tag of the list box's selected item; -1 when none is selected or on an error.
int GetGUIButtonTag(ImageListBox* Sender);
// The action named by the row of currentTag (its footer caption placed centre-left, 20 pixels
// in); "" when the tag has no row. The table's cursor stays on the row found.
QString SetGUIAction(TLocalTable& LocalActionTable, int currentTag, ImageListBox* Sender);
// The selected button's action of ActionList (name compared without case) run with Sender; an
// action that raises or has no handler is passed over for the next one of that name.
void ActionExecute(TLocalTable& LocalActionTable, QObject* ActionList, ImageListBox* Sender);
// The last visible expand menu among the form's list boxes gets the focus.
void SetFocusExtMenu(QWidget* Form);
// Asks before the menu goes back to its first look; true for yes.
bool IsExecute();

// SetUserAccessToSystem with the main window's elevation test.
void SetUserAccessToSystem(int UserLogin, TLocalTable& LocalActionTable);

// Starts the synchronisation program for the direction after its checks, behind the progress
// window, and waits for its end. While another run is waited for it says so and starts nothing.
void RunSynchronisation(TSynRun Run);
// A run is being waited for.
bool SynchronisationRunning();
