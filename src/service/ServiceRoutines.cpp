#include "service/ServiceRoutines.h"

#include "engine/b2b2b2b/B2B2B2BSync.h"
#include "engine/b2b2erp/B2B2ErpImport.h"
#include "engine/run/EngineRoutines.h"
#include "engine/run/Scheduler.h"
#include "service/ServiceB2B2B2BCopy.h"

TProductImportProfile ServiceProductImportProfile()
{
    TProductImportProfile p;
    p.CommitEachStatement = true;
    p.OnePictureRow = true;
    p.WriteWithoutPicture = true;
    p.PhotoWithStockCard = false;
    p.DescriptionErrorEndsFile = true;
    p.ServiceTexts = true;
    return p;
}

TDocumentCopyProfile ServiceDocumentCopyProfile()
{
    TDocumentCopyProfile p;
    p.Counted = false;
    p.PrepareB2BTable = false;
    p.BatchSize = 1;
    p.ProgressLines = false;
    p.PerFormat = true;
    return p;
}

TInitialPricesProfile ServiceInitialPricesProfile()
{
    TInitialPricesProfile p;
    p.EngineLines = false;
    return p;
}

void InstallServiceRoutines()
{
    InstallEngineRoutines();
    TSyncRoutines& r = SyncRoutines();
    r.RunB2B2ErpImport = [] { return RunB2B2ErpImport(ServiceProductImportProfile()); };
    r.SyncInitialSalePrices = [](int kind) { SyncInitialSalePrices(kind, ServiceInitialPricesProfile()); };
    r.SyncDocumentImages = [] { SyncDocumentImages(ServiceDocumentCopyProfile()); };
    // the service reads BB_FULL itself: the mode does not apply
    r.RunB2B2B2BSync = [](TSyncMode) { RunServiceB2B2B2BSync(); };
}
