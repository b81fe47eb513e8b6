// A user database with the suite's UZYTKOWNICY on the local server, named by settings.xml, and
// jan's login through the login dialog.
#pragma once

#include "console/support/ConsoleFixture.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/start/frmLogin.h"
#include "support/Programs.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

class LoginTest : public ConsoleTest {
protected:
    testsupport::ServerDir server;
    std::unique_ptr<TDM> dm;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        const QString users = server.path() + QStringLiteral("/USERS.GDB");
        testsupport::makeDatabase(users, QStringLiteral("uzytkownicy.sql"));
        openToServer(users);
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

// Logs in through the login dialog as jan with his password; false when the dialog is another one.
inline bool logInAsJan(QDialog& Dialog)
{
    auto* f = qobject_cast<TLoginForm*>(&Dialog);
    if (!f)
        return false;
    f->edtLogin->setText("jan");
    f->edtPassword->setText("tajne");
    f->btnZatwierdz->click();
    return true;
}
