/*
 * Edits the logged-in user's GUI look records held in Data: the application menu, form bars,
 * viewer and popup menu. Each generated page binds one control to one column through m_bindings,
 * and the popup page is built by hand with its own members. PrepareData loads Data, shows the
 * records in the controls and paints the previews, then enables live mode. After that, every
 * control change writes the records back through TableCommit and repaints the current page's
 * previews; m_updating silences this while the code sets controls itself. The popup record is read
 * when its page is entered and written when it is left or saved. Save goes through done and
 * SaveToDatabase, and SetUserGUI runs the dialog and reloads the menu after a save.
 */
#include "console/ui/menu/UserGUISettnigs.h"

#include "console/core/bars/FormGUI.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/menu/AppGUI.h"
#include "console/core/menu/UserGUI.h"
#include "console/core/popup/PopupLook.h"
#include "console/ui/bars/FormGUIWidgets.h"
#include "console/ui/bars/frm_FORM_GUI.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/menu/TextMetricsWidgets.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/run/ViewerSettingsWidgets.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Trace.h"

#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tree items carry the page's index, which is both its SettingPages index and its pcSettings
// index.
const int kPageRole = Qt::UserRole;
// the application previews show this many of the user's buttons
const int kAppPreviewButtons = 6;

QComboBox* choiceBox(const QStringList& Entries, QWidget* Parent)
{
    auto* box = new QComboBox(Parent);
    box->addItems(Entries);
    box->setEditable(false);
    return box;
}

bool fontInstalled(const QString& Family)
{
    // Compared without regard to case; an empty family is never installed.
    return !Family.isEmpty() && QFontDatabase::families().contains(Family, Qt::CaseInsensitive);
}

// A stored font shows in the picker when installed; otherwise its name shows over the picker's
// font, which is the one the menu falls back on.
void showFont(QFontComboBox* Box, const QString& Family)
{
    Box->setToolTip(QString());
    // MatchFixedString compares without regard to case, so a stored name in a different case still
    // finds its entry.
    const int listed = Family.isEmpty() ? -1 : Box->findText(Family, Qt::MatchFixedString);
    if (listed >= 0) {
        Box->setCurrentIndex(listed);
        // The edit text is set to the entry's own text, which is what pickerFamily compares
        // against.
        Box->setEditText(Box->itemText(listed));
    } else if (fontInstalled(Family)) {
        // The font is installed but not listed in the picker, so setCurrentFont lets the box
        // choose its entry.
        Box->setCurrentFont(QFont(Family));
    } else {
        // The current index stays on the previous entry while the text shows the stored name.
        // pickerFamily then returns empty, and WriteRecord leaves the stored name as it was.
        Box->setEditText(Family);
        if (!Family.isEmpty())
            Box->setToolTip(QStringLiteral("Czcionka %1 nie jest zainstalowana, używana jest %2")
                                .arg(Family, QFontInfo(Box->currentFont()).family()));
    }
}

// the family the user chose in the picker; empty while it shows a stored name it lacks
QString pickerFamily(const QFontComboBox* Box)
{
    // For example, a stored "Foo" that is not installed, shown over the entry for the application
    // font: the texts differ, so the result is empty.
    if (Box->currentIndex() < 0 || Box->currentText() != Box->itemText(Box->currentIndex()))
        return QString();
    return Box->itemText(Box->currentIndex());
}

QFontComboBox* fontPicker(QWidget* Parent)
{
    auto* box = new QFontComboBox(Parent);
    // Editable so the text can show a name the list lacks; read-only so the user can only choose
    // from the list.
    box->setEditable(true);
    box->lineEdit()->setReadOnly(true);
    // it starts on the application's font, so that a stored font it lacks is replaced by a real one
    const int start = box->findText(QFontInfo(QApplication::font()).family(), Qt::MatchFixedString);
    if (box->count() > 0)
        box->setCurrentIndex(std::max(start, 0));
    return box;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QSpinBox* CreateStepOnlySpinBox(QWidget* Parent, const TSpinLimits& Limits)
{
    auto* spin = new QSpinBox(Parent);
    spin->setRange(Limits.Min, Limits.Max);
    spin->setSingleStep(Limits.Step);
    // typing goes to the line edit, which refuses it; the arrows step the box itself
    spin->findChild<QLineEdit*>()->setReadOnly(true);
    return spin;
}

// ---------------------------------------------------------------------------------------------

TUserGUISettnigsForm::TUserGUISettnigsForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("UserGUISettnigsForm"));
    setWindowTitle(QStringLiteral("KONFIGURACJA GUI UŻYTKOWNIKA"));
    // the prototype's bar rows are written while it exists; the form previews paint for it
    FormGUIPrototype = std::make_unique<Tfrm_FORM_GUI>();
    FormGUIPrototype->hide();
    CreateControls();
    // Only the children made by CreateControls get the filter, so Esc, F12 and Enter reach
    // HandleKey whichever of them has focus.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

