// The console's REST login, the languages request and the reading of its answer.
#include "console/core/settings/Baza.h"
#include "common/SettingsXml.h"
#include "console/core/base/ConsoleCore.h"
#include "console/support/ConsoleFixture.h"
#include "rest/RestConnection.h"
#include "support/FakeB2BServer.h"

#include <QTcpServer>

namespace {

// The text shown under the caption "REST" when the login before the languages request fails.
const QString LoginFailed =
    QStringLiteral("Nie udało się zalogować do usługi REST, sprawdź poprawność danych lub spróbuj jeszcze raz");

// Flattens the shared core's language table into (code, number) pairs so it can be compared with a
// literal list.
QList<QPair<QString, QString>> table()
{
    QList<QPair<QString, QString>> out;
    for (const TJezyk& j : Core().jezyki)
        out.append({j.Code, j.Number});
    return out;
}

// Each test gets a fake B2B server serving from the test folder, and stored credentials that point
// at it.
class BazaTest : public ConsoleTest {
protected:
    testsupport::FakeB2BServer server{dir.path()};

    void SetUp() override
    {
        ConsoleTest::SetUp();
        login("b2b", "secret");
    }
    // Writes the three REST login settings the connection is later built from. An empty host
    // stands for the fake server's own address, so only the port-probe test supplies one.
    void login(const QString& user, const QString& password, const QString& host = QString())
    {
        SaveSynServiceSettings("B2B2ERP_B2B_HOST", host.isEmpty() ? server.host() : host);
        SaveSynServiceSettings("B2B2ERP_B2B_USER", user);
        SaveSynServiceSettings("B2B2ERP_B2B_PASS", password);
    }
};

} // namespace

