// The real console program started as a user starts it, beside the settings of a LoginTest: a
// runtime folder of its own (so its single-instance lock and socket meet no other start) and no
// display.
#pragma once

#include "console/support/LoginFixture.h"
#include "support/Programs.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

class ConsoleProgramTest : public LoginTest {
protected:
    testsupport::TempDir runtime;
    QString exe;

    void SetUp() override
    {
        LoginTest::SetUp();
        exe = testsupport::installProgram(dir.path(), QStringLiteral("Durazova.syn"));
    }

    QProcessEnvironment consoleEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // false when the program did not start
    bool startConsole(QProcess& Console, const QStringList& Arguments) const
    {
        Console.setProcessEnvironment(consoleEnvironment());
        Console.start(exe, Arguments);
        return Console.waitForStarted();
    }
};
