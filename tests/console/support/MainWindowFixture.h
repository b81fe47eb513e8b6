// The real main window over a user database of the local server: the suite's users
// (uzytkownicy.sql: jan 1 with "tajne", ewa 2, ...) and pictures, the data module, and the
// console started as its program block starts it.
#pragma once

#include "console/core/service/uServiceStatus.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/FixtureScripts.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/start/frmSplashScreen.h"
#include "db/Firebird.h"
#include "db/Script.h"
#include "support/Programs.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>

class MainWindowTest : public ConsoleTest {
protected:
    testsupport::ServerDir server;
    QString users;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TAcForm> acForm;
    QList<int> exitCodes; // of the menu's closing command

    void SetUp() override
    {
        ConsoleTest::SetUp();
        users = makeServerUsersDatabase(server);
        db::Attachment att;
        att.connect(users, testsupport::adminUser(), testsupport::adminPassword());
        ASSERT_NO_FATAL_FAILURE(runFixtureScripts(att, {"app_image.sql", "uzytkownicy.sql"}));
        testsupport::writeSettings(dir.path(), server.path());
        SetAppSettingsFile(dir.file("settings.xml"));
        dm = std::make_unique<TDM>();
        SetStartUpSleep([](int) {});
        SetModalScript([](QDialog&) {}); // no dialog waits for a user
        SetAppElevatedCheck([] { return false; });
        SetSystemTrayCheck([] { return true; });
    }
    void TearDown() override
    {
        acForm.reset();
        SetModalScript({});
        SetStartUpSleep({});
        SetAppElevatedCheck({});
        SetSystemTrayCheck({});
        dm.reset();
        ConsoleTest::TearDown();
    }
    // the window, then the actions, then shown; logged in as jan with the update switch
    std::unique_ptr<TMainForm> Start()
    {
        acForm.reset();
        AppSettings().SetStarApplication(true);
        auto form = std::make_unique<TMainForm>(QStringList{"-u", "-l", "jan", "-p", "tajne"});
        EXPECT_FALSE(form->Terminated());
        acForm = std::make_unique<TAcForm>();
        acForm->TerminateProcess = [this](int Code) { exitCodes << Code; };
        EXPECT_TRUE(form->ShowRequest());
        QCoreApplication::processEvents();
        return form;
    }
};
