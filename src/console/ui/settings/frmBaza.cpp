/*
 * A top-level window for the connection settings, built from the field table Baza::Fields into
 * three stacked, scrolling pages of line edits. Its actions switch pages and focus a page's first
 * field, the test action runs the REST check, and Zapisz copies every field into the settings
 * through Baza::SaveValues and writes the file. When the write fails, the previous values are put
 * back. Only one window exists at a time: DisplaySynBazaForm creates it into App().frmBaza or
 * brings the open one forward, and closing it clears that pointer while WA_DeleteOnClose deletes
 * it.
 */
#include "console/ui/settings/frmBaza.h"

#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/popup/PopupGUI.h"
#include "console/core/settings/Baza.h"
#include "console/ui/bars/FormGUIWidgets.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/widgets/BeepOnKeyPress.h"
#include "db/Trace.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Only an existing file can be chosen, starting at Current when it is given. A cancel or an empty
// selection returns an empty string, and the field chooser then leaves the text as it was.
QString SelectFile(QWidget* Parent, const QString& Filter, const QString& Current)
{
    QFileDialog dialog(Parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!Filter.isEmpty())
        dialog.setNameFilter(Filter);
    if (!Current.isEmpty())
        dialog.selectFile(Current);
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// The action has no text and is parented to the form, so it is deleted with the form.
QAction* MakeAction(QWidget* Form, const char* Name)
{
    auto* action = new QAction(Form);
    action->setObjectName(QString::fromLatin1(Name));
    return action;
}

} // namespace

TfrmBaza::TfrmBaza(int Page, QWidget* parent) : QWidget(parent, Qt::Window)
{
    SetGUIFormKind(this, TGUIFormKind::Baza);
    setObjectName(QStringLiteral("frmBaza"));
    // Closing deletes the window, and closeEvent clears the application's pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Ustawienia bazy danych"));

    makeActions();

    lbCaption = new QLabel(this);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    QFont bold = lbCaption->font();
    bold.setBold(true);
    lbCaption->setFont(bold);
    pcPages = new QStackedWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));

    // Layouts are indexed by page, so each field's Page must be 0, 1 or 2.
    QFormLayout* forms[3] = {};
    for (int page = 0; page < 3; ++page) {
        auto* content = new QWidget;
        auto* pageLayout = new QVBoxLayout(content);
        QWidget* holder = content;
        // Page 0's fields sit inside a titled group; the other pages use a plain inner widget.
        if (page == 0) {
            auto* group = new QGroupBox(QStringLiteral("Dane logowania do usługi B2B-2-ERP / REST"), content);
            group->setObjectName(QStringLiteral("gbB2B2ERP"));
            pageLayout->addWidget(group);
            holder = group;
        } else {
            auto* inner = new QWidget(content);
            pageLayout->addWidget(inner);
            holder = inner;
        }
        // The stretch below the fields keeps the rows at the top of a tall page.
        pageLayout->addStretch();
        forms[page] = new QFormLayout(holder);
        forms[page]->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        Scroll[page] = new QScrollArea;
        Scroll[page]->setObjectName(QStringLiteral("sbPage%1").arg(page));
        Scroll[page]->setWidgetResizable(true);
        Scroll[page]->setFrameShape(QFrame::NoFrame);
        Scroll[page]->setWidget(content);
        pcPages->addWidget(Scroll[page]);
    }

    // Fields are added in the table's order, and that order is their order on the page.
    for (const Baza::TField& f : Baza::Fields())
        addField(forms[f.Page], f);

    placeBars();
    connectActions();

    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(630, 465);
    setMinimumSize(630, 465);
    // Page 1 opens the B2B page and page 2 the B2B-2-B2B page; any other value, such as 0 or 5,
    // opens the REST page 0. The triggered actions also set focus to the page's first field.
    switch (Page) {
    case 1:
        AC_B2B->trigger();
        break;
    case 2:
        AC_B2B2B2B->trigger();
        break;
    default:
        AC_REST->trigger();
        break;
    }
    // the stacked widget starts on page 0 without a change
    if (pcPages->currentIndex() == 0)
        lbCaption->setText(Baza::PageCaption(0));
    // Loading runs after every field exists, because it fills each field by its control name.
    LoadSettings();
    // After loading, every page starts scrolled to its top.
    for (QScrollArea* s : Scroll)
        s->verticalScrollBar()->setValue(0);
    PopupCreate(this, BUTTON_POPUP_BAZA(), PopupCDS);
}