TUserGUISettnigsForm::~TUserGUISettnigsForm()
{
    // the controls die after this part of the dialog: what they signal then reaches nothing
    m_live = false;
    // Disconnecting the children's signals from this dialog keeps late signals from calling
    // members that are already gone.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

void TUserGUISettnigsForm::CreateControls()
{
    auto* main = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    lvMenuSettings = new QTreeWidget(this);
    lvMenuSettings->setObjectName(QStringLiteral("lvMenuSettings"));
    lvMenuSettings->setHeaderHidden(true);
    lvMenuSettings->setMinimumWidth(200);
    left->addWidget(lvMenuSettings, 1);

    auto* hatch = new THatchPanel(this);
    hatch->setObjectName(QStringLiteral("pnButtons"));
    auto* buttons = new QVBoxLayout(hatch);
    btnSave = new QPushButton(QStringLiteral("&Zapisz"), hatch);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("&Porzuć"), hatch);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnTest = new QPushButton(QStringLiteral("Test"), hatch);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    for (QPushButton* b : {btnSave, btnCancel, btnTest}) {
        // No button acts as the dialog's default on Enter; HandleKey decides what Enter does.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    left->addWidget(hatch);
    main->addLayout(left);

    pcSettings = new QStackedWidget(this);
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    // Pages are added in SettingPages order, which keeps the index match that ShowPage and the
    // tree rely on.
    for (const TSettingPage& page : SettingPages())
        pcSettings->addWidget(page.Record == TSettingRecord::Popup ? CreatePopupPage(page) : CreatePage(page));
    main->addWidget(pcSettings, 1);

    // Save goes through done, which can keep the dialog open when the database write fails.
    connect(btnSave, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(btnTest, &QPushButton::clicked, this, [this] {
        // The focus moves before the records are written, so the control being edited leaves its
        // edit first.
        focusNextChild();
        TableCommit();
    });
    // Both signals lead to TreeItemChosen, which ignores the page already shown, so one click does
    // not act twice.
    connect(lvMenuSettings, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* Item) { TreeItemChosen(Item); });
    connect(lvMenuSettings, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* Item) { TreeItemChosen(Item); });

    // as high as the screen leaves above the task bar
    int height = 720;
    if (const QScreen* s = QGuiApplication::primaryScreen())
        height = std::min(height, s->geometry().height() - GetTaskBarWindowsHeight());
    resize(980, std::max(400, height));
}

QWidget* TUserGUISettnigsForm::CreatePage(const TSettingPage& Page)
{
    auto* page = new QWidget(pcSettings);
    page->setObjectName(Page.Name);
    auto* layout = new QVBoxLayout(page);
    auto* header = new QLabel(Page.Header, page);
    header->setObjectName(Page.Name + QStringLiteral("Header"));
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    layout->addWidget(header);

    auto* form = new QFormLayout;
    for (const TSettingField& field : Page.Fields) {
        bool known = false;
        for (const TBinding& b : m_bindings)
            known = known || b.Field.Column == field.Column;
        // a column on two pages would have two controls; the first one stands
        if (known)
            continue;
        QWidget* control = CreateFieldControl(field, page);
        // The binding remembers the page's record, so ShowRecord and WriteRecord only touch the
        // controls of the record they handle.
        m_bindings << TBinding{Page.Record, field, control};
        form->addRow(field.Label, control);
    }
    layout->addLayout(form);

    auto* restore = new QPushButton(QStringLiteral("PRZYWRÓĆ DOMYŚLNE USTAWIENIA"), page);
    restore->setObjectName(QStringLiteral("btnRestore_") + Page.Name);
    restore->setToolTip(QStringLiteral("Przywrócenie  domyślnych ustawień"));
    restore->setAutoDefault(false);
    // The record is copied so the lambda does not hold a reference to the page.
    const TSettingRecord record = Page.Record;
    connect(restore, &QPushButton::clicked, this, [this, record] { RestoreDefaults(record); });
    layout->addWidget(restore, 0, Qt::AlignLeft);

    for (const QString& name : Page.Previews) {
        auto* box = new ImageListBox(page);
        // PaintGroup finds a preview's group through its parent page's object name, so the preview
        // must stay a direct child of the page.
        box->setObjectName(name);
        box->setMinimumHeight(60);
        m_previews << box;
        layout->addWidget(box);
    }
    layout->addStretch(1);
    return page;
}

