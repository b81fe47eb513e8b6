/*
 * The console's main window has a menu panel on top, a button bar and a stack of pages below, a
 * status bar and a tray icon. The constructor builds controls and named actions, wires the menu's
 * hooks and an application-wide key filter, then runs the start-up. The first showing after a
 * login loads the user's menu and button bar. Named actions are the common entry for the grid,
 * tray and pop-ups, and FActiveOption picks the shown page and the grid's task list. Closing hides
 * the window into the tray while one exists; SIGTERM, SIGINT and the session's end pass through
 * EndSessionRequest.
 */
#include "console/ui/main/frmMain.h"

#include "common/LogActivity.h"
#include "common/MiscTools.h"
#include "common/SettingsXml.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/menu/AppAction.h"
#include "console/core/menu/AppGUI.h"
#include "console/core/popup/PopupGUI.h"
#include "console/core/service/uServiceStatus.h"
#include "console/ui/bars/FormGUIWidgets.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MainFrm.h"
#include "console/ui/main/ScheduleGridModel.h"
#include "console/ui/main/StatusPanel.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/popup/PopupWindows.h"
#include "console/ui/schedule/frmAddEditTask.h"
#include "console/ui/service/frmServiceSettings.h"
#include "console/ui/start/frmLogin.h"
#include "console/ui/start/frmSplashScreen.h"
#include "console/ui/widgets/ExpanderPanel.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Attachment.h"
#include "db/Trace.h"
#include "platform/Elevation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

const QString AppTitleBar = QStringLiteral(" DURAZOVA.SYN - ver.11.65 - konsola synchronizacji");

namespace {

// When set, these replace the platform's elevation check and Qt's tray check.
std::function<bool()> ElevatedCheck;
std::function<bool()> TrayCheck;

// The text a button's stored hot key has for this key (trailing blank cut), as the picker
// writes it: "F5", "ALT+F5", "CTRL+B"; empty for a key no button can hold.
QString HotKeyText(int Key, Qt::KeyboardModifiers Modifiers)
{
    // The keypad flag is dropped, so keypad keys count like the plain ones.
    Modifiers &= ~Qt::KeypadModifier;
    QString prefix;
    // Only exactly Alt or exactly Ctrl gives a prefix; any other combination, such as Shift or
    // Ctrl+Alt, yields an empty text.
    if (Modifiers == Qt::AltModifier)
        prefix = QStringLiteral("ALT+");
    else if (Modifiers == Qt::ControlModifier)
        prefix = QStringLiteral("CTRL+");
    else if (Modifiers != Qt::NoModifier)
        return QString();
    QString key;
    // F1..F12 are taken with or without a prefix, letters only with one. Example: Ctrl with
    // Qt::Key_B gives "CTRL+B", while a bare B gives an empty text.
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F12)
        key = QStringLiteral("F%1").arg(Key - Qt::Key_F1 + 1);
    else if (Key >= Qt::Key_A && Key <= Qt::Key_Z && !prefix.isEmpty())
        key = QChar(QLatin1Char(char('A' + (Key - Qt::Key_A))));
    else
        return QString();
    const QString text = prefix + key;
    // The text must also be one of the APP_HOT_KEY entries, so a combination that list does not
    // offer is ignored.
    for (const char* offered : APP_HOT_KEY)
        if (text == QLatin1String(offered))
            return text;
    return QString();
}

// SIGTERM reaches the window through a socket pair: the handler may only write a byte.
int TermSockets[2] = {-1, -1};

// The write end is non-blocking, so when the socket is full the byte is lost rather than the
// handler blocking; the result is ignored.
void OnTermSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(TermSockets[1], &byte, 1);
}

// The icon is drawn at run time: a 32-pixel rounded square with a bold white letter.
QIcon TrayIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x4e, 0x79));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("D"));
    p.end();
    return QIcon(pixmap);
}

// The first menu section whose upper-cased object name occurs in Text becomes the active one.
void FindAppMenuPage(const QString& Text)
{
    // Without a menu pager nothing is selected.
    if (!App().ATabPager)
        return;
    for (int i = 0; i < App().ATabPager->PageCount(); ++i) {
        TabPage* page = App().ATabPager->Page(i);
        // Sections without a name are skipped. Only the section's name is upper-cased, while Text
        // is used as given: for the text "TAB__DANE_", a section named "tab__dane_" matches.
        if (page && !page->objectName().isEmpty() && Text.contains(page->objectName().toUpper())) {
            App().ATabPager->SetActivePage(page);
            return;
        }
    }
}

// The menu's command of that name, run for Sender; nothing when there is none.
void RunMenuCommand(const char* Name, QObject* Sender)
{
    if (!App().AcForm)
        return;
    // A name that AcForm does not know runs nothing.
    if (QAction* action = App().AcForm->Action(QString::fromLatin1(Name)))
        App().AcForm->Execute(action, Sender);
}

// Runs the login and checks the interface tables; exceptions are published here, so callers only
// see true or false.
bool LoginNow()
{
    try {
        if (!Login())
            return false;
        // the window cannot work without its tables: it stays hidden, the next request asks again
        if (!CheckInterfaceTables()) {
            // Clearing the logged flag makes the next ShowRequest run the login again.
            AppSettings().SetIsLogged(false);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        PublishException(e);
        return false;
    }
}

} // namespace

// Installs the end-of-session paths once per process. The session manager's commit request only
// permits the window to exit. SIGTERM and SIGINT reach the event loop through the socket pair,
// which closes the window or, with no window, ends the process.
void InstallEndSessionRequests()
{
    static bool installed = false;
    // Without an application object, the installed flag stays false, so a later call can still
    // install.
    if (installed || !qApp)
        return;
    installed = true;
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager&) {
        if (App().MainForm)
            App().MainForm->EndSessionRequest(false);
    });
