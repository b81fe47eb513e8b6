// The client of the B2B platform's REST service: login, product-file requests, downloads into
// the download folder of its login record. Transport over libcurl; only http and https are
// followed. It reads no settings: the caller fills the record and hands it over.
#pragma once

#include "common/OptionRecords.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

// Every failure of the client and of the login; a transport failure reads "Wystapił błąd SB: "
// followed by its message.
class ERestError : public std::runtime_error {
public:
    explicit ERestError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The login's answer is too short for a session id: "Nie udało się zalogować do usługi REST".
class ERestLoginRefused : public ERestError {
public:
    ERestLoginRefused();
};

// An answer longer than it can be, refused as soon as its bound is passed (or announced to be):
// asked again, it would come as long.
class ERestAnswerTooLong : public ERestError {
public:
    using ERestError::ERestError;
};

// No answer came: silence past the transfer limits, no connection, or one that broke before the
// answer's status. An HTTP error status is an answer.
class ERestNoAnswer : public ERestError {
public:
    using ERestError::ERestError;
};

// The session id as a log may show it: a few first characters and the length.
QString MaskSecret(const QString& secret);

// The most get and post take of an answer: a session id, a file's path or the language list.
constexpr qint64 MaxAnswerBytes = 64 * 1024;
// The most a log line or an error quotes of a text a server sent.
constexpr int QuotedAnswerChars = 200;
// text as a log line may quote it: its first QuotedAnswerChars characters, control characters as
// blanks, and its length when it was cut.
QString QuoteAnswer(const QString& text);

class TRestConnection {
public:
    // host, login and pass are those of Login
    explicit TRestConnection(const TRestLogin& Login = {});
    ~TRestConnection();
    TRestConnection(const TRestConnection&) = delete;
    TRestConnection& operator=(const TRestConnection&) = delete;

    QString sResponse; // kept for the console's use; never filled here
    QString host;
    QString login;
    QString pass;
    QString sessionId;

    // The whole body of a 2xx answer. Any other answer or a transport error raises ERestError, an
    // answer past MaxAnswerBytes ERestAnswerTooLong. Compressed answers are asked for and decoded;
    // every bound counts the decoded bytes.
    QString get(const QString& adr);
    // fields are "name=value"; sent as a web form
    QString post(const QString& adr, const QStringList& fields);
    // GET url into fname of the download folder of the login record (created when missing, one
    // level). The old file is removed first and the new one appears only when the transfer
    // succeeded; a failure raises ERestError, a file past maxBytes ERestAnswerTooLong.
    void downloadFile(const QString& url, const QString& fname, qint64 maxBytes);
    // The same into a folder given; touches nothing shared, so a worker thread may use its own
    // connection for it.
    void downloadFileTo(const QString& url, const QString& folder, const QString& fname, qint64 maxBytes);

    // Each character's low byte, standard alphabet, "=" fill, no line breaks.
    static QString EncodeBase64(const QString& inStr);

    // text with the session id masked, also where it travels inside a Base64 address part
    QString MaskForLog(const QString& text) const;

    // the record the connection was made from
    const TRestLogin& Login() const;

    // Transport limits; those of the login record unless changed, tests shorten them.
    void SetConnectTimeout(int milliseconds);
    void SetStallTimeout(int seconds); // below the low speed for this long ends the transfer
    void SetMaxRedirects(int count);

private:
    struct Impl;
    struct Failure;
    // what went wrong with the transfer; none when it succeeded
    Failure transfer(const QString& url, const QByteArray* postBody, QByteArray* body, class QFile* file,
                     qint64 maxBytes);

    std::unique_ptr<Impl> d;
};

// The connection of the running B2B-2-ERP import; null outside it.
TRestConnection* RestConnection();
// Installs the run's connection (null frees it).
void SetRestConnection(std::unique_ptr<TRestConnection> connection);

// Asked about once a second during every transfer of every connection: true ends the transfer
// at once with ERestError. Set before a transfer runs on another thread; empty: none.
void SetTransferAbortCheck(std::function<bool()> abort);

// The items of the language array from the text of the option LANGUAGES ("8 38 " gives two
// items); an empty text raises ERestError.
QString BuildLanguagesJson(const QString& languages);

// The request texts of the protocol, exactly as the service expects them.
QString FirstProductsRequestJson(const QString& sessionId, const QString& languages);
QString PartProductsRequestJson(const QString& sessionId, const QString& languages, int numberOfRecords, int part);
QString LanguagesRequestJson(const QString& sessionId);

// Posts rest's login and password and keeps the answer as the session id (empty after a
// transport error). Raises ERestError for a transport error and ERestLoginRefused ("Nie udało
// się zalogować do usługi REST") for an id under 32 characters; logs nothing.
void RestLogIn(TRestConnection& rest);
