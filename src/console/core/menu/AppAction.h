// The master list of menu buttons: the built-in buttons, their rows in SYN_GUI_IMAGE, the main
// window's local action table copied from there, the access rule, and starting the
// synchronisation program while the console waits for it.
#pragma once

#include "common/LocalTable.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <span>

// One built-in button.
struct TButtonActionEnable {
    const char* ITEM_ACTION;
    const char* ITEM_CAPTION;
    const char* ITEM_HINT;
    int ITEM_TAG;
    const char* ITEM_HOT_KEY;
    const char* ITEM_SECTION;
    int SECTION_ID;
    int ITEM_SECTION_ID;
    int ITEM_IMAGE_ID;
};

// The 13 built-in buttons, in the order they are written.
std::span<const TButtonActionEnable> FButtonActionEnable();

// The local action table closed, given its ten columns and opened empty; false on an error.
bool CreateActionTable(TLocalTable& LocalActionTable);
// The table made afresh; with the update switch ("-u") SYN_GUI_IMAGE first rewritten from the
// built-in buttons; then, always, every row of SYN_GUI_IMAGE copied into it, all hidden.
void GetActionList(TLocalTable& LocalActionTable);
// Every row of SYN_GUI_IMAGE into the table, ITEM_VISIBLE 0 in each. Errors are raised.
void CopyGUIToLocalTable(TLocalTable& LocalActionTable);
// Empties SYN_GUI_IMAGE in a transaction of its own; an error is rolled back and swallowed.
void DropExistingInterfaceActionSettings();
// One button's row written by its tag (UZYTKOWNIK, ITEM_VISIBLE, ITEM_IMAGE untouched); an error
// is rolled back and swallowed.
void AddAction(int ItemTag, const QString& Action, const QString& Caption, const QString& Hint, int SectionId,
               int ItemSectionId, const QString& HotKey, const QString& Section, int ImageId);

// Every row visible where the scheduler service is installed (status 5 or 6) or the console runs
// elevated; otherwise the task buttons (tags 6, 7, 8) hidden and all others visible.
void SetUserAccessToSystem(int UserLogin, TLocalTable& LocalActionTable, bool Elevated);

// " " and the B2B-2-B2B mode of the settings (BB_FULL).
QString GetExecuteParametr();

// The synchronisation program: Velmisync in the console's folder unless set (tests; empty: back
// to it).
QString SynchronisationProgram();
void SetSynchronisationProgram(const QString& Program);

// Starts Program with Arguments and waits for its end in a local event loop, so windows keep
// painting and timers keep firing. The exit code, or 0xFFFFFFFF when it cannot be started.
// CmdShow 0 starts it without a window of its own.
quint32 ExecAndWait(const QString& Program, const QStringList& Arguments, int CmdShow);

// Runs a menu action from an event handler: a std::exception it raises is shown to the user
// (PublishException), anything else traced; nothing leaves it.
void RunMenuAction(const std::function<void()>& Action);

// The three directions the menu starts.
enum class TSynRun { B2B2ERP, ERP2B2B, B2B2B2B };
// The checks of the direction, each showing its message and stopping the start; then the
// program's mode argument ("0", "2", or BB_FULL "4", "5", "6"). False: nothing to start.
bool SynRunChecks(TSynRun Run, QStringList& Arguments);
