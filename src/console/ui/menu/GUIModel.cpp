/*
 * Runs the schema dialog in one of three modes: saving the current menu layout under a typed name,
 * importing a listed schema over the user's own, or deleting a listed schema. The constructor
 * builds the controls, reads the user's look row into localModel, fills the sorted list with
 * schema names and sets the mode's title, keys and default action. Each mode's key or button
 * triggers its QAction, which calls the matching execute method. Keys are caught on the dialog
 * and, through an event filter, on the list, field and button, all by formKey.
 */
#include "console/ui/menu/GUIModel.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/menu/GUISchema.h"
#include "console/core/menu/UserGUI.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/SaveGUISchema.h"
#include "console/ui/menu/SchemaList.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Trace.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kSchema = QStringLiteral("SCHEMAT");

// The hourglass while a command works, the normal cursor after it.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that each override is restored exactly once, when the scope ends.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

TGUIModelForm::TGUIModelForm(QWidget* Owner, TGUIModelActionType Mode) : QDialog(Owner), FModelActionType(Mode)
{
    setObjectName(QStringLiteral("GUIModelForm"));
    setMinimumSize(350, 100);
    resize(400, 300);

    createControls();
    loadLocalModel();
    LoadModelToBox(lboxGUIModels);
    showMode(Mode);

    // A double click imports only in import mode; in the other modes it does nothing.
    connect(lboxGUIModels, &QListWidget::itemDoubleClicked, this, [this] {
        if (FModelActionType == acImportGUI)
            acImportExecute();
    });
    for (QWidget* w : {static_cast<QWidget*>(lboxGUIModels), static_cast<QWidget*>(dbSaveModel),
                       static_cast<QWidget*>(sbButtonExecute)})
        w->installEventFilter(this);

    // Centres the dialog on the main window: a 400 by 300 dialog goes to the window's centre less
    // (200, 150). Without a main window it keeps its default place.
    if (App().MainForm)
        move(App().MainForm->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TGUIModelForm::createControls()
{
    lboxGUIModels = new TSchemaList(this);
    lboxGUIModels->setObjectName(QStringLiteral("lboxGUIModels"));
    // Sorted, so row 0, which LoadModelToBox selects, is the alphabetically first name.
    lboxGUIModels->setSortingEnabled(true);
    dbSaveModel = new QLineEdit(this);
    dbSaveModel->setObjectName(QStringLiteral("dbSaveModel"));
    dbSaveModel->setMaxLength(100); // the width of SCHEMAT
    // Shown in place of the name field in the import and delete modes (see showMode), keeping the
    // row's height.
    FrameFillToPanel = new THatchPanel(this);
    FrameFillToPanel->setMinimumHeight(22);
    FrameFillToPanel->setObjectName(QStringLiteral("FrameFillToPanel"));
    sbButtonExecute = new QToolButton(this);
    sbButtonExecute->setObjectName(QStringLiteral("sbButtonExecute"));
    sbButtonExecute->setToolButtonStyle(Qt::ToolButtonTextOnly);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(true);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);

    acSave = new QAction(QStringLiteral("Zapisz schemat GUI"), this);
    acSave->setObjectName(QStringLiteral("acSave"));
    acImport = new QAction(QStringLiteral("Import schematu GUI"), this);
    acImport->setObjectName(QStringLiteral("acImport"));
    acDelete = new QAction(QStringLiteral("Usuń schemat GUI"), this);
    acDelete->setObjectName(QStringLiteral("acDelete"));
    connect(acSave, &QAction::triggered, this, [this] { acSaveExecute(); });
    connect(acImport, &QAction::triggered, this, [this] { acImportExecute(); });
    connect(acDelete, &QAction::triggered, this, [this] { acDeleteExecute(); });

    auto* row = new QHBoxLayout;
    row->addWidget(dbSaveModel, 1);
    row->addWidget(FrameFillToPanel, 1);
    row->addWidget(sbButtonExecute);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(lboxGUIModels, 1);
    layout->addLayout(row);
    layout->addWidget(StatusBar1);
}

// the user's look row under the schema's columns; its name is what the field edits
void TGUIModelForm::loadLocalModel()
{
    // Without a data module localModel stays empty.
    try {
        if (Core().DM) {
            GetLocalTableFieldsDefinition(Core().DM->T_GUI_SCHEMAT, localModel);
            // Every post numbers KLUCZ from the model's record count plus one.
            localModel.Events().BeforePost = [](TLocalTable& t) {
                t.SetFieldValue(QStringLiteral("KLUCZ"), t.RecordCount() + 1);
            };
            // The columns come from the schema table, the values from the user's look table,
            // selected by UZYTKOWNIK equal to the logged-in user.
            WithUsersTransaction([&](db::Transaction& Users) {
                CopyMasterTable(localModel, Core().DM->T_USER_GUI.TableName, QStringLiteral("UZYTKOWNIK"),
                                Core().Kod_uzytkownika, true, Users);
            });
        }
    } catch (...) {
        // an empty model: the name is still edited
        db::TraceError("TGUIModelForm::loadLocalModel");
    }
}

void TGUIModelForm::showMode(TGUIModelActionType Mode)
{
    // Only save mode edits a name; the other modes show the hatch panel in its place.
    const bool saving = Mode == acSaveGUI;
    dbSaveModel->setVisible(saving);
    FrameFillToPanel->setVisible(!saving);
    StatusPanel1->setText(QStringLiteral(" Esc-porzuć"));
    switch (Mode) {
    case acSaveGUI: {
        setWindowTitle(QStringLiteral("GUI - ZAPIS SCHEMATU"));
        StatusPanel0->setText(QStringLiteral(" F12-zapisz"));
        sbButtonExecute->setDefaultAction(acSave);
        QString login;
        try {
            login = GetLoginName(Core().Kod_uzytkownika);
        } catch (...) {
            // no name to offer: the prefix alone
            db::TraceError("TGUIModelForm::showMode");
        }
        // For a login "abc" the offered name is "GUI.ABC"; with no login read it is "GUI." alone.
        const QString name = QStringLiteral("GUI.") + login.toUpper();
        try {
            localModel.Edit();
            localModel.SetFieldValue(kSchema, name);
            localModel.Post();
        } catch (...) {
            // the model keeps no name; the field still offers it
            db::TraceError("TGUIModelForm::showMode");
            localModel.Cancel();
        }
        dbSaveModel->setText(name);
        // Selected and focused, so typing replaces the offered name at once.
        dbSaveModel->selectAll();
        dbSaveModel->setFocus();
        break;
    }
    case acImportGUI:
        setWindowTitle(QStringLiteral("GUI - IMPORT SCHEMATU"));
        StatusPanel0->setText(QStringLiteral(" Insert-import GUI"));
        sbButtonExecute->setDefaultAction(acImport);
        // Import and delete act on the list's selection, so the list takes the focus.
        lboxGUIModels->setFocus();
        break;
    case acDeleteGUI:
        setWindowTitle(QStringLiteral("GUI - USUNIĘCIE SCHEMATU"));
        StatusPanel0->setText(QStringLiteral(" Delete-usuń GUI"));
        sbButtonExecute->setDefaultAction(acDelete);
        lboxGUIModels->setFocus();
        break;
    }
}

TGUIModelForm::~TGUIModelForm() = default;

void TGUIModelForm::LoadModelToBox(QListWidget* ListBox)
{
    if (!ListBox)
        return;
    ListBox->clear();
    try {
        ReadGUISchemaNames([ListBox](const QString& Name) { ListBox->addItem(Name); });
    } catch (...) {
        // the names read so far stay
        db::TraceError("TGUIModelForm::LoadModelToBox");
    }
    // the keys act on the selected schema: one is selected from the start
    if (ListBox->count() > 0)
        ListBox->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

QString TGUIModelForm::selectedSchema() const
{
    // Uses the first selected item, not the current one; an empty name makes the import and delete
    // commands skip their action.
    const QList<QListWidgetItem*> selected = lboxGUIModels->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void TGUIModelForm::acSaveExecute()
{
    TWaitCursor wait;
    // the user's own layout first, so that it survives as well
    if (App().ATabPager)
        SaveUserGraphicInterfaceStructure({App().ATabPager.data()}, Core().Kod_uzytkownika);
    QString name;
    try {
        // The typed name goes through the model and is read back; when the post fails, the field's
        // text is used instead.
        localModel.Edit();
        localModel.SetFieldValue(kSchema, dbSaveModel->text());
        localModel.Post();
        name = localModel.FieldByName(kSchema).toString();
    } catch (...) {
        // the typed name is saved as it stands
        db::TraceError("TGUIModelForm::acSaveExecute");
        localModel.Cancel();
        name = dbSaveModel->text();
    }
    // A blank or all-space name saves nothing and leaves the dialog open for another name.
    if (name.trimmed().isEmpty())
        return;
    SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, name);
    // The dialog closes as accepted once the schema save has been called.
    accept();
}

void TGUIModelForm::acImportExecute()
{
    bool imported = false;
    {
        TWaitCursor wait;
        const QString name = selectedSchema();
        // Only a reply of 6 goes on; declining, like an empty selection, still closes the dialog
        // as rejected.
        if (!name.isEmpty() && Komunikat(QString(),
                                         QStringLiteral("Czy na pewno importować schemat GUI ") + name +
                                             QStringLiteral(" i zastąpić nim obecną konfigurację GUI ? "),
                                         QStringLiteral("P"), 6) == 6) {
            // Hidden first, since the import reloads the main window's interface behind it.
            hide();
            imported = ImportModelGraphicInterfaceStructure(name, Core().Kod_uzytkownika);
        }
    }
    done(imported ? QDialog::Accepted : QDialog::Rejected);
}

void TGUIModelForm::acDeleteExecute()
{
    const QString name = selectedSchema();
    if (!name.isEmpty() &&
        Komunikat(QString(), QStringLiteral("Czy na pewno usunąć schemat GUI ") + name + QStringLiteral(" ? "),
                  QStringLiteral("P"), 6) == 6)
        DeleteModelGraphicInterfaceStructure(name);
    // Reloaded on every call, so a deleted name drops out and the first row is selected again.
    LoadModelToBox(lboxGUIModels);
}

bool TGUIModelForm::formKey(int Key)
{
    // Escape closes the dialog in every mode. Each other key acts only in its own mode and
    // otherwise returns false, so it goes on as usual; Delete in the save field removes text, not
    // a schema.
    switch (Key) {
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_F12:
        if (FModelActionType != acSaveGUI)
            return false;
        acSave->trigger();
        return true;
    case Qt::Key_Insert:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (FModelActionType != acImportGUI)
            return false;
        acImport->trigger();
        return true;
    case Qt::Key_Delete:
        if (FModelActionType != acDeleteGUI)
            return false;
        acDelete->trigger();
        return true;
    default:
        return false;
    }
}

bool TGUIModelForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Catches the mode's keys on the list, field and button before those widgets handle them;
    // Enter on the list imports instead.
    if (Event->type() == QEvent::KeyPress && formKey(static_cast<QKeyEvent*>(Event)->key()))
        return true;
    return QDialog::eventFilter(Watched, Event);
}

void TGUIModelForm::keyPressEvent(QKeyEvent* Event)
{
    // Keys that reach the dialog itself; any key formKey does not claim keeps QDialog's handling.
    if (!formKey(Event->key()))
        QDialog::keyPressEvent(Event);
}

void ShowGUIModelForm(TGUIModelActionType Mode)
{
    auto form = std::make_unique<TGUIModelForm>(nullptr, Mode);
    App().GUIModelForm = form.get();
    ExecModal(*form);
    form.reset();
    // While the dialog runs modally, App().GUIModelForm points at it; the pointer is cleared after
    // the dialog is freed.
    App().GUIModelForm = nullptr;
}
