// Stock cards without a sale price of their own price number get the ERP's template of initial
// sale prices (POCZATKOWE_CENY_SPRZEDAZY) with zero amounts.
#pragma once

// How the step reports itself; the synchronisation program's is the default.
struct TInitialPricesProfile {
    // The opening lines, the card list's load lines and the "Wyjątek" lines with a reconnect of a
    // lost connection. Off: the service's one opening line, and a failure of a card or row is an
    // ERROR line with no reconnect.
    bool EngineLines = true;
};

// kind 0: complete the stock cards; the only kind there is.
void SyncInitialSalePrices(int kind, const TInitialPricesProfile& profile = {});
