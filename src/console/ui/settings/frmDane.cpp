/*
 * Builds and runs the synchronisation rules window: three stacked, scrolling pages of on/off
 * switches (data and tables, documents with a day margin, B2B-2-B2B modes), plus a list of
 * languages fetched from the REST service. The constructor builds every page and connects the
 * actions before LoadXmlData sets the controls from the saved state; State() reads the controls
 * back into a Dane::TState for saving. Post checks the number fields, saves the state and writes
 * the settings file, and puts the earlier key values back if the write throws. DisplaySynDaneForm
 * keeps at most one window in App().frmDane, and closeEvent clears that pointer.
 */
#include "console/ui/settings/frmDane.h"

#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/popup/PopupGUI.h"
#include "console/core/settings/Baza.h"
#include "console/ui/bars/FormGUIWidgets.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/widgets/BeepOnKeyPress.h"
#include "console/ui/widgets/OnOffSwitch.h"
#include "db/Trace.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Dynamic property on each language switch that carries the number it was fetched with, so State()
// can save it beside the code.
const char* const NumberProperty = "number";

// The action is a child of Form, so it is deleted with the window; only its object name is set
// here.
QAction* MakeAction(QWidget* Form, const char* Name)
{
    auto* action = new QAction(Form);
    action->setObjectName(QString::fromLatin1(Name));
    return action;
}

QLabel* WrappedLabel(const QString& Text)
{
    auto* label = new QLabel(Text);
    label->setWordWrap(true);
    return label;
}

// Named sbPage0 to sbPage2 by Page; the frameless area resizes the page to its own width, so only
// vertical scrolling is needed.
QScrollArea* PageScroll(QWidget* Content, int Page)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sbPage%1").arg(Page));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(Content);
    return scroll;
}

} // namespace

TfrmDane::TfrmDane(QWidget* parent) : QWidget(parent, Qt::Window)
{
    SetGUIFormKind(this, TGUIFormKind::Dane);
    setObjectName(QStringLiteral("frmDane"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Dane synchronizacji"));

    makeActions();

    lbCaption = new QLabel(this);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    QFont bold = lbCaption->font();
    bold.setBold(true);
    lbCaption->setFont(bold);
    pcPages = new QStackedWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));

    // Each page has a vertical layout whose first item is a grid: switch rows go into the grid,
    // and the other parts go into the vertical layout below it.
    QWidget* pages[3] = {new QWidget, new QWidget, new QWidget};
    QGridLayout* grids[3] = {};
    for (int page = 0; page < 3; ++page) {
        auto* layout = new QVBoxLayout(pages[page]);
        grids[page] = new QGridLayout;
        layout->addLayout(grids[page]);
    }

    // Each switch goes to the grid of its own Page, which must therefore be 0, 1 or 2.
    for (const Dane::TSwitch& s : Dane::Switches())
        addSwitchRow(grids[s.Page], s.Name, s.Caption);

    buildLanguagePage(pages[0]);
    // Page 1 also gets its grid, because the document table is laid into that same grid.
    buildDocumentPage(pages[1], grids[1]);
    buildModePage(pages[2]);

    // Pages 1 and 2 get a trailing stretch that keeps their rows at the top; page 0 gets none
    // because its language panel, added with stretch factor 1, takes the free height.
    for (int page = 0; page < 3; ++page) {
        if (page != 0)
            static_cast<QVBoxLayout*>(pages[page]->layout())->addStretch();
        Scroll[page] = PageScroll(pages[page], page);
        pcPages->addWidget(Scroll[page]);
    }

    placeBars();
    connectActions();

    resize(790, 515);
    setMinimumSize(790, 515);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Runs only after every switch exists, since LoadXmlData finds each control by name in
    // SwitchControls.
    LoadXmlData();
    acINIT->trigger();
    // After loading, each page is scrolled back to its top, so the window opens at the start of
    // every page.
    for (QScrollArea* s : Scroll)
        s->verticalScrollBar()->setValue(0);
    lbCaption->setText(QStringLiteral("KONFIGURACJA SYNCHRONIZACJI DANYCH B2B-2-ERP/ERP-2-B2B/B2B-2-B2B"));
    PopupCreate(this, BUTTON_POPUP_SYN_DANE(), PopupCDS);
}

void TfrmDane::makeActions()
{
    AC_FORM_POST = MakeAction(this, "AC_FORM_POST");
    AC_FORM_CANCEL = MakeAction(this, "AC_FORM_CANCEL");
    acINIT = MakeAction(this, "acINIT");
    AC_REST_SYN = MakeAction(this, "AC_REST_SYN");
    AC_REST_PDF = MakeAction(this, "AC_REST_PDF");
    ac_b2b_b2b = MakeAction(this, "ac_b2b_b2b");
}

