/*
 * Builds the profiles the service hands to the engine's product import, document copy and initial
 * prices routines: each starts as a default profile, with the service's settings written over it.
 */
#include "service/ServiceRoutines.h"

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
