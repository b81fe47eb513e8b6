// Real processes: copies of sleep under names of the test's own, so that nothing else of the
// machine (nor the synchronisation program other tests run) is ended.
#include "platform/KillTask.h"

#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The fixture owns a temporary folder for copies of sleep and the QProcess objects it starts. They
// are held by unique_ptr, so the references returned by start() stay valid when the vector
// reallocates.
class KillTaskTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::vector<std::unique_ptr<QProcess>> processes;

    // the test's own program name, different in every test process
    static QString probeName(const QString& tag) { return QStringLiteral("ktProbe%1%2").arg(::getpid()).arg(tag); }

    QString install(const QString& name)
    {
        // If sleep is not on the PATH this is empty, the copy below fails, and the failure message
        // shows the empty path.
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        const QString path = dir.file(name);
        // A second install under the same path reuses the file. After the file has been removed,
        // it copies again and gives a new file at the old path.
        if (!QFile::exists(path)) {
            EXPECT_TRUE(QFile::copy(sleep, path)) << sleep.toStdString();
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return path;
    }

    QProcess& start(const QString& path, bool ignoreTerm = false)
    {
        auto p = std::make_unique<QProcess>();
        // The modifier runs in the child before exec, and an ignored signal stays ignored across
        // exec, so this sleep survives SIGTERM.
        if (ignoreTerm)
            p->setChildProcessModifier([] { ::signal(SIGTERM, SIG_IGN); });
        // Sixty seconds outlasts every wait in these tests, so a run only ends early if it is
        // signalled.
        p->start(path, {QStringLiteral("60")});
        EXPECT_TRUE(p->waitForStarted()) << path.toStdString();
        processes.push_back(std::move(p));
        return *processes.back();
    }

    // running and not a zombie waiting for this process to reap it
    static bool alive(const QProcess& p)
    {
        // A reaped process has no /proc entry, so a failed open counts as not alive.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        // The state letter follows ") " after the command name. lastIndexOf is used because the
        // name itself may hold ')'. For "42 (ktProbe) S 1", the last ')' is at 11, so the state is
        // at 13, which is 'S'.
        const char state = text.at(text.lastIndexOf(')') + 2);
        return state != 'Z' && state != 'X';
    }

    // ended by the signal given
    static void expectEndedBy(QProcess& p, int signal)
    {
        // The wait also reaps the child. A crash exit whose code equals the signal number shows
        // which signal ended it.
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(p.exitCode(), signal);
    }
};

} // namespace

// Two runs of one file: the first ends on SIGTERM, the second ignores it and must receive SIGKILL
// once the 200 ms grace has passed. Both count in the returned 2.
TEST_F(KillTaskTest, OneThatIgnoresTheRequestIsKilledAfterTheGrace)
{
    const QString path = install(probeName(QStringLiteral("Deaf")));
    QProcess& polite = start(path);
    QProcess& deaf = start(path, true);
    EXPECT_EQ(platform::KillTask(path, 200ms), 2);
    expectEndedBy(polite, SIGTERM);
    expectEndedBy(deaf, SIGKILL);
}

// The running copy's file is deleted and a new one is put at the same path. The old run is still
// matched by the path it was started from and is counted as 1.
TEST_F(KillTaskTest, ARunOfAProgramReplacedMeanwhileStillEnds)
{
    const QString path = install(probeName(QStringLiteral("Replaced")));
    QProcess& old = start(path);
    ASSERT_TRUE(QFile::remove(path));
    install(probeName(QStringLiteral("Replaced")));
    EXPECT_EQ(platform::KillTask(path), 1);
    expectEndedBy(old, SIGTERM);
}

// The same file name is installed in two folders. Only runs of the given file should end,
// whichever path leads to it; the copy in "other" must survive every case.
TEST_F(KillTaskTest, AProgramFileEndsOnlyItsOwnRunsNotThoseOfTheSameNameElsewhere)
{
    const QString name = probeName(QStringLiteral("Inst"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("mine")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("other")));
    const QString mine = install(QStringLiteral("mine/") + name);
    const QString other = install(QStringLiteral("other/") + name);
    const QString link = dir.file(QStringLiteral("link"));
    // The link points to the "mine" folder, so link/name reaches the same file as mine.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("mine")), link));
    struct Case {
        const char* label;
        QString given;
        int ended;
    };
    const Case cases[] = {
        {"the program's path", mine, 2},
        {"a path through a link", link + QStringLiteral("/") + name, 2},
        {"the name alone", name, 0},
        {"the path in upper case", mine.toUpper(), 0},
        {"a program not there", dir.file(QStringLiteral("mine/none")), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clearing destroys the previous case's QProcess objects, so each case begins with exactly
        // two fresh runs of mine and one of other.
        processes.clear();
        QProcess& first = start(mine);
        QProcess& second = start(mine);
        QProcess& elsewhere = start(other);
        EXPECT_EQ(platform::KillTask(c.given), c.ended);
        if (c.ended > 0) {
            expectEndedBy(first, SIGTERM);
            expectEndedBy(second, SIGTERM);
        } else {
            // When nothing is ended, both runs must still be running; alive() also rejects
            // zombies.
            EXPECT_TRUE(alive(first));
            EXPECT_TRUE(alive(second));
        }
        EXPECT_TRUE(alive(elsewhere));
    }
}
