/*
 * A modal dialog that adds or edits one scheduled synchronization task. It holds the start date
 * and time, an optional repeating cycle, whether the task goes to the Windows scheduler, and which
 * of three synchronization models run. The constructor builds the controls and fills them with the
 * current time and defaults; in edit mode the first programmatic show calls LoadData, which fills
 * them from the current row of the data module's schedule list. OK goes through done, which calls
 * SaveData; SaveData builds the values with TaskValues, checks them and writes them, and the
 * dialog closes only after a good save or an abandoned one. AddNewTask and EditTask open the
 * dialog, and EditTask first places the list on the row that LoadData reads.
 */
#include "console/ui/schedule/frmAddEditTask.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "console/core/bars/FormGUI.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/schedule/Scheduler.h"
#include "console/core/service/uServiceStatus.h"
#include "console/ui/bars/PlainFormBar.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/dialogs/uSimpleDialogGui.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/schedule/UpDownEdit.h"
#include "db/Trace.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Null reads as 0, so a null CYKL selects the first cycle, and a null STATUS or TYP counts as no
// flags set.
int intOf(const QVariant& v)
{
    return v.isNull() ? 0 : v.toInt();
}

// The field is as wide as the dates of its range's ends need, as Qt measures it: a month's
// name longer than theirs ("października") would lose the year.
void fitEveryMonth(QDateEdit* Edit)
{
    // Polishing first makes the font metrics those of the styled font rather than the default one.
    Edit->ensurePolished();
    const QFontMetrics metrics = Edit->fontMetrics();
    const auto width = [&](const QDate& Day) {
        return metrics.horizontalAdvance(Edit->locale().toString(Day, Edit->displayFormat()) + QLatin1Char(' '));
    };
    const int measured = std::max(width(Edit->minimumDate()), width(Edit->maximumDate()));
    int widest = measured;
    // Every month is measured on the 28th, a day each month has, in the maximum date's year.
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, width(QDate(Edit->maximumDate().year(), month, 28)));
    // For example, if the range's ends measure 120 px and the widest month 150 px, the field gets
    // 30 px more than its size hint.
    Edit->setMinimumWidth(Edit->sizeHint().width() + widest - measured);
}

