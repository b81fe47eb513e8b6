/*
 * Imports the platform's product offer from its REST service into the ERP database.
 * RunB2B2ErpImport installs a REST connection for the run and removes it on every exit.
 * RestGetProductsInit requests init.xml, and ReadTotalRecords turns its total into a count of
 * 100-product parts. RestGetProductParts requests each part, DownloadProductPart fetches and
 * imports it, and ImportProductFile writes and commits its products. Downloaded files are read
 * from the folder named by the B2B2ERP_XML_FILES setting. ELogWriteError passes every catch.
 */
#include "engine/B2B2ErpImport.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "common/XMLConf.h"
#include "engine/DatabaseActivity.h"
#include "engine/Product.h"
#include "engine/RestConnection.h"

#include <QFileInfo>
#include <QDomDocument>

#include <stdexcept>

namespace {

const QString Dashes(122, QLatin1Char('-'));

TRestConnection& Rest()
{
    // Throws when no connection is set, as after RunB2B2ErpImport has returned.
    TRestConnection* rest = RestConnection();
    if (!rest)
        throw ERestError(QStringLiteral("Brak połączenia z usługą REST"));
    return *rest;
}

QString DownloadFolder()
{
    QString folder = GetSynServiceSettings(QStringLiteral("B2B2ERP_XML_FILES"));
    // The file name is appended directly, so "xml" becomes "xml/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

[[noreturn]] void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Asks the service for a product file and returns the path it answers.
QString RequestProductFile(const QString& json, bool logAddress)
{
    TRestConnection& rest = Rest();
    // The JSON request travels Base64-encoded in the path.
    const QString address = QStringLiteral("http://") + rest.host + QStringLiteral("/api/getProducts/") +
                            TRestConnection::EncodeBase64(json);
    // Only the totals request logs its address, masked by MaskForLog.
    if (logAddress)
        LogMessage(rest.MaskForLog(address));
    const QString answer = rest.get(address).trimmed();
    // An answer without ".xml" is taken as an error text and raised with it.
    if (!answer.contains(QLatin1String(".xml")))
        Fail(QStringLiteral("Zwrócono zły adres url:") + answer);
    return answer;
}

// A failed download leaves no file; a few attempts ride out a platform still writing the file.
void DownloadProductXml(const QString& path, const QString& fileName)
{
    TRestConnection& rest = Rest();
    const QString url = QStringLiteral("http://") + rest.host + QLatin1Char('/') + path;
    // With 10 attempts and 2000 ms pauses, a download that keeps failing waits 9 pauses (18 s)
    // before raising.
    for (int attempt = 1; attempt <= ProductFileAttempts; ++attempt) {
        if (rest.downloadFile(url, fileName))
            return;
        if (attempt < ProductFileAttempts)
            Sleep(ProductFileRetryPauseMs);
    }
    LogMessage(QStringLiteral("Nie udało się pobrać pliku xml z http://") + rest.host + QLatin1Char('/') + path);
    Fail(QStringLiteral("Nie pobrano url:") + path);
}

int WholeNumberOf(const QString& text, const QString& what)
{
    bool ok = false;
    // Example: " 250 " gives 250, while "" or "2.5" fails.
    const int n = text.trimmed().toInt(&ok, 10);
    if (!ok)
        Fail(QStringLiteral("'%1' nie jest liczbą całkowitą (%2)").arg(text, what));
    return n;
}

// The text of an element of the document, or an error naming the missing element.
QString RequiredValue(const TXMLConfig& doc, const QString& path, const QString& file)
{
    // Passed as the default and compared afterwards, so a present but empty element is told apart
    // from a missing one.
    static const QString missing = QStringLiteral("\x01");
    const QString value = doc.GetValueInTag(path, missing);
    if (value == missing)
        Fail(QStringLiteral("Brak elementu %1 w pliku %2").arg(path, file));
    return value;
}

} // namespace

bool RunB2B2ErpImport(const TProductImportProfile& profile)
{
    SetRestConnection(std::make_unique<TRestConnection>(TRestErrorPolicy::repLog));
    // Its destructor clears the connection on a normal return and on an exception alike.
    struct Release {
        ~Release() { SetRestConnection(nullptr); }
    } release;
    // The products are requested whatever the login returned; the result is true only when both
    // succeed.
    const bool loggedIn = RestLogIn();
    const bool imported = RestGetProductsInit(profile);
    return loggedIn && imported;
}

bool RestGetProductsInit(const TProductImportProfile& profile)
{
    TRestConnection& rest = Rest();
    const QString path = RequestProductFile(FirstProductsRequestJson(rest.sessionId, BuildLanguagesJson()), true);
    DownloadProductXml(path, QStringLiteral("init.xml"));
    return ReadTotalRecords(QStringLiteral("init.xml"), profile);
}

bool ReadTotalRecords(const QString& fileName, const TProductImportProfile& profile)
{
    const QString path = DownloadFolder() + fileName;
    int total = 0;
    {
        TXMLConfig doc(path, QStringLiteral("durazova"));
        total = WholeNumberOf(RequiredValue(doc, QStringLiteral("\\durazova\\totalRecords"), path),
                              QStringLiteral("durazova\\totalRecords"));
    }
    if (total < 0)
        Fail(QStringLiteral("Nie udało się odczytać liczby produktów z pliku xml, durazova\\totalRecords"));
    // Rounds up: 250 gives 3 parts, 100 gives 1, and 0 gives none, so no part is requested.
    const int parts = (total + 99) / 100;
    if (profile.ServiceTexts)
        LogMessage(QStringLiteral("Liczba produktów do parsowania: %1, do pobrania w %2 czesciach").arg(total).arg(parts));
    else
        LogMessage(QStringLiteral("Liczba pozycji do przetworzenia : %1, do pobrania w %2 plikach ... ").arg(total).arg(parts));
    return RestGetProductParts(parts, 100, profile);
}

bool RestGetProductParts(int parts, int recordsPerPart, const TProductImportProfile& profile)
{
    TRestConnection& rest = Rest();
    // Requests number the parts from 1, while files are named from 0: part k is saved as
    // (k-1).xml. A request or download error raises and ends the loop.
    for (int k = 1; k <= parts; ++k) {
        const QString path =
            RequestProductFile(PartProductsRequestJson(rest.sessionId, BuildLanguagesJson(), recordsPerPart, k), false);
        DownloadProductPart(path, k - 1, profile);
    }
    return true;
}

bool DownloadProductPart(const QString& path, int i, const TProductImportProfile& profile)
{
    const QString fileName = QString::number(i) + QStringLiteral(".xml");
    DownloadProductXml(path, fileName);
    // Only the import is guarded; a failed download has already raised. A log that cannot be
    // written is not logged, so ELogWriteError is rethrown; any other error skips to the next
    // part.
    try {
        ImportProductFile(fileName, profile);
    } catch (const ELogWriteError&) {
        throw;
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("Błąd parsowania pliku ") + fileName);
        LogMessage(ErrorText(e));
    }
    return true;
}