// Rows are appended at rowCount(), so they keep the order of the calls. The switch goes in column
// 0 and its wrapped caption in column 1, which takes the spare width. A repeated Name replaces the
// earlier entry in SwitchControls, while both widgets stay in the grid.
TOnOffSwitch* TfrmDane::addSwitchRow(QGridLayout* Grid, const QString& Name, const QString& Caption)
{
    auto* control = new TOnOffSwitch(Name);
    SwitchControls.insert(Name, control);
    const int row = Grid->rowCount();
    Grid->addWidget(control, row, 0, Qt::AlignTop);
    auto* label = WrappedLabel(Caption);
    label->setBuddy(control);
    Grid->addWidget(label, row, 1);
    Grid->setColumnStretch(1, 1);
    return control;
}

void TfrmDane::buildLanguagePage(QWidget* Page)
{
    auto* languages = new QFrame;
    languages->setObjectName(QStringLiteral("pnLanguages"));
    languages->setFrameShape(QFrame::StyledPanel);
    const QString hint =
        QStringLiteral("Aby wyświetlić listę, pobierz dane na temat używanych języków korzystając z przycisku powyżej");
    languages->setToolTip(hint);
    auto* languagesLayout = new QVBoxLayout(languages);
    btnPobierzREST = new QPushButton(QStringLiteral("Pobierz z REST"), languages);
    btnPobierzREST->setObjectName(QStringLiteral("btnPobierzREST"));
    btnPobierzREST->setAutoDefault(false);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(btnPobierzREST);
    buttonRow->addStretch();
    languagesLayout->addLayout(buttonRow);
    lbLanguages = new QLabel(QStringLiteral("Możliwe do pobrania dane w wersjach językowych :"), languages);
    lbLanguages->setObjectName(QStringLiteral("lbLanguages"));
    languagesLayout->addWidget(lbLanguages);
    auto* listScroll = new QScrollArea(languages);
    listScroll->setObjectName(QStringLiteral("sbLanguages"));
    listScroll->setWidgetResizable(true);
    listScroll->setMinimumHeight(120);
    listScroll->setToolTip(hint);
    pnLanguageList = new QWidget;
    pnLanguageList->setObjectName(QStringLiteral("pnLanguageList"));
    m_languageLayout = new QVBoxLayout(pnLanguageList);
    m_languageLayout->setContentsMargins(20, 4, 4, 4);
    // The list starts with only a stretch; FetchLanguages inserts rows before it, so the rows stay
    // packed at the top.
    m_languageLayout->addStretch();
    listScroll->setWidget(pnLanguageList);
    languagesLayout->addWidget(listScroll, 1);
    static_cast<QVBoxLayout*>(Page->layout())->addWidget(languages, 1);
}

// Row 0 heads the PDF and JPK columns. Each document kind then adds a row: its name in column 0,
// its PDF switch in column 1, its JPK switch in column 2 and its caption in the stretching column
// 3. Both switches are registered in SwitchControls, so State() saves them.
void TfrmDane::buildDocumentPage(QWidget* Page, QGridLayout* Grid)
{
    QGridLayout* documents = Grid;
    documents->addWidget(new QLabel(QStringLiteral("PDF")), 0, 1, Qt::AlignCenter);
    documents->addWidget(new QLabel(QStringLiteral("JPK")), 0, 2, Qt::AlignCenter);
    for (const Dane::TDocumentKind& d : Dane::DocumentKinds()) {
        const int row = documents->rowCount();
        documents->addWidget(new QLabel(d.Kind), row, 0);
        for (const QString& name : {d.PdfSwitch(), d.JpkSwitch()}) {
            auto* control = new TOnOffSwitch(name);
            SwitchControls.insert(name, control);
            documents->addWidget(control, row, name == d.PdfSwitch() ? 1 : 2);
        }
        documents->addWidget(new QLabel(d.Caption), row, 3);
    }
    documents->setColumnStretch(3, 1);
    spinDAYLIMIT = new QSpinBox;
    spinDAYLIMIT->setObjectName(QStringLiteral("spinDAYLIMIT"));
    // Range 1 to 1000. The label is made the spin box's buddy, which lets CheckNumberFields name
    // the field in its message.
    spinDAYLIMIT->setRange(1, 1000);
    auto* dayRow = new QHBoxLayout;
    auto* dayLabel = WrappedLabel(QStringLiteral(
        "Liczba dni (różnica między datą rzeczywistą, a datą wystawienia dokumentu) marginesu synchronizacji "));
    dayLabel->setBuddy(spinDAYLIMIT);
    dayRow->addWidget(dayLabel, 1);
    dayRow->addWidget(spinDAYLIMIT);
    static_cast<QVBoxLayout*>(Page->layout())->addSpacing(12);
    static_cast<QVBoxLayout*>(Page->layout())->addLayout(dayRow);
}

