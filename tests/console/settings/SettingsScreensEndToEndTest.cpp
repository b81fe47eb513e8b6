// Settings made through the two screens as a new user makes them, then the real Velmisync 0.
#include "console/core/settings/Baza.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/settings/frmBaza.h"
#include "console/ui/settings/frmDane.h"
#include "console/ui/widgets/OnOffSwitch.h"
#include "support/FakeB2BServer.h"
#include "support/Programs.h"

#include "console/support/FormBarFixture.h"
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>

#include <QPushButton>
#include <QTest>

namespace {

// Tries the form's bar items by caption first, then its push buttons by text. When neither
// matches, it records a failure and the test goes on.
void click(QWidget* form, const QString& caption)
{
    // a bar's item, or a push button of the form
    if (clickBarItem(form, caption))
        return;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->text() == caption) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no button " << caption.toStdString();
}

// the chooser's answer: the path typed into its name field
void choose(const QString& path)
{
    // The next modal dialog runs this script instead of waiting for a user: it goes to the path's
    // parent folder, selects the path and accepts.
    SetModalScript([path](QDialog& d) {
        auto& chooser = static_cast<QFileDialog&>(d);
        chooser.setDirectory(QFileInfo(path).absolutePath());
        chooser.selectFile(path);
        static_cast<QDialog&>(chooser).accept();
    });
}

class SettingsScreensEndToEndTest : public ConsoleTest {
protected:
    std::unique_ptr<FormBarsDatabase> formBars;
    testsupport::ServerDir programs;
    QString platform = programs.path() + QStringLiteral("/platform");
    // Members initialise in declaration order, so the platform folder exists before server is
    // built on it; made only holds mkpath's result.
    bool made = QDir().mkpath(platform);
    testsupport::FakeB2BServer server{platform};
    QString erp;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        // A user database, plus an ERP database built from the two scripts and opened to the
        // server. The settings at first name only the user database.
        makeServerUsersDatabase(programs);
        erp = testsupport::makeDatabase(programs.path() + QStringLiteral("/erp.gdb"),
                                        QStringLiteral("erp.sql,erp_products.sql"));
        openToServer(erp);
        // an installation that knows only its user database
        useSettings(programs.path(), programs.path());
        formBars = std::make_unique<FormBarsDatabase>(dir.path());
        // The fake server accepts the user sklep with this password and answers with a
        // 40-character session. Its languages are PL 8, DE 9 and GB 38.
        server.setLogin(QStringLiteral("sklep"), QStringLiteral("hasło-ą1"), QString(40, QLatin1Char('k')));
        server.setLanguages(QStringLiteral("PL=8\r\nDE=9\r\nGB=38\r\n"));
        testsupport::FakeProduct product;
        product.indeks = QStringLiteral("E2E-1");
        testsupport::FakeLanguage gb;
        gb.code = QStringLiteral("GB");
        // One product with two language entries, a default one and GB.
        product.languages = {testsupport::FakeLanguage{}, gb};
        testsupport::WriteCatalogue(platform, {product});
    }
    void TearDown() override
    {
        // Clearing the script keeps it from answering a dialog in a later test.
        SetModalScript({});
        delete SynBazaForm();
        delete SynDaneForm();
        ConsoleTest::TearDown();
    }
};

} // namespace

TEST_F(SettingsScreensEndToEndTest, VelmisyncLogsInWithTheSavedUserAndAsksForTheChosenLanguages)
{
    DisplaySynBazaForm(0);
    TfrmBaza* baza = SynBazaForm();
    ASSERT_NE(baza, nullptr);
    const QString xml = programs.path() + QStringLiteral("/xml");
    ASSERT_TRUE(QDir().mkpath(xml));
    // The page-0 fields are filled as a new user fills them. The XML folder and the ERP database
    // come from the choosers, and the ERP host gets the trailing colon the host check wants.
    QTest::keyClicks(baza->Field("edB2B2ERP_B2B_HOST"), server.host());
    QTest::keyClicks(baza->Field("edB2B2ERP_B2B_USER"), "sklep");
    baza->Field("edB2B2ERP_B2B_PASS")->insert(QStringLiteral("hasło-ą1"));
    choose(xml);
    baza->findChild<QAction*>("choose_edB2B2ERP_XML_FILES")->trigger();
    QTest::keyClicks(baza->Field("edB2B2ERP_HOST_ERP"), "localhost:");
    choose(erp);
    baza->findChild<QAction*>("choose_edB2B2ERP_ERP_DB")->trigger();
    QTest::keyClicks(baza->Field("edB2B2ERP_ERP_USER"), testsupport::adminUser());
    QTest::keyClicks(baza->Field("edB2B2ERP_ERP_PASS"), testsupport::adminPassword());
    // the test uses what is saved, and nothing is yet
    click(baza, "Test połączenia");
    // Two messages, the first about the missing host; no request has reached the fake server.
    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(dialogs.calls[0].Text, "Brak adresu url hosta REST / B2B usługi synchronizacji danych !");
    EXPECT_TRUE(server.requests().isEmpty());
    dialogs.calls.clear();
    click(baza, "Zapisz");

    // After the save, the test in a reopened window passes with one message.
    DisplaySynBazaForm(0);
    click(SynBazaForm(), "Test połączenia");
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Text, "Udało się połączyć z usługą REST");
    click(SynBazaForm(), "Porzuć");

    DisplaySynDaneForm();
    TfrmDane* dane = SynDaneForm();
    ASSERT_NE(dane, nullptr);
    // Fetching from REST gives one switch per language, three here. After the click on DE, the
    // chosen ids are 8 and 38, as checked at the end.
    click(dane, "Pobierz z REST");
    ASSERT_EQ(dane->LanguageSwitches.size(), 3);
    dane->findChild<TOnOffSwitch*>("DE")->click();
    click(dane, "Zapisz");
    // The count is still 1 from the connection test, since the list was not cleared: saving this
    // window adds no message.
    ASSERT_EQ(dialogs.calls.size(), 1) << dialogs.calls.last().Text.toStdString();

    // Only the program's own requests are kept. It is installed beside the settings and run with
    // the argument 0, and it must exit with 0 and log no ERROR line.
    server.clearRequests();
    const QString exe = testsupport::installProgram(programs.path(), QStringLiteral("Velmisync"));
    const testsupport::ProgramResult r = testsupport::runProgram(exe, {QStringLiteral("0")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList log = testsupport::dayLogLines(programs.path());
    EXPECT_TRUE(log.filter(QStringLiteral("ERROR")).isEmpty()) << log.join('\n').toStdString();

    const QList<testsupport::FakeRequest> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    // The first request logs in with the saved user and password, Polish letters included.
    EXPECT_EQ(requests[0].path, "/api/logIn");
    EXPECT_EQ(requests[0].form.value("user"), "sklep");
    EXPECT_EQ(requests[0].form.value("password"), QStringLiteral("hasło-ą1"));
    int productRequests = 0;
    // Each product request must ask for the ids 8 and 38 in that order, and there must be at least
    // two such requests.
    for (const testsupport::FakeRequest& q : requests) {
        if (!q.path.startsWith("/api/getProducts/"))
            continue;
        ++productRequests;
        QStringList asked;
        for (const QJsonValue& l : q.json.value("languages").toArray())
            asked << l.toObject().value("languageId").toString();
        EXPECT_EQ(asked, (QStringList{"8", "38"})) << q.path.toStdString();
    }
    EXPECT_GE(productRequests, 2);
}
