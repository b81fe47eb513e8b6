/*
 * Builds the application's named actions from the fixed kActions table under two parent objects,
 * the App list and the GUI list, and dispatches button clicks to them. TAcForm creates each
 * action, stores its handler in m_handlers keyed by the action pointer, and registers itself as
 * App().AcForm. ActionExecute takes the selected button's tag, looks it up in the local action
 * table (ITEM_TAG to ITEM_ACTION) to get an action name, and runs the first action of that name in
 * the given list that has a handler. Most handlers hold a THourglass, which restores the cursor
 * and repaints the main window when they leave. Synchronisation runs are serialized by the
 * file-scope g_running flag.
 */
#include "console/ui/menu/AppActionForm.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/menu/UserGUI.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AddGUISection.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/menu/ButtonHotKey.h"
#include "console/ui/menu/GUIModel.h"
#include "console/ui/menu/UserGUIAddButton.h"
#include "console/ui/menu/UserGUISettnigs.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/run/DataSyncLog.h"
#include "console/ui/run/synProgres.h"
#include "console/ui/settings/frmBaza.h"
#include "console/ui/settings/frmDane.h"
#include "console/ui/settings/frmJM.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Trace.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>

#include <unistd.h>

namespace {

// Set only after RunSynchronisation's checks pass; TDone's destructor clears it again once the run
// ends.
bool g_running = false;

void repaintMainForm()
{
    if (App().MainForm)
        App().MainForm->update();
}

// The hourglass for the handler's work; the default cursor and a repaint of the main window
// afterwards, also when the work raised.
struct THourglass {
    explicit THourglass(bool Wait)
    {
        if (Wait)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~THourglass()
    {
        // Every override cursor on the stack is popped, not just the one this object pushed, so
        // cursors left over from the handler's own work are cleared too.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        repaintMainForm();
    }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};

// nullptr when there is no main window, so each caller tests the result before dereferencing it.
TLocalTable* mainActionTable()
{
    return App().MainForm ? &App().MainForm->LocalActionTable : nullptr;
}

// The selected button of the active menu section; nullptr when none.
ImageListBoxItem* selectedButton()
{
    ImageListBox* box = GetButtonImageListBox(App().ATabPager);
    return box ? box->SelectedItem() : nullptr;
}

void moveSection(int Step)
{
    TabPager* pager = App().ATabPager;
    if (!pager)
        return;
    // from is negative when no page is active. For example, with 3 pages, active index 2 and Step
    // 1, to is 3, which is not below PageCount, so nothing moves; index 0 with Step -1 is stopped
    // the same way.
    const int from = pager->ActivePageIndex();
    const int to = from + Step;
    if (from < 0 || to < 0 || to >= pager->PageCount())
        return;
    pager->MovePage(from, to);
    // The moved page stays active, so repeated moves carry the same page along.
    pager->SetActivePageIndex(to);
}

// ---- the handlers of the actions, each for one row of the table below

void addTask(TAcForm&)
{
    // With false, no wait cursor is shown, but the destructor still resets the cursor and repaints
    // on leaving.
    THourglass done(false);
    if (App().MainForm)
        App().MainForm->acAddTaskExecute();
}

void editTask(TAcForm&)
{
    THourglass done(false);
    if (App().MainForm)
        App().MainForm->acEditTaskExecute();
}

void deleteTask(TAcForm&)
{
    THourglass done(false);
    if (App().MainForm)
        App().MainForm->acDeleteTaskExecute();
}

void showAbout(TAcForm&)
{
    THourglass done(false);
    if (App().MainForm)
        App().MainForm->acAboutExecute();
}

void showServiceSettings(TAcForm&)
{
    THourglass done(false);
    if (App().MainForm)
        App().MainForm->acToolsServiceSettingsExecute();
}

void showDataRules(TAcForm&)
{
    // With true, the wait cursor is shown while the form is displayed.
    THourglass done(true);
    DisplaySynDaneForm();
}

void showUnitsAndVat(TAcForm& Form)
{
    // This local guard repaints the calling form when the dialog ends, even if ExecModal throws.
    struct TRepaint {
        QWidget* Form;
        ~TRepaint() { Form->update(); }
    } repaint{&Form};
    TfrmJM form;
    ExecModal(form);
}

void runB2B2ERP(TAcForm&)
{
    // No THourglass here: RunSynchronisation shows its own progress window and does its own
    // cleanup.
    RunSynchronisation(TSynRun::B2B2ERP);
}

void runERP2B2B(TAcForm&)
{
    RunSynchronisation(TSynRun::ERP2B2B);
}

void showERP2B2BSettings(TAcForm&)
{
    THourglass done(false);
    DisplaySynBazaForm(1);
}

void showB2B2ERPSettings(TAcForm&)
{
    THourglass done(false);
    DisplaySynBazaForm(0);
}

void runB2B2B2B(TAcForm&)
{
    RunSynchronisation(TSynRun::B2B2B2B);
}

void showB2B2B2BSettings(TAcForm&)
{
    THourglass done(false);
    DisplaySynBazaForm(2);
}

// at once: no layout saved, no close handler, no database disconnected
void closeApplication(TAcForm& Form)
{
    // Goes through the replaceable TerminateProcess member, which the constructor sets to _exit.
    Form.TerminateProcess(0);
}

void showServiceLog(TAcForm& Form)
{
    struct TRepaint {
        QWidget* Form;
        ~TRepaint() { Form->update(); }
    } repaint{&Form};
    DisplayLogFile(App().MainForm);
}

void addButtonToSection(TAcForm&)
{
    THourglass done(true);
    HideAllExpandMenuApp(App().MainForm);
    // Nothing happens without an active page; otherwise the page's object name is turned into a
    // section for LoadStandardGUISection.
    if (App().ATabPager && App().ATabPager->ActivePage())
        LoadStandardGUISection(TabNamePageToAppGUISection(App().ATabPager->ActivePage()->objectName()));
}

void dropButtonFromSection(TAcForm&)
{
    THourglass done(false);
    DeleteButtonFromSection(App().ATabPager);
}

void saveGUISettings(TAcForm&)
{
    THourglass done(false);
    // Only the active pager's structure is saved, under the logged-in user's code.
    SaveUserGraphicInterfaceStructure({App().ATabPager.data()}, Core().Kod_uzytkownika);
}

void resetGUISettings(TAcForm&)
{
    // If the user declines, a guard is still created and destroyed, so the cursor is reset and the
    // main window repainted as on every other path.
    if (!IsExecute()) {
        THourglass done(false);
        return;
    }
    THourglass done(true);
    // The stored structure is dropped before LoadUserGUI, so the reload builds the default
    // interface.
    DropUserGraphicInterfaceStructure(Core().Kod_uzytkownika);
    if (App().MainForm)
        App().MainForm->LoadUserGUI();
}

void moveButtonLeft(TAcForm&)
{
    THourglass done(false);
    MoveButtonToLeft(App().ATabPager);
}

void moveButtonRight(TAcForm&)
{
    THourglass done(false);
    MoveButtonToRight(App().ATabPager);
}

void dropButtonsFromSection(TAcForm&)
{
    THourglass done(false);
    DropButtonsFromSection(App().ATabPager);
}

void restoreButtonsToSection(TAcForm&)
{
    THourglass done(false);
    // Default buttons are restored only when clearing the section succeeded and a main action
    // table exists.
    if (DropButtonsFromSection(App().ATabPager) && mainActionTable())
        RestoreButtonsToSection(App().ATabPager, *mainActionTable());
}

void setHotKey(TAcForm&)
{
    THourglass done(false);
    try {
        ImageListBox* box = GetButtonImageListBox(App().ATabPager);
        const ImageListBoxItem* item = box ? box->SelectedItem() : nullptr;
        if (!item || !mainActionTable())
            return;
        // under the selected button, near the pager's bottom edge
        const int left =
            (box->ItemWidth() + 2 * box->ItemHorizontalSpacing()) * box->ItemIndex() + box->ItemWidth() / 2;
        // Measured 20 px above the pager's bottom edge in pager coordinates; it is then mapped to
        // a global y for the picker.
        const int top = App().ATabPager->height() - 20;
        SetButtonHotKey(box->mapToGlobal(QPoint(left, 0)).x(), App().ATabPager->mapToGlobal(QPoint(0, top)).y(),
                        Core().Kod_uzytkownika, *mainActionTable(), item->Tag());
    } catch (...) {
        // like the picker itself, a failure here shows no message
        db::TraceError("setHotKey");
    }
}

void deleteUserHotKeys(TAcForm&)
{
    THourglass done(false);
    // The action list is reloaded only after the private hot keys were deleted.
    if (DeletePrivUserHotKey(Core().Kod_uzytkownika) && mainActionTable())
        GetActionList(*mainActionTable());
}

void hideSection(TAcForm&)
{
    THourglass done(false);
    if (App().ATabPager) {
        // This destroys the active page widget; when no page is active, deleting nullptr does
        // nothing.
        delete App().ATabPager->ActivePage();
        App().ATabPager->update();
    }
}

void addSection(TAcForm&)
{
    THourglass done(false);
    // The dialog is placed at the cursor's x and 50 px below the pager's top edge, in global
    // coordinates.
    if (App().ATabPager)
        LoadGUISection(App().ATabPager, QCursor::pos().x(), App().ATabPager->mapToGlobal(QPoint(0, 0)).y() + 50);
}

void moveSectionLeft(TAcForm&)
{
    THourglass done(false);
    moveSection(-1);
}

void moveSectionRight(TAcForm&)
{
    THourglass done(false);
    moveSection(1);
}

void resetHotKey(TAcForm&)
{
    THourglass done(false);
    // Skipped when no button is selected or there is no main action table.
    if (ImageListBoxItem* item = selectedButton(); item && mainActionTable())
        ResetHotKey(item->Tag(), Core().Kod_uzytkownika, *mainActionTable());
}

void refreshButtonImage(TAcForm&)
{
    THourglass done(false);
    try {
        if (ImageListBoxItem* item = selectedButton())
            LoadButtonImage(item);
    } catch (...) {
        // the button keeps its picture
        db::TraceError("refreshButtonImage");
    }
}

void saveSchema(TAcForm&)
{
    THourglass done(false);
    ShowGUIModelForm(acSaveGUI);
}

void importSchema(TAcForm&)
{
    THourglass done(false);
    ShowGUIModelForm(acImportGUI);
}

void deleteSchema(TAcForm&)
{
    THourglass done(false);
    ShowGUIModelForm(acDeleteGUI);
}

void configureUserGUI(TAcForm&)
{
    THourglass done(false);
    if (App().MainForm)
        SetUserGUI(App().ATabPager, Core().Kod_uzytkownika, App().MainForm->LocalActionTable);
}

// ---- the table

enum class TTargetList { App, GUI };

// Each row becomes one QAction under the App or GUI list, in table order. A row without a Handler
// still yields a named action, but ActionExecute skips it because it has no handler.
struct TActionRow {
    TTargetList List;
    const char* Name;
    const char* Category;           // nullptr: none
    const char* Caption;            // nullptr: the name
    void (*Handler)(TAcForm& Form); // nullptr: the action exists only as a name
};

// in the lists' order
const TActionRow kActions[] = {
    {TTargetList::App, "acCopyCreate", "Copies", nullptr, nullptr},
    {TTargetList::App, "acCopyRestore", "Copies", nullptr, nullptr},
    {TTargetList::App, "acCopyExport", "Copies", nullptr, nullptr},
    {TTargetList::App, "acCopyImport", "Copies", nullptr, nullptr},
    {TTargetList::App, "acSheduleAdd", "Sheduler", nullptr, addTask},
    {TTargetList::App, "acSheduleEdit", "Sheduler", nullptr, editTask},
    {TTargetList::App, "acSheduleDelete", "Sheduler", nullptr, deleteTask},
    {TTargetList::App, "acToolsSynchronize", "Tools", nullptr, nullptr},
    {TTargetList::App, "acToolsCopyLocalization", "Tools", nullptr, nullptr},
    {TTargetList::App, "acToolsBackupSettings", "Tools", nullptr, nullptr},
    {TTargetList::App, "acToolsRestoreSettings", "Tools", nullptr, nullptr},
    {TTargetList::App, "acToolsValidateDB", "Tools", nullptr, nullptr},
    {TTargetList::App, "acToolsShowFBLogs", "Tools", nullptr, nullptr},
    {TTargetList::App, "acHelpAbout", "Help", nullptr, showAbout},
    {TTargetList::App, "acToolsServiceSettings", "Tools", nullptr, showServiceSettings},
    {TTargetList::App, "acData", nullptr, nullptr, showDataRules},
    {TTargetList::App, "acJM", nullptr, nullptr, showUnitsAndVat},
    {TTargetList::App, "acSYN_B2B_2_ERP", nullptr, nullptr, runB2B2ERP},
    {TTargetList::App, "acSYN_ERP_2_B2B", nullptr, nullptr, runERP2B2B},
    {TTargetList::App, "acERP_2_B2B", nullptr, nullptr, showERP2B2BSettings},
    {TTargetList::App, "acB2B_2_ERP", nullptr, nullptr, showB2B2ERPSettings},
    {TTargetList::App, "acSYN_B2B_2_B2B", nullptr, nullptr, runB2B2B2B},
    {TTargetList::App, "acB2B_2_B2B", nullptr, nullptr, showB2B2B2BSettings},
    {TTargetList::App, "acToolsAppClose", "Tools", nullptr, closeApplication},
    {TTargetList::App, "acToolsServiceLog", "Tools", nullptr, showServiceLog},

    {TTargetList::GUI, "acAddButtonToAppMenu", "AppButton", "Dodaj przycisk do sekcji", addButtonToSection},
    {TTargetList::GUI, "acDropButtonFromSection", nullptr, "Usuń przycisk z sekcji", dropButtonFromSection},
    {TTargetList::GUI, "acSaveGUISettings", nullptr, "Zapisz bieżące ustawienia GUI", saveGUISettings},
    {TTargetList::GUI, "acResetGUISettings", "Application", "Przywróć domyślne ustawienia GUI", resetGUISettings},
    {TTargetList::GUI, "acBottonMoveToLeft", nullptr, "Przesuń przycisk w lewo", moveButtonLeft},
    {TTargetList::GUI, "acBottonMoveToRight", nullptr, "Przesuń przycisk w prawo", moveButtonRight},
    {TTargetList::GUI, "acDropButtonsFromSection", nullptr, "Usuń wszystkie przyciski z sekcji",
     dropButtonsFromSection},
    {TTargetList::GUI, "acRestoreButtonsToSection", nullptr, "Przywróć standardowe przyciski sekcji",
     restoreButtonsToSection},
    {TTargetList::GUI, "acAddButtonToUserPanel", nullptr, "Dodaj przycisk do panela użytkownika", nullptr},
    {TTargetList::GUI, "acHotKey", "hot_key", "Określ klawisz skrótu dla przycisku", setHotKey},
    {TTargetList::GUI, "acDeleteUserHotKey", "hot_key", "Usuń wszystkie \"prywatne\" skróty klawiszowe",
     deleteUserHotKeys},
    {TTargetList::GUI, "acDeleteSectionFromTabPager", nullptr, "Ukryj sekcje menu Aplikacji", hideSection},
    {TTargetList::GUI, "acAddSectionToTabPager", nullptr, "Dodaj sekcję do menu Aplikacji", addSection},
    {TTargetList::GUI, "acMoveSectionToLeft", nullptr, "Przesuń sekcję w lewo", moveSectionLeft},
    {TTargetList::GUI, "acMoveSectionToRight", nullptr, "Przesuń sekcję w prawo", moveSectionRight},
    {TTargetList::GUI, "acHotKeyReset", "hot_key", "Usuń klawisz skrótu dla przycisku", resetHotKey},
    {TTargetList::GUI, "acButtonImageRefresh", nullptr, "Odśwież widok przycisku", refreshButtonImage},
    {TTargetList::GUI, "acAddButtonFromExpToPriv", nullptr, "Dodaj przycisk do panela użytkownika", nullptr},
    {TTargetList::GUI, "acSaveGUISettingsAsModel", "Application", "Zapisz bieżące GUI jako schemat ", saveSchema},
    {TTargetList::GUI, "acImportGUISettingsAsModel", "Application", "Import ustawień GUI ze schematu", importSchema},
    {TTargetList::GUI, "acDeleteGUISettingsAsModel", "Application", "Usuń schemat ustawień GUI", deleteSchema},
    {TTargetList::GUI, "acUserGUIConfig", nullptr, nullptr, configureUserGUI},
};

} // namespace

TAcForm::TAcForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AcForm"));
    // _exit ends the process without running destructors or atexit handlers; keeping it in a
    // member lets it be replaced.
    TerminateProcess = [](int ExitCode) { ::_exit(ExitCode); };
    AppActionList = new QObject(this);
    AppActionList->setObjectName(QStringLiteral("AppActionList"));
    GUIActionList = new QObject(this);
    GUIActionList->setObjectName(QStringLiteral("GUIActionList"));
    createActions();
    // Registers globally; the destructor clears the registration only if it still points at this
    // instance.
    App().AcForm = this;
}

