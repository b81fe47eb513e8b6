#include "support/FakeB2BServer.h"

#include "support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <array>
#include <future>
#include <stdexcept>

namespace testsupport {

// Shared by the test thread and the server thread; every read or write of a field goes through the
// mutex, which is mutable so that const accessors can lock it.
struct FakeB2BServer::State {
    mutable QMutex mutex;
    QString folder;
    QString user = QStringLiteral("b2b");
    QString password = QStringLiteral("secret");
    QString sessionId = QStringLiteral("0123456789abcdef0123456789abcdef");
    // When unset, handle() falls back to the init/part file names derived from numberOfRecords and
    // numberOfPart.
    std::function<QString(int, int)> productsAnswer;
    QString languages = QStringLiteral("PL=8\r\nGB=38\r\n");
    QString totalRecords; // empty: the catalogue's own
    // Checked in insertion order, and only the first rule whose prefix matches and whose times is
    // not zero is used. A positive times is counted down per use, while a negative one is never
    // decremented and so stays active for good.
    QList<QPair<QString, FakeAnswerRule>> rules;
    // Grows with each answered request, rule answers included, until clearRequests().
    QList<FakeRequest> requests;
};

namespace {

// How serve() must deliver one answer: its status and body plus the delivery quirks copied from
// the matching rule.
struct Answer {
    int status = 200;
    QByteArray body;
    QString location;
    int delayMs = 0;
    bool drop = false;
    int trickleMs = 0;
    int announceShort = 0;
    QByteArray encoding;
    bool unannounced = false;
};

// Any status not listed still gets a reason phrase, so the status line stays well formed.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Splits an urlencoded body. For example, "user=b2b&password=a%2Bb+c" yields password "a+b c",
// because '+' becomes a space before percent decoding and so an encoded %2B survives as a plus. A
// pair without '=' gets an empty value, and for a repeated name the last one wins.
QMap<QString, QString> parseForm(const QByteArray& body)
{
    QMap<QString, QString> form;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        auto decode = [](QByteArray b) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(b.replace('+', ' ')));
        };
        form.insert(decode(name), decode(value));
    }
    return form;
}

