// The system's own tables in the user database: one catalogue of definitions, and the routine
// that creates what is missing and upgrades what is old.
#pragma once

#include <QList>
#include <QString>

namespace db {
class Attachment;
}

struct TColumnDef {
    QString name;
    QString type; // as it stands in CREATE TABLE, e.g. "VARCHAR(100) CHARACTER SET WIN1250"
};

enum class TTableKind {
    tkSystem,    // created with generator and trigger when missing, skipped when present
    tkInterface, // also completed when present: a missing generator or trigger is added
    tkPlain,     // no key of its own: the table alone
};

struct TTableDef {
    QString name;
    TTableKind kind = TTableKind::tkSystem;
    QString keyStem;           // stem of the generator and the trigger; empty for tkPlain
    QList<TColumnDef> columns; // in order, the key first
    QStringList primaryKey;
    QString indexName; // empty: no index
    QString indexColumn;

    QString GeneratorName() const { return keyStem.isEmpty() ? QString() : keyStem + QStringLiteral("_GEN"); }
    QString TriggerName() const { return keyStem.isEmpty() ? QString() : keyStem + QStringLiteral("_TRIG"); }
    QString TableText() const;   // CREATE TABLE
    QString TriggerText() const; // CREATE TRIGGER
    QString IndexText() const;   // CREATE INDEX, empty when the table has none
};

// Every table, in the order in which UpdateUsersDatabase creates them.
const QList<TTableDef>& SystemTableCatalogue();
const TTableDef* FindTableDef(const QString& name);

// The column that old schedule tables lack.
extern const char* const HarmonogramCzasZmianyText; // "alter table SYN_HARMONOGRAM add CZAS_ZMIANY TIMESTAMP"

// The column that old lock tables lack.
extern const char* const BlokadaPolaczeniaText; // "alter table SYN_BLOKADA add POLACZENIA VARCHAR(8000)"

// Creates one table of the catalogue (or completes an interface table) in a transaction of its
// own; false when it failed (rolled back and traced).
bool CreateCatalogueTable(db::Attachment& att, const TTableDef& def);
// Adds CZAS_ZMIANY to SYN_HARMONOGRAM when missing.
bool SYN_harmonogram_field_czas_zmiany(db::Attachment& att);

// Adds POLACZENIA to SYN_BLOKADA when the table is there without it.
bool SYN_blokada_field_polaczenia(db::Attachment& att);

// Creates every missing table and runs the upgrade, each step on its own.
void UpdateUsersDatabase(db::Attachment& att);
