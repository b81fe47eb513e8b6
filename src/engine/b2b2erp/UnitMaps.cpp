/*
 * Loads the ERP's unit and VAT mappings from JM_REST_PARSER into two process-wide maps and answers
 * unit lookups from them. LoadUnitMaps runs LoadVatMap first, then reads every unit row (TYP=0)
 * before resetting the unit map, then asks JEDNOSTKI_MIAR for each row's ERP key through
 * GetErpUnitKey. All queries run on ErpDatabase's default transaction. MapUnitName only scans what
 * the last load left in the map.
 */
#include "engine/b2b2erp/UnitMaps.h"

#include "common/LogActivity.h"
#include "common/SynError.h"
#include "engine/base/DatabaseActivity.h"

#include <stdexcept>

namespace {

// the map holds what fits the table's columns
QString Cut(const QString& text)
{
    // Stored values and looked-up names are both cut to 20 characters, so a 25-character platform
    // name matches an entry that shares its first 20 characters.
    return text.left(20);
}

} // namespace

TUnitMap& UnitMap()
{
    static TUnitMap m;
    return m;
}

TVatMap& VatMap()
{
    static TVatMap m;
    return m;
}

void LoadVatMap()
{
    TVatMap& vat = VatMap();
    // The reset clears an earlier load, so with only two VAT rows Values[2] stays empty.
    vat = TVatMap{};
    db::Query q(ErpDatabase().Transaction(), QStringLiteral("Select * from JM_REST_PARSER WHERE TYP=1 ORDER BY KLUCZ"));
    q.execute();
    std::size_t i = 0;
    bool any = false;
    while (q.next()) {
        any = true;
        // Rows past the third are still read, so one row or many still sets any.
        if (i >= vat.Values.size())
            continue; // only the first three rows have a meaning
        vat.Values[i] = Cut(q.text(QStringLiteral("JM_DURAZOVA")));
        LogMessage(vat.Values[i]);
        ++i;
    }
    if (!any) {
        LogMessage(QStringLiteral("Brak VAT do konwersji"));
        return;
    }
    LogMessage(QStringLiteral("Podatki VAT przygotowane do konwersji"));
}

void LoadUnitMaps()
{
    LoadVatMap();
    struct Row {
        QString erp, rest;
    };
    QList<Row> rows;
    {
        db::Query q(ErpDatabase().Transaction(),
                    QStringLiteral("Select * from JM_REST_PARSER WHERE TYP=0 ORDER BY KLUCZ"));
        q.execute();
        while (q.next())
            rows << Row{Cut(q.text(QStringLiteral("JM_DURAZOVA"))), Cut(q.text(QStringLiteral("JM_REST")))};
    }
    // a map of an earlier run of the same process must not outlive an emptied table
    TUnitMap& map = UnitMap();
    map = TUnitMap{};
    if (rows.isEmpty()) {
        LogMessage(QStringLiteral("Brak jednostek miary do konwersji"));
        return;
    }
    for (const Row& r : rows) {
        // Capacity is 101, so the 102nd row and every later one is logged and skipped rather than
        // raised.
        if (map.Count >= TUnitMap::Capacity) {
            LogMessage(QStringLiteral("Pominięto jednostkę miary %1: mapa mieści %2 pozycji")
                           .arg(r.rest)
                           .arg(TUnitMap::Capacity));
            continue;
        }
        TUnitMapEntry& e = map.Entries[map.Count];
        e.JM_DURAZOVA = r.erp;
        e.JM_REST = r.rest;
        // Count rises only after the key is found, so a missing ERP unit raises out of
        // LoadUnitMaps with the entries filled so far still counted.
        e.ErpKey = GetErpUnitKey(r.erp);
        ++map.Count;
    }
    LogMessage(QString::number(map.Count) + QStringLiteral(" jednostek miary przygotowanych do konwersji"));
}

QString GetErpUnitKey(const QString& code)
{
    db::Query q(ErpDatabase().Transaction(),
                QStringLiteral("Select * from JEDNOSTKI_MIAR WHERE OZNACZENIE_JEDNOSTKI=:OZNACZENIE_JEDNOSTKI"));
    q.setParam(QStringLiteral("OZNACZENIE_JEDNOSTKI"), code);
    q.execute();
    if (!q.next())
        throw ESynError(QStringLiteral("Brak ID dla ") + code);
    // Only the first matching row is used; its KLUCZ is read as a 64-bit number and written in
    // decimal.
    const QString key = QString::number(q.value(QStringLiteral("KLUCZ")).toLongLong());
    LogMessage(code + key);
    return key;
}

QString MapUnitName(const QString& name)
{
    const QString wanted = Cut(name);
    const TUnitMap& map = UnitMap();
    // With duplicate platform names the first entry loaded wins; a map that was never loaded gives
    // "0".
    for (std::size_t i = 0; i < map.Count; ++i)
        if (map.Entries[i].JM_REST == wanted)
            return map.Entries[i].ErpKey;
    return QStringLiteral("0");
}
