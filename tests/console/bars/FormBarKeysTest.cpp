// A form's own keys after a click on one of its bars: the bar keeps the focus the click gave it,
// and must hand Esc and F12 on to the form.
#include "console/support/ConsoleFixture.h"
#include "console/support/FormBarFixture.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/run/DataSyncLog.h"
#include "console/ui/settings/frmBaza.h"
#include "console/ui/settings/frmDane.h"
#include "console/ui/widgets/OnOffSwitch.h"
#include "support/Files.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <functional>

namespace {

class FormBarKeysTest : public ConsoleTest {
protected:
    std::unique_ptr<FormBarsDatabase> formBars;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        // The database is kept in a member so that it lives as long as each test that opens forms
        // against it.
        formBars = std::make_unique<FormBarsDatabase>(dir.path());
        useLogFolderSettings(dir.path(), dir.path());
        // Saving here makes settings.xml exist before any form opens, so the first snapshot in the
        // loop has a file to compare against.
        AppSettings().Save();
    }
    void TearDown() override
    {
        // A failed assertion can leave a form open, so the modal script is cleared and both
        // settings forms are deleted before the base fixture tears down.
        SetModalScript({});
        delete SynBazaForm();
        delete SynDaneForm();
        ConsoleTest::TearDown();
    }
};

} // namespace

TEST_F(FormBarKeysTest, EscAndF12ReachTheFormAfterABarButtonWasClicked)
{
    // One entry per window: open shows it and returns it, button is the caption clicked on one of
    // its bars, and f12Saves says whether F12 is expected to change settings.xml.
    struct Form {
        const char* name;
        std::function<QWidget*()> open;
        QString button; // leaves the window open
        bool f12Saves;
    };
    std::unique_ptr<TDataSyncLogForm> viewer;
    int opening = 0; // each opening edits something new, so that a save changes the file
    const Form forms[] = {
        {"connections",
         [&opening] {
             DisplaySynBazaForm(0);
             // Each opening types a new value, for example KLAWISZ1 and then KLAWISZ2, so a save
             // after F12 always differs from the file the previous round left.
             SynBazaForm()->Field("edB2B2ERP_ERP_USER")->setText(QStringLiteral("KLAWISZ%1").arg(++opening));
             return static_cast<QWidget*>(SynBazaForm());
         },
         "ERP-2-B2B ustawienia", true},
        {"connection test",
         [&opening] {
             DisplaySynBazaForm(0);
             SynBazaForm()->Field("edB2B2ERP_ERP_USER")->setText(QStringLiteral("KLAWISZ%1").arg(++opening));
             return static_cast<QWidget*>(SynBazaForm());
         },
         "Test połączenia", true},
        {"rules",
         [] {
             DisplaySynDaneForm();
             SynDaneForm()->Switch("SYNC_KM")->toggle();
             return static_cast<QWidget*>(SynDaneForm());
         },
         "ERP/B2B ustawienia", true},
        {"log viewer",
         [&viewer] {
             viewer = std::make_unique<TDataSyncLogForm>();
             viewer->show();
             return static_cast<QWidget*>(viewer.get());
         },
         "Otwórz plik loga", false},
    };
    // the log viewer's file dialog is cancelled
    SetModalScript([](QDialog& d) { d.reject(); });
    // Four windows times two keys gives eight rounds, each opening a fresh window and closing it
    // again.
    for (const Form& f : forms)
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_F12}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(f.name, QKeySequence(key).toString()).toStdString());
            const QByteArray before = testsupport::readFile(dir.file("settings.xml"));
            // A QPointer becomes null if the window deletes itself, so the checks after the key
            // hold whether Esc or F12 hides the window or deletes it.
            QPointer<QWidget> form = f.open();
            ASSERT_TRUE(form);
            ASSERT_TRUE(clickBarItem(form, f.button));
            // The click must leave the window open; otherwise the key below would prove nothing
            // about the bar.
            ASSERT_TRUE(form && form->isVisible());
            // the key goes where the click left the focus: the bar of the button
            ImageListBox* bar = nullptr;
            // The bar is the one whose captions include the clicked button, because that bar took
            // the focus from the click.
            for (ImageListBox* b : form->findChildren<ImageListBox*>())
                if (barCaptions(b).contains(f.button))
                    bar = b;
            ASSERT_NE(bar, nullptr);
            QTest::keyClick(bar, key);
            EXPECT_TRUE(!form || !form->isVisible());
            const bool saved = testsupport::readFile(dir.file("settings.xml")) != before;
            // Only F12 on a window with f12Saves may change the file: Esc never saves, and the log
            // viewer never saves.
            EXPECT_EQ(saved, key == Qt::Key_F12 && f.f12Saves);
            // Windows closed with deleteLater are flushed here, so the next opening does not meet
            // the previous window's object.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            viewer.reset();
            delete SynBazaForm();
            delete SynDaneForm();
        }
}
