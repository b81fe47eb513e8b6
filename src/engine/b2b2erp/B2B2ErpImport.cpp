#include "engine/b2b2erp/B2B2ErpImport.h"

#include "common/Clock.h"
#include "common/DBFunctions.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "engine/b2b2erp/PictureBudget.h"
#include "engine/b2b2erp/Product.h"
#include "engine/b2b2erp/ProductFile.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/base/RunStop.h"
#include "engine/copy/DbSynTools.h"
#include "rest/RestConnection.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

const QString Dashes(122, QLatin1Char('-'));

std::function<void(const QString&, int)>& ProductObserver()
{
    static std::function<void(const QString&, int)> f;
    return f;
}

TRestConnection& Rest()
{
    TRestConnection* rest = RestConnection();
    if (!rest)
        throw ERestError(QStringLiteral("Brak połączenia z usługą REST"));
    return *rest;
}

QString DownloadFolder()
{
    QString folder = GetSynServiceSettings(SynOption::XmlFiles);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

[[noreturn]] void Fail(const QString& message)
{
    throw ESynError(message);
}

// Asks the service for a product file and returns the path it answers.
QString RequestProductFile(const QString& json, bool logAddress)
{
    TRestConnection& rest = Rest();
    const QString address = QStringLiteral("http://") + rest.host + QStringLiteral("/api/getProducts/") +
                            TRestConnection::EncodeBase64(json);
    if (logAddress)
        LogMessage(rest.MaskForLog(address));
    QString answer;
    try {
        answer = rest.get(address).trimmed();
    } catch (const ERestAnswerTooLong&) {
        // its caller says which request it refuses
        throw;
    } catch (const ERestError& e) {
        // a transfer a stop ended ends the run; the empty answer is refused below
        RaiseIfRunStopRequested();
        LogMessage(e.message());
    }
    if (!answer.contains(QLatin1String(".xml")))
        Fail(QStringLiteral("Zwrócono zły adres url:") + QuoteAnswer(answer));
    return answer;
}

// A failed download leaves no file; a few attempts ride out a platform still writing the file.
void DownloadProductXml(const QString& path, const QString& fileName)
{
    TRestConnection& rest = Rest();
    const QString url = QStringLiteral("http://") + rest.host + QLatin1Char('/') + path;
    for (int attempt = 1; attempt <= ProductFileAttempts; ++attempt) {
        try {
            rest.downloadFile(url, fileName, MaxProductFileBytes);
            return;
        } catch (const ERestAnswerTooLong&) {
            // it would come as long again
            throw;
        } catch (const ERestError& e) {
            RaiseIfRunStopRequested();
            LogMessage(e.message());
        }
        if (attempt < ProductFileAttempts)
            Sleep(ProductFileRetryPauseMs);
    }
    LogMessage(QStringLiteral("Nie udało się pobrać pliku xml z http://") + rest.host + QLatin1Char('/') +
               QuoteAnswer(path));
    Fail(QStringLiteral("Nie pobrano url:") + QuoteAnswer(path));
}

// The product is passed over; the rest of the file is still imported.
void LogOversizedProduct(qint64 position, const QString& index, const QString& path)
{
    LogError(
        QStringLiteral("Produkt nr %1 (indeks \"%2\") w pliku %3 przekracza dopuszczalny rozmiar i został pominięty")
            .arg(position + 1)
            .arg(index, path));
}

int WholeNumberOf(const QString& text, const QString& what)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    if (!ok)
        Fail(QStringLiteral("'%1' nie jest liczbą całkowitą (%2)").arg(QuoteAnswer(text), what));
    return n;
}

// One ERROR line when the picture budget was spent; false then.
bool ReportPictureBudget(const TPictureBudget& pictures)
{
    const QString reason = pictures.SpentReason();
    if (reason.isEmpty())
        return true;
    LogError(QStringLiteral("%1: dalszych zdjęć w tym przebiegu nie pobierano, produktów zapisanych bez zdjęcia: %2")
                 .arg(reason)
                 .arg(pictures.MissingPictures()));
    return false;
}

} // namespace

void ImportLogIn(TRestConnection& rest)
{
    try {
        RestLogIn(rest);
    } catch (const ERestAnswerTooLong&) {
        // its own ERROR line says what came
        throw;
    } catch (const ERestLoginRefused&) {
        LogMessage(QStringLiteral("rest.sessionID=") + MaskSecret(rest.sessionId));
        throw;
    } catch (const ERestError& e) {
        RaiseIfRunStopRequested();
        // the run shows the transport error and ends with the refused login
        LogMessage(e.message());
        LogMessage(QStringLiteral("rest.sessionID=") + MaskSecret(rest.sessionId));
        throw ERestLoginRefused();
    }
    LogMessage(QStringLiteral("rest.sessionID=") + MaskSecret(rest.sessionId));
}

