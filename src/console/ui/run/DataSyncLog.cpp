/*
 * Builds a modal viewer for a log file: a read-only memo on a single page whose tab is hidden,
 * framed by the form bars, with one file dialog for opening and one for saving. Toolbar and popup
 * actions lead to the same load and save handlers. The popup is reached through an event filter on
 * the memo's viewport, which forwards mouse presses to the form bars' handler. Both handlers run
 * inside guarded, so a failed open or write becomes an exception published to the console instead
 * of escaping the slot. LogFileText turns raw file bytes into the memo's text, and DisplayLogFile
 * builds, sizes and runs the form.
 */
#include "console/ui/run/DataSyncLog.h"

#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "console/core/base/DateTimeTools.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/popup/PopupGUI.h"
#include "console/ui/bars/FormGUIWidgets.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/popup/PopupWindows.h"
#include "db/Trace.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Each action is owned by the form, and its object name is the same string as its member's name.
QAction* makeAction(QDialog* Form, const char* Name)
{
    auto* action = new QAction(Form);
    action->setObjectName(QString::fromLatin1(Name));
    return action;
}

// the log folder, or nothing when the settings cannot say
QString logFolder()
{
    try {
        return GetLogServiceSettings();
    } catch (const std::exception&) {
        // The failure is traced and the caller gets an empty folder, so the file dialog still
        // opens.
        db::TraceError("logFolder");
        return QString();
    }
}

// Runs a handler; what fails goes to the console's error handling.
template <typename F>
void guarded(F&& Handler)
{
    LogAndGoOn(Handler, [](const std::exception& E) { PublishException(E); });
}

} // namespace

// Decodes as UTF-8 first and falls back to Windows-1250 only when the UTF-8 decoder reports an
// error, so a valid UTF-8 file is never decoded twice.
QString LogFileText(const QByteArray& Data)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(Data);
    if (utf8.hasError()) {
        QStringDecoder ansi("windows-1250");
        text = ansi(Data);
    }
    // CRLF must be replaced before a lone CR. In the other order, "a\r\nb" would become "a\n\nb"
    // with a blank line. Traced: "a\r\nb\rc\n" gives "a\nb\nc\n", and the chop below leaves
    // "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only one trailing LF is dropped, so "a\n\n" becomes "a\n", and the memo shows "a" followed
    // by one empty line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// Actions are created and connected first, then the memo and its page, the file dialogs, the bars
