#include "console/ui/menu/AppActionForm.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/ExceptionHandler.h"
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

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>

#include <unistd.h>

namespace {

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
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        repaintMainForm();
    }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};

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
    const int from = pager->ActivePageIndex();
    const int to = from + Step;
    if (from < 0 || to < 0 || to >= pager->PageCount())
        return;
    pager->MovePage(from, to);
    pager->SetActivePageIndex(to);
}

} // namespace

TAcForm::TAcForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AcForm"));
    TerminateProcess = [](int ExitCode) { ::_exit(ExitCode); };
    AppActionList = new QObject(this);
    AppActionList->setObjectName(QStringLiteral("AppActionList"));
    GUIActionList = new QObject(this);
    GUIActionList->setObjectName(QStringLiteral("GUIActionList"));
    createActions();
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
    auto* action = new QAction(Caption, List);
    action->setObjectName(Name);
    action->setProperty("Category", Category);
    if (Handler) {
        m_handlers.insert(action, std::move(Handler));
        // a trigger from a menu: nothing may leave a handler of the event loop
        connect(action, &QAction::triggered, this, [this, action] {
            try {
                Execute(action, action);
            } catch (const std::exception& e) {
                PublishException(e);
            } catch (...) {
                // no text to show, and nothing may leave a handler of the event loop
            }
        });
    }
    return action;
}

