/*
 * Keeps the connection settings of the three synchronisation models as one table of fields, and
 * moves their values between the service settings and a key-to-value map. It also checks the host
 * values of a settings page. LoadValues and SaveValues walk every row of Fields by its settings
 * key, so adding a row to the table is enough to have it loaded and saved. The language list
 * follows a fixed order: a REST connection is made, LoginToRest fills it from the stored settings
 * and gets a session, getLanguages is called with that session, and parseResult replaces jezyki
 * with the reply. Any failure before parseResult returns false and leaves jezyki as it was.
 */
#include "console/core/Baza.h"

#include "common/SettingsXml.h"
#include "console/core/B2BERP.h"
#include "console/core/ConsoleDialogs.h"
#include "console/core/ExceptionHandler.h"
#include "rest/RestConnection.h"

#include <QRegularExpression>

#include <exception>

// Filled only by parseResult, which clears it first. A failed B2B2ErpAvailableLanguageVersions
// does not touch it, so it keeps the list of the last successful call.
QList<TJezyk> jezyki;

namespace Baza {

namespace {
using K = TFieldKind;
// Passed as the first argument of Komunikat when the REST login fails; ShowHostMessage passes an
// empty string there instead.
const QString Rest = QStringLiteral("REST");
} // namespace

std::span<const TField> Fields()
{
    // Rows are in page order. The first number is the page (0, 1 or 2, the numbers PageCaption and
    // HostsValid take), and the fourth text is the settings key. The 24 keys are distinct, so
    // LoadValues yields one map entry per row. The table is a function-local static, so the
    // returned span stays valid for the whole run.
    static const TField Table[] = {
        {0, "edB2B2ERP_B2B_HOST", "Adres strony www (host REST)", "B2B2ERP_B2B_HOST"},
        {0, "edB2B2ERP_B2B_USER", "Nazwa użytkownika REST", "B2B2ERP_B2B_USER"},
        {0, "edB2B2ERP_B2B_PASS", "Hasło do logowania", "B2B2ERP_B2B_PASS", K::Password},
        {0, "edB2B2ERP_XML_FILES", "Lokalizacja plików pobranych z portalu B2B, XML i PNG ", "B2B2ERP_XML_FILES",
         K::Folder},
        {0, "edB2B2ERP_HOST_ERP", "Adres hosta dla bazy B2B-2-ERP", "B2B2ERP_HOST_ERP"},
        {0, "edB2B2ERP_ERP_DB", "Lokalizacja bazy danych ERP w modelu B2B-2-ERP", "B2B2ERP_ERP_DB", K::File, true,
         "baza.gbd (*.gdb)"},
        {0, "edB2B2ERP_ERP_USER", "Użytkownik bazy danych B2B-2-ERP", "B2B2ERP_ERP_USER"},
        {0, "edB2B2ERP_ERP_PASS", "Hasło do bazy danych B2B-2-ERP", "B2B2ERP_ERP_PASS", K::Password},
        {1, "edERP2B2B_B2B_HOST", "Adres hosta B2B (host B2B)", "ERP2B2B_B2B_HOST"},
        {1, "edERP2B2B_B2B_DB", "Dane logowania do bazy B2B w modelu ERP-2-B2B", "ERP2B2B_B2B_DB", K::File, true},
        {1, "edERP2B2B_B2B_USER", "Użytkownik bazy B2B (host B2B)", "ERP2B2B_B2B_USER"},
        {1, "edERP2B2B_B2B_PASS", "Hasło do logowania", "ERP2B2B_B2B_PASS", K::Password},
        {1, "edERP2B2B_ERP_HOST", "Adres hosta bazy ERP (host ERP)", "ERP2B2B_ERP_HOST"},
        {1, "edERP2B2B_ERP_DB", "Lokalizacja bazy danych ERP w modelu ERP-2-B2B", "ERP2B2B_ERP_DB", K::File, true},
        {1, "edERP2B2B_ERP_USER", "Użytkownik bazy danych ERP", "ERP2B2B_ERP_USER"},
        {1, "edERP2B2B_ERP_PASS", "Hasło do logowania", "ERP2B2B_ERP_PASS", K::Password},
        {2, "edB2B2B2B_SRC_HOST", "Adres hosta dla bazy źródłowej", "B2B2B2B_SRC_HOST"},
        {2, "edB2B2B2B_SRC_DB", "Lokalizacja bazy danych źródłowej w modelu B2B-2-B2B", "B2B2B2B_SRC_DB", K::File,
         true},
        {2, "edB2B2B2B_SRC_USER", "Użytkownik bazy źródłowej", "B2B2B2B_SRC_USER"},
        {2, "edB2B2B2B_SRC_PASS", "Hasło do bazy źródłowej", "B2B2B2B_SRC_PASS", K::Password},
        {2, "edB2B2B2B_DEST_HOST", "Adres hosta dla bazy docelowej", "B2B2B2B_DEST_HOST"},
        {2, "edB2B2B2B_DEST_DB", "Lokalizacja bazy danych docelowej w modelu B2B-2-B2B", "B2B2B2B_DEST_DB", K::File,
         true},
        {2, "edB2B2B2B_DEST_USER", "Użytkownik bazy docelowej", "B2B2B2B_DEST_USER"},
        {2, "edB2B2B2B_DEST_PASS", "Hasło do bazy docelowej", "B2B2B2B_DEST_PASS", K::Password},
    };
    return Table;
}

// Page 2 has no caption of its own, so it and any unknown page give an empty string.
QString PageCaption(int Page)
{
    switch (Page) {
    case 0:
        return QStringLiteral("KONFIGURACJA FUNKCJONALNOŚCI B2B-2-ERP / REST");
    case 1:
        return QStringLiteral("KONFIGURACJA FUNKCJONALNOŚCI ERP-2-B2B");
    default:
        return QString();
    }
}

// A host only has to contain ':' somewhere: erp: and erp:3050 pass, and erp fails. A key missing
// from Values reads as empty and fails. Page 0 checks only the ERP host, not the REST host. Any
// page other than 0 to 2 checks nothing and passes.
bool HostsValid(int Page, const QMap<QString, QString>& Values)
{
    QStringList hosts;
    switch (Page) {
    case 0:
        hosts = {QStringLiteral("B2B2ERP_HOST_ERP")};
        break;
    case 1:
        hosts = {QStringLiteral("ERP2B2B_B2B_HOST"), QStringLiteral("ERP2B2B_ERP_HOST")};
        break;
    case 2:
        hosts = {QStringLiteral("B2B2B2B_SRC_HOST"), QStringLiteral("B2B2B2B_DEST_HOST")};
        break;
    default:
        break;
    }
    for (const QString& key : hosts)
        if (!Values.value(key).contains(QLatin1Char(':')))
            return false;
    return true;
}

void ShowHostMessage()
{
    Komunikat(QString(),
              QStringLiteral("Niepoprawna nazwa hosta ERP lub B2B !\r\n"
                             "Wprowadzono niepoprawną nazwę hosta. Musi kończyć się ona znakiem \":\""),
              QStringLiteral("I"), 1);
}

QMap<QString, QString> LoadValues()
{
    QMap<QString, QString> values;
    for (const TField& f : Fields())
        values.insert(f.Key, GetSynServiceSettings(f.Key));
    return values;
}

// Writes every key of the table. A key absent from Values is saved as an empty string, because
// QMap::value gives a default QString.
void SaveValues(const QMap<QString, QString>& Values)
{
    for (const TField& f : Fields())
        SaveSynServiceSettings(f.Key, Values.value(f.Key));
}

// Host, login and password are stored on the connection before the check, so they stay set even
// when false is returned. The login posts user and password to /api/logIn over http. A thrown
// std::exception counts as a failed login, and so does any reply shorter than 32 characters, an
// empty one included. Otherwise the reply itself is kept as the session id.
bool LoginToRest(TRestConnection& Rest)
{
    Rest.host = GetSynServiceSettings(QStringLiteral("B2B2ERP_B2B_HOST"));
    Rest.login = GetSynServiceSettings(QStringLiteral("B2B2ERP_B2B_USER"));
    Rest.pass = GetSynServiceSettings(QStringLiteral("B2B2ERP_B2B_PASS"));
    if (!IsLoginB2B2ERPEnable(Rest.host, Rest.login, Rest.pass))
        return false;
    try {
        Rest.sessionId = Rest.post(QStringLiteral("http://") + Rest.host + QStringLiteral("/api/logIn"),
                                   {QStringLiteral("user=") + Rest.login, QStringLiteral("password=") + Rest.pass});
    } catch (const std::exception&) {
        return false;
    }
    return Rest.sessionId.size() >= 32;
}

bool B2B2ErpAvailableLanguageVersions()
{
    std::unique_ptr<TRestConnection> rest;
    try {
        rest = std::make_unique<TRestConnection>(TRestErrorPolicy::repRaise);
    } catch (const std::exception& e) {
        // a transfer limit of the settings that is no number
        PublishException(e);
        return false;
    }
    // A failed login shows its own message, while construction and request errors go to
    // PublishException instead.
    if (!LoginToRest(*rest)) {
        Komunikat(Rest,
                  QStringLiteral("Nie udało się zalogować do usługi REST, sprawdź poprawność danych lub spróbuj "
                                 "jeszcze raz"),
                  QStringLiteral("I"), 1);
        return false;
    }
    QString body;
    try {
        // The session id travels inside the JSON from LanguagesRequestJson, Base64-encoded into
        // the URL path.
        body = rest->get(QStringLiteral("http://") + rest->host + QStringLiteral("/api/getLanguages/") +
                         TRestConnection::EncodeBase64(LanguagesRequestJson(rest->sessionId)));
    } catch (const std::exception& e) {
        PublishException(e);
        return false;
    }
    parseResult(body);
    return true;
}

// Each line is split at its first '=' into a code and a number, so A=B=C gives (A, B=C). Traced on
// the reply PL=1 CRLF EN = 2 CRLF: the split gives PL=1, EN = 2 and an empty last piece. The empty
// piece is dropped, so jezyki gets (PL, 1) and (EN , 2) with a space left on each side, because
// trimming works on the whole line, not on the parts.
void parseResult(const QString& Body)
{
    // line ends of any kind; the last line end opens no line of its own
    QStringList lines = Body.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // The CRLF alternative is tried first, so a CRLF counts as one line end. Only one trailing
    // empty piece is dropped; a blank line in the middle stays and adds a pair of empty strings.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Cleared only here, after the reply has arrived.
    jezyki.clear();
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // without "=" the code is empty and the number loses the line's first character
        jezyki.append({line.left(eq < 0 ? 0 : eq), line.mid(eq < 0 ? 1 : eq + 1)});
    }
}

} // namespace Baza
