// The console's main window: lives in the tray, shows the schedule, and carries the commands
// and named actions the menus and pop-ups run.
#pragma once

#include "common/LocalTable.h"
#include "common/uTypes.h"

#include <QMainWindow>
#include <QStringList>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class ExpanderPanel;
class ImageListBox;
class QAction;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTableView;
class QVBoxLayout;
class TLocalTable;
class TPopupCDS;
class TScheduleGridModel;

// The caption of the main window, by which a second start finds it.
extern const QString AppTitleBar;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // With StarApplication set, runs the start-up; Terminated() tells whether it failed.
    explicit TMainForm(const QStringList& Arguments, QWidget* parent = nullptr);
    ~TMainForm() override;
    bool Terminated() const { return m_terminated; }
    // The window was closed for good: the program ends.
    bool Ending() const { return m_ending; }
    // Closed for good while a synchronisation run went on: the program ends once it is over.
    bool EndingAfterRun() const { return m_endAfterRun; }
    // The run's progress window is gone: a close that waited for it is carried out now.
    void SynchronisationEnded();

    // The one way to show the window: while nobody is logged in the login runs first, and the
    // window stays hidden when it fails (false).
    bool ShowRequest();
    // The tray's double click: as ShowRequest, but a failed login hides the window and an
    // automatic update in progress is only announced.
    void acShowExecute();

    // Refreshes the data area for FActiveOption; errors leave the grid as it is.
    void SelectMenuOption();
    static bool IsAppElevated();
    void UpdateStatusBar();

    // The task commands; each does nothing unless the schedule page shows all tasks.
    void acAddTaskExecute();
    void acEditTaskExecute();
    void acDeleteTaskExecute();
    // The data module's question before a task is deleted.
    bool DM_BeforeDelete();
    void acAboutExecute();
    void acToolsServiceSettingsExecute();

    // The session's end request allows the window to close; SIGTERM also closes it, which ends
    // the program.
    void EndSessionRequest(bool Close);

    // Runs the window's action of that name (either list, case ignored); false when none.
    bool RunNamedAction(const QString& Name);

    // The user's menu built afresh on AppGUIPanel for the logged user, its buttons wired to the
    // handlers below.
    void LoadUserGUI();
    // The window's button bar loaded for the logged user; hidden while it has no buttons.
    void LoadButtonBar();
    // The menu buttons' handlers: a left press runs the button's action, the mouse over an item
    // selects it, Enter runs the selected one, Shift+Left/Right moves it within its section.
    void TabActionItemMouseDown(ImageListBox* Sender, int Index, Qt::MouseButton Button);
    void TabActionItemMouseEnter(ImageListBox* Sender, int Index);
    void TabActionKeyDown(ImageListBox* Sender, int Key, Qt::KeyboardModifiers Modifiers);
    // A key pressed in the window: the first visible, enabled menu button whose hot key it is
    // (the active section's first) runs as a click on it would run it; false when none has it.
    bool RunHotKey(int Key, Qt::KeyboardModifiers Modifiers);
    // The menu pager's page change: the schedule section shows the schedule, the data section
    // the programme's databases.
    Q_INVOKABLE void TestMainMenu();

    TActiveOption FActiveOption = aoFreeDatSet;
    bool FStart = true;
    bool CanExit = false;
    // the menu's buttons: the master list of SYN_GUI_IMAGE, rows visible by the user's rights
    TLocalTable LocalActionTable;
    // APP_CLOSE ends the process through this (tests replace it).
    std::function<void(int ExitCode)> TerminateProcess;

    QSystemTrayIcon* AppTrayPopup = nullptr;
    ExpanderPanel* AppGUIPanel = nullptr;
    ImageListBox* APPTABGUImage = nullptr;
    QWidget* pnFormGUI = nullptr;
    ImageListBox* FormGUI = nullptr; // the window's button bar
    QWidget* PageControl1 = nullptr; // the bar's hidden page control
    // the bar's action table ("localActionTable" of the window)
    TLocalTable* LocalActionTableButtons = nullptr;
    std::unique_ptr<TPopupCDS> PopupCDS; // the window's popup registrations
    QWidget* pnAppData = nullptr;
    QStackedWidget* MainTabPager = nullptr;
    QWidget* pgSysDatabase = nullptr;
    QWidget* pgSheduler = nullptr;
    QCheckBox* cbShedulerShowToday = nullptr;
    QTableView* ShedulerList = nullptr;
    QLabel* AppStatusPanel0 = nullptr;
    QLabel* AppStatusPanel1 = nullptr;
    QObject* PopupActionList = nullptr;
    QObject* FormGUIActionList = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    void CreateControls();
    void CreateMenuPanel(QWidget* central, QVBoxLayout* outer);
    void CreateBackgroundPicture(QWidget* central);
    void CreateButtonBar(QWidget* central, QHBoxLayout* layout);
    void CreateDataPages(QWidget* central, QHBoxLayout* layout);
    void CreateSchedulePage();
    void CreateStatusBar();
    void CreateActions();
    // the button bar's page actions
    void CreateBarActions();
    // the popup actions of the tasks, the window and the program
    void CreateTaskPopupActions();
    // the popup actions that run the menu's commands
    void CreateMenuCommandPopupActions();
    // the popup actions that open a submenu or refresh a button, and the names without effect
    void CreateSubmenuPopupActions();
    QAction* AddAction(QObject* List, const QString& Name, const QString& Caption, const QString& Hint,
                       std::function<void()> Execute);
    void SchedulerHostDecision();
    void EndProgram();
    void AppTrayPopupActivated(QSystemTrayIcon::ActivationReason Reason);
    void RefreshTrayIcon();
    void SetupGrid(TLocalTable* Table);
    bool GridGate() const;
    int CurrentTaskKey() const;
    void ShowAndSelectPage(const QString& PageAction);
    // the menu painter attaches these to every list box it makes
    void SetMenuEvents();
    void CreatePopupForMainForm();
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    bool m_terminated = false;
    bool m_ending = false;
    bool m_endAfterRun = false;
    bool m_loadingMenu = false;
    TScheduleGridModel* m_gridModel = nullptr;
};

// Lets the session manager's end request, SIGTERM and SIGINT reach the main window; once per process,
// as early as possible (the main window's creation does it too).
void InstallEndSessionRequests();

// Tests: what IsAppElevated answers instead of the process's own rights; empty restores them.
void SetAppElevatedCheck(std::function<bool()> Check);

// Whether the desktop offers a system tray (tests set the answer; empty asks the desktop).
bool SystemTrayAvailable();
void SetSystemTrayCheck(std::function<bool()> Check);
