// The console as a user starts it: the real program with a password on its command line, and
// run.sh's console start on a machine without a display.
#include "console/support/ConsoleProgramFixture.h"
#include "support/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

class ConsoleStartEndToEndTest : public ConsoleProgramTest {};

TEST_F(ConsoleStartEndToEndTest, ThePasswordLeavesTheCommandLineOnceRead)
{
    QProcess console;
    // "-u": the built-in menu buttons are written once the login has passed, which shows that
    // the password was read before it was hidden
    ASSERT_TRUE(startConsole(console, {"-u", "-l", "jan", "-p", "tajne"}));
    const QString users = server.connectionString(QStringLiteral("USERS.GDB"));
    const auto loggedIn = [&] {
        try {
            return !testsupport::runSql(users, QStringLiteral("SELECT FIRST 1 ITEM_TAG FROM SYN_GUI_IMAGE")).isEmpty();
        } catch (const std::exception&) {
            return false; // the table is not there yet
        }
    };
    const bool passed = QTest::qWaitFor([&] { return loggedIn() || console.state() != QProcess::Running; }, 60000);
    const QByteArray cmdline = testsupport::readFile(QStringLiteral("/proc/%1/cmdline").arg(console.processId()));
    console.terminate();
    console.waitForFinished(30000);
    ASSERT_TRUE(passed && loggedIn()) << console.readAllStandardError().toStdString();
    // every other argument as given, the password's bytes all zero, nothing moved
    const QByteArray expected = QFile::encodeName(exe) + QByteArray("\0-u\0-l\0jan\0-p\0", 14) + QByteArray(6, '\0');
    const auto readable = [](QByteArray Bytes) { return Bytes.replace('\0', '|').toStdString(); };
    EXPECT_EQ(readable(cmdline), readable(expected));
}

// every file and folder below Folder, with its size
QStringList Listing(const QString& Folder)
{
    QStringList out;
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    }
    out.sort();
    return out;
}

TEST(RunScriptTest, TheConsoleStartWithoutADisplayChangesNothing)
{
    // a checkout of the two scripts alone: whatever run.sh would prepare lands in it
    testsupport::TempDir checkout;
    const QString source = QDir(testsupport::fixturePath(QStringLiteral("../.."))).absolutePath();
    ASSERT_TRUE(QDir(checkout.path()).mkpath(QStringLiteral("scripts")));
    for (const char* name : {"run.sh", "scripts/env.sh"}) {
        const QString to = checkout.file(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::copy(source + QLatin1Char('/') + QString::fromLatin1(name), to)) << name;
    }
    const QStringList before = Listing(checkout.path());
    struct Case {
        const char* platform; // QT_QPA_PLATFORM, none when empty
    };
    for (const Case& c : {Case{""}, Case{"xcb"}, Case{"wayland"}}) {
        SCOPED_TRACE(c.platform);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "BUILD_DIR"})
            env.remove(QString::fromLatin1(name));
        if (*c.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(QStringLiteral("bash"), {checkout.file(QStringLiteral("run.sh")), QStringLiteral("--console")});
        ASSERT_TRUE(run.waitForStarted());
        ASSERT_TRUE(run.waitForFinished(120000));
        const QString err = QString::fromUtf8(run.readAllStandardError());
        EXPECT_EQ(run.exitCode(), 1) << err.toStdString();
        // says what is missing
        EXPECT_TRUE(err.contains(QStringLiteral("DISPLAY")) && err.contains(QStringLiteral("WAYLAND_DISPLAY")))
            << err.toStdString();
        EXPECT_TRUE(run.readAllStandardOutput().isEmpty());
        EXPECT_EQ(Listing(checkout.path()), before);
    }
}

} // namespace
