// This computer's host rows in a user database of the test, and the service program's stand-in.
#pragma once

#include "common/MiscTools.h"
#include "console/core/service/uServiceStatus.h"
#include "console/support/ConsoleFixture.h"
#include "support/FakeSystemctl.h"

#include <QFile>
#include <QProcess>

#include <algorithm>

class ServiceStatusTest : public DataModuleTest {
protected:
    QString me = GetComputerNetName();

    int fresh = 0;

    QString named(QString Name) const
    {
        return Name.replace(QStringLiteral("ME"), me).replace(QStringLiteral("me"), me.toLower());
    }

    // The rows in a database of their own, so that they come back in the order written; "ME"
    // stands for this computer's name, "me" for it in lower case.
    void seed(const QStringList& Names)
    {
        dm->IBTransactionUsers.rollback();
        dm->IBDBDurazovaA.detach();
        users = testsupport::makeUsersDatabase(dir.file(QStringLiteral("USERS%1.GDB").arg(++fresh)));
        dm->IBDBDurazovaA.connect(users, testsupport::adminUser(), testsupport::adminPassword());
        for (const QString& Name : Names) {
            const QString name = named(Name);
            if (name == QLatin1String("<NULL>"))
                exec("INSERT INTO SYN_SETTINGS (SERVER_NAME) VALUES (NULL)");
            else
                exec(QStringLiteral("INSERT INTO SYN_SETTINGS (SERVER_NAME) VALUES ('%1')").arg(name));
        }
    }
};

// The service program's stand-in records its arguments and ends with the code it is given;
// programs not waited for run to their end, so their calls are there at once.
class ServiceInstallTest : public ServiceStatusTest {
protected:
    testsupport::FakeSystemctl systemctl;
    testsupport::TempDir programDir;

    static bool RunToItsEnd(const QString& Program, const QStringList& Arguments, const QString& Folder)
    {
        QProcess p;
        p.setWorkingDirectory(Folder);
        p.start(Program, Arguments);
        return p.waitForFinished(-1);
    }

    void SetUp() override
    {
        ServiceStatusTest::SetUp();
        QFile f(programDir.file("DurazovaSynSrv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nhere=$(dirname \"$0\")\nprintf '%s\\n' \"$*\" >> \"$here/calls\"\n"
                "exit $(cat \"$here/exit\" 2>/dev/null || echo 0)\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetServiceProgramFolder(programDir.path());
        SetProgramStarter(&RunToItsEnd);
    }
    void TearDown() override
    {
        SetProgramStarter(nullptr);
        SetServiceProgramFolder(QString());
        ServiceStatusTest::TearDown();
    }
    void exitWith(int Code)
    {
        QFile f(programDir.file("exit"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(Code));
    }
    QStringList programCalls() const
    {
        QFile f(programDir.file("calls"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList settingsRows()
    {
        QStringList out;
        for (const QVariantList& r : rows("SELECT SERVER_NAME FROM SYN_SETTINGS"))
            out << r.at(0).toString();
        std::sort(out.begin(), out.end());
        return out;
    }
    QStringList namedSorted(const QStringList& Names) const
    {
        QStringList out;
        for (const QString& n : Names)
            out << named(n);
        std::sort(out.begin(), out.end());
        return out;
    }
    static QString errorOf(int Status)
    {
        try {
            SetServiceStatus(Status);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
};