bool RunB2B2ErpImport(const TProductImportProfile& profile)
{
    // a stop asked ends a transfer under way, on every connection of the import
    SetTransferAbortCheck(RunStopRequested);
    SetRestConnection(std::make_unique<TRestConnection>(ReadRestLogin(AppSettings())));
    TPictureBudget pictures;
    SetRunPictureBudget(&pictures);
    struct Release {
        ~Release()
        {
            SetRestConnection(nullptr);
            SetRunPictureBudget(nullptr);
        }
    } release;
    ImportLogIn(Rest());
    bool imported = false;
    try {
        imported = RestGetProductsInit(profile);
    } catch (const std::exception&) {
        // what the pictures cost is told also when the import ends early
        ReportPictureBudget(pictures);
        throw;
    }
    // the run is repeated for the pictures left out
    const bool allPictures = ReportPictureBudget(pictures);
    return imported && allPictures;
}

bool RestGetProductsInit(const TProductImportProfile& profile)
{
    TRestConnection& rest = Rest();
    const QString path = RequestProductFile(
        FirstProductsRequestJson(rest.sessionId, BuildLanguagesJson(GetSynServiceSettings(SynOption::Languages))),
        true);
    DownloadProductXml(path, QStringLiteral("init.xml"));
    return ReadTotalRecords(QStringLiteral("init.xml"), profile);
}

bool ReadTotalRecords(const QString& fileName, const TProductImportProfile& profile)
{
    const QString path = DownloadFolder() + fileName;
    const TProductFileWalk init = WalkProductFile(path, QStringLiteral("durazova"), QStringLiteral("totalRecords"));
    if (!init.error.isEmpty())
        Fail(init.error);
    if (!init.value)
        Fail(QStringLiteral("Brak elementu \\durazova\\totalRecords w pliku %1").arg(path));
    bool ok = false;
    const qint64 total = init.value->trimmed().toLongLong(&ok, 10);
    if (!ok)
        Fail(QStringLiteral("'%1' nie jest liczbą całkowitą (durazova\\totalRecords)").arg(QuoteAnswer(*init.value)));
    if (total < 0)
        Fail(QStringLiteral("Nie udało się odczytać liczby produktów z pliku xml, durazova\\totalRecords"));
    // millions of part requests would never end: such a total is a broken answer
    if (total > MaxOfferProducts)
        Fail(
            QStringLiteral("Liczba produktów z pliku xml, durazova\\totalRecords: %1 przekracza dopuszczalną liczbę %2")
                .arg(total)
                .arg(MaxOfferProducts));
    const int parts = int((total + 99) / 100);
    if (profile.ServiceTexts)
        LogMessage(
            QStringLiteral("Liczba produktów do parsowania: %1, do pobrania w %2 czesciach").arg(total).arg(parts));
    else
        LogMessage(QStringLiteral("Liczba pozycji do przetworzenia : %1, do pobrania w %2 plikach ... ")
                       .arg(total)
                       .arg(parts));
    return RestGetProductParts(parts, 100, profile);
}

bool RestGetProductParts(int parts, int recordsPerPart, const TProductImportProfile& profile)
{
    TRestConnection& rest = Rest();
    int emptyInARow = 0;
    bool allParts = true;
    for (int k = 1; k <= parts; ++k) {
        bool held = false;
        try {
            const QString path = RequestProductFile(
                PartProductsRequestJson(rest.sessionId, BuildLanguagesJson(GetSynServiceSettings(SynOption::Languages)),
                                        recordsPerPart, k),
                false);
            held = DownloadProductPart(path, k - 1, profile);
        } catch (const ERestAnswerTooLong& e) {
            LogError(QStringLiteral("Pominięto plik %1.xml: %2").arg(k - 1).arg(e.message()));
            allParts = false;
        }
        if (held) {
            emptyInARow = 0;
            continue;
        }
        // a service that keeps answering with nothing would keep the run going up to the total
        if (++emptyInARow == EmptyPartsInARowLimit)
            Fail(QStringLiteral("Pliki od %1.xml do %2.xml nie zawierają produktów, kolejne pliki nie będą pobierane")
                     .arg(k - EmptyPartsInARowLimit)
                     .arg(k - 1));
    }
    return allParts;
}