// Builds the answer for one request and records the request, filling in its parsed form or JSON
// fields on the way. It is called from the server thread, holding the mutex for the whole
// decision.
Answer handle(FakeB2BServer::State& st, FakeRequest& req)
{
    Answer a;
    QMutexLocker lock(&st.mutex);
    for (auto& [prefix, rule] : st.rules) {
        if (!req.path.startsWith(prefix) || rule.times == 0)
            continue;
        if (rule.times > 0)
            --rule.times;
        a.delayMs = rule.delayMs;
        a.drop = rule.dropMidAnswer;
        a.trickleMs = rule.trickleMs;
        a.announceShort = rule.announceShort;
        a.encoding = rule.encoding;
        a.unannounced = rule.unannounced;
        // A rule with status 200 and a non-empty body replaces the answer outright.
        if (rule.status == 200 && !rule.body.isEmpty()) {
            a.body = rule.body;
            st.requests << req;
            return a;
        }
        if (rule.status != 200) {
            a.status = rule.status;
            a.location = rule.location;
            a.body = "fake server: status " + QByteArray::number(rule.status) + " for " + req.path.toUtf8();
            st.requests << req;
            return a;
        }
        // A rule with status 200 and an empty body only changes how the normal answer is
        // delivered: its delay, drop and trickle settings stay in a, and the regular endpoint
        // logic below supplies status and body.
        break;
    }
    const QString unauthorized =
        QStringLiteral("<html><body><h1>401 Unauthorized</h1>session or login refused</body></html>");
    if (req.path == QLatin1String("/api/logIn")) {
        req.form = parseForm(req.body);
        if (req.method == QLatin1String("POST") && req.form.value(QStringLiteral("user")) == st.user &&
            req.form.value(QStringLiteral("password")) == st.password) {
            a.body = st.sessionId.toUtf8();
        } else {
            a.status = 401;
            a.body = unauthorized.toUtf8();
        }
    } else if (req.path.startsWith(QLatin1String("/api/getProducts/")) ||
               req.path.startsWith(QLatin1String("/api/getLanguages/"))) {
        const bool products = req.path.startsWith(QLatin1String("/api/getProducts/"));
        // The search starts after "/api/", so it finds the slash following the endpoint name. For
        // "/api/getProducts/eyJ…", that slash is at 16, and the base64 text starts at 17.
        req.base64 = req.path.mid(req.path.indexOf(QLatin1Char('/'), 5) + 1);
        const QByteArray jsonText = QByteArray::fromBase64(req.base64.toLatin1());
        QJsonParseError error{};
        req.json = QJsonDocument::fromJson(jsonText, &error).object();
        if (error.error != QJsonParseError::NoError) {
            a.status = 500;
            a.body = "bad request json: " + jsonText;
        } else if (req.json.value(QStringLiteral("session_id")).toString() != st.sessionId) {
            a.status = 401;
            a.body = unauthorized.toUtf8();
        } else if (products) {
            const int records = req.json.value(QStringLiteral("numberOfRecords")).toInt();
            const int part = req.json.value(QStringLiteral("numberOfPart")).toInt();
            // By default a request for one record points at the init file, and any other asks for
            // the numbered part. With part 3, the answer is "export/part_3.xml".
            a.body = (st.productsAnswer ? st.productsAnswer(records, part)
                      : records == 1    ? QStringLiteral("export/init.xml")
                                        : QStringLiteral("export/part_%1.xml").arg(part))
                         .toUtf8();
        } else {
            a.body = st.languages.toUtf8();
        }
    } else {
        // Everything else is a download from the files folder, with the leading slash dropped and
        // percent escapes decoded.
        const QString relative = QUrl::fromPercentEncoding(req.path.mid(1).toUtf8());
        const QStringList parts = relative.split(QLatin1Char('/'));
        QFile f(QDir(st.folder).filePath(relative));
        // With setTotalRecords in force, init.xml is generated instead of read, and part files
        // absent from the folder come back as empty parts rather than 404.
        if (!st.totalRecords.isEmpty() && relative == QLatin1String("export/init.xml")) {
            a.body = InitFileXml(st.totalRecords);
        } else if (!st.totalRecords.isEmpty() && relative.startsWith(QLatin1String("export/part_")) && !f.exists()) {
            a.body = PartFileXml({}, 0);
        } else if (parts.contains(QStringLiteral("..")) || !f.open(QIODevice::ReadOnly)) {
            a.status = 404;
            a.body = "no such file";
        } else {
            a.body = f.readAll();
        }
    }
    st.requests << req;
    return a;
}

