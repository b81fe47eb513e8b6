/*
 * Runs B2B-2-B2B by building a copier over the source and target databases, checking the mode and
 * copying each table group in a fixed order. Each group is gated by its own option, except the B2B
 * texts, which run on every call. Cards come before stocks and prices, and the six product groups
 * come last.
 */
#include "engine/b2b2b2b/B2B2B2BSync.h"

#include "common/SettingsXml.h"
#include "engine/b2b2b2b/B2B2B2BTables.h"

#include <stdexcept>

void RunB2B2B2BSync(TSyncMode mode)
{
    TableCopier::TTableCopier copier(SrcDatabase(), DestDatabase());
    RunB2B2B2BSync(mode, copier);
}

void RunB2B2B2BSync(TSyncMode mode, TableCopier::TTableCopier& copier)
{
    using namespace B2B2B2BTables;
    // The mode is checked before anything is copied, so a refused mode leaves the target
    // untouched.
    if (mode != smB2B2B2BAddMissing && mode != smB2B2B2BAddUpdate && mode != smB2B2B2BFull)
        throw std::invalid_argument("RunB2B2B2BSync: not a B2B-2-B2B mode");
    // each switch read when its step is reached: a console may change it while the run goes on
    if (SynOptionOn(SynOption::BbKm)) {
        SyncBaseUnits(copier);
        SyncStockCards(copier, mode);
    }
    if (SynOptionOn(SynOption::BbSm))
        SyncStocks(copier, mode);
    if (SynOptionOn(SynOption::BbCeny)) {
        SyncInitialPriceLevels(copier);
        SyncSalePrices(copier, mode);
    }
    // No option guards this step; it runs whatever the switches say.
    SyncB2BText(copier, mode);
    if (SynOptionOn(SynOption::BbFoto))
        SyncPhotoGallery(copier, mode);
    if (SynOptionOn(SynOption::BbGrupy))
        for (const char* group : {"0", "1", "2", "3", "4", "5"})
            SyncProductGroups(copier, QString::fromLatin1(group));
}
