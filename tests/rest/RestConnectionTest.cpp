#include "rest/RestConnection.h"

#include "support/FakeB2BServer.h"
#include "support/SettingsFixture.h"

#include <QDir>
#include <QElapsedTimer>

using testsupport::FakeAnswerRule;
using testsupport::FakeB2BServer;

namespace {

class RestConnectionTest : public SettingsFixture {
protected:
    QString platform = dir.file("platform");
    bool made = QDir().mkpath(platform);
    FakeB2BServer server{platform};
    QString xmlFolder = dir.file("xml");
    QString languages = QStringLiteral("8 38 ");
    QString caFile;

    QMap<QString, QString> options() const override
    {
        return {{"B2B2ERP_B2B_HOST", server.host()}, {"B2B2ERP_B2B_USER", "b2b"}, {"B2B2ERP_B2B_PASS", "secret"},
                {"B2B2ERP_XML_FILES", xmlFolder},    {"LANGUAGES", languages},    {"B2B2ERP_B2B_CA_FILE", caFile}};
    }

    void TearDown() override
    {
        SetRestConnection(nullptr);
        SettingsFixture::TearDown();
    }

    void reset()
    {
        TearDown();
        SetUp();
    }

    void servedFile(const QString& name, const QByteArray& data)
    {
        QFile f(QDir(platform).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QByteArray downloaded(const QString& name) const
    {
        QFile f(QDir(xmlFolder).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QStringList xmlFolderFiles() const { return QDir(xmlFolder).entryList(QDir::Files); }
};

} // namespace

TEST(RestConnectionProtocolTest, Base64OfEachCharactersLowByte)
{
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

TEST_F(RestConnectionTest, RequestTextsExactlyAsTheServiceReadsThem)
{
    const QString s = QStringLiteral("S");
    languages = QStringLiteral("8 ");
    reset();
    EXPECT_EQ(
        FirstProductsRequestJson(s, BuildLanguagesJson()),
        QStringLiteral("{\"session_id\": \"S\", \"languages\": [{ \"languageId\": \"8\" } ], \"numberOfRecords\": 1, "
                       "\"numberOfPart\": 1, \"file_type\" : \"xml\"}"));
    languages = QStringLiteral("8 38 ");
    reset();
    EXPECT_EQ(BuildLanguagesJson(), QStringLiteral("{ \"languageId\": \"8\" },{ \"languageId\": \"38\" } "));
    EXPECT_EQ(
        PartProductsRequestJson(s, BuildLanguagesJson(), 100, 3),
        QStringLiteral("{\"session_id\": \"S\", \"languages\": [ { \"languageId\": \"8\" },{ \"languageId\": \"38\" } "
                       "], \"numberOfRecords\": 100, \"numberOfPart\": 3, \"file_type\" : \"xml\"}"));
    EXPECT_EQ(LanguagesRequestJson(s), QStringLiteral("{\"session_id\": \"S\", \"not_json\": \"1\"}"));

    // a last number without its blank: one empty item per remaining character
    languages = QStringLiteral("8 38");
    reset();
    EXPECT_EQ(BuildLanguagesJson(),
              QStringLiteral("{ \"languageId\": \"8\" },{ \"languageId\": \"\" },{ \"languageId\": \"\" } "));

    languages.clear();
    reset();
    try {
        BuildLanguagesJson();
        FAIL() << "no error for empty LANGUAGES";
    } catch (const ERestError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nie zdefiniowane wersji językowych!"));
    }
}

TEST_F(RestConnectionTest, LoginAcceptsASessionIdOfAtLeast32Characters)
{
    struct Case {
        QString sessionId;
        QString password;
        bool accepted;
    };
    const Case cases[] = {
        {QString(32, QLatin1Char('s')), "secret", true},
        {QString(31, QLatin1Char('s')), "secret", false},
        // the 401 page is longer than 32 characters: only the status tells it is no session id
        {QString(32, QLatin1Char('s')), "wrong", false},
    };
    for (const Case& c : cases) {
        server.setLogin("b2b", c.password == "wrong" ? "other" : "secret", c.sessionId);
        SetRestConnection(std::make_unique<TRestConnection>());
        if (c.accepted) {
            EXPECT_TRUE(RestLogIn());
            EXPECT_EQ(RestConnection()->sessionId, c.sessionId);
        } else {
            try {
                RestLogIn();
                ADD_FAILURE() << "login accepted for " << c.sessionId.toStdString();
            } catch (const ERestError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Nie udało się zalogować do usługi REST"));
            }
        }
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, QStringLiteral("POST"));
    EXPECT_EQ(requests[0].body, QByteArray("user=b2b&password=secret"));

    const QStringList log = logLines();
    // the session id is a credential: masked in the log
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(QString(31, QLatin1Char('s')))) << line.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("rest.sessionID=ssss***(32);"))) << log.join("\n").toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Wystapił błąd SB: HTTP 401")).size() == 1) << log.join("\n").toStdString();
}

TEST_F(RestConnectionTest, TheSessionIdIsMaskedInsideALoggedAddress)
{
    TRestConnection rest;
    rest.sessionId = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString json = FirstProductsRequestJson(rest.sessionId, QStringLiteral("{ \"languageId\": \"8\" } "));
    const QString address = QStringLiteral("http://h/api/getProducts/") + TRestConnection::EncodeBase64(json);
    const QString logged = rest.MaskForLog(address);
    EXPECT_TRUE(logged.startsWith(QLatin1String("http://h/api/getProducts/")));
    const QString decoded = QString::fromLatin1(QByteArray::fromBase64(logged.mid(25).toLatin1()));
    EXPECT_EQ(decoded, QString(json).replace(rest.sessionId, QStringLiteral("0123***(32)")));
    EXPECT_EQ(rest.MaskForLog("id " + rest.sessionId), QStringLiteral("id 0123***(32)"));
}

TEST_F(RestConnectionTest, DownloadWritesTheFileIntoANewFolder)
{
    servedFile("a.xml", "<durazova/>");
    TRestConnection rest;
    ASSERT_FALSE(QFileInfo::exists(xmlFolder));
    EXPECT_TRUE(rest.downloadFile(server.url("a.xml"), "a.xml"));
    EXPECT_EQ(downloaded("a.xml"), QByteArray("<durazova/>"));
    EXPECT_EQ(xmlFolderFiles(), QStringList{"a.xml"});

    // one level only: a missing parent folder is not made
    xmlFolder = dir.file("no/such/folder");
    reset();
    TRestConnection again;
    EXPECT_FALSE(again.downloadFile(server.url("a.xml"), "a.xml"));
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
    for (const Case& c : cases) {
        TRestConnection rest;
        ASSERT_TRUE(rest.downloadFile(server.url("big.xml"), "big.xml")) << c.what;
        server.clearRules();
        server.setRule("/big.xml", c.rule);
        EXPECT_FALSE(rest.downloadFile(server.url("big.xml"), "big.xml")) << c.what;
        EXPECT_TRUE(xmlFolderFiles().isEmpty()) << c.what << ": " << xmlFolderFiles().join(",").toStdString();
        server.clearRules();
    }
    const QStringList errors = logLines().filter(QStringLiteral("Wystapił błąd SB: "));
    ASSERT_EQ(errors.size(), 4) << logLines().join("\n").toStdString();
    EXPECT_TRUE(errors[0].contains(QLatin1String("HTTP 500"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].contains(QLatin1String("HTTP 404"))) << errors[1].toStdString();
}

TEST_F(RestConnectionTest, FileNamesStayInsideTheDownloadFolder)
{
    servedFile("a.png", "picture");
    TRestConnection rest;
    for (const QString& name : {QStringLiteral("../escaped.png"), QStringLiteral("sub/a.png"), QStringLiteral(".."),
                                QStringLiteral("."), QString()})
        EXPECT_FALSE(rest.downloadFile(server.url("a.png"), name)) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("escaped.png")));
    EXPECT_TRUE(xmlFolderFiles().isEmpty());
}

TEST_F(RestConnectionTest, RedirectsAreFollowedOverHttpOnlyAndNotForever)
{
    servedFile("target.xml", "arrived");
    server.setRule("/moved.xml", {.status = 302, .location = server.url("target.xml")});
    server.setRule("/to-file.xml", {.status = 302, .location = "file:///etc/hostname"});
    server.setRule("/loop.xml", {.status = 302, .location = server.url("loop.xml")});
    TRestConnection rest;
    EXPECT_TRUE(rest.downloadFile(server.url("moved.xml"), "moved.xml"));
    EXPECT_EQ(downloaded("moved.xml"), QByteArray("arrived"));
    EXPECT_FALSE(rest.downloadFile(server.url("to-file.xml"), "to-file.xml"));
    EXPECT_FALSE(rest.downloadFile(server.url("loop.xml"), "loop.xml"));
    EXPECT_LE(server.requestCount("/loop.xml"), 6);
    // a scheme other than http(s) is not even started
    EXPECT_FALSE(rest.downloadFile("file:///etc/hostname", "hostname"));
    EXPECT_EQ(xmlFolderFiles(), QStringList{"moved.xml"});
}

TEST_F(RestConnectionTest, AStalledAnswerEndsTheTransfer)
{
    servedFile("slow.xml", "late");
    server.setRule("/slow.xml", {.delayMs = 10000});
    TRestConnection rest;
    rest.SetStallTimeout(1);
    QElapsedTimer t;
    t.start();
    bool ok = true;
    EXPECT_EQ(rest.get(server.url("slow.xml"), &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_LT(t.elapsed(), 5000);
}

TEST_F(RestConnectionTest, AnUnreachableServiceIsATransportError)
{
    TRestConnection rest;
    bool ok = true;
    // port 1 on the loopback: nothing listens there
    EXPECT_EQ(rest.get("http://127.0.0.1:1/api/logIn", &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(logLines().filter(QStringLiteral("Wystapił błąd SB: ")).size(), 1);
}

TEST_F(RestConnectionTest, TheRaisePolicyThrowsTheErrorLine)
{
    server.setRule("/x.xml", {.status = 503});
    TRestConnection rest(TRestErrorPolicy::repRaise);
    try {
        rest.get(server.url("x.xml"));
        FAIL() << "no error raised";
    } catch (const ERestError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Wystapił błąd SB: HTTP 503"))) << e.message().toStdString();
    }
    EXPECT_TRUE(logLines().filter(QStringLiteral("Wystapił")).isEmpty());
}

TEST_F(RestConnectionTest, HttpsTrustsTheSystemStoreAndTheExtraCaFile)
{
    FakeB2BServer tls(platform, FakeB2BServer::Https);
    servedFile("p.png", "picture");
    {
        TRestConnection rest;
        EXPECT_FALSE(rest.downloadFile(tls.url("p.png"), "p.png"))
            << "a self-signed platform is not trusted by default";
    }
    caFile = testsupport::fixturePath("tls/ca.pem");
    reset();
    {
        TRestConnection rest;
        EXPECT_TRUE(rest.downloadFile(tls.url("p.png"), "p.png"));
        EXPECT_EQ(downloaded("p.png"), QByteArray("picture"));
    }
    caFile = dir.file("missing.pem");
    reset();
    {
        TRestConnection rest;
        EXPECT_FALSE(rest.downloadFile(tls.url("p.png"), "p.png"));
        EXPECT_FALSE(logLines().filter(QStringLiteral("missing.pem")).isEmpty());
    }
}

TEST_F(RestConnectionTest, LanguagesOfTheService)
{
    SetRestConnection(std::make_unique<TRestConnection>());
    ASSERT_TRUE(RestLogIn());
    TRestConnection& rest = *RestConnection();
    const QString body = rest.get(QStringLiteral("http://") + rest.host + QStringLiteral("/api/getLanguages/") +
                                  TRestConnection::EncodeBase64(LanguagesRequestJson(rest.sessionId)));
    EXPECT_EQ(body, QStringLiteral("PL=8\r\nGB=38\r\n"));
    EXPECT_EQ(server.requests().last().json.value("not_json").toString(), QStringLiteral("1"));
}
