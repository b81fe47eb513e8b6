// The client of the B2B platform's REST service: login, product-file requests, downloads into
// the folder of B2B2ERP_XML_FILES. Transport over libcurl; only http and https are followed.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// How a transport error reaches the caller: the synchronisation program logs it and goes on,
// the console raises it.
enum class TRestErrorPolicy { repLog, repRaise };

class ERestError : public std::runtime_error {
public:
    explicit ERestError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The session id as a log may show it: a few first characters and the length.
QString MaskSecret(const QString& secret);

class TRestConnection {
public:
    explicit TRestConnection(TRestErrorPolicy policy = TRestErrorPolicy::repLog);
    ~TRestConnection();
    TRestConnection(const TRestConnection&) = delete;
    TRestConnection& operator=(const TRestConnection&) = delete;

    QString sResponse; // kept for the console's use; never filled here
    QString host;
    QString login;
    QString pass;
    QString sessionId;

    // The whole body of a 2xx answer. Any other answer or a transport error is the error line
    // "Wystapił błąd SB: " + message (logged or raised by the policy) and an empty result;
    // ok, when given, tells which of the two happened.
    QString get(const QString& adr, bool* ok = nullptr);
    // fields are "name=value"; sent as a web form
    QString post(const QString& adr, const QStringList& fields, bool* ok = nullptr);
    // GET url into fname of the download folder (created when missing, one level). The old file
    // is removed first and the new one appears only when the transfer succeeded; false otherwise.
    bool downloadFile(const QString& url, const QString& fname);
    // The same into a folder given; neither logs nor raises nor reads a setting, so a worker
    // thread may use its own connection for it. error gets the message of a failure.
    bool downloadFileTo(const QString& url, const QString& folder, const QString& fname, QString& error);
    // The error line of the policy (logged or raised) for a failure reported elsewhere.
    void ReportError(const QString& message) { fail(message); }

    // Each character's low byte, standard alphabet, "=" fill, no line breaks.
    static QString EncodeBase64(const QString& inStr);

    // text with the session id masked, also where it travels inside a Base64 address part
    QString MaskForLog(const QString& text) const;

    // Transport limits; the defaults suit the platform, tests shorten them. The low speed and
    // whole-transfer limits come from the options B2B2ERP_LOW_SPEED_LIMIT, B2B2ERP_LOW_SPEED_TIME
    // and B2B2ERP_TRANSFER_TIMEOUT (the constructor raises SettingsError for a bad value).
    void SetConnectTimeout(int milliseconds);
    void SetStallTimeout(int seconds); // below the low speed for this long ends the transfer
    void SetMaxRedirects(int count);
    TRestErrorPolicy Policy() const { return m_policy; }

private:
    struct Impl;
    bool transfer(const QString& url, const QByteArray* postBody, QByteArray* body, class QFile* file, QString& error);
    void fail(const QString& message);

    TRestErrorPolicy m_policy;
    std::unique_ptr<Impl> d;
};

// The connection of the running B2B-2-ERP import; null outside it.
TRestConnection* RestConnection();
// Installs the run's connection (null frees it).
void SetRestConnection(std::unique_ptr<TRestConnection> connection);

// The items of the language array from the option LANGUAGES ("8 38 " gives two items).
QString BuildLanguagesJson();

// The request texts of the protocol, exactly as the service expects them.
QString FirstProductsRequestJson(const QString& sessionId, const QString& languages);
QString PartProductsRequestJson(const QString& sessionId, const QString& languages, int numberOfRecords, int part);
QString LanguagesRequestJson(const QString& sessionId);

// Reads the login settings into RestConnection(), posts them and keeps the session id;
// raises "Nie udało się zalogować do usługi REST" for an id under 32 characters.
bool RestLogIn();
