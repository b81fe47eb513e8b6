/*
 * Drives the first-run settings dialog TFCheckInitSettings through a scripted modal loop.
 * SetModalScript installs a callback that gets the dialog when GetNewInitSettings shows it, edits
 * its fields and clicks Post or Cancel, while dialogs.calls records each message box shown. The
 * tests check that a failed Post, whether the server can't be reached or the settings file is
 * damaged, leaves the dialog open and the file byte for byte unchanged. They also check that a
 * good Post connects dm->IBDatabase and saves an owner-only file. When no settings file exists,
 * building the form fills its fields from a FakeRegistryKey and writes the file first.
 */
#include "console/core/base/SettingsReg.h"
#include "console/support/LoginFixture.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/start/frmCheckInitSettings.h"
#include "platform/RegistryKey.h"
#include "support/Files.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Adds only cleanup: the modal script and the registry hook are reset after each test, so the next
// test starts with neither; settingsFile is the file whose bytes the tests compare before and
// after.
class FirstRunDialogTest : public LoginTest {
protected:
    void TearDown() override
    {
        // Cleared before LoginTest::TearDown, because the scripts capture the finished test's
        // locals by reference and must not run again.
        SetModalScript({});
        SetDurazovaRegistry(nullptr);
        LoginTest::TearDown();
    }
    QString settingsFile() const { return dir.file("settings.xml"); }
};

