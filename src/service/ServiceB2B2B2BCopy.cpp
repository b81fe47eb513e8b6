/*
 * Builds copy descriptions for the service's B2B tables and drives them through a TTableCopier
 * from source to target. serviceTable gives each description a whole-table source and a batch of
 * one row, and cardRows narrows one to a single stock card's rows through a bound parameter.
 * RunServiceB2B2B2BSync checks each option as it reaches that step. The stock-card step copies the
 * dictionaries first, then walks the source indexes one by one. For each card it copies the card
 * with its prices, texts, text index and alternative units, or it deletes the card's target rows
 * when the card is absent there and full mode is off.
 */
#include "service/ServiceB2B2B2BCopy.h"

#include "common/Clock.h"
#include "common/DBFunctions.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/base/RunStop.h"
#include "engine/copy/HeldRows.h"

#include <stdexcept>

namespace {

bool fullOn()
{
    // The setting is read afresh on every call, so a changed setting is seen by the next step that
    // asks.
    return ServiceBbFullOn(GetSynServiceSettings(SynOption::BbFull));
}

QStringList split(const char* columns)
{
    // Names are not trimmed: a list such as "A, B" keeps the space, and an empty string yields one
    // empty name.
    return QString::fromLatin1(columns).split(QLatin1Char(','));
}

// One table of the service: a title, the whole source, a commit after every row.
TableCopier::TTableCopy serviceTable(const QString& table, const QString& title, const char* columns, const char* keys)
{
    TableCopier::TTableCopy d;
    d.Table = table;
    // An empty title, as InputTaxGroups and cardRows pass, leaves the description with no opening
    // lines.
    if (!title.isEmpty())
        d.OpeningLines = {title};
    d.Source = QStringLiteral("SELECT * FROM ") + SqlName(table);
    d.Columns = split(columns);
    d.Keys = split(keys);
    d.BatchSize = 1;
    d.ProgressText.clear();
    return d;
}

// The rows of one stock card, read by the card's column.
TableCopier::TTableCopy cardRows(const QString& table, const QString& column, const QString& index, const char* columns,
                                 const char* keys)
{
    TableCopier::TTableCopy d = serviceTable(table, QString(), columns, keys);
    // The table name goes in as given, unlike SqlName in serviceTable, while the index is bound
    // rather than spliced into the text, so quotes in an index stay data.
    d.Source = QStringLiteral("SELECT * FROM %1 WHERE %2=:indeks").arg(table, column.toLower());
    d.SourceParams.insert(QStringLiteral("indeks"), index);
    return d;
}

const char* const kCardColumns =
    "INDEKS,OPIS,PARAMS_BAR_CODE_1,PARAMS_BAR_CODE,KOD_PASKOWY,ETYKIETA,FOTO,NAZWA_1,NAZWA_2,"
    "GRUPA_TOWAROWA,SWW,KONTO_KOSZTOW,CZY_KOSZTY,JEDNOSTKA_MIARY,DOKLADNOSC,STAN_AKTUALNY,"
    "STAN_MINIMALNY,STAN_MAX,EAN,WALUTA_ZAKUPU,PODATEK_IMPORTOWY,CLO,OSTATNIA_CENA_ZAKUPU,"
    "DATA_OSTATNIEJ_SPRZEDAZY,DATA_WAZNOSCI,WAGA,STOSUNEK,OSTATNI_DOSTAWCA,GRUPA_PODATKOWA_ZAKUPU,"
    "CENA_EWIDENCYJNA,GRUPA_PODATKOWA_SPRZEDAZY,OBROT,PRZELICZANIE,CENA_SPRZEDAZY,CENNIK,RABAT,"
    "GRUPAT00,GRUPAT01,GRUPAT02,GRUPAT03,GRUPAT04,GRUPAT05,KLASA_PROWIZJI,RODZAJ_CENY_ZAKUPU,"
    "INDEX_SIECI,PRODUKT,DLUGOSC,WYSOKOSC,SZEROKOSC,OBJETOSC,WAGA_NETTO,WAGA_BRUTTO,LICZBA_OPAKOWAN,"
    "KONTROLA_OPAKOWAN,KRAJ_POCHODZENIA,KOD_PCN,STATUS_KARTOTEKI,JEDNOSTKA_LOK_MAG,REZERWACJA,"
    "PRZELICZANIE_JU,WG_JU,KONTEKST,JED_LOK,JM,DEFAULT_VAT_ZAKUP,DEFAULT_VAT_SPRZEDAZ,"
    "INDEX_DOSTAWCY,OBLICZ_TERMIN_WAZNOSCI,TERMIN_WAZNOSCI,KONTROLA_TERMIN_WAZNOSCI,"
    "ILE_JM_NA_ETYKIETE,SALDO_10_PLAN,SALDO_10_BIEZACY,SALDO_10_UBIEGLY,SALDO_01_PLAN,"
    "SALDO_01_BIEZACY,SALDO_01_UBIEGLY,SALDO_11_PLAN,SALDO_11_BIEZACY,SALDO_11_UBIEGLY,"
    "SALDO_02_PLAN,SALDO_02_BIEZACY,SALDO_02_UBIEGLY,SALDO_12_PLAN,SALDO_12_BIEZACY,"
    "SALDO_12_UBIEGLY,SALDO_03_PLAN,SALDO_03_BIEZACY,SALDO_03_UBIEGLY,SALDO_04_PLAN,"
    "SALDO_04_BIEZACY,SALDO_04_UBIEGLY,SALDO_05_PLAN,SALDO_05_BIEZACY,SALDO_05_UBIEGLY,"
    "SALDO_06_PLAN,SALDO_06_BIEZACY,SALDO_06_UBIEGLY,SALDO_07_PLAN,SALDO_07_BIEZACY,"
    "SALDO_07_UBIEGLY,SALDO_08_PLAN,SALDO_08_BIEZACY,SALDO_08_UBIEGLY,SALDO_09_PLAN,"
    "SALDO_09_BIEZACY,SALDO_09_UBIEGLY,SKLADNIK_SKKP,JM_DODATKOWA,KONTO_STATYSTYCZNE,"
    "GRUPA_PODATKOWA_ZAKUPU_UE,GRUPA_PODATKOWA_SPRZEDAZY_UE,GRUPA_PODATKOWA_ZAKUPU_EX,"
    "GRUPA_PODATKOWA_SPRZEDAZY_EX,TYP_NARZUTU,NUMER_KATALOGOWY,JM_KATALOG,JM_DOSTAWCA,BAR_CODE_TYPE,"
    "EAN_ILOSC,EAN_INDEKS,EAN_CENA_ZAKUPU,EAN_CENA_SPRZEDAZY,HEIGHT_BAR_CODE,WIDTH_BAR_CODE,"
    "BAR_CODE_TYPE_1,POJEMNIK,LOG_DATA,UZYTKOWNIK,OPERACJA,TYP_PROMOCJI,JM_ALTERNATYWNA,NAZWA,"
    "STAN_KZ_WPROWADZONE,STAN_KZ_REALIZOWANE,STAN_KZ_OCZEKUJACE,STAN_KZ_ZAKONCZONE,"
    "STAN_DZ_WPROWADZONE,STAN_DZ_REALIZOWANE,STAN_DZ_OCZEKUJACE,STAN_DZ_ZAKONCZONE,ID_GRUPAT00,"
    "ID_GRUPAT01,ID_GRUPAT02,ID_GRUPAT03,ID_GRUPAT04,ID_GRUPAT05,B2B,WWW,WWW_CENA,WWW_FOTO,PROMOCJA,"
    "B2B_FOTO,B2B_PKWIU,B2B_EAN,B2B_GABARYTY,B2B_JM_ALTER,B2B_STAN,B2B_KLUCZ,WWW_STAN,"
    "GRUPA_JEST_WIDOCZNA,B2B_INDEKS,B2B_LP,ID_GRUPA_RABAT,DOMYSLNA_JM_ALTER,B2B_ILOSC_MIN,"
    "B2B_STAN_MAGAZYNU,STAWKA_VAT_PL,STAWKA_VAT_UE,STAWKA_VAT_EX,AUTO_KOMENTARZ_DOKUMENTU,"
    "IGNORUJ_STAN_MAGAZYNOWY,DURAZOVA_SYN,DATA_UTWORZENIA";

} // namespace

