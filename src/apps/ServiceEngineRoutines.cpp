/*
 * Builds the scheduler's routine table for the service: it starts from EngineRoutines() and
 * replaces four entries with lambdas that bind the service's own profiles, so every other routine
 * stays the engine's.
 */
#include "apps/ServiceEngineRoutines.h"

#include "apps/EngineRoutines.h"
#include "engine/b2b2b2b/B2B2B2BSync.h"
#include "engine/b2b2erp/B2B2ErpImport.h"
#include "service/ServiceB2B2B2BCopy.h"
#include "service/ServiceRoutines.h"

TSyncRoutines ServiceEngineRoutines()
{
    TSyncRoutines r = EngineRoutines();
    r.RunB2B2ErpImport = [] { return RunB2B2ErpImport(ServiceProductImportProfile()); };
    r.SyncInitialSalePrices = [](int kind) { SyncInitialSalePrices(kind, ServiceInitialPricesProfile()); };
    r.SyncDocumentImages = [] { SyncDocumentImages(ServiceDocumentCopyProfile()); };
    // the service reads BB_FULL itself: the mode does not apply
    r.RunB2B2B2BSync = [](TSyncMode) { RunServiceB2B2B2BSync(); };
    return r;
}
