/*
 * Builds a TSyncRoutines table whose slots forward to the engine's unit-map loading, B2B-2-ERP
 * import, initial sale prices, document images and B2B-2-B2B sync; only the import's result is
 * passed back, the other lambdas return nothing.
 */
#include "apps/EngineRoutines.h"

#include "engine/b2b2b2b/B2B2B2BSync.h"
#include "engine/b2b2erp/B2B2ErpImport.h"
#include "engine/b2b2erp/InitialSalePrices.h"
#include "engine/b2b2erp/UnitMaps.h"
#include "engine/erp2b2b/DocumentImages.h"

TSyncRoutines EngineRoutines()
{
    TSyncRoutines r;
    r.LoadUnitMaps = LoadUnitMaps;
    r.RunB2B2ErpImport = [] { return RunB2B2ErpImport(); };
    r.SyncInitialSalePrices = [](int kind) { SyncInitialSalePrices(kind); };
    r.SyncDocumentImages = [] { SyncDocumentImages(); };
    r.RunB2B2B2BSync = [](TSyncMode mode) { RunB2B2B2BSync(mode); };
    return r;
}
