// Stock cards without a sale price of their own price number get the ERP's template of initial
// sale prices (POCZATKOWE_CENY_SPRZEDAZY) with zero amounts.
#pragma once

// kind 0: complete the stock cards; the only kind there is.
void SyncInitialSalePrices(int kind);
