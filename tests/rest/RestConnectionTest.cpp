/*
 * Tests TRestConnection and the helper functions around it against FakeB2BServer. That server
 * serves the files written into the fixture's platform folder and answers by per-path rules:
 * status, delay, redirect, dropped or compressed body, and announced length. The protocol helpers
 * are checked on exact strings. The connection tests then log in, fetch and download, expecting
 * ERestError messages with a fixed prefix, no file left after a failed download, and nothing
 * written to the log. Settings reach the connection through stored(), so a test changes a member
 * and calls reset() first.
 */
#include "rest/RestConnection.h"

#include "support/FakeB2BServer.h"
#include "support/SettingsFixture.h"

#include <QDir>
#include <QElapsedTimer>

#include <functional>

using testsupport::FakeAnswerRule;
using testsupport::FakeB2BServer;

namespace {

class RestConnectionTest : public SettingsFixture {
protected:
    // Size bound passed to every downloadFile here: 1 << 20 = 1048576 bytes; the compression test
    // serves FileBound + 1 bytes to pass it by one.
    static constexpr qint64 FileBound = 1 << 20;
    QString platform = dir.file("platform");
    // Members are initialised in declaration order, so this mkpath runs before server is built on
    // the platform folder it serves from.
    bool made = QDir().mkpath(platform);
    FakeB2BServer server{platform};
    QString xmlFolder = dir.file("xml");
    // Each language number is followed by a blank, the form BuildLanguagesJson reads; the protocol
    // test shows what a missing last blank gives.
    QString languages = QStringLiteral("8 38 ");
    QString caFile;

    // Values the base fixture takes as settings; tests that change caFile or xmlFolder call
    // reset() before stored() so the new value is used.
    QMap<QString, QString> options() const override
    {
        return {{"B2B2ERP_B2B_HOST", server.host()}, {"B2B2ERP_B2B_USER", "b2b"}, {"B2B2ERP_B2B_PASS", "secret"},
                {"B2B2ERP_XML_FILES", xmlFolder},    {"LANGUAGES", languages},    {"B2B2ERP_B2B_CA_FILE", caFile}};
    }

    void TearDown() override
    {
        // Clears any connection handed to SetRestConnection before the base fixture tears down, so
        // none outlives its test.
        SetRestConnection(nullptr);
        SettingsFixture::TearDown();
    }

    void reset()
    {
        // Tear down before setting up again, so the settings are rebuilt from the members' current
        // values.
        TearDown();
        SetUp();
    }

