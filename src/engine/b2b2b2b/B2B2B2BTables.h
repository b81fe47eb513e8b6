// The tables of B2B-2-B2B as copier descriptions, and the table routines that run them: units,
// dictionaries and stock cards (with the full mode's deletion of surplus cards), stocks, prices,
// texts, photos and the product groups.
#pragma once

#include "engine/base/SyncMode.h"
#include "engine/copy/TableCopier.h"

#include <QString>

namespace B2B2B2BTables {

using TableCopier::TTableCopier;
using TableCopier::TTableCopy;

// Descriptions, one per copied table.
TTableCopy BaseUnits();
TTableCopy CountriesCurrencies();
TTableCopy OutputTaxGroups();
TTableCopy InputTaxGroups();
TTableCopy B2BUnits();
TTableCopy B2BAltUnits();
TTableCopy AltUnits();
TTableCopy CardAltUnits();
TTableCopy StockCards();
TTableCopy Stocks();
TTableCopy InitialPriceLevels();
TTableCopy SalePrices();
TTableCopy B2BTexts();
TTableCopy PhotoGallery();
// group "0" to "5"; anything else is refused
TTableCopy ProductGroups(const QString& group);
TableCopier::TSurplusDelete SurplusStockCards();

// Routines. Mode-aware ones copy only what the target lacks in smB2B2B2BAddMissing.
void SyncBaseUnits(TTableCopier& c);
void SyncCountriesCurrencies(TTableCopier& c);
void SyncTaxGroups(TTableCopier& c);
void SyncB2BUnits(TTableCopier& c);
void SyncB2BAltUnits(TTableCopier& c);
void SyncAltUnits(TTableCopier& c);
void SyncCardAltUnits(TTableCopier& c, TSyncMode mode);
// the dictionaries, the cards, and in smB2B2B2BFull the deletion of surplus cards
void SyncStockCards(TTableCopier& c, TSyncMode mode);
// target cards whose INDEKS the source keys lack are deleted
void SetEqualPostData(TTableCopier& c, const DbSynTools::TLocalTable& sourceKeys);
void SyncStocks(TTableCopier& c, TSyncMode mode);
void SyncInitialPriceLevels(TTableCopier& c);
void SyncSalePrices(TTableCopier& c, TSyncMode mode);
void SyncB2BText(TTableCopier& c, TSyncMode mode);
void SyncPhotoGallery(TTableCopier& c, TSyncMode mode);
void SyncProductGroups(TTableCopier& c, const QString& group);

} // namespace B2B2B2BTables
