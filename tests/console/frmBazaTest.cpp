// The connection settings screen over a settings file of a temporary folder.
#include "ConsoleFixture.h"
#include "console/core/Baza.h"
#include "console/ui/frmBaza.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

namespace {

class FrmBazaTest : public ConsoleTest {
protected:
    // Deletes the settings form if the test opened one, before the base fixture's teardown runs.
    void TearDown() override
    {
        if (TfrmBaza* f = SynBazaForm())
            delete f;
        ConsoleTest::TearDown();
    }
};

} // namespace

TEST_F(FrmBazaTest, OpensOnTheAskedPageWithItsCaption)
{
    // Saved before opening, so the field on page 0 shows the value the form reads.
    SaveSynServiceSettings("B2B2ERP_B2B_HOST", "b2b.example:8080");
    DisplaySynBazaForm(0);
    TfrmBaza* f = SynBazaForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Ustawienia bazy danych");
    EXPECT_EQ(f->ActivePage(), 0);
    EXPECT_EQ(f->lbCaption->text(), "KONFIGURACJA FUNKCJONALNOŚCI B2B-2-ERP / REST");
    EXPECT_EQ(f->Field("edB2B2ERP_B2B_HOST")->text(), "b2b.example:8080");
    // Lets the form lay itself out; setting SYN_GRAB to a file path also saves a picture of the
    // form there.
    QApplication::processEvents();
    if (!qEnvironmentVariableIsEmpty("SYN_GRAB"))
        f->grab().save(qEnvironmentVariable("SYN_GRAB"));
}
