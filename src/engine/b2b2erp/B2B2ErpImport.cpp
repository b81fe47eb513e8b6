/*
 * Imports the offer of a REST service into the ERP database. A run installs a transfer abort
 * check, a REST connection and a picture budget, then logs in. It asks for an initial file, whose
 * totalRecords fixes the number of 100-product parts, and then requests, downloads and imports
 * each part in turn. Each part file is walked twice: first to check it and queue its pictures,
 * then to import its products one at a time while the pictures are fetched. A part that fails is
 * logged with its lost products and makes the run return false. A stop or a lost connection ends
 * the run by exception.
 */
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

// The dashed line that frames a file's closing summary.
const QString Dashes(122, QLatin1Char('-'));

// Holds the function set by SetProductImportObserver. While it is empty, no one is told of
// imported products.
std::function<void(const QString&, int)>& ProductObserver()
{
    static std::function<void(const QString&, int)> f;
    return f;
}

// Valid only between RunB2B2ErpImport installing the connection and its Release clearing it; at
// any other time every REST step raises ERestError.
TRestConnection& Rest()
{
    TRestConnection* rest = RestConnection();
    if (!rest)
        throw ERestError(QStringLiteral("Brak połączenia z usługą REST"));
    return *rest;
}

// Appends a trailing slash when missing, so that file names can be appended: "xml" becomes "xml/",
// and "xml/" stays as it is.
QString DownloadFolder()
{
    QString folder = GetSynServiceSettings(SynOption::XmlFiles);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Being [[noreturn]], it can end paths that must return a value, as in WholeNumberOf and
// DownloadProductXml.
[[noreturn]] void Fail(const QString& message)
{
    throw ESynError(message);
}

// Asks the service for a product file and returns the path it answers.
QString RequestProductFile(const QString& json, bool logAddress)
{
    // The request JSON travels Base64-encoded in the URL path. The service answers with the path
    // of the file it prepared.
    TRestConnection& rest = Rest();
    const QString address = QStringLiteral("http://") + rest.host + QStringLiteral("/api/getProducts/") +
                            TRestConnection::EncodeBase64(json);
    // Only the initial request logs its address, masked; part requests pass false.
    if (logAddress)
        LogMessage(rest.MaskForLog(address));
    QString answer;
    try {
        // The answer is trimmed before it is checked and later joined into the download URL.
        answer = rest.get(address).trimmed();
    } catch (const ERestAnswerTooLong&) {
        // its caller says which request it refuses
        throw;
    } catch (const ERestError& e) {
        // a transfer a stop ended ends the run; the empty answer is refused below
        RaiseIfRunStopRequested();
        // The transport error is logged and the answer stays empty.
        LogMessage(e.message());
    }
    // An empty answer left by a transport error fails here too, so every request that yields no
    // file path ends as ESynError quoting the answer.
    if (!answer.contains(QLatin1String(".xml")))
        Fail(QStringLiteral("Zwrócono zły adres url:") + QuoteAnswer(answer));
    return answer;
}

// A failed download leaves no file; a few attempts ride out a platform still writing the file.
void DownloadProductXml(const QString& path, const QString& fileName)
{
    TRestConnection& rest = Rest();
    const QString url = QStringLiteral("http://") + rest.host + QLatin1Char('/') + path;
    // Each failed attempt logs its error. The pause falls only between attempts, so N attempts
    // pause N-1 times.
    for (int attempt = 1; attempt <= ProductFileAttempts; ++attempt) {
        try {
            rest.downloadFile(url, fileName, MaxProductFileBytes);
            return;
        } catch (const ERestAnswerTooLong&) {
            // it would come as long again
            throw;
        } catch (const ERestError& e) {
            // When a stop was requested, the failure ends the run instead of leading to another
            // attempt.
            RaiseIfRunStopRequested();
            LogMessage(e.message());
        }
        if (attempt < ProductFileAttempts)
            Sleep(ProductFileRetryPauseMs);
    }
    // Reached only after every attempt failed.
    LogMessage(QStringLiteral("Nie udało się pobrać pliku xml z http://") + rest.host + QLatin1Char('/') +
               QuoteAnswer(path));
    Fail(QStringLiteral("Nie pobrano url:") + QuoteAnswer(path));
}

// The product is passed over; the rest of the file is still imported.
void LogOversizedProduct(qint64 position, const QString& index, const QString& path)
{
    // The position is zero-based: the product at position 4 is logged as number 5.
    LogError(
        QStringLiteral("Produkt nr %1 (indeks \"%2\") w pliku %3 przekracza dopuszczalny rozmiar i został pominięty")
            .arg(position + 1)
            .arg(index, path));
}

int WholeNumberOf(const QString& text, const QString& what)
{
    bool ok = false;
    // Parsed in base 10 after trimming: " 42 " gives 42, while "4.2" fails.
    const int n = text.trimmed().toInt(&ok, 10);
    if (!ok)
        Fail(QStringLiteral("'%1' nie jest liczbą całkowitą (%2)").arg(QuoteAnswer(text), what));
    return n;
}

// One ERROR line when the picture budget was spent; false then.
bool ReportPictureBudget(const TPictureBudget& pictures)
{
    // An empty reason means the budget was never spent.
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
    // The masked session id is logged on success, on a refused login and on a transport failure
    // alike.
    try {
        RestLogIn(rest);
    } catch (const ERestAnswerTooLong&) {
        // its own ERROR line says what came
        throw;
    } catch (const ERestLoginRefused&) {
        LogMessage(QStringLiteral("rest.sessionID=") + MaskSecret(rest.sessionId));
        throw;
    } catch (const ERestError& e) {
        // A transport error ends the run here when a stop was requested. Otherwise it is logged
        // and turned into a refused login, so callers see one kind of login failure.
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
    // The connection is read from the application's REST login settings and owned by the global
    // slot until Release clears it.
    SetRestConnection(std::make_unique<TRestConnection>(ReadRestLogin(AppSettings())));
    TPictureBudget pictures;
    // The budget lives on this stack frame. Release clears the global pointer to it, and the
    // connection, on every exit, thrown or returned.
    SetRunPictureBudget(&pictures);
    struct Release {
        ~Release()
        {
            SetRestConnection(nullptr);
            SetRunPictureBudget(nullptr);
        }
    } release;
    // A failed login propagates before the try below, so it ends the run without a picture report.
    ImportLogIn(Rest());
    bool imported = false;
    try {
        // Any exception still gets the picture report once before it is rethrown.
        imported = RestGetProductsInit(profile);
    } catch (const std::exception&) {
        // what the pictures cost is told also when the import ends early
        ReportPictureBudget(pictures);
        throw;
    }
    // the run is repeated for the pictures left out
    const bool allPictures = ReportPictureBudget(pictures);
    // Both must hold: a run whose parts all imported whole but which left pictures out still
    // returns false.
    return imported && allPictures;
}

bool RestGetProductsInit(const TProductImportProfile& profile)
{
    TRestConnection& rest = Rest();
    const QString path = RequestProductFile(
        FirstProductsRequestJson(rest.sessionId, BuildLanguagesJson(GetSynServiceSettings(SynOption::Languages))),
        true);
    // The initial file is saved as init.xml in the download folder, where ReadTotalRecords reads
    // it back.
    DownloadProductXml(path, QStringLiteral("init.xml"));
    return ReadTotalRecords(QStringLiteral("init.xml"), profile);
}

bool ReadTotalRecords(const QString& fileName, const TProductImportProfile& profile)
{
    const QString path = DownloadFolder() + fileName;
    // Only the totalRecords value is read; no product callback is given.
    const TProductFileWalk init = WalkProductFile(path, QStringLiteral("durazova"), QStringLiteral("totalRecords"));
    if (!init.error.isEmpty())
        Fail(init.error);
    if (!init.value)
        Fail(QStringLiteral("Brak elementu \\durazova\\totalRecords w pliku %1").arg(path));
    bool ok = false;
    // The checks run in order: walk error, missing element, not a number, negative, and above
    // MaxOfferProducts.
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
    // Rounds up to whole parts of 100: 250 products give 3 parts and 301 give 4. This is the same
    // formula RestGetProductParts applies with the 100 passed below.
    const int parts = int((total + 99) / 100);
    if (profile.ServiceTexts)
        LogMessage(
            QStringLiteral("Liczba produktów do parsowania: %1, do pobrania w %2 czesciach").arg(total).arg(parts));
    else
        LogMessage(QStringLiteral("Liczba pozycji do przetworzenia : %1, do pobrania w %2 plikach ... ")
                       .arg(total)
                       .arg(parts));
    return RestGetProductParts(total, 100, profile);
}

// Chooses what a part should have brought. With no returned count and no products it falls back to
// the expected count. When the file holds more products than it announced, their number is used;
// otherwise the announced count is used. For example, with returnedRecords 100, 120 products and
// 80 imported, 40 of 120 are lost.
TPartLoss PartLoss(const TPartFileOutcome& file, qint64 expected)
{
    // A missing or negative returnedRecords counts as 0.
    const qint64 returned = std::max<qint64>(0, file.returned.value_or(0));
    TPartLoss loss;
    if (returned == 0 && file.products == 0) {
        loss.of = expected;
        loss.basis = QStringLiteral("totalRecords");
    } else if (file.products > returned) {
        loss.of = file.products;
        loss.basis = QStringLiteral("liczby produktów w pliku");
    } else {
        loss.of = returned;
        loss.basis = QStringLiteral("returnedRecords");
    }
    loss.lost = std::max<qint64>(0, loss.of - file.imported);
    return loss;
}

bool RestGetProductParts(qint64 total, int recordsPerPart, const TProductImportProfile& profile)
{
    TRestConnection& rest = Rest();
    // Same rounding: total 250 with 100 per part gives 3 parts.
    const int parts = int((total + recordsPerPart - 1) / recordsPerPart);
    int emptyInARow = 0;
    bool whole = true;
    for (int k = 1; k <= parts; ++k) {
        // The last part expects the remainder: for 250 the parts expect 100, 100 and 50.
        const qint64 expected = std::min<qint64>(recordsPerPart, total - qint64(recordsPerPart) * (k - 1));
        TPartFileOutcome part;
        try {
            const QString path = RequestProductFile(
                PartProductsRequestJson(rest.sessionId, BuildLanguagesJson(GetSynServiceSettings(SynOption::Languages)),
                                        recordsPerPart, k),
                false);
            // Part k is saved as (k-1).xml, so part 1 is 0.xml.
            part = DownloadProductPart(path, k - 1, expected, profile);
        } catch (const ERestAnswerTooLong& e) {
            // An over-long answer skips only this part: it is logged, marked refused, counts as
            // not whole, and the loop goes on.
            LogError(QStringLiteral("Pominięto plik %1.xml: %2").arg(k - 1).arg(e.message()));
            part.error = e.message();
            part.refused = true;
        }
        // Once false, whole stays false, yet every later part is still tried.
        whole = whole && part.Whole();
        // Any product resets the run of empty parts. If the limit were 3, empty parts 5, 6 and 7
        // would end the run at k = 7, naming 4.xml to 6.xml.
        if (part.products > 0) {
            emptyInARow = 0;
            continue;
        }
        // a service that keeps answering with nothing would keep the run going up to the total
        if (++emptyInARow == EmptyPartsInARowLimit)
            Fail(QStringLiteral("Pliki od %1.xml do %2.xml nie zawierają produktów, kolejne pliki nie będą pobierane")
                     .arg(k - EmptyPartsInARowLimit)
                     .arg(k - 1));
    }
    return whole;
}

TPartFileOutcome DownloadProductPart(const QString& path, int i, qint64 expected, const TProductImportProfile& profile)
{
    const QString fileName = QString::number(i) + QStringLiteral(".xml");
    DownloadProductXml(path, fileName);
    const TPartFileOutcome part = ImportProductFile(fileName, profile);
    // A whole part returns without any log line.
    if (part.Whole())
        return part;
    // The plain parse message is shown only for a refused file or in the service run; the ERROR
    // line below is always written.
    if (part.refused || profile.ServiceTexts)
        LogMessage(QStringLiteral("Błąd parsowania pliku ") + fileName);
    // the products it did not bring are missing until a run imports them: the run is repeated
    const TPartLoss loss = PartLoss(part, expected);
    QString cause = part.error.trimmed();
    // A trailing full stop is dropped, so the cause reads as one clause inside the longer message.
    if (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
    LogError(QStringLiteral("Plik %1 (część %2) nie został zaimportowany w całości: %3. Utracone produkty: %4 z %5 "
                            "(wg %6)")
                 .arg(fileName, QString::number(i + 1), cause, QString::number(loss.lost), QString::number(loss.of),
                      loss.basis));
    return part;
}

void SetProductImportObserver(std::function<void(const QString& file, int productNo)> f)
{
    ProductObserver() = std::move(f);
}

TPartFileOutcome ImportProductFile(const QString& name, const TProductImportProfile& profile)
{
    const bool service = profile.ServiceTexts;
    const QString path = DownloadFolder() + name;
    TPartFileOutcome outcome;
    // Starts as refused, so any failure before returnedRecords is validated leaves it that way;
    // only the validated count clears it.
    outcome.refused = true;
    int productCounter = 0;
    int stockCardCounter = 0;
    try {
        if (!service)
            LogMessage(QStringLiteral("Pobieranie do przetwarzania pliku : ") + path);
        if (!QFileInfo::exists(path))
            Fail(QStringLiteral("Brak pliku ") + path);
        const TProductImportSettings settings = TProductImportSettings::Read(profile);

        // the first pass checks the whole file and finds the pictures to fetch ahead; nothing of it
        // is kept but the codes
        struct Picture {
            qint64 position;
            QString url;
            QString fileName;
        };
        QList<Picture> pictures;
        // The first pass imports nothing. It queues a picture only for a product whose codes pass
        // and which has a picture URL, naming the file from its EAN and index.
        const TProductFileWalk scan = WalkProductFile(
            path, QStringLiteral("durazova"), QStringLiteral("returnedRecords"),
            [&pictures, &settings](qint64 position, const QDomElement& product) {
                const TProductCodes codes = ReadProductCodes(product, settings.indexChars);
                if (codes.Passes() && !codes.picture.isEmpty())
                    pictures.append({position, codes.picture, PictureFileName(codes.ean, codes.indeks)});
                return true;
            });
        // The counts are recorded before the error checks, so PartLoss can use them even when the
        // file is refused.
        outcome.products = scan.products;
        if (scan.value) {
            bool ok = false;
            const qint64 returned = scan.value->trimmed().toLongLong(&ok, 10);
            if (ok)
                outcome.returned = returned;
        }
        if (!scan.error.isEmpty())
            Fail(scan.error);
        if (!scan.value)
            Fail(QStringLiteral("Brak elementu \\durazova\\returnedRecords w pliku %1").arg(path));
        const int n = WholeNumberOf(*scan.value, QStringLiteral("durazova\\returnedRecords"));
        // Both texts refuse a file announcing fewer than one product; they differ only in their
        // log lines.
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
        outcome.refused = false;

        // the pictures arrive while the products before them are written
        TPictureFetcher fetcher(Rest(), settings.folder);
        // Pictures at positions past the announced count are not queued, since the walk stops
        // before reaching those products.
        for (const Picture& p : pictures)
            if (p.position < n)
                fetcher.Add(int(p.position), p.url, p.fileName);
        pictures.clear();
        fetcher.Start();
        // one product's document at a time
        int done = 0;
        // Handles a product too large to read: it is logged and counted as done, so the walk moves
        // past it instead of failing the file.
        const auto passOver = [&](qint64 position, const QString& index) {
            LogOversizedProduct(position, index, path);
            done = int(position) + 1;
            outcome.imported = done;
            return done < n;
        };
        const TProductFileWalk walk = WalkProductFile(
            path, QStringLiteral("durazova"), QStringLiteral("returnedRecords"),
            [&](qint64 position, const QDomElement& product) {
                const int i = int(position);
                // The two counters accumulate across the file; stockCardCounter feeds the closing
                // summary.
                ImportProduct(product, productCounter, stockCardCounter, i + 1, settings, &fetcher);
                fetcher.Release(i);
                done = i + 1;
                outcome.imported = done;
                if (ProductObserver())
                    ProductObserver()(name, done);
                // Returning false stops the walk once n products are done, so no product beyond
                // returnedRecords is imported.
                return done < n;
            },
            passOver);
        // A walk error counts only when it came before the announced count was reached.
        if (done < n && !walk.error.isEmpty())
            Fail(walk.error);
        if (done < n)
            Fail(QStringLiteral("Plik %1 zawiera %2 z zapowiedzianych %3 produktów")
                     .arg(path, QString::number(done), QString::number(n)));
        // the walk reads no further than returnedRecords: products past it would be lost unseen
        if (scan.products > n)
            Fail(QStringLiteral("Plik %1 zawiera %2 produktów, więcej niż zapowiedziane %3")
                     .arg(path, QString::number(scan.products), QString::number(n)));
        // The commit comes only after every check has passed.
        CommitProducts();
    } catch (const ERunCutShort&) {
        // A cut-short run discards the open transaction and propagates.
        ErpDatabase().Transaction().rollbackQuietly(db::End::ForGood);
        throw;
    } catch (const DbSynTools::EConnectionLost& e) {
        ErpDatabase().Transaction().rollbackQuietly(db::End::ForGood);
        // Rethrown with the file's path added, keeping the database the error came from.
        throw DbSynTools::EConnectionLost(QStringLiteral("Przerwano przetwarzanie pliku ") + path +
                                              QStringLiteral(" : ") + QString::fromUtf8(e.what()),
                                          e.Database());
    } catch (const std::exception& e) {
        // Any other failure is returned rather than thrown: the caller sees a part that is not
        // whole, and the run moves on to the next part.
        outcome.error = ErrorText(e);
        // what was written before the damage is sound: keep it
        try {
            CommitProducts();
        } catch (const db::Error& commitError) {
            // If the commit fails as well, that error is only logged and the transaction rolled
            // back; the outcome keeps the first error.
            LogMessage(ErrorText(commitError));
            ErpDatabase().Transaction().rollbackQuietly(db::End::ForGood);
        }
        return outcome;
    }
    // The service run returns without the closing summary lines.
    if (service)
        return outcome;
    LogMessage(Dashes);
    LogMessage(QStringLiteral("Zakończono przetwarzanie pliku :") + path);
    LogMessage(QStringLiteral("Zaktualizowano ") + QString::number(stockCardCounter) + QStringLiteral(" pozycji"));
    LogMessage(Dashes);
    return outcome;
}