QWidget* TUserGUISettnigsForm::CreateFieldControl(const TSettingField& Field, QWidget* Parent)
{
    QWidget* control = nullptr;
    switch (Field.Kind) {
    case TSettingKind::Number: {
        // A column without its own limits gets 0 to 9999 in steps of 1.
        const TSpinLimits limits = SettingSpinLimits(Field.Column).value_or(TSpinLimits{0, 9999, 1});
        control = CreateStepOnlySpinBox(Parent, limits);
        break;
    }
    case TSettingKind::FontName:
        control = fontPicker(Parent);
        break;
    case TSettingKind::FontColor:
        control = new TColorButton(Parent);
        break;
    default:
        // Every other kind is a fixed list of entries; the entry's index maps to the stored value.
        control = choiceBox(SettingChoices(Field.Kind), Parent);
        break;
    }
    control->setObjectName(Field.Column);
    HookChange(control);
    return control;
}

QWidget* TUserGUISettnigsForm::CreatePopupPage(const TSettingPage& Page)
{
    auto* page = new QWidget(pcSettings);
    page->setObjectName(Page.Name);
    auto* outer = new QVBoxLayout(page);
    // The popup page has many rows, so it scrolls.
    sbPopup = new QScrollArea(page);
    sbPopup->setObjectName(QStringLiteral("sbPopup"));
    sbPopup->setWidgetResizable(true);
    outer->addWidget(sbPopup);
    auto* inner = new QWidget(sbPopup);
    auto* layout = new QVBoxLayout(inner);
    auto* header = new QLabel(Page.Header, inner);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    layout->addWidget(header);

    const QStringList yesNo = SettingChoices(TSettingKind::YesNo);
    auto* form = new QFormLayout;
    const TPopupSpinLimits limits;
    const auto add = [&](QWidget* Control, const char* Name, const QString& Label) {
        Control->setObjectName(QString::fromLatin1(Name));
        form->addRow(Label, Control);
        HookChange(Control);
    };
    // These controls are not in m_bindings, so ShowRecord and WriteRecord never touch them;
    // pgPopupSettingsShow and pgPopupSettingsHide move their values.
    add(cbPopupTextAlign = choiceBox(PopupTextPositions(), inner), "cbPopupTextAlign",
        QStringLiteral("Pozycja wyświetlanego tekstu"));
    add(sePopupHeight = CreateStepOnlySpinBox(inner, limits.Height), "sePopupHeight",
        QStringLiteral("Wysokość menu podręcznego"));
    add(sePopupWidth = CreateStepOnlySpinBox(inner, limits.Width), "sePopupWidth",
        QStringLiteral("Szerokość menu podręcznego"));
    add(cbPopupTextVisible = choiceBox(yesNo, inner), "cbPopupTextVisible",
        QStringLiteral("Wyświetlać tekst na przycisku"));
    add(cbPopupColumns = choiceBox(PopupColumnChoices(), inner), "cbPopupColumns",
        QStringLiteral("Ilość kolumn menu podręcznego"));
    add(cbPopupFontSize = choiceBox(PopupFontSizeChoices(), inner), "cbPopupFontSize",
        QStringLiteral("Rozmiar czcionki"));
    add(cbPopupFontStyle = choiceBox(SettingChoices(TSettingKind::FontStyle), inner), "cbPopupFontStyle",
        QStringLiteral("Styl czcionki"));
    add(cbPopupFontName = fontPicker(inner), "cbPopupFontName", QStringLiteral("Nazwa czcionki"));
    add(cbPopupFontColor = new TColorButton(inner), "cbPopupFontColor", QStringLiteral("Kolor czcionki"));
    add(cbPopupBorder = choiceBox(yesNo, inner), "cbPopupBorder",
        QStringLiteral("Pokazuj obramowanie menu podręcznego"));
    add(sePopupBorderWidth = CreateStepOnlySpinBox(inner, limits.BorderWidth), "sePopupBorderWidth",
        QStringLiteral("Szerokość obramowania"));
    add(cbPopupBorderColor = new TColorButton(inner), "cbPopupBorderColor", QStringLiteral("Kolor obramowania"));
    add(cbPopupTransparent = choiceBox(yesNo, inner), "cbPopupTransparent", QStringLiteral("Pokazuj przezroczyste"));
    add(cbPopupBackground = new TColorButton(inner), "cbPopupBackground", QStringLiteral("Kolor tła menu podręcznego"));
    add(cbPopupOnlyOne = choiceBox(yesNo, inner), "cbPopupOnlyOne", QStringLiteral("Wyświetlaj tylko jedno menu"));
    layout->addLayout(form);

    auto* restore = new QPushButton(QStringLiteral("PRZYWRÓĆ DOMYŚLNE USTAWIENIA"), inner);
    restore->setObjectName(QStringLiteral("btnRestore_") + Page.Name);
    restore->setToolTip(QStringLiteral("Przywrócenie  domyślnych ustawień"));
    restore->setAutoDefault(false);
    connect(restore, &QPushButton::clicked, this, [this] { RestoreDefaults(TSettingRecord::Popup); });
    layout->addWidget(restore, 0, Qt::AlignLeft);
    layout->addStretch(1);
    sbPopup->setWidget(inner);
    return page;
}