    void servedFile(const QString& name, const QByteArray& data)
    {
        // Files written here are what server.url(name) serves.
        QFile f(QDir(platform).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QByteArray downloaded(const QString& name) const
    {
        QFile f(QDir(xmlFolder).filePath(name));
        // An unreadable or absent file reads as "<missing>", so a comparison fails with a visible
        // value rather than matching an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QStringList xmlFolderFiles() const { return QDir(xmlFolder).entryList(QDir::Files); }

    // the login record as the programs fill it from the settings
    static TRestLogin stored() { return ReadRestLogin(AppSettings()); }

    // the message of the ERestError that action raises; empty when it raised none
    template <typename Action>
    static QString errorOf(Action action)
    {
        // Only ERestError and its subclasses become a message; any other exception escapes and
        // fails the test.
        try {
            action();
        } catch (const ERestError& e) {
            return e.message();
        }
        return QString();
    }
};

} // namespace

TEST(RestConnectionProtocolTest, Base64OfEachCharactersLowByte)
{
    // Each character contributes only its low byte: U+0142 gives 0x42, coded "Qg=="; U+00FF U+00FE
    // give bytes FF FE, coded "//4=". One or two leftover bytes get two or one padding signs, as
    // "a" and "ab" show.
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA=="},
        {QStringLiteral("\u0142"), "Qg=="}, // ł as its low byte 0x42
        {QStringLiteral("\u00ff\u00fe"), "//4="},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TRestConnection::EncodeBase64(in), out) << in.toStdString();
}

TEST(RestConnectionProtocolTest, RequestTextsExactlyAsTheServiceReadsThem)
{
    const QString s = QStringLiteral("S");
    // The request texts are compared character for character, blanks included. The first products
    // request opens the list as "[{" with records and part fixed at 1. The part request writes "[
    // " before the same list and takes its counts as arguments, here 100 and 3.
    EXPECT_EQ(
        FirstProductsRequestJson(s, BuildLanguagesJson(QStringLiteral("8 "))),
        QStringLiteral("{\"session_id\": \"S\", \"languages\": [{ \"languageId\": \"8\" } ], \"numberOfRecords\": 1, "
                       "\"numberOfPart\": 1, \"file_type\" : \"xml\"}"));
    const QString languages = QStringLiteral("8 38 ");
    EXPECT_EQ(BuildLanguagesJson(languages), QStringLiteral("{ \"languageId\": \"8\" },{ \"languageId\": \"38\" } "));
    EXPECT_EQ(
        PartProductsRequestJson(s, BuildLanguagesJson(languages), 100, 3),
        QStringLiteral("{\"session_id\": \"S\", \"languages\": [ { \"languageId\": \"8\" },{ \"languageId\": \"38\" } "
                       "], \"numberOfRecords\": 100, \"numberOfPart\": 3, \"file_type\" : \"xml\"}"));
    EXPECT_EQ(LanguagesRequestJson(s), QStringLiteral("{\"session_id\": \"S\", \"not_json\": \"1\"}"));

    // a last number without its blank: one empty item per remaining character
    EXPECT_EQ(BuildLanguagesJson(QStringLiteral("8 38")),
              QStringLiteral("{ \"languageId\": \"8\" },{ \"languageId\": \"\" },{ \"languageId\": \"\" } "));

    // An empty LANGUAGES must raise ERestError with this exact message; reaching FAIL means
    // nothing was thrown.
    try {
        BuildLanguagesJson(QString());
        FAIL() << "no error for empty LANGUAGES";
    } catch (const ERestError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nie zdefiniowane wersji językowych!"));
    }
}

TEST_F(RestConnectionTest, TheLoginRecordIsFilledFromTheStoredSettings)
{
    // Blanks around the CA path are expected to be trimmed from the login record.
    caFile = QStringLiteral(" /etc/extra.pem ");
    reset();
    const TRestLogin login = stored();
    EXPECT_EQ(login.Host, server.host());
    EXPECT_EQ(login.User, QStringLiteral("b2b"));
    EXPECT_EQ(login.Password, QStringLiteral("secret"));
    EXPECT_EQ(login.CaFile, QStringLiteral("/etc/extra.pem"));
    EXPECT_EQ(login.DownloadFolder, xmlFolder);
    // The three transfer limits are not among options(), so these are the values the login record
    // takes when they are unset.
    EXPECT_EQ(login.LowSpeedLimit, 1024);
    EXPECT_EQ(login.LowSpeedTime, 60);
    EXPECT_EQ(login.TransferTimeout, 600);
    const TRestConnection rest(login);
    EXPECT_EQ(rest.host, login.Host);
    EXPECT_EQ(rest.login, login.User);
    EXPECT_EQ(rest.pass, login.Password);
}

TEST_F(RestConnectionTest, LoginAcceptsASessionIdOfAtLeast32Characters)
{
    struct Case {
        QString sessionId;
        QString password;
        QString error; // empty when accepted
        bool refused;  // the login's own refusal rather than a transport error
    };
    const QString refused = QStringLiteral("Nie udało się zalogować do usługi REST");
    const Case cases[] = {
        {QString(32, QLatin1Char('s')), "secret", {}, false},
        {QString(31, QLatin1Char('s')), "secret", refused, true},
        // the 401 page is longer than 32 characters: only the status tells it is no session id
        {QString(32, QLatin1Char('s')), "wrong", "Wystapił błąd SB: HTTP 401", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sessionId.size());
        // For the wrong-password case the server expects "other" while the client still sends the
        // stored "secret", so the server answers 401.
        server.setLogin("b2b", c.password == "wrong" ? "other" : "secret", c.sessionId);
        TRestConnection rest(stored());
        bool refusal = false;
        // The refusal is recorded and rethrown, so errorOf still returns its message while the
        // case can tell a login refusal from a transport error.
        const QString error = errorOf([&] {
            try {
                RestLogIn(rest);
            } catch (const ERestLoginRefused&) {
                refusal = true;
                throw;
            }
        });
        // startsWith an empty text is always true, so the next check is the one that proves an
        // accepted login raised nothing.
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.error.isEmpty()) << error.toStdString();
        EXPECT_EQ(refusal, c.refused);
        if (c.error.isEmpty()) {
            EXPECT_EQ(rest.sessionId, c.sessionId);
        }
    }
    const auto requests = server.requests();
    // One login request per case; the first shows the credentials go as a form-encoded POST body.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, QStringLiteral("POST"));
    EXPECT_EQ(requests[0].body, QByteArray("user=b2b&password=secret"));
    // the callers decide what reaches a log
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join("\n").toStdString();
}

TEST_F(RestConnectionTest, TheSessionIdIsMaskedInsideALoggedAddress)
{
    TRestConnection rest;
    rest.sessionId = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString json = FirstProductsRequestJson(rest.sessionId, QStringLiteral("{ \"languageId\": \"8\" } "));
    const QString address = QStringLiteral("http://h/api/getProducts/") + TRestConnection::EncodeBase64(json);
    // The address ends in Base64 of the JSON; the masked form must decode to the same JSON with
    // the 32-character id replaced by its first four characters and "***(32)".
    const QString logged = rest.MaskForLog(address);
    EXPECT_TRUE(logged.startsWith(QLatin1String("http://h/api/getProducts/")));
    const QString decoded = QString::fromLatin1(QByteArray::fromBase64(logged.mid(25).toLatin1()));
    EXPECT_EQ(decoded, QString(json).replace(rest.sessionId, QStringLiteral("0123***(32)")));
    EXPECT_EQ(rest.MaskForLog("id " + rest.sessionId), QStringLiteral("id 0123***(32)"));
}

TEST_F(RestConnectionTest, DownloadWritesTheFileIntoANewFolder)
{
    servedFile("a.xml", "<durazova/>");
    TRestConnection rest(stored());
    // The download folder does not exist yet; downloadFile is expected to create it.
    ASSERT_FALSE(QFileInfo::exists(xmlFolder));
    EXPECT_NO_THROW(rest.downloadFile(server.url("a.xml"), "a.xml", FileBound));
    EXPECT_EQ(downloaded("a.xml"), QByteArray("<durazova/>"));
    EXPECT_EQ(xmlFolderFiles(), QStringList{"a.xml"});

    // one level only: a missing parent folder is not made
    xmlFolder = dir.file("no/such/folder");
    reset();
    TRestConnection again(stored());
    EXPECT_THROW(again.downloadFile(server.url("a.xml"), "a.xml", FileBound), ERestError);
    EXPECT_FALSE(QFileInfo::exists(dir.file("no")));
}

TEST_F(RestConnectionTest, AFailedDownloadLeavesNoFileNotEvenTheOldOne)
{
    servedFile("big.xml", QByteArray(100000, 'x'));
    struct Case {
        const char* what;
        FakeAnswerRule rule;
    };
    const Case cases[] = {
        {"status 500", {.status = 500}},
        {"status 404", {.status = 404}},
        {"dropped mid-answer", {.dropMidAnswer = true}},
        {"delayed, then dropped", {.delayMs = 5, .dropMidAnswer = true}},
    };
    QStringList errors;
    for (const Case& c : cases) {
        TRestConnection rest(stored());
        // Each case first downloads the file successfully, so a copy is already in place before
        // the failing attempt.
        ASSERT_NO_THROW(rest.downloadFile(server.url("big.xml"), "big.xml", FileBound)) << c.what;
        server.clearRules();
        server.setRule("/big.xml", c.rule);
        errors << errorOf([&] { rest.downloadFile(server.url("big.xml"), "big.xml", FileBound); });
        EXPECT_TRUE(errors.last().startsWith(QStringLiteral("Wystapił błąd SB: "))) << c.what;
        EXPECT_TRUE(xmlFolderFiles().isEmpty()) << c.what << ": " << xmlFolderFiles().join(",").toStdString();
        server.clearRules();
    }
    EXPECT_TRUE(errors[0].contains(QLatin1String("HTTP 500"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].contains(QLatin1String("HTTP 404"))) << errors[1].toStdString();
}

TEST_F(RestConnectionTest, FileNamesStayInsideTheDownloadFolder)
{
    servedFile("a.png", "picture");
    TRestConnection rest(stored());
    // A separator, a parent or current folder reference, or an empty name are each refused before
    // any file is written.
    for (const QString& name : {QStringLiteral("../escaped.png"), QStringLiteral("sub/a.png"), QStringLiteral(".."),
                                QStringLiteral("."), QString()})
        EXPECT_THROW(rest.downloadFile(server.url("a.png"), name, FileBound), ERestError) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("escaped.png")));
    EXPECT_TRUE(xmlFolderFiles().isEmpty());
}

