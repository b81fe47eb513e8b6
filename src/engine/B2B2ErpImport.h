// The B2B-2-ERP direction: log in to the platform's REST service, learn the size of the offer,
// fetch it in part files of 100 products and write every product into the ERP database.
#pragma once

#include <QString>

// The whole import with its own REST connection, freed in every case. Errors of the login, of
// the totals and of a product request end it and reach the caller.
bool RunB2B2ErpImport();
// The totals request ("init.xml"), then every part.
bool RestGetProductsInit();
// Reads totalRecords of the download folder's fileName and imports ceil(total / 100) parts.
bool ReadTotalRecords(const QString& fileName);
bool RestGetProductParts(int parts, int recordsPerPart);
// Downloads the part into i + ".xml" and imports it; an error of the file is logged and the run
// goes on with the next part.
bool DownloadProductPart(const QString& path, int i);
// Reads one part file of the download folder and writes its products; false when the walk of
// its products ended with an error (logged).
bool ImportProductFile(const QString& name);

// How many times a product file is fetched before the import gives up, and the pause between.
constexpr int ProductFileAttempts = 10;
constexpr int ProductFileRetryPauseMs = 2000;
