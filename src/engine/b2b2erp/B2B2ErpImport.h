// The B2B-2-ERP direction: log in to the platform's REST service, learn the size of the offer,
// fetch it in part files of 100 products and write every product into the ERP database.
#pragma once

#include "engine/b2b2erp/Product.h"

#include <QString>

#include <functional>

class TRestConnection;

// The whole import with its own REST connection, freed in every case. Errors of the login, of
// the totals and of a product request end it and reach the caller. The profile says how the
// products are written (the service's: ServiceProductImportProfile()). False when it left
// something out: a part, or pictures once the run's picture budget was spent (one ERROR line).
bool RunB2B2ErpImport(const TProductImportProfile& profile = {});
// RestLogIn with the run's day-log lines: a transport error, then the masked session id. Any
// failure raises ERestLoginRefused.
void ImportLogIn(TRestConnection& rest);
// The totals request ("init.xml"), then every part.
bool RestGetProductsInit(const TProductImportProfile& profile = {});
// Reads totalRecords of the download folder's fileName and imports ceil(total / 100) parts. A
// total above MaxOfferProducts is an error, not a plan.
bool ReadTotalRecords(const QString& fileName, const TProductImportProfile& profile = {});
// The parts in order. A part that holds no product is logged as damaged and the next one is
// requested; EmptyPartsInARowLimit of them in a row end the import with an error. A part whose
// path or file is longer than it can be is left out with an ERROR line, counts as holding no
// product, and makes the result false.
bool RestGetProductParts(int parts, int recordsPerPart, const TProductImportProfile& profile = {});
// Downloads the part into i + ".xml" and imports it; an error of the file is logged and the run
// goes on with the next part, but products lost with the ERP connection end the run
// (DbSynTools::EConnectionLost). False when the file held no product element.
bool DownloadProductPart(const QString& path, int i, const TProductImportProfile& profile = {});
// Reads one part file of the download folder product by product and writes its products; false
// when the walk of its products ended with an error (logged). With the service's texts that
// error is raised instead, after what was written is committed. productsInFile, when given, gets
// the number of product elements the file holds, also when the file is refused.
bool ImportProductFile(const QString& name, const TProductImportProfile& profile = {},
                       qint64* productsInFile = nullptr);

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