void TUserGUISettnigsForm::HookChange(QWidget* Control)
{
    // QFontComboBox derives from QComboBox, so it is tested first and only its font signal is
    // connected.
    if (auto* spin = qobject_cast<QSpinBox*>(Control))
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] { dbActionEventsChange(spin); });
    else if (auto* font = qobject_cast<QFontComboBox*>(Control))
        connect(font, &QFontComboBox::currentFontChanged, this, [this, font] { dbActionEventsChange(font); });
    else if (auto* box = qobject_cast<QComboBox*>(Control))
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] { dbActionEventsChange(box); });
    else if (auto* colour = qobject_cast<TColorButton*>(Control))
        connect(colour, &TColorButton::ColorChanged, this, [this, colour] { dbActionEventsChange(colour); });
}

// ---- records and controls

TLocalTable& TUserGUISettnigsForm::RecordTable(TSettingRecord Record)
{
    // Viewer and any other value fall through to the viewer record.
    switch (Record) {
    case TSettingRecord::App:
        return Data.local;
    case TSettingRecord::Form:
        return Data.localFormGUI;
    case TSettingRecord::Popup:
        return Data.localPopup;
    case TSettingRecord::Viewer:
        break;
    }
    return Data.localViewer;
}

void TUserGUISettnigsForm::ShowRecord(TSettingRecord Record)
{
    TLocalTable& t = RecordTable(Record);
    // An empty table is skipped only while browsing; one holding an inserted row still gets its
    // values.
    if (!t.Active() || (t.RecordCount() == 0 && t.State() == dsBrowse))
        return;
    // The previous flag is restored rather than cleared, so a call made while the flag is already
    // set leaves it set.
    const bool was = m_updating;
    m_updating = true;
    for (const TBinding& b : m_bindings) {
        if (b.Record != Record || t.ColumnIndex(b.Field.Column) < 0)
            continue;
        const QVariant v = t.FieldByName(b.Field.Column);
        switch (b.Field.Kind) {
        case TSettingKind::Number:
            static_cast<QSpinBox*>(b.Control)->setValue(v.toInt());
            break;
        case TSettingKind::FontName:
            showFont(static_cast<QFontComboBox*>(b.Control), v.toString());
            break;
        case TSettingKind::FontColor:
            static_cast<TColorButton*>(b.Control)->SetColorValue(ColorOfValue(v));
            break;
        default:
            // SettingChoiceIndex turns the stored value into the entry's index.
            static_cast<QComboBox*>(b.Control)->setCurrentIndex(SettingChoiceIndex(b.Field.Kind, v));
            break;
        }
    }
    m_updating = was;
}

