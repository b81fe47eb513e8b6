// The synchronisation rules: which data, documents and tables each direction transfers, in
// which B2B-2-B2B mode, how far back documents go and in which languages products come.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <span>

namespace Dane {

// An on/off switch stored as "1" or "0".
struct TSwitch {
    int Page = 0;
    QString Name;
    QString Caption;
    QString Key;
};

// A kind of document with its PDF and JPK switches (faPDF, faJPK) and keys (FAPDF, FAJPK).
struct TDocumentKind {
    QString Kind;
    QString Caption;
    QString PdfSwitch() const { return Kind.toLower() + QStringLiteral("PDF"); }
    QString JpkSwitch() const { return Kind.toLower() + QStringLiteral("JPK"); }
};

// A B2B-2-B2B mode; the three are stored together in BB_FULL.
struct TMode {
    QString Name;
    QString Caption;
    QString Value;
};

struct TLanguageSwitch {
    QString Code;
    int Number = 0;
    bool On = true;
};

// The data and table switches of pages 0 and 2 as the screen shows them.
std::span<const TSwitch> Switches();
std::span<const TDocumentKind> DocumentKinds();
// BB_FULL, BB_SYNC, BB_INC
std::span<const TMode> Modes();

// What the screen shows and saves. Switches holds every data, table and document switch by name.
struct TState {
    QMap<QString, bool> Switches;
    QString Mode; // the name of the mode switch that is on; empty for none
    int PdfDay = 7;
    // the language switches, in creation order; without any LANGUAGES is not written
    QList<TLanguageSwitch> Languages;
};

// The mode switch BB_FULL turns on; empty when it names none.
QString ModeOf(const QString& BbFull);
// The spin field's value: 7 for a missing or non-numeric text, else within 1 to 1000.
int PdfDayOf(const QString& Value);
// The number of an answer line of the languages request; 0 when it is not a whole number.
int LanguageNumber(const QString& Text);
// The languages jezyki offers, up to the first entry without a code, each on.
QList<TLanguageSwitch> LanguagesFromTable();
// The numbers of the languages that are on, each followed by one blank.
QString LanguagesValue(const QList<TLanguageSwitch>& Languages);

TState LoadXmlData();
// Stores the state in the settings (the file is not written). With no mode on BB_FULL keeps its
// value; with no language switch LANGUAGES keeps its value.
void SaveXmlData(const TState& State);
// Every key SaveXmlData may write.
QStringList Keys();

} // namespace Dane