// The label's mnemonic, the letter after & in its text, moves focus to buddy.
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// Builds three groups (when, cycle, model) above the button bar. FormKeyDown runs the two actions
// by the object names set here, so those names must stay as they are.
TAddEditTaskForm::TAddEditTaskForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddEditTaskForm"));
    setWindowTitle(QStringLiteral("DODAJ / EDYTUJ  ZADANIE HARMONOGRAMU"));
    // The Polish locale makes the month names of "dd MMMM yyyy" Polish, whatever the system locale
    // is.
    const QLocale polish(QLocale::Polish, QLocale::Poland);

    dtpDate = new QDateEdit(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setLocale(polish);
    dtpDate->setDisplayFormat(QStringLiteral("dd MMMM yyyy"));
    dtpDate->setCalendarPopup(true);
    dtpTime = new QTimeEdit(this);
    dtpTime->setObjectName(QStringLiteral("dtpTime"));
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* when = new QGroupBox(QStringLiteral("OKREŚLENIE  DATY I CZASU WYKONANIA SYNCHRONIZACJI"), this);
    auto* whenLayout = new QGridLayout(when);
    whenLayout->addWidget(buddyLabel(QStringLiteral("&Data  "), dtpDate, when), 0, 0);
    whenLayout->addWidget(dtpDate, 0, 1);
    whenLayout->addWidget(buddyLabel(QStringLiteral("&Godz. wykon."), dtpTime, when), 0, 2);
    whenLayout->addWidget(dtpTime, 0, 3);

    chkCycle = new QCheckBox(this);
    chkCycle->setObjectName(QStringLiteral("chkCycle"));
    chkCycle->setChecked(true);
    cbCycle = new QComboBox(this);
    cbCycle->setObjectName(QStringLiteral("cbCycle"));
    cbCycle->addItems({QStringLiteral("Dzienny"), QStringLiteral("Tygodniowy"), QStringLiteral("Miesięczny")});
    txtRepeat = new TUpDownEdit(this);
    txtRepeat->setObjectName(QStringLiteral("txtRepeat"));
    // 365 is the daily cycle's maximum; cbCycleChange narrows it when another cycle is chosen.
    txtRepeat->setRange(1, 365);
    txtRepeat->setValue(1);
    lblCycleCaption = new QLabel(QStringLiteral("Dzień"), this);
    lblCycleCaption->setObjectName(QStringLiteral("lblCycleCaption"));
    cbWindowsTask = new QComboBox(this);
    cbWindowsTask->setObjectName(QStringLiteral("cbWindowsTask"));
    cbWindowsTask->addItems({QStringLiteral("Pominięte w  harmonogramie systemu Windows"),
                             QStringLiteral("Dodane do harmonogramu systemu Windows")});
    cbCompressed = new QCheckBox(QStringLiteral("Kompresowanie pliku kopii zapasowych"), this);
    cbCompressed->setObjectName(QStringLiteral("cbCompressed"));
    // The checkbox is hidden, but LoadData still sets it and TaskValues still reads it into
    // STATUS.
    cbCompressed->hide();
    auto* cycle = new QGroupBox(QStringLiteral("CYKL W JAKIM SYNCHRONIZACJA MA SIĘ WYKONYWAĆ"), this);
    auto* cycleLayout = new QGridLayout(cycle);
    cycleLayout->addWidget(chkCycle, 0, 0);
    cycleLayout->addWidget(buddyLabel(QStringLiteral("C&ykl "), cbCycle, cycle), 0, 1);
    cycleLayout->addWidget(cbCycle, 0, 2);
    cycleLayout->addWidget(buddyLabel(QStringLiteral("&Powtarzaj co"), txtRepeat, cycle), 0, 3);
    cycleLayout->addWidget(txtRepeat, 0, 4);
    cycleLayout->addWidget(lblCycleCaption, 0, 5);
    cycleLayout->addWidget(buddyLabel(QStringLiteral("&Typ"), cbWindowsTask, cycle), 1, 1);
    cycleLayout->addWidget(cbWindowsTask, 1, 2, 1, 4);
    cycleLayout->addWidget(cbCompressed, 2, 2, 1, 4);

    syncData = new TOnOffSwitch(QStringLiteral("syncData"), this);
    syncPDF = new TOnOffSwitch(QStringLiteral("syncPDF"), this);
    syncB2B = new TOnOffSwitch(QStringLiteral("syncB2B"), this);
    for (TOnOffSwitch* s : {syncData, syncPDF, syncB2B})
        s->TextFollowsState();
    auto* model = new QGroupBox(QStringLiteral("OKREŚLENIE JAKI MODEL SYNCHRONIZACJI MA BYĆ URUCHOMIONY"), this);
    auto* modelLayout = new QGridLayout(model);
    modelLayout->addWidget(buddyLabel(QStringLiteral("Synchronizacja danych w modelu B2B-2-ERP "), syncData, model), 0,
                           0);
    modelLayout->addWidget(syncData, 0, 1);
    modelLayout->addWidget(buddyLabel(QStringLiteral("Synchronizacja danych w modelu ERP-2-B2B"), syncPDF, model), 1,
                           0);
    modelLayout->addWidget(syncPDF, 1, 1);
    modelLayout->addWidget(buddyLabel(QStringLiteral("Synchronizacja danych w modelu B2B-2-B2B"), syncB2B, model), 2,
                           0);
    modelLayout->addWidget(syncB2B, 2, 1);

    acFORM_POST = new QAction(QStringLiteral("Zapisz"), this);
    acFORM_POST->setObjectName(QStringLiteral("acFORM_POST"));
    acFORM_CANCEL = new QAction(QStringLiteral("Porzuć"), this);
    acFORM_CANCEL->setObjectName(QStringLiteral("acFORM_CANCEL"));
    // Zapisz goes through accept and so through the overridden done, which saves before closing.
    connect(acFORM_POST, &QAction::triggered, this, &QDialog::accept);
    connect(acFORM_CANCEL, &QAction::triggered, this, &QDialog::reject);
    FormBTN = CreateSimpleDialogBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(when);
    layout->addWidget(cycle);
    layout->addWidget(model);
    layout->addWidget(FormBTN->parentWidget()); // the bar's panel

    connect(cbCycle, &QComboBox::currentIndexChanged, this, &TAddEditTaskForm::cbCycleChange);
    connect(txtRepeat, &QSpinBox::valueChanged, this, &TAddEditTaskForm::txtRepeatChange);

    // FormCreate
    const QDateTime now = Now();
    dtpDate->setDate(now.date());
    dtpTime->setTime(now.time());
    // The combo is already at index 0 after addItems, so no change signal fires and the caption
    // keeps its initial text.
    cbCycle->setCurrentIndex(0);
    // A new task defaults to being added to the Windows scheduler, with no way to change it;
    // LoadData locks the same choice for a loaded row whose STATUS has a tens digit.
    cbWindowsTask->setCurrentIndex(1);
    cbWindowsTask->setEnabled(false);
    // the dialog sees every key first, as Enter, Esc and F12 work from any control
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // This runs after the format and date are set, and before setFixedSize, so that the fixed size
    // includes the widened date field.
    fitEveryMonth(dtpDate);
    setFixedSize(sizeHint());
}

