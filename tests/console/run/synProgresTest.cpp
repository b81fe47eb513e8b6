/*
 * Tests the synchronisation progress window. They check its first look and the ten-second tick,
 * which advances the bar and reloads the memo from the day file of the synchronisation program's
 * runs. They also cover the switch to a new day's file, the refused close, the details toggle, the
 * break button and centring on the owner. The fixture supplies a settings folder and a clock; most
 * tests write day files with appendDay and call Timer1Timer directly rather than waiting for the
 * timer. The last test runs the real program and compares the memo with the file that run wrote.
 */
#include "console/ui/run/synProgres.h"

#include "common/Clock.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/dialogs/Komunikaty.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "support/Files.h"
#include "support/Programs.h"
#include "support/SettingsFixture.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtTest/qtestspontaneevent.h>

namespace {

const QString kStart = QStringLiteral("Uruchamianie procesu synchronizacji...");

// Splits on '\n' only, so an empty memo gives a list of one empty string, and a shown line that
// kept its '\r' would not compare equal.
QStringList memo(const TsynProgressForm& f)
{
    return f.ProcesProgressText->toPlainText().split('\n');
}

class synProgresTest : public SettingsFixture {
protected:
    // Clears the kill-task and clock hooks that single tests install, before the base fixture's
    // own teardown, so no later test inherits a stub.
    void TearDown() override
    {
        SetKillTaskFunction({});
        SetNowFunction({});
        SettingsFixture::TearDown();
    }

    // appends lines to the day file of the program's runs at moment, as the program writes them
    void appendDay(const QDateTime& moment, const QStringList& lines, const QString& prefix = QStringLiteral("exe_0_"))
    {
        // The file is opened for append, so several calls grow the same file between ticks, as a
        // running program would.
        QFile f(dir.file(LogFileName(prefix, moment)));
        // An ASSERT inside a void helper only returns from the helper; the calling test carries
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        // Each line ends in CRLF; the tests expect the memo to show the lines without the carriage
        // returns.
        for (const QString& l : lines)
            f.write((l + QStringLiteral("\r\n")).toUtf8());
    }
};

TEST_F(synProgresTest, CreatedWithItsCaptionOnTopAndTickingEveryTenSeconds)
{
    TsynProgressForm f;
    EXPECT_EQ(f.windowTitle(), "STATUS PROCESU SYNCHRONIZACJI");
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f.isWindow());
    EXPECT_EQ(f.size(), QSize(500, 100));
    EXPECT_EQ(f.minimumSize(), QSize(300, 61));
    EXPECT_EQ(f.sbProcesProgress->text(), "Szczegóły");
    EXPECT_EQ(f.sbBreak->text(), "Przerwij");
    EXPECT_EQ(memo(f), QStringList{kStart});
    EXPECT_TRUE(f.ProcesProgressText->isReadOnly());
    EXPECT_EQ(f.ProgressBar1->value(), 0);
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 10000);
    // the timer's signal is what runs the tick
    ASSERT_TRUE(QMetaObject::invokeMethod(f.Timer1, "timeout", Qt::DirectConnection));
    EXPECT_EQ(f.ProgressBar1->value(), 1);
}

