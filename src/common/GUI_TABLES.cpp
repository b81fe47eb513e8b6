/*
 * Describes a fixed catalogue of interface, system and plain tables and creates or upgrades them
 * in a user database. buildCatalogue assembles the definitions, keyed giving most of them an
 * integer KLUCZ key filled by a generator and trigger, and SystemTableCatalogue keeps the list in
 * a static. TTableDef renders the CREATE TABLE, trigger and index statements, and
 * CreateCatalogueTable runs them for one table in its own transaction, skipping what already
 * exists. UpdateUsersDatabase walks the whole catalogue, then adds two columns to older tables and
 * clears the statement cache.
 */
#include "common/GUI_TABLES.h"

#include "db/Firebird.h"
#include "db/Metadata.h"
#include "db/Trace.h"

namespace {

// Column type strings shared by the definitions; KEY is the not-null integer used for KLUCZ and
// for the SYN_WINTASK task id.
const QString I = QStringLiteral("INTEGER");
const QString S = QStringLiteral("SMALLINT");
const QString TS = QStringLiteral("TIMESTAMP");
const QString KEY = QStringLiteral("INTEGER NOT NULL");
const QString PICTURE = QStringLiteral("BLOB SUB_TYPE 0 SEGMENT SIZE 4096");

QString V(int n)
{
    return QStringLiteral("VARCHAR(%1)").arg(n);
}

// VW types carry an explicit WIN1250 character set, while V types take the database default.
QString VW(int n)
{
    return QStringLiteral("VARCHAR(%1) CHARACTER SET WIN1250").arg(n);
}

// Puts KLUCZ first and as the only primary key, then the given columns in order. keyStem falls
// back to the table name, so it is never empty here and every keyed table gets a generator and
// trigger; an explicit stem replaces the name only for those. An empty indexName means no
// secondary index.
TTableDef keyed(const QString& name, TTableKind kind, QList<TColumnDef> rest, const QString& indexName = QString(),
                const QString& indexColumn = QString(), const QString& stem = QString())
{
    TTableDef t;
    t.name = name;
    t.kind = kind;
    t.keyStem = stem.isEmpty() ? name : stem;
    t.columns << TColumnDef{QStringLiteral("KLUCZ"), KEY};
    t.columns << rest;
    t.primaryKey = QStringList{QStringLiteral("KLUCZ")};
    t.indexName = indexName;
    t.indexColumn = indexColumn;
    return t;
}

// Look settings of the main menu, without the key: shared by the user's row and the schema row.
QList<TColumnDef> guiLookColumns()
{
    // The same list follows the user column in SYN_GUI_UZYTKOWNIK and UZYTKOWNIK plus SCHEMAT in
    // SYN_GUI_SCHEMAT, so a change here changes both tables.
    return {
        {"ITEM_APP_MENU_FONT_SIZE", I},
        {"ITEM_APP_MENU_FONT_COLOR", VW(10)},
        {"ITEM_APP_MENU_FONT_STYLE", VW(10)},
        {"ITEM_APP_MENU_FONT_NAME", VW(100)},
        {"ITEM_APP_MENU_BUTTON_TEXT_WIDTH", I},
        {"ITEM_APP_BUTTON_TEXT_POSITION", S},
        {"ITEM_APP_BUTTON_TEXT_VISIBLE", S},
        {"ITEM_APP_BUTTON_TEXT_ALING", S},
        {"ITEM_APP_MENU_BUTTON_HEIGTH", I},
        {"ITEM_APP_MENU_BUTTON_WIDTH", I},
        {"APP_MENU_HEADER_VISIBLE", S},
        {"APP_MENU_HEADER_HEIGTH", I},
        {"APP_MENU_HEADER_BOTTON_HEIGTH", I},
        {"APP_MENU_HEADER_NAVI_TYPE", S},
        {"APP_MENU_FOOTER_VISIBLE", S},
        {"APP_MENU_FOOTER_HEIGTH", I},
        {"APP_MENU_FOOTER_BOTTON_HEIGTH", I},
        {"APP_MENU_FOOTER_NAVI_TYPE", S},
        {"APP_MENU_START_PAGE", I},
        {"APP_MENU_POSITION", S},
        {"IMAGE_APP_MENU_ALING", S},
        {"ITEM_EXP_MENU_FONT_SIZE", I},
        {"ITEM_EXP_MENU_FONT_COLOR", VW(10)},
        {"ITEM_EXP_MENU_FONT_STYLE", VW(10)},
        {"ITEM_EXP_MENU_FONT_NAME", VW(100)},
        {"ITEM_EXP_BUTTON_TEXT_POSITION", S},
        {"ITEM_EXP_MENU_BUTTON_TEXT_WIDTH", I},
        {"ITEM_EXP_BUTTON_TEXT_VISIBLE", S},
        {"ITEM_EXP_BUTTON_TEXT_ALING", S},
        {"IMAGE_EXP_ALING", S},
        {"ITEM_EXP_MENU_BUTTON_HEIGTH", I},
        {"ITEM_EXP_MENU_BUTTON_WIDTH", I},
        {"EXP_MENU_HEADER_VISIBLE", S},
        {"EXP_MENU_HEADER_HEIGTH", I},
        {"EXP_MENU_HEADER_BOTTON_HEIGTH", I},
        {"EXP_MENU_HEADER_NAVI_TYPE", S},
        {"EXP_MENU_POSITION", S},
        {"EXP_MENU_FOOTER_VISIBLE", S},
        {"EXP_MENU_FOOTER_HEIGTH", I},
        {"EXP_MENU_FOOTER_BOTTON_HEIGTH", I},
        {"EXP_MENU_FOOTER_NAVI_TYPE", S},
        {"PRIV_MENU_LEFT", I},
        {"PRIV_MENU_TOP", I},
        {"PRIV_MENU_HEIGTH", I},
        {"PRIV_MENU_WIDTH", I},
        {"PRIV_MENU_WINDOWS_STATE", S},
        {"PRIV_MENU_VISIBLE_ON_START", S},
        {"BUTTON_STATE_IS_NOT_ACCESS", S},
        {"SECTION_HIDE_IS_EMPTY", S},
        {"HIDE_APP_MENU_ON_START", S},
        {"APP_BACKGROUND_IMAGE", PICTURE},
        {"HIDE_EXP_IMAGE_ON_START", S},
    };
}

// Look settings of form button bars; dialog bars use the same columns with BTN for FRM.
QList<TColumnDef> formLookColumns(const QString& tag)
{
    QList<TColumnDef> cols = {
        {"ITEM_FRM_FONT_SIZE", I},         {"ITEM_FRM_FONT_COLOR", I},        {"ITEM_FRM_FONT_STYLE", V(10)},
        {"ITEM_FRM_FONT_NAME", V(100)},    {"ITEM_FRM_BUTTON_TEXT_WIDTH", I}, {"ITEM_FRM_BUTTON_TEXT_VISIBLE", S},
        {"ITEM_FRM_BUTTON_TEXT_ALING", S}, {"ITEM_FRM_BUTTON_HEIGTH", I},     {"ITEM_FRM_BUTTON_WIDTH", I},
        {"FOOTER_FRM_HEIGTH", I},          {"FOOTER_FRM_NAVI_TYPE", S},       {"FOOTER_FRM_BOTTON_HEIGTH", I},
        {"MENU_FRM_POSITION", S},          {"IMAGE_FRM_MENU_ALING", S},       {"HEADER_FRM_VISIBLE", S},
        {"HEADER_FRM_HEIGTH", I},          {"HEADER_FRM_NAVI_TYPE", S},       {"HEADER_FRM_BOTTON_HEIGTH", I},
        {"FOOTER_FRM_VISIBLE", S},         {"BUTTON_FRM_TEXT_POSITION", S},   {"BUTTON_FRM_STATE_IS_NOT_ACCESS", S},
    };
    // Substitutes the tag into every name containing FRM: with "BTN", ITEM_FRM_FONT_SIZE becomes
    // ITEM_BTN_FONT_SIZE and FOOTER_FRM_HEIGTH becomes FOOTER_BTN_HEIGTH; passing "FRM" leaves the
    // list unchanged.
    for (TColumnDef& c : cols)
        c.name.replace(QStringLiteral("FRM"), tag);
    return cols;
}

QList<TColumnDef> popupActionColumns()
{
    // Shared by both popup-action tables: the schema table appends image columns after it, the
    // user table puts UZYTKOWNIK before it.
    return {
        {"PARENT_FORM", V(100)}, {"CONTROL", V(100)},      {"ACTION_NAME", V(100)}, {"ITEM_CAPTION", V(200)},
        {"ITEM_HINT", V(255)},   {"ITEM_HOT_KEY", V(100)}, {"ITEM_ORDER", I},       {"ITEM_TAG", I},
        {"ITEM_USER", S},        {"HAS_CHILDREN", S},      {"IS_CHILDREN", S},
    };
}

QList<TTableDef> buildCatalogue()
{
    // U is the integer user column most interface tables begin with; IF and SY shorten the two
    // table kinds.
    const auto U = TColumnDef{"UZYTKOWNIK", I};
    const auto IF = TTableKind::tkInterface;
    const auto SY = TTableKind::tkSystem;
    QList<TTableDef> t;

    // Indexed on UZYTKOWNIK, the column this table is looked up by per user.
    t << keyed("SYN_GUI_UZYTKOWNIK", IF, QList<TColumnDef>{U} + guiLookColumns(), "I_SYN_GUI_UZYTKOWNIK", "UZYTKOWNIK");
    t << keyed("SYN_GUI_SCHEMAT", IF, QList<TColumnDef>{U, {"SCHEMAT", VW(100)}} + guiLookColumns(),
               "I_SYN_GUI_SCHEMAT", "SCHEMAT");
    t << keyed("SYN_GUI_IMAGE", IF,
               {U,
                {"ITEM_TAG", I},
                {"ITEM_CAPTION", VW(100)},
                {"ITEM_HINT", VW(500)},
                {"ITEM_ACTION", VW(100)},
                {"ITEM_HOT_KEY", VW(100)},
                {"ITEM_IMAGE", PICTURE},
                {"ITEM_SECTION", VW(100)},
                {"ITEM_SECTION_ID", I},
                {"SECTION_ID", I},
                {"ITEM_VISIBLE", S},
                {"ITEM_IMAGE_ID", I}},
               "I_SYN_GUI_IMAGE_UZYTKOWNIK", "UZYTKOWNIK");
    t << keyed("SYN_GUI_MENU", IF,
               {U, {"ITEM_SECTION_CAPTION", VW(100)}, {"ITEM_TAG", I}, {"ITEM_SECTION_ID", I}, {"SECTION_ID", I}},
               "I_SYN_GUI_MENU_UZYTKOWNIK", "UZYTKOWNIK");
    // Unlike SYN_GUI_SCHEMAT, this table puts UZYTKOWNIK last and gives SCHEMAT no WIN1250
    // character set; its index is on SCHEMAT.
    t << keyed("SYN_GUI_MENU_SCHEMAT", IF,
               {{"SCHEMAT", V(100)},
                {"ITEM_SECTION_CAPTION", VW(100)},
                {"ITEM_TAG", I},
                {"ITEM_SECTION_ID", I},
                {"SECTION_ID", I},
                U},
               "I_SYN_GUI_MENU_SCHEMAT", "SCHEMAT");
    t << keyed("SYN_GUI_HOT_KEY", IF, {U, {"ITEM_TAG", I}, {"ITEM_HOT_KEY", VW(10)}}, "I_SYN_GUI_HOT_KEY_UZYTKOWNIK",
               "UZYTKOWNIK");
    // The schema popup table is indexed on PARENT_FORM, as it has no user column.
    t << keyed("SYN_POPUP_ACTION_SCHEMAT", IF,
               popupActionColumns() + QList<TColumnDef>{{"ITEM_IMAGE", PICTURE}, {"ITEM_IMAGE_ID", I}},
               "I_SYN_POPUP_ACTION_SCHEMAT", "PARENT_FORM");
    t << keyed("SYN_POPUP_ACTION_USER", IF, QList<TColumnDef>{U} + popupActionColumns(), "I_SYN_POPUP_ACTION_USER",
               "UZYTKOWNIK");
    t << keyed("SYN_POPUP_GUI", IF,
               {U,
                {"POPUP_TOP_SPACE_HEIGHT", I},
                {"POPUP_BOTTOM_SPACE_HEIGHT", I},
                {"POPUP_HORIZONTAL_SPACE", I},
                {"POPUP_VERTICAL_SPACE", I},
                {"POPUP_BACKGROUND_COLOR", I},
                {"POPUP_BUTTON_FONT_NAME", V(100)},
                {"POPUP_BUTTON_FONT_SIZE", I},
                {"POPUP_BUTTON_FONT_COLOR", I},
                {"POPUP_BUTTON_FONT_STYLE", I},
                {"POPUP_BUTTON_TEXT_ALIGN", I},
                {"POPUP_BUTTON_TEXT_VISIBLE", I},
                {"POPUP_BUTTON_WIDTH", I},
                {"POPUP_BUTTON_HEIGHT", I},
                {"POPUP_COLUMNS", I},
                {"POPUP_SHOW_ONLY_ONE", I},
                {"POPUP_SHOW_TRANSPARENT", I},
                {"POPUP_DRAW_BORDER", I},
                {"POPUP_BORDER_COLOR", I},
                {"POPUP_BORDER_SIZE", I}},
               "I_SYN_POPUP_GUI", "UZYTKOWNIK");
    // The form-action columns come in two halves so the main table can place ITEM_IMAGE between
    // them and ITEM_IMAGE_ID last, while the user table joins them with no image columns.
    const QList<TColumnDef> formAction1 = {{"FORM_NAME", V(200)}, {"CONTROL", V(100)},      {"ITEM_TYPE", S},
                                           {"ITEM_TAG", I},       {"ITEM_CAPTION", V(100)}, {"ITEM_ACTION", V(100)}};
    const QList<TColumnDef> formAction2 = {
        {"ITEM_VISIBLE", S}, {"ITEM_HOT_KEY", V(100)}, {"ITEM_ID", I}, {"ITEM_HINT", V(500)}};
    {
        QList<TColumnDef> cols = formAction1;
        cols << TColumnDef{"ITEM_IMAGE", PICTURE};
        cols << formAction2;
        cols << TColumnDef{"ITEM_IMAGE_ID", I};
        // No index name is passed, so this table gets only its key, generator and trigger.
        t << keyed("SYN_FORM_MAIN_ACTION", IF, cols);
    }
    // The explicit stem names the key generator and trigger from SYN_FORM_MAIN_ACTION_USER rather
    // than the table name, and the index name also departs from the table name.
    t << keyed("SYN_FORM_MAIN_ACTION_UZYTKOWNIK", IF, QList<TColumnDef>{U} + formAction1 + formAction2,
               "I_SYN_FORM_MAIN_USER_ACTION", "UZYTKOWNIK", "SYN_FORM_MAIN_ACTION_USER");
    t << keyed("SYN_FORM_GUI_UZYTKOWNIK", IF, QList<TColumnDef>{U} + formLookColumns("FRM"),
               "I_SYN_FORM_GUI_UZYTKOWNIK", "UZYTKOWNIK");
    t << keyed("SYN_FORM_BTN_UZYTKOWNIK", IF, QList<TColumnDef>{U} + formLookColumns("BTN"),
               "I_SYN_FORM_BTN_UZYTKOWNIK", "UZYTKOWNIK");
    t << keyed("SYN_VIEWER_GUI_UZYTKOWNIK", IF,
               {U,
                {"VIEW_BUTTON_FONT_SIZE", I},
                {"VIEW_BUTTON_FONT_COLOR", I},
                {"VIEW_BUTTON_FONT_STYLE", I},
                {"VIEW_BUTTON_FONT_NAME", VW(100)},
                {"VIEW_BUTTON_TEXT_WIDTH", I},
                {"VIEW_BUTTON_TEXT_POSITION", S},
                {"VIEW_BUTTON_TEXT_VISIBLE", S},
                {"VIEW_BUTTON_TEXT_ALIGN", S},
                {"VIEW_BUTTON_IMAGE_ALIGN", S},
                {"VIEW_BUTTON_HEIGHT", I},
                {"VIEW_BUTTON_WIDTH", I},
                {"VIEW_HEADER_VISIBLE", S},
                {"VIEW_HEADER_HEIGHT", I},
                {"VIEW_HEADER_BUTTON_HEIGHT", I},
                {"VIEW_HEADER_NAVI_TYPE", S},
                {"VIEW_FOOTER_VISIBLE", S},
                {"VIEW_FOOTER_HEIGHT", I},
                {"VIEW_FOOTER_BUTTON_HEIGHT", I},
                {"VIEW_FOOTER_NAVI_TYPE", S}},
               "I_SYN_VIEWER_GUI_UZYTKOWNIK", "UZYTKOWNIK");

    // CZAS_ZMIANY is not here: the upgrade step adds it, to new and old tables alike.
    t << keyed("SYN_HARMONOGRAM", SY,
               {{"CZAS_ROZPOCZECIA", TS},
                {"CYKL", S},
                {"CZESTOTLIWOSC", I},
                {"TWORCA", V(100)},
                {"OSTATNI_WYNIK", S},
                {"STATUS", S},
                {"TYP", S}});
    // Existing system tables are left untouched by CreateCatalogueTable, so a column added to any
    // SY definition reaches only new databases unless an upgrade step like the two below adds it.
    t << keyed("SYN_HARMONOGRAM_POZYCJE", SY, {{"ZADANIE", I}, {"PODATNIK", I}});
    t << keyed("SYN_HARMONOGRAM_LOGI", SY,
               {{"ROZPOCZECIE_ZADANIA", TS}, {"ID_ZADANIA", I}, {"ID_PODATNIKA", I}, {"STATUS_WYKONANIA", S}});
    t << keyed("SYN_KOPIE_ZAPASOWE", SY,
               {{"DATA", TS},
                {"PODATNIK_ID", I},
                {"PODATNIK_NAZWA", V(100)},
                {"SCIEZKA_ARCHIWUM", V(255)},
                {"SCIEZKA_BAZA", V(255)},
                {"SERWER", V(100)},
                {"UZYTKOWNIK", V(100)}});
    t << keyed(
        "SYN_SETTINGS", SY,
        {U, {"SERVER_NAME", VW(255)}, {"REST_HOST", VW(255)}, {"REST_LOGIN", VW(32)}, {"REST_PASSWORD", VW(32)}});
    {
        // tkPlain with no keyStem: no generator or trigger is made, so whoever inserts must supply
        // ID_ZADANIA; the primary key spans ID_ZADANIA and NAZWA together.
        TTableDef w;
        w.name = "SYN_WINTASK";
        w.kind = TTableKind::tkPlain;
        w.columns = {
            {"ID_ZADANIA", KEY}, {"CZAS_ZMIANY_ZADANIA", TS}, {"NAZWA", VW(255) + " NOT NULL"}, {"KOMPUTER", VW(255)}};
        w.primaryKey = QStringList{"ID_ZADANIA", "NAZWA"};
        t << w;
    }
    {
        // the run lock: one row per direction and target database, its key a hash of the two
        TTableDef b;
        b.name = "SYN_BLOKADA";
        b.kind = TTableKind::tkPlain;
        // POLACZENIA: the connections a holder had open, in the holder's record row (engine/base/SyncLock)
        b.columns = {{"KLUCZ", "CHAR(40) NOT NULL"}, {"KIERUNEK", V(20)}, {"BAZA", V(1000)}, {"POLACZENIA", V(8000)}};
        b.primaryKey = QStringList{"KLUCZ"};
        t << b;
    }
    return t;
}

// The generator of a table that already holds rows starts past its highest key.
void alignGenerator(db::Attachment& att, db::Transaction& tr, const TTableDef& def)
{
    qint64 top = 0;
    {
        // An empty table gives NULL from max, leaving top at 0 and the generator at its start; a
        // highest key of 57 sets it to 57, so the trigger's next GEN_ID yields 58.
        db::Query q(tr, QStringLiteral("select max(KLUCZ) from %1").arg(def.name));
        q.execute();
        if (q.next() && !q.value(0).isNull())
            top = q.value(0).toLongLong();
    }
    if (top > 0)
        att.executeImmediate(tr, QStringLiteral("SET GENERATOR %1 TO %2").arg(def.GeneratorName()).arg(top));
}

} // namespace