// Gives the unit's word for the current cycle and count, as GetCycleCaption makes it.
QString TAddEditTaskForm::GetCaption() const
{
    return GetCycleCaption(cbCycle->currentIndex(), txtRepeat->value());
}

// Each cycle limits the count: daily 365, weekly 52, monthly 12, and no selection (-1) falls back
// to 365. For example, switching to weekly while 100 is shown sets the maximum to 52 and the count
// to 1.
void TAddEditTaskForm::cbCycleChange()
{
    static const int maxima[] = {365, 52, 12};
    const int i = cbCycle->currentIndex();
    txtRepeat->setMaximum(i >= 0 && i < 3 ? maxima[i] : 365);
    txtRepeat->setValue(1);
    lblCycleCaption->setText(GetCaption());
}

void TAddEditTaskForm::txtRepeatChange()
{
    lblCycleCaption->setText(GetCaption());
}

// Precondition: the schedule list's current row is the edited task, as EditTask makes it by
// Locate.
void TAddEditTaskForm::LoadData()
{
    const TLocalTable& list = DataModule().IBDSScheduler;
    const QDateTime start = list.FieldByName(QStringLiteral("CZAS_ROZPOCZECIA")).toDateTime();
    dtpDate->setDate(start.date());
    dtpTime->setTime(start.time());
    const QVariant cykl = list.FieldByName(QStringLiteral("CYKL"));
    // A null CYKL marks a one-off task, so the cycle checkbox is cleared.
    chkCycle->setChecked(!cykl.isNull());
    // Setting the index runs cbCycleChange, which resets the maximum and sets the count to 1. That
    // is why the stored count is written only after this line.
    cbCycle->setCurrentIndex(intOf(cykl));
    if (chkCycle->isChecked()) {
        // For example, a weekly row stored with 60 raises the maximum from 52 to 60, so that 60 is
        // shown.
        const int count = intOf(list.FieldByName(QStringLiteral("CZESTOTLIWOSC")));
        // a count stored beyond the unit's range is shown as it is, not cut
        if (count > txtRepeat->maximum())
            txtRepeat->setMaximum(count);
        txtRepeat->setValue(count);
        // This is called explicitly because setValue emits nothing when the count equals the value
        // already shown, such as 1.
        txtRepeatChange();
    }
    // The units digit holds compression and the tens digit the Windows scheduler. For example, 12
    // checks compression (12 % 10 = 2 > 1) and locks the Windows choice on "added" (12 / 10 = 1).
    const int status = intOf(list.FieldByName(QStringLiteral("STATUS")));
    // The STATUS is kept as loaded, apart from what the controls show.
    FStatusLoad = status;
    cbCompressed->setChecked(status % 10 > 1);
    if (status / 10 > 0) {
        cbWindowsTask->setCurrentIndex(1);
        cbWindowsTask->setEnabled(false);
    }
    // TYP is a bit set: 1 for data, 2 for PDF, 4 for B2B. For example, 5 turns on data and B2B.
    const int typ = intOf(list.FieldByName(QStringLiteral("TYP")));
    syncData->SetOn(false);
    syncPDF->SetOn(false);
    if (typ & 1)
        syncData->SetOn(true);
    if (typ & 2)
        syncPDF->SetOn(true);
    if (typ & 4)
        syncB2B->SetOn(true);
}

