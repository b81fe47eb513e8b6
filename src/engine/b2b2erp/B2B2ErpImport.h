// The B2B-2-ERP direction: log in to the platform's REST service, learn the size of the offer,
// fetch it in part files of 100 products and write every product into the ERP database.
#pragma once

#include "engine/b2b2erp/Product.h"

#include <QString>

#include <functional>
#include <optional>

class TRestConnection;

// The whole import with its own REST connection, freed in every case. Errors of the login, of
// the totals and of a product request end it and reach the caller. The profile says how the
// products are written (the service's: ServiceProductImportProfile()). False when it left
// something out without ending: a part skipped or cut, or pictures once the run's picture budget
// was spent (one ERROR line each); the run's result is then 0.
bool RunB2B2ErpImport(const TProductImportProfile& profile = {});
// RestLogIn with the run's day-log lines: a transport error, then the masked session id. Any
// failure raises ERestLoginRefused.
void ImportLogIn(TRestConnection& rest);
// The totals request ("init.xml"), then every part; false as RestGetProductParts.
bool RestGetProductsInit(const TProductImportProfile& profile = {});
// Reads totalRecords of the download folder's fileName and imports ceil(total / 100) parts. A
// total above MaxOfferProducts is an error, not a plan. False as RestGetProductParts.
bool ReadTotalRecords(const QString& fileName, const TProductImportProfile& profile = {});

// What became of one part file.
struct TPartFileOutcome {
    qint64 products = 0;            // product elements the file holds, as far as it could be read
    std::optional<qint64> returned; // its returnedRecords, once read as a whole number
    // products handed to the product step, each written there or refused with its own line
    qint64 imported = 0;
    QString error;        // why the file was refused or ended early; empty when it was imported whole
    bool refused = false; // the error came before the walk of its products
    bool Whole() const { return error.isEmpty(); }
};

// The products a part that was skipped or cut did not bring, out of what it should have held:
// the larger of its returnedRecords and its product elements, or, when both are 0, the part's
// share of totalRecords (expected). basis names which of the three the count rests on.
struct TPartLoss {
    qint64 lost = 0;
    qint64 of = 0;
    QString basis;
};
TPartLoss PartLoss(const TPartFileOutcome& file, qint64 expected);

// The parts of an offer of total products in order. A part that holds no product is logged as
// damaged and the next one is requested; EmptyPartsInARowLimit of them in a row end the import
// with an error. A part whose path or file is longer than it can be is left out with an ERROR line
// and counts as holding no product. False when a part was skipped or cut: the run lost products
// without ending, so its result is 0 and it is repeated.
bool RestGetProductParts(qint64 total, int recordsPerPart, const TProductImportProfile& profile = {});
// Downloads the part into i + ".xml" and imports it. A part skipped or cut gets an ERROR line
// with the part, the cause and its PartLoss (expected: its share of totalRecords), and the run
// goes on with the next part; products lost with the ERP connection end the run
// (DbSynTools::EConnectionLost).
TPartFileOutcome DownloadProductPart(const QString& path, int i, qint64 expected,
                                     const TProductImportProfile& profile = {});
// Reads one part file of the download folder product by product and writes its products; what
// was written before an error is committed and kept. Nothing is logged of a failure: the outcome
// says it. Errors that end the run pass (a lost ERP connection, a run cut short).
TPartFileOutcome ImportProductFile(const QString& name, const TProductImportProfile& profile = {});

// For tests: called after each product of a part file (by name) is handed to the writers, its
// number from 1; an empty function removes it.
void SetProductImportObserver(std::function<void(const QString& file, int productNo)> f);

// The largest offer the import plans for; a larger total is taken for a broken answer.
constexpr qint64 MaxOfferProducts = 1000000;

// Parts without a product in a row that end the import: the service is taken to misbehave.
constexpr int EmptyPartsInARowLimit = 3;

// The largest product file taken, counted as it arrives decoded: far above any part of 100
// products, which the import reads a product at a time.
constexpr qint64 MaxProductFileBytes = 1024LL * 1024 * 1024;

// How many times a product file is fetched before the import gives up, and the pause between.
constexpr int ProductFileAttempts = 10;
constexpr int ProductFileRetryPauseMs = 2000;
