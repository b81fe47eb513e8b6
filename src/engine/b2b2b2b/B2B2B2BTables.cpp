/*
 * Describes every B2B-2-B2B table as a TTableCopy value and hands it to a TTableCopier. Each
 * description holds the table, source query, keys, lookup columns, log texts and the outcome of
 * each failure point. The builders return a fresh value on each call. The Sync routines pair that
 * value with the row filter derived from the mode. SyncStockCards chains the dictionaries and unit
 * tables ahead of the cards and, in the full mode, collects the source keys so that surplus target
 * cards can be deleted afterwards. Where a count filter is set, it repeats the WHERE of the source
 * query, so the count and the copied rows cover the same set.
 */
#include "engine/b2b2b2b/B2B2B2BTables.h"

#include <stdexcept>

namespace B2B2B2BTables {

using TableCopier::Separator;
using TableCopier::TClosingNumber;
using TableCopier::TOutcome;
using TableCopier::TRowFilter;

namespace {

// Only smB2B2B2BAddMissing narrows a copy to rows the target lacks. smB2B2B2BAddUpdate and
// smB2B2B2BFull both pass every row, so here those two differ only in the full mode's deletion of
// surplus cards.
TRowFilter filterOf(TSyncMode mode)
{
    return mode == smB2B2B2BAddMissing ? TRowFilter::MissingOnly : TRowFilter::Every;
}

// The dictionaries that end only their own routine, whatever fails.
void countedThroughout(TTableCopy& d)
{
    // Sets all four failure points (count, open, fetch and walk) to the same outcome; used by the
    // three alternative-unit descriptions.
    d.OnCount = d.OnOpen = d.OnFetch = d.OnWalk = TOutcome::RoutineCounted;
}

// Shared by the stock cards, the B2B texts and the surplus-card key query. The rows counted,
// copied and compared for deletion therefore all exclude an empty or NULL INDEKS.
const QString kCardFilter = QStringLiteral("WHERE (INDEKS <> '') AND (INDEKS IS NOT NULL)");
// Used for both the count and the source query of the sale prices.
const QString kPriceFilter = QStringLiteral("WHERE (KARTOTEKA <> '') AND (KARTOTEKA IS NOT NULL)");

} // namespace

// Whole-table copy keyed by KLUCZ, with a trigger name and a progress text; batch size and
// outcomes stay at the description's defaults.
TTableCopy BaseUnits()
{
    TTableCopy d;
    d.Table = QStringLiteral("JEDNOSTKI_MIAR");
    d.OpeningLines = {QStringLiteral("Synchronizacji jednostek miar podstawowych"), Separator()};
    d.Source = QStringLiteral("SELECT * FROM JEDNOSTKI_MIAR");
    d.StartLines = {QStringLiteral("Rozpoczęto proces synchronizacji jednostek miar podstawowych"), Separator()};
    d.Trigger = QStringLiteral("JEDNOSTKI_MIAR_TRIG");
    d.Keys = {QStringLiteral("KLUCZ")};
    d.ProgressText = QStringLiteral("Zaktualizowano : ");
    d.ClosingLines = {QStringLiteral("Zakończono proces synchronizacji jednostek miar podstawowych ..."),
                      QStringLiteral("Przetworzono %1 pozycji"), Separator()};
    return d;
}

TTableCopy CountriesCurrencies()
{
    TTableCopy d;
    d.Table = QStringLiteral("KRAJE_I_WALUTY");
    d.OpeningLines = {QStringLiteral("Synchronizacja danych o krajach i walutach"), Separator()};
    d.Source = QStringLiteral("SELECT * FROM KRAJE_I_WALUTY");
    d.StartLines = {QStringLiteral("Rozpoczęto proces synchronizacji danych o krajach i walutach"), Separator()};
    d.Trigger = QStringLiteral("KRAJE_I_WALUTY_TRIG");
    d.Keys = {QStringLiteral("KLUCZ")};
    // Set to zero, as for the other small dictionaries (both tax groups and the initial price
    // levels); every other description keeps the default.
    d.BatchSize = 0;
    d.ClosingLines = {QStringLiteral("Zakończono proces synchronizacji danych o krajach i walutach ..."),
                      QStringLiteral("Przetworzono %1 pozycji"), Separator()};
    // A fetch failure here is RoutineLogged. The card-sized tables set their walk to
    // RoutineCounted instead.
    d.OnFetch = TOutcome::RoutineLogged;
    return d;
}

TTableCopy OutputTaxGroups()
{
    TTableCopy d;
    d.Table = QStringLiteral("GRUPY_PODATKU_NALEZNEGO");
    d.OpeningLines = {QStringLiteral("Synchronizacja grup podatku należnego i naliczonego"), Separator()};
    d.Source = QStringLiteral("SELECT * FROM GRUPY_PODATKU_NALEZNEGO");
    d.StartLines = {QStringLiteral("Rozpoczęto proces synchronizacji podatku należnego ...")};
    d.Keys = {QStringLiteral("KLUCZ")};
    d.BatchSize = 0;
    d.ClosingLines = {QStringLiteral("Zakończono proces synchronizacji podatku należnego ..."),
                      QStringLiteral("Przetworzono %1 pozycji"), Separator()};
    d.OnFetch = TOutcome::RoutineLogged;
    return d;
}

// Has no opening lines of its own; SyncTaxGroups runs it straight after OutputTaxGroups, whose
// opening lines name both kinds of tax group.
TTableCopy InputTaxGroups()
{
    TTableCopy d;
    d.Table = QStringLiteral("GRUPY_PODATKU_NALICZONEGO");
    d.Source = QStringLiteral("SELECT * FROM GRUPY_PODATKU_NALICZONEGO");
    d.StartLines = {QStringLiteral("Rozpoczęto proces synchronizacji podatku naliczonego ..."), Separator()};
    d.Keys = {QStringLiteral("KLUCZ")};
    d.BatchSize = 0;
    d.ClosingLines = {QStringLiteral("Zakończono proces synchronizacji podatku naliczonego ..."),
                      QStringLiteral("Przetworzono %1 pozycji"), Separator()};
    d.OnFetch = TOutcome::RoutineLogged;
    return d;
}

// Keyed by JM and JEZYK, so a unit has one row per language; rows arrive ordered by JM.
TTableCopy B2BUnits()
{
    TTableCopy d;
    d.Table = QStringLiteral("B2B_JM");
    // the texts of the base units, as the platform has always logged them
    d.OpeningLines = {QStringLiteral("Synchronizacji jednostek miar podstawowych"), Separator()};
    d.Counted = true;
    d.Source = QStringLiteral("SELECT *\nFROM B2B_JM\nORDER BY JM");
    d.StartLines = {QStringLiteral("Rozpoczęto proces synchronizacji jednostek miar podstawowych"), Separator()};
    d.Keys = {QStringLiteral("JM"), QStringLiteral("JEZYK")};
    d.ClosingLines = {QStringLiteral("Zakończono proces synchronizacji jednostek miar podstawowych ..."),
                      QStringLiteral("Przetworzono %1 pozycji"), Separator()};
    // Open and fetch failures are silent here, while count and walk keep the default outcomes.
    d.OnOpen = d.OnFetch = TOutcome::RoutineSilent;
    return d;
}

TTableCopy B2BAltUnits()
{
    TTableCopy d;
    d.Table = QStringLiteral("B2B_JM_ALTER");
    d.OpeningLines = {QStringLiteral("Synchronizacja jednostek B2B - miar alternatywnych"), Separator()};
    d.Counted = true;
    d.Source = QStringLiteral("SELECT *\nFROM B2B_JM_ALTER\nORDER BY JM");
    d.StartLines = {QStringLiteral("Rozpoczęto proces synchronizacji jednostek B2B - miar alternatywnych"),
                    Separator()};
    d.Keys = {QStringLiteral("JM"), QStringLiteral("JEZYK")};
    d.ClosingLines = {QStringLiteral("Zakończono proces synchronizacji jednostek B2B - miar alternatywnych ..."),
                      QStringLiteral("Przetworzono %1 pozycji"), Separator()};
    // Total is chosen as the closing number, as in the other two alternative-unit tables.
    d.ClosingNumber = TClosingNumber::Total;
    countedThroughout(d);
    return d;
}

TTableCopy AltUnits()
{
    TTableCopy d;
    d.Table = QStringLiteral("JEDNOSTKI_ALTERNATYWNE");
    d.OpeningLines = {QStringLiteral("Synchronizacja jednostek miar alternatywnych"), Separator()};
    d.Counted = true;
    d.Source = QStringLiteral("SELECT *\nFROM JEDNOSTKI_ALTERNATYWNE\nORDER BY KLUCZ");
    d.StartLines = {QStringLiteral("Rozpoczęto proces synchronizacji jednostek miar alternatywnych"), Separator()};
    d.Trigger = QStringLiteral("JEDNOSTKI_ALTERNATYWNE_TRIG");
    d.Keys = {QStringLiteral("KLUCZ"), QStringLiteral("SYMBOL")};
    d.ClosingLines = {QStringLiteral("Zakończono proces synchronizacji jednostek miar alternatywnych ..."),
                      QStringLiteral("Przetworzono %1 pozycji"), Separator()};
    d.ClosingNumber = TClosingNumber::Total;
    countedThroughout(d);
    return d;
}

// Alternative units per stock card, keyed by card and unit symbol. Only rows with a non-empty
// INDEKS are counted and copied.
TTableCopy CardAltUnits()
{
    TTableCopy d;
    d.Table = QStringLiteral("JEDNOSTKI_ALTER_KARTOTEKI");
    d.OpeningLines = {QStringLiteral("Synchronizacja jednostek miar alternatywnych kartotek"), Separator()};
    d.Counted = true;
    d.CountFilter = QStringLiteral("WHERE INDEKS <> ''");
    d.Source = QStringLiteral("SELECT *\nFROM JEDNOSTKI_ALTER_KARTOTEKI\nWHERE INDEKS <> ''\nORDER BY INDEKS");
    d.StartLines = {QStringLiteral("Rozpoczęto proces synchronizacji jednostek miar alternatywnych kartotek"),
                    Separator()};
    d.Keys = {QStringLiteral("INDEKS"), QStringLiteral("SYMBOL")};
    // the target numbers its own rows
    d.Excluded = {QStringLiteral("KLUCZ")};
    d.Goal = DbSynTools::gtAltUnits;
    // The lookup matches the keys, so a target row is found by card and symbol together.
    d.Lookup = {QStringLiteral("INDEKS"), QStringLiteral("SYMBOL")};
    // the source brings a card's units together, not the rows of one symbol
    d.WholeBy = {QStringLiteral("INDEKS")};
    d.ClosingLines = {QStringLiteral("Zakończono proces synchronizacji jednostek miar alternatywnych kartotek..."),
                      QStringLiteral("Przetworzono %1 pozycji"), Separator()};
    d.ClosingNumber = TClosingNumber::Total;
    countedThroughout(d);
    return d;
}

// Stock cards keyed, looked up and ordered by INDEKS. EndCheck is set here as on sale prices,
// texts and photos; the walk failure counts against the routine.
TTableCopy StockCards()
{
    TTableCopy d;
    d.Table = QStringLiteral("KARTOTEKI_MAGAZYNOWE");
    d.OpeningLines = {QStringLiteral("Pobieranie danych o kartotekach magazynowych ...")};
    d.Counted = true;
    d.CountFilter = kCardFilter;
    d.Source =
        QStringLiteral("SELECT * FROM KARTOTEKI_MAGAZYNOWE\n") + kCardFilter + QStringLiteral("\nORDER BY INDEKS");
    d.Keys = {QStringLiteral("INDEKS")};
    d.Goal = DbSynTools::gtStockCards;
    d.Lookup = {QStringLiteral("INDEKS")};
    d.ExceptionText = QStringLiteral("Wyjątek podczas synchronizacji kartotek magazynowych (");
    d.EndCheck = true;
    d.ClosingLines = {QStringLiteral("Przetworzono : %1 pozycji")};
    d.OnWalk = TOutcome::RoutineCounted;
    return d;
}

// Describes the full mode's deletion. Target keys are read under the same card filter as the copy,
// so a card with an empty or NULL INDEKS is never a deletion candidate. The DELETE binds one
// INDEKS per removed card.
TableCopier::TSurplusDelete SurplusStockCards()
{
    TableCopier::TSurplusDelete d;
    d.Table = QStringLiteral("KARTOTEKI_MAGAZYNOWE");
    d.KeyColumn = QStringLiteral("INDEKS");
    d.TargetKeys = QStringLiteral("SELECT INDEKS\nFROM KARTOTEKI_MAGAZYNOWE\n") + kCardFilter;
    d.Delete = QStringLiteral("DELETE FROM KARTOTEKI_MAGAZYNOWE\nWHERE INDEKS =:INDEKS");
    d.ProgressText = QStringLiteral("Usunięto : ");
    d.ExceptionText = QStringLiteral("Wyjątek podczas synchronizacji kartotek magazynowych (");
    return d;
}

// Stock levels per product (TOWAR) and store (MAGAZYN); rows with an empty TOWAR are neither
// counted nor copied.
TTableCopy Stocks()
{
    TTableCopy d;
    d.Table = QStringLiteral("STAN_MAGAZYNOW");
    d.OpeningLines = {QStringLiteral("Synchronizacja stanu magazynów")};
    d.Counted = true;
    d.CountFilter = QStringLiteral("WHERE TOWAR <> ''");
    d.Source = QStringLiteral("SELECT  * FROM STAN_MAGAZYNOW\nWHERE TOWAR <> ''\nORDER BY TOWAR");
    d.StartLines = {QStringLiteral("Rozpoczęto proces synchronizacji stanu magazynu ..."), Separator()};
    d.Keys = {QStringLiteral("TOWAR"), QStringLiteral("MAGAZYN")};
    // a product the target stocks anywhere is left alone in the add-only mode
    d.Goal = DbSynTools::gtStocks;
    // Looked up by TOWAR alone, narrower than the two-column key.
    d.Lookup = {QStringLiteral("TOWAR")};
    d.ClosingLines = {QStringLiteral("Zakończono proces synchronizacji stanu magazynu ..."),
                      QStringLiteral("Przetworzono %1 pozycji"), Separator()};
    d.OnFetch = TOutcome::RoutineLogged;
    return d;
}

// Initial sale price levels keyed by LP alone, copied whole with a zero batch size.
TTableCopy InitialPriceLevels()
{
    TTableCopy d;
    d.Table = QStringLiteral("POCZATKOWE_CENY_SPRZEDAZY");
    d.OpeningLines = {QStringLiteral("Synchronizacja początkowych cen sprzedaży")};
    d.Source = QStringLiteral("SELECT * FROM POCZATKOWE_CENY_SPRZEDAZY");
    d.StartLines = {QStringLiteral("Rozpoczęto proces synchronizacji początkowych cen sprzedaży ..."), Separator()};
    d.Keys = {QStringLiteral("LP")};
    d.BatchSize = 0;
    d.ClosingLines = {QStringLiteral("Zakończono proces synchronizacji początkowych cen sprzedaży ..."),
                      QStringLiteral("Przetworzono %1 pozycji"), Separator()};
    d.OnFetch = TOutcome::RoutineLogged;
    return d;
}

// Prices per card (KARTOTEKA) and price number (LP). The ORDER BY follows the key, so a card's
// prices arrive together.
TTableCopy SalePrices()
{
    TTableCopy d;
    d.Table = QStringLiteral("CENY_SPRZEDAZY");
    d.OpeningLines = {QStringLiteral("Pobieranie danych o cenach sprzedaży ...")};
    d.Counted = true;
    d.CountFilter = kPriceFilter;
    d.Source =
        QStringLiteral("SELECT * FROM CENY_SPRZEDAZY\n") + kPriceFilter + QStringLiteral("\nORDER BY KARTOTEKA, LP");
    d.Keys = {QStringLiteral("KARTOTEKA"), QStringLiteral("LP")};
    d.Goal = DbSynTools::gtSalePrices;
    d.Lookup = {QStringLiteral("KARTOTEKA"), QStringLiteral("LP")};
    d.ExceptionText = QStringLiteral("Wyjątek podczas synchronizacji pozycji (");
    d.EndCheck = true;
    d.ClosingLines = {QStringLiteral("Przetworzono : %1 pozycji")};
    d.OnWalk = TOutcome::RoutineCounted;
    return d;
}

// Texts per card and language (JEZYK), under the shared card filter and ordered the same way as
// the key.
TTableCopy B2BTexts()
{
    TTableCopy d;
    d.Table = QStringLiteral("B2B_TEXT");
    d.OpeningLines = {QStringLiteral("Pobieranie danych o opisach oferty B2B/B2C ...")};
    d.Counted = true;
    d.CountFilter = kCardFilter;
    d.Source = QStringLiteral("SELECT * FROM B2B_TEXT\n") + kCardFilter + QStringLiteral("\nORDER BY INDEKS, JEZYK");
    d.Keys = {QStringLiteral("INDEKS"), QStringLiteral("JEZYK")};
    d.Goal = DbSynTools::gtTexts;
    d.Lookup = {QStringLiteral("INDEKS"), QStringLiteral("JEZYK")};
    d.ExceptionText = QStringLiteral("Wyjątek podczas synchronizacji pozycji (");
    d.EndCheck = true;
    d.ClosingLines = {QStringLiteral("Przetworzono : %1 pozycji")};
    d.OnWalk = TOutcome::RoutineCounted;
    return d;
}

// Photos per card and position LP; a row with a NULL FOTO is neither counted nor copied.
TTableCopy PhotoGallery()
{
    TTableCopy d;
    d.Table = QStringLiteral("B2B_FOTO");
    d.OpeningLines = {QStringLiteral("Synchronizacja galerii fotografii")};
    d.Counted = true;
    d.CountFilter = QStringLiteral("WHERE FOTO IS NOT NULL");
    d.Source = QStringLiteral("SELECT * FROM B2B_FOTO\nWHERE FOTO IS NOT NULL\nOrder by INDEKS,LP");
    d.Keys = {QStringLiteral("INDEKS"), QStringLiteral("LP")};
    d.Goal = DbSynTools::gtPhotos;
    d.Lookup = {QStringLiteral("INDEKS"), QStringLiteral("LP")};
    d.ExceptionText = QStringLiteral("Wyjątek podczas synchronizacji danych (");
    d.EndCheck = true;
    d.ClosingLines = {QStringLiteral("Przetworzono : %1 pozycji")};
    // Both fetch and walk failures count against the routine here.
    d.OnFetch = d.OnWalk = TOutcome::RoutineCounted;
    return d;
}

TTableCopy ProductGroups(const QString& group)
{
    // The fixed list keeps the table name built below to one of six tables, whatever string a
    // caller passes.
    static const QStringList groups = {"0", "1", "2", "3", "4", "5"};
    if (!groups.contains(group))
        throw std::invalid_argument(QStringLiteral("Nieznana grupa towarowa %1").arg(group).toStdString());
    // The digit is appended after the zero: group "3" gives B2B_GRUPAT03, and "0" to "5" give
    // B2B_GRUPAT00 to B2B_GRUPAT05.
    const QString table = QStringLiteral("B2B_GRUPAT0") + group;
    TTableCopy d;
    d.Table = table;
    d.OpeningLines = {QStringLiteral("Synchronizacja ") + table};
    d.Source = QStringLiteral("SELECT * FROM ") + table;
    // No count, filter, order or trigger: each group table is copied whole under a three-column
    // key.
    d.Keys = {QStringLiteral("GRUPA"), QStringLiteral("JEZYK"), QStringLiteral("ID_GRUPA")};
    d.ExceptionText = QStringLiteral("Wyjątek podczas synchronizacji danych (");
    d.ClosingLines = {QStringLiteral("Przetworzono : %1 pozycji")};
    return d;
}

void SyncBaseUnits(TTableCopier& c)
{
    c.Copy(BaseUnits());
}

void SyncCountriesCurrencies(TTableCopier& c)
{
    c.Copy(CountriesCurrencies());
}

void SyncTaxGroups(TTableCopier& c)
{
    // Runs after the output groups, whose opening lines introduce both copies.
    c.Copy(OutputTaxGroups());
    c.Copy(InputTaxGroups());
}

void SyncB2BUnits(TTableCopier& c)
{
    c.Copy(B2BUnits());
}

void SyncB2BAltUnits(TTableCopier& c)
{
    c.Copy(B2BAltUnits());
}

void SyncAltUnits(TTableCopier& c)
{
    c.Copy(AltUnits());
}

// In smB2B2B2BAddMissing only the card units the target lacks are copied.
void SyncCardAltUnits(TTableCopier& c, TSyncMode mode)
{
    c.Copy(CardAltUnits(), filterOf(mode));
}

// The dictionaries and unit tables are copied first, each with every row. Only the card
// alternative units and the cards themselves take the mode's filter.
void SyncStockCards(TTableCopier& c, TSyncMode mode)
{
    SyncCountriesCurrencies(c);
    SyncTaxGroups(c);
    SyncB2BUnits(c);
    SyncB2BAltUnits(c);
    SyncAltUnits(c);
    SyncCardAltUnits(c, mode);
    // Filled by the card copy with the source's keys, and only in the full mode.
    DbSynTools::TLocalTable sourceKeys;
    const bool full = mode == smB2B2B2BFull;
    // The other modes pass no key table, so nothing is collected and no deletion follows.
    const TableCopier::TCopyResult r = c.Copy(StockCards(), filterOf(mode), full ? &sourceKeys : nullptr);
    // only a source read to its end tells which target cards it lacks
    if (full && r.SourceRead)
        SetEqualPostData(c, sourceKeys);
}

// Hands the collected source keys and the surplus-card description to the copier's deletion.
void SetEqualPostData(TTableCopier& c, const DbSynTools::TLocalTable& sourceKeys)
{
    c.DeleteSurplus(SurplusStockCards(), sourceKeys);
}

void SyncStocks(TTableCopier& c, TSyncMode mode)
{
    c.Copy(Stocks(), filterOf(mode));
}

void SyncInitialPriceLevels(TTableCopier& c)
{
    c.Copy(InitialPriceLevels());
}

// Mode-aware like the cards: the add-only mode copies only prices the target lacks.
void SyncSalePrices(TTableCopier& c, TSyncMode mode)
{
    c.Copy(SalePrices(), filterOf(mode));
}

void SyncB2BText(TTableCopier& c, TSyncMode mode)
{
    c.Copy(B2BTexts(), filterOf(mode));
}

void SyncPhotoGallery(TTableCopier& c, TSyncMode mode)
{
    c.Copy(PhotoGallery(), filterOf(mode));
}

// An unknown group throws from ProductGroups before the copier is reached.
void SyncProductGroups(TTableCopier& c, const QString& group)
{
    c.Copy(ProductGroups(group));
}

} // namespace B2B2B2BTables