void TUserGUISettnigsForm::WriteRecord(TSettingRecord Record)
{
    TLocalTable& t = RecordTable(Record);
    if (!t.Active() || (t.RecordCount() == 0 && t.State() == dsBrowse))
        return;
    // a record that refuses keeps its edit; the others still get theirs
    try {
        // A table already in edit or insert keeps that state; only a browsing one is put into
        // edit.
        if (t.State() == dsBrowse)
            t.Edit();
        for (const TBinding& b : m_bindings) {
            if (b.Record != Record || t.ColumnIndex(b.Field.Column) < 0)
                continue;
            switch (b.Field.Kind) {
            case TSettingKind::Number:
                SetColumnNumber(t, b.Field.Column, static_cast<QSpinBox*>(b.Control)->value());
                break;
            case TSettingKind::FontName: {
                const QString family = pickerFamily(static_cast<QFontComboBox*>(b.Control));
                // An empty family, from a stored font the picker lacks, leaves the stored name
                // unchanged.
                if (!family.isEmpty())
                    t.SetFieldValue(b.Field.Column, family);
                break;
            }
            case TSettingKind::FontColor:
                SetColumnNumber(t, b.Field.Column, static_cast<TColorButton*>(b.Control)->ColorValue());
                break;
            default: {
                // an entry not chosen leaves the stored value
                const QVariant value =
                    SettingChoiceValue(b.Field.Kind, static_cast<QComboBox*>(b.Control)->currentIndex());
                if (!value.isNull())
                    SetColumnNumber(t, b.Field.Column, value.toInt());
                break;
            }
            }
        }
    } catch (const std::exception&) {
        // that record keeps its edit
        db::TraceError("TUserGUISettnigsForm::WriteRecord");
    }
}

void TUserGUISettnigsForm::TableCommit()
{
    // The popup record is not written here; only pgPopupSettingsHide writes it.
    for (TSettingRecord r : {TSettingRecord::App, TSettingRecord::Form, TSettingRecord::Viewer})
        WriteRecord(r);
    CommitUserGUISettingsData(Data);
}

void TUserGUISettnigsForm::pgPopupSettingsShow()
{
    const TPopupControls c = PopupControlsOf(Data.localPopup);
    // With no popup row, the controls keep what they show and only the scroll position is reset.
    if (Data.localPopup.RecordCount() > 0) {
        const bool was = m_updating;
        m_updating = true;
        showFont(cbPopupFontName, c.FontName);
        // a size outside the list shows nothing and is written back as it was
        cbPopupFontSize->setCurrentIndex(c.FontSize);
        cbPopupTextAlign->setCurrentIndex(c.TextPosition);
        cbPopupTextVisible->setCurrentIndex(c.ShowText);
        cbPopupColumns->setCurrentIndex(c.Columns);
        cbPopupFontStyle->setCurrentIndex(c.FontStyle);
        cbPopupBorder->setCurrentIndex(c.DrawBorder);
        cbPopupTransparent->setCurrentIndex(c.Transparent);
        cbPopupOnlyOne->setCurrentIndex(c.OnlyOne);
        sePopupHeight->setValue(c.Height);
        sePopupWidth->setValue(c.Width);
        sePopupBorderWidth->setValue(c.BorderWidth);
        cbPopupFontColor->SetColorValue(c.FontColor);
        cbPopupBorderColor->SetColorValue(c.BorderColor);
        cbPopupBackground->SetColorValue(c.BackgroundColor);
        m_updating = was;
    }
    // Each time the page is shown it starts at the top.
    sbPopup->verticalScrollBar()->setValue(0);
}

void TUserGUISettnigsForm::pgPopupSettingsHide()
{
    // Without a row there is nothing to write, so the controls' values are dropped.
    if (!Data.localPopup.Active() || Data.localPopup.RecordCount() == 0)
        return;
    TPopupControls c;
    c.TextPosition = cbPopupTextAlign->currentIndex();
    c.Height = sePopupHeight->value();
    c.Width = sePopupWidth->value();
    c.ShowText = cbPopupTextVisible->currentIndex();
    c.Columns = cbPopupColumns->currentIndex();
    c.FontSize = cbPopupFontSize->currentIndex();
    c.FontStyle = cbPopupFontStyle->currentIndex();
    c.FontName = pickerFamily(cbPopupFontName);
    c.FontColor = cbPopupFontColor->ColorValue();
    c.DrawBorder = cbPopupBorder->currentIndex();
    c.BorderWidth = sePopupBorderWidth->value();
    c.BorderColor = cbPopupBorderColor->ColorValue();
    c.Transparent = cbPopupTransparent->currentIndex();
    c.BackgroundColor = cbPopupBackground->ColorValue();
    c.OnlyOne = cbPopupOnlyOne->currentIndex();
    WritePopupControls(c, Data.localPopup);
}

// ---- previews

