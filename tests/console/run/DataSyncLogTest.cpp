/*
 * Tests the sync log viewer: decoding log bytes into text, loading a chosen file with its
 * modification time in the caption, saving the memo, and closing by key or bar button. Each test
 * drives modal dialogs through SetModalScript, whose callback receives every dialog the code under
 * test opens, including nested ones, and answers it by selecting a file, rejecting it or
 * inspecting the viewer. Errors are checked through dialogs.calls, which records the messages
 * shown. The fixture writes all files into the temporary dir and points the log folder settings at
 * it.
 */
#include "console/ui/run/DataSyncLog.h"

#include "console/support/ConsoleFixture.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/bars/PlainFormBar.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "support/Files.h"

#include "console/support/FormBarFixture.h"
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPlainTextEdit>

#include <QPushButton>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTest>

namespace {

// Encodes text as Windows-1250 for building log bytes, and fails the current test if any character
// cannot be encoded, so a case never runs on silently lossy data.
QByteArray windows1250(const QString& text)
{
    QStringEncoder encoder("windows-1250");
    QByteArray bytes = encoder(text);
    EXPECT_FALSE(encoder.hasError());
    return bytes;
}

// Answers a file dialog with Name (a path, or a name typed into the dialog).
void choose(QFileDialog& Dialog, const QString& Name)
{
    // The name is selected before accept is invoked, so the dialog returns it as its chosen file.
    Dialog.selectFile(Name);
    QMetaObject::invokeMethod(&Dialog, "accept");
}

// Fixture giving each test a form bars database and log folder settings rooted in the test's
// temporary dir.
class DataSyncLogTest : public ConsoleTest {
protected:
    std::unique_ptr<FormBarsDatabase> formBars;
    void SetUp() override
    {
        ConsoleTest::SetUp();
        formBars = std::make_unique<FormBarsDatabase>(dir.path());
        // Both settings point at dir, so dialogs that start in the log folder open where the
        // tests' files are written.
        useLogFolderSettings(dir.path(), dir.path());
    }
    void TearDown() override
    {
        // Clearing the script stops a later test's dialogs from being answered by this test's
        // callback.
        SetModalScript({});
        ConsoleTest::TearDown();
    }

    // a log file with its modification time
    QString logFile(const QString& name, const QByteArray& data,
                    const QDateTime& time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)))
    {
        const QString path = dir.file(name);
        testsupport::writeFile(path, data);
        // The fixed default modification time is what the viewer caption is expected to show after
        // loading.
        testsupport::setModificationTime(path, time);
        return path;
    }
};

} // namespace

TEST_F(DataSyncLogTest, AFileIsReadAsUtf8OrElseAsWindows1250)
{
    const QString polish = QStringLiteral("Zażółć gęślą jaźń ŚĆŹŻ");
    struct Case {
        const char* label;
        QByteArray data;
        QString text;
    };
    // UTF-8 is used when the bytes are valid UTF-8, otherwise Windows-1250; CR LF turns into LF, a
    // byte-order mark is dropped, and only the final line end goes. For example
    // "a\r\n\r\nb\r\n\r\n" keeps its inner empty line and one trailing LF, giving "a\n\nb\n".
    // Empty input gives an empty string.
    const Case cases[] = {
        {"UTF-8 with CR LF", ("a => " + polish + ";\r\nb;\r\n").toUtf8(), "a => " + polish + ";\nb;"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + polish.toUtf8() + "\r\n", polish},
        {"Windows-1250", windows1250("a => " + polish + ";\r\nb;\r\n"), "a => " + polish + ";\nb;"},
        {"Windows-1250 with a no-break space", windows1250(QStringLiteral("1\u00A0000 zł")),
         QStringLiteral("1\u00A0000 zł")},
        {"LF only, no end on the last line", "a\nb\nc", "a\nb\nc"},
        {"an empty line inside and at the end", "a\r\n\r\nb\r\n\r\n", "a\n\nb\n"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LogFileText(c.data), c.text);
    }
}