// Table-driven CRC-32, built once on first use, as needed for the gzip trailer that EncodedBody
// writes.
quint32 Crc32(const QByteArray& data)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : data)
        crc = table[(crc ^ quint8(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Least significant byte first: 0x01020304 becomes the bytes 04 03 02 01.
QByteArray LittleEndian32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

// One client connection: requests are read and answered one after the other.
struct Connection {
    QTcpSocket* socket = nullptr;
    // Bytes received but not yet consumed; it may hold part of a request or several pipelined
    // ones.
    QByteArray buffer;
    bool busy = false; // an answer is pending (delayed)
};

// A thread's event loop needs the application object; test programs may not have one.
void EnsureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

} // namespace

// Owns the listening socket and every client connection; all of them live and are used only inside
// run().
class FakeB2BServer::Thread : public QThread {
public:
    Thread(std::shared_ptr<State> state, Transport transport) : m_state(std::move(state)), m_transport(transport) {}

    // Waits on the promise that run() fulfils, so the caller gets the port only after listen() has
    // succeeded, or an exception when it failed.
    quint16 start()
    {
        std::future<quint16> port = m_ready.get_future();
        QThread::start();
        const quint16 p = port.get();
        if (p == 0)
            throw std::runtime_error("the fake B2B server cannot listen on 127.0.0.1");
        return p;
    }

protected:
    void run() override
    {
        std::unique_ptr<QTcpServer> server;
        if (m_transport == Https) {
            auto tls = std::make_unique<QSslServer>();
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            // If either PEM file cannot be opened, the configuration goes on without a local
            // certificate or key.
            QFile cert(fixturePath(QStringLiteral("tls/server.pem")));
            QFile key(fixturePath(QStringLiteral("tls/server.key")));
            if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
                conf.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
                conf.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem));
            }
            // Clients are not asked for certificates.
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(conf);
            server = std::move(tls);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        // Port 0 lets the system choose a free port, which serverPort() then reports back to
        // start().
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            m_ready.set_value(0);
            return;
        }
        QHash<QTcpSocket*, std::shared_ptr<Connection>> connections;
        // The lambdas capture server and connections by reference; this holds only because exec()
        // keeps run() on the stack until the loop ends.
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [&] {
            while (QTcpSocket* s = server->nextPendingConnection()) {
                auto c = std::make_shared<Connection>();
                c->socket = s;
                connections.insert(s, c);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, c] { serve(c); });
                // On disconnect the entry is dropped, releasing the Connection unless a pending
                // reply still holds it, and the socket is deleted later by the event loop.
                QObject::connect(s, &QTcpSocket::disconnected, s, [s, &connections] {
                    connections.remove(s);
                    s->deleteLater();
                });
                // Bytes that arrived before readyRead was connected would not raise the signal
                // again, so they are served at once.
                if (s->bytesAvailable() > 0)
                    serve(c);
            }
        });
        m_ready.set_value(server->serverPort());
        exec();
        // The signals are cut first so that abort() does not run the disconnected handler for
        // sockets that are about to go away anyway.
        for (QTcpSocket* s : connections.keys()) {
            QObject::disconnect(s, nullptr, nullptr, nullptr);
            s->abort();
        }
        connections.clear();
        server->close();
    }