void TUserGUISettnigsForm::PaintGroup(TPreviewGroup Group)
{
    for (ImageListBox* box : m_previews) {
        // The group comes from the preview's page name, so only the previews of the requested
        // group are repainted.
        const TPreviewGroup group = PreviewGroupOfPage(box->parentWidget()->objectName());
        if (group != Group)
            continue;
        // a preview that cannot be painted keeps its last painting
        try {
            switch (group) {
            case TPreviewGroup::App: {
                // Without the table given to PrepareData, an empty table is used and the preview
                // gets no buttons.
                TLocalTable& actions = m_actions ? *m_actions : m_noActions;
                box->ClearItems();
                int added = 0;
                // For example, rows with tags null, 5, 0, 7 give a preview of buttons 5 and 7;
                // rows are read only until six have been added.
                for (int row = 0; row < actions.RecordCount() && added < kAppPreviewButtons; ++row) {
                    const QVariant tag = actions.Value(row, QStringLiteral("ITEM_TAG"));
                    if (tag.isNull() || tag.toInt() <= 0)
                        continue;
                    box->AddItem()->SetTag(tag.toInt());
                    ++added;
                }
                // Painted with Data.local, the look record being edited, so each change shows at
                // once.
                LoadButtonToImageListBox(box, uiApp, Data.local, actions);
                break;
            }
            case TPreviewGroup::Form:
                LoadButtonToFormImageListBox(FormGUIPrototype.get(), box, uiFormGUI, Data.localGUIAction,
                                             Data.localFormGUI);
                break;
            case TPreviewGroup::Viewer:
                LoadViewerGUIForSettings(box, Data.ViewerData, Data.localViewer);
                break;
            default:
                break;
            }
        } catch (...) {
            // only a preview: the settings being edited are untouched
            db::TraceError("TUserGUISettnigsForm::PaintGroup");
        }
    }
}

void TUserGUISettnigsForm::LoadSettings(QObject* Sender)
{
    // A null sender, as from PrepareData, paints all three groups; any other sender paints only
    // the current page's group.
    if (!Sender) {
        for (TPreviewGroup g : {TPreviewGroup::App, TPreviewGroup::Form, TPreviewGroup::Viewer})
            PaintGroup(g);
    } else if (QWidget* page = pcSettings->currentWidget()) {
        PaintGroup(PreviewGroupOfPage(page->objectName()));
    }
    SetEventsImageListBox();
    try {
        setWindowTitle(QStringLiteral("KONFIGURACJA GUI DLA UŻYTKOWNIKA : ") +
                       GetLoginName(Core().Kod_uzytkownika).toUpper());
    } catch (const std::exception&) {
        // the title without the login name
        db::TraceError("TUserGUISettnigsForm::LoadSettings");
    }
}

void TUserGUISettnigsForm::SetEventsImageListBox()
{
    for (ImageListBox* box : m_previews)
        EventsImageListBoxClear(box);
}

void TUserGUISettnigsForm::ApplyEventsChange()
{
    // The first commit runs while m_live is still false; only the changes made after it write and
    // repaint live.
    TableCommit();
    m_live = true;
}

void TUserGUISettnigsForm::dbActionEventsChange(QObject* Sender)
{
    // Before PrepareData ends, during destruction, or while the code sets controls itself, a
    // change does nothing.
    if (!m_live || m_updating)
        return;
    TableCommit();
    LoadSettings(Sender);
}

// ---- pages and tree

int TUserGUISettnigsForm::ActivePage() const
{
    return pcSettings->currentIndex();
}

void TUserGUISettnigsForm::ShowPage(int Index)
{
    if (Index < 0 || Index >= pcSettings->count())
        return;
    // With no popup page, the index equals the page count, which no valid Index matches, so the
    // popup is never read or written here.
    const int popup = int(std::find_if(SettingPages().begin(), SettingPages().end(),
                                       [](const TSettingPage& p) { return p.Record == TSettingRecord::Popup; }) -
                          SettingPages().begin());
    // Leaving the popup page writes its controls into the record before the page switches;
    // entering it reads them back.
    if (m_shownPage == popup && Index != popup)
        pgPopupSettingsHide();
    pcSettings->setCurrentIndex(Index);
    if (Index == popup && m_shownPage != popup)
        pgPopupSettingsShow();
    m_shownPage = Index;
}

