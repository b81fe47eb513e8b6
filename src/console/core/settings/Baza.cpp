/*
 * Holds the connection settings of the three synchronisation models in one field table: the first
 * number of each entry is its settings page, and its Key is the settings key. LoadValues and
 * SaveValues move every field between the synchronisation service settings and a map keyed by Key.
 * HostsValid checks that a page's host fields contain ":". The REST part checks the login, logs
 * in, fetches the available languages and parses them into Core().jezyki.
 */
#include "console/core/settings/Baza.h"

#include "common/SettingsXml.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "console/core/settings/B2BERP.h"
#include "db/Trace.h"
#include "rest/RestConnection.h"

#include <QRegularExpression>

#include <exception>

namespace Baza {

namespace {
using K = TFieldKind;
const QString Rest = QStringLiteral("REST");
} // namespace

std::span<const TField> Fields()
{
    // Static, so it is built once and the span returned below keeps pointing at live data.
    static const TField Table[] = {
        {0, "edB2B2ERP_B2B_HOST", "Adres strony www (host REST)", SynOption::B2BHost},
        {0, "edB2B2ERP_B2B_USER", "Nazwa użytkownika REST", SynOption::B2BUser},
        {0, "edB2B2ERP_B2B_PASS", "Hasło do logowania", SynOption::B2BPass, K::Password},
        {0, "edB2B2ERP_XML_FILES", "Lokalizacja plików pobranych z portalu B2B, XML i PNG ", SynOption::XmlFiles,
         K::Folder},
        {0, "edB2B2ERP_HOST_ERP", "Adres hosta dla bazy B2B-2-ERP", SynOption::B2B2ErpErp.Host},
        {0, "edB2B2ERP_ERP_DB", "Lokalizacja bazy danych ERP w modelu B2B-2-ERP", SynOption::B2B2ErpErp.Database,
         K::File, true, "baza.gbd (*.gdb)"},
        {0, "edB2B2ERP_ERP_USER", "Użytkownik bazy danych B2B-2-ERP", SynOption::B2B2ErpErp.User},
        {0, "edB2B2ERP_ERP_PASS", "Hasło do bazy danych B2B-2-ERP", SynOption::B2B2ErpErp.Password, K::Password},
        {1, "edERP2B2B_B2B_HOST", "Adres hosta B2B (host B2B)", SynOption::Erp2B2BB2B.Host},
        {1, "edERP2B2B_B2B_DB", "Dane logowania do bazy B2B w modelu ERP-2-B2B", SynOption::Erp2B2BB2B.Database,
         K::File, true},
        {1, "edERP2B2B_B2B_USER", "Użytkownik bazy B2B (host B2B)", SynOption::Erp2B2BB2B.User},
        {1, "edERP2B2B_B2B_PASS", "Hasło do logowania", SynOption::Erp2B2BB2B.Password, K::Password},
        {1, "edERP2B2B_ERP_HOST", "Adres hosta bazy ERP (host ERP)", SynOption::Erp2B2BErp.Host},
        {1, "edERP2B2B_ERP_DB", "Lokalizacja bazy danych ERP w modelu ERP-2-B2B", SynOption::Erp2B2BErp.Database,
         K::File, true},
        {1, "edERP2B2B_ERP_USER", "Użytkownik bazy danych ERP", SynOption::Erp2B2BErp.User},
        {1, "edERP2B2B_ERP_PASS", "Hasło do logowania", SynOption::Erp2B2BErp.Password, K::Password},
        {2, "edB2B2B2B_SRC_HOST", "Adres hosta dla bazy źródłowej", SynOption::B2B2B2BSrc.Host},
        {2, "edB2B2B2B_SRC_DB", "Lokalizacja bazy danych źródłowej w modelu B2B-2-B2B", SynOption::B2B2B2BSrc.Database,
         K::File, true},
        {2, "edB2B2B2B_SRC_USER", "Użytkownik bazy źródłowej", SynOption::B2B2B2BSrc.User},
        {2, "edB2B2B2B_SRC_PASS", "Hasło do bazy źródłowej", SynOption::B2B2B2BSrc.Password, K::Password},
        {2, "edB2B2B2B_DEST_HOST", "Adres hosta dla bazy docelowej", SynOption::B2B2B2BDest.Host},
        {2, "edB2B2B2B_DEST_DB", "Lokalizacja bazy danych docelowej w modelu B2B-2-B2B",
         SynOption::B2B2B2BDest.Database, K::File, true},
        {2, "edB2B2B2B_DEST_USER", "Użytkownik bazy docelowej", SynOption::B2B2B2BDest.User},
        {2, "edB2B2B2B_DEST_PASS", "Hasło do bazy docelowej", SynOption::B2B2B2BDest.Password, K::Password},
    };
    return Table;
}

QString PageCaption(int Page)
{
    // Only pages 0 and 1 have a caption; page 2 and any other page get an empty text.
    switch (Page) {
    case 0:
        return QStringLiteral("KONFIGURACJA FUNKCJONALNOŚCI B2B-2-ERP / REST");
    case 1:
        return QStringLiteral("KONFIGURACJA FUNKCJONALNOŚCI ERP-2-B2B");
    default:
        return QString();
    }
}

bool HostsValid(int Page, const QMap<QString, QString>& Values)
{
    // Page 0 checks only the ERP host, not the REST host. An unknown page has no hosts to check,
    // so it passes.
    QStringList hosts;
    switch (Page) {
    case 0:
        hosts = {SynOption::B2B2ErpErp.Host};
        break;
    case 1:
        hosts = {SynOption::Erp2B2BB2B.Host, SynOption::Erp2B2BErp.Host};
        break;
    case 2:
        hosts = {SynOption::B2B2B2BSrc.Host, SynOption::B2B2B2BDest.Host};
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
    // Every field is read, passwords included, so the map always holds all keys.
    for (const TField& f : Fields())
        values.insert(f.Key, GetSynServiceSettings(f.Key));
    return values;
}

void SaveValues(const QMap<QString, QString>& Values)
{
    // A key missing from Values is saved as an empty text.
    for (const TField& f : Fields())
        SaveSynServiceSettings(f.Key, Values.value(f.Key));
}

bool LoginToRest(TRestConnection& Rest)
{
    // The fields are checked before any network call. A failed RestLogIn is traced and reported as
    // false, not raised.
    if (!IsLoginB2B2ERPEnable(Rest.host, Rest.login, Rest.pass))
        return false;
    try {
        RestLogIn(Rest);
    } catch (const std::exception&) {
        db::TraceError("LoginToRest");
        return false;
    }
    return true;
}

bool B2B2ErpAvailableLanguageVersions()
{
    // Built inside try so that a bad setting is reported and gives false.
    std::unique_ptr<TRestConnection> rest;
    try {
        rest = std::make_unique<TRestConnection>(ReadRestLogin(AppSettings()));
    } catch (const std::exception& e) {
        // a transfer limit of the settings that is no number
        PublishException(e);
        return false;
    }
    if (!LoginToRest(*rest)) {
        Komunikat(Rest,
                  QStringLiteral("Nie udało się zalogować do usługi REST, sprawdź poprawność danych lub spróbuj "
                                 "jeszcze raz"),
                  QStringLiteral("I"), 1);
        return false;
    }
    QString body;
    try {
        body = rest->get(QStringLiteral("http://") + rest->host + QStringLiteral("/api/getLanguages/") +
                         TRestConnection::EncodeBase64(LanguagesRequestJson(rest->sessionId)));
    } catch (const std::exception& e) {
        PublishException(e);
        return false;
    }
    // Replaces Core().jezyki with the lines of the answer.
    parseResult(body);
    return true;
}

void parseResult(const QString& Body)
{
    // line ends of any kind; the last line end opens no line of its own
    QStringList lines = Body.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Core().jezyki.clear();
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // without "=" the code is empty and the number loses the line's first character
        Core().jezyki.append({line.left(eq < 0 ? 0 : eq), line.mid(eq < 0 ? 1 : eq + 1)});
    }
}

} // namespace Baza
