/*
 * Tests PublishException, PublishExceptionForDebug and the trace installed by
 * InstallMessageLogTrace. Each test checks together what the user is shown, what reaches the log
 * and whether the main transaction's pending work was rolled back. The fixture points the
 * exception log at message.log in the temporary folder and freezes the clock through
 * SetNowFunction. It reads the log back as a TLocalTable with the columns Typ, Komunikat and Czas.
 * The dialogs fake records each dialog's text, kind, caption and buttons. A record is added only
 * when the file already exists and reads as a log, or is empty. Otherwise the file is left
 * untouched, and errors nobody was shown go to standard error instead.
 */
#include "console/core/base/ExceptionHandler.h"
#include "common/Clock.h"
#include "console/core/base/ConsoleCore.h"
#include "console/support/ConsoleFixture.h"
#include "db/Trace.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <stdexcept>

using testsupport::readFile;
using testsupport::writeFile;

class ExceptionHandlerTest : public DataModuleTest {
protected:
    QString log;
    // The moment the clock hook returns. Tests move it forward so that records written at
    // different times can be told apart by their Czas column.
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(10, 15, 30, 250));

    void SetUp() override
    {
        DataModuleTest::SetUp();
        log = dir.file("message.log");
        // TearDown undoes both settings before the base fixture's TearDown, so no later test sees
        // this log path or the frozen clock.
        SetExceptionLogFileName(log);
        // The lambda captures this, so any change a test makes to now is seen by every later call
        // of the clock.
        SetNowFunction([this] { return now; });
    }
    void TearDown() override
    {
        SetNowFunction({});
        SetExceptionLogFileName(QString());
        DataModuleTest::TearDown();
    }

    // an uncommitted row in the main transaction, to see the rollback
    void pendingWrite()
    {
        // The row goes into IBTransaction without a commit, so pendingRows counts it only until
        // that transaction is rolled back.
        db::Query q(dm->IBTransaction, "INSERT INTO SYN_SETTINGS (SERVER_NAME) VALUES ('NIEZATWIERDZONY')");
        q.execute();
    }
    int pendingRows()
    {
        db::Query q(dm->IBTransaction, "SELECT COUNT(*) FROM SYN_SETTINGS");
        q.execute();
        // A result of -1 marks a query that returned no row, which keeps it apart from the 0 of an
        // empty table.
        return q.next() ? q.value(0).toInt() : -1;
    }
    TLocalTable entries()
    {
        TLocalTable t;
        // The whole file is loaded on each call, so every call sees all records appended since the
        // previous one.
        t.LoadFromFile(log);
        return t;
    }
};

TEST_F(ExceptionHandlerTest, WithoutALogNothingIsWrittenButTheErrorIsShownAndRolledBack)
{
    pendingWrite();
    // The pending row is visible inside its own transaction before publishing, so the later count
    // of 0 proves a rollback.
    ASSERT_EQ(pendingRows(), 1);
    PublishException(std::runtime_error("Coś poszło nie tak"));
    EXPECT_EQ(pendingRows(), 0);
    EXPECT_TRUE(dm->IBTransaction.isActive()); // rolled back with its context kept
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Text, "Wystąpił błąd w działaniu Aplikacji : Coś poszło nie tak");
    EXPECT_EQ(dialogs.calls[0].Kind, "W");
    EXPECT_EQ(dialogs.calls[0].Buttons, 1);
    // No log file existed before the call, and publishing does not create one.
    EXPECT_FALSE(QFileInfo::exists(log));
    // Only the users database is left in the folder, so no other file was written as a substitute
    // log either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"USERS.GDB"});
}

TEST_F(ExceptionHandlerTest, AnOldLogGainsOneRecordAndKeepsTheEarlierOnes)
{
    TExceptionLogging first(log);
    // The file is emptied after the logger object is built. The empty file found when LogException
    // runs starts the log with this first record.
    writeFile(log, "");
    first.LogException(std::logic_error("pierwszy"));
    now = now.addSecs(60);

    // The second record is written a minute later than the first, and its Typ is db::Error, the
    // type of the thrown object.
    PublishException(db::Error("Błąd bazy: tabela nie istnieje", {335544580}));
    const TLocalTable t = entries();
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.Value(0, "Komunikat").toString(), "pierwszy");
    EXPECT_EQ(t.Value(0, "Typ").toString(), "std::logic_error");
    EXPECT_EQ(t.Value(1, "Komunikat").toString(), "Błąd bazy: tabela nie istnieje");
    EXPECT_EQ(t.Value(1, "Typ").toString(), "db::Error");
    EXPECT_EQ(t.Value(1, "Czas").toDateTime(), now);
    // The log these calls create has a type column 50 characters wide and a message column 255
    // characters wide.
    EXPECT_EQ(t.Columns().at(t.ColumnIndex("Typ")).Width, 50);
    EXPECT_EQ(t.Columns().at(t.ColumnIndex("Komunikat")).Width, 255);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Text, "Wystąpił błąd w działaniu Aplikacji : Błąd bazy: tabela nie istnieje");
}