TTaskValues TAddEditTaskForm::TaskValues() const
{
    const QTime time = dtpTime->time();
    TTaskValues task;
    // Seconds are dropped, so 14:30:45 is stored as 14:30:00.
    task.Start = QDateTime(dtpDate->date(), QTime(time.hour(), time.minute()));
    // With the cycle unchecked, both CYKL and CZESTOTLIWOSC are null, which LoadData reads back as
    // a one-off task.
    task.Cykl = chkCycle->isChecked() ? QVariant(cbCycle->currentIndex()) : QVariant();
    task.Czestotliwosc = chkCycle->isChecked() ? QVariant(txtRepeat->value()) : QVariant();
    task.Tworca = AppSettings().UserName();
    // Compression adds 1 and the Windows scheduler adds 10; for example, both together give 11.
    task.Status = (cbCompressed->isChecked() ? 1 : 0) + (cbWindowsTask->currentIndex() == 1 ? 10 : 0);
    // The same bits that LoadData reads are used here; for example, data plus B2B gives 5.
    task.Typ = (syncData->IsOn() ? 1 : 0) + (syncPDF->IsOn() ? 2 : 0) + (syncB2B->IsOn() ? 4 : 0);
    return task;
}

bool TAddEditTaskForm::SaveData()
{
    const TTaskValues task = TaskValues();
    // An empty text from TaskValuesProblem means the values may be saved.
    if (const QString problem = TaskValuesProblem(task); !problem.isEmpty()) {
        // the user is to finish the task, not to lose it: the dialog stays open
        Komunikat(windowTitle(), problem, QStringLiteral("W"), 1);
        return false;
    }
    try {
        // An empty result means the edited row no longer exists; otherwise it holds the key the
        // task was saved under.
        std::optional<int> key = SaveScheduledTask(DataModule(), task, FEditMode, FCurrID);
        if (!key) {
            FDeletedMeanwhile = true;
            // Any answer other than 6 abandons the save, and done then closes the dialog as
            // rejected.
            if (Komunikat(QStringLiteral("Uwaga"),
                          QStringLiteral("Zadanie zostało w międzyczasie usunięte przez innego użytkownika. Czy "
                                         "zapisać je jako nowe zadanie ?"),
                          QStringLiteral("P"), 6) != 6) {
                m_abandoned = true;
                return false;
            }
            // Key 0 with edit mode off inserts the task as a new row. Clearing FEditMode makes the
            // dialog no longer count as editing the old key.
            key = SaveScheduledTask(DataModule(), task, false, 0);
            FEditMode = false;
        }
        // EditTask locates the list on this key after the dialog closes.
        FCurrID = *key;
        return true;
    } catch (const std::exception& e) {
        PublishException(e);
        return false;
    }
}

// Loading happens only on a programmatic show, not on a spontaneous one from the window system, so
// restoring the window does not overwrite edits with the stored row. A load error is published and
// the dialog still opens.
void TAddEditTaskForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FEditMode && !event->spontaneous()) {
        LogAndGoOn([this] { LoadData(); }, [](const std::exception& e) { PublishException(e); });
    }
}