bool ServiceBbFullOn(const QString& value)
{
    // Surrounding spaces are ignored, so " 4" counts as on, while "2", "" or "on" count as off.
    const QString v = value.trimmed();
    return v == QLatin1String("1") || v == QLatin1String("4") || v == QLatin1String("5") || v == QLatin1String("6");
}

namespace ServiceB2B2B2B {

TTableCopy CountriesCurrencies()
{
    TTableCopy d = serviceTable(QStringLiteral("KRAJE_I_WALUTY"), QStringLiteral("Synchronizacja KRAJE_I_WALUTY"),
                                "KLUCZ,KOD_KRAJU,NAZWA_KRAJU,WALUTA,ILOSC_ZLOTYCH,ILOSC_WALUTY,KURS,DATA,OBROT,"
                                "KOD_KRAJU_INTRASTAT,ROZNICE_MA,ROZNICE_WN,LOG_DATA,UZYTKOWNIK,OPERACJA,WWW,B2B,"
                                "FLAGA_FOTO,JEZYK,SLOWNIE_JEZYK,SLOWNIE_RAZEM",
                                "KLUCZ");
    // Exists counts target rows by key, with each parameter named after its key column (:KLUCZ
    // here), as every lookup in this file does.
    d.Exists = QStringLiteral("SELECT COUNT(KLUCZ) AS ISTNIEJE FROM KRAJE_I_WALUTY WHERE KLUCZ=:KLUCZ");
    return d;
}

TTableCopy BaseUnits()
{
    TTableCopy d = serviceTable(QStringLiteral("JEDNOSTKI_MIAR"), QStringLiteral("Synchronizacja JEDNOSTKI_MIAR"),
                                "KLUCZ,OZNACZENIE_JEDNOSTKI,OPIS_JEDNOSTKI,DOKLADNOSC,CZAS_JAKO_JM,TYP_JM,LOG_DATA,"
                                "UZYTKOWNIK,OPERACJA",
                                "KLUCZ");
    d.Exists = QStringLiteral("SELECT COUNT(KLUCZ) AS ISTNIEJE FROM JEDNOSTKI_MIAR WHERE KLUCZ=:KLUCZ");
    return d;
}

TTableCopy UnitTable(const QString& table)
{
    // Any other name is refused before a description exists, so no statement is ever built from
    // it.
    if (table != QLatin1String("B2B_JM") && table != QLatin1String("B2B_JM_ALTER"))
        throw std::invalid_argument("UnitTable: not a unit table");
    TTableCopy d = serviceTable(table, QStringLiteral("Synchronizacja JM ") + table, "JM,KOD,OPIS,JEZYK", "JM,JEZYK");
    d.Exists = QStringLiteral("SELECT COUNT(jm) AS ISTNIEJE FROM ") + table + QStringLiteral(" WHERE JM=:JM");
    return d;
}

TTableCopy Stocks()
{
    TTableCopy d = serviceTable(QStringLiteral("STAN_MAGAZYNOW"), QStringLiteral("Synchronizacja STAN_MAGAZYNOW"),
                                "MAGAZYN,TOWAR,NAZWA_TOWARU,STAN,GRUPA_TOWAROWA,CENA_SPRZEDAZY,EAN,GRUPA_TOWAROWA_1,"
                                "REZERWACJA,STAN_PO_REZERWACJI",
                                "TOWAR,MAGAZYN");
    d.Exists =
        QStringLiteral("SELECT COUNT(TOWAR) AS ISTNIEJE FROM STAN_MAGAZYNOW WHERE TOWAR=:TOWAR AND MAGAZYN=:MAGAZYN");
    return d;
}

TTableCopy InitialPriceLevels()
{
    TTableCopy d = serviceTable(QStringLiteral("POCZATKOWE_CENY_SPRZEDAZY"),
                                QStringLiteral("Synchronizacja POCZATKOWE_CENY_SPRZEDAZY "),
                                "LP,WALUTA,MARZA,OPIS,KURS,TYP_CENY,LP_CENA_BAZA", "LP");
    d.Exists = QStringLiteral("SELECT COUNT(LP) AS ISTNIEJE FROM POCZATKOWE_CENY_SPRZEDAZY WHERE LP=:LP");
    return d;
}

TTableCopy Photos()
{
    TTableCopy d = serviceTable(QStringLiteral("B2B_FOTO"), QStringLiteral("Synchronizacja grafik"),
                                "INDEKS,FOTO,WIZYTOWKA,FORMAT", "INDEKS");
    d.Exists = QStringLiteral("SELECT COUNT(INDEKS) AS ISTNIEJE FROM B2B_FOTO WHERE INDEKS=:INDEKS");
    return d;
}

TTableCopy OutputTaxGroups()
{
    return serviceTable(QStringLiteral("GRUPY_PODATKU_NALEZNEGO"), QStringLiteral("Synchronizacja grup podatkowych"),
                        "KLUCZ,RODZAJ,STAWKA,OPIS_PODATKU,KONTO_PODATKU,KONTO_PRZYCHODU,VAT_UE,KONTO_ZALICZKI,"
                        "KONTO_AKCYZY,STAWKA_AKCYZA,AKCYZA,VAT_7,LOG_DATA,UZYTKOWNIK,OPERACJA",
                        "KLUCZ");
}

TTableCopy InputTaxGroups()
{
    return serviceTable(QStringLiteral("GRUPY_PODATKU_NALICZONEGO"), QString(),
                        "KLUCZ,RODZAJ,STAWKA,OPIS_PODATKU,KONTO_PODATKU,SEKTOR_ZAKUPU,VAT_UE,KONTO_AKCYZY,"
                        "STAWKA_AKCYZA,AKCYZA,VAT_7,LOG_DATA,UZYTKOWNIK,OPERACJA",
                        "KLUCZ");
}

TTableCopy ProductGroups(const QString& group)
{
    bool ok = false;
    const int n = group.toInt(&ok);
    // The length check turns away forms that toInt accepts, such as "05"; "3" names the table
    // B2B_GRUPAT03.
    if (!ok || n < 0 || n > 5 || group.size() != 1)
        throw std::invalid_argument("ProductGroups: group 0 to 5");
    const QString table = QStringLiteral("B2B_GRUPAT0") + group;
    return serviceTable(table, QStringLiteral("Synchronizacja ") + table,
                        "GRUPA,OPIS,JEZYK,ID_GRUPA,POZYCJA,WIDOCZNA,ID_RABAT", "GRUPA,JEZYK,ID_GRUPA");
}

TTableCopy StockCard(const QString& index)
{
    TTableCopy d =
        cardRows(QStringLiteral("KARTOTEKI_MAGAZYNOWE"), QStringLiteral("INDEKS"), index, kCardColumns, "INDEKS");
    // the card's own failure is the walk's to report, with its index
    d.RefusalEnds = true;
    d.OnWalk = TableCopier::TOutcome::RunEnds;
    // These are lambdas, so each value is made when the copier calls it, not when the description
    // is built; DATA_UTWORZENIA takes the clock at that moment.
    d.FixedValues = {{QStringLiteral("DURAZOVA_SYN"), [] { return QVariant(1); }},
                     {QStringLiteral("DATA_UTWORZENIA"), [] { return QVariant(Now()); }}};
    return d;
}

TTableCopy CardPrices(const QString& index)
{
    // This table's card column is KARTOTEKA, not INDEKS, and SyncStockCardsB2B2B copies it only
    // under SynOption::BbCeny.
    return cardRows(QStringLiteral("CENY_SPRZEDAZY"), QStringLiteral("KARTOTEKA"), index,
                    "KARTOTEKA,LP,CENA,CENA_BRUTTO,MARZA,WALUTA", "KARTOTEKA,LP");
}

TTableCopy CardTexts(const QString& index)
{
    return cardRows(QStringLiteral("B2B_TEXT"), QStringLiteral("INDEKS"), index, "INDEKS,OPIS,JEZYK,NAZWA_1,NAZWA_2",
                    "INDEKS,JEZYK");
}

TTableCopy CardFullTextIndex(const QString& index)
{
    return cardRows(QStringLiteral("B2B_FULL_TEXT_INDEX"), QStringLiteral("INDEKS"), index,
                    "INDEKS,ID,B2B_INDEKS,B2B_LP,JEZYK,NAZWA_1,NAZWA_2,EAN,PKWIU,WAGA_NETTO,WAGA_BRUTTO,DLUGOSC,"
                    "SZEROKOSC,WYSOKOSC,OBJETOSC,JM,CENA_NETTO,CENA_BRUTTO,NUMER_KATALOGOWY,OPIS_PART_1,"
                    "OPIS_PART_2,OPIS_PART_3,OPIS_PART_4,WWW,GRUPA_JEST_WIDOCZNA",
                    "INDEKS,JEZYK");
}

TTableCopy CardAltUnits(const QString& index)
{
    // matched on the unit too: a card keeps all its units
    return cardRows(QStringLiteral("JEDNOSTKI_ALTER_KARTOTEKI"), QStringLiteral("INDEKS"), index, "INDEKS,SYMBOL",
                    "INDEKS,SYMBOL");
}

QStringList ListSourceStockCards(TTableCopier& c)
{
    QStringList indexes;
    // WHERE 1=1 selects every card. The read runs on the source's transaction, and the whole list
    // is held in memory before any copy starts.
    db::Query q(c.Source().Transaction(), QStringLiteral("SELECT INDEKS FROM KARTOTEKI_MAGAZYNOWE WHERE 1=1"));
    q.execute();
    while (q.next())
        indexes << q.value(0).toString();
    LogMessage(QStringLiteral("KARTOTEKI MAGAZYNOWE do synchronizacji:") + QString::number(indexes.size()));
    return indexes;
}

void DeleteCardRows(TTableCopier& c, const QString& index)
{
    // The card row goes first, then its dependent rows from the same tables that the per-card
    // copies fill.
    for (const char* sql :
         {"DELETE FROM KARTOTEKI_MAGAZYNOWE WHERE indeks=:indeks", "DELETE FROM CENY_SPRZEDAZY WHERE kartoteka=:indeks",
          "DELETE FROM B2B_TEXT WHERE indeks=:indeks", "DELETE FROM B2B_FULL_TEXT_INDEX WHERE indeks=:indeks",
          "DELETE FROM JEDNOSTKI_ALTER_KARTOTEKI WHERE indeks=:indeks"}) {
        db::Transaction& tr = c.Target().Transaction();
        // Each delete starts and commits on its own, so one that fails leaves the earlier ones
        // committed.
        tr.start();
        {
            // The block is scoped so the query is finished before its transaction commits.
            db::Query q(tr, QString::fromLatin1(sql));
            q.setParam(QStringLiteral("indeks"), index);
            q.execute();
        }
        tr.commit();
    }
}

void SyncStockCardsB2B2B(TTableCopier& c, const QStringList& indexes, bool full)
{
    // The dictionaries come before any card, and the tax groups take the copier's default filter
    // because none is passed.
    c.Copy(CountriesCurrencies(), full ? TableCopier::TRowFilter::Every : TableCopier::TRowFilter::PresentOnly);
    c.Copy(OutputTaxGroups());
    c.Copy(InputTaxGroups());
    for (const char* table : {"B2B_JM", "B2B_JM_ALTER"})
        c.Copy(UnitTable(QString::fromLatin1(table)),
               full ? TableCopier::TRowFilter::Every : TableCopier::TRowFilter::PresentOnly);

    const int n = int(indexes.size());
    for (int i = 0; i < n; ++i) {
        const QString& index = indexes[i];
        try {
            // i counts from zero, so with three indexes the lines read [1/3], [2/3] and [3/3],
            // whether a card is copied or deleted.
            LogMessage(QStringLiteral("[%1/%2] Synchronizuje %3").arg(i + 1).arg(n).arg(index));
            bool present = false;
            {
                db::Query q(c.Target().Transaction(), QStringLiteral("SELECT COUNT(INDEKS) AS ISTNIEJE FROM "
                                                                     "KARTOTEKI_MAGAZYNOWE WHERE INDEKS=:INDEKS"));
                q.setParam(QStringLiteral("INDEKS"), index);
                q.execute();
                // Presence is judged in the target, and a query that returns no row counts as
                // absent.
                present = q.next() && q.value(0).toLongLong() > 0;
            }
            // When the card is absent and full is off, its leftover rows in the target are removed
            // instead of copied.
            if (!present && !full) {
                DeleteCardRows(c, index);
                continue;
            }
            c.Copy(StockCard(index));
            if (SynOptionOn(SynOption::BbCeny))
                c.Copy(CardPrices(index));
            c.Copy(CardTexts(index));
            c.Copy(CardFullTextIndex(index));
            c.Copy(CardAltUnits(index));
        } catch (const DbSynTools::EConnectionLost&) {
            throw;
        } catch (const ERunCutShort&) {
            // The run was cut short, so the open target work is undone before the exception goes
            // on.
            c.Target().Transaction().rollbackQuietly(db::End::ForGood);
            throw;
        } catch (const std::exception& e) {
            // a row another transaction holds (the card's deletion) is named as such and left to the next run
            const bool held =
                !DbSynTools::IsConnectionLost(e, c.Target().Database()) &&
                NoteStatementHeldByOtherTransaction(e, c.Target().Transaction(), QStringLiteral("INDEKS = ") + index);
            // The rollback comes before any reopen, so a reopened connection starts with nothing
            // pending from this card.
            c.Target().Transaction().rollbackQuietly(db::End::ForGood);
            // not on a connection that is gone: it is reopened once, or the run ends here
            DbSynTools::ReopenLostConnections({&c.Source(), &c.Target()}, e);
            // the cards before it are committed; the next one gets its own chance
            if (!held)
                LogError(QStringLiteral("Wyjątek podczas synchronizacji kartotek magazynowych (") + index +
                         QStringLiteral("): ") + ErrorText(e));
        }
    }
}

} // namespace ServiceB2B2B2B

