/*
 * Tests the day log writer and what is built on it. They cover the exact text of a line in program
 * and service form, the file name made from a prefix and the day, and the turning of every line
 * break into CR LF. They also cover retries with pauses when the file cannot be written,
 * ELogWriteError getting past handlers for std::exception, LogAndGoOn sending a work's error to
 * the day log or to a caller's report, the trace sink falling back to standard error, and two
 * processes appending to one file. The fixture replaces the clock and the sleep, both process-wide
 * settings, and puts them back with the program form in TearDown.
 */
#include "common/LogActivity.h"
#include "common/Clock.h"
#include "common/SettingsXml.h"
#include "db/Trace.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Splits the file on CR LF after checking it ends with CR LF; the empty piece after the last break
// is dropped, so each written line is one entry. A file that cannot be opened gives an empty list.
QStringList linesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    EXPECT_TRUE(all.isEmpty() || all.endsWith("\r\n")) << path.toStdString();
    QStringList lines = QString::fromUtf8(all).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class LogActivityTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // The time the hooked clock returns; a test may move it to another day.
    QDateTime now = QDateTime(QDate(2019, 3, 3), QTime(13, 5, 9));
    // Counts calls to the hooked sleep, that is the pauses between write attempts.
    int sleeps = 0;

    void SetUp() override
    {
        SetNowFunction([this] { return now; });
        SetSleepFunction([this](int) { ++sleeps; });
    }
    void TearDown() override
    {
        // Empty functions undo the hooks, so later tests do not inherit the fixed clock or the
        // counted sleep.
        SetNowFunction({});
        SetSleepFunction({});
        SetLogForm(TLogForm::lfProgram);
    }
};

} // namespace

TEST_F(LogActivityTest, BothLineFormsExactly)
{
    // The name is "syn" + prefix + yyyyMMdd + ".txt": prefix exe_0_ on 2019-03-03 gives
    // synexe_0_20190303.txt.
    const QString file = dir.file(LogFileName(QStringLiteral("exe_0_"), now));
    EXPECT_TRUE(file.endsWith(QStringLiteral("synexe_0_20190303.txt")));
    SetLogForm(TLogForm::lfProgram);
    WriteLogLine(file, QStringLiteral("Baza połączona"));
    WriteLogLine(file, QStringLiteral("ERROR"), QStringLiteral("x"));
    WriteLogLine(file, QStringLiteral("m"), QStringLiteral("d"), QStringLiteral("e"));
    WriteLogLine(file, QStringLiteral("only"), QString(), QStringLiteral("extra without detail"));
    SetLogForm(TLogForm::lfService);
    WriteLogLine(file, QStringLiteral("Baza połączona"));
    WriteLogLine(file, QStringLiteral("ERROR"), QStringLiteral("x"));
    // Program form: stamp " => " message ";". A non-empty detail adds detail ";" and then the
    // extra, while an extra without a detail is dropped. Service form is always
    // stamp;message;detail;.
    EXPECT_EQ(linesOf(file), (QStringList{
                                 "2019-03-03 13:05:09 => Baza połączona;",
                                 "2019-03-03 13:05:09 => ERROR;x;",
                                 "2019-03-03 13:05:09 => m;d;e",
                                 "2019-03-03 13:05:09 => only;",
                                 "2019-03-03 13:05:09;Baza połączona;;",
                                 "2019-03-03 13:05:09;ERROR;x;",
                             }));
    // Writes that succeed make no pause.
    EXPECT_EQ(sleeps, 0);
    // A year below 1000 is padded to four digits: 987-01-02 gives 09870102.
    EXPECT_EQ(LogFileName(QStringLiteral("log"), QDateTime(QDate(987, 1, 2), QTime())),
              QStringLiteral("synlog9870102.txt"));
}