void TfrmDane::buildModePage(QWidget* Page)
{
    auto* modes = new QGroupBox(QStringLiteral("OKREŚLENIE SPOSOBU SYNCHRONIZACJI DANYCH W MODELU B2B-B2B "));
    modes->setObjectName(QStringLiteral("gbB2BMode"));
    auto* modeGrid = new QGridLayout(modes);
    for (const Dane::TMode& m : Dane::Modes()) {
        TOnOffSwitch* control = addSwitchRow(modeGrid, m.Name, m.Caption);
        // Turning on one mode turns the others off, like radio buttons, yet it still allows all
        // modes to be off.
        connect(control, &QAbstractButton::toggled, this, [this, control](bool on) { ModeToggled(control, on); });
    }
    static_cast<QVBoxLayout*>(Page->layout())->addWidget(modes);
}

void TfrmDane::placeBars()
{
    const TFormBars bars = CreateFormBars(this, BUTTON_FORM_DANE(), pcPages);
    BeepOffOnKeyPress(this);
    PlaceBarsAroundPages(this, bars, lbCaption, pcPages);
}

void TfrmDane::connectActions()
{
    connect(AC_FORM_POST, &QAction::triggered, this, &TfrmDane::AC_FORM_POSTExecute);
    connect(AC_FORM_CANCEL, &QAction::triggered, this, &QWidget::close);
    // acINIT only selects page 0; the other three go through ShowPage, which also scrolls the page
    // to its top.
    connect(acINIT, &QAction::triggered, this, [this] { pcPages->setCurrentIndex(0); });
    connect(AC_REST_SYN, &QAction::triggered, this, [this] { ShowPage(0); });
    connect(AC_REST_PDF, &QAction::triggered, this, [this] { ShowPage(1); });
    connect(ac_b2b_b2b, &QAction::triggered, this, [this] { ShowPage(2); });
    connect(btnPobierzREST, &QPushButton::clicked, this, &TfrmDane::FetchLanguages);
}

int TfrmDane::ActivePage() const
{
    return pcPages->currentIndex();
}

// Page indexes Scroll without a check, so it must be 0, 1 or 2.
void TfrmDane::ShowPage(int Page)
{
    pcPages->setCurrentIndex(Page);
    Scroll[Page]->verticalScrollBar()->setValue(0);
}

// Returns false as soon as any mode switch is on; it is true only when every mode is off.
bool TfrmDane::SynB2BModelSpecified() const
{
    for (const Dane::TMode& m : Dane::Modes())
        if (Switch(m.Name)->isChecked())
            return false;
    return true;
}

// setChecked emits toggled only when the state changes, so turning a mode switch on here also runs
// ModeToggled.
void TfrmDane::SetState(TOnOffSwitch* Control, bool On)
{
    Control->setChecked(On);
    Control->update();
}

// Only a switch turning on acts: every other mode is set off, and their toggled(false) signals
// return at once. Example: with A on, turning B on sets A and C off and leaves B on.
void TfrmDane::ModeToggled(TOnOffSwitch* Control, bool On)
{
    if (!On)
        return;
    for (const Dane::TMode& m : Dane::Modes())
        if (m.Name != Control->objectName())
            SetState(Switch(m.Name), false);
}

void TfrmDane::LoadXmlData()
{
    try {
        // what other consoles and programs saved since this one started
        AppSettings().RefreshDocument();
    } catch (const ESynError&) {
        // the window shows the settings as this console holds them; its save says why it cannot write
        db::TraceError("TfrmDane::LoadXmlData");
    }

    const Dane::TState state = Dane::LoadXmlData();
    for (auto it = state.Switches.begin(); it != state.Switches.end(); ++it)
        SetState(Switch(it.key()), it.value());
    // Exactly the mode whose name equals state.Mode is turned on, and this overrides any value set
    // just above. An empty or unknown Mode leaves every mode off.
    for (const Dane::TMode& m : Dane::Modes())
        SetState(Switch(m.Name), m.Name == state.Mode);
    spinDAYLIMIT->setValue(state.PdfDay);
}

Dane::TState TfrmDane::State() const
{
    Dane::TState state;
    // Every registered switch is saved by name, the mode switches included.
    for (auto it = SwitchControls.begin(); it != SwitchControls.end(); ++it)
        state.Switches.insert(it.key(), it.value()->isChecked());
    // Mode is the first switched-on mode in Dane::Modes order, and stays empty when none is on.
    for (const Dane::TMode& m : Dane::Modes())
        if (Switch(m.Name)->isChecked() && state.Mode.isEmpty())
            state.Mode = m.Name;
    state.PdfDay = spinDAYLIMIT->value();
    // Languages are saved in creation order, each with its code, the number from its property and
    // its on/off state.
    for (const TOnOffSwitch* l : LanguageSwitches)
        state.Languages.append({l->objectName(), l->property(NumberProperty).toInt(), l->isChecked()});
    return state;
}

