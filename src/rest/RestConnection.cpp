/*
 * Talks to the REST service over one reused libcurl handle per TRestConnection. get, post and
 * downloadFileTo all go through transfer, which sets the handle up afresh for each request, bounds
 * the body through a Sink, retries once on a fresh connection when a kept one answered garbage,
 * and returns a Failure that the caller raises as ERestError, ERestNoAnswer or ERestAnswerTooLong.
 * Addresses in error texts pass through MaskForLog first. Two process-wide slots are shared by
 * every connection: the abort check and the run's current connection.
 */
#include "rest/RestConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include <mutex>

namespace {

// The index is the 6-bit value; EncodeBase64 reads one letter per group.
const char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void GlobalInit()
{
    // call_once lets connections made on several threads share one library initialisation.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// transfer sets exactly one of body and file: answers are kept in memory, downloads written as
// they come.
struct Sink {
    QByteArray* body = nullptr;
    QFile* file = nullptr;
    qint64 maxBytes = 0;
    qint64 received = 0; // decoded bytes
    bool tooLong = false;
};

// Returning less than n makes libcurl end the transfer with a write error. With maxBytes 65536,
// 65000 received and a chunk of 1000, the body keeps 536 more bytes for the error to quote,
// tooLong is set and 0 ends the transfer.
size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // the bytes past the bound are not kept: the transfer ends here
    if (sink->received + qint64(n) > sink->maxBytes) {
        sink->tooLong = true;
        if (sink->body)
            sink->body->append(data, qsizetype(std::min<qint64>(qint64(n), sink->maxBytes - sink->received)));
        return 0;
    }
    sink->received += qint64(n);
    // A short write to the file also returns 0, which ends the transfer as a failure of kind
    // Other.
    if (sink->file)
        return sink->file->write(data, qint64(n)) == qint64(n) ? n : 0;
    sink->body->append(data, qsizetype(n));
    return n;
}

// Codes of a transfer that got no answer from the server at all.
bool IsNoAnswer(CURLcode rc)
{
    // These become ERestNoAnswer; any other code, a write error or an abort included, stays a
    // plain ERestError.
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return true;
    default:
        return false;
    }
}

std::function<bool()>& TransferAbortCheck()
{
    // One check for all connections and threads; when it is empty, transfer installs no progress
    // callback.
    static std::function<bool()> abort;
    return abort;
}

int AbortTransfer(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A non-zero return makes libcurl abort the transfer; that code is not a no-answer code, so it
    // raises ERestError.
    return TransferAbortCheck()() ? 1 : 0;
}

// A name for a file of the download folder: one plain component, nothing that climbs out.
bool IsPlainFileName(const QString& name)
{
    // "a..b" passes; only the whole names "." and "..", separators and NUL are refused.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

[[noreturn]] void Raise(const QString& error)
{
    throw ERestError(QStringLiteral("Wystapił błąd SB: ") + error);
}

// An address or a file name as an error may show it: one built from what a server sent can be as
// long as that.
QString CutForLog(const QString& text)
{
    constexpr int MaxChars = 300;
    if (text.size() <= MaxChars)
        return text;
    // A name of 1000 characters shows its first 300, then "… (1000 znaków)".
    return text.left(MaxChars) + QStringLiteral("… (%1 znaków)").arg(text.size());
}

std::unique_ptr<TRestConnection>& CurrentConnection()
{
    // Owns the run's connection; replacing it destroys the previous one, so a pointer from
    // RestConnection is valid only until the next SetRestConnection.
    static std::unique_ptr<TRestConnection> c;
    return c;
}

} // namespace

ERestError::ERestError(const QString& message) : std::runtime_error(message.toStdString())
{
}

ERestLoginRefused::ERestLoginRefused() : ERestError(QStringLiteral("Nie udało się zalogować do usługi REST"))
{
}

QString QuoteAnswer(const QString& text)
{
    QString quoted = text.left(QuotedAnswerChars);
    // Line feeds, carriage returns and tabs fall under Other_Control, so they cannot split a log
    // line.
    for (QChar& c : quoted)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    if (text.size() > QuotedAnswerChars)
        quoted += QStringLiteral("… (%1 znaków)").arg(text.size());
    return quoted;
}