bool DownloadProductPart(const QString& path, int i, const TProductImportProfile& profile)
{
    const QString fileName = QString::number(i) + QStringLiteral(".xml");
    DownloadProductXml(path, fileName);
    qint64 products = 0;
    try {
        ImportProductFile(fileName, profile, &products);
    } catch (const DbSynTools::EConnectionLost&) {
        // products are lost: the run ends with it
        throw;
    } catch (const ERunCutShort&) {
        // another run may write the target now, or the run was stopped: no later part may be written
        throw;
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("Błąd parsowania pliku ") + fileName);
        LogMessage(ErrorText(e));
    }
    return products > 0;
}

void SetProductImportObserver(std::function<void(const QString& file, int productNo)> f)
{
    ProductObserver() = std::move(f);
}

bool ImportProductFile(const QString& name, const TProductImportProfile& profile, qint64* productsInFile)
{
    const bool service = profile.ServiceTexts;
    const QString path = DownloadFolder() + name;
    if (productsInFile)
        *productsInFile = 0;
    if (!service)
        LogMessage(QStringLiteral("Pobieranie do przetwarzania pliku : ") + path);
    if (!QFileInfo::exists(path))
        Fail(QStringLiteral("Brak pliku ") + path);

    // the first pass checks the whole file and finds the pictures to fetch ahead; nothing of it
    // is kept but the codes
    struct Picture {
        qint64 position;
        QString url;
        QString fileName;
    };
    QList<Picture> pictures;
    const TProductFileWalk scan =
        WalkProductFile(path, QStringLiteral("durazova"), QStringLiteral("returnedRecords"),
                        [&pictures](qint64 position, const QDomElement& product) {
                            const TProductCodes codes = ReadProductCodes(product);
                            if (codes.Passes() && !codes.picture.isEmpty())
                                pictures.append({position, codes.picture, PictureFileName(codes.ean, codes.indeks)});
                            return true;
                        });
    if (productsInFile)
        *productsInFile = scan.products;
    if (!scan.error.isEmpty())
        Fail(scan.error);
    if (!scan.value)
        Fail(QStringLiteral("Brak elementu \\durazova\\returnedRecords w pliku %1").arg(path));
    const int n = WholeNumberOf(*scan.value, QStringLiteral("durazova\\returnedRecords"));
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
        // the pictures arrive while the products before them are written
        TPictureFetcher fetcher(Rest(), settings.folder);
        for (const Picture& p : pictures)
            if (p.position < n)
                fetcher.Add(int(p.position), p.url, p.fileName);
        pictures.clear();
        fetcher.Start();
        // one product's document at a time
        int done = 0;
        const auto passOver = [&](qint64 position, const QString& index) {
            LogOversizedProduct(position, index, path);
            done = int(position) + 1;
            return done < n;
        };
        const TProductFileWalk walk = WalkProductFile(
            path, QStringLiteral("durazova"), QStringLiteral("returnedRecords"),
            [&](qint64 position, const QDomElement& product) {
                const int i = int(position);
                ImportProduct(product, productCounter, stockCardCounter, i + 1, settings, &fetcher);
                fetcher.Release(i);
                done = i + 1;
                if (ProductObserver())
                    ProductObserver()(name, done);
                return done < n;
            },
            passOver);
        if (done < n && !walk.error.isEmpty())
            Fail(walk.error);
        if (done < n)
            Fail(QStringLiteral("Plik %1 zawiera %2 z zapowiedzianych %3 produktów").arg(path).arg(done).arg(n));
        CommitProducts();
    } catch (const ERunCutShort&) {
        ErpDatabase().Transaction().rollbackQuietly(db::End::ForGood);
        throw;
    } catch (const DbSynTools::EConnectionLost& e) {
        ErpDatabase().Transaction().rollbackQuietly(db::End::ForGood);
        throw DbSynTools::EConnectionLost(QStringLiteral("Przerwano przetwarzanie pliku ") + path +
                                              QStringLiteral(" : ") + QString::fromUtf8(e.what()),
                                          e.Database());
    } catch (const std::exception& e) {
        // what was written before the damage is sound: keep it
        if (!service)
            LogMessage(ErrorText(e));
        try {
            CommitProducts();
        } catch (const db::Error& commitError) {
            LogMessage(ErrorText(commitError));
            ErpDatabase().Transaction().rollbackQuietly(db::End::ForGood);
        }
        // the service reports it as a damaged part
        if (service)
            throw;
        return false;
    }
    if (service)
        return true;
    LogMessage(Dashes);
    LogMessage(QStringLiteral("Zakończono przetwarzanie pliku :") + path);
    LogMessage(QStringLiteral("Zaktualizowano ") + QString::number(stockCardCounter) + QStringLiteral(" pozycji"));
    LogMessage(Dashes);
    return true;
}