// and the layout; the popup wiring comes last, after the memo it serves exists.
TDataSyncLogForm::TDataSyncLogForm(QWidget* Owner) : QDialog(Owner)
{
    SetGUIFormKind(this, TGUIFormKind::Log);
    setObjectName(QStringLiteral("DataSyncLogForm"));

    acFORM_CANCEL = makeAction(this, "acFORM_CANCEL");
    acINIT = makeAction(this, "acINIT");
    AC_LOAD_FILE_LOG = makeAction(this, "AC_LOAD_FILE_LOG");
    AC_FILE_LOG_SAVE = makeAction(this, "AC_FILE_LOG_SAVE");
    AC_POPUP_LOAD_LOG_FILE = makeAction(this, "AC_POPUP_LOAD_LOG_FILE");
    AC_POPUP_SAVE_LOG_FILE = makeAction(this, "AC_POPUP_SAVE_LOG_FILE");
    connect(acFORM_CANCEL, &QAction::triggered, this, &TDataSyncLogForm::acFORM_CANCELExecute);
    connect(acINIT, &QAction::triggered, this, &TDataSyncLogForm::acINITExecute);
    connect(AC_LOAD_FILE_LOG, &QAction::triggered, this, &TDataSyncLogForm::AC_LOAD_FILE_LOGExecute);
    // The popup's load action calls the load handler directly, while the popup's save action
    // (below) triggers the toolbar save action, so both routes end in the same handler.
    connect(AC_POPUP_LOAD_LOG_FILE, &QAction::triggered, this, &TDataSyncLogForm::AC_LOAD_FILE_LOGExecute);
    connect(AC_FILE_LOG_SAVE, &QAction::triggered, this, &TDataSyncLogForm::AC_FILE_LOG_SAVEExecute);
    connect(AC_POPUP_SAVE_LOG_FILE, &QAction::triggered, AC_FILE_LOG_SAVE, &QAction::trigger);

    LogTextFile = new QPlainTextEdit;
    LogTextFile->setObjectName(QStringLiteral("LogTextFile"));
    LogTextFile->setReadOnly(true);
    LogTextFile->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogTextFile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogTextFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogTextFile->setToolTip(QStringLiteral("Prawy klawisz myszy, dodatkowe opcje ..."));
    LogTextFileGroup = new QGroupBox(QStringLiteral("P L I K   T X T  LOGU"));
    auto* group = new QVBoxLayout(LogTextFileGroup);
    group->addWidget(LogTextFile);

    // PageControl is passed to CreateFormBars below, so it must exist before the bars are built.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsLogFile = new QWidget;
    tsLogFile->setObjectName(QStringLiteral("tsLogFile"));
    auto* page = new QVBoxLayout(tsLogFile);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(LogTextFileGroup);
    PageControl->addTab(tsLogFile, QString());
    // one page: the tab itself says nothing
    PageControl->tabBar()->hide();

    LogFileOpenDialog = new QFileDialog(this);
    LogFileOpenDialog->setObjectName(QStringLiteral("LogFileOpenDialog"));
    LogFileOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    LogFileOpenDialog->setFileMode(QFileDialog::ExistingFile);
    LogTxtFile = new QFileDialog(this);
    LogTxtFile->setObjectName(QStringLiteral("LogTxtFile"));
    LogTxtFile->setAcceptMode(QFileDialog::AcceptSave);
    LogTxtFile->setFileMode(QFileDialog::AnyFile);
    LogTxtFile->setDefaultSuffix(QStringLiteral("txt"));
    LogTxtFile->setNameFilter(QStringLiteral("Plik txt (*.txt)"));
    // an existing file is replaced without asking, as the log's own writer does
    LogTxtFile->setOption(QFileDialog::DontConfirmOverwrite, true);
    // the widget dialogs: the same on every desktop, and answerable in tests
    for (QFileDialog* d : {LogFileOpenDialog, LogTxtFile})
        d->setOption(QFileDialog::DontUseNativeDialog, true);

    const TFormBars bars = CreateFormBars(this, BUTTON_LOG_FORM(), PageControl);
    FormGUI = bars.MenuBar;
    FormBTN = bars.ButtonBar;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FormGUI);
    // Stretch factor 1 gives the page all the spare height; the menu bar above and the button
    // panel below keep their own sizes.
    layout->addWidget(PageControl, 1);
    layout->addWidget(bars.ButtonPanel);

    // a press on the memo goes to the form bars' mouse-down handler, whose right button opens the
    // viewer's popup at the cursor; the memo has no menu of its own
    PopupActionList = new QObject(this);
    PopupActionList->setObjectName(QStringLiteral("PopupActionList"));
    // Both popup actions are moved under PopupActionList; they still live as long as the form,
    // since PopupActionList is itself the form's child.
    AC_POPUP_LOAD_LOG_FILE->setParent(PopupActionList);
    AC_POPUP_SAVE_LOG_FILE->setParent(PopupActionList);
    LogTextFile->setContextMenuPolicy(Qt::NoContextMenu);
    LogTextFile->viewport()->installEventFilter(this);
    PopupCreate(this, BUTTON_POPUP_LOG_FORM(), PopupCDS);
}

// The press is forwarded, not consumed: the base filter's result is returned, so the viewport
// still handles the click itself.
bool TDataSyncLogForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // the memo's clicks land on its viewport; the memo is the control the popup belongs to
    if (Watched == LogTextFile->viewport() && Event->type() == QEvent::MouseButtonPress)
        TFormActionEvents::OnMouseDown(LogTextFile, static_cast<QMouseEvent*>(Event)->button());
    return QDialog::eventFilter(Watched, Event);
}

