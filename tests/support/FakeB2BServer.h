// A stand-in for the B2B platform's REST service on 127.0.0.1 with a free port, run on its own
// thread so that the blocking client of the engine can talk to it: login, product requests,
// languages and plain file downloads from a folder, with knobs for status codes, delays,
// redirects, a connection dropped in the middle of an answer, an answer sent a byte at a time,
// an answer longer than its Content-Length, an answer of its own, compressed or of a length not
// announced, and a total far above the catalogue.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace testsupport {

struct FakeRequest {
    QString method;
    QString path; // as sent, percent-encoding kept
    QByteArray body;
    QMap<QString, QString> form; // a login's fields
    QJsonObject json;            // the decoded request of getProducts / getLanguages
    QString base64;              // the request part of that address, as sent
};

// How the server answers requests whose path starts with a prefix.
struct FakeAnswerRule {
    int status = 200;           // other than 200: this status with a short body instead of the answer
    int delayMs = 0;            // pause before the answer
    bool dropMidAnswer = false; // the headers and half the body, then the connection is closed
    QString location = {};      // with a 3xx status: the Location header
    int times = -1;             // requests it applies to; -1 for all
    int trickleMs = 0;          // the headers at once, then one byte of the body every trickleMs
    int announceShort = 0;      // Content-Length this many bytes below the body, its last bytes 300 ms later
    QByteArray body = {};       // not empty: the answer's body instead of the served one
    QByteArray encoding = {};   // "gzip" or "deflate": the body so compressed, with its Content-Encoding
    bool unannounced = false;   // no Content-Length: the body ends when the connection is closed
};

class FakeB2BServer {
public:
    enum Transport { Http, Https };
    // filesFolder: every path outside /api/ is a file below it. Https uses the test certificate
    // of tests/fixtures/tls (trusted through its ca.pem only).
    explicit FakeB2BServer(const QString& filesFolder, Transport transport = Http);
    ~FakeB2BServer();
    FakeB2BServer(const FakeB2BServer&) = delete;
    FakeB2BServer& operator=(const FakeB2BServer&) = delete;

    quint16 port() const;
    QString host() const;                   // "127.0.0.1:port": the setting B2B2ERP_B2B_HOST
    QString url(const QString& path) const; // scheme, host, "/" and path

    // The login that is accepted and the session id it answers; anything else gets 401.
    void setLogin(const QString& user, const QString& password, const QString& sessionId);
    // The answer of getProducts for (numberOfRecords, numberOfPart); the default names the files
    // that WriteCatalogue writes: "export/init.xml" for the totals, "export/part_<k>.xml".
    void setProductsAnswer(std::function<QString(int records, int part)> answer);
    void setLanguages(const QString& body);
    // The totals file "export/init.xml" says total whatever the catalogue holds, and a part file
    // the folder does not hold answers as a part without products, as past the end of an offer.
    void setTotalRecords(const QString& total);
    void setRule(const QString& pathPrefix, const FakeAnswerRule& rule);
    void clearRules();

    QList<FakeRequest> requests() const;
    // requests whose path starts with the prefix
    int requestCount(const QString& pathPrefix) const;
    void clearRequests();

    struct State;

private:
    std::shared_ptr<State> m_state;
    class Thread;
    std::unique_ptr<Thread> m_thread;
    quint16 m_port = 0;
    bool m_https = false;
};

// ---------------------------------------------------------------------------------------------
// Product files as the platform prepares them.

struct FakeLanguage {
    QString code = QStringLiteral("PL");
    QString description;
    QString name1;
    QString name2;
    QString price = QStringLiteral("10.00");
    QString gross = QStringLiteral("12.30");
    QString currency = QStringLiteral("PLN");
};

struct FakeProduct {
    QString indeks;
    QString ean;
    QString picture; // complete address of the picture
    QString availability = QStringLiteral("0");
    QString unit = QStringLiteral("szt");
    QList<FakeLanguage> languages{FakeLanguage{}};
    // the language elements hold their texts directly (<PL>Opis</PL>) instead of in an element
    // of their own (<PL><description>Opis</description></PL>)
    bool directLanguageTexts = false;
};

// One product element: twenty children, read by position.
QString ProductElementXml(const FakeProduct& product);
// A part file; returnedRecords is written as given (a damaged file may claim more products).
QByteArray PartFileXml(const QList<FakeProduct>& products, int returnedRecords);
QByteArray InitFileXml(const QString& totalRecords);
// folder/export/init.xml and folder/export/part_<k>.xml with perPart products each
void WriteCatalogue(const QString& folder, const QList<FakeProduct>& products, int perPart = 100);
// data as a body of that Content-Encoding ("gzip" or "deflate")
QByteArray EncodedBody(const QByteArray& data, const QByteArray& encoding);
// Picture bytes that start as a file of that format does ("PNG", "JPG", "GIF", "BMP"; anything
// else gives bytes of no known format), different for each seed, about size bytes long.
QByteArray FakePicture(const QString& format, int seed = 0, int size = 64);

} // namespace testsupport