#endif
    // If the socket pair cannot be made, no handlers are installed and both signals keep their
    // default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, TermSockets) != 0)
        return;
    ::fcntl(TermSockets[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(TermSockets[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(TermSockets[0], &byte, 1);
        // Each byte read is one request, handled in the event loop rather than in the signal
        // handler. With no window, the default action is restored before raising, so the process
        // ends as on an unhandled SIGTERM.
        if (App().MainForm) {
            App().MainForm->EndSessionRequest(true);
        } else {
            // no window to close: end as the signal ends any program
            ::signal(SIGTERM, SIG_DFL);
            ::raise(SIGTERM);
        }
    });
    struct sigaction action = {};
    action.sa_handler = OnTermSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    // Ctrl-C in the terminal it was started from ends it in the same order
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    try {
        // the orderly end still rolls back and detaches: the client library must not cut the
        // connections first
        db::KeepAttachmentsOnStopSignals();
    } catch (const std::exception&) {
        db::TraceError("InstallEndSessionRequests");
    }
}

void SetAppElevatedCheck(std::function<bool()> Check)
{
    ElevatedCheck = std::move(Check);
}

void SetSystemTrayCheck(std::function<bool()> Check)
{
    TrayCheck = std::move(Check);
}

bool SystemTrayAvailable()
{
    // The test hook when set, Qt's answer otherwise.
    return TrayCheck ? TrayCheck() : QSystemTrayIcon::isSystemTrayAvailable();
}

TMainForm::TMainForm(const QStringList& Arguments, QWidget* parent) : QMainWindow(parent)
{
    // Registered first, so the end-of-session handlers installed next and the controls built next
    // find this window through App().
    App().MainForm = this;
    InstallEndSessionRequests();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(AppTitleBar);
    // APP_CLOSE ends the program through this function: it asks the event loop to exit with the
    // code and does not pass through closeEvent.
    TerminateProcess = [](int ExitCode) { QCoreApplication::exit(ExitCode); };
    CreateControls();
    CreateActions();
    SetMenuEvents();
    // the menu buttons' hot keys, whichever control of the window has the focus
    qApp->installEventFilter(this);
    // A failed start-up leaves FStart false, so showEvent never loads the menu; the tray icon is
    // not shown and the scheduler host decision does not run.
    if (AppSettings().StarApplication() && !InitializeApp(Arguments)) {
        m_terminated = true;
        return;
    }
    // FStart makes the first showing with a logged user load the menu, the button bar and the
    // pop-up.
    FStart = true;
    AppTrayPopup->show();
    // The decision fills ApplicationTitle; a failure is published and the constructor goes on.
    LogAndGoOn([this] { SchedulerHostDecision(); }, [](const std::exception& e) { PublishException(e); });
    GetActionList(LocalActionTable);
}

TMainForm::~TMainForm()
{
    // The data module's delete confirmation calls this window, so it is cleared before the window
    // goes.
    if (Core().DM)
        Core().DM->OnBeforeDelete = nullptr;
    if (m_gridModel)
        m_gridModel->SetTable(nullptr);
    // The menu's hooks and the pop-up handler are cleared only while this is the registered
    // window, so a newer window keeps its own.
    if (App().MainForm == this) {
        MainMenuEvents() = {};
        TFormActionEvents::SetPopupHandler({});
    }
    // The tray icon was made without a parent, so it is deleted here.
    delete AppTrayPopup;
    AppTrayPopup = nullptr;
    if (App().MainForm == this)
        App().MainForm = nullptr;
}

void TMainForm::CreateControls()
{
    resize(885, 610);
    setMinimumSize(560, 390);
    // The window's centre goes to the available area's centre. Example: an area of 1920×1040 at
    // (0,0) has its centre at (959,519); the 885×610 window's rect().center() is (442,304), so it
    // moves to (517,215).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setWindowIcon(TrayIcon());

    // Made without a parent and shown only after a successful start-up.
    AppTrayPopup = new QSystemTrayIcon(TrayIcon());
    AppTrayPopup->setObjectName(QStringLiteral("AppTrayPopup"));
    AppTrayPopup->setToolTip(QStringLiteral("DURAZOVA.SYN - synchronizacja danych DURAZOVA.ERP/B2B"));
    connect(AppTrayPopup, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason Reason) { AppTrayPopupActivated(Reason); });

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // From top to bottom: the menu panel, then a row holding the button bar and the data pages,
    // which takes all the remaining height (stretch 1).
    CreateMenuPanel(central, outer);
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    outer->addLayout(layout, 1);
    // The picture is in no layout: its geometry is set only by the menu panel's signals below.
    CreateBackgroundPicture(central);
    CreateButtonBar(central, layout);
    CreateDataPages(central, layout);

    setCentralWidget(central);

    CreateStatusBar();
}

void TMainForm::CreateMenuPanel(QWidget* central, QVBoxLayout* outer)
{
    // the application menu: its pager is placed here by the menu's load
    AppGUIPanel = new ExpanderPanel(central);
    AppGUIPanel->setObjectName(QStringLiteral("AppGUIPanel"));
    auto* menuLayout = new QVBoxLayout(AppGUIPanel);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    // Hidden until the menu's load places its pager here.
    AppGUIPanel->hide();
    outer->addWidget(AppGUIPanel);
}

void TMainForm::CreateBackgroundPicture(QWidget* central)
{
    APPTABGUImage = new ImageListBox(central);
    APPTABGUImage->setObjectName(QStringLiteral("APPTABGUImage"));
    APPTABGUImage->hide();
    // the background picture: the whole client area when the menu unfolds, the rest below it after
    connect(AppGUIPanel, &ExpanderPanel::Expanded, this, [this, central] {
        // When the menu unfolds, the picture covers the whole central widget.
        APPTABGUImage->setGeometry(central->rect());
        update();
    });
    connect(AppGUIPanel, &ExpanderPanel::Resized, this, [this, central] {
        // Example: a central widget of 885×580 with a 120-pixel panel gives the rectangle (0, 120,
        // 885, 460).
        APPTABGUImage->setGeometry(0, AppGUIPanel->height(), central->width(),
                                   central->height() - AppGUIPanel->height());
        update();
    });
}