QString MaskSecret(const QString& secret)
{
    // At most a quarter of the secret shows, and never more than four characters: a 32-character
    // id shows 4 and "***(32)", a 10-character one shows 2, one under 4 characters shows none.
    const qsizetype shown = std::min<qsizetype>(4, secret.size() / 4);
    return secret.left(shown) + QStringLiteral("***(%1)").arg(secret.size());
}

// The kind alone picks the exception; operator bool lets a caller test and raise in one if.
struct TRestConnection::Failure {
    enum Kind { None, NoAnswer, TooLong, Other };
    Kind kind = None;
    QString text;
    explicit operator bool() const { return kind != None; }
    [[noreturn]] void raise() const
    {
        const QString message = QStringLiteral("Wystapił błąd SB: ") + text;
        if (kind == NoAnswer)
            throw ERestNoAnswer(message);
        if (kind == TooLong)
            throw ERestAnswerTooLong(message);
        throw ERestError(message);
    }
};

struct TRestConnection::Impl {
    TRestLogin login;
    CURL* curl = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The constructor replaces the speed, stall and transfer limits from the login record;
    // connectTimeoutMs and maxRedirects keep these values unless a setter changes them.
    long connectTimeoutMs = 15000;
    // a server that trickles keeps a transfer alive for ever: below this speed for this long,
    // or longer than the whole limit, the transfer ends
    long lowSpeedLimit = 1024;
    long stallSeconds = 60;
    long transferTimeoutMs = 600000;
    long maxRedirects = 5;
    QByteArray caBundle; // the system's store with the login's CaFile added, built at the first https use
    // Set before the file is read, so an unreadable CA file is tried once and its caError then
    // fails every https transfer of this connection.
    bool caBundleReady = false;
    QString caError;

