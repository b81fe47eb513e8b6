// The B2B-2-ERP direction: log in to the platform's REST service, learn the size of the offer,
// fetch it in part files of 100 products and write every product into the ERP database.
#pragma once

#include "engine/Product.h"

#include <QString>

// The whole import with its own REST connection, freed in every case. Errors of the login, of
// the totals and of a product request end it and reach the caller. The profile says how the
// products are written (the service's: ServiceProductImportProfile()).
bool RunB2B2ErpImport(const TProductImportProfile& profile = {});
// The totals request ("init.xml"), then every part.
bool RestGetProductsInit(const TProductImportProfile& profile = {});
// Reads totalRecords of the download folder's fileName and imports ceil(total / 100) parts.
bool ReadTotalRecords(const QString& fileName, const TProductImportProfile& profile = {});
bool RestGetProductParts(int parts, int recordsPerPart, const TProductImportProfile& profile = {});
// Downloads the part into i + ".xml" and imports it; an error of the file is logged and the run
// goes on with the next part.
bool DownloadProductPart(const QString& path, int i, const TProductImportProfile& profile = {});
// Reads one part file of the download folder and writes its products; false when the walk of
// its products ended with an error (logged). With the service's texts that error is raised
// instead, after what was written is committed.
bool ImportProductFile(const QString& name, const TProductImportProfile& profile = {});

// How many times a product file is fetched before the import gives up, and the pause between.
constexpr int ProductFileAttempts = 10;
constexpr int ProductFileRetryPauseMs = 2000;
