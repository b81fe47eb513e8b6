/*
 * Fills a form's bars from its local action table and runs the action behind a pressed button.
 * Loading reads the user's look and refreshes the action table. It then adds one item per row of
 * the bar's item type, and paints the bar, hooks up its events and loads its pictures. On a button
 * press, the form's action table and action list are found among its direct children by name. The
 * row is located by the selected item's tag, and the QAction named in that row is triggered.
 */
#include "console/ui/bars/FormGUIWidgets.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/ui/bars/frm_FORM_GUI.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"
#include "db/Trace.h"

#include <QAction>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace {

template <typename T>
T* namedChild(QWidget* Form, const QString& Name)
{
    // A null form yields null. Only direct children are searched, and names match
    // case-insensitively.
    if (!Form)
        return nullptr;
    for (T* child : Form->findChildren<T*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->objectName().compare(Name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

// the form a bar belongs to: its window
QWidget* formOf(QObject* Sender)
{
    auto* widget = qobject_cast<QWidget*>(Sender);
    // A sender that is not a widget has no form.
    return widget ? widget->window() : nullptr;
}

// Maps a bar kind to the ITEM_TYPE value its rows carry. Any other kind gives -1, for which
// addItems adds nothing.
int barItemType(TItemGraphicElementType Kind)
{
    switch (Kind) {
    case uiFormGUI:
        return 0;
    case uiFormBtn:
        return 1;
    case uiFormBMF:
        return 2;
    default:
        return -1;
    }
}

void addItems(ImageListBox* Box, int ItemType, TLocalTable& LocalActionTable)
{
    // The clear and the additions are bracketed, so the box is drawn once, at EndUpdate.
    Box->BeginUpdate();
    Box->ClearItems();
    const int tagColumn = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_TAG"));
    const int typeColumn = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_TYPE"));
    // A missing tag or type column, or type -1, leaves the box cleared and empty.
    if (ItemType >= 0 && tagColumn >= 0 && typeColumn >= 0) {
        for (int r = 0; r < LocalActionTable.RecordCount(); ++r) {
            const int tag = LocalActionTable.Value(r, tagColumn).toInt();
            const QVariant type = LocalActionTable.Value(r, typeColumn);
            // Rows with a tag of zero or less, or a null type, are skipped. For example, a row
            // with tag 5 and ITEM_TYPE 1 becomes an item tagged 5 in the button bar only.
            if (tag > 0 && !type.isNull() && type.toInt() == ItemType)
                Box->AddItem()->SetTag(tag);
        }
    }
    Box->EndUpdate();
}

void paintAndPictures(QWidget* Form, ImageListBox* Box, TItemGraphicElementType Kind, TLocalTable& Look,
                      TLocalTable& LocalActionTable)
{
    // An empty bar is neither painted nor hooked up, and no pictures are queried for it.
    if (Box->ItemCount() == 0)
        return;
    PaintUserGraphicInterface(Form, Box, Kind, Look, LocalActionTable);
    // Attach marks the box, so reloading a form does not connect the handlers twice.
    TFormActionEvents::Attach(Box);
    GetGUIFormAllImage(Box, GetGUIPatternNameForm(GUIFormOf(Form)), LocalActionTable);
}

void fillBar(QWidget* Form, ImageListBox* Box, TItemGraphicElementType Kind, TLocalTable& Look,
             TLocalTable& LocalActionTable)
{
    if (!Box)
        return;
    addItems(Box, barItemType(Kind), LocalActionTable);
    paintAndPictures(Form, Box, Kind, Look, LocalActionTable);
}

// page 0 active (when asked) and no tabs shown; failures are of no concern
void hidePageTabs(QWidget* PageControlGUI, bool FirstPage)
{
    // A tab widget loses its tab bar. A stacked widget has no tab bar, so only its page is set.
    // Other or null widgets are left alone.
    if (auto* tabs = qobject_cast<QTabWidget*>(PageControlGUI)) {
        if (FirstPage && tabs->count() > 0)
            tabs->setCurrentIndex(0);
        tabs->tabBar()->hide();
    } else if (auto* stack = qobject_cast<QStackedWidget*>(PageControlGUI)) {
        if (FirstPage && stack->count() > 0)
            stack->setCurrentIndex(0);
    }
}

// the look record of a bar; the defaults when it cannot be read
TLocalTable readLook(TFormLook Kind)
{
    TLocalTable look;
    try {
        LoadFormLook(Kind, Core().Kod_uzytkownika, look);
        return look;
    } catch (...) {
        db::TraceError("readLook");
    }
    // The table is reset before the defaults are written, so nothing half-read from the failed
    // load stays in it.
    look = TLocalTable();
    try {
        DefaultFormLook(Kind, Core().Kod_uzytkownika, look);
    } catch (...) {
        // a look without a record paints the bar plainly
        db::TraceError("readLook");
    }
    return look;
}

// A lost users connection mended before the bars are read, so a form opened after the loss
// reads them in full; one that stays lost leaves the form its built-in rows.
void keepUsersConnection()
{
    // Without a data module there is no connection to check.
    if (!Core().DM)
        return;
    try {
        Core().DM->CheckUsersConnection();
    } catch (const std::exception&) {
        db::TraceError("LoadGUIForm");
    }
}

} // namespace

TGUIForm GUIFormOf(const QWidget* Form)
{
    TGUIForm f;
    if (!Form)
        return f;
    f.Name = Form->objectName();
    f.Kind = GUIFormKindOf(Form);
    // True when the application holds a frm_FORM_GUI instance.
    f.PrototypeExists = App().frm_FORM_GUI != nullptr;
    return f;
}

// ---------------------------------------------------------------------------------------------
// Loading

void LoadGUIForm(QWidget* GUIToForm, QWidget* PageControlGUI, ImageListBox* ImageListBoxFormGUI,
                 TLocalTable& LocalActionTable)
{
    keepUsersConnection();
    // This overload serves a form with only a menu bar. The current page is left as it is.
    hidePageTabs(PageControlGUI, false);
    TLocalTable look = readLook(TFormLook::Frm);
    GetFormActionList(GUIFormOf(GUIToForm), LocalActionTable, Core().Kod_uzytkownika);
    LoadButtonToFormImageListBox(GUIToForm, ImageListBoxFormGUI, uiFormGUI, LocalActionTable, look);
}

void LoadGUIForm(QWidget* GUIToForm, QWidget* PageControlGUI, ImageListBox* ImageListBoxFormGUI,
                 ImageListBox* ImageListBoxButtonGUI, ImageListBox* ImageListBoxBrowserButton,
                 TLocalTable& LocalActionTable, std::span<const TGUIFormEnableAction> FormPushButton)
{
    keepUsersConnection();
    const TGUIForm form = GUIFormOf(GUIToForm);
    RebuildFormPushButtons(form, Core().Kod_uzytkownika, int(FormPushButton.size()));
    // This overload sets page 0 active before hiding the tabs.
    hidePageTabs(PageControlGUI, true);
    {
        // The menu bar and the browser bar share the form look record.
        TLocalTable look = readLook(TFormLook::Frm);
        GetFormActionList(form, LocalActionTable, Core().Kod_uzytkownika);
        fillBar(GUIToForm, ImageListBoxFormGUI, uiFormGUI, look, LocalActionTable);
        fillBar(GUIToForm, ImageListBoxBrowserButton, uiFormBMF, look, LocalActionTable);
    }
    // The button bar has a look record of its own, and the action table is read again before the
    // bar is filled.
    TLocalTable look = readLook(TFormLook::Btn);
    GetFormActionList(form, LocalActionTable, Core().Kod_uzytkownika);
    fillBar(GUIToForm, ImageListBoxButtonGUI, uiFormBtn, look, LocalActionTable);
}

void LoadGUIForm(QWidget* GUIToForm, QWidget* PageControlGUI, ImageListBox* ImageListBoxFormGUI,
                 ImageListBox* ImageListBoxButtonGUI, TLocalTable& LocalActionTable)
{
    keepUsersConnection();
    const TGUIForm form = GUIFormOf(GUIToForm);
    hidePageTabs(PageControlGUI, false);
    {
        TLocalTable look = readLook(TFormLook::Frm);
        GetFormActionList(form, LocalActionTable, Core().Kod_uzytkownika);
        // In this overload the menu bar is loaded only when the form has action rows. The button
        // bar is loaded regardless.
        if (LocalActionTable.RecordCount() > 0)
            LoadButtonToFormImageListBox(GUIToForm, ImageListBoxFormGUI, uiFormGUI, LocalActionTable, look);
    }
    TLocalTable look = readLook(TFormLook::Btn);
    GetFormActionList(form, LocalActionTable, Core().Kod_uzytkownika);
    LoadButtonToFormImageListBox(GUIToForm, ImageListBoxButtonGUI, uiFormBtn, LocalActionTable, look);
}

void LoadButtonToFormImageListBox(QWidget* GUIForm, ImageListBox* ImageListBox, TItemGraphicElementType Kind,
                                  TLocalTable& ImageListBoxButtonAction, TLocalTable& ImageListBoxButtonSetings)
{
    if (!ImageListBox)
        return;
    // Only the menu and button kinds add items. Any other kind passes -1, which clears the box,
    // and paintAndPictures then returns at once because the box is empty.
    addItems(ImageListBox, Kind == uiFormGUI || Kind == uiFormBtn ? barItemType(Kind) : -1, ImageListBoxButtonAction);
    paintAndPictures(GUIForm, ImageListBox, Kind, ImageListBoxButtonSetings, ImageListBoxButtonAction);
}

void GetGUIFormAllImage(ImageListBox* ImageListBox, const QString& PatternName, TLocalTable& LocalActionTable)
{
    // Without a box or a database connection, the items keep their pictures.
    if (!ImageListBox || !Core().DM || !Core().DM->IBDBDurazovaA.isConnected())
        return;
    try {
        QList<int> tags;
        // The tags, in item order, feed the picture query.
        for (int i = 0; i < ImageListBox->ItemCount(); ++i)
            tags << ImageListBox->Item(i)->Tag();
        TLocalTable pictures;
        // The query result is copied into a local table inside the transaction. The pictures are
        // set on the items only after the transaction.
        WithUsersTransaction([&](db::Transaction& Users) {
            TOnlySelectQuery s = CreateOnlySelectQuery(GUIFormImageSql(tags, LocalActionTable), Users);
            s.Query->setParam(QStringLiteral("FORM_NAME"), PatternName);
            s.Query->execute();
            CopyData(pictures, *s.Query);
        });
        LoadImage(pictures, ImageListBox);
    } catch (...) {
        // the items keep the pictures they have
        db::TraceError("GetGUIFormAllImage");
    }
}

// ---------------------------------------------------------------------------------------------
// Running a button

void FormActionExecute(TLocalTable& LocalActionTable, TActionList* ActionList, ImageListBox* Sender)
{
    // Controls stay disabled for the whole call. The guard re-enables them on every exit,
    // including the early returns and exceptions.
    LocalActionTable.DisableControls();
    struct Enable {
        TLocalTable& t;
        ~Enable() { t.EnableControls(); }
    } enable{LocalActionTable};
    if (!Sender)
        return;
    // When no item is selected, the tag used is -1.
    const int tag = Sender->SelectedItem() ? Sender->SelectedItem()->Tag() : -1;
    QString name;
    if (LocalActionTable.Locate({QStringLiteral("ITEM_TAG")}, {tag})) {
        name = LocalActionTable.FieldByName(QStringLiteral("ITEM_ACTION")).toString();
        // Once the row is found, the footer caption is set left-aligned with a 20-pixel indent,
        // even if no action runs afterwards.
        ImageListBox::Bar footer = Sender->Footer();
        footer.CaptionAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        footer.CaptionLeft = 20;
        Sender->SetFooter(footer);
    }
    if (!ActionList || name.isEmpty())
        return;
    // Action names are compared case-insensitively by upper-casing both sides.
    const QString wanted = name.toUpper();
    for (QAction* action : ActionList->Actions()) {
        if (action->objectName().toUpper() != wanted)
            continue;
        // The first matching action that triggers without throwing ends the search. One that
        // throws is logged, and the next action with the same name is tried.
        try {
            action->trigger();
            return;
        } catch (...) {
            // the next action of that name is tried
            db::TraceError("FormActionExecute");
        }
    }
}

TLocalTable* GetLocalActionTable(QObject* FSender)
{
    if (auto* holder = namedChild<TLocalActionTable>(formOf(FSender), kLocalActionTable))
        return &holder->Table;
    // Without the holder the user gets a message and null is returned, so the caller stops.
    Komunikat(QString(),
              QStringLiteral("Nie odnaleziono komponentu LocalActionTable(TClientDataSet) zawierającego informacje "
                             "na temat dostępnych przycisków na formatce."),
              QStringLiteral("I"), 1);
    return nullptr;
}

TActionList* GetFormAction(QObject* FSender)
{
    if (auto* list = namedChild<TActionList>(formOf(FSender), kFormAction))
        return list;
    Komunikat(QString(),
              QStringLiteral("Nie odnaleziono komponentu acFormAction(TActionList) zawierającego informacje na "
                             "temat akcji przycisków na formatce."),
              QStringLiteral("I"), 1);
    return nullptr;
}

QString GetFormControlName(QObject* Sender)
{
    if (!Sender)
        return QString();
    QString name;
    // For a list box, the key is the selected item's free text, and only when that item is
    // enabled. Any other sender uses its object name.
    if (auto* box = qobject_cast<ImageListBox*>(Sender)) {
        const ImageListBoxItem* item = box->SelectedItem();
        if (item && item->Enabled())
            name = item->FileName();
    } else {
        name = Sender->objectName();
    }
    name = name.toUpper();
    // An empty key shows a message naming the sender's class, and an empty string is returned
    // instead of being mapped.
    if (name.isEmpty()) {
        Komunikat(QString(),
                  QStringLiteral("Nie obsłużona w funkcji GetControlName(Sender:TObject) klasa : ") +
                      QString::fromLatin1(Sender->metaObject()->className()),
                  QStringLiteral("I"), 1);
        return QString();
    }
    return MapFormControlName(name);
}

// ---------------------------------------------------------------------------------------------
// Forms

TLocalActionTable* FormLocalActionTable(QWidget* Form)
{
    if (auto* holder = namedChild<TLocalActionTable>(Form, kLocalActionTable))
        return holder;
    // When the form has none, a new holder is created with the form as its parent.
    return new TLocalActionTable(Form);
}

TActionList* FormActionList(QWidget* Form)
{
    if (auto* list = namedChild<TActionList>(Form, kFormAction))
        return list;
    // The list's constructor names it acFormAction, so the next call finds this list instead of
    // making another.
    auto* list = new TActionList(Form);
    // Only actions that are direct children of the form when the list is made are collected.
    // Actions added later are not included.
    for (QAction* action : Form->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        list->AddAction(action);
    return list;
}
