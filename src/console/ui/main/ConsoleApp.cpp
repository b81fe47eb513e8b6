/*
 * Keeps a chain of application objects through a file-level pointer. Each new TConsoleApp
 * remembers the current one and takes its place. Its destructor deletes the windows it holds and
 * then restores the previous one. App() reaches the newest living object, or stops the process
 * when there is none.
 */
#include "console/ui/main/ConsoleApp.h"

#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/settings/frmBaza.h"
#include "console/ui/settings/frmDane.h"
#include "console/ui/start/frmSplashScreen.h"

#include <QtGlobal>

namespace {

TConsoleApp* current = nullptr;

} // namespace

TConsoleApp::TConsoleApp() : m_previous(current)
{
    current = this;
}

TConsoleApp::~TConsoleApp()
{
    // the windows still find this object while they go; none outlives it
    delete frmBaza.data();
    delete frmDane.data();
    // The action form is reset before the main window; the core member goes only after the body,
    // once every window is gone.
    m_acForm.reset();
    m_mainForm.reset();
    SplashScreenForm.reset();
    current = m_previous;
}

TMainForm& TConsoleApp::MakeMainForm(const QStringList& Arguments)
{
    m_mainForm = std::make_unique<TMainForm>(Arguments);
    return *m_mainForm;
}

TAcForm& TConsoleApp::MakeAcForm()
{
    m_acForm = std::make_unique<TAcForm>();
    return *m_acForm;
}

TConsoleApp& App()
{
    if (!current)
        qFatal("The console's application object was reached before it was made.");
    return *current;
}
