/*
 * Runs a small always-on-top window while a synchronisation run works. A 10-second timer advances
 * the bar and reloads today's day log into the memo; dayLogFile builds that log's path from the
 * log settings and the current time. The details button folds and unfolds the window between two
 * fixed heights. "Przerwij", and a confirmed close box, both end the synchronisation program
 * through a replaceable kill function and record the count in the day log. The window centres
 * itself once, on its first show, and ignores every close event it receives.
 */
#include "console/ui/run/synProgres.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/menu/AppAction.h"
#include "db/Trace.h"
#include "platform/KillTask.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// client heights of the window folded and unfolded, and as it opens: between the two, so that
// "Szczegóły" first folds it
constexpr int kFolded = 61;
constexpr int kUnfolded = 200;
constexpr int kOpening = 100;

// A function-local static holds the hook; while it is empty, sbBreakClick falls back to
// platform::KillTask.
std::function<int(const QString&)>& killTask()
{
    static std::function<int(const QString&)> f;
    return f;
}

// today's day log of the program's runs, which the window shows
QString dayLogFile()
{
    QString folder = GetLogServiceSettings();
    // Exceptions from reading the settings are not caught here but by each caller. A folder
    // without a trailing slash gets one, so "logs" becomes "logs/" before the file name is
    // appended.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + FileNameFromDate(Now());
}

} // namespace

void SetKillTaskFunction(std::function<int(const QString&)> KillTask)
{
    killTask() = std::move(KillTask);
}

QString FileNameFromDate(const QDateTime& Moment)
{
    return LogFileName(QStringLiteral("exe_0_"), Moment);
}

void ScrollToLastLine(QPlainTextEdit* Memo)
{
    QScrollBar* bar = Memo->verticalScrollBar();
    bar->setValue(bar->maximum());
}

TsynProgressForm::TsynProgressForm(QWidget* Owner)
    : QWidget(Owner, Qt::Window | Qt::WindowStaysOnTopHint), FOwner(Owner)
{
    setObjectName(QStringLiteral("synProgressForm"));
    setWindowTitle(QStringLiteral("STATUS PROCESU SYNCHRONIZACJI"));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // With a range of 0..100 and one step per tick, the bar is full after 100 ticks, about 1000 s.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(20);

    sbProcesProgress = new QPushButton(QStringLiteral("Szczegóły"), this);
    sbProcesProgress->setObjectName(QStringLiteral("sbProcesProgress"));
    sbBreak = new QPushButton(QStringLiteral("Przerwij"), this);
    sbBreak->setObjectName(QStringLiteral("sbBreak"));
    for (QPushButton* b : {sbProcesProgress, sbBreak}) {
        b->setFixedHeight(25);
        b->setAutoDefault(false);
    }

    ProcesProgressText = new QPlainTextEdit(this);
    ProcesProgressText->setObjectName(QStringLiteral("ProcesProgressText"));
    ProcesProgressText->setReadOnly(true);
    ProcesProgressText->setLineWrapMode(QPlainTextEdit::NoWrap);
    ProcesProgressText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ProcesProgressText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // folded, the memo has no room at all
    ProcesProgressText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    ProcesProgressText->setPlainText(QStringLiteral("Uruchamianie procesu synchronizacji..."));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(sbProcesProgress);
    buttons->addStretch();
    buttons->addWidget(sbBreak);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    layout->addWidget(ProcesProgressText, 1);

    connect(sbProcesProgress, &QPushButton::clicked, this, &TsynProgressForm::sbProcesProgressClick);
    connect(sbBreak, &QPushButton::clicked, this, &TsynProgressForm::sbBreakClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this, &TsynProgressForm::Timer1Timer);
    // The timer starts at construction, so the first reload comes 10 s later; until then the memo
    // shows the starting text.
    Timer1->start();

    // the least height is the folded one, else "Szczegóły" could not fold it
    setMinimumSize(300, kFolded);
    resize(500, kOpening);
}

void TsynProgressForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // Centring happens only on the first show; later shows keep whatever position the user moved
    // the window to.
    if (FPlaced)
        return;
    FPlaced = true;
    QRect area;
    if (FOwner)
        area = FOwner->window()->frameGeometry();
    else if (screen())
        area = screen()->availableGeometry();
    if (area.isValid())
        move(area.center() - QRect(QPoint(), frameGeometry().size()).center());
}

void TsynProgressForm::closeEvent(QCloseEvent* Event)
{
    // The event is always ignored, so no close request closes this window.
    Event->ignore();
    // only the user's close box asks: the program's own closes (the end of the program) do not
    if (!Event->spontaneous() || m_asking)
        return;
    // m_asking stops a second click on the close box from opening another question while the first
    // is still open.
    m_asking = true;
    const bool yes = Komunikat(QString(), QStringLiteral("Czy na pewno przerwać proces synchronizacji ?"),
                               QStringLiteral("P"), 6) == 6;
    m_asking = false;
    if (yes)
        sbBreakClick();
}

void TsynProgressForm::sbProcesProgressClick()
{
    // Any height above the folded one folds, so a window the user dragged to 150 folds to 61; at
    // exactly 61 it unfolds to 200.
    if (height() > kFolded) {
        resize(width(), kFolded);
        sbProcesProgress->setText(QStringLiteral("Szczegóły"));
    } else {
        resize(width(), kUnfolded);
        sbProcesProgress->setText(QStringLiteral("Ukryj"));
    }
}

void TsynProgressForm::sbBreakClick()
{
    // only this installation's runs: the program beside the console
    const QString program = SynchronisationProgram();
    // When no process was ended, no log line is written.
    const int ended = killTask() ? killTask()(program) : platform::KillTask(program);
    if (ended == 0)
        return;
    try {
        WriteLogLine(dayLogFile(),
                     QStringLiteral("Synchronizacja przerwana z konsoli (zakończone procesy: %1)").arg(ended));
    } catch (const ELogWriteError& e) {
        PublishExceptionForDebug(ESynError(e.message()));
    } catch (const std::exception& e) {
        PublishExceptionForDebug(e);
    }
}

void TsynProgressForm::Timer1Timer()
{
    ProgressBar1->setValue(ProgressBar1->value() + 1);
    try {
        QFile file(dayLogFile());
        // the program writes each line with one append, so a read never sees half a line
        if (!file.open(QIODevice::ReadOnly))
            return;
        // The whole file is re-read each tick and replaces the memo's content, so the memo mirrors
        // the file instead of appending to it.
        QString text = QString::fromUtf8(file.readAll());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        ProcesProgressText->setPlainText(text);
        // The scroll must come after setPlainText, which replaces the whole content; repaint then
        // paints at once instead of waiting for the event loop.
        ScrollToLastLine(ProcesProgressText);
        ProcesProgressText->repaint();
    } catch (const std::exception&) {
        // settings that cannot be read just now: the memo stays, the next tick reads them again
        db::TraceError("TsynProgressForm::Timer1Timer");
    }
}
