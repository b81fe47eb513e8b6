// The console's logic under test: settings of a temporary folder, dialogs answered by a script
// of answers, and a data module on a user database of the embedded engine.
#pragma once

#include "common/SettingsXml.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

// Records what the logic shows and answers from a queue (1 when it is empty).
class FakeDialogs : public TConsoleDialogs {
public:
    struct Call {
        QString Caption;
        QString Text;
        QString Kind;
        quint16 Buttons = 0;
    };
    QList<Call> calls;
    QList<qint16> answers;
    QStringList errors; // texts of the error box

    qint16 Komunikat(const QString& Caption, const QString& Text, const QString& Kind, quint16 Buttons) override
    {
        calls << Call{Caption, Text, Kind, Buttons};
        return answers.isEmpty() ? 1 : answers.takeFirst();
    }
    void ErrorBox(const QString& Text) override { errors << Text; }
};

class ConsoleTest : public ::testing::Test {
protected:
    // every test starts on state of its own: nobody logged in, no data module, no windows
    TConsoleApp consoleApp;
    testsupport::TempDir dir;
    FakeDialogs dialogs;

    void SetUp() override
    {
        SetAppSettingsFile(dir.file("settings.xml"));
        SetConsoleDialogs(&dialogs);
    }
    void TearDown() override
    {
        SetConsoleDialogs(nullptr);
        EndModalDialogs(false); // a test that ended the program leaves dialogs working for the next
    }
};

// A data module whose two connections are open on a fresh user database.
class DataModuleTest : public ConsoleTest {
protected:
    QString users;
    std::unique_ptr<TDM> dm;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        users = testsupport::makeUsersDatabase(dir.file("USERS.GDB"));
        dm = std::make_unique<TDM>();
        dm->IBDatabase.connect(users, testsupport::adminUser(), testsupport::adminPassword());
        dm->IBDBDurazovaA.connect(users, testsupport::adminUser(), testsupport::adminPassword());
    }
    void TearDown() override
    {
        dm.reset();
        ConsoleTest::TearDown();
    }
    void exec(const QString& sql) { testsupport::runSql(users, sql); }
    QList<QVariantList> rows(const QString& sql) { return testsupport::runSql(users, sql); }
};