private:
    // Consumes complete requests from the buffer in order. It stops when the headers or the body
    // are still incomplete, or when an answer is pending. busy is set before each reply and
    // cleared only after the last byte is written, so a delayed or trickled answer holds later
    // pipelined requests back, and the finishing step calls serve() again to drain them.
    void serve(const std::shared_ptr<Connection>& conn)
    {
        Connection& c = *conn;
        c.buffer += c.socket->readAll();
        while (!c.busy) {
            const qsizetype end = c.buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = c.buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            qsizetype length = 0;
            for (const QByteArray& l : lines.mid(1)) {
                const qsizetype colon = l.indexOf(':');
                if (colon > 0 && l.left(colon).trimmed().toLower() == "content-length")
                    length = l.mid(colon + 1).trimmed().toLongLong();
            }
            // The body must be complete before the request is handled. With the blank line at 40
            // and Content-Length 10, at least 54 buffered bytes are needed.
            if (c.buffer.size() < end + 4 + length)
                return;
            FakeRequest req;
            req.method = QString::fromLatin1(first.value(0));
            req.path = QString::fromLatin1(first.value(1));
            req.body = c.buffer.mid(end + 4, length);
            c.buffer.remove(0, end + 4 + length);
            const Answer a = handle(*m_state, req);
            c.busy = true;
            // The socket can be deleted after a disconnect while a delayed reply waits; the
            // QPointer then reads null and the reply does nothing.
            QPointer<QTcpSocket> socket = c.socket;
            auto reply = [this, conn, socket, a] {
                if (!socket)
                    return;
                const QByteArray whole = a.encoding.isEmpty() ? a.body : EncodedBody(a.body, a.encoding);
                // A dropped answer sends only the first half of the body but still announces the
                // whole length, then closes. With 100 bytes, the header says 100 and 50 are sent.
                const QByteArray body = a.drop ? whole.left(whole.size() / 2) : whole;
                QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n" +
                                  "Content-Type: " + (a.status == 200 ? "application/octet-stream" : "text/html") +
                                  "\r\n";
                if (!a.unannounced)
                    head += "Content-Length: " + QByteArray::number(whole.size() - a.announceShort) + "\r\n";
                if (!a.encoding.isEmpty())
                    head += "Content-Encoding: " + a.encoding + "\r\n";
                if (!a.location.isEmpty())
                    head += "Location: " + a.location.toUtf8() + "\r\n";
                // Without a Content-Length or with a truncated body, only closing the connection
                // marks where the answer ends.
                const bool close = a.drop || a.unannounced;
                head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
                if (a.trickleMs > 0) {
                    // the timer dies with the socket when the client gives up
                    socket->write(head);
                    auto* timer = new QTimer(socket);
                    // The count of bytes written is kept outside the lambda so that each timer
                    // tick writes the next single byte.
                    auto sent = std::make_shared<qsizetype>(0);
                    QObject::connect(timer, &QTimer::timeout, socket, [this, conn, socket, timer, sent, body] {
                        if (*sent < body.size())
                            socket->write(body.mid((*sent)++, 1));
                        if (*sent < body.size())
                            return;
                        timer->deleteLater();
                        conn->busy = false;
                        if (!conn->buffer.isEmpty())
                            serve(conn);
                    });
                    timer->start(a.trickleMs);
                    return;
                }
                if (a.announceShort > 0 && !close) {
                    // the bytes past Content-Length come a moment later, once the client has taken
                    // the answer as whole and may send its next request on this connection
                    socket->write(head + body.left(body.size() - a.announceShort));
                    QTimer::singleShot(300, socket, [this, conn, socket, body, a] {
                        if (!socket)
                            return;
                        socket->write(body.right(a.announceShort));
                        conn->busy = false;
                        if (!conn->buffer.isEmpty())
                            serve(conn);
                    });
                    return;
                }
                socket->write(head + body);
                if (close) {
                    socket->disconnectFromHost();
                    return;
                }
                conn->busy = false;
                if (!conn->buffer.isEmpty())
                    serve(conn);
            };
            if (a.delayMs > 0)
                QTimer::singleShot(a.delayMs, socket, reply);
            else
                reply();
        }
    }

    std::shared_ptr<State> m_state;
    Transport m_transport;
    std::promise<quint16> m_ready;
};

// Fills the folder before starting the thread, so the first request already sees it. It needs an
// application object for the thread's event loop, and it blocks until the port is known.
FakeB2BServer::FakeB2BServer(const QString& filesFolder, Transport transport) : m_state(std::make_shared<State>())
{
    m_state->folder = filesFolder;
    EnsureCoreApplication();
    m_thread = std::make_unique<Thread>(m_state, transport);
    m_port = m_thread->start();
    m_https = transport == Https;
}

FakeB2BServer::~FakeB2BServer()
{
    // quit() ends exec() in run(), which then aborts the connections and closes the server; wait()
    // returns once that cleanup is done.
    m_thread->quit();
    m_thread->wait();
}

quint16 FakeB2BServer::port() const
{
    return m_port;
}

// Always the loopback address, since run() listens only on LocalHost.
QString FakeB2BServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString FakeB2BServer::url(const QString& path) const
{
    return (m_https ? QStringLiteral("https://") : QStringLiteral("http://")) + host() + QLatin1Char('/') + path;
}

void FakeB2BServer::setLogin(const QString& user, const QString& password, const QString& sessionId)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->user = user;
    m_state->password = password;
    m_state->sessionId = sessionId;
}