TEST_F(LogActivityTest, LineBreaksInsideAMessageAreWrittenAsCrLf)
{
    struct Case {
        const char* message;
        const char* detail;
        const char* extra;
        TLogForm form;
        const char* written; // after the time stamp
    };
    // Each LF, CR LF or lone CR in a field becomes one CR LF, LF CR counts as two breaks, and the
    // line ends with its own CR LF.
    const Case cases[] = {
        {"a\nb\r\nc\rd", "", "", TLogForm::lfProgram, " => a\r\nb\r\nc\r\nd;\r\n"},
        {"ERROR", "Błąd bazy ERP: \r\nstatement\nselect 1\r", "x\ny", TLogForm::lfProgram,
         " => ERROR;Błąd bazy ERP: \r\nstatement\r\nselect 1\r\n;x\r\ny\r\n"},
        {"ERROR", "a\nb\r\nc\rd", "", TLogForm::lfService, ";ERROR;a\r\nb\r\nc\r\nd;\r\n"},
        // LF CR is two breaks, CR CR LF too; an empty line between them stays
        {"a\n\rb\r\r\nc\n\nd", "", "", TLogForm::lfService, ";a\r\n\r\nb\r\n\r\nc\r\n\r\nd;;\r\n"},
        {"\nstarts and ends\r", "", "", TLogForm::lfProgram, " => \r\nstarts and ends\r\n;\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf8(c.written).toStdString());
        const QString file = dir.file(QStringLiteral("breaks.txt"));
        QFile::remove(file);
        SetLogForm(c.form);
        WriteLogLine(file, QString::fromUtf8(c.message), QString::fromUtf8(c.detail), QString::fromUtf8(c.extra));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        EXPECT_EQ(all, QByteArray("2019-03-03 13:05:09") + c.written);
        // Any LF must follow a CR and any CR must precede an LF.
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i] == '\n') {
                EXPECT_TRUE(i > 0 && all[i - 1] == '\r') << "bare LF at " << i;
            }
            if (all[i] == '\r') {
                EXPECT_TRUE(i + 1 < all.size() && all[i + 1] == '\n') << "bare CR at " << i;
            }
        }
    }
}

TEST_F(LogActivityTest, MessageAndErrorGoToTheFileOfTheDay)
{
    const QString file1 = dir.file(LogFileName(QStringLiteral("p_"), now));
    // The path decides the file; after midnight LogFileName gives a new name, so the first day's
    // file keeps its single line.
    WriteLogLine(file1, QStringLiteral("przed północą"));
    now = QDateTime(QDate(2019, 3, 4), QTime(0, 0, 1));
    const QString file2 = dir.file(LogFileName(QStringLiteral("p_"), now));
    WriteLogLine(file2, QStringLiteral("po północy"));
    EXPECT_NE(file1, file2);
    EXPECT_EQ(linesOf(file1).size(), 1);
    EXPECT_EQ(linesOf(file2), QStringList{"2019-03-04 00:00:01 => po północy;"});
}