TEST_F(synProgresTest, WithoutTheDayFileTheMemoStaysWhileTheBarAdvances)
{
    // files that are not today's file of the program's runs
    appendDay(now.addDays(-1), {"wczoraj"});
    appendDay(now, {"serwis"}, QStringLiteral("log"));
    appendDay(now, {"podatnik 1"}, QStringLiteral("exe_1_"));
    struct Case {
        const char* label;
        QString folder;
    };
    const Case cases[] = {
        {"no file of today", dir.path()},
        {"a log folder that does not exist", dir.file("brak")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both a folder with no file of today and a folder that does not exist must leave the
        // start text while the bar still counts 1, 2, 3.
        useLogFolderSettings(dir.path(), c.folder);
        TsynProgressForm f;
        for (int i = 1; i <= 3; ++i) {
            f.Timer1Timer();
            EXPECT_EQ(f.ProgressBar1->value(), i);
            EXPECT_EQ(memo(f), QStringList{kStart});
        }
    }
}

TEST_F(synProgresTest, TheBarStopsFullAfterAHundredTicks)
{
    TsynProgressForm f;
    // More ticks than the bar's range: the value must stop at the maximum.
    for (int i = 0; i < 105; ++i)
        f.Timer1Timer();
    EXPECT_EQ(f.ProgressBar1->value(), f.ProgressBar1->maximum());
}

TEST_F(synProgresTest, AGrowingFileIsShownWholeWithItsLastLineInView)
{
    // The folder is given with and without a trailing slash; both spellings must lead to the same
    // day file.
    for (const QString& folder : {dir.path(), dir.path() + QStringLiteral("/")}) {
        SCOPED_TRACE(folder.toStdString());
        useLogFolderSettings(dir.path(), folder);
        // Removes the previous pass's file so each pass starts from an empty day file.
        QFile::remove(dir.file(FileNameFromDate(now)));
        TsynProgressForm f;
        f.show();
        f.sbProcesProgressClick();
        QStringList lines = {"2026-03-10 10:00:00 => Uruchomienie programu Velmisync.exe;",
                             "2026-03-10 10:00:01 => Łączenie z bazą : żółć;"};
        appendDay(now, lines);
        f.Timer1Timer();
        EXPECT_EQ(memo(f), lines);

        QStringList more;
        for (int i = 0; i < 80; ++i)
            more << QStringLiteral("2026-03-10 10:00:%1 => wiersz %2;").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i);
        appendDay(now, more);
        // the user looks further up between two ticks
        f.ProcesProgressText->verticalScrollBar()->setValue(0);
        f.Timer1Timer();
        lines << more;
        // The memo holds every line of the file, old and new, not only those added since the last
        // tick.
        EXPECT_EQ(memo(f), lines);
        const QScrollBar* bar = f.ProcesProgressText->verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0);
        // After the tick the view is back on the last line, although the user had scrolled to the
        // top.
        EXPECT_EQ(bar->value(), bar->maximum());
    }
}

TEST_F(synProgresTest, FromTheFirstTickAfterMidnightTheNewDaysFileIsRead)
{
    // Five seconds before midnight; the moment after is ten seconds later, on the next day.
    now = QDateTime(QDate(2026, 3, 10), QTime(23, 59, 55));
    const QDateTime after = QDateTime(QDate(2026, 3, 11), QTime(0, 0, 5));
    appendDay(now, {"przed północą"});
    TsynProgressForm f;
    f.Timer1Timer();
    EXPECT_EQ(memo(f), QStringList{"przed północą"});
    // the new day's file is not there yet: what was shown stays
    now = after;
    f.Timer1Timer();
    EXPECT_EQ(memo(f), QStringList{"przed północą"});
    appendDay(after, {"po północy"});
    f.Timer1Timer();
    // Once the new day's file appears, the memo is replaced by its content, not extended with it.
    EXPECT_EQ(memo(f), QStringList{"po północy"});
    // FileNameFromDate builds the name from the day of the moment it is given.
    EXPECT_EQ(FileNameFromDate(after), "synexe_0_20260311.txt");
}

