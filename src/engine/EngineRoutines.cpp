/*
 * Fills the shared SyncRoutines() table with the functions a run dispatches to. The engine set
 * binds each entry to the plain routine. The service set first installs the engine's entries, then
 * overrides four of them with calls that carry the service's profiles.
 */
#include "engine/EngineRoutines.h"

#include "engine/B2B2B2BSync.h"
#include "engine/B2B2ErpImport.h"
#include "engine/DocumentImages.h"
#include "engine/InitialSalePrices.h"
#include "engine/ServiceB2B2B2BCopy.h"
#include "engine/UnitMaps.h"
#include "engine/Scheduler.h"

void InstallEngineRoutines()
{
    TSyncRoutines& r = SyncRoutines();
    r.LoadUnitMaps = LoadUnitMaps;
    r.RunB2B2ErpImport = [] { return RunB2B2ErpImport(); };
    r.SyncInitialSalePrices = [](int kind) { SyncInitialSalePrices(kind); };
    r.SyncDocumentImages = [] { SyncDocumentImages(); };
    r.RunB2B2B2BSync = [](TSyncMode mode) { RunB2B2B2BSync(mode); };
}

void InstallServiceRoutines()
{
    // Installing the engine set first leaves LoadUnitMaps bound, since the service overrides only
    // the other four entries.
    InstallEngineRoutines();
    TSyncRoutines& r = SyncRoutines();
    r.RunB2B2ErpImport = [] { return RunB2B2ErpImport(ServiceProductImportProfile()); };
    r.SyncInitialSalePrices = [](int kind) { SyncInitialSalePrices(kind, ServiceInitialPricesProfile()); };
    r.SyncDocumentImages = [] { SyncDocumentImages(ServiceDocumentCopyProfile()); };
    // the service reads BB_FULL itself: the mode does not apply
    r.RunB2B2B2BSync = [](TSyncMode) { RunServiceB2B2B2BSync(); };
}