TAcForm::~TAcForm()
{
    if (App().AcForm == this)
        App().AcForm = nullptr;
}

QAction* TAcForm::AddAction(QObject* List, const QString& Name, const QString& Category, const QString& Caption,
                            std::function<void(QObject* Sender)> Handler)
{
    // Parenting the action to List makes Actions() find it as a direct child and deletes it
    // together with the list.
    auto* action = new QAction(Caption, List);
    action->setObjectName(Name);
    action->setProperty("Category", Category);
    if (Handler) {
        m_handlers.insert(action, std::move(Handler));
        // a trigger from a menu: nothing may leave a handler of the event loop
        connect(action, &QAction::triggered, this, [this, action] { RunMenuAction([&] { Execute(action, action); }); });
    }
    return action;
}

void TAcForm::createActions()
{
    for (const TActionRow& row : kActions) {
        const QString name = QString::fromLatin1(row.Name);
        std::function<void(QObject*)> handler;
        if (row.Handler)
            handler = [this, run = row.Handler](QObject*) { run(*this); };
        AddAction(row.List == TTargetList::App ? AppActionList : GUIActionList, name,
                  row.Category ? QString::fromLatin1(row.Category) : QString(),
                  row.Caption ? QString::fromUtf8(row.Caption) : name, std::move(handler));
    }
}