    ~Impl()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

TRestConnection::TRestConnection(const TRestLogin& Login)
    : host(Login.Host), login(Login.User), pass(Login.Password), d(std::make_unique<Impl>())
{
    GlobalInit();
    d->login = Login;
    // curl_easy_init may return null; transfer then reports a failure instead of using the handle.
    d->curl = curl_easy_init();
    d->lowSpeedLimit = Login.LowSpeedLimit;
    d->stallSeconds = Login.LowSpeedTime;
    // TransferTimeout is in seconds, and libcurl takes milliseconds.
    d->transferTimeoutMs = long(Login.TransferTimeout) * 1000;
}

TRestConnection::~TRestConnection() = default;

const TRestLogin& TRestConnection::Login() const
{
    return d->login;
}

void TRestConnection::SetConnectTimeout(int milliseconds)
{
    d->connectTimeoutMs = milliseconds;
}

void TRestConnection::SetStallTimeout(int seconds)
{
    d->stallSeconds = seconds;
}

void TRestConnection::SetMaxRedirects(int count)
{
    d->maxRedirects = count;
}

TRestConnection::Failure TRestConnection::transfer(const QString& url, const QByteArray* postBody, QByteArray* body,
                                                   QFile* file, qint64 maxBytes)
{
    if (!d->curl)
        return {Failure::Other, QStringLiteral("nie można utworzyć klienta HTTP")};
    const bool https = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    // Built only when an https address first comes and the login names a CaFile; without CaFile
    // libcurl's own store is used unchanged.
    if (https && !d->login.CaFile.isEmpty() && !d->caBundleReady) {
        d->caBundleReady = true;
        QFile extra(d->login.CaFile);
        if (!extra.open(QIODevice::ReadOnly)) {
            d->caError = QStringLiteral("nie można odczytać pliku certyfikatów %1").arg(d->login.CaFile);
        } else {
            // the system's trust store stays trusted; the option only adds to it
            char* systemBundle = nullptr;
            // Asks libcurl for the path of its built-in CA file; when there is none, the bundle
            // holds only the login's file.
            curl_easy_getinfo(d->curl, CURLINFO_CAINFO, &systemBundle);
            if (systemBundle) {
                QFile system(QString::fromLocal8Bit(systemBundle));
                if (system.open(QIODevice::ReadOnly))
                    d->caBundle = system.readAll() + '\n';
            }
            d->caBundle += extra.readAll();
        }
    }
    if (https && !d->caError.isEmpty())
        return {Failure::Other, d->caError};

    CURL* c = d->curl;
    // Reset clears every option of the previous request, so each one below must be set again for
    // every transfer.
    curl_easy_reset(c); // keeps the open connections for the next request
    Sink sink{body, file, maxBytes};
    const QByteArray urlBytes = url.toUtf8();
    d->errorBuffer[0] = 0;
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, d->errorBuffer);
    // Keeps libcurl from using signals, so transfers can run on worker threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // With maxRedirects 0 a 302 is not followed and ends below as "HTTP 302".
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, d->maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, d->maxRedirects);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, d->connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, d->lowSpeedLimit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, d->stallSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, d->transferTimeoutMs);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Velmisync");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // "" offers every encoding the library decodes; the sink counts what it decodes
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    // an announced length past the bound is refused before the body comes
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    if (TransferAbortCheck()) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &AbortTransfer);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    // CURL_BLOB_NOCOPY makes libcurl read caBundle in place, so the bundle must stay unchanged
    // while the handle uses it; it lives in Impl for that.
    curl_blob ca{};
    if (!d->caBundle.isEmpty()) {
        ca.data = d->caBundle.data();
        ca.len = size_t(d->caBundle.size());
        ca.flags = CURL_BLOB_NOCOPY;
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca);
    }
    if (postBody) {
        // The size is set first so that COPYPOSTFIELDS copies that many bytes rather than stopping
        // at a NUL.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(postBody->size()));
        curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, postBody->constData());
    }

    CURLcode rc = curl_easy_perform(c);
    if ((rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_WEIRD_SERVER_REPLY) && sink.received == 0 && !sink.tooLong) {
        // a kept connection may still hold what an earlier answer sent past its Content-Length,
        // read as this answer: once more on a new connection
        long connects = 1;
        curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects);
        // A count of 0 means this attempt reused a kept connection; an attempt that already made a
        // new connection gets no second try.
        if (connects == 0) {
            curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
            d->errorBuffer[0] = 0;
            rc = curl_easy_perform(c);
        }
    }
    // cut before it is masked: the mask tries every "/" of a Base64 run, and an address may be as
    // long as a text of a part file; the id is masked wherever it starts within what is kept
    constexpr int MaxAddressChars = 300;
    // The id is masked in the cut text, and only then is the result cut to 300 characters with the
    // full length appended.
    QString where = MaskForLog(url.left(MaxAddressChars + 2 * sessionId.size()));
    if (url.size() > MaxAddressChars)
        where = where.left(MaxAddressChars) + QStringLiteral("… (%1 znaków)").arg(url.size());
    if (sink.tooLong || rc == CURLE_FILESIZE_EXCEEDED) {
        curl_off_t announced = -1;
        // The length is -1 when the server announced none, which picks the second message.
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        QString text = announced > maxBytes
                           ? QStringLiteral("odpowiedź zapowiada %1 bajtów, więcej niż dopuszczalne %2, odrzucona (%3)")
                                 .arg(qint64(announced))
                                 .arg(maxBytes)
                                 .arg(where)
                           : QStringLiteral("odpowiedź dłuższa niż dopuszczalne %1 bajtów, odrzucona (%2)")
                                 .arg(maxBytes)
                                 .arg(where);
        // Only get and post have a body to quote; a download into a file quotes nothing.
        if (body && !body->isEmpty())
            text += QStringLiteral(": \"%1\"").arg(QuoteAnswer(QString::fromUtf8(*body)));
        return {Failure::TooLong, text};
    }
    if (rc != CURLE_OK) {
        const QString detail =
            d->errorBuffer[0] ? QString::fromUtf8(d->errorBuffer) : QString::fromUtf8(curl_easy_strerror(rc));
        return {IsNoAnswer(rc) ? Failure::NoAnswer : Failure::Other, QStringLiteral("%1 (%2)").arg(detail, where)};
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Any status outside 200 to 299, an unfollowed redirect included, is kind Other, because the
    // server did answer.
    if (status < 200 || status > 299)
        return {Failure::Other, QStringLiteral("HTTP %1 (%2)").arg(status).arg(where)};
    return {};
}

QString TRestConnection::get(const QString& adr)
{
    QByteArray body;
    if (const Failure failure = transfer(adr, nullptr, &body, nullptr, MaxAnswerBytes))
        failure.raise();
    return QString::fromUtf8(body);
}