TEST_F(BazaTest, ParseResultKeepsOneEntryPerLine)
{
    using Table = QList<QPair<QString, QString>>;
    const struct {
        const char* body;
        Table expected;
    } cases[] = {
        {"PL=8\r\nGB=38\r\n", {{"PL", "8"}, {"GB", "38"}}},
        {"PL=8\nGB=38", {{"PL", "8"}, {"GB", "38"}}},
        {"PL=8\rGB=38\r", {{"PL", "8"}, {"GB", "38"}}},
        {"  PL=8 \t\r\n", {{"PL", "8"}}},
        // without "=" the code is empty and the number loses the first character
        {"PL\r\nGB=38", {{"", "L"}, {"GB", "38"}}},
        {"PL=8\r\n\r\nGB=38\r\n", {{"PL", "8"}, {"", ""}, {"GB", "38"}}},
        {"PL=abc", {{"PL", "abc"}}},
        {"A=B=C", {{"A", "B=C"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Prefilled with four entries so each case shows the parse replaces the table rather than
        // merging into it. The empty body must leave nothing behind, and the two-line bodies must
        // not keep "QQ".
        Core().jezyki = {{"XX", "1"}, {"YY", "2"}, {"ZZ", "3"}, {"QQ", "4"}};
        Baza::parseResult(QString::fromUtf8(c.body));
        EXPECT_EQ(table(), c.expected);
    }
}

// A session shorter than 32 characters counts as a failed login: 31 fails, while 32 and 40 pass.
// An empty user is refused before any request is made.
TEST_F(BazaTest, LoginPostsTheStoredSettingsAndNeedsA32CharacterSession)
{
    const struct {
        const char* name;
        QString user;
        QString session;
        testsupport::FakeAnswerRule rule;
        bool ok;
        int posts;
    } cases[] = {
        {"accepted", "b2b", "0123456789abcdef0123456789abcdef", {}, true, 1},
        {"longer session", "b2b", QString(40, 'x'), {}, true, 1},
        {"31 characters", "b2b", QString(31, 'x'), {}, false, 1},
        {"refused user (401)", "inny", "0123456789abcdef0123456789abcdef", {}, false, 1},
        {"connection dropped mid answer", "b2b", QString(64, 'x'), {.dropMidAnswer = true}, false, 1},
        {"server error", "b2b", QString(32, 'x'), {.status = 500}, false, 1},
        {"no user: nothing sent", "", QString(32, 'x'), {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.clearRules();
        server.setLogin("b2b", "secret", c.session);
        // A default rule (status 200, no drop) means a normal answer, so a rule is registered only
        // for the failing cases.
        if (c.rule.status != 200 || c.rule.dropMidAnswer)
            server.setRule("/api/logIn", c.rule);
        login(c.user, "secret");
        dialogs.calls.clear();
        // Built from the settings just stored, so the login reads what login() wrote.
        TRestConnection rest(ReadRestLogin(AppSettings()));
        EXPECT_EQ(Baza::LoginToRest(rest), c.ok);
        EXPECT_EQ(server.requestCount("/api/logIn"), c.posts);
        // When a post was made, its body is form-encoded from the stored user and password and no
        // dialog appears. When nothing was sent, the only dialog is the validator's missing-user
        // text.
        if (c.posts) {
            const testsupport::FakeRequest r = server.requests().first();
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.body, "user=" + c.user.toUtf8() + "&password=secret");
            EXPECT_TRUE(dialogs.calls.isEmpty());
        } else {
            ASSERT_EQ(dialogs.calls.size(), 1);
            EXPECT_EQ(
                dialogs.calls[0].Text,
                "Nie określono danych użytkownika do zalogowania do hosta REST / B2B usługi synchronizacji daych ");
        }
        // The session is kept on the connection only after a successful login.
        if (c.ok) {
            EXPECT_EQ(rest.sessionId, c.session);
        }
    }
}

TEST_F(BazaTest, LoginToAServerThatIsDownFails)
{
    // Takes a free local port and closes it again, so the login targets an address with no
    // listener. The failure returns false without showing a dialog.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    login("b2b", "secret", QStringLiteral("127.0.0.1:%1").arg(port));
    TRestConnection rest(ReadRestLogin(AppSettings()));
    EXPECT_FALSE(Baza::LoginToRest(rest));
    EXPECT_TRUE(dialogs.calls.isEmpty());
}

// The languages request follows the login and carries the session from the login answer in its
// JSON, which the fake server decodes into json. The answer body then replaces the table.
TEST_F(BazaTest, LanguagesAreAskedWithTheSessionAfterTheLogin)
{
    server.setLanguages("PL=8\r\nGB=38\r\n");
    EXPECT_TRUE(Baza::B2B2ErpAvailableLanguageVersions());
    EXPECT_EQ(table(), (QList<QPair<QString, QString>>{{"PL", "8"}, {"GB", "38"}}));
    const QList<testsupport::FakeRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, "/api/logIn");
    EXPECT_TRUE(requests[1].path.startsWith("/api/getLanguages/"));
    EXPECT_EQ(requests[1].json.value("session_id").toString(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(requests[1].json.value("not_json").toString(), "1");
    EXPECT_TRUE(dialogs.calls.isEmpty());
}

TEST_F(BazaTest, AFailedFetchShowsTheLoginMessageAndKeepsTheTable)
{
    Core().jezyki = {{"PL", "8"}};
    // A 31-character session makes the login fail, so the languages request is never sent and the
    // old table stays.
    server.setLogin("b2b", "secret", QString(31, 'x'));
    EXPECT_FALSE(Baza::B2B2ErpAvailableLanguageVersions());
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Caption, "REST");
    EXPECT_EQ(dialogs.calls[0].Text, LoginFailed);
    EXPECT_EQ(dialogs.calls[0].Kind, "I");
    EXPECT_EQ(server.requestCount("/api/getLanguages/"), 0);
    EXPECT_EQ(table(), (QList<QPair<QString, QString>>{{"PL", "8"}}));
}

TEST_F(BazaTest, ARefusedLanguagesRequestIsShownAndKeepsTheTable)
{
    Core().jezyki = {{"PL", "8"}};
    // The login succeeds with the default session, and only the languages request answers 500.
    server.setRule("/api/getLanguages/", {.status = 500});
    EXPECT_FALSE(Baza::B2B2ErpAvailableLanguageVersions());
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_TRUE(dialogs.calls[0].Text.contains("Wystapił błąd SB: HTTP 500")) << dialogs.calls[0].Text.toStdString();
    // the session travels in the address; the message masks it
    EXPECT_FALSE(dialogs.calls[0].Text.contains(
        TRestConnection::EncodeBase64(LanguagesRequestJson("0123456789abcdef0123456789abcdef"))));
    EXPECT_EQ(table(), (QList<QPair<QString, QString>>{{"PL", "8"}}));
}

// Page 0 checks only B2B2ERP_HOST_ERP, page 1 both ERP2B2B hosts, and page 2 both B2B2B2B hosts. A
// value passes when it contains a colon anywhere.
TEST_F(BazaTest, HostCheckOfEachPage)
{
    const struct {
        int page;
        QMap<QString, QString> values;
        bool ok;
    } cases[] = {
        {0, {{"B2B2ERP_HOST_ERP", "localhost:"}}, true},
        {0, {{"B2B2ERP_HOST_ERP", "server"}}, false},
        {0, {{"B2B2ERP_HOST_ERP", ""}}, false},
        // a colon anywhere passes
        {0, {{"B2B2ERP_HOST_ERP", "a:b"}}, true},
        // the REST host is no database host
        {0, {{"B2B2ERP_HOST_ERP", "x:"}, {"B2B2ERP_B2B_HOST", "b2b"}}, true},
        {1, {{"ERP2B2B_B2B_HOST", "b2b:"}, {"ERP2B2B_ERP_HOST", "erp:"}}, true},
        {1, {{"ERP2B2B_B2B_HOST", "b2b:"}, {"ERP2B2B_ERP_HOST", "erp"}}, false},
        {1, {{"ERP2B2B_B2B_HOST", "b2b"}, {"ERP2B2B_ERP_HOST", "erp:"}}, false},
        {2, {{"B2B2B2B_SRC_HOST", "src:"}, {"B2B2B2B_DEST_HOST", "dest:"}}, true},
        {2, {{"B2B2B2B_SRC_HOST", "src:"}, {"B2B2B2B_DEST_HOST", "dest"}}, false},
        {2, {{"B2B2B2B_SRC_HOST", "src"}, {"B2B2B2B_DEST_HOST", "dest:"}}, false},
    };
    for (const auto& c : cases) {
        // Names the page and its values, since several cases share a page.
        SCOPED_TRACE(testing::Message() << c.page << " " << QStringList(c.values.values()).join(",").toStdString());
        EXPECT_EQ(Baza::HostsValid(c.page, c.values), c.ok);
    }
}

// A non-numeric transfer limit is reported by its key before the login. The fake server therefore
// records no request at all.
TEST_F(BazaTest, ABadTransferLimitIsShownBeforeAnythingIsSent)
{
    SaveSynServiceSettings("B2B2ERP_LOW_SPEED_LIMIT", "szybko");
    EXPECT_FALSE(Baza::B2B2ErpAvailableLanguageVersions());
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_TRUE(dialogs.calls[0].Text.contains("B2B2ERP_LOW_SPEED_LIMIT")) << dialogs.calls[0].Text.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}