QList<QAction*> TAcForm::Actions(const QObject* ActionList)
{
    // A null list gives an empty list.
    return ActionList ? ActionList->findChildren<QAction*>(Qt::FindDirectChildrenOnly) : QList<QAction*>();
}

QAction* TAcForm::Action(const QString& Name) const
{
    // Names match case-insensitively. The App list is searched before the GUI list, and the first
    // match wins.
    for (const QObject* list : {AppActionList, GUIActionList})
        for (QAction* a : Actions(list))
            if (a->objectName().compare(Name, Qt::CaseInsensitive) == 0)
                return a;
    return nullptr;
}

bool TAcForm::HasHandler(const QAction* Action) const
{
    return m_handlers.contains(Action);
}

void TAcForm::Execute(QAction* Action, QObject* Sender)
{
    // An action with no stored handler does nothing.
    const auto handler = m_handlers.constFind(Action);
    if (handler != m_handlers.cend())
        (*handler)(Sender);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

int GetGUIButtonTag(ImageListBox* Sender)
{
    // Returns -1 for a null sender, for no selection, and for an exception alike.
    try {
        if (!Sender)
            return -1;
        Sender->update();
        const ImageListBoxItem* item = Sender->SelectedItem();
        return item ? item->Tag() : -1;
    } catch (...) {
        // -1: the answer for an error, as for no selection
        return -1;
    }
}

QString SetGUIAction(TLocalTable& LocalActionTable, int currentTag, ImageListBox* Sender)
{
    // Locate makes the row with this ITEM_TAG the current record, which the FieldByName read below
    // depends on. With no such row, an empty name is returned and the footer is left alone.
    if (!LocalActionTable.Locate({QStringLiteral("ITEM_TAG")}, {currentTag}))
        return QString();
    if (Sender) {
        ImageListBox::Bar footer = Sender->Footer();
        footer.CaptionAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        footer.CaptionLeft = 20;
        Sender->SetFooter(footer);
    }
    return LocalActionTable.FieldByName(QStringLiteral("ITEM_ACTION")).toString();
}

void ActionExecute(TLocalTable& LocalActionTable, QObject* ActionList, ImageListBox* Sender)
{
    // Controls stay disabled for the whole dispatch; the TEnable guard re-enables them on every
    // return path, including exceptions.
    LocalActionTable.DisableControls();
    struct TEnable {
        TLocalTable& Table;
        ~TEnable() { Table.EnableControls(); }
    } enable{LocalActionTable};
    const int tag = GetGUIButtonTag(Sender);
    // Both sides are uppercased, so a name in the table matches an action regardless of case.
    const QString name = SetGUIAction(LocalActionTable, tag, Sender).toUpper();
    if (name.isEmpty() || !App().AcForm)
        return;
    // Only actions in the given list are tried. A throwing handler lets the next action of the
    // same name run; the first one that finishes returns the focus to the expanded menu and ends
    // the loop.
    for (QAction* action : TAcForm::Actions(ActionList)) {
        if (action->objectName().toUpper() != name || !App().AcForm->HasHandler(action))
            continue;
        try {
            App().AcForm->Execute(action, Sender);
        } catch (...) {
            // the next action of that name gets its turn
            db::TraceError("ActionExecute");
            continue;
        }
        if (App().MainForm)
            SetFocusExtMenu(App().MainForm);
        return;
    }
}

void SetFocusExtMenu(QWidget* Form)
{
    if (!Form)
        return;
    for (ImageListBox* box : Form->findChildren<ImageListBox*>()) {
        // Each visible box whose name contains EXPMENU takes the focus in turn, so the last one
        // found keeps it.
        if (box->objectName().toUpper().contains(QLatin1String("EXPMENU")) && box->isVisible())
            box->setFocus();
        repaintMainForm();
    }
}

bool IsExecute()
{
    // Counts as consent only when Komunikat returns 6, the same value passed as its last argument.
    const bool yes =
        Komunikat(QString(),
                  QStringLiteral("Funkcja spowoduje powrót wyglądu GUI do ustawień początkowych, łącznie z usunięciem "
                                 "przycisków z panela użytkownika.\r\nCzy na pewno kontynuować ? "),
                  QStringLiteral("P"), 6) == 6;
    repaintMainForm();
    return yes;
}

void SetUserAccessToSystem(int UserLogin, TLocalTable& LocalActionTable)
{
    // Passes on whether the application runs elevated, as reported by TMainForm.
    SetUserAccessToSystem(UserLogin, LocalActionTable, TMainForm::IsAppElevated());
}

// ---------------------------------------------------------------------------------------------
// Runs

bool SynchronisationRunning()
{
    return g_running;
}

void RunSynchronisation(TSynRun Run)
{
    // one run at a time: the progress window follows one run
    if (g_running) {
        Komunikat(QStringLiteral("Uwaga"),
                  QStringLiteral("Trwa proces synchronizacji danych !\r\n"
                                 "Kolejny można uruchomić dopiero po jego zakończeniu."),
                  QStringLiteral("I"), 1);
        return;
    }
    QStringList arguments;
    // SynRunChecks fills the argument list; when it returns false, nothing is started and no run
    // is marked.
    if (!SynRunChecks(Run, arguments))
        return;
    const QString program = SynchronisationProgram();
    // The program must exist as a regular file; otherwise the message is shown and g_running stays
    // false.
    if (!QFileInfo(program).isFile()) {
        Komunikat(QString(),
                  QStringLiteral("Nie można zlokalizować wskazanego pliku : ") + program + QStringLiteral(" ! "),
                  QStringLiteral("I"), 1);
        return;
    }
    g_running = true;
    auto* progress = new TsynProgressForm(nullptr);
    // Cleanup runs whenever ExecAndWait returns or throws: the progress window is freed, the flag
    // cleared, and both forms are notified.
    struct TDone {
        TsynProgressForm* Progress;
        ~TDone()
        {
            delete Progress;
            g_running = false;
            if (App().AcForm)
                App().AcForm->update();
            if (App().MainForm)
                App().MainForm->SynchronisationEnded();
        }
    } done{progress};
    progress->show();
    ExecAndWait(program, arguments, 0);
}
