// The configuration console: one instance per user, the start-up, then the event loop.
#include "common/SettingsXml.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/ui/dialogs/Komunikaty.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/start/QtTranslation.h"
#include "platform/CommandLineValues.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QRandomGenerator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // read once; then the password no longer shows in ps or /proc/<pid>/cmdline
    const QStringList arguments = QApplication::arguments().mid(1);
    platform::HideSwitchValues(argc, argv, "-p");
    InstallQtTranslation();
    InstallEndSessionRequests();
    platform::TSingleInstance instance(QStringLiteral("DURAZOVA.SYN"));
    if (!instance.Start())
        return 2;
    AppSettings().SetStarApplication(true);
    QApplication::setApplicationName(QStringLiteral("DURAZOVA.SYN"));
    // No display name: the desktop would append it to every window caption.
    InstallConsoleDialogs();
    InstallMessageLogTrace();
    // the console lives in the tray: closing a message while no window shows must not end it
    QApplication::setQuitOnLastWindowClosed(false);

    // owns the data module and the windows below, destroyed in the reverse order of their making
    TConsoleApp console;
    console.Core().MakeDataModule();
    TMainForm& mainForm = console.MakeMainForm(arguments);
    if (mainForm.Terminated())
        return 0;
    console.MakeAcForm();
    instance.OnShowRequest = [&mainForm] { mainForm.ShowRequest(); };
    if (!AppSettings().SilentStart())
        mainForm.ShowRequest();
    // ended during the start, before the event loop that the closing asks to quit
    if (mainForm.Ending())
        return 0;
    return app.exec();
}