void FakeB2BServer::setProductsAnswer(std::function<QString(int, int)> answer)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->productsAnswer = std::move(answer);
}

void FakeB2BServer::setLanguages(const QString& body)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->languages = body;
}

void FakeB2BServer::setTotalRecords(const QString& total)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->totalRecords = total;
}

// Rules accumulate and are tried in the order added, so an earlier rule for the same prefix
// shadows a later one until its times run out.
void FakeB2BServer::setRule(const QString& pathPrefix, const FakeAnswerRule& rule)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->rules.append({pathPrefix, rule});
}

void FakeB2BServer::clearRules()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->rules.clear();
}

// Returns a copy taken under the lock, so the caller may read it while the server keeps answering.
QList<FakeRequest> FakeB2BServer::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

// Counts by path prefix, so an empty prefix counts every request.
int FakeB2BServer::requestCount(const QString& pathPrefix) const
{
    QMutexLocker lock(&m_state->mutex);
    int n = 0;
    for (const FakeRequest& r : m_state->requests)
        n += r.path.startsWith(pathPrefix) ? 1 : 0;
    return n;
}

void FakeB2BServer::clearRequests()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->requests.clear();
}

// ---------------------------------------------------------------------------------------------

namespace {

// The text is HTML-escaped; the two-argument arg() fills both places at once, so a "%1" inside the
// text is not substituted again.
QString element(const QString& name, const QString& text)
{
    return QStringLiteral("<%1>%2</%1>").arg(name, text.toHtmlEscaped());
}

} // namespace

QString ProductElementXml(const FakeProduct& p)
{
    QString descriptions, names1, names2, prices;
    // the platform wraps each language's text in an element of its own
    auto language = [&p](const QString& code, const QString& inner, const QString& text) {
        return p.directLanguageTexts ? element(code, text)
                                     : QStringLiteral("<%1>%2</%1>").arg(code, element(inner, text));
    };
    for (const FakeLanguage& l : p.languages) {
        descriptions += language(l.code, QStringLiteral("description"), l.description);
        names1 += language(l.code, QStringLiteral("name"), l.name1);
        names2 += language(l.code, QStringLiteral("name"), l.name2);
        // Each price entry holds price, gross and currency side by side under the language code.
        prices += QStringLiteral("<%1>%2%3%4</%1>")
                      .arg(l.code, element(QStringLiteral("price"), l.price), element(QStringLiteral("gross"), l.gross),
                           element(QStringLiteral("currency"), l.currency));
    }
    // positions 1-3 and 8-15 carry data the import does not read
    return QStringLiteral("<product>") + element(QStringLiteral("index"), p.indeks) +
           element(QStringLiteral("name"), p.languages.isEmpty() ? QString() : p.languages.first().name1) +
           element(QStringLiteral("group"), QStringLiteral("G1")) +
           element(QStringLiteral("producer"), QStringLiteral("ACME")) + element(QStringLiteral("ean"), p.ean) +
           element(QStringLiteral("photo"), p.picture) + element(QStringLiteral("stock"), p.availability) +
           element(QStringLiteral("unit"), p.unit) + element(QStringLiteral("weight"), QStringLiteral("1.5")) +
           element(QStringLiteral("width"), QStringLiteral("10")) +
           element(QStringLiteral("height"), QStringLiteral("20")) +
           element(QStringLiteral("depth"), QStringLiteral("30")) + element(QStringLiteral("pkwiu"), QString()) +
           element(QStringLiteral("catalogue"), QStringLiteral("K-1")) +
           element(QStringLiteral("visible"), QStringLiteral("1")) +
           element(QStringLiteral("vat"), QStringLiteral("23")) + QStringLiteral("<descriptions>") + descriptions +
           QStringLiteral("</descriptions><names1>") + names1 + QStringLiteral("</names1><names2>") + names2 +
           QStringLiteral("</names2><prices>") + prices + QStringLiteral("</prices></product>");
}