void TfrmBaza::makeActions()
{
    ac_FORM_POST = MakeAction(this, "ac_FORM_POST");
    ac_FORM_CANCEL = MakeAction(this, "ac_FORM_CANCEL");
    AC_REST = MakeAction(this, "AC_REST");
    acINIT = MakeAction(this, "acINIT");
    AC_B2B = MakeAction(this, "AC_B2B");
    AC_B2B2B2B = MakeAction(this, "AC_B2B2B2B");
    AC_TEST = MakeAction(this, "AC_TEST");
    acB2B_2_B2B = MakeAction(this, "acB2B_2_B2B");
}

void TfrmBaza::addField(QFormLayout* form, const Baza::TField& f)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(f.Control);
    // Fields are keyed by control name, and each Field lookup in this window uses that name.
    Fields.insert(f.Control, edit);
    if (f.Kind == Baza::TFieldKind::Password)
        edit->setEchoMode(QLineEdit::Password);
    if (f.Kind == Baza::TFieldKind::Folder || f.Kind == Baza::TFieldKind::File) {
        const bool folder = f.Kind == Baza::TFieldKind::Folder;
        QAction* choose = edit->addAction(style()->standardIcon(folder ? QStyle::SP_DirOpenIcon : QStyle::SP_FileIcon),
                                          QLineEdit::TrailingPosition);
        choose->setObjectName(QStringLiteral("choose_") + f.Control);
        const QString filter = f.Filter;
        // The guarded pointer makes the chooser do nothing if the edit has already been deleted.
        QPointer<QLineEdit> target(edit);
        connect(choose, &QAction::triggered, this, [this, target, folder, filter] {
            if (!target)
                return;
            // A folder field uses SelectDir; a file field uses the table's filter and starts at
            // the current text. An empty pick leaves the text unchanged.
            const QString picked = folder ? SelectDir() : SelectFile(this, filter, target->text());
            if (!picked.isEmpty())
                target->setText(picked);
        });
    }
    if (f.Group) {
        auto* group = new QGroupBox(f.Caption);
        auto* inner = new QVBoxLayout(group);
        inner->addWidget(edit);
        form->addRow(group);
    } else {
        auto* label = new QLabel(f.Caption);
        label->setBuddy(edit);
        form->addRow(label, edit);
    }
}

void TfrmBaza::placeBars()
{
    const TFormBars bars = CreateFormBars(this, BUTTON_FORM_BAZA(), pcPages);
    BeepOffOnKeyPress(this);
    PlaceBarsAroundPages(this, bars, lbCaption, pcPages);
}

void TfrmBaza::connectActions()
{
    connect(ac_FORM_POST, &QAction::triggered, this, &TfrmBaza::ac_FORM_POSTExecute);
    connect(ac_FORM_CANCEL, &QAction::triggered, this, &QWidget::close);
    connect(AC_REST, &QAction::triggered, this, [this] {
        ShowPage(0);
        Field(QStringLiteral("edB2B2ERP_B2B_HOST"))->setFocus();
    });
    connect(acINIT, &QAction::triggered, this, [this] { ShowPage(0); });
    connect(AC_B2B, &QAction::triggered, this, [this] {
        ShowPage(1);
        Field(QStringLiteral("edERP2B2B_B2B_HOST"))->setFocus();
    });
    connect(AC_B2B2B2B, &QAction::triggered, this, [this] { ShowPage(2); });
    connect(AC_TEST, &QAction::triggered, this, &TfrmBaza::AC_TESTExecute);
    // A page with an empty caption keeps the caption of the page shown before it.
    connect(pcPages, &QStackedWidget::currentChanged, this, [this](int page) {
        const QString caption = Baza::PageCaption(page);
        if (!caption.isEmpty())
            lbCaption->setText(caption);
    });
}