bool TfrmDane::CheckNumberFields()
{
    // Stops at the first field that fails, so only one message is shown at a time.
    for (QSpinBox* field : findChildren<QSpinBox*>()) {
        if (field->hasAcceptableInput())
            continue;
        // a field being typed in holds its last good value: that one is not what it shows
        QString caption = field->objectName();
        // Takes the text of the label whose buddy is the field, and falls back to the object name;
        // if several labels match, the last one wins.
        for (const QLabel* label : findChildren<QLabel*>())
            if (label->buddy() == field)
                caption = label->text().trimmed();
        Komunikat(QString(),
                  QStringLiteral("Pole \"%1\" musi zawierać liczbę od %2 do %3.")
                      .arg(caption)
                      .arg(field->minimum())
                      .arg(field->maximum()),
                  QStringLiteral("W"), 1);
        field->setFocus();
        field->selectAll();
        return false;
    }
    return true;
}

void TfrmDane::AC_FORM_POSTExecute()
{
    // The check comes first, so nothing is saved while a field is invalid.
    if (!CheckNumberFields())
        return;
    // A snapshot of every key's current value, taken before SaveXmlData overwrites them, so that a
    // failed write can restore them.
    QMap<QString, QString> stored;
    for (const QString& key : Dane::Keys())
        stored.insert(key, GetSynServiceSettings(key));
    Dane::SaveXmlData(State());
    try {
        AppSettings().Save();
    } catch (const std::exception& e) {
        // the settings in memory stay those of the file; the window keeps what was set
        for (auto it = stored.begin(); it != stored.end(); ++it)
            SaveSynServiceSettings(it.key(), it.value());
        PublishException(e);
        return;
    }
    // The window closes only after the file is written.
    close();
}

void TfrmDane::FetchLanguages()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The table is read only when the REST call returns true; otherwise the list is empty and the
    // message below is shown.
    const QList<Dane::TLanguageSwitch> languages =
        Baza::B2B2ErpAvailableLanguageVersions() ? Dane::LanguagesFromTable() : QList<Dane::TLanguageSwitch>();
    // An empty result leaves any earlier list in place.
    if (languages.isEmpty()) {
        Komunikat(QStringLiteral("REST"),
                  QStringLiteral("Usługa REST nie jest poprawnie skonfigurowana lub pojawił się problem z połączeniem"),
                  QStringLiteral("W"), 1);
        QApplication::restoreOverrideCursor();
        return;
    }
    // a new list replaces the switches of an earlier fetch
    for (TOnOffSwitch* old : std::as_const(LanguageSwitches))
        delete old->parentWidget();
    LanguageSwitches.clear();
    for (const Dane::TLanguageSwitch& l : languages) {
        auto* row = new QWidget(pnLanguageList);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* control = new TOnOffSwitch(l.Code, row);
        control->setText(l.Code);
        control->setProperty(NumberProperty, l.Number);
        // Every fetched language starts switched on.
        SetState(control, true);
        rowLayout->addWidget(control);
        auto* code = new QLabel(l.Code, row);
        code->setBuddy(control);
        rowLayout->addWidget(code);
        rowLayout->addStretch();
        // count() - 1 places the row above the trailing stretch.
        m_languageLayout->insertWidget(m_languageLayout->count() - 1, row);
        LanguageSwitches.append(control);
    }
    QApplication::restoreOverrideCursor();
}

void TfrmDane::keyPressEvent(QKeyEvent* Event)
{
    // DataFormKeyDown gets three callbacks: move to the next control, cancel, or post. Keys it
    // handles are accepted, and all others go to QWidget.
    if (DataFormKeyDown(
            Event->key(), QApplication::focusWidget(), [this] { focusNextChild(); },
            [this] { AC_FORM_CANCEL->trigger(); }, [this] { AC_FORM_POST->trigger(); }))
        Event->accept();
    else
        QWidget::keyPressEvent(Event);
}

void TfrmDane::closeEvent(QCloseEvent* Event)
{
    QWidget::closeEvent(Event);
    // a closed window waits for its deletion; the next opening makes a new one
    if (App().frmDane == this)
        App().frmDane = nullptr;
}

void DisplaySynDaneForm()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Creates and centres the window only when none is stored; later calls just restore and raise
    // it, and leave its current page as it is.
    if (!App().frmDane) {
        App().frmDane = new TfrmDane;
        CentreOnMainWindow(App().frmDane);
    }
    App().frmDane->showNormal();
    App().frmDane->raise();
    App().frmDane->activateWindow();
    QApplication::restoreOverrideCursor();
}

TfrmDane* SynDaneForm()
{
    return App().frmDane.data();
}