TEST_F(synProgresTest, ClosingIsRefusedUntilTheOwnerEndsIt)
{
    QWidget owner;
    // The QPointer turns null if the window is destroyed, which tells a refused close from one
    // that deleted the widget.
    QPointer<TsynProgressForm> f = new TsynProgressForm(&owner);
    f->show();
    struct Case {
        const char* label;
        std::function<void()> tryClose;
    };
    const Case cases[] = {
        {"close()", [&] { EXPECT_FALSE(f->close()); }},
        {"Esc", [&] { QTest::keyClick(f, Qt::Key_Escape); }},
        {"a close request of the program",
         [&] {
             QCloseEvent e;
             QApplication::sendEvent(f, &e);
             EXPECT_FALSE(e.isAccepted());
         }},
        {"every window of the application", [] { QApplication::closeAllWindows(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.tryClose();
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->isVisible());
    }
    // Deleting the window is how it is ended here; the QPointer then reads null.
    delete f.data();
    EXPECT_TRUE(f.isNull());
}

// The user's close box asks first; yes does what "Przerwij" does, and the window still waits for
// the run's end.
TEST_F(synProgresTest, TheCloseBoxAsksAndAYesBreaksTheRun)
{
    InstallConsoleDialogs();
    int breaks = 0;
    // Counts break requests and reports no process ended.
    SetKillTaskFunction([&](const QString&) {
        ++breaks;
        return 0;
    });
    TsynProgressForm f;
    f.show();
    QStringList asked;
    // The same window is asked twice: first answered no, then yes.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // Answers the confirmation the close box raises, after checking that it shows both the yes
        // and the no button and its icon.
        SetModalScript([&](QDialog& d) {
            auto& question = dynamic_cast<TKomunikat_form&>(d);
            asked << question.memtxt->toPlainText();
            EXPECT_TRUE(question.sbOK->isVisible() && question.sbNO->isVisible());
            EXPECT_TRUE(question.Image2->isVisible());
            (yes ? question.sbOK : question.sbNO)->click();
        });
        QCloseEvent e;
        // Marked spontaneous so the window treats it as the user's close box, which asks, rather
        // than a close by the program, which is refused silently.
        QSpontaneKeyEvent::setSpontaneous(&e);
        QCoreApplication::instance()->notify(&f, &e); // sendEvent would make it the program's own
        EXPECT_FALSE(e.isAccepted());
        EXPECT_TRUE(f.isVisible());
        // Only the yes answer reaches the kill function; in both cases the close event is refused
        // and the window stays.
        EXPECT_EQ(breaks, yes ? 1 : 0);
    }
    EXPECT_EQ(asked, QStringList(2, QStringLiteral("Czy na pewno przerwać proces synchronizacji ?")));
    // Removes the script and the console dialogs so later tests run with the defaults.
    SetModalScript({});
    SetConsoleDialogs(nullptr);
}

TEST_F(synProgresTest, DetailsToggleTheClientHeightAndTheCaption)
{
    struct Case {
        int before;
        int after;
        const char* caption;
    };
    // Only a height of exactly 61 unfolds, to 200 with the caption "Ukryj"; any other height, even
    // 62, folds to 61. The width of 420 is kept in every case.
    const Case cases[] = {
        {61, 200, "Ukryj"},
        {200, 61, "Szczegóły"},
        {62, 61, "Szczegóły"},
        {350, 61, "Szczegóły"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        TsynProgressForm f;
        f.show();
        f.resize(420, c.before);
        ASSERT_EQ(f.height(), c.before);
        QTest::mouseClick(f.sbProcesProgress, Qt::LeftButton);
        EXPECT_EQ(f.size(), QSize(420, c.after));
        EXPECT_EQ(f.sbProcesProgress->text(), c.caption);
    }
    // from the start: the first click folds the window, the second unfolds it
    TsynProgressForm f;
    f.show();
    // The starting height of 100 is not 61, so the first click folds rather than unfolds.
    ASSERT_EQ(f.size(), QSize(500, 100));
    f.sbProcesProgress->click();
    EXPECT_EQ(f.size(), QSize(500, 61));
    EXPECT_EQ(f.sbProcesProgress->text(), "Szczegóły");
    f.sbProcesProgress->click();
    EXPECT_EQ(f.size(), QSize(500, 200));
    EXPECT_EQ(f.sbProcesProgress->text(), "Ukryj");
}

TEST_F(synProgresTest, BreakEndsTheRunsOfTheProgramBesideTheConsoleAndSaysSoInTheDayLog)
{
    useLogFolderSettings(dir.path(), dir.path());
    const QDateTime moment(QDate(2024, 5, 6), QTime(7, 8, 9));
    // A fixed moment makes the day log's name known in advance.
    SetNowFunction([moment] { return moment; });
    const QString dayLog = dir.file(LogFileName(QStringLiteral("exe_0_"), moment));
    for (const int running : {2, 0}) {
        SCOPED_TRACE(running);
        // Each pass starts with no day log, so whatever is found comes from this click alone.
        QFile::remove(dayLog);
        QStringList ended;
        SetKillTaskFunction([&](const QString& program) {
            ended << program;
            // The returned count of ended processes decides the log: 2 writes one line naming the
            // count, 0 writes nothing.
            return running;
        });
        TsynProgressForm f;
        QTest::mouseClick(f.sbBreak, Qt::LeftButton);
        // The program to end is given by its path beside the console's executable, without an
        // extension.
        EXPECT_EQ(ended, QStringList{QCoreApplication::applicationDirPath() + "/Velmisync"});
        // Splitting on CRLF and skipping empty parts turns an empty read into an empty list.
        const QStringList lines = QString::fromUtf8(testsupport::readFile(dayLog)).split("\r\n", Qt::SkipEmptyParts);
        if (running == 0) {
            EXPECT_TRUE(lines.isEmpty());
        } else {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].endsWith(" => Synchronizacja przerwana z konsoli (zakończone procesy: 2);"))
                << lines[0].toStdString();
        }
    }
}