TEST_F(RestConnectionTest, RedirectsAreFollowedOverHttpOnlyAndNotForever)
{
    servedFile("target.xml", "arrived");
    // Three redirect rules: one to a served file, one to a file: address, and one back to itself.
    server.setRule("/moved.xml", {.status = 302, .location = server.url("target.xml")});
    server.setRule("/to-file.xml", {.status = 302, .location = "file:///etc/hostname"});
    server.setRule("/loop.xml", {.status = 302, .location = server.url("loop.xml")});
    TRestConnection rest(stored());
    EXPECT_NO_THROW(rest.downloadFile(server.url("moved.xml"), "moved.xml", FileBound));
    EXPECT_EQ(downloaded("moved.xml"), QByteArray("arrived"));
    EXPECT_THROW(rest.downloadFile(server.url("to-file.xml"), "to-file.xml", FileBound), ERestError);
    EXPECT_THROW(rest.downloadFile(server.url("loop.xml"), "loop.xml", FileBound), ERestError);
    // The loop must stop after a bounded number of hops; six requests to it is the most the test
    // allows.
    EXPECT_LE(server.requestCount("/loop.xml"), 6);
    // a scheme other than http(s) is not even started
    EXPECT_THROW(rest.downloadFile("file:///etc/hostname", "hostname", FileBound), ERestError);
    EXPECT_EQ(xmlFolderFiles(), QStringList{"moved.xml"});
}