// returnedRecords is written as given and never counted from the list, so a test can make it
// disagree with the products; handle() uses an empty part with 0 for part files it generates.
QByteArray PartFileXml(const QList<FakeProduct>& products, int returnedRecords)
{
    QString xml =
        QStringLiteral("<?xml version=\"1.0\" "
                       "encoding=\"UTF-8\"?>\n<durazova>\n<returnedRecords>%1</returnedRecords>\n<products>\n")
            .arg(returnedRecords);
    for (const FakeProduct& p : products)
        xml += ProductElementXml(p) + QLatin1Char('\n');
    xml += QStringLiteral("</products>\n</durazova>\n");
    return xml.toUtf8();
}

QByteArray InitFileXml(const QString& totalRecords)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<durazova>\n<totalRecords>%1</totalRecords>\n</durazova>\n")
        .arg(totalRecords)
        .toUtf8();
}

// Writes init.xml with the product count and the parts numbered from 1. Five products at two per
// part give part_1 and part_2 with two each and part_3 with one; an empty list writes only
// init.xml with 0. Any failed open or short write throws.
void WriteCatalogue(const QString& folder, const QList<FakeProduct>& products, int perPart)
{
    const QString dir = QDir(folder).filePath(QStringLiteral("export"));
    QDir().mkpath(dir);
    auto write = [](const QString& path, const QByteArray& data) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    };
    write(QDir(dir).filePath(QStringLiteral("init.xml")), InitFileXml(QString::number(products.size())));
    for (qsizetype i = 0, part = 1; i < products.size(); i += perPart, ++part) {
        const QList<FakeProduct> chunk = products.mid(i, perPart);
        write(QDir(dir).filePath(QStringLiteral("part_%1.xml").arg(part)), PartFileXml(chunk, int(chunk.size())));
    }
}

QByteArray EncodedBody(const QByteArray& data, const QByteArray& encoding)
{
    // a zlib stream after qCompress's four bytes of length
    const QByteArray zlib = qCompress(data, 9).mid(4);
    if (encoding == "deflate")
        return zlib;
    if (encoding != "gzip")
        throw std::runtime_error("no such encoding: " + encoding.toStdString());
    // Strips the two-byte zlib header and the four-byte Adler-32 trailer, leaving the raw deflate
    // data that gzip wraps.
    const QByteArray raw = zlib.mid(2, zlib.size() - 6);
    // A fixed ten-byte gzip header, then the data, then the gzip trailer's CRC-32 and length of
    // the uncompressed input, each as four little-endian bytes.
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + raw + LittleEndian32(Crc32(data)) +
           LittleEndian32(quint32(data.size()));
}

// Returns a header chosen by format, the seed in decimal, then size bytes of a seeded pattern, so
// different seeds give different contents. Any format not listed gets the last header.
QByteArray FakePicture(const QString& format, int seed, int size)
{
    QByteArray head;
    if (format == QLatin1String("PNG"))
        head = QByteArray("\x89PNG\r\n\x1a\n", 8);
    else if (format == QLatin1String("JPG"))
        head = QByteArray("\xFF\xD8\xFF\xE0", 4);
    else if (format == QLatin1String("GIF"))
        head = "GIF89a";
    else if (format == QLatin1String("BMP"))
        head = "BM";
    else
        head = "RIFF";
    QByteArray body(size, '\0');
    // unsigned, so that any seed (a hash too) wraps instead of overflowing; the low byte is the same
    const unsigned start = static_cast<unsigned>(seed) * 31u;
    // Byte i is (seed*31 + 7*i) mod 256; seed 2 gives 62, 69, 76 and so on.
    for (int i = 0; i < body.size(); ++i)
        body[i] = char((start + static_cast<unsigned>(i) * 7u) & 0xFFu);
    return head + QByteArray::number(seed) + body;
}

} // namespace testsupport
