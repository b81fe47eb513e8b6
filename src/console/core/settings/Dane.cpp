/*
 * Holds the tables of the synchronisation switches, document kinds and B2B-2-B2B modes, and moves
 * a TState between them and the service settings. LoadXmlData reads every data, table and document
 * switch, the mode from BB_FULL and the PDF day count. SaveXmlData writes them back in a fixed
 * order: data switches, BB_FULL, table switches, document PDF switches, document JPK switches, the
 * day count and, when the state holds any, the languages. Switch names and keys both come from the
 * same tables, so Keys lists what SaveXmlData can write. The language switches are built from
 * Core().jezyki through LanguagesFromTable.
 */
#include "console/core/settings/Dane.h"

#include "common/SettingsXml.h"
#include "console/core/base/ConsoleCore.h"
#include "console/core/settings/Baza.h"

#include <algorithm>
#include <stdexcept>

namespace Dane {

// Nine switches. The four of page 0 use literal names; the five of page 2 take both name and key
// from a SynOption constant. The array is static, so the returned span stays valid for the
// program's life.
std::span<const TSwitch> Switches()
{
    static const TSwitch Table[] = {
        {0, "SYNC_KM", "Synchronizuj dane kartotek magazynowych dostępnych na portalu B2B z bazą danych ERP",
         SynOption::SyncKm},
        {0, "SYNC_PHOTO",
         "Pobierz zdjęcia kartotek magazynowych dostępne na portalu B2B i zaimportuj je do bazy danych ERP",
         SynOption::SyncPhoto},
        {0, "SET_B2B", "Automatycznie ustaw dostępność synchronizowanych kartotek magazynowych na portalu B2B",
         SynOption::B2BWww},
        {0, "SYNC_SGT", "Pobierz strukturę grup towarowych z bazy danych B2B i próbuj synchronizować ją z bazą ERP",
         SynOption::SyncSgt},
        {2, SynOption::BbFoto.Name,
         "Pobierz zdjęcia kartotek magazynowych z bazy źródłowej B2B i zaimportuj je do bazy docelowej",
         SynOption::BbFoto},
        {2, SynOption::BbGrupy.Name, "Pobierz strukturę grup towarowych  i próbuj synchronizować ją z bazą docelową",
         SynOption::BbGrupy},
        {2, SynOption::BbKm.Name,
         "Synchronizuj dane kartotek magazynowych dostępnych w bazie źródłowej z bazą docelową", SynOption::BbKm},
        {2, SynOption::BbSm.Name, "Synchronizuj stan magazynów dostępnych w bazie źródłowej z bazą docelową",
         SynOption::BbSm},
        {2, SynOption::BbCeny.Name, "Synchronizuj ceny sprzedaży z bazy źródłowej do bazy docelowej",
         SynOption::BbCeny},
    };
    return Table;
}

std::span<const TDocumentKind> DocumentKinds()
{
    // Eight kinds. Each gives two switches and two keys, so the kinds account for 16 of the keys
    // Keys lists.
    static const TDocumentKind Table[] = {
        {"FA", " -  dokumenty typu faktura z bazy ERP z bazą B2B"},
        {"PA", " -  dokumenty typu parafon z bazy ERP z bazą B2B"},
        {"EX", " -  dokumenty typu export z bazy ERP z bazą B2B"},
        {"WZ", " -  dokumenty typu wydanie zew. z bazy ERP z bazą B2B"},
        {"ZF", " -  dokumenty typu korekta ilościowa z bazy ERP z bazą B2B"},
        {"EK", " -  dokumenty typu korekta wartościowa z bazy ERP z bazą B2B"},
        {"FK", " -  dokumenty typu korekta wartościowa z bazy ERP z bazą B2B"},
        {"ZE", " -  dokumenty typu korekta ilościowa z bazy ERP z bazą B2B"},
    };
    return Table;
}

std::span<const TMode> Modes()
{
    // Value is the text BB_FULL holds when that mode is on. ModeOf and SaveXmlData match modes by
    // it.
    static const TMode Table[] = {
        {"BB_FULL", "Pełna synchronizacja - dane zawarte w bazie docelowej, będą takie same jak w bazie źródłowej",
         "4"},
        {"BB_SYNC",
         "Przyrostowa pełna synchronizacja - dodaje i aktualizuje dane dodane i już istniejące w bazie docelowej ",
         "5"},
        {"BB_INC", "Przyrostowa różnicowa synchronizacja - dodaje tylko te dane, których nie ma w bazie docelowej",
         "6"},
    };
    return Table;
}

namespace {

// Copies of the three keys that no table carries, shared by loading, saving and Keys.
const QString KeyBbFull = SynOption::BbFull;
const QString KeyPdfDay = SynOption::PdfDay;
const QString KeyLanguages = SynOption::Languages;

// Searches the table linearly by name. When no switch has the name it throws std::logic_error
// carrying that name, so DataOrder and TableOrder may list only names the table holds.
const TSwitch& SwitchNamed(const char* Name)
{
    for (const TSwitch& s : Switches())
        if (s.Name == QLatin1String(Name))
            return s;
    throw std::logic_error(Name);
}

// the order of loading and of saving
const char* const DataOrder[] = {"SYNC_KM", "SYNC_PHOTO", "SYNC_SGT", "SET_B2B"};
// The page 2 switches in the order they are loaded and stored, which differs from the table's
// order.
const char* const TableOrder[] = {SynOption::BbKm.Name, SynOption::BbFoto.Name, SynOption::BbGrupy.Name,
                                  SynOption::BbCeny.Name, SynOption::BbSm.Name};

QString Flag(bool On)
{
    return On ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Matches the exact text against each mode's Value. For example "5" gives "BB_SYNC", while "" or
// "7" gives an empty name, so no mode switch shows on.
QString ModeOf(const QString& BbFull)
{
    for (const TMode& m : Modes())
        if (BbFull == m.Value)
            return m.Name;
    return QString();
}

// Parses in base 10. A failed parse, an empty text included, gives 7; otherwise the number is
// clamped, so "0" gives 1, "30" stays 30 and "5000" gives 1000.
int PdfDayOf(const QString& Value)
{
    bool ok = false;
    const int days = Value.toInt(&ok, 10);
    if (!ok)
        return 7;
    return std::clamp(days, 1, 1000);
}

int LanguageNumber(const QString& Text)
{
    bool ok = false;
    const int number = Text.toInt(&ok, 10);
    return ok ? number : 0;
}

// Walks jezyki in order and stops at the first empty code, dropping every entry after it. For
// example PL/8, EN/x, a blank entry, DE/3 gives PL 8 and EN 0, both on.
QList<TLanguageSwitch> LanguagesFromTable()
{
    QList<TLanguageSwitch> languages;
    for (const TJezyk& j : Core().jezyki) {
        if (j.Code.isEmpty())
            break;
        languages.append({j.Code, LanguageNumber(j.Number), true});
    }
    return languages;
}

// Only switches that are on count. PL 8 on, EN 2 off and DE 3 on give "8 3 ", trailing blank
// included; with all off the text is empty, and SaveXmlData still writes it because the list is
// not empty.
QString LanguagesValue(const QList<TLanguageSwitch>& Languages)
{
    QString value;
    for (const TLanguageSwitch& l : Languages)
        if (l.On)
            value += QString::number(l.Number) + QLatin1Char(' ');
    return value;
}

TState LoadXmlData()
{
    TState state;
    // a switch the file does not turn off shows on
    for (const char* name : DataOrder) {
        const TSwitch& s = SwitchNamed(name);
        state.Switches.insert(s.Name, SynOptionOn(s.Key, true));
    }
    for (const char* name : TableOrder) {
        const TSwitch& s = SwitchNamed(name);
        state.Switches.insert(s.Name, SynOptionOn(s.Key, true));
    }
    // Mode is empty when BB_FULL names no mode.
    state.Mode = ModeOf(GetSynServiceSettings(KeyBbFull));
    for (const TDocumentKind& d : DocumentKinds()) {
        // Document switches are held by their lower-case names (faPDF, faJPK) and default to on
        // like the others.
        state.Switches.insert(d.PdfSwitch(), SynOptionOn(SynOption::DocumentPdf(d.Kind), true));
        state.Switches.insert(d.JpkSwitch(), SynOptionOn(SynOption::DocumentJpk(d.Kind), true));
    }
    state.PdfDay = PdfDayOf(GetSynServiceSettings(KeyPdfDay));
    return state;
}

void SaveXmlData(const TState& State)
{
    for (const char* name : DataOrder) {
        const TSwitch& s = SwitchNamed(name);
        // QMap::value gives false for a name the state lacks, so a missing switch is stored as
        // "0".
        SaveSynServiceSettings(s.Key, Flag(State.Switches.value(s.Name)));
    }
    // no mode on: BB_FULL keeps what it holds
    for (const TMode& m : Modes())
        if (m.Name == State.Mode)
            SaveSynServiceSettings(KeyBbFull, m.Value);
    for (const char* name : TableOrder) {
        const TSwitch& s = SwitchNamed(name);
        SaveSynServiceSettings(s.Key, Flag(State.Switches.value(s.Name)));
    }
    for (const TDocumentKind& d : DocumentKinds())
        SaveSynServiceSettings(SynOption::DocumentPdf(d.Kind), Flag(State.Switches.value(d.PdfSwitch())));
    for (const TDocumentKind& d : DocumentKinds())
        SaveSynServiceSettings(SynOption::DocumentJpk(d.Kind), Flag(State.Switches.value(d.JpkSwitch())));
    SaveSynServiceSettings(KeyPdfDay, QString::number(State.PdfDay));
    // without a fetch in this window the stored languages stay, so B2B-2-ERP runs keep them
    if (!State.Languages.isEmpty())
        SaveSynServiceSettings(KeyLanguages, LanguagesValue(State.Languages));
}

// Gives 9 switch keys, 16 document keys and the three single keys, 28 in all, in table order
// rather than in storing order.
QStringList Keys()
{
    QStringList keys;
    for (const TSwitch& s : Switches())
        keys << s.Key;
    for (const TDocumentKind& d : DocumentKinds())
        keys << SynOption::DocumentPdf(d.Kind) << SynOption::DocumentJpk(d.Kind);
    keys << KeyBbFull << KeyPdfDay << KeyLanguages;
    return keys;
}

} // namespace Dane