TEST_F(RestConnectionTest, AStalledAnswerEndsTheTransfer)
{
    servedFile("slow.xml", "late");
    server.setRule("/slow.xml", {.delayMs = 10000});
    TRestConnection rest(stored());
    // With a stall timeout of 1, the server's 10000 ms delay must end the call as ERestNoAnswer
    // well within 5000 ms.
    rest.SetStallTimeout(1);
    QElapsedTimer t;
    t.start();
    // silence is no answer, which a picture budget counts
    EXPECT_THROW(rest.get(server.url("slow.xml")), ERestNoAnswer);
    EXPECT_LT(t.elapsed(), 5000);
}

TEST_F(RestConnectionTest, AFailedRequestRaisesTheErrorLineAndLogsNothing)
{
    server.setRule("/x.xml", {.status = 503});
    TRestConnection rest(stored());
    const QStringList errors = {
        errorOf([&] { rest.get(server.url("x.xml")); }),
        errorOf([&] { rest.post(server.url("x.xml"), {QStringLiteral("a=b")}); }),
        // port 1 on the loopback: nothing listens there
        errorOf([&] { rest.get("http://127.0.0.1:1/api/logIn"); }),
    };
    // A status error quotes HTTP and its code after the prefix; the refused connection only needs
    // the prefix.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Wystapił błąd SB: HTTP 503"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("Wystapił błąd SB: HTTP 503"))) << errors[1].toStdString();
    EXPECT_TRUE(errors[2].startsWith(QStringLiteral("Wystapił błąd SB: "))) << errors[2].toStdString();
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join("\n").toStdString();
    // an error status is an answer; nothing listening is none
    const auto noAnswer = [&](const QString& url) {
        try {
            rest.get(url);
        } catch (const ERestNoAnswer&) {
            return true;
        } catch (const ERestError&) {
            return false; // an answer
        }
        return false;
    };
    EXPECT_FALSE(noAnswer(server.url("x.xml")));
    EXPECT_TRUE(noAnswer("http://127.0.0.1:1/api/logIn"));
}