QString TRestConnection::post(const QString& adr, const QStringList& fields)
{
    QByteArray form;
    for (const QString& field : fields) {
        // Splits at the first '=', so "password=a=b" sends the value "a=b" (percent-encoded as
        // a%3Db), and a field without '=' sends an empty value.
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? field : field.left(eq);
        const QString value = eq < 0 ? QString() : field.mid(eq + 1);
        if (!form.isEmpty())
            form += '&';
        form += name.toUtf8().toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
    }
    QByteArray body;
    if (const Failure failure = transfer(adr, &form, &body, nullptr, MaxAnswerBytes))
        failure.raise();
    return QString::fromUtf8(body);
}

void TRestConnection::downloadFile(const QString& url, const QString& fname, qint64 maxBytes)
{
    downloadFileTo(url, d->login.DownloadFolder, fname, maxBytes);
}

void TRestConnection::downloadFileTo(const QString& url, const QString& folder, const QString& fname, qint64 maxBytes)
{
    if (folder.isEmpty())
        Raise(QStringLiteral("nie wskazano folderu plików (B2B2ERP_XML_FILES)"));
    if (!IsPlainFileName(fname))
        Raise(QStringLiteral("niedozwolona nazwa pliku: %1").arg(CutForLog(fname)));
    // Exactly one '/' joins folder and name; IsPlainFileName has kept fname inside the folder.
    const QString target = folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + fname;
    const QByteArray targetPath = QFile::encodeName(target);
    // mkdir makes one level only, so the folder's parent must already exist.
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        Raise(QStringLiteral("nie można utworzyć folderu %1").arg(folder));
    // a stale file of an earlier run must never pass for this one's
    if (::unlink(targetPath.constData()) != 0 && errno != ENOENT)
        Raise(QStringLiteral("nie można usunąć pliku %1").arg(CutForLog(target)));
    // The body goes to a .part file that is renamed over the target only after success, so the
    // target name holds either nothing or a whole download.
    const QString partial = target + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Raise(QStringLiteral("nie można zapisać pliku %1: %2").arg(CutForLog(partial), file.errorString()));
    Failure failure = transfer(url, nullptr, nullptr, &file, maxBytes);
    // Flushing before close lets a failed final write still be seen and reported.
    if (!failure && !file.flush())
        failure = {Failure::Other,
                   QStringLiteral("nie można zapisać pliku %1: %2").arg(CutForLog(partial), file.errorString())};
    file.close();
    if (!failure && ::rename(QFile::encodeName(partial).constData(), targetPath.constData()) != 0)
        failure = {Failure::Other, QStringLiteral("nie można zapisać pliku %1").arg(CutForLog(target))};
    // Any failure, of the transfer, the flush or the rename, removes the partial file before
    // raising.
    if (failure) {
        QFile::remove(partial);
        failure.raise();
    }
}

QString TRestConnection::EncodeBase64(const QString& inStr)
{
    QString out;
    out.reserve((inStr.size() + 2) / 3 * 4);
    const qsizetype n = inStr.size();
    // Only the low byte of each character counts, so characters above U+00FF lose their high byte.
    // "Ma" gives 0x4D6100, whose 6-bit groups 19, 22 and 4 read "TWE", then "=".
    auto byte = [&](qsizetype i) { return uint(inStr[i].unicode() & 0xFF); };
    qsizetype i = 0;
    for (; i + 2 < n; i += 3) {
        const uint v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += QLatin1Char(Base64Alphabet[(v >> 18) & 63]);
        out += QLatin1Char(Base64Alphabet[(v >> 12) & 63]);
        out += QLatin1Char(Base64Alphabet[(v >> 6) & 63]);
        out += QLatin1Char(Base64Alphabet[v & 63]);
    }
    if (n - i == 1) {
        const uint v = byte(i) << 16;
        out += QLatin1Char(Base64Alphabet[(v >> 18) & 63]);
        out += QLatin1Char(Base64Alphabet[(v >> 12) & 63]);
        out += QLatin1String("==");
    } else if (n - i == 2) {
        const uint v = (byte(i) << 16) | (byte(i + 1) << 8);
        out += QLatin1Char(Base64Alphabet[(v >> 18) & 63]);
        out += QLatin1Char(Base64Alphabet[(v >> 12) & 63]);
        out += QLatin1Char(Base64Alphabet[(v >> 6) & 63]);
        out += QLatin1Char('=');
    }
    return out;
}