TEST_F(ExceptionHandlerTest, AnEmptyFileStartsTheLogAndLongTextsAreCutByCharacters)
{
    writeFile(log, "");
    QString polish;
    // Ten characters repeated thirty times make 300 characters, several of them outside ASCII.
    // Cutting the text by UTF-8 bytes would therefore give a shorter prefix than the 255
    // characters expected below.
    for (int i = 0; i < 30; ++i)
        polish += QStringLiteral("zażółćgęśl");
    ASSERT_EQ(polish.size(), 300);
    // The second argument, true, makes the call silent: the error is logged but no dialog appears.
    PublishException(std::runtime_error(polish.toStdString()), true);
    const TLocalTable t = entries();
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.Value(0, "Komunikat").toString(), polish.left(255));
    EXPECT_TRUE(dialogs.calls.isEmpty()); // silent: nothing shown
}

TEST_F(ExceptionHandlerTest, ALogThatCannotBeReadIsLeftAsItIs)
{
    // The text begins like a data packet but cannot be read as one. The handler must leave it byte
    // for byte, while the rollback and the dialog still happen.
    const QByteArray garbage = "<DATAPACKET><ROWDATA>to nie jest dziennik";
    writeFile(log, garbage);
    pendingWrite();
    PublishException(std::runtime_error("błąd"));
    EXPECT_EQ(readFile(log), garbage);
    EXPECT_EQ(pendingRows(), 0);
    EXPECT_EQ(dialogs.calls.size(), 1);

    // another program's data packet without the log's fields is no log either
    TLocalTable other({TLocalColumn{"INNE", db::FieldInfo::Kind::Text}});
    // This packet is valid but its only column is INNE. It therefore loads, yet it is not accepted
    // as the log.
    other.AppendRow({"x"});
    other.SaveToFile(log);
    const QByteArray before = readFile(log);
    PublishException(std::runtime_error("błąd"), true);
    EXPECT_EQ(readFile(log), before);

    // once the file is a log again, logging goes on
    QFile::remove(log);
    // An empty file is accepted again as the start of a log.
    writeFile(log, "");
    PublishException(std::runtime_error("znowu"), true);
    EXPECT_EQ(entries().RecordCount(), 1);
}

// A dropped error goes to message.log while the file exists, else to standard error: never a
// dialog, never a rollback of the work in hand.
TEST_F(ExceptionHandlerTest, ADroppedErrorIsTracedInTheLogWhileItExistsElseOnStandardError)
{
    // The sink stays installed for the whole test and is cleared at its end, so it does not leak
    // into other tests.
    InstallMessageLogTrace();
    auto drop = [](const char* text) {
        try {
            throw std::logic_error(text);
        } catch (...) {
            // TraceError runs inside the catch block, where the exception in flight supplies the
            // type and text that follow the given place name.
            db::TraceError("TfrmTest::Save");
        }
    };
    pendingWrite();

    testing::internal::CaptureStderr();
    drop("bez dziennika");
    const std::string withoutLog = testing::internal::GetCapturedStderr();
    // On standard error the line carries place, type and text. In the log, shown below, the type
    // has its own column and Komunikat holds place and text only.
    EXPECT_NE(withoutLog.find("TfrmTest::Save: std::logic_error: bez dziennika"), std::string::npos) << withoutLog;
    EXPECT_FALSE(QFileInfo::exists(log));

    writeFile(log, "");
    testing::internal::CaptureStderr();
    drop("do dziennika");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const TLocalTable t = entries();
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.Value(0, "Typ").toString(), "std::logic_error");
    EXPECT_EQ(t.Value(0, "Komunikat").toString(), "TfrmTest::Save: do dziennika");

    const QByteArray garbage = "<DATAPACKET><ROWDATA>to nie jest dziennik";
    writeFile(log, garbage);
    testing::internal::CaptureStderr();
    drop("zepsuty dziennik");
    const std::string unreadable = testing::internal::GetCapturedStderr();
    EXPECT_NE(unreadable.find("zepsuty dziennik"), std::string::npos) << unreadable;
    // A file that cannot be read as a log is left byte for byte, and the trace falls back to
    // standard error.
    EXPECT_EQ(readFile(log), garbage);

    EXPECT_TRUE(dialogs.calls.isEmpty());
    // Tracing a dropped error never rolls back, so the row written before the three drops is still
    // pending.
    EXPECT_EQ(pendingRows(), 1);
    db::SetTraceSink({});
}