// An answer longer than its bound ends the transfer as soon as it passes it, whether its length
// is announced, not announced or hidden by a compression; the error quotes 200 characters of it.
TEST_F(RestConnectionTest, AnAnswerPastItsBoundIsRefusedAtOnce)
{
    // 8 << 20 is 8388608 bytes of 'x' with a path text at its end, far past the bound; every error
    // must mention 65536.
    const QByteArray big = QByteArray(8 << 20, 'x') + "export/part_1.xml";
    struct Case {
        const char* what;
        FakeAnswerRule rule;
        bool quoted; // the body began to arrive
    };
    // When the length is announced, the answer is refused before any body arrives, so nothing is
    // quoted. In the other cases the decoded body is what passes the bound. That includes gzip,
    // whose announced length is only that of its few compressed bytes.
    const Case cases[] = {
        {"announced", {.body = big}, false},
        {"not announced", {.body = big, .unannounced = true}, true},
        {"gzip, its few bytes announced", {.body = big, .encoding = "gzip"}, true},
        {"deflate, not announced", {.body = big, .encoding = "deflate", .unannounced = true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRules();
        // One rule on the /api/ prefix answers all three requests below, login included.
        server.setRule("/api/", c.rule);
        TRestConnection rest(stored());
        const std::pair<const char*, std::function<void()>> requests[] = {
            {"login", [&] { RestLogIn(rest); }},
            {"product file", [&] { rest.get(server.url("api/getProducts/e30=")); }},
            {"languages", [&] { rest.get(server.url("api/getLanguages/e30=")); }},
        };
        for (const auto& [request, action] : requests) {
            SCOPED_TRACE(request);
            QString error;
            try {
                action();
            } catch (const ERestAnswerTooLong& e) {
                error = e.message();
            }
            EXPECT_TRUE(error.startsWith(QStringLiteral("Wystapił błąd SB: "))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("65536"))) << error.toStdString();
            // The quote is capped: at most 200 of the x characters and under 700 characters in
            // all.
            EXPECT_LT(error.size(), 700) << error.toStdString();
            EXPECT_EQ(error.contains(QString(200, QLatin1Char('x'))), c.quoted) << error.toStdString();
            EXPECT_FALSE(error.contains(QString(201, QLatin1Char('x')))) << error.toStdString();
        }
    }
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join("\n").toStdString();
}

// A compressed answer is decoded; a file is bounded by its decoded bytes and leaves nothing when
// it passes its bound.
TEST_F(RestConnectionTest, CompressedAnswersAreDecodedWithinTheirBounds)
{
    // A small product part and a getProducts answer naming it, both served compressed with each
    // encoding in turn.
    const QByteArray part = "<durazova><returnedRecords>0</returnedRecords></durazova>";
    for (const QByteArray& encoding : {QByteArray("gzip"), QByteArray("deflate")}) {
        SCOPED_TRACE(encoding.toStdString());
        server.clearRules();
        server.setRule("/export/part_1.xml", {.body = part, .encoding = encoding});
        server.setRule("/api/getProducts/", {.body = "export/part_1.xml", .encoding = encoding});
        TRestConnection rest(stored());
        EXPECT_EQ(rest.get(server.url("api/getProducts/e30=")), QStringLiteral("export/part_1.xml"));
        ASSERT_NO_THROW(rest.downloadFile(server.url("export/part_1.xml"), "0.xml", FileBound));
        EXPECT_EQ(downloaded("0.xml"), part);
    }
    // FileBound + 1 = 1048577 bytes, one past the bound, served with its length announced,
    // unannounced, and gzip-compressed.
    const QByteArray big(FileBound + 1, 'p');
    const FakeAnswerRule rules[] = {
        {.body = big}, {.body = big, .unannounced = true}, {.body = big, .encoding = "gzip"}};
    for (const FakeAnswerRule& rule : rules) {
        SCOPED_TRACE(rule.encoding.toStdString() + (rule.unannounced ? " not announced" : ""));
        server.clearRules();
        server.setRule("/img/", rule);
        TRestConnection rest(stored());
        EXPECT_THROW(rest.downloadFile(server.url("img/p.png"), "0.xml", FileBound), ERestAnswerTooLong);
        EXPECT_TRUE(xmlFolderFiles().isEmpty()) << xmlFolderFiles().join(",").toStdString();
    }
}

TEST_F(RestConnectionTest, HttpsTrustsTheSystemStoreAndTheExtraCaFile)
{
    // A second server on HTTPS over the same platform folder, so the p.png written below is served
    // by it.
    FakeB2BServer tls(platform, FakeB2BServer::Https);
    servedFile("p.png", "picture");
    {
        TRestConnection rest(stored());
        EXPECT_THROW(rest.downloadFile(tls.url("p.png"), "p.png", FileBound), ERestError)
            << "a self-signed platform is not trusted by default";
    }
    // Trusting the test CA file on top of the system store makes the same download succeed.
    caFile = testsupport::fixturePath("tls/ca.pem");
    reset();
    {
        TRestConnection rest(stored());
        EXPECT_NO_THROW(rest.downloadFile(tls.url("p.png"), "p.png", FileBound));
        EXPECT_EQ(downloaded("p.png"), QByteArray("picture"));
    }
    // A CA file that does not exist must be named in the error message.
    caFile = dir.file("missing.pem");
    reset();
    {
        TRestConnection rest(stored());
        const QString error = errorOf([&] { rest.downloadFile(tls.url("p.png"), "p.png", FileBound); });
        EXPECT_TRUE(error.contains(QStringLiteral("missing.pem"))) << error.toStdString();
    }
}

TEST_F(RestConnectionTest, LanguagesOfTheService)
{
    TRestConnection rest(stored());
    ASSERT_NO_THROW(RestLogIn(rest));
    // The languages request is built as the service reads it: Base64 of the JSON carrying the
    // session id from the login.
    const QString body = rest.get(QStringLiteral("http://") + rest.host + QStringLiteral("/api/getLanguages/") +
                                  TRestConnection::EncodeBase64(LanguagesRequestJson(rest.sessionId)));
    EXPECT_EQ(body, QStringLiteral("PL=8\r\nGB=38\r\n"));
    // The server parsed the request JSON and saw not_json as "1".
    EXPECT_EQ(server.requests().last().json.value("not_json").toString(), QStringLiteral("1"));
}