QString TRestConnection::MaskForLog(const QString& text) const
{
    // a short id would mask half of any text; ids that short are refused at login anyway
    if (sessionId.size() < 8)
        return text;
    const QString masked = MaskSecret(sessionId);
    QString out = text;
    // Plain occurrences go first; the pass below finds the id where it is encoded inside an
    // address part.
    out.replace(sessionId, masked);
    // '/' is a Base64 letter and a path separator: an encoded request may start after any '/'
    static const QRegularExpression base64Run(QStringLiteral("[A-Za-z0-9+/]{16,}={0,2}"));
    QString result;
    qsizetype last = 0;
    auto it = base64Run.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString run = m.captured();
        QString replaced = run;
        // A run such as "files/" followed by encoded data begins with letters that are not part of
        // the encoding, so decoding is tried from the run's start and then after each '/' until
        // the id turns up.
        for (qsizetype start = 0; start >= 0 && start < run.size();) {
            // With AbortOnBase64DecodingErrors an invalid tail decodes to nothing, which holds no
            // id, and the next '/' is tried.
            const QByteArray decoded =
                QByteArray::fromBase64(run.mid(start).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            QString plain = QString::fromLatin1(decoded);
            if (plain.contains(sessionId)) {
                plain.replace(sessionId, masked);
                // Decoding as Latin-1 and EncodeBase64's low-byte rule give back the same bytes,
                // so only the id's share of the encoding changes.
                replaced = run.left(start) + EncodeBase64(plain);
                break;
            }
            const qsizetype slash = run.indexOf(QLatin1Char('/'), start);
            start = slash < 0 ? -1 : slash + 1;
        }
        result += out.mid(last, m.capturedStart() - last) + replaced;
        last = m.capturedEnd();
    }
    result += out.mid(last);
    return result;
}

TRestConnection* RestConnection()
{
    return CurrentConnection().get();
}

void SetTransferAbortCheck(std::function<bool()> abort)
{
    TransferAbortCheck() = std::move(abort);
}

void SetRestConnection(std::unique_ptr<TRestConnection> connection)
{
    CurrentConnection() = std::move(connection);
}

QString BuildLanguagesJson(const QString& languages)
{
    QString rest = languages;
    if (rest.isEmpty())
        throw ERestError(QStringLiteral("Nie zdefiniowane wersji językowych!"));
    QString result;
    // "8 38 " gives the items "8" and "38"; "8 38" without the final blank gives "8" and then two
    // empty items.
    while (!rest.isEmpty()) {
        // a number without its blank gives empty items, one per remaining character
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        const QString number = blank < 0 ? QString() : rest.left(blank);
        result += QStringLiteral("{ \"languageId\": \"") + number + QStringLiteral("\" },");
        rest.remove(0, number.size() + 1);
    }
    // The last item's comma becomes a blank, so the list ends with "} ".
    if (!result.isEmpty())
        result[result.size() - 1] = QLatin1Char(' ');
    return result;
}

QString FirstProductsRequestJson(const QString& sessionId, const QString& languages)
{
    // The id and the languages go in as they are; languages is the item list from
    // BuildLanguagesJson, without brackets.
    return QStringLiteral("{\"session_id\": \"") + sessionId + QStringLiteral("\", \"languages\": [") + languages +
           QStringLiteral("], \"numberOfRecords\": 1, \"numberOfPart\": 1, \"file_type\" : \"xml\"}");
}

QString PartProductsRequestJson(const QString& sessionId, const QString& languages, int numberOfRecords, int part)
{
    return QStringLiteral("{\"session_id\": \"") + sessionId + QStringLiteral("\", \"languages\": [ ") + languages +
           QStringLiteral("], \"numberOfRecords\": ") + QString::number(numberOfRecords) +
           QStringLiteral(", \"numberOfPart\": ") + QString::number(part) +
           QStringLiteral(", \"file_type\" : \"xml\"}");
}

QString LanguagesRequestJson(const QString& sessionId)
{
    return QStringLiteral("{\"session_id\": \"") + sessionId + QStringLiteral("\", \"not_json\": \"1\"}");
}

void RestLogIn(TRestConnection& rest)
{
    // Cleared first, so a post that throws leaves it empty rather than holding the previous
    // session's id.
    rest.sessionId.clear();
    rest.sessionId = rest.post(QStringLiteral("http://") + rest.host + QStringLiteral("/api/logIn"),
                               {QStringLiteral("user=") + rest.login, QStringLiteral("password=") + rest.pass});
    // Any answer under 32 characters, an empty one included, counts as refused.
    if (rest.sessionId.size() < 32)
        throw ERestLoginRefused();
}
