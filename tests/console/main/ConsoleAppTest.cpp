/*
 * Checks how TConsoleApp objects stack: each new one becomes what App() and Core() return, with
 * fresh core state, until it is destroyed and the one before comes back. The windows test builds
 * what main builds: the data module, the main form and the action form. It watches their destroyed
 * signals to prove they go in reverse order while their own application object and data module are
 * still current. The last test shows that settings windows opened under an application object are
 * deleted along with it.
 */
#include "console/ui/main/ConsoleApp.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/LogicEngine.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/FormBarFixture.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/settings/frmBaza.h"
#include "console/ui/settings/frmDane.h"

#include <QPointer>
#include <QStringList>

namespace {

TEST(ConsoleAppTest, AFreshObjectIsCurrentWhileItLivesThenThePreviousComesBack)
{
    TConsoleApp& outer = App();
    {
        TConsoleApp first;
        EXPECT_EQ(&App(), &first);
        EXPECT_EQ(&Core(), &first.Core());
        // Values set on first are hidden while second lives and readable again once second is
        // destroyed.
        Core().Kod_uzytkownika = 5;
        Core().jezyki = {{"PL", "8"}};
        {
            TConsoleApp second;
            EXPECT_EQ(&App(), &second);
            EXPECT_EQ(Core().Kod_uzytkownika, 0);
            EXPECT_TRUE(Core().jezyki.isEmpty());
            EXPECT_EQ(Core().DM, nullptr);
            EXPECT_EQ(App().MainForm, nullptr);
        }
        EXPECT_EQ(&App(), &first);
        EXPECT_EQ(Core().Kod_uzytkownika, 5);
        EXPECT_EQ(Core().jezyki.size(), 1);
    }
    EXPECT_EQ(&App(), &outer);
    EXPECT_EQ(&Core(), &outer.Core());
}

// ConsoleTest supplies the folder dir and the outer application object consoleApp that the tests
// compare against.
class ConsoleAppWindowsTest : public ConsoleTest {};

// As main makes them: the data module, the main window, the action form; they go in the reverse
// order, each while its own application object and the data module are still there.
TEST_F(ConsoleAppWindowsTest, MainsObjectsGoInTheReverseOrderOfTheirMaking)
{
    QStringList gone;
    bool actionsFoundTheirApp = false;
    bool formFoundItsAppAndDataModule = false;
    bool formReadAsGone = false;
    {
        TConsoleApp app;
        TDM& dm = app.Core().MakeDataModule();
        EXPECT_EQ(Core().DM, &dm);
        TMainForm& form = app.MakeMainForm({});
        ASSERT_FALSE(form.Terminated());
        EXPECT_EQ(App().MainForm, &form);
        TAcForm& actions = app.MakeAcForm();
        EXPECT_EQ(App().AcForm.data(), &actions);
        // Each lambda records its name and reads App() and Core() at the moment of destruction,
        // while the objects are going.
        QObject::connect(&actions, &QObject::destroyed, [&] {
            gone << "AcForm";
            actionsFoundTheirApp = &App() == &app && App().MainForm == &form;
        });
        QObject::connect(&form, &QObject::destroyed, [&] {
            gone << "MainForm";
            formFoundItsAppAndDataModule = &App() == &app && Core().DM == &dm;
            // By the time the main form's destruction signal fires, App().MainForm already reads
            // null, yet the data module is still set.
            formReadAsGone = App().MainForm == nullptr;
        });
    }
    EXPECT_EQ(gone, (QStringList{"AcForm", "MainForm"}));
    EXPECT_TRUE(actionsFoundTheirApp);
    EXPECT_TRUE(formFoundItsAppAndDataModule);
    EXPECT_TRUE(formReadAsGone);
    EXPECT_EQ(&App(), &consoleApp);
    EXPECT_EQ(Core().DM, nullptr);
}

// The settings windows open when their application object ends go with it: the next object's
// openings make windows of its own.
TEST_F(ConsoleAppWindowsTest, OpenSettingsWindowsGoWithTheirApplicationObject)
{
    QPointer<QWidget> baza, dane;
    {
        TConsoleApp app;
        FormBarsDatabase bars(dir.path());
        DisplaySynBazaForm(1);
        DisplaySynDaneForm();
        baza = SynBazaForm();
        dane = SynDaneForm();
        ASSERT_TRUE(baza && baza->isVisible());
        ASSERT_TRUE(dane && dane->isVisible());
    }
    // A QPointer becomes null once its widget is deleted, so these checks tell deletion apart from
    // mere hiding.
    EXPECT_TRUE(baza.isNull());
    EXPECT_TRUE(dane.isNull());
    EXPECT_EQ(SynBazaForm(), nullptr);
    EXPECT_EQ(SynDaneForm(), nullptr);
}

} // namespace