void TMainForm::CreateButtonBar(QWidget* central, QHBoxLayout* layout)
{
    // the button bar: the painter docks and sizes its panel by the bar's location
    pnFormGUI = new QWidget(central);
    pnFormGUI->setObjectName(QStringLiteral("pnFormGUI"));
    auto* bar = new QVBoxLayout(pnFormGUI);
    bar->setContentsMargins(0, 0, 0, 0);
    FormGUI = new ImageListBox(pnFormGUI);
    FormGUI->setObjectName(QStringLiteral("FormGUI"));
    FormGUI->SetHandsOnUnusedKeys(true);
    bar->addWidget(FormGUI);
    // Hidden until LoadButtonBar finds at least one item for the bar.
    pnFormGUI->hide();
    layout->addWidget(pnFormGUI);
    // In no layout and never shown: it is only passed to LoadGUIForm.
    PageControl1 = new QWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->hide();
}

void TMainForm::CreateDataPages(QWidget* central, QHBoxLayout* layout)
{
    pnAppData = new QWidget(central);
    pnAppData->setObjectName(QStringLiteral("pnAppData"));
    auto* dataLayout = new QVBoxLayout(pnAppData);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    MainTabPager = new QStackedWidget(pnAppData);
    MainTabPager->setObjectName(QStringLiteral("MainTabPager"));
    dataLayout->addWidget(MainTabPager);
    layout->addWidget(pnAppData, 1);

    pgSysDatabase = new QWidget(MainTabPager);
    pgSysDatabase->setObjectName(QStringLiteral("pgSysDatabase"));
    pgSysDatabase->setWindowTitle(QStringLiteral("Bazy programu"));
    MainTabPager->addWidget(pgSysDatabase);

    CreateSchedulePage();
    // The databases page is the current one at start.
    MainTabPager->setCurrentWidget(pgSysDatabase);
}

void TMainForm::CreateSchedulePage()
{
    pgSheduler = new QWidget(MainTabPager);
    pgSheduler->setObjectName(QStringLiteral("pgSheduler"));
    pgSheduler->setWindowTitle(QStringLiteral("Harmonogram"));
    auto* page = new QVBoxLayout(pgSheduler);
    cbShedulerShowToday = new QCheckBox(QStringLiteral("Wyświetl tylko dzisiejsze zadania"), pgSheduler);
    cbShedulerShowToday->setObjectName(QStringLiteral("cbShedulerShowToday"));
    // The check box switches between today's tasks and all tasks; SelectMenuOption reloads the
    // grid with the chosen list.
    connect(cbShedulerShowToday, &QCheckBox::clicked, this, [this](bool Checked) {
        FActiveOption = Checked ? aoTodayTask : aoScheduler;
        SelectMenuOption();
    });
    page->addWidget(cbShedulerShowToday);
    ShedulerList = new QTableView(pgSheduler);
    ShedulerList->setObjectName(QStringLiteral("ShedulerList"));
    ShedulerList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShedulerList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ShedulerList->setSelectionMode(QAbstractItemView::SingleSelection);
    ShedulerList->setShowGrid(true);
    ShedulerList->setWordWrap(false);
    ShedulerList->verticalHeader()->hide();
    ShedulerList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ShedulerList->horizontalHeader()->setMinimumSectionSize(1);
    // The filter on the viewport lets eventFilter take right clicks on the grid's cells.
    ShedulerList->viewport()->installEventFilter(this);
    QFont cellFont(QStringLiteral("Tahoma"), 8);
    ShedulerList->setFont(cellFont);
    // Row height is the font's height plus 6 pixels.
    ShedulerList->verticalHeader()->setDefaultSectionSize(QFontMetrics(cellFont).height() + 6);
    QFont titleFont = cellFont;
    titleFont.setBold(true);
    ShedulerList->horizontalHeader()->setFont(titleFont);
    ShedulerList->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: palette(window); }"));
    m_gridModel = new TScheduleGridModel(ShedulerList);
    ShedulerList->setModel(m_gridModel);
    // SetRecNo is given row + 1: grid row 0 is record 1.
    connect(ShedulerList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& Current) {
                // the list's cursor follows the grid, as the task commands read it
                if (TLocalTable* table = m_gridModel->Table(); table && Current.isValid())
                    table->SetRecNo(Current.row() + 1);
            });
    // A double click edits only when GridGate allows it and the grid has rows.
    connect(ShedulerList, &QTableView::doubleClicked, this, [this] {
        if (GridGate() && m_gridModel->rowCount() > 0)
            RunNamedAction(QStringLiteral("EDIT_TASK"));
    });
    // A click gives the grid the focus only when GridGate allows it.
    connect(ShedulerList, &QTableView::clicked, this, [this] {
        if (GridGate())
            ShedulerList->setFocus();
    });
    page->addWidget(ShedulerList, 1);
    MainTabPager->addWidget(pgSheduler);
}

void TMainForm::CreateStatusBar()
{
    QFont statusFont(QStringLiteral("Tahoma"));
    statusFont.setPixelSize(12);
    statusFont.setBold(true);
    statusBar()->setObjectName(QStringLiteral("AppStatusBar"));
    statusBar()->setFont(statusFont);
    statusBar()->setSizeGripEnabled(false);
    // in a narrow window the user's panel gives way, so that the rights are read whole
    AppStatusPanel0 = new TStatusPanel(220, true, statusBar());
    AppStatusPanel0->setObjectName(QStringLiteral("AppStatusPanel0"));
    // The rights panel never gets narrower than 350 pixels or its text.
    AppStatusPanel1 = new TStatusPanel(350, false, statusBar());
    AppStatusPanel1->setObjectName(QStringLiteral("AppStatusPanel1"));
    AppStatusPanel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addWidget(AppStatusPanel0);
    statusBar()->addWidget(AppStatusPanel1);
}

// Makes an action named Name and owned by List, so RunNamedAction and the pop-ups find it by
// object name among List's direct children; triggering it runs Execute through RunMenuAction.
QAction* TMainForm::AddAction(QObject* List, const QString& Name, const QString& Caption, const QString& Hint,
                              std::function<void()> Execute)
{
    auto* action = new QAction(Caption, List);
    action->setObjectName(Name);
    action->setToolTip(Hint);
    connect(action, &QAction::triggered, this, [Execute = std::move(Execute)] {
        // nothing may leave a handler of the event loop
        RunMenuAction(Execute);
    });
    return action;
}