void TAcForm::createActions()
{
    QObject* app = AppActionList;
    for (const char* name : {"acCopyCreate", "acCopyRestore", "acCopyExport", "acCopyImport"})
        AddAction(app, QString::fromLatin1(name), QStringLiteral("Copies"), QString::fromLatin1(name));
    AddAction(app, QStringLiteral("acSheduleAdd"), QStringLiteral("Sheduler"), QStringLiteral("acSheduleAdd"),
              [](QObject*) {
                  THourglass done(false);
                  if (App().MainForm)
                      App().MainForm->acAddTaskExecute();
              });
    AddAction(app, QStringLiteral("acSheduleEdit"), QStringLiteral("Sheduler"), QStringLiteral("acSheduleEdit"),
              [](QObject*) {
                  THourglass done(false);
                  if (App().MainForm)
                      App().MainForm->acEditTaskExecute();
              });
    AddAction(app, QStringLiteral("acSheduleDelete"), QStringLiteral("Sheduler"), QStringLiteral("acSheduleDelete"),
              [](QObject*) {
                  THourglass done(false);
                  if (App().MainForm)
                      App().MainForm->acDeleteTaskExecute();
              });
    for (const char* name : {"acToolsSynchronize", "acToolsCopyLocalization", "acToolsBackupSettings",
                             "acToolsRestoreSettings", "acToolsValidateDB", "acToolsShowFBLogs"})
        AddAction(app, QString::fromLatin1(name), QStringLiteral("Tools"), QString::fromLatin1(name));
    AddAction(app, QStringLiteral("acHelpAbout"), QStringLiteral("Help"), QStringLiteral("acHelpAbout"), [](QObject*) {
        THourglass done(false);
        if (App().MainForm)
            App().MainForm->acAboutExecute();
    });
    AddAction(app, QStringLiteral("acToolsServiceSettings"), QStringLiteral("Tools"),
              QStringLiteral("acToolsServiceSettings"), [](QObject*) {
                  THourglass done(false);
                  if (App().MainForm)
                      App().MainForm->acToolsServiceSettingsExecute();
              });
    AddAction(app, QStringLiteral("acData"), QString(), QStringLiteral("acData"), [](QObject*) {
        THourglass done(true);
        DisplaySynDaneForm();
    });
    AddAction(app, QStringLiteral("acJM"), QString(), QStringLiteral("acJM"), [this](QObject*) {
        struct TRepaint {
            QWidget* Form;
            ~TRepaint() { Form->update(); }
        } repaint{this};
        TfrmJM form;
        ExecModal(form);
    });
    AddAction(app, QStringLiteral("acSYN_B2B_2_ERP"), QString(), QStringLiteral("acSYN_B2B_2_ERP"),
              [](QObject*) { RunSynchronisation(TSynRun::B2B2ERP); });
    AddAction(app, QStringLiteral("acSYN_ERP_2_B2B"), QString(), QStringLiteral("acSYN_ERP_2_B2B"),
              [](QObject*) { RunSynchronisation(TSynRun::ERP2B2B); });
    AddAction(app, QStringLiteral("acERP_2_B2B"), QString(), QStringLiteral("acERP_2_B2B"), [](QObject*) {
        THourglass done(false);
        DisplaySynBazaForm(1);
    });
    AddAction(app, QStringLiteral("acB2B_2_ERP"), QString(), QStringLiteral("acB2B_2_ERP"), [](QObject*) {
        THourglass done(false);
        DisplaySynBazaForm(0);
    });
    AddAction(app, QStringLiteral("acSYN_B2B_2_B2B"), QString(), QStringLiteral("acSYN_B2B_2_B2B"),
              [](QObject*) { RunSynchronisation(TSynRun::B2B2B2B); });
    AddAction(app, QStringLiteral("acB2B_2_B2B"), QString(), QStringLiteral("acB2B_2_B2B"), [](QObject*) {
        THourglass done(false);
        DisplaySynBazaForm(2);
    });
    // at once: no layout saved, no close handler, no database disconnected
    AddAction(app, QStringLiteral("acToolsAppClose"), QStringLiteral("Tools"), QStringLiteral("acToolsAppClose"),
              [this](QObject*) { TerminateProcess(0); });
    AddAction(app, QStringLiteral("acToolsServiceLog"), QStringLiteral("Tools"), QStringLiteral("acToolsServiceLog"),
              [this](QObject*) {
                  struct TRepaint {
                      QWidget* Form;
                      ~TRepaint() { Form->update(); }
                  } repaint{this};
                  DisplayLogFile(App().MainForm);
              });

    QObject* gui = GUIActionList;
    AddAction(gui, QStringLiteral("acAddButtonToAppMenu"), QStringLiteral("AppButton"),
              QStringLiteral("Dodaj przycisk do sekcji"), [](QObject*) {
                  THourglass done(true);
                  HideAllExpandMenuApp(App().MainForm);
                  if (App().ATabPager && App().ATabPager->ActivePage())
                      LoadStandardGUISection(TabNamePageToAppGUISection(App().ATabPager->ActivePage()->objectName()));
              });
    AddAction(gui, QStringLiteral("acDropButtonFromSection"), QString(), QStringLiteral("Usuń przycisk z sekcji"),
              [](QObject*) {
                  THourglass done(false);
                  DeleteButtonFromSection(App().ATabPager);
              });
    AddAction(gui, QStringLiteral("acSaveGUISettings"), QString(), QStringLiteral("Zapisz bieżące ustawienia GUI"),
              [](QObject*) {
                  THourglass done(false);
                  SaveUserGraphicInterfaceStructure({App().ATabPager.data()}, Core().Kod_uzytkownika);
              });
    AddAction(gui, QStringLiteral("acResetGUISettings"), QStringLiteral("Application"),
              QStringLiteral("Przywróć domyślne ustawienia GUI"), [](QObject*) {
                  if (!IsExecute()) {
                      THourglass done(false);
                      return;
                  }
                  THourglass done(true);
                  DropUserGraphicInterfaceStructure(Core().Kod_uzytkownika);
                  if (App().MainForm)
                      App().MainForm->LoadUserGUI();
              });
    AddAction(gui, QStringLiteral("acBottonMoveToLeft"), QString(), QStringLiteral("Przesuń przycisk w lewo"),
              [](QObject*) {
                  THourglass done(false);
                  MoveButtonToLeft(App().ATabPager);
              });
    AddAction(gui, QStringLiteral("acBottonMoveToRight"), QString(), QStringLiteral("Przesuń przycisk w prawo"),
              [](QObject*) {
                  THourglass done(false);
                  MoveButtonToRight(App().ATabPager);
              });
    AddAction(gui, QStringLiteral("acDropButtonsFromSection"), QString(),
              QStringLiteral("Usuń wszystkie przyciski z sekcji"), [](QObject*) {
                  THourglass done(false);
                  DropButtonsFromSection(App().ATabPager);
              });
    AddAction(gui, QStringLiteral("acRestoreButtonsToSection"), QString(),
              QStringLiteral("Przywróć standardowe przyciski sekcji"), [](QObject*) {
                  THourglass done(false);
                  if (DropButtonsFromSection(App().ATabPager) && mainActionTable())
                      RestoreButtonsToSection(App().ATabPager, *mainActionTable());
              });
    AddAction(gui, QStringLiteral("acAddButtonToUserPanel"), QString(),
              QStringLiteral("Dodaj przycisk do panela użytkownika"));
    AddAction(gui, QStringLiteral("acHotKey"), QStringLiteral("hot_key"),
              QStringLiteral("Określ klawisz skrótu dla przycisku"), [](QObject*) {
                  THourglass done(false);
                  try {
                      ImageListBox* box = GetButtonImageListBox(App().ATabPager);
                      const ImageListBoxItem* item = box ? box->SelectedItem() : nullptr;
                      if (!item || !mainActionTable())
                          return;
                      // under the selected button, near the pager's bottom edge
                      const int left = (box->ItemWidth() + 2 * box->ItemHorizontalSpacing()) * box->ItemIndex() +
                                       box->ItemWidth() / 2;
                      const int top = App().ATabPager->height() - 20;
                      SetButtonHotKey(box->mapToGlobal(QPoint(left, 0)).x(),
                                      App().ATabPager->mapToGlobal(QPoint(0, top)).y(), Core().Kod_uzytkownika,
                                      *mainActionTable(), item->Tag());
                  } catch (...) {
                      // like the picker itself, a failure here shows no message
                  }
              });
    AddAction(gui, QStringLiteral("acDeleteUserHotKey"), QStringLiteral("hot_key"),
              QStringLiteral("Usuń wszystkie \"prywatne\" skróty klawiszowe"), [](QObject*) {
                  THourglass done(false);
                  if (DeletePrivUserHotKey(Core().Kod_uzytkownika) && mainActionTable())
                      GetActionList(*mainActionTable());
              });
    AddAction(gui, QStringLiteral("acDeleteSectionFromTabPager"), QString(),
              QStringLiteral("Ukryj sekcje menu Aplikacji"), [](QObject*) {
                  THourglass done(false);
                  if (App().ATabPager) {
                      delete App().ATabPager->ActivePage();
                      App().ATabPager->update();
                  }
              });
    AddAction(gui, QStringLiteral("acAddSectionToTabPager"), QString(),
              QStringLiteral("Dodaj sekcję do menu Aplikacji"), [](QObject*) {
                  THourglass done(false);
                  if (App().ATabPager)
                      LoadGUISection(App().ATabPager, QCursor::pos().x(),
                                     App().ATabPager->mapToGlobal(QPoint(0, 0)).y() + 50);
              });
    AddAction(gui, QStringLiteral("acMoveSectionToLeft"), QString(), QStringLiteral("Przesuń sekcję w lewo"),
              [](QObject*) {
                  THourglass done(false);
                  moveSection(-1);
              });
    AddAction(gui, QStringLiteral("acMoveSectionToRight"), QString(), QStringLiteral("Przesuń sekcję w prawo"),
              [](QObject*) {
                  THourglass done(false);
                  moveSection(1);
              });
    AddAction(gui, QStringLiteral("acHotKeyReset"), QStringLiteral("hot_key"),
              QStringLiteral("Usuń klawisz skrótu dla przycisku"), [](QObject*) {
                  THourglass done(false);
                  if (ImageListBoxItem* item = selectedButton(); item && mainActionTable())
                      ResetHotKey(item->Tag(), Core().Kod_uzytkownika, *mainActionTable());
              });
    AddAction(gui, QStringLiteral("acButtonImageRefresh"), QString(), QStringLiteral("Odśwież widok przycisku"),
              [](QObject*) {
                  THourglass done(false);
                  try {
                      if (ImageListBoxItem* item = selectedButton())
                          LoadButtonImage(item);
                  } catch (...) {
                      // the button keeps its picture
                  }
              });
    AddAction(gui, QStringLiteral("acAddButtonFromExpToPriv"), QString(),
              QStringLiteral("Dodaj przycisk do panela użytkownika"));
    AddAction(gui, QStringLiteral("acSaveGUISettingsAsModel"), QStringLiteral("Application"),
              QStringLiteral("Zapisz bieżące GUI jako schemat "), [](QObject*) {
                  THourglass done(false);
                  ShowGUIModelForm(acSaveGUI);
              });
    AddAction(gui, QStringLiteral("acImportGUISettingsAsModel"), QStringLiteral("Application"),
              QStringLiteral("Import ustawień GUI ze schematu"), [](QObject*) {
                  THourglass done(false);
                  ShowGUIModelForm(acImportGUI);
              });
    AddAction(gui, QStringLiteral("acDeleteGUISettingsAsModel"), QStringLiteral("Application"),
              QStringLiteral("Usuń schemat ustawień GUI"), [](QObject*) {
                  THourglass done(false);
                  ShowGUIModelForm(acDeleteGUI);
              });
    AddAction(gui, QStringLiteral("acUserGUIConfig"), QString(), QStringLiteral("acUserGUIConfig"), [](QObject*) {
        THourglass done(false);
        if (App().MainForm)
            SetUserGUI(App().ATabPager, Core().Kod_uzytkownika, App().MainForm->LocalActionTable);
    });
}