TEST_F(FirstRunDialogTest, AFailedPostKeepsTheDialogOpenAndNothingSavedAGoodOneConnectsAndSaves)
{
    // Starts from saved settings whose users path GetNewInitSettings can't accept, so it opens the
    // dialog, which shows that path in edPathToUsers.
    useSettings(dir.path(), server.path() + QStringLiteral("/brak"));
    const QByteArray before = testsupport::readFile(settingsFile());
    bool openAfterFailure = false;
    QByteArray fileAfterFailure;
    SetModalScript([&](QDialog& d) {
        auto& f = static_cast<TFCheckInitSettings&>(d);
        EXPECT_EQ(f.edPathToUsers->text(), server.path() + QStringLiteral("/brak"));
        // the fields show a path of some length whole
        const QString path = QStringLiteral("/srv/firebird/dane/durazova/erp/bazy");
        // The field must be wide enough for a long path: after 12 pixels are taken off for frame
        // and margins, the sample path's advance must still fit.
        EXPECT_GT(f.edPathToUsers->width() - 12, f.edPathToUsers->fontMetrics().horizontalAdvance(path));
        // Index 1 is the entry that later reads back from the saved file as stLinux.
        f.edServerType->setCurrentIndex(1);
        f.edHostName->setText(QStringLiteral("127.0.0.1/1")); // nobody listens there
        f.edPathToUsers->setText(server.path());
        f.btnPost->click();
        // A failed Post must not close the dialog: it stays visible, its result isn't Accepted,
        // and the file read next must still equal the bytes read before.
        openAfterFailure = f.isVisible() && f.result() != QDialog::Accepted;
        fileAfterFailure = testsupport::readFile(settingsFile());
        // Second try in the same dialog with a host that answers; its success closes the dialog,
        // so GetNewInitSettings returns true.
        f.edHostName->setText(QStringLiteral("localhost"));
        f.btnPost->click();
    });
    EXPECT_TRUE(GetNewInitSettings());
    EXPECT_TRUE(openAfterFailure);
    EXPECT_EQ(fileAfterFailure, before);
    // Exactly one message box, from the failed try; the good Post shows none.
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Caption, QStringLiteral("Lokalizacja bazy danych użytkowników"));
    EXPECT_TRUE(dialogs.calls[0].Text.startsWith(
        QStringLiteral("Błąd bazy USERS: \r\nNie udało się połączyć z bazą danych użytkowników na wskazanym "
                       "serwerze i w folderze.\r\n")))
        << dialogs.calls[0].Text.toStdString();

    EXPECT_TRUE(dm->IBDatabase.isConnected());
    // The saved file may be read and written by its owner only.
    EXPECT_EQ(QFile::permissions(settingsFile()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    SetAppSettingsFile(settingsFile()); // what a new start reads
    EXPECT_EQ(AppSettings().ServerType(), stLinux);
    EXPECT_EQ(AppSettings().HostName(), QStringLiteral("localhost"));
    EXPECT_EQ(AppSettings().PathToUsers(), server.path());
}

TEST_F(FirstRunDialogTest, CancelledAfterAFailureSavesNothing)
{
    useSettings(dir.path(), server.path() + QStringLiteral("/brak"));
    const QByteArray before = testsupport::readFile(settingsFile());
    // A Post with a changed path fails and Cancel then closes the dialog: GetNewInitSettings
    // returns false and the file keeps its bytes.
    SetModalScript([&](QDialog& d) {
        auto& f = static_cast<TFCheckInitSettings&>(d);
        f.edPathToUsers->setText(server.path() + QStringLiteral("/inny"));
        f.btnPost->click();
        f.btnCancel->click();
    });
    EXPECT_FALSE(GetNewInitSettings());
    EXPECT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(testsupport::readFile(settingsFile()), before);
}

TEST_F(FirstRunDialogTest, WithoutASettingsFileTheRegistryFillsAndWritesItFirst)
{
    // keyExists false means no key at all; written says whether building the form must create the
    // settings file.
    struct Case {
        const char* name;
        bool keyExists;
        QMap<QString, QString> values;
        bool written;
    };
    const QList<Case> cases = {
        {"the suite's key",
         true,
         {{"Server", "Linux"}, {"HostName", "localhost"}, {"PathToUsersLinux", "/opt/dane"}},
         true},
        {"host inside the path", true, {{"Server", "Linux"}, {"PathToUsersLinux", "serwer:/opt/dane"}}, true},
        {"no key", false, {}, false},
        {"a key without the users path", true, {{"Server", "Linux"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a settings file, because the key is read only when none exists,
        // as the next test shows.
        QFile::remove(settingsFile());
        SetAppSettingsFile(settingsFile());
        auto key = std::make_shared<platform::FakeRegistryKey>();
        key->exists = c.keyExists;
        key->values = c.values;
        SetDurazovaRegistry(key);

        // Building the form is what reads the key and, when the key holds a users path, writes the
        // file.
        TFCheckInitSettings form;
        EXPECT_EQ(QFile::exists(settingsFile()), c.written);
        if (!c.written) {
            EXPECT_TRUE(form.edPathToUsers->text().isEmpty());
            continue;
        }
        // With no HostName value the host is taken from before the colon of "serwer:/opt/dane",
        // and the path field keeps only the part after it.
        const QString host = c.values.contains("HostName") ? QStringLiteral("localhost") : QStringLiteral("serwer");
        EXPECT_EQ(form.edServerType->currentIndex(), 1);
        EXPECT_EQ(form.edHostName->text(), host);
        EXPECT_EQ(form.edPathToUsers->text(), QStringLiteral("/opt/dane"));
        EXPECT_EQ(QFile::permissions(settingsFile()),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        SetAppSettingsFile(settingsFile());
        EXPECT_EQ(AppSettings().ServerType(), stLinux);
        EXPECT_EQ(AppSettings().HostName(), host);
        EXPECT_EQ(AppSettings().PathToUsers(), QStringLiteral("/opt/dane"));
    }
}

// The fixture's settings file exists, so the key's differing values are ignored: the field shows
// server.path() from the file and the file is untouched.
TEST_F(FirstRunDialogTest, AnExistingSettingsFileIsNotOverwrittenByTheRegistry)
{
    const QByteArray before = testsupport::readFile(settingsFile());
    auto key = std::make_shared<platform::FakeRegistryKey>();
    key->exists = true;
    key->values = {{"Server", "Linux"}, {"HostName", "serwer"}, {"PathToUsersLinux", "/opt/dane"}};
    SetDurazovaRegistry(key);
    TFCheckInitSettings form;
    EXPECT_EQ(form.edPathToUsers->text(), server.path());
    EXPECT_EQ(testsupport::readFile(settingsFile()), before);
}

} // namespace

// The connection stands but the settings file was damaged meanwhile: the message says why nothing
// was saved, not that the database could not be reached, and the dialog stays for another try.
TEST_F(FirstRunDialogTest, ARefusedSaveSaysItsOwnReasonAndKeepsTheDialog)
{
    useSettings(dir.path(), server.path() + QStringLiteral("/brak"));
    const QByteArray good = testsupport::readFile(settingsFile());
    // Half the file's bytes: the connection itself will succeed, but the settings file can't be
    // read as valid.
    const QByteArray damaged = good.left(good.size() / 2);
    bool openAfterFailure = false;
    SetModalScript([&](QDialog& d) {
        auto& f = static_cast<TFCheckInitSettings&>(d);
        f.edServerType->setCurrentIndex(1);
        f.edHostName->setText(QStringLiteral("localhost"));
        f.edPathToUsers->setText(server.path());
        // Damaged after the fields are filled and just before Post; Post must refuse to write over
        // it, and the damaged bytes stay as they are.
        testsupport::writeFile(settingsFile(), damaged);
        f.btnPost->click();
        openAfterFailure = f.isVisible() && f.result() != QDialog::Accepted;
        EXPECT_EQ(testsupport::readFile(settingsFile()), damaged);
        // Restored before the second Post, which then saves and closes the dialog.
        testsupport::writeFile(settingsFile(), good);
        f.btnPost->click();
    });
    EXPECT_TRUE(GetNewInitSettings());
    EXPECT_TRUE(openAfterFailure);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Kind, QStringLiteral("L"));
    EXPECT_TRUE(dialogs.calls[0].Text.startsWith(QStringLiteral("Nie zapisano ustawień: plik \"") + settingsFile() +
                                                 QStringLiteral("\" jest uszkodzony")))
        << dialogs.calls[0].Text.toStdString();
    SetAppSettingsFile(settingsFile());
    EXPECT_EQ(AppSettings().PathToUsers(), server.path());
}
