// The service's own variants of the three directions: the engine's machinery with the
// service's policy.
#pragma once

#include "engine/b2b2erp/InitialSalePrices.h"
#include "engine/b2b2erp/Product.h"
#include "engine/erp2b2b/DocumentImages.h"

TProductImportProfile ServiceProductImportProfile();
// no count, the B2B table left as it is, each document committed alone, per format
TDocumentCopyProfile ServiceDocumentCopyProfile();
TInitialPricesProfile ServiceInitialPricesProfile();