TEST_F(DataSyncLogTest, TheViewerLoadsTheChosenFileWithItsTimeInTheCaption)
{
    const QString text =
        QStringLiteral("2024-05-06 07:08:00 => Łączenie z bazą : żółć;\r\n2024-05-06 07:08:09 => Koniec;\r\n");
    const QString file = logFile("synexe_0_20240506.txt", windows1250(text));
    struct Case {
        const char* label;
        QString folder;
    };
    const Case cases[] = {
        {"in the log folder", dir.path()},
        {"a log folder that does not exist", dir.file("brak")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The second case points the log folder at a path that does not exist, so opening must
        // still work without it.
        useLogFolderSettings(dir.path(), c.folder);
        QStringList steps;
        // The script is called twice per case, first for the modal viewer and then, nested inside
        // the bar click, for the file dialog, so steps ends up as viewer then open dialog.
        SetModalScript([&](QDialog& d) {
            if (auto* fd = dynamic_cast<QFileDialog*>(&d)) {
                steps << "open dialog";
                EXPECT_EQ(fd->objectName(), "LogFileOpenDialog");
                // The dialog's start folder is only checked when the folder exists; for a missing
                // one any start folder is accepted.
                if (QDir(c.folder).exists()) {
                    EXPECT_EQ(fd->directory().absolutePath(), c.folder);
                }
                choose(*fd, file);
                return;
            }
            auto& v = dynamic_cast<TDataSyncLogForm&>(d);
            steps << "viewer";
            EXPECT_EQ(v.windowTitle(), "PLIKU LOGU SYNCHRONIZACJI");
            EXPECT_EQ(v.size(), QSize(795, 595));
            EXPECT_EQ(v.PageControl->currentIndex(), 0);
            EXPECT_EQ(v.LogTextFile->toPlainText(), "");
            EXPECT_EQ(v.LogTextFile->contextMenuPolicy(), Qt::NoContextMenu);
            EXPECT_TRUE(v.LogTextFile->isReadOnly());
            EXPECT_TRUE(clickBarItem(v.FormGUI, "Otwórz plik loga"));
            // The expected text comes from decoding the same text as UTF-8, since the decoding
            // result does not depend on the encoding the file used.
            EXPECT_EQ(v.LogTextFile->toPlainText(), LogFileText(text.toUtf8()));
            EXPECT_EQ(v.windowTitle(), "Plik logów synchronizacji z : 2024-05-06 07:08:09");
            // Escape closes the viewer, which ends the modal run and lets DisplayLogFile return.
            QTest::keyClick(v.LogTextFile, Qt::Key_Escape);
            EXPECT_FALSE(v.isVisible());
        });
        EXPECT_FALSE(DisplayLogFile(nullptr));
        EXPECT_EQ(steps, (QStringList{"viewer", "open dialog"}));
        EXPECT_TRUE(dialogs.calls.isEmpty());
    }
}

TEST_F(DataSyncLogTest, ACancelledChoiceOrAFileGoneBeforeReadingLeavesTheViewerAsItWas)
{
    // One file serves both cases; the second case deletes it after choosing it.
    const QString file = logFile("znika.txt", "nowy\r\n");
    struct Case {
        const char* label;
        std::function<void(QFileDialog&)> answer;
        bool error;
    };
    // A cancel shows nothing, while a file deleted between choice and reading raises one error
    // message; in both the memo and caption keep their earlier values.
    const Case cases[] = {
        {"cancelled", [](QFileDialog& d) { d.reject(); }, false},
        {"removed once chosen",
         [&](QFileDialog& d) {
             choose(d, file);
             QFile::remove(file);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dialogs.calls.clear();
        TDataSyncLogForm v;
        // Title and text are preset so any change made by a failed or cancelled load would show.
        v.setWindowTitle("PLIKU LOGU SYNCHRONIZACJI");
        v.LogTextFile->setPlainText("stary");
        SetModalScript([&](QDialog& d) { c.answer(dynamic_cast<QFileDialog&>(d)); });
        v.AC_POPUP_LOAD_LOG_FILE->trigger();
        EXPECT_EQ(v.LogTextFile->toPlainText(), "stary");
        EXPECT_EQ(v.windowTitle(), "PLIKU LOGU SYNCHRONIZACJI");
        if (c.error) {
            ASSERT_EQ(dialogs.calls.size(), 1);
            EXPECT_EQ(dialogs.calls[0].Text, "Wystąpił błąd w działaniu Aplikacji : Nie można otworzyć pliku \"" +
                                                 file + "\": No such file or directory");
        } else {
            EXPECT_TRUE(dialogs.calls.isEmpty());
        }
    }
}

TEST_F(DataSyncLogTest, SavingWritesTheMemosLinesAsUtf8WithCrLf)
{
    // a day log of Windows, with a no-break space and LF line ends
    const QString text = QStringLiteral("06.05.2024 07:08:00 => Cena 1\u00A0000,00 zł;\nŚródka;\n\nkoniec");
    const QString loaded = logFile("windows.txt", windows1250(text));
    // Bytes expected on disk: the memo is written as UTF-8 although it was read as Windows-1250,
    // every LF becomes CR LF and a CR LF is added after the last line, which had none in the
    // source.
    const QByteArray expected = QString(text).replace("\n", "\r\n").append("\r\n").toUtf8();
    struct Case {
        const char* label;
        std::function<void(TDataSyncLogForm&)> save;
    };
    // Three routes into the same save: the bar button, the popup action and RunFormAction with a
    // lower-case action name.
    const Case cases[] = {
        {"the bar's button", [](TDataSyncLogForm& v) { EXPECT_TRUE(clickBarItem(v.FormGUI, "Zapisz plik logów")); }},
        {"the popup's action", [](TDataSyncLogForm& v) { v.AC_POPUP_SAVE_LOG_FILE->trigger(); }},
        {"the action by name in any case", [](TDataSyncLogForm& v) { RunFormAction(&v, "ac_file_log_save"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case types its own name (zapis1, zapis2, zapis3), so a file left by an earlier case
        // cannot satisfy a later check.
        const QString typed = QStringLiteral("zapis%1").arg(++n);
        TDataSyncLogForm v;
        SetModalScript([&](QDialog& d) { choose(dynamic_cast<QFileDialog&>(d), loaded); });
        v.AC_LOAD_FILE_LOG->trigger();
        // Comparing lengths confirms the load finished and that the no-break space decoded to a
        // single character.
        ASSERT_EQ(v.LogTextFile->toPlainText().size(), text.size());
        bool asked = false;
        SetModalScript([&](QDialog& d) {
            auto& fd = dynamic_cast<QFileDialog&>(d);
            asked = true;
            EXPECT_EQ(fd.objectName(), "LogTxtFile");
            EXPECT_EQ(fd.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(fd.directory().absolutePath(), dir.path());
            // The save dialog starts in the log folder with LogTxtFile.txt proposed as the name.
            EXPECT_EQ(fd.selectedFiles(), QStringList{dir.file("LogTxtFile.txt")});
            // a name typed without an extension gets ".txt"
            choose(fd, typed);
        });
        c.save(v);
        EXPECT_TRUE(asked);
        EXPECT_EQ(testsupport::readFile(dir.file(typed + ".txt")), expected);
    }
    EXPECT_TRUE(dialogs.calls.isEmpty());
}

TEST_F(DataSyncLogTest, SavingReplacesAnOlderFileAndAnEmptyMemoGivesAnEmptyFile)
{
    // The older content is longer than any new memo, so bytes left behind by a write that did not
    // truncate would make the comparison fail.
    const QString target = logFile("stary.txt", "dawna treść, dłuższa niż nowa\r\n");
    struct Case {
        QString memo;
        QByteArray file;
    };
    // Each memo line is written followed by CR LF: "a\nb" has two lines, "\n" has two empty lines,
    // and an empty memo has none, so it gives an empty file.
    const Case cases[] = {
        {"a\nb", "a\r\nb\r\n"},
        {"", ""},
        {"\n", "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memo.toStdString());
        TDataSyncLogForm v;
        v.LogTextFile->setPlainText(c.memo);
        SetModalScript([&](QDialog& d) { choose(dynamic_cast<QFileDialog&>(d), target); });
        v.AC_FILE_LOG_SAVE->trigger();
        EXPECT_EQ(testsupport::readFile(target), c.file);
    }
}

TEST_F(DataSyncLogTest, TheSaveDialogListsTextFiles)
{
    testsupport::writeFile(dir.file("synexe_0_20240506.txt"), "x");
    testsupport::writeFile(dir.file("message.log"), "x");
    testsupport::writeFile(dir.file("txt"), "x");
    QStringList patterns;
    SetModalScript([&](QDialog& d) {
        auto& fd = dynamic_cast<QFileDialog&>(d);
        EXPECT_EQ(fd.nameFilters(), QStringList{"Plik txt (*.txt)"});
        const QString filter = fd.selectedNameFilter();
        // Pulls the patterns out of the filter text, "Plik txt (*.txt)" giving "*.txt", so the
        // listing below checks which files the dialog would show.
        patterns = filter.mid(filter.indexOf('(') + 1).chopped(1).split(' ');
        d.reject();
    });
    TDataSyncLogForm v;
    v.AC_FILE_LOG_SAVE->trigger();
    // Only the .txt file matches; message.log has another extension and a file named just txt has
    // no dot.
    EXPECT_EQ(QDir(dir.path()).entryList(patterns, QDir::Files), QStringList{"synexe_0_20240506.txt"});
}

TEST_F(DataSyncLogTest, AFailedSaveShowsTheErrorAndWritesNothing)
{
    // The folder brak is never created, so the file cannot be created there.
    const QString target = dir.file("brak/zapis.txt");
    TDataSyncLogForm v;
    v.LogTextFile->setPlainText("a");
    SetModalScript([&](QDialog& d) { choose(dynamic_cast<QFileDialog&>(d), target); });
    v.AC_FILE_LOG_SAVE->trigger();
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Text, "Wystąpił błąd w działaniu Aplikacji : Nie można utworzyć pliku \"" + target +
                                         "\": No such file or directory");
    EXPECT_EQ(dialogs.calls[0].Kind, "W");
    // After the error nothing exists at the target and the memo keeps its text.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(v.LogTextFile->toPlainText(), "a");
}

TEST_F(DataSyncLogTest, EscAndF12CloseTheViewerOtherKeysDoNot)
{
    struct Case {
        Qt::Key key;
        bool closes;
    };
    // Only Escape and F12 close the viewer; F5 and Return leave it visible.
    const Case cases[] = {{Qt::Key_Escape, true}, {Qt::Key_F12, true}, {Qt::Key_F5, false}, {Qt::Key_Return, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        TDataSyncLogForm v;
        v.show();
        QTest::keyClick(v.LogTextFile, c.key);
        EXPECT_EQ(v.isVisible(), !c.closes);
    }
    // the bar's button closes it too
    TDataSyncLogForm v;
    v.show();
    EXPECT_TRUE(clickBarItem(v.FormBTN, "Porzuć"));
    EXPECT_FALSE(v.isVisible());
}