// Selects the only page; DisplayLogFile runs it through acINIT before the dialog is shown.
void TDataSyncLogForm::acINITExecute()
{
    PageControl->setCurrentIndex(0);
}

void TDataSyncLogForm::AC_LOAD_FILE_LOGExecute()
{
    // Cancelling the dialog, or accepting with no selection, leaves the memo and the caption
    // untouched.
    guarded([this] {
        LogFileOpenDialog->setDirectory(logFolder());
        if (ExecModal(*LogFileOpenDialog) != QDialog::Accepted || LogFileOpenDialog->selectedFiles().isEmpty())
            return;
        const QString name = LogFileOpenDialog->selectedFiles().first();
        QFile file(name);
        // An unreadable file throws EFOpenError with the path and Qt's reason; guarded publishes
        // it, and the memo keeps its previous text.
        if (!file.open(QIODevice::ReadOnly))
            throw EFOpenError(
                QStringLiteral("Nie można otworzyć pliku \"%1\": %2").arg(name, file.errorString()).toStdString());
        // The whole file is read at once and decoded by LogFileText; the caption then shows the
        // file's own timestamp, formatted as yyyy-MM-dd HH:mm:ss.
        LogTextFile->setPlainText(LogFileText(file.readAll()));
        setWindowTitle(QStringLiteral("Plik logów synchronizacji z : ") +
                       GetFileDateTime(name).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    });
}

void TDataSyncLogForm::AC_FILE_LOG_SAVEExecute()
{
    guarded([this] {
        LogTxtFile->setDirectory(logFolder());
        // The proposed name is "LogTxtFile"; with the default suffix set in the constructor,
        // accepting it unchanged saves LogTxtFile.txt.
        LogTxtFile->selectFile(QStringLiteral("LogTxtFile"));
        if (ExecModal(*LogTxtFile) != QDialog::Accepted || LogTxtFile->selectedFiles().isEmpty())
            return;
        const QString name = LogTxtFile->selectedFiles().first();
        // block by block: the memo's plain text would turn no-break spaces into blanks; an empty
        // memo has no lines
        QByteArray bytes;
        const QTextDocument* document = LogTextFile->document();
        // Each block is written as UTF-8 followed by CR LF, so a memo with lines "a" and "b" gives
        // the 6 bytes "a\r\nb\r\n". An empty document writes nothing, and the file is truncated to
        // zero length.
        if (!document->isEmpty())
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
                bytes += block.text().toUtf8() + "\r\n";
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EFCreateError(
                QStringLiteral("Nie można utworzyć pliku \"%1\": %2").arg(name, file.errorString()).toStdString());
        // A short write or a failed flush is reported in the same way as a failed create, as
        // EFCreateError.
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw EFCreateError(
                QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(name, file.errorString()).toStdString());
    });
}

void TDataSyncLogForm::acFORM_CANCELExecute()
{
    close();
}

void TDataSyncLogForm::keyPressEvent(QKeyEvent* Event)
{
    // Escape and F12 both go through acFORM_CANCEL and are accepted here, so QDialog's own Escape
    // handling never sees them.
    if (Event->key() == Qt::Key_Escape || Event->key() == Qt::Key_F12) {
        acFORM_CANCEL->trigger();
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// The form lives on the stack only for the length of ExecModal; on return it is destroyed together
// with its child dialogs and actions.
bool DisplayLogFile(QWidget* Owner)
{
    TDataSyncLogForm form(Owner);
    form.LogTextFile->clear();
    form.resize(795, 595);
    // a dialog with an owner is centred on it when shown
    form.setWindowTitle(QStringLiteral("PLIKU LOGU SYNCHRONIZACJI"));
    // acINIT selects the page before the dialog is shown.
    form.acINIT->trigger();
    form.LogTextFile->setContextMenuPolicy(Qt::NoContextMenu);
    return ExecModal(form) == QDialog::Accepted;
}