void RunServiceB2B2B2BSync()
{
    // The copier works on the two roles as they stand, and opening them is up to the caller.
    TableCopier::TTableCopier copier(SrcDatabase(), DestDatabase());
    RunServiceB2B2B2BSync(copier);
}

void RunServiceB2B2B2BSync(TableCopier::TTableCopier& c)
{
    using namespace ServiceB2B2B2B;
    using TableCopier::TRowFilter;
    // This is a lambda rather than one value, so BB_FULL is read at each step and a change during
    // the run takes effect.
    const auto lookup = [] { return fullOn() ? TRowFilter::Every : TRowFilter::PresentOnly; };
    if (SynOptionOn(SynOption::BbKm)) {
        c.Copy(BaseUnits(), lookup());
        // The dictionaries and cards run only under BB_KM, after the base units, and the card walk
        // gets its own full flag, read once.
        SyncStockCardsB2B2B(c, ListSourceStockCards(c), fullOn());
    }
    if (SynOptionOn(SynOption::BbSm))
        c.Copy(Stocks(), lookup());
    if (SynOptionOn(SynOption::BbCeny))
        c.Copy(InitialPriceLevels(), lookup());
    if (SynOptionOn(SynOption::BbFoto))
        c.Copy(Photos(), lookup());
    // Groups 0 to 5 are copied in order, each with the copier's default filter.
    if (SynOptionOn(SynOption::BbGrupy))
        for (const char* group : {"0", "1", "2", "3", "4", "5"})
            c.Copy(ProductGroups(QString::fromLatin1(group)));
}