// An accept closes the dialog only after SaveData succeeds. A failed save keeps it open, unless
// the user abandoned a task deleted meanwhile; then the dialog closes as rejected. Other results
// close it directly.
void TAddEditTaskForm::done(int r)
{
    if (r == QDialog::Accepted && !SaveData()) {
        if (!m_abandoned)
            return;
        r = QDialog::Rejected;
    }
    QDialog::done(r);
}

// Returns true when the key was handled; the three callbacks move focus to the next control, run
// Porzuć, and run Zapisz.
bool TAddEditTaskForm::FormKeyDown(int Key)
{
    return DataFormKeyDown(
        Key, focusWidget(), [this] { focusNextChild(); },
        [this] { RunFormAction(this, QStringLiteral("acFORM_CANCEL")); },
        [this] { RunFormAction(this, QStringLiteral("acFORM_POST")); });
}

bool TAddEditTaskForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // a digit typed into a full section of the time replaces it, as the user expects; the
        // time edit refuses a third digit and would keep its time
        if ((watched == dtpTime || watched->parent() == dtpTime) && key->text().size() == 1 &&
            key->text().at(0).isDigit()) {
            const auto* edit = dtpTime->findChild<QLineEdit*>();
            // For example, with the cursor in an hour section showing "14" and nothing selected,
            // typing 9 selects the section, so that the 9 replaces it.
            if (edit && !edit->hasSelectedText() && dtpTime->sectionText(dtpTime->currentSection()).size() >= 2)
                dtpTime->setSelectedSection(dtpTime->currentSection());
        }
        // a drop-down's list, made when first opened, is not watched: it keeps its Enter and Esc
        if (key->modifiers() == Qt::NoModifier && FormKeyDown(key->key()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AddNewTask(QWidget* Owner)
{
    const int status = ServiceStatus();
    // Only scheduler statuses 3 to 6 allow a new task; any other status gives the message and no
    // dialog.
    if (status < 3 || status > 6) {
        Komunikat(QStringLiteral("DODAWANIE ZADANIA HARMONOGRAMU"),
                  QStringLiteral("Dodanie zadania nie jest możliwe !\r\n"
                                 " Usługa obsługująca harmonogram zadań nie jest zdefiniowana."),
                  QStringLiteral("I"), 1);
        return;
    }
    // The dialog lives on the stack; saving happens inside it, in done.
    TAddEditTaskForm form(Owner);
    form.setWindowTitle(QStringLiteral("DODAWANIE ZADANIA HARMONOGRAMU"));
    ExecModal(form);
}

int EditTask(int Key)
{
    TDM& dm = DataModule();
    // the row as it is now, which another console may have changed
    dm.GetTasksAgain();
    // Locate also makes the row current, and LoadData reads that row when the dialog is shown.
    if (!dm.IBDSScheduler.Locate({QStringLiteral("KLUCZ")}, {Key}))
        throw ESynError(QStringLiteral("Nie znaleziono wskazanego zadania!"));
    TAddEditTaskForm form;
    form.setWindowTitle(QStringLiteral("EDYCJA ZADANIA HARMONOGRAMU"));
    // Both fields are set before ExecModal, because showEvent checks FEditMode when the dialog
    // first shows.
    form.FEditMode = true;
    form.FCurrID = Key;
    const bool saved = ExecModal(form) == QDialog::Accepted;
    // A cancel with the row still present returns 0 without reading the list a second time.
    if (!saved && !form.FDeletedMeanwhile)
        return 0;
    try {
        // the saved row as it now reads (a task saved as new has a key of its own), or the list
        // without the task deleted meanwhile
        dm.GetTasksAgain();
        if (saved)
            dm.IBDSScheduler.Locate({QStringLiteral("KLUCZ")}, {form.FCurrID});
    } catch (const std::exception&) {
        // the caller reads the list again
        db::TraceError("EditTask");
    }
    // 1 means saved, even when reading the list again failed.
    return saved ? 1 : 0;
}