// Upgrade statements for tables that already exist: CZAS_ZMIANY is in no catalogue definition, and
// POLACZENIA is, but CreateCatalogueTable never alters an existing table.
const char* const HarmonogramCzasZmianyText = "alter table SYN_HARMONOGRAM add CZAS_ZMIANY TIMESTAMP";
const char* const BlokadaPolaczeniaText = "alter table SYN_BLOKADA add POLACZENIA VARCHAR(8000)";

QString TTableDef::TableText() const
{
    QStringList parts;
    // Columns render in definition order as name and type, then the key clause, so a keyed table
    // gives CREATE TABLE T (KLUCZ INTEGER NOT NULL, ..., PRIMARY KEY (KLUCZ)).
    for (const TColumnDef& c : columns)
        parts << c.name + QLatin1Char(' ') + c.type;
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(primaryKey.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(name, parts.join(QStringLiteral(", ")));
}

QString TTableDef::TriggerText() const
{
    // No stem means no generated key and an empty text; CreateCatalogueTable checks keyStem itself
    // before asking for this.
    if (keyStem.isEmpty())
        return QString();
    // Sets KLUCZ from the next generator value on every insert, replacing any value the insert
    // supplied.
    return QStringLiteral(
               "CREATE TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.KLUCZ = GEN_ID(%3, 1); END ")
        .arg(TriggerName(), name, GeneratorName());
}

QString TTableDef::IndexText() const
{
    // An empty text when the definition names no index.
    if (indexName.isEmpty())
        return QString();
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(indexName, name, indexColumn);
}

const QList<TTableDef>& SystemTableCatalogue()
{
    // Built on the first call and kept for the program's life; FindTableDef hands out pointers
    // into this list, which is never changed afterwards.
    static const QList<TTableDef> catalogue = buildCatalogue();
    return catalogue;
}

const TTableDef* FindTableDef(const QString& name)
{
    for (const TTableDef& t : SystemTableCatalogue())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool CreateCatalogueTable(db::Attachment& att, const TTableDef& def)
{
    try {
        db::Transaction tr(att);
        const bool exists = db::IsTableExists(tr, def.name);
        // Existing system and plain tables end here; an existing interface table goes on so a
        // missing generator or trigger is restored.
        if (exists && def.kind != TTableKind::tkInterface)
            return true;
        if (!def.keyStem.isEmpty() && !db::IsGeneratorExists(tr, def.GeneratorName())) {
            att.executeImmediate(tr, QStringLiteral("CREATE GENERATOR ") + def.GeneratorName());
            // A generator newly created for a table that already holds rows is moved past its
            // highest key, so the trigger does not hand out keys already in use.
            if (exists)
                alignGenerator(att, tr, def);
        }
        if (!exists)
            att.executeImmediate(tr, def.TableText());
        if (!def.keyStem.isEmpty() && !db::IsTriggerExists(tr, def.TriggerName()))
            att.executeImmediate(tr, def.TriggerText());
        // The index is made only with a new table; an existing table without it does not get one
        // here.
        if (!exists && !def.indexName.isEmpty())
            att.executeImmediate(tr, def.IndexText());
        // All of this table's steps commit together in one transaction.
        tr.commit();
        return true;
    } catch (const db::Error&) {
        db::TraceError("CreateCatalogueTable");
        return false; // tr rolled back as it went
    }
}

bool SYN_harmonogram_field_czas_zmiany(db::Attachment& att)
{
    try {
        db::Transaction tr(att);
        // The column is added only when missing, so rerunning the upgrade changes nothing.
        if (!db::IsFieldExists(tr, QStringLiteral("SYN_HARMONOGRAM"), QStringLiteral("CZAS_ZMIANY")))
            att.executeImmediate(tr, QString::fromLatin1(HarmonogramCzasZmianyText));
        tr.commit();
        return true;
    } catch (const db::Error&) {
        db::TraceError("SYN_harmonogram_field_czas_zmiany");
        return false; // tr rolled back as it went
    }
}

bool SYN_blokada_field_polaczenia(db::Attachment& att)
{
    try {
        db::Transaction tr(att);
        // Without a SYN_BLOKADA table nothing is altered and the result is still true.
        if (db::IsTableExists(tr, QStringLiteral("SYN_BLOKADA")) &&
            !db::IsFieldExists(tr, QStringLiteral("SYN_BLOKADA"), QStringLiteral("POLACZENIA")))
            att.executeImmediate(tr, QString::fromLatin1(BlokadaPolaczeniaText));
        tr.commit();
        return true;
    } catch (const db::Error&) {
        db::TraceError("SYN_blokada_field_polaczenia");
        return false; // tr rolled back as it went
    }
}

void UpdateUsersDatabase(db::Attachment& att)
{
    // Each result is ignored: one table failing stops neither the others nor the upgrades, which
    // run afterwards so the tables they alter exist wherever creation succeeded.
    for (const TTableDef& def : SystemTableCatalogue())
        CreateCatalogueTable(att, def);
    SYN_harmonogram_field_czas_zmiany(att);
    SYN_blokada_field_polaczenia(att);
    // DDL changed what cached statements were prepared against
    att.clearStatementCache();
}