// An error shown to nobody goes to message.log while it exists, else to standard error, also
// with the console's trace installed; one the user was shown needs no second trace.
TEST_F(ExceptionHandlerTest, AnErrorShownToNobodyReachesStandardErrorWithoutALog)
{
    // The same cases run before and after InstallMessageLogTrace, which shows that the fallback to
    // standard error does not depend on that sink.
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        if (installed)
            InstallMessageLogTrace();
        QFile::remove(log);
        struct Case {
            const char* name;
            std::function<void(const std::exception&)> publish;
            bool onStderr;
        };
        const Case cases[] = {
            {"PublishExceptionForDebug", [](const std::exception& e) { PublishExceptionForDebug(e); }, true},
            {"silent", [](const std::exception& e) { PublishException(e, true); }, true},
            {"shown", [](const std::exception& e) { PublishException(e); }, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            pendingWrite();
            testing::internal::CaptureStderr();
            c.publish(std::runtime_error("porzucony błąd"));
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(err.find("porzucony błąd") != std::string::npos, c.onStderr) << err;
            // The log was removed before the cases, and none of the three publishing paths
            // recreates it.
            EXPECT_FALSE(QFileInfo::exists(log));
            // Each of the three paths rolls back the row written just before it, whether or not
            // the error is shown.
            EXPECT_EQ(pendingRows(), 0);
        }
        // with the log, nothing reaches standard error
        writeFile(log, "");
        testing::internal::CaptureStderr();
        PublishExceptionForDebug(std::runtime_error("do dziennika"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const TLocalTable t = entries();
        ASSERT_EQ(t.RecordCount(), 1);
        EXPECT_EQ(t.Value(0, "Komunikat").toString(), "do dziennika");
        EXPECT_EQ(t.Value(0, "Typ").toString(), "std::runtime_error");
    }
    db::SetTraceSink({});
}

TEST_F(ExceptionHandlerTest, NoExclusiveAccessGivesTheNoticeThenTheError)
{
    writeFile(log, "");
    // This database error brings an extra information dialog, captioned Uwaga, before the usual
    // warning. It is still logged only once.
    PublishException(db::Error("shutdown or single-user", {335544510}));
    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(dialogs.calls[0].Caption, "Uwaga");
    EXPECT_EQ(dialogs.calls[0].Text,
              "Brak wyłącznego dostępu do danych. Inni użytkownicy mogą jeszcze korzystać z bazy danych !");
    EXPECT_EQ(dialogs.calls[0].Kind, "I");
    EXPECT_EQ(dialogs.calls[0].Buttons, 1);
    EXPECT_EQ(dialogs.calls[1].Text, "Wystąpił błąd w działaniu Aplikacji : shutdown or single-user");
    EXPECT_EQ(dialogs.calls[1].Kind, "W");
    EXPECT_EQ(entries().RecordCount(), 1);

    // the statement and its parameters of a database error are neither shown nor logged
    dialogs.calls.clear();
    db::Error e("violation", {335544665});
    e.setStatement("INSERT INTO T (HASLO) VALUES (:HASLO)", {{"HASLO", "***"}});
    PublishException(e);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_FALSE(dialogs.calls[0].Text.contains("INSERT"));
    // This is record 1 because the earlier publish in this test already wrote record 0.
    EXPECT_EQ(entries().Value(1, "Komunikat").toString(), "violation");
}

TEST_F(ExceptionHandlerTest, WithoutADataModuleOnlyTheDialogAndTheLog)
{
    // Dropping the data module leaves Core().DM null. Publishing then has no transaction to roll
    // back but still shows the dialog and writes the log.
    dm.reset();
    ASSERT_EQ(Core().DM, nullptr);
    writeFile(log, "");
    PublishException(std::runtime_error("bez modułu"));
    EXPECT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(entries().RecordCount(), 1);
}