bool ImportProductFile(const QString& name, const TProductImportProfile& profile)
{
    // ServiceTexts chooses the log texts and whether a walk error is raised or returned as false.
    const bool service = profile.ServiceTexts;
    const QString path = DownloadFolder() + name;
    if (!service)
        LogMessage(QStringLiteral("Pobieranie do przetwarzania pliku : ") + path);
    if (!QFileInfo::exists(path))
        Fail(QStringLiteral("Brak pliku ") + path);
    TXMLConfig doc(path, QStringLiteral("durazova"));
    const int n = WholeNumberOf(RequiredValue(doc, QStringLiteral("\\durazova\\returnedRecords"), path),
                                QStringLiteral("durazova\\returnedRecords"));
    // Both branches refuse fewer than 1 record. Without the service texts the count is logged
    // before the check.
    if (service) {
        if (n < 1)
            Fail(QStringLiteral("Uszkodzony plik xml, nie zawiera produktów ") + path);
        LogMessage(QStringLiteral("Parsuje ") + path);
    } else {
        LogMessage(QStringLiteral("Ilość pozycji do przetworzenia w pobranym pliku : ") + QString::number(n));
        if (n < 1)
            Fail(QStringLiteral("Uszkodzony plik xml, nie zawiera pozycji do przetworzenia : ") + path);
        LogMessage(QStringLiteral("Rozpoczęto przetwarzanie pliku : ") + path);
    }

    int productCounter = 0;
    int stockCardCounter = 0;
    try {
        const TProductImportSettings settings = TProductImportSettings::Read(profile);
        const QDomDocument dom = doc.GetDoc();
        const QDomElement products = dom.documentElement().firstChildElement(QStringLiteral("products"));
        // the pictures arrive while the products before them are written
        TPictureFetcher pictures(Rest(), settings.folder);
        // The first pass collects, by position, the pictures of passing products so fetching
        // starts before the writes. It stops at the last element, while the second pass raises
        // when fewer than n elements exist. Elements past n are ignored.
        QDomElement product = products.firstChildElement();
        for (int i = 0; i < n && !product.isNull(); ++i, product = product.nextSiblingElement()) {
            const TProductCodes codes = ReadProductCodes(product);
            if (codes.Passes() && !codes.picture.isEmpty())
                pictures.Add(i, codes.picture, PictureFileName(codes.ean, codes.indeks));
        }
        pictures.Start();
        product = products.firstChildElement();
        for (int i = 0; i < n; ++i, product = product.nextSiblingElement()) {
            if (product.isNull())
                Fail(QStringLiteral("Plik %1 zawiera %2 z zapowiedzianych %3 produktów").arg(path).arg(i).arg(n));
            ImportProduct(product, productCounter, stockCardCounter, i + 1, settings, &pictures);
            // The picture of product i is released once that product has been written.
            pictures.Release(i);
        }
        // The whole file is committed at once.
        ErpDatabase().Transaction().commit();
    } catch (const ELogWriteError&) {
        throw;
    } catch (const std::exception& e) {
        // what was written before the damage is sound: keep it
        if (!service)
            LogMessage(ErrorText(e));
        try {
            // The rows before the failing product are committed; a failing commit is logged and
            // rolled back instead.
            ErpDatabase().Transaction().commit();
        } catch (const db::Error& commitError) {
            LogMessage(ErrorText(commitError));
            TransactionRollback(&ErpDatabase().Transaction());
        }
        // the service reports it as a damaged part
        if (service)
            throw;
        return false;
    }
    // With the service texts the summary is skipped; only stockCardCounter is reported in it.
    if (service)
        return true;
    LogMessage(Dashes);
    LogMessage(QStringLiteral("Zakończono przetwarzanie pliku :") + path);
    LogMessage(QStringLiteral("Zaktualizowano ") + QString::number(stockCardCounter) + QStringLiteral(" pozycji"));
    LogMessage(Dashes);
    return true;
}