QList<QAction*> TAcForm::Actions(const QObject* ActionList)
{
    return ActionList ? ActionList->findChildren<QAction*>(Qt::FindDirectChildrenOnly) : QList<QAction*>();
}

QAction* TAcForm::Action(const QString& Name) const
{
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
    const auto handler = m_handlers.constFind(Action);
    if (handler != m_handlers.cend())
        (*handler)(Sender);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

int GetGUIButtonTag(ImageListBox* Sender)
{
    try {
        if (!Sender)
            return -1;
        Sender->update();
        const ImageListBoxItem* item = Sender->SelectedItem();
        return item ? item->Tag() : -1;
    } catch (...) {
        return -1;
    }
}

QString SetGUIAction(TLocalTable& LocalActionTable, int currentTag, ImageListBox* Sender)
{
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
    LocalActionTable.DisableControls();
    struct TEnable {
        TLocalTable& Table;
        ~TEnable() { Table.EnableControls(); }
    } enable{LocalActionTable};
    const int tag = GetGUIButtonTag(Sender);
    const QString name = SetGUIAction(LocalActionTable, tag, Sender).toUpper();
    if (name.isEmpty() || !App().AcForm)
        return;
    for (QAction* action : TAcForm::Actions(ActionList)) {
        if (action->objectName().toUpper() != name || !App().AcForm->HasHandler(action))
            continue;
        try {
            App().AcForm->Execute(action, Sender);
        } catch (...) {
            // the next action of that name gets its turn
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
        if (box->objectName().toUpper().contains(QLatin1String("EXPMENU")) && box->isVisible())
            box->setFocus();
        repaintMainForm();
    }
}

bool IsExecute()
{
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
    if (g_running)
        return;
    QStringList arguments;
    if (!SynRunChecks(Run, arguments))
        return;
    const QString program = SynchronisationProgram();
    if (!QFileInfo(program).isFile()) {
        Komunikat(QString(),
                  QStringLiteral("Nie można zlokalizować wskazanego pliku : ") + program + QStringLiteral(" ! "),
                  QStringLiteral("I"), 1);
        return;
    }
    g_running = true;
    auto* progress = new TsynProgressForm(nullptr);
    struct TDone {
        TsynProgressForm* Progress;
        ~TDone()
        {
            delete Progress;
            g_running = false;
            if (App().AcForm)
                App().AcForm->update();
        }
    } done{progress};
    progress->show();
    ExecAndWait(program, arguments, 0);
}