void TUserGUISettnigsForm::CreateTreeViewMenu()
{
    // Clearing and filling the tree emits currentItemChanged; with signals blocked, building it
    // switches no page.
    const QSignalBlocker quiet(lvMenuSettings);
    lvMenuSettings->clear();
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < SettingPages().size(); ++i) {
        const TSettingPage& page = SettingPages().at(i);
        // Consecutive pages with the same group share one top item, which takes the first of their
        // indexes. For example, pages 0 and 1 in group A and page 2 in group B give A(0) holding 0
        // and 1, and B(2) holding 2.
        if (!group || group->text(0) != page.Group) {
            group = new QTreeWidgetItem(lvMenuSettings, QStringList{page.Group});
            group->setData(0, kPageRole, i);
        }
        auto* entry = new QTreeWidgetItem(group, QStringList{page.Entry});
        entry->setData(0, kPageRole, i);
    }
    lvMenuSettings->expandAll();
    lvMenuSettings->setCurrentItem(lvMenuSettings->topLevelItem(0));
}

void TUserGUISettnigsForm::TreeItemChosen(QTreeWidgetItem* Item)
{
    if (!Item)
        return;
    const int index = Item->data(0, kPageRole).toInt();
    if (index == m_shownPage)
        return;
    ShowPage(index);
    // Before live mode, choosing an entry only switches the page.
    if (!m_live)
        return;
    // The tree as sender means only the new page's previews are painted.
    LoadSettings(lvMenuSettings);
    TableCommit();
    focusNextChild();
}

void TUserGUISettnigsForm::RestoreDefaults(TSettingRecord Record)
{
    switch (Record) {
    case TSettingRecord::App:
        // ShowRecord silences the control signals, so the application record is committed and
        // repainted here directly, even before live mode.
        RestoreApplicationDefaults(m_user, Data.local);
        ShowRecord(TSettingRecord::App);
        TableCommit();
        LoadSettings(pcSettings);
        break;
    case TSettingRecord::Form:
        DefaultSettingsFormGUI(Data.localFormGUI, m_user);
        // dbActionEventsChange commits and repaints only in live mode.
        ShowRecord(TSettingRecord::Form);
        dbActionEventsChange(pcSettings);
        break;
    case TSettingRecord::Viewer:
        RestoreViewerDefaults(Data.localViewer);
        ShowRecord(TSettingRecord::Viewer);
        dbActionEventsChange(pcSettings);
        break;
    case TSettingRecord::Popup:
        // Only the controls are refilled; the popup record is written when the page is left or
        // when saving.
        SetDefaultPopupSettings(Data.localPopup, m_user);
        pgPopupSettingsShow();
        break;
    }
}

// ---- showing, keys and closing

void TUserGUISettnigsForm::PrepareData(int UserIDLogin, TLocalTable* LocalActionTable)
{
    m_user = UserIDLogin;
    m_actions = LocalActionTable;
    // The error is held until the controls, previews and live mode are set up from what was read,
    // then rethrown.
    std::exception_ptr failure;
    try {
        LoadUserGUISettingsData(UserIDLogin, Data);
    } catch (...) {
        failure = std::current_exception();
    }
    for (TSettingRecord r : {TSettingRecord::App, TSettingRecord::Form, TSettingRecord::Viewer})
        ShowRecord(r);
    LoadSettings(nullptr);
    SetEventsImageListBox();
    // Live mode starts only after the records are shown and the previews painted.
    ApplyEventsChange();
    ShowPage(0);
    if (failure)
        std::rethrow_exception(failure);
}

void TUserGUISettnigsForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Resetting the shown page makes ShowPage(0) act as on a first show, even if the last run
    // ended on another page.
    m_shownPage = -1;
    ShowPage(0);
    CreateTreeViewMenu();
    // The popup controls are refilled from the record on each show, whichever page is current.
    pgPopupSettingsShow();
    SetEventsImageListBox();
}

bool TUserGUISettnigsForm::HandleKey(QKeyEvent* Event)
{
    try {
        switch (Event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter moves the focus only where IsFindNextControl allows; otherwise the key goes on
            // as usual.
            if (!IsFindNextControl(QApplication::focusWidget()))
                return false;
            focusNextChild();
            return true;
        case Qt::Key_Escape:
            // The key is taken even with Cancel disabled, so Esc never reaches QDialog's own
            // reject.
            if (btnCancel->isEnabled())
                btnCancel->click();
            return true;
        case Qt::Key_F12:
            if (btnSave->isEnabled())
                btnSave->click();
            return true;
        default:
            return false;
        }
    } catch (...) {
        // the key is taken all the same
        db::TraceError("TUserGUISettnigsForm::HandleKey");
        return true;
    }
}

