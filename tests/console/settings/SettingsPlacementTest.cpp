// Where the connection and rules windows open: centred on the main window, whole on the screen.
#include "console/support/ConsoleFixture.h"
#include "console/support/FormBarFixture.h"
#include "console/ui/settings/frmBaza.h"
#include "console/ui/settings/frmDane.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <functional>

namespace {

// Creates the form bars over the fixture's folder in set-up and deletes both settings windows in
// teardown, whichever one the test left open.
class SettingsPlacementTest : public ConsoleTest {
protected:
    std::unique_ptr<FormBarsDatabase> formBars;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        formBars = std::make_unique<FormBarsDatabase>(dir.path());
    }
    void TearDown() override
    {
        delete SynBazaForm();
        delete SynDaneForm();
        ConsoleTest::TearDown();
    }
};

} // namespace

TEST_F(SettingsPlacementTest, OpensCentredOnTheMainWindowAndWholeOnTheScreen)
{
    // The primary screen's available area, which the window's whole frame must lie within.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct Window {
        const char* name;
        std::function<QWidget*()> open;
    } windows[] = {
        {"connections",
         [] {
             // Each entry opens its window through its display function and returns the single
             // instance made.
             DisplaySynBazaForm(0);
             return static_cast<QWidget*>(SynBazaForm());
         }},
        {"rules",
         [] {
             DisplaySynDaneForm();
             return static_cast<QWidget*>(SynDaneForm());
         }},
    };
    // Three main windows: one centred in the screen, one whose centre sits at the screen's
    // bottom-right corner, and one not shown. A window centred on the corner one would spill past
    // the screen, so that case checks only that the window lies within the screen.
    const struct Main {
        const char* name;
        QRect geometry; // none: no main window on screen
        bool centred;
    } mains[] = {
        {"in the middle", QRect(screen.center() - QPoint(300, 200), QSize(600, 400)), true},
        {"at the bottom right corner", QRect(screen.bottomRight() - QPoint(300, 200), QSize(600, 400)), false},
        {"hidden", QRect(), true},
    };
    for (const Window& w : windows)
        for (const Main& m : mains) {
            SCOPED_TRACE(std::string(w.name) + ", main window " + m.name);
            QMainWindow main;
            // An invalid QRect leaves the main window unshown; the settings window is then
            // expected around the screen's centre.
            if (m.geometry.isValid()) {
                main.setGeometry(m.geometry);
                main.show();
            }
            QWidget* form = w.open();
            ASSERT_NE(form, nullptr);
            const QRect placed = form->frameGeometry();
            EXPECT_TRUE(screen.contains(placed))
                << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << " in "
                << screen.width() << "x" << screen.height();
            const QPoint around = m.geometry.isValid() ? main.frameGeometry().center() : screen.center();
            // within the frame the window manager adds on showing
            if (m.centred) {
                // The two centres may differ by up to 4 pixels, counted as x plus y.
                EXPECT_LE((placed.center() - around).manhattanLength(), 4)
                    << placed.center().x() << "," << placed.center().y();
            }
            // Deleting both windows after every case makes the next display function build a new
            // window and place it again.
            delete SynBazaForm();
            delete SynDaneForm();
        }
}
