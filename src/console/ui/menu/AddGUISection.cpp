/*
 * Shows a small tool dialog that lists the menu sections a user can add as pages to a pager. Its
 * filter menu refills the list through SetSectionFilter and LoadTextSection. LoadGUISection builds
 * the dialog and keeps it in App().FSectionForm for as long as it exists. It then runs the dialog
 * modally and reads the selected caption before destroying the form. Only when the user accepts
 * and the pager still has no page of that caption is a section created and painted with the user's
 * saved look. An event filter on every child routes keys through formKey, so Escape, Insert and
 * the arrow keys act the same wherever the focus is.
 */
#include "console/ui/menu/AddGUISection.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/menu/AppGUI.h"
#include "console/core/menu/UserGUI.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Trace.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// FPager is a QPointer, so if the pager is destroyed while the dialog is open, LoadTextSection
// receives nullptr rather than a dangling pointer.
TAddGUISectionForm::TAddGUISectionForm(TabPager* Pager, QWidget* parent) : QDialog(parent, Qt::Tool), FPager(Pager)
{
    setObjectName(QStringLiteral("AddGUISectionForm"));
    setWindowTitle(QStringLiteral("SEKCJE GUI"));
    setFixedWidth(265);
    setMinimumHeight(200);
    resize(265, 240);

    lboxGUISection = new QListWidget(this);
    lboxGUISection->setObjectName(QStringLiteral("lboxGUISection"));
    // With sorting on, the rows appear in alphabetical order whatever order LoadTextSection adds
    // them in, so its "last row" means the last one alphabetically.
    lboxGUISection->setSortingEnabled(true);
    btnAdd = new QPushButton(QStringLiteral("Dodaj"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setToolTip(QStringLiteral("Dodaj sekcje do GUI"));
    // No button is auto-default, so Enter alone neither accepts nor rejects the dialog; Insert and
    // a double click are the ways to add.
    btnAdd->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("Porzuć"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Zamknij okno"));
    btnCancel->setAutoDefault(false);
    btnFilter = new QToolButton(this);
    btnFilter->setObjectName(QStringLiteral("btnFilter"));
    btnFilter->setToolTip(QStringLiteral("Filtruj sekcje GUI"));
    btnFilter->setArrowType(Qt::DownArrow);
    pmFilter = new QMenu(this);
    acEnableSection = pmFilter->addAction(QStringLiteral("Pokaż tylko możliwe do dodania sekcje GUI"));
    acAllSection = pmFilter->addAction(QStringLiteral("Pokaż wszystkie zadeklarowane sekcje GUI"));
    connect(acEnableSection, &QAction::triggered, this, [this] { SetSectionFilter(sfEnableSection); });
    connect(acAllSection, &QAction::triggered, this, [this] { SetSectionFilter(sfAllSection); });
    connect(btnFilter, &QToolButton::clicked, this, [this] { pmFilter->popup(QCursor::pos()); });
    connect(btnAdd, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click goes through btnAdd's click, so it accepts by the same path as the button.
    connect(lboxGUISection, &QListWidget::itemDoubleClicked, btnAdd, &QPushButton::click);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnFilter);
    buttons->addStretch(1);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lboxGUISection, 1);
    layout->addLayout(buttons);

    // Key presses reach the focused child first, so without these filters the list or a button
    // would consume Escape, Insert and the arrows before the dialog saw them.
    for (QWidget* w : {static_cast<QWidget*>(lboxGUISection), static_cast<QWidget*>(btnAdd),
                       static_cast<QWidget*>(btnCancel), static_cast<QWidget*>(btnFilter)})
        w->installEventFilter(this);
}

void TAddGUISectionForm::SetSectionFilter(TSectionFilter Filter)
{
    FSectionFilter = Filter;
    LoadTextSection(FPager, FSectionFilter, lboxGUISection);
}

// Returns true for the dialog's own shortcuts even when their button is disabled, so callers stop
// processing the key in either case.
bool TAddGUISectionForm::formKey(int Key)
{
    switch (Key) {
    case Qt::Key_Escape:
        if (btnCancel->isEnabled())
            btnCancel->click();
        return true;
    case Qt::Key_Insert:
        if (btnAdd->isEnabled())
            btnAdd->click();
        return true;
    default:
        return false;
    }
}

bool TAddGUISectionForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (formKey(key))
            return true;
        // Up or Down pressed on a button only moves the focus to the list and is swallowed, so the
        // next press is the one that moves the selection.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && Watched != lboxGUISection) {
            lboxGUISection->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// Handles presses that reach the dialog itself, for example when no filtered child has the focus.
void TAddGUISectionForm::keyPressEvent(QKeyEvent* Event)
{
    const int key = Event->key();
    if (formKey(key))
        return;
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        lboxGUISection->setFocus();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void LoadTextSection(TabPager* Pager, TSectionFilter Filter, QListWidget* ListBox)
{
    if (!ListBox)
        return;
    ListBox->clear();
    for (TAppGUISection section : {APPDB, APPDATA, APPSHEDULE, APPTOOLS}) {
        const QString caption = AppGUISectionAsUserString(section);
        // For example, with sfEnableSection and a page already captioned for APPDB, three captions
        // are listed; with sfAllSection all four always are.
        if (Filter == sfAllSection || !IsTabPageSectionExists(Pager, caption))
            ListBox->addItem(caption);
    }
    // Preselecting a row lets Add or Insert work at once without a click.
    if (ListBox->count() > 0)
        ListBox->setCurrentRow(ListBox->count() - 1);
    ListBox->setFocus();
    ListBox->update();
}

void LoadGUISection(TabPager* Pager, int Left, int Top, TLocalTable* LocalActionTable)
{
    QString caption;
    bool chosen = false;
    {
        auto form = std::make_unique<TAddGUISectionForm>(Pager);
        App().FSectionForm = form.get();
        // the mouse may stand near the screen's edge: the dialog stays whole on the screen
        form->move(PlaceOnScreen(form.get(), QPoint(Left, Top)));
        form->SetSectionFilter(sfEnableSection);
        chosen = ExecModal(*form) == QDialog::Accepted;
        // The selection is read before form.reset(), because the list widget belongs to the form.
        const QList<QListWidgetItem*> selected = form->lboxGUISection->selectedItems();
        if (!selected.isEmpty())
            caption = selected.first()->text();
        form.reset();
        App().FSectionForm = nullptr;
    }
    // The existence check is repeated because sfAllSection also lists sections that already have a
    // page, and choosing one of those adds nothing.
    if (!chosen || !Pager || caption.isEmpty() || IsTabPageSectionExists(Pager, caption))
        return;
    if (!CreateAppSectionUserGUI(Pager, caption, nullptr))
        return;
    // A table passed by the caller takes precedence over the main window's; without either, the
    // page is left with its base look.
    TLocalTable* table =
        LocalActionTable ? LocalActionTable : (App().MainForm ? &App().MainForm->LocalActionTable : nullptr);
    if (!table)
        return;
    try {
        TLocalTable look;
        LoadUserGUISettings(Core().Kod_uzytkownika, look);
        if (ImageListBox* box = GetButtonImageListBox(Pager)) {
            // Without a main window, the pager's own top-level window is used as the parent for
            // painting.
            QWidget* window = App().MainForm ? static_cast<QWidget*>(App().MainForm) : Pager->window();
            PaintUserGraphicInterface(window, box, uiApp, look, *table);
            AssignFeaturesImageListBox(box, uiApp, Core().Kod_uzytkownika, *table);
        }
    } catch (...) {
        // the page stays with the base look
        db::TraceError("LoadGUISection");
    }
}