TEST_F(LogActivityTest, UnwritableFolderFailsAfterTenAttempts)
{
    const QString file = dir.file(QStringLiteral("no-such-folder/synexe_0_20190303.txt"));
    for (TLogForm form : {TLogForm::lfProgram, TLogForm::lfService}) {
        SetLogForm(form);
        sleeps = 0;
        int paused = 0;
        SetSleepFunction([&](int ms) {
            ++sleeps;
            paused += ms;
        });
        // Ten attempts with nine pauses between them: 100 ms each in program form (900 in all), 1
        // ms each in service form (9). The file is never created and ELogWriteError is thrown.
        EXPECT_THROW(WriteLogLine(file, QStringLiteral("x")), ELogWriteError);
        EXPECT_EQ(sleeps, 9); // between ten attempts
        EXPECT_EQ(paused, form == TLogForm::lfProgram ? 900 : 9);
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

TEST_F(LogActivityTest, WriteErrorPassesTheGenericHandlers)
{
    // the handlers that log an error and carry on catch std::exception: a log that cannot be
    // written must reach the program's main instead of another attempt to log it
    const QString file = dir.file(QStringLiteral("no-such-folder/synexe_0_20190303.txt"));
    QString message;
    try {
        try {
            WriteLogLine(file, QStringLiteral("x"));
        } catch (const std::exception&) {
            ADD_FAILURE() << "taken by a generic handler";
        }
    } catch (const ELogWriteError& e) {
        message = e.message();
    }
    // The message starts with the fixed text followed by the file's path.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Błąd zapisu dziennika ") + file)) << message.toStdString();
}

// The day log of LogError, in a folder of the test's own settings.
class LogAndGoOnTest : public LogActivityTest {
protected:
    // Created in SetUp and stored as the service log folder in a settings file inside the temp
    // folder. TearDown points settings back at ConfigFileName() and restores the prefix.
    QString folder = dir.file(QStringLiteral("logs"));

    void SetUp() override
    {
        LogActivityTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(folder));
        SetAppSettingsFile(dir.file(QStringLiteral("settings.xml")));
        AppSettings().SetServiceLogFolder(folder);
        SetLogPrefix(QStringLiteral("exe_0_"));
    }
    void TearDown() override
    {
        SetLogPrefix(QStringLiteral("log"));
        SetAppSettingsFile(ConfigFileName());
        LogActivityTest::TearDown();
    }
    // The day log for the fixed date with prefix exe_0_.
    QStringList dayLog() const { return linesOf(folder + QStringLiteral("/synexe_0_20190303.txt")); }
};

TEST_F(LogAndGoOnTest, AnErrorIsReportedAndGoesNoFurther)
{
    struct Case {
        const char* what;
        std::function<void()> work;
        bool withReport;
        bool ranThrough;
        QStringList log;
        QString reported;
    };
    // LogAndGoOn returns true when the work ends normally and false when it threw. Without a
    // report the error goes to the day log as an ERROR line; with one, the report gets the
    // exception and nothing is logged.
    const Case cases[] = {
        {"work that ends normally", [] {}, false, true, {}, {}},
        {"an error to the day log",
         [] { throw ESynError(QStringLiteral("Folder \"x\" nie istnieje")); },
         false,
         false,
         {"2019-03-03 13:05:09 => ERROR;Folder \"x\" nie istnieje;"},
         {}},
        {"an error to the caller's report, not the log",
         [] { throw std::runtime_error("Brak procedury synchronizacji"); },
         true,
         false,
         {},
         QStringLiteral("Brak procedury synchronizacji")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder + QStringLiteral("/synexe_0_20190303.txt"));
        QString reported;
        bool ranThrough = false;
        const auto report = [&](const std::exception& e) { reported = QString::fromUtf8(e.what()); };
        // Errors of the work never leave LogAndGoOn while the log can be written.
        EXPECT_NO_THROW(ranThrough = c.withReport ? LogAndGoOn(c.work, report) : LogAndGoOn(c.work));
        EXPECT_EQ(ranThrough, c.ranThrough);
        EXPECT_EQ(dayLog(), c.log);
        EXPECT_EQ(reported, c.reported);
    }
}

TEST_F(LogAndGoOnTest, ALogThatCannotBeWrittenStillEndsTheRun)
{
    // the error of the work cannot be written: the run must end, not go on without its log
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_THROW(LogAndGoOn([] { throw ESynError(QStringLiteral("x")); }), ELogWriteError);
    // and what is no std::exception is not taken for an error of the work
    EXPECT_THROW(LogAndGoOn([] { throw ELogWriteError(QStringLiteral("y")); }, [](const std::exception&) {}),
                 ELogWriteError);
}

// A dropped error's trace: a TRACE line of the current day log, or standard error when the day
// log cannot be written, never an error of its own.
TEST_F(LogAndGoOnTest, ATraceGoesToTheDayLogOrElseToStandardError)
{
    // Clears and saves the current trace sink before installing the day log trace; it is restored
    // before the last checks so other tests keep it.
    const db::TraceSink before = db::SetTraceSink({});
    InstallDayLogTrace();
    // TraceError is called inside the catch block; the TRACE line carries the handled exception's
    // type and text after the given context.
    const auto dropped = [](const char* text) {
        try {
            throw ESynError(QString::fromUtf8(text));
        } catch (const std::exception&) {
            db::TraceError("TXMLConfig::Save");
        }
    };
    dropped("Folder \"x\" nie istnieje");
    EXPECT_EQ(dayLog(),
              QStringList{"2019-03-03 13:05:09 => TRACE;TXMLConfig::Save;ESynError: Folder \"x\" nie istnieje"});

    // Without the folder the trace goes to standard error as context, type and text. Nothing is
    // thrown, and the folder is not created again.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(dropped("zapis"));
    const std::string err = testing::internal::GetCapturedStderr();
    db::SetTraceSink(before);
    EXPECT_NE(err.find("TXMLConfig::Save: ESynError: zapis"), std::string::npos) << err;
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(LogActivityTest, TwoProcessesNeverTearALine)
{
    // Drops the fixed clock so both processes stamp with the real time.
    SetNowFunction({});
    const QString file = dir.file(QStringLiteral("shared.txt"));
    const QString body = QString(300, QLatin1Char('x'));
    auto writeMany = [&](const QString& who) {
        for (int i = 0; i < 200; ++i)
            WriteLogLine(file, who + QString::number(i), body);
    };
    // The child writes 200 lines tagged B and leaves with _exit, status 1 on any exception, so it
    // does not run the test framework's exit handlers.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            writeMany(QStringLiteral("B"));
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    writeMany(QStringLiteral("A"));
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // All 400 lines must be whole: each ends with ;body; and its message starts with A or B, 200
    // of each. A torn or interleaved line would break the ending or the counts.
    const QStringList lines = linesOf(file);
    ASSERT_EQ(lines.size(), 400);
    int a = 0, b = 0;
    for (const QString& l : lines) {
        ASSERT_TRUE(l.endsWith(QLatin1Char(';') + body + QLatin1Char(';'))) << l.toStdString();
        const QString msg = l.section(QStringLiteral(" => "), 1).section(QLatin1Char(';'), 0, 0);
        (msg.startsWith(QLatin1Char('A')) ? a : b)++;
    }
    EXPECT_EQ(a, 200);
    EXPECT_EQ(b, 200);
}