bool TUserGUISettnigsForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Only widgets inside this dialog's own window count, so a combo box's drop-down, which is a
    // window of its own, keeps its keys.
    if (Event->type() == QEvent::KeyPress && Watched->isWidgetType() &&
        static_cast<QWidget*>(Watched)->window() == this && HandleKey(static_cast<QKeyEvent*>(Event)))
        return true;
    return QDialog::eventFilter(Watched, Event);
}

void TUserGUISettnigsForm::keyPressEvent(QKeyEvent* Event)
{
    if (!HandleKey(Event))
        QDialog::keyPressEvent(Event);
}

void TUserGUISettnigsForm::done(int Result)
{
    // a save that did not reach the database keeps the dialog open with the user's changes
    if (Result == QDialog::Accepted && !SaveToDatabase())
        return;
    QDialog::done(Result);
}

bool TUserGUISettnigsForm::SaveToDatabase()
{
    QString failure;
    {
        // The braces end the cursor's lifetime before the message below, so the error box shows
        // with the normal cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct TRestore {
            ~TRestore() { QApplication::restoreOverrideCursor(); }
        } restore;
        focusNextChild();
        // The popup controls are written even when their page is still the one shown.
        pgPopupSettingsHide();
        TableCommit();
        // With no database module, the save counts as done and the dialog closes.
        if (!Core().DM)
            return true;
        try {
            // The callback, which stores the main menu's layout for m_user, is passed to
            // SaveUserGUISettingsData.
            return SaveUserGUISettingsData(Data, [this] {
                if (App().ATabPager)
                    SaveUserGraphicInterfaceStructure({App().ATabPager.data()}, m_user);
            });
        } catch (const EUsersConnectionDown&) {
            // the user has been told once, with the server's reason
            db::TraceError("TUserGUISettnigsForm::SaveToDatabase");
            // False keeps the dialog open; done returns without closing.
            return false;
        } catch (const std::exception& e) {
            failure = ErrorBoxText(e);
        }
    }
    Komunikat(QString(), QStringLiteral("Zapisanie ustawień GUI do bazy nie powiodło się.\r\nPrzyczyna : ") + failure,
              QStringLiteral("L"), 1);
    return false;
}

// ---------------------------------------------------------------------------------------------

bool SetUserGUI(QWidget* UserGUI, int UserIDLogin, TLocalTable& LocalActionTable)
{
    std::unique_ptr<TUserGUISettnigsForm> form;
    bool saved = false;
    const auto repaintMain = [] {
        if (App().MainForm)
            App().MainForm->update();
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        form = std::make_unique<TUserGUISettnigsForm>();
        try {
            form->PrepareData(UserIDLogin, &LocalActionTable);
        } catch (...) {
            // shown in the error box; the dialog opens with what was read
            QApplication::restoreOverrideCursor();
            // The cursor is released so the error box shows normally, then set again to keep the
            // pops balanced.
            Error();
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        QApplication::restoreOverrideCursor();
        saved = ExecModal(*form) == QDialog::Accepted;
        if (saved) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // The dialog is destroyed before the windows reload their menus.
            form.reset();
            repaintMain();
            QWidget* window = UserGUI ? UserGUI->window() : nullptr;
            // A caller's window that is the main window, or no window at all, reloads the main
            // window's menu, button bar and chosen option; any other window gets LoadUserGUI.
            if (App().MainForm && (!window || window == App().MainForm)) {
                App().MainForm->LoadUserGUI();
                App().MainForm->LoadButtonBar();
                App().MainForm->SelectMenuOption();
            } else if (window) {
                LoadUserGUI(window, UserIDLogin, LocalActionTable);
            }
            QApplication::restoreOverrideCursor();
        } else if (App().ATabPager) {
            // the previews are painted as application menu, which sizes the menu's panel: a
            // section's own list box sizes it again
            const QList<ImageListBox*> sections = App().ATabPager->findChildren<ImageListBox*>();
            if (!sections.isEmpty())
                SetExpanderPanelSettings(sections.first());
        }
    } catch (...) {
        // Every cursor is popped, the form destroyed and the main window repainted before the
        // error goes on to the caller.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        form.reset();
        repaintMain();
        throw;
    }
    form.reset();
    repaintMain();
    // All override cursors are popped at the end, including any left behind by the calls made
    // here.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    return saved;
}
