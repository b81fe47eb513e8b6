// The platform's unit names and the ERP's tax groups, as the mapping table JM_REST_PARSER of the
// ERP database tells them; loaded once before each B2B-2-ERP import.
#pragma once

#include <QString>

#include <array>
#include <cstddef>

struct TUnitMapEntry {
    QString JM_DURAZOVA; // the ERP unit code
    QString JM_REST;     // the platform's unit name
    QString ErpKey;      // KLUCZ of the ERP unit, decimal text
};

struct TUnitMap {
    static constexpr std::size_t Capacity = 101;
    std::array<TUnitMapEntry, Capacity> Entries;
    std::size_t Count = 0;
};

// VAT rows by position: sales in Poland, in the EU, outside it.
struct TVatMap {
    std::array<QString, 3> Values;
};

TUnitMap& UnitMap();
TVatMap& VatMap();

// Fills VatMap from the first three VAT rows (ordered by KLUCZ).
void LoadVatMap();
// LoadVatMap, then the unit rows with their ERP keys; "Brak ID dla " + code for an ERP unit the
// ERP lacks.
void LoadUnitMaps();
// KLUCZ of the ERP unit code in JEDNOSTKI_MIAR as text; raises "Brak ID dla " + code.
QString GetErpUnitKey(const QString& code);
// The ERP key of the first entry whose platform name equals name exactly; "0" when none.
QString MapUnitName(const QString& name);
