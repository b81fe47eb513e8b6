/*
 * A bare main window: the constructor sets its caption and size and, when StarApplication holds,
 * runs InitializeApp, marking the window terminated when that fails. ShowRequest runs the login
 * first while nobody is logged in and shows the window only after a successful one.
 */
#include "console/ui/frmMain.h"

#include "common/SettingsXml.h"
#include "console/core/ExceptionHandler.h"
#include "console/ui/frmLogin.h"
#include "console/ui/frmSplashScreen.h"

#include <QLabel>

const QString AppTitleBar = QStringLiteral(" DURAZOVA.SYN - ver.11.65 - konsola synchronizacji");

TMainForm::TMainForm(const QStringList& Arguments, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(AppTitleBar);
    resize(1000, 700);
    if (AppSettings().StarApplication() && !InitializeApp(Arguments))
        m_terminated = true;
}

void TMainForm::ShowRequest()
{
    if (!AppSettings().IsLogged()) {
        bool ok = false;
        try {
            ok = Login();
        } catch (const std::exception& e) {
            PublishException(e);
        }
        if (!ok)
            return;
    }
    showNormal();
    raise();
    activateWindow();
}