int TfrmBaza::ActivePage() const
{
    return pcPages->currentIndex();
}

void TfrmBaza::ShowPage(int Page)
{
    pcPages->setCurrentIndex(Page);
}

void TfrmBaza::LoadSettings()
{
    try {
        // what other consoles and programs saved since this one started
        AppSettings().RefreshDocument();
    } catch (const ESynError&) {
        // the window shows the settings as this console holds them; its save says why it cannot write
        db::TraceError("TfrmBaza::LoadSettings");
    }

    const QMap<QString, QString> values = Baza::LoadValues();
    // A key missing from the stored values gives an empty field, since QMap::value returns a
    // default string.
    for (const Baza::TField& f : Baza::Fields())
        Field(f.Control)->setText(values.value(f.Key));
}

QMap<QString, QString> TfrmBaza::FieldValues() const
{
    QMap<QString, QString> values;
    // Each field's text is keyed by its settings key, the mapping LoadSettings reads in the other
    // direction.
    for (const Baza::TField& f : Baza::Fields())
        values.insert(f.Key, Field(f.Control)->text());
    return values;
}

void TfrmBaza::ac_FORM_POSTExecute()
{
    const QMap<QString, QString> values = FieldValues();
    // An invalid host only shows the message; the save still goes on.
    if (!Baza::HostsValid(ActivePage(), values))
        Baza::ShowHostMessage();
    // The values are read before the save, so that a failed write can put them back.
    const QMap<QString, QString> stored = Baza::LoadValues();
    Baza::SaveValues(values);
    try {
        AppSettings().Save();
    } catch (const std::exception& e) {
        // the settings in memory stay those of the file; the window keeps what was typed
        Baza::SaveValues(stored);
        PublishException(e);
        return;
    }
    // The window closes only after the file was written.
    close();
}

void TfrmBaza::AC_TESTExecute()
{
    // The success message appears only when the language versions call succeeds and the first
    // language has a code; otherwise this method shows nothing.
    if (Baza::B2B2ErpAvailableLanguageVersions() && !Core().jezyki.isEmpty() && !Core().jezyki.first().Code.isEmpty())
        Komunikat(QStringLiteral("REST"), QStringLiteral("Udało się połączyć z usługą REST"), QStringLiteral("I"), 1);
}

void TfrmBaza::keyPressEvent(QKeyEvent* Event)
{
    // Focus is taken from the application, and a handled key is accepted so that it does not reach
    // QWidget's handling.
    if (DataFormKeyDown(
            Event->key(), QApplication::focusWidget(), [this] { focusNextChild(); },
            [this] { ac_FORM_CANCEL->trigger(); }, [this] { ac_FORM_POST->trigger(); }))
        Event->accept();
    else
        QWidget::keyPressEvent(Event);
}

void TfrmBaza::closeEvent(QCloseEvent* Event)
{
    QWidget::closeEvent(Event);
    // a closed window waits for its deletion; the next opening makes a new one
    if (App().frmBaza == this)
        App().frmBaza = nullptr;
}

void DisplaySynBazaForm(int Page)
{
    // The wait cursor covers building the window, including loading its settings.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The window is built only when none is open, so Page matters only for a new window.
    if (!App().frmBaza) {
        App().frmBaza = new TfrmBaza(Page);
        CentreOnMainWindow(App().frmBaza);
    }
    // an open window keeps the page it shows
    App().frmBaza->showNormal();
    App().frmBaza->raise();
    App().frmBaza->activateWindow();
    QApplication::restoreOverrideCursor();
}

TfrmBaza* SynBazaForm()
{
    // Returns null once the window has been closed, since closeEvent clears the pointer.
    return App().frmBaza.data();
}