TEST_F(synProgresTest, CentredOnItsOwnersWindow)
{
    QWidget owner;
    owner.setGeometry(100, 80, 900, 700);
    owner.show();
    // The window's parent is a child widget, yet the centre is compared with the top-level owner's
    // frame.
    auto* inner = new QWidget(&owner);
    TsynProgressForm f(inner);
    f.show();
    // Allows two pixels of rounding between the two centres.
    EXPECT_LE((f.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
}

// The real program, started as the console starts it, behind the window.
TEST(synProgresEndToEndTest, ARealRunShowsItsBannerInTheMemo)
{
    testsupport::ServerDir dir;
    makeServerUsersDatabase(dir);
    const QString exe = testsupport::installProgram(dir.path(), QStringLiteral("Velmisync"));
    useSettings(dir.path(), dir.path(), {}, dir.path());

    TsynProgressForm f;
    f.show();
    QProcess run;
    run.setWorkingDirectory(dir.path());
    run.start(exe, {QStringLiteral("2")});
    ASSERT_TRUE(run.waitForStarted());
    const QString banner = QStringLiteral(" => Uruchomienie programu Velmisync.exe;");
    // the console's own pace is ten seconds; here a tick follows every pause of the wait
    while (!run.waitForFinished(50))
        f.Timer1Timer();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    // One more tick after the exit picks up lines written after the last tick inside the loop.
    f.Timer1Timer();

    const QStringList lines = memo(f);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().endsWith(banner)) << lines.first().toStdString();
    ASSERT_GE(lines.size(), 3);
    // The second line is a rule of 122 dashes.
    EXPECT_TRUE(lines.at(1).endsWith(" => " + QString(122, '-') + ";")) << lines.at(1).toStdString();
    // The file is named by the real clock's day, as this test uses no fixture clock.
    QFile file(dir.path() + QStringLiteral("/") + FileNameFromDate(QDateTime::currentDateTime()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file ends in CRLF and the memo drops that last line break, so one newline is added to
    // the memo and CRLF is turned into '\n' before comparing.
    EXPECT_EQ(f.ProcesProgressText->toPlainText() + "\n", QString::fromUtf8(file.readAll()).replace("\r\n", "\n"));
}

} // namespace
