// A user database with the suite's UZYTKOWNICY on the local server, named by settings.xml.
#pragma once

#include "console/support/ConsoleFixture.h"
#include "support/Programs.h"

#include <QFile>

class LoginTest : public ConsoleTest {
protected:
    testsupport::ServerDir server;
    std::unique_ptr<TDM> dm;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        const QString users = server.path() + QStringLiteral("/USERS.GDB");
        testsupport::makeDatabase(users, QStringLiteral("uzytkownicy.sql"));
        QFile::setPermissions(users, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                         QFile::ReadOther | QFile::WriteOther);
        testsupport::writeSettings(dir.path(), server.path());
        SetAppSettingsFile(dir.file("settings.xml"));
        dm = std::make_unique<TDM>();
    }
    void TearDown() override
    {
        dm.reset();
        ConsoleTest::TearDown();
    }
};
