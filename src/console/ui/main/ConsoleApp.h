// The console's application object: main makes one and it owns the process's state, the core's
// part by value and main's windows by std::unique_ptr; other windows enter themselves while they
// exist. Tests make a fresh one. The newest living one is the current one, reached through App().
#pragma once

#include "console/core/base/ConsoleCore.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class TabPager;
class TAcForm;
class TAddGUISectionForm;
class TButtonHotKeyForm;
class TFCheckInitSettings;
class Tfrm_FORM_GUI;
class TfrmBaza;
class TfrmDane;
class TfrmExtendedPopup;
class TfrmPopupAddButton;
class TfrmPopupMain;
class TfrmSettingsPopup;
class TGUIModelForm;
class TMainForm;
class TSplashScreenForm;
class TUserGUIAddButtonForm;

class TConsoleApp {
public:
    // Becomes the current one until it is destroyed.
    TConsoleApp();
    // Main's windows go first (the action form, then the main window), the core last.
    ~TConsoleApp();
    TConsoleApp(const TConsoleApp&) = delete;
    TConsoleApp& operator=(const TConsoleApp&) = delete;

    TConsoleCore& Core() { return m_core; }

    // Main's windows, owned here; each becomes the one of its kind while it exists.
    TMainForm& MakeMainForm(const QStringList& Arguments);
    TAcForm& MakeAcForm();

    // The main window while one exists; nullptr otherwise.
    TMainForm* MainForm = nullptr;
    // The application's title: "DURAZOVA.SYN-Serwer" on the scheduler host, else "DURAZOVA.SYN".
    // Not Qt's display name, which the desktop would append to every caption.
    QString ApplicationTitle;
    // The one action form; none before main makes it.
    QPointer<TAcForm> AcForm;
    // The application menu of the main window; replaced by every load.
    QPointer<TabPager> ATabPager;
    // The application menu's height in its expander panel, kept for the main window.
    int FExpanderPanelHeight = 0;
    // The splash while InitializeApp runs; none otherwise.
    std::unique_ptr<TSplashScreenForm> SplashScreenForm;
    // The first-run dialog while it is shown; nullptr otherwise.
    TFCheckInitSettings* FCheckInitSettings = nullptr;
    // The prototype form while one exists; its built-in rows are written only then.
    Tfrm_FORM_GUI* frm_FORM_GUI = nullptr;
    // At most one popup window of each kind; nullptr when none.
    TfrmPopupMain* frmPopupMain = nullptr;
    TfrmExtendedPopup* frmExtendedPopup = nullptr;
    TfrmSettingsPopup* frmSettingsPopup = nullptr;
    TfrmPopupAddButton* frmPopupAddButton = nullptr;
    // The open dialogs and pickers of the menu; none between showings.
    QPointer<TAddGUISectionForm> FSectionForm;
    QPointer<TUserGUIAddButtonForm> FButtonForm;
    QPointer<TButtonHotKeyForm> ButtonHotKeyForm;
    QPointer<TGUIModelForm> GUIModelForm;
    // The connection settings and the rules windows while open; none once closed.
    QPointer<TfrmBaza> frmBaza;
    QPointer<TfrmDane> frmDane;

private:
    TConsoleCore m_core;
    TConsoleApp* m_previous;
    std::unique_ptr<TMainForm> m_mainForm;
    std::unique_ptr<TAcForm> m_acForm;
};

// The current application object; the process ends with a message when there is none.
TConsoleApp& App();