// Bar actions first, then the pop-up list, then two actions owned by the window itself.
void TMainForm::CreateActions()
{
    CreateBarActions();

    PopupActionList = new QObject(this);
    PopupActionList->setObjectName(QStringLiteral("PopupActionList"));
    CreateTaskPopupActions();
    CreateMenuCommandPopupActions();
    CreateSubmenuPopupActions();

    // Parented to the window rather than to a list, so RunNamedAction does not find these two.
    AddAction(this, QStringLiteral("acToolsServiceSettings"), QStringLiteral("Ustawienia usługi harmonogramu zadań"),
              QStringLiteral("Ustawienia usługi obsługującej harmonogram zadań "),
              [this] { acToolsServiceSettingsExecute(); });
    AddAction(this, QStringLiteral("acAbout"), QStringLiteral("O programie"), QStringLiteral("O programie"),
              [this] { acAboutExecute(); });
}

void TMainForm::CreateBarActions()
{
    FormGUIActionList = new QObject(this);
    FormGUIActionList->setObjectName(QStringLiteral("FormGUIActionList"));
    // The bar's own action table, which LoadButtonBar loads the bar from.
    LocalActionTableButtons = &FormLocalActionTable(this)->Table;
    // The tax and copies entries have actions that do nothing.
    AddAction(FormGUIActionList, QStringLiteral("PAGE_TAX"), QStringLiteral("Podatnicy"), QString(), [] {});
    AddAction(FormGUIActionList, QStringLiteral("PAGE_COPIES"), QStringLiteral("Kopie"), QString(), [] {});
    AddAction(FormGUIActionList, QStringLiteral("PAGE_SHEDULER"), QStringLiteral("Harmonogram"),
              QStringLiteral("Harmonogram synchronizacji danych"), [this] {
                  FActiveOption = aoScheduler;
                  SelectMenuOption();
              });
    AddAction(FormGUIActionList, QStringLiteral("PAGE_SYSTEM"), QStringLiteral("Bazy programu"),
              QStringLiteral("Bazy programu"), [this] {
                  FActiveOption = aoSystem;
                  SelectMenuOption();
              });
    // the bar's rows name these
    TActionList* barActions = FormActionList(this);
    // Only direct children are registered, which covers every action made just above.
    for (QAction* action : FormGUIActionList->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        barActions->AddAction(action);
}

// Task commands and tray entries; the tray's page shortcuts first show the window, running the
// login if needed, and then trigger the page's bar action.
void TMainForm::CreateTaskPopupActions()
{
    AddAction(PopupActionList, QStringLiteral("ADD_TASK"), QStringLiteral("Dodaj nowe zadanie "),
              QStringLiteral("Dodaje nowe zadanie do harmonogramu "), [this] { acAddTaskExecute(); });
    AddAction(PopupActionList, QStringLiteral("EDIT_TASK"), QStringLiteral("Edytuj zadanie "),
              QStringLiteral("Edytuj wybrane zadanie w harmonogramie "), [this] { acEditTaskExecute(); });
    AddAction(PopupActionList, QStringLiteral("DELETE_TASK"), QStringLiteral("Usuń zadanie "),
              QStringLiteral("Usuwa wybrane zadanie z harmonogramu "), [this] { acDeleteTaskExecute(); });
    AddAction(PopupActionList, QStringLiteral("MAIN_FORM_SHOW"), QStringLiteral("Przejdź do okna DURAZOVA.SYN"),
              QStringLiteral("Przywróć DURAZOVA.SYN"), [this] { ShowRequest(); });
    AddAction(PopupActionList, QStringLiteral("APP_SYS_SCHEDULE"), QStringLiteral("Przejdź do harmonogramu"),
              QStringLiteral("Przejście do harmonogramu wykonywania synchronizacji"),
              [this] { ShowAndSelectPage(QStringLiteral("PAGE_SHEDULER")); });
    AddAction(PopupActionList, QStringLiteral("APP_SYS_COPY"), QStringLiteral("APP_SYS_COPY"), QString(),
              [this] { ShowAndSelectPage(QStringLiteral("PAGE_COPIES")); });
    AddAction(PopupActionList, QStringLiteral("APP_CLOSE"), QStringLiteral("Zakończ działanie DURAZOVA.SYN"),
              QStringLiteral("Zamknięcie programu DURAZOVA.SYN "), [this] { TerminateProcess(0); });
}

void TMainForm::CreateMenuCommandPopupActions()
{
    // the menu's commands, run with the popup that asks as sender
    const auto menuCommand = [](const char* Name, std::function<void()> After = {}) {
        // Name is kept as a pointer, so it must outlive the handler, as the literals passed here
        // do; After runs only once the command returns.
        return [Name, After] {
            RunMenuCommand(Name, PopupActionSender());
            if (After)
                After();
        };
    };
    const auto repaint = [this] { update(); };
    const auto hideExpandMenus = [this] { HideAllExpandMenuApp(this); };
    // Pop-up name to menu command; some commands appear under two names.
    const struct {
        const char* Name;
        const char* Command;
    } commands[] = {
        {"ADD_SECTION", "acAddSectionToTabPager"},
        {"DEL_SECTION", "acDeleteSectionFromTabPager"},
        {"MOVE_SECTION_TO_LEFT", "acMoveSectionToLeft"},
        {"MOVE_SECTION_TO_RIGHT", "acMoveSectionToRight"},
        {"RESTORE_DEFULT_GUI", "acResetGUISettings"},
        {"BUTTON_REFRESH", "acButtonImageRefresh"},
        {"REFRESH_BUTTON", "acButtonImageRefresh"},
        {"SAVE_GUI", "acSaveGUISettings"},
        {"SAVE_GUI_SCHEMA", "acSaveGUISettingsAsModel"},
        {"POPUP_SAVE_GUI_SCHEMAT", "acSaveGUISettingsAsModel"},
        {"POPUP_DELETE_GUI_SCHEMAT", "acDeleteGUISettingsAsModel"},
        {"ADD_BUTTON_TO_SECTION", "acAddButtonToAppMenu"},
        {"DEL_BUTTON_FROM_SECTION", "acDropButtonFromSection"},
        {"MOVE_BUTTO_TO_LEFT", "acBottonMoveToLeft"},
        {"MOVE_BUTTON_TO_RIGHT", "acBottonMoveToRight"},
        {"RESTORE_BUTTONS_TO_SECTION", "acRestoreButtonsToSection"},
        {"DELETE_BUTTONS_FROM_SECTION", "acDropButtonsFromSection"},
        {"SET_USER_HOT_KEY", "acHotKey"},
        {"DEL_USER_HOT_KEY", "acHotKeyReset"},
        {"DEL_ALL_USER_HOT_KEY", "acDeleteUserHotKey"},
    };
    // For these entries the caption is the name itself.
    for (const auto& c : commands)
        AddAction(PopupActionList, QString::fromLatin1(c.Name), QString::fromLatin1(c.Name), QString(),
                  menuCommand(c.Command));
    AddAction(PopupActionList, QStringLiteral("ADD_BUTTON_TO_PRIV_PANEL"), QStringLiteral("ADD_BUTTON_TO_PRIV_PANEL"),
              QString(), menuCommand("acAddButtonToUserPanel", repaint));
    // The expanded menus are folded before the configuration runs, and the window is repainted
    // after it.
    AddAction(PopupActionList, QStringLiteral("USER_GUI_SETTINGS"), QStringLiteral("USER_GUI_SETTINGS"), QString(),
              [this, hideExpandMenus, menuCommand] {
                  hideExpandMenus();
                  menuCommand("acUserGUIConfig")();
                  update();
              });
    // This import runs with no sender.
    AddAction(PopupActionList, QStringLiteral("POPUP_IMPORT_GUI_SCHEMAT"), QStringLiteral("POPUP_IMPORT_GUI_SCHEMAT"),
              QString(), [] { RunMenuCommand("acImportGUISettingsAsModel", nullptr); });
    // the windows no menu button opens: the sections' popup runs the menu's own commands
    for (const char* name : {"acJM", "acHelpAbout"})
        AddAction(PopupActionList, QString::fromLatin1(name), QString::fromLatin1(name), QString(), menuCommand(name));
    AddAction(PopupActionList, QStringLiteral("ADD_BUTTON_FROM_EXP_TO_PRIV_PANEL"),
              QStringLiteral("ADD_BUTTON_FROM_EXP_TO_PRIV_PANEL"), QString(),
              menuCommand("acAddButtonFromExpToPriv", hideExpandMenus));
}

void TMainForm::CreateSubmenuPopupActions()
{
    // Reloads the picture of the selected button in the active section; nothing happens without a
    // pager, a box or a selection.
    AddAction(PopupActionList, QStringLiteral("REFRESH_BUTTON_FROM_EXP_PRIV_PANEL"),
              QStringLiteral("REFRESH_BUTTON_FROM_EXP_PRIV_PANEL"), QString(), [] {
                  try {
                      if (ImageListBox* box = GetButtonImageListBox(App().ATabPager))
                          if (ImageListBoxItem* item = box->SelectedItem())
                              LoadButtonImage(item);
                  } catch (...) {
                      // the button keeps its picture
                      db::TraceError("TMainForm::CreateSubmenuPopupActions");
                  }
              });
    const struct {
        const char* Name;
        const char* Child;
    } children[] = {
        {"POPUP_BUTTONS", "MAIN_BUTTONS"},
        {"POPUP_GUI_SCHEMAT", "POPUP_GUI_SCHEMAT"},
        {"POPUP_USER_PANEL", "POPUP_USER_PANEL"},
        {"POPUP_GUI_SECTIONS", "POPUP_GUI_SECTIONS"},
        {"POPUP_USER_HOT_KEY", "POPUP_USER_HOT_KEY"},
    };
    // Each entry opens the extended menu for its child name; POPUP_BUTTONS opens MAIN_BUTTONS.
    for (const auto& c : children)
        AddAction(PopupActionList, QString::fromLatin1(c.Name), QString::fromLatin1(c.Name), QString(),
                  [this, child = QString::fromLatin1(c.Child)] { ShowExtendedMenu(this, child); });
    // names the pop-ups know that have no effect in this window
    for (const char* name : {"INFO_PANEL", "USER_PRIV_PANEL", "USER_CONFIG_PANEL", "CREATE_COPY", "COPY_SETTINGS",
                             "COPY_SETTINGS1", "VALIDATE_DB", "VALIDATE_DB1", "RESTORE_COPY", "RESTORE_SETTINGS",
                             "RESTORE_SETTINGS1", "EXPORT_COPY", "IMPORT_COPY", "DELETE_COPY", "APP_SYS_BACKUP_FOLDER",
                             "REFRESH_VIEW", "REFRESH_VIEW1", "REFRESH_VIEW2", "REFRESH_VIEW3"})
        AddAction(PopupActionList, QString::fromLatin1(name), QString::fromLatin1(name), QString(), [] {});
}

// Searches the pop-up actions, then the bar actions, comparing names without regard to case, and
// triggers the first match; for example, "edit_task" runs EDIT_TASK. False when no action has that
// name.
bool TMainForm::RunNamedAction(const QString& Name)
{
    for (QObject* list : {PopupActionList, FormGUIActionList}) {
        for (QAction* action : list->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
            if (action->objectName().compare(Name, Qt::CaseInsensitive) == 0) {
                action->trigger();
                return true;
            }
        }
    }
    return false;
}

// m_loadingMenu makes TestMainMenu ignore the page switches the load causes. The previous value is
// restored whether the load returns or throws, so a nested load keeps it set.
void TMainForm::LoadUserGUI()
{
    // the load switches pages as it builds them: that is no choice of the user's
    const bool loading = m_loadingMenu;
    m_loadingMenu = true;
    try {
        ::LoadUserGUI(this, Core().Kod_uzytkownika, LocalActionTable);
    } catch (...) {
        m_loadingMenu = loading;
        throw;
    }
    m_loadingMenu = loading;
}

// The panel is shown only when the loaded bar has at least one item.
void TMainForm::LoadButtonBar()
{
    LoadGUIForm(this, PageControl1, FormGUI, *LocalActionTableButtons);
    pnFormGUI->setVisible(FormGUI->ItemCount() > 0);
}

// Resets every menu hook and points them at this window; the destructor clears them again.
void TMainForm::SetMenuEvents()
{
    TMainMenuEvents& events = MainMenuEvents();
    events = {};
    events.TabActionItemMouseDown = [this](ImageListBox* Sender, int Index, Qt::MouseButton Button) {
        TabActionItemMouseDown(Sender, Index, Button);
    };
    events.TabActionItemMouseEnter = [this](ImageListBox* Sender, int Index) {
        TabActionItemMouseEnter(Sender, Index);
    };
    events.TabActionKeyDown = [this](ImageListBox* Sender, int Key, Qt::KeyboardModifiers Modifiers) {
        TabActionKeyDown(Sender, Key, Modifiers);
    };
    // the table's cursor follows the selection, as the hot-key commands read it
    events.TabActionItemSelect = [this](ImageListBox* Sender, int) {
        SetGUIAction(LocalActionTable, GetGUIButtonTag(Sender), Sender);
    };
    events.PopupMouseDown = [](QObject* Sender, Qt::MouseButton Button, const QPoint&) {
        TPopupActionEvents::OnMouseDown(Sender, Button);
    };
    events.HidePopupMenu = [this] { ::HidePopupMenu(this); };
    // A missing form or an empty control key shows nothing.
    TFormActionEvents::SetPopupHandler([](QWidget* Form, const QString& ControlKey) {
        if (Form && !ControlKey.isEmpty())
            ShowPopupMenu(Form, ControlKey);
    });
}

void TMainForm::CreatePopupForMainForm()
{
    // its own failures are reported inside
    PopupCreate(this, FMainFormPopup(), PopupCDS);
}

// Follows the user's choice of menu section. The schedule section selects the schedule unless one
// of its two views is already shown; the data section selects the databases. Any other section, no
// section, or a running load changes nothing.
void TMainForm::TestMainMenu()
{
    const TabPage* page = App().ATabPager ? App().ATabPager->ActivePage() : nullptr;
    if (!page || m_loadingMenu)
        return;
    const QString name = page->objectName().toUpper();
    if (name == QLatin1String("TAB__HARMONOGRAM_")) {
        // the today filter is a view of the schedule too
        if (FActiveOption == aoScheduler || FActiveOption == aoTodayTask)
            return;
        FActiveOption = aoScheduler;
    } else if (name == QLatin1String("TAB__DANE_")) {
        if (FActiveOption == aoSystem)
            return;
        FActiveOption = aoSystem;
    } else {
        return;
    }
    SelectMenuOption();
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // a key pressed anywhere in this window, before the control with the focus takes it
    if (Event->type() == QEvent::KeyPress && Watched->isWidgetType() &&
        static_cast<QWidget*>(Watched)->window() == this) {
        // Every key press bound for a widget of this window is offered to RunHotKey before that
        // widget sees it; a key that runs a button is consumed.
        const auto* key = static_cast<QKeyEvent*>(Event);
        if (RunHotKey(key->key(), key->modifiers()))
            return true;
    }
    // A right click on the grid is consumed in every case, so the view's own handling never runs;
    // it opens the pop-up only when GridGate allows it.
    if (Watched == ShedulerList->viewport() && Event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) {
        if (GridGate())
            TPopupActionEvents::OnMouseDown(ShedulerList, Qt::RightButton);
        return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

bool TMainForm::RunHotKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    const QString text = HotKeyText(Key, Modifiers);
    if (text.isEmpty() || !App().ATabPager)
        return false;
    // A table without both columns runs no hot key.
    const int keyColumn = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_HOT_KEY"));
    const int tagColumn = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_TAG"));
    if (keyColumn < 0 || tagColumn < 0)
        return false;
    // the active section's buttons first, then the other sections'
    QList<ImageListBox*> boxes = App().ATabPager->findChildren<ImageListBox*>();
    if (ImageListBox* active = GetButtonImageListBox(App().ATabPager)) {
        boxes.removeAll(active);
        boxes.prepend(active);
    }
    // Rows are scanned in table order. The first row whose stored key matches and whose tag
    // belongs to a visible, enabled button wins; a matching row without such a button is passed
    // over. Example: a stored "ctrl+b " becomes "CTRL+B" after the trailing blank is cut and it is
    // upper-cased.
    for (int row = 0; row < LocalActionTable.RecordCount(); ++row) {
        if (CutSpaceCharOnEndString(LocalActionTable.Value(row, keyColumn).toString()).toUpper() != text)
            continue;
        const int tag = LocalActionTable.Value(row, tagColumn).toInt();
        for (ImageListBox* box : boxes) {
            for (int i = 0; i < box->ItemCount(); ++i) {
                const ImageListBoxItem* item = box->Item(i);
                if (item->Tag() != tag || !item->Visible() || !item->Enabled())
                    continue;
                // what a click on the button does
                TabActionItemMouseDown(box, i, Qt::LeftButton);
                return true;
            }
        }
    }
    return false;
}

// Only the left button acts: it selects the item, folds the expanded menus and runs the table's
// action for the sender. Exceptions are traced, and the window is repainted either way.
void TMainForm::TabActionItemMouseDown(ImageListBox* Sender, int Index, Qt::MouseButton Button)
{
    if (!Sender || Button != Qt::LeftButton)
        return;
    try {
        Sender->SetItemIndex(Index);
        HideAllExpandMenuApp(this);
        if (App().AcForm)
            ActionExecute(LocalActionTable, App().AcForm->AppActionList, Sender);
    } catch (...) {
        // a failing action leaves the window as it is
        db::TraceError("TMainForm::TabActionItemMouseDown");
    }
    update();
}

// Hovering selects the item and moves the table's cursor to its action.
void TMainForm::TabActionItemMouseEnter(ImageListBox* Sender, int Index)
{
    if (!Sender)
        return;
    Sender->SetItemIndex(Index);
    SetGUIAction(LocalActionTable, GetGUIButtonTag(Sender), Sender);
}

// Enter runs the selected button as a click does. Shift with Left or Right moves the selected
// button, but only inside the menu pager.
void TMainForm::TabActionKeyDown(ImageListBox* Sender, int Key, Qt::KeyboardModifiers Modifiers)
{
    if (!Sender)
        return;
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        if (Sender->SelectedItem())
            TabActionItemMouseDown(Sender, Sender->ItemIndex(), Qt::LeftButton);
        return;
    }
    // After the keypad flag is dropped, only Shift alone with Left or Right goes on.
    if ((Modifiers & ~Qt::KeypadModifier) != Qt::ShiftModifier || (Key != Qt::Key_Left && Key != Qt::Key_Right))
        return;
    if (!App().ATabPager || !App().ATabPager->isAncestorOf(Sender) || !Sender->SelectedItem() || !App().AcForm)
        return;
    try {
        if (QAction* move = App().AcForm->Action(Key == Qt::Key_Left ? QStringLiteral("acBottonMoveToLeft")
                                                                     : QStringLiteral("acBottonMoveToRight")))
            App().AcForm->Execute(move, Sender);
    } catch (...) {
        // the button stays where it is
        db::TraceError("TMainForm::TabActionKeyDown");
    }
}

// Without a data module the title is left as it is.
void TMainForm::SchedulerHostDecision()
{
    if (Core().DM)
        App().ApplicationTitle = Core().DM->StartServerMode();
}

// True once the window is shown; false when the login or the table check failed.
bool TMainForm::ShowRequest()
{
    if (!AppSettings().IsLogged() && !LoginNow())
        return false;
    showNormal();
    raise();
    activateWindow();
    return true;
}

// Like ShowRequest, but a failed login hides the window, and a running automatic update shows a
// message instead of the window.
void TMainForm::acShowExecute()
{
    TSettings& s = AppSettings();
    if (!s.IsLogged() && !LoginNow()) {
        hide();
        return;
    }
    if (s.InAutoUpdateProcess()) {
        Komunikat(QStringLiteral("Uwaga"), QStringLiteral("Trwa wykonywanie zadania automatycznej aktualizacji !"),
                  QStringLiteral("I"), 1);
        return;
    }
    showNormal();
    raise();
    activateWindow();
}

// The page action runs only once the window is shown.
void TMainForm::ShowAndSelectPage(const QString& PageAction)
{
    if (ShowRequest())
        RunNamedAction(PageAction);
}

// A single click goes through ShowRequest, a double click through acShowExecute, and the context
// click opens the tray pop-up, which is built on first use.
void TMainForm::AppTrayPopupActivated(QSystemTrayIcon::ActivationReason Reason)
{
    switch (Reason) {
    case QSystemTrayIcon::Trigger:
        ShowRequest();
        break;
    case QSystemTrayIcon::DoubleClick:
        acShowExecute();
        break;
    case QSystemTrayIcon::Context:
        // the logged user's session is already checked: no second login here
        if (AppSettings().IsLogged()) {
            try {
                if (!PopupCDS)
                    CreatePopupForMainForm();
                ShowPopupMenu(this, QStringLiteral("APP_SYS_TRY"));
            } catch (...) {
                // the tray menu is a convenience: without it the window is still reached by a click
                db::TraceError("TMainForm::AppTrayPopupActivated");
            }
        }
        break;
    default:
        break;
    }
}

void TMainForm::RefreshTrayIcon()
{
    if (AppTrayPopup)
        AppTrayPopup->setIcon(TrayIcon());
}

// Every call permits the next close to end the program; only with Close true is the window closed
// now. The session manager passes false, the signals pass true.
void TMainForm::EndSessionRequest(bool Close)
{
    CanExit = true;
    if (!Close)
        return;
    close();
    // a message waiting for an answer, now or later in the start, would keep the program from ending
    EndModalDialogs();
}

// Loads the list the option needs into the grid, then shows its page and selects the matching menu
// section. An exception is traced, and the window is still repainted.
void TMainForm::SelectMenuOption()
{
    try {
        // Today's tasks for aoTodayTask, and all tasks for every other option, aoSystem included.
        if (Core().DM)
            SetupGrid(FActiveOption == aoTodayTask ? &Core().DM->GetTodayTasks() : &Core().DM->GetAllTask());
        switch (FActiveOption) {
        case aoScheduler:
        case aoTodayTask:
            MainTabPager->setCurrentWidget(pgSheduler);
            FindAppMenuPage(QStringLiteral("TAB__HARMONOGRAM_"));
            break;
        case aoSystem:
            MainTabPager->setCurrentWidget(pgSysDatabase);
            FindAppMenuPage(QStringLiteral("TAB__DANE_"));
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        // the grid may stay empty
        db::TraceError("TMainForm::SelectMenuOption");
    }
    update();
}

void TMainForm::SetupGrid(TLocalTable* Table)
{
    Table->DisableControls();
    m_gridModel->SetTable(Table);
    Table->EnableControls();
    // the set widths, widened where the title or a text would be cut (fonts differ by desktop)
    const auto& columns = TScheduleGridModel::Columns();
    for (int i = 0; i < int(columns.size()); ++i) {
        const int width = columns.at(i).Width;
        // Width-1 columns stay at 1. The others are first sized to their contents and then kept at
        // least at the set width: a contents width of 320 for the 300 column keeps 320, while 250
        // gives 300.
        if (width > 1)
            ShedulerList->resizeColumnToContents(i);
        ShedulerList->setColumnWidth(i, width > 1 ? std::max(width, ShedulerList->columnWidth(i)) : width);
    }
    // the grid shows the list's current row
    if (Table->CurrentRow() >= 0)
        ShedulerList->setCurrentIndex(m_gridModel->index(Table->CurrentRow(), 1));
}

bool TMainForm::IsAppElevated()
{
    return ElevatedCheck ? ElevatedCheck() : platform::IsProcessElevated();
}

void TMainForm::UpdateStatusBar()
{
    AppStatusPanel0->setText(QStringLiteral(" UŻYTKOWNIK : %1 ").arg(AppSettings().UserName().toUpper()));
    AppStatusPanel1->setText(IsAppElevated() ? QStringLiteral("  PROGRAM URUCHOMIONY W TRYBIE ADMINISTRATORA  |")
                                             : QStringLiteral("  PROGRAM URUCHOMIONY W TRYBIE STANDARDOWYM  |"));
}

// The grid's commands pass when ServiceStatus reports 5 or 6, or when the process is elevated.
bool TMainForm::GridGate() const
{
    const int status = ServiceStatus();
    return status == 5 || status == 6 || IsAppElevated();
}

// The KLUCZ value of the grid's current row; 0 with no table or no current row, which the task
// commands treat as no task.
int TMainForm::CurrentTaskKey() const
{
    TLocalTable* table = m_gridModel->Table();
    if (!table || table->CurrentRow() < 0)
        return 0;
    return table->Value(table->CurrentRow(), QStringLiteral("KLUCZ")).toInt();
}

// Adding, editing and deleting act only in the full schedule view, not in the today view.
void TMainForm::acAddTaskExecute()
{
    if (FActiveOption != aoScheduler)
        return;
    LogAndGoOn(
        [this] {
            AddNewTask(this);
            SelectMenuOption();
        },
        [](const std::exception& e) { PublishException(e); });
}

void TMainForm::acEditTaskExecute()
{
    // an empty schedule has no task to edit: nothing to say either
    if (FActiveOption != aoScheduler || CurrentTaskKey() == 0)
        return;
    LogAndGoOn(
        [this] {
            // The grid is reloaded only when EditTask returns true.
            if (EditTask(CurrentTaskKey()))
                SelectMenuOption();
        },
        [](const std::exception& e) { PublishException(e); });
}

void TMainForm::acDeleteTaskExecute()
{
    if (FActiveOption != aoScheduler)
        return;
    // The grid is reloaded only when the data module's DeleteTask returns true.
    if (Core().DM && Core().DM->DeleteTask(CurrentTaskKey()))
        SelectMenuOption();
}

// Asked before a delete: false with no data module or an empty schedule; otherwise true only when
// the message returns 6.
bool TMainForm::DM_BeforeDelete()
{
    if (!Core().DM || Core().DM->IBDSScheduler.RecordCount() == 0)
        return false;
    return Komunikat(QStringLiteral("Uwaga"), QStringLiteral("Czy na pewno chcesz usunąć wskazany element ?"),
                     QStringLiteral("P"), 6) == 6;
}

// A local modal dialog; errors from reading the version block are published.
void TMainForm::acAboutExecute()
{
    LogAndGoOn(
        [] {
            TExe_info_form form;
            ExecModal(form);
        },
        [](const std::exception& e) { PublishException(e); });
}

void TMainForm::acToolsServiceSettingsExecute()
{
    try {
        // The dialog opens only when ServiceSettingsInit succeeds.
        if (!ServiceSettingsInit())
            return;
        TServiceSettings form;
        ExecModal(form);
    } catch (const std::exception& e) {
        PublishException(e);
    }
    update();
}

// The close box only hides the window while exit is not permitted, the window is visible and a
// tray exists; in every other case the close is accepted.
void TMainForm::closeEvent(QCloseEvent* Event)
{
    // without a tray a hidden window could never be reached again: the close box ends the program
    if (CanExit || !isVisible() || !SystemTrayAvailable()) {
        Event->accept();
        // the run's progress window stays on the screen until the run is over, then the program
        // ends (a program end now would wait on that window forever)
        if (SynchronisationRunning()) {
            // SynchronisationEnded ends the program once the run is over, unless a later showing
            // clears this flag first.
            m_endAfterRun = true;
            return;
        }
        EndProgram();
        return;
    }
    Event->ignore();
    hide();
}

// The quit is queued, so it runs after the current event, once the event loop is running.
void TMainForm::EndProgram()
{
    // the main window's closing ends the program, also when the event loop has not begun
    m_ending = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TMainForm::SynchronisationEnded()
{
    if (!m_endAfterRun)
        return;
    m_endAfterRun = false;
    // the window was closed already: a second close() would not reach closeEvent
    EndProgram();
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // shown again before the run was over: the program goes on
    m_endAfterRun = false;
    TSettings& s = AppSettings();
    // Only the first showing with a logged user loads the menu, the button bar and the pop-up;
    // later showings only refresh.
    if (FStart && s.IsLogged()) {
        // The exit permission is withdrawn, so the close box hides into the tray again.
        CanExit = false;
        if (Core().DM)
            Core().DM->OnBeforeDelete = [this] { return DM_BeforeDelete(); };
        LoadUserGUI();
        LoadButtonBar();
        // Connected once, since FStart is cleared below.
        connect(FormGUI, &ImageListBox::MouseDown, this,
                [this](Qt::MouseButton Button, const QPoint&) { TFormActionEvents::OnMouseDown(FormGUI, Button); });
        if (!PopupCDS)
            CreatePopupForMainForm();
        FStart = false;
    }
    // Showing ends silent mode; a hide made by the program turns it on again.
    s.SetSilentMode(false);
    RefreshTrayIcon();
    SelectMenuOption();
    // Removes every stacked override cursor, however many the start-up set.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    UpdateStatusBar();
}

void TMainForm::hideEvent(QHideEvent* Event)
{
    QMainWindow::hideEvent(Event);
    // Hides that come from the window system are spontaneous and leave silent mode as it is.
    if (!Event->spontaneous())
        AppSettings().SetSilentMode(true);
}

void TMainForm::changeEvent(QEvent* Event)
{
    QMainWindow::changeEvent(Event);
    // A minimised window is hidden into the tray; the hide is queued so that it runs after the
    // state change has been handled. Losing activation redraws the tray icon.
    if (Event->type() == QEvent::WindowStateChange && isMinimized() && SystemTrayAvailable())
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    else if (Event->type() == QEvent::ActivationChange && !isActiveWindow())
        RefreshTrayIcon();
}

bool TMainForm::event(QEvent* Event)
{
    // every repaint of the window: the window's children cover it, so its own paint event
    // would seldom come
    if (Event->type() == QEvent::UpdateRequest)
        UpdateStatusBar();
    return QMainWindow::event(Event);
}
