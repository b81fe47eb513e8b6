/*
 * Checks UpdateUsersDatabase against an expected schema written out as text. expectedTables lists
 * each table with its columns in the legend's codes, its generator, trigger and index.
 * describeColumns, triggerOf, indexOf and primaryKeyOf read the same facts from the system tables
 * in that same form, so each check is a string comparison. The tests cover an empty database, a
 * second run that must change nothing, the key trigger's behaviour, and an old database built from
 * the users_old.sql fixture that is upgraded and completed.
 */
#include "common/GUI_TABLES.h"

#include "db/Firebird.h"
#include "db/Metadata.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

using db::Query;
using db::Transaction;

namespace {

// Expected tables, written out from the table definitions the system documents. Types:
// I INTEGER, S SMALLINT, T TIMESTAMP, Vn VARCHAR(n) in the database's default character set,
// Wn VARCHAR(n) CHARACTER SET WIN1250, B BLOB SUB_TYPE 0 SEGMENT SIZE 4096, Cn CHAR(n).
struct Expected {
    const char* table;
    const char* columns;
    const char* generator; // "" none
    const char* trigger;
    const char* index; // "NAME(COLUMN)" or ""
};

// Shared by SYN_GUI_UZYTKOWNIK and SYN_GUI_SCHEMAT, which differ only in their leading columns.
const char* const kGuiLook =
    "ITEM_APP_MENU_FONT_SIZE I,ITEM_APP_MENU_FONT_COLOR W10,ITEM_APP_MENU_FONT_STYLE W10,ITEM_APP_MENU_FONT_NAME W100,"
    "ITEM_APP_MENU_BUTTON_TEXT_WIDTH I,ITEM_APP_BUTTON_TEXT_POSITION S,ITEM_APP_BUTTON_TEXT_VISIBLE S,"
    "ITEM_APP_BUTTON_TEXT_ALING S,ITEM_APP_MENU_BUTTON_HEIGTH I,ITEM_APP_MENU_BUTTON_WIDTH I,APP_MENU_HEADER_VISIBLE S,"
    "APP_MENU_HEADER_HEIGTH I,APP_MENU_HEADER_BOTTON_HEIGTH I,APP_MENU_HEADER_NAVI_TYPE S,APP_MENU_FOOTER_VISIBLE S,"
    "APP_MENU_FOOTER_HEIGTH I,APP_MENU_FOOTER_BOTTON_HEIGTH I,APP_MENU_FOOTER_NAVI_TYPE S,APP_MENU_START_PAGE I,"
    "APP_MENU_POSITION S,IMAGE_APP_MENU_ALING S,ITEM_EXP_MENU_FONT_SIZE I,ITEM_EXP_MENU_FONT_COLOR W10,"
    "ITEM_EXP_MENU_FONT_STYLE W10,ITEM_EXP_MENU_FONT_NAME W100,ITEM_EXP_BUTTON_TEXT_POSITION S,"
    "ITEM_EXP_MENU_BUTTON_TEXT_WIDTH I,ITEM_EXP_BUTTON_TEXT_VISIBLE S,ITEM_EXP_BUTTON_TEXT_ALING S,IMAGE_EXP_ALING S,"
    "ITEM_EXP_MENU_BUTTON_HEIGTH I,ITEM_EXP_MENU_BUTTON_WIDTH I,EXP_MENU_HEADER_VISIBLE S,EXP_MENU_HEADER_HEIGTH I,"
    "EXP_MENU_HEADER_BOTTON_HEIGTH I,EXP_MENU_HEADER_NAVI_TYPE S,EXP_MENU_POSITION S,EXP_MENU_FOOTER_VISIBLE S,"
    "EXP_MENU_FOOTER_HEIGTH I,EXP_MENU_FOOTER_BOTTON_HEIGTH I,EXP_MENU_FOOTER_NAVI_TYPE S,PRIV_MENU_LEFT I,"
    "PRIV_MENU_TOP I,PRIV_MENU_HEIGTH I,PRIV_MENU_WIDTH I,PRIV_MENU_WINDOWS_STATE S,PRIV_MENU_VISIBLE_ON_START S,"
    "BUTTON_STATE_IS_NOT_ACCESS S,SECTION_HIDE_IS_EMPTY S,HIDE_APP_MENU_ON_START S,APP_BACKGROUND_IMAGE B,"
    "HIDE_EXP_IMAGE_ON_START S";

// Shared by the form table and, with FRM replaced by BTN, by the button table; its texts are V,
// not W as in the menu set.
const char* const kFormLook =
    "ITEM_FRM_FONT_SIZE I,ITEM_FRM_FONT_COLOR I,ITEM_FRM_FONT_STYLE V10,ITEM_FRM_FONT_NAME V100,"
    "ITEM_FRM_BUTTON_TEXT_WIDTH I,ITEM_FRM_BUTTON_TEXT_VISIBLE S,ITEM_FRM_BUTTON_TEXT_ALING S,ITEM_FRM_BUTTON_HEIGTH I,"
    "ITEM_FRM_BUTTON_WIDTH I,FOOTER_FRM_HEIGTH I,FOOTER_FRM_NAVI_TYPE S,FOOTER_FRM_BOTTON_HEIGTH I,MENU_FRM_POSITION S,"
    "IMAGE_FRM_MENU_ALING S,HEADER_FRM_VISIBLE S,HEADER_FRM_HEIGTH I,HEADER_FRM_NAVI_TYPE S,HEADER_FRM_BOTTON_HEIGTH I,"
    "FOOTER_FRM_VISIBLE S,BUTTON_FRM_TEXT_POSITION S,BUTTON_FRM_STATE_IS_NOT_ACCESS S";

const char* const kPopupAction =
    "PARENT_FORM V100,CONTROL V100,ACTION_NAME V100,ITEM_CAPTION V200,ITEM_HINT V255,ITEM_HOT_KEY V100,ITEM_ORDER I,"
    "ITEM_TAG I,ITEM_USER S,HAS_CHILDREN S,IS_CHILDREN S";

// Joins column groups with commas so a shared list can follow a table's own columns.
QString cols(std::initializer_list<QString> parts)
{
    QStringList l;
    for (const QString& p : parts)
        l << p;
    return l.join(QLatin1Char(','));
}

struct Table {
    QString table, columns, generator, trigger, index;
};

QList<Table> expectedTables()
{
    const QString look = QString::fromLatin1(kGuiLook);
    const QString form = QString::fromLatin1(kFormLook);
    QString btn = form;
    // Every FRM becomes BTN, e.g. ITEM_FRM_FONT_SIZE becomes ITEM_BTN_FONT_SIZE, while the types
    // stay the same.
    btn.replace("FRM", "BTN");
    const QString popup = QString::fromLatin1(kPopupAction);
    auto keyed = [](QString t, QString c, QString idx, QString stem = QString()) {
        if (stem.isEmpty())
            stem = t;
        return Table{t, "KLUCZ I," + c, stem + "_GEN", stem + "_TRIG", idx};
    };
    // An empty index means the table has no index of its own; the last two tables are built
    // without keyed, so they have no KLUCZ integer, generator or trigger, and their primary keys
    // are checked separately.
    return {
        keyed("SYN_GUI_UZYTKOWNIK", cols({"UZYTKOWNIK I", look}), "I_SYN_GUI_UZYTKOWNIK(UZYTKOWNIK)"),
        keyed("SYN_GUI_SCHEMAT", cols({"UZYTKOWNIK I", "SCHEMAT W100", look}), "I_SYN_GUI_SCHEMAT(SCHEMAT)"),
        keyed(
            "SYN_GUI_IMAGE",
            "UZYTKOWNIK I,ITEM_TAG I,ITEM_CAPTION W100,ITEM_HINT W500,ITEM_ACTION W100,ITEM_HOT_KEY W100,ITEM_IMAGE B,"
            "ITEM_SECTION W100,ITEM_SECTION_ID I,SECTION_ID I,ITEM_VISIBLE S,ITEM_IMAGE_ID I",
            "I_SYN_GUI_IMAGE_UZYTKOWNIK(UZYTKOWNIK)"),
        keyed("SYN_GUI_MENU", "UZYTKOWNIK I,ITEM_SECTION_CAPTION W100,ITEM_TAG I,ITEM_SECTION_ID I,SECTION_ID I",
              "I_SYN_GUI_MENU_UZYTKOWNIK(UZYTKOWNIK)"),
        keyed("SYN_GUI_MENU_SCHEMAT",
              "SCHEMAT V100,ITEM_SECTION_CAPTION W100,ITEM_TAG I,ITEM_SECTION_ID I,SECTION_ID I,UZYTKOWNIK I",
              "I_SYN_GUI_MENU_SCHEMAT(SCHEMAT)"),
        keyed("SYN_GUI_HOT_KEY", "UZYTKOWNIK I,ITEM_TAG I,ITEM_HOT_KEY W10",
              "I_SYN_GUI_HOT_KEY_UZYTKOWNIK(UZYTKOWNIK)"),
        keyed("SYN_POPUP_ACTION_SCHEMAT", cols({popup, "ITEM_IMAGE B", "ITEM_IMAGE_ID I"}),
              "I_SYN_POPUP_ACTION_SCHEMAT(PARENT_FORM)"),
        keyed("SYN_POPUP_ACTION_USER", cols({"UZYTKOWNIK I", popup}), "I_SYN_POPUP_ACTION_USER(UZYTKOWNIK)"),
        keyed(
            "SYN_POPUP_GUI",
            "UZYTKOWNIK I,POPUP_TOP_SPACE_HEIGHT I,POPUP_BOTTOM_SPACE_HEIGHT I,POPUP_HORIZONTAL_SPACE I,"
            "POPUP_VERTICAL_SPACE I,POPUP_BACKGROUND_COLOR I,POPUP_BUTTON_FONT_NAME V100,POPUP_BUTTON_FONT_SIZE I,"
            "POPUP_BUTTON_FONT_COLOR I,POPUP_BUTTON_FONT_STYLE I,POPUP_BUTTON_TEXT_ALIGN I,POPUP_BUTTON_TEXT_VISIBLE I,"
            "POPUP_BUTTON_WIDTH I,POPUP_BUTTON_HEIGHT I,POPUP_COLUMNS I,POPUP_SHOW_ONLY_ONE I,"
            "POPUP_SHOW_TRANSPARENT I,POPUP_DRAW_BORDER I,POPUP_BORDER_COLOR I,POPUP_BORDER_SIZE I",
            "I_SYN_POPUP_GUI(UZYTKOWNIK)"),
        keyed("SYN_FORM_MAIN_ACTION",
              "FORM_NAME V200,CONTROL V100,ITEM_TYPE S,ITEM_TAG I,ITEM_CAPTION V100,ITEM_ACTION V100,ITEM_IMAGE B,"
              "ITEM_VISIBLE S,ITEM_HOT_KEY V100,ITEM_ID I,ITEM_HINT V500,ITEM_IMAGE_ID I",
              ""),
        keyed("SYN_FORM_MAIN_ACTION_UZYTKOWNIK",
              "UZYTKOWNIK I,FORM_NAME V200,CONTROL V100,ITEM_TYPE S,ITEM_TAG I,ITEM_CAPTION V100,ITEM_ACTION V100,"
              "ITEM_VISIBLE S,ITEM_HOT_KEY V100,ITEM_ID I,ITEM_HINT V500",
              "I_SYN_FORM_MAIN_USER_ACTION(UZYTKOWNIK)", "SYN_FORM_MAIN_ACTION_USER"),
        keyed("SYN_FORM_GUI_UZYTKOWNIK", cols({"UZYTKOWNIK I", form}), "I_SYN_FORM_GUI_UZYTKOWNIK(UZYTKOWNIK)"),
        keyed("SYN_FORM_BTN_UZYTKOWNIK", cols({"UZYTKOWNIK I", btn}), "I_SYN_FORM_BTN_UZYTKOWNIK(UZYTKOWNIK)"),
        keyed("SYN_VIEWER_GUI_UZYTKOWNIK",
              "UZYTKOWNIK I,VIEW_BUTTON_FONT_SIZE I,VIEW_BUTTON_FONT_COLOR I,VIEW_BUTTON_FONT_STYLE I,"
              "VIEW_BUTTON_FONT_NAME W100,VIEW_BUTTON_TEXT_WIDTH I,VIEW_BUTTON_TEXT_POSITION S,"
              "VIEW_BUTTON_TEXT_VISIBLE S,VIEW_BUTTON_TEXT_ALIGN S,VIEW_BUTTON_IMAGE_ALIGN S,VIEW_BUTTON_HEIGHT I,"
              "VIEW_BUTTON_WIDTH I,VIEW_HEADER_VISIBLE S,VIEW_HEADER_HEIGHT I,VIEW_HEADER_BUTTON_HEIGHT I,"
              "VIEW_HEADER_NAVI_TYPE S,VIEW_FOOTER_VISIBLE S,VIEW_FOOTER_HEIGHT I,VIEW_FOOTER_BUTTON_HEIGHT I,"
              "VIEW_FOOTER_NAVI_TYPE S",
              "I_SYN_VIEWER_GUI_UZYTKOWNIK(UZYTKOWNIK)"),
        keyed("SYN_HARMONOGRAM",
              "CZAS_ROZPOCZECIA T,CYKL S,CZESTOTLIWOSC I,TWORCA V100,OSTATNI_WYNIK S,STATUS S,TYP S,CZAS_ZMIANY T", ""),
        keyed("SYN_HARMONOGRAM_POZYCJE", "ZADANIE I,PODATNIK I", ""),
        keyed("SYN_HARMONOGRAM_LOGI", "ROZPOCZECIE_ZADANIA T,ID_ZADANIA I,ID_PODATNIKA I,STATUS_WYKONANIA S", ""),
        keyed("SYN_KOPIE_ZAPASOWE",
              "DATA T,PODATNIK_ID I,PODATNIK_NAZWA V100,SCIEZKA_ARCHIWUM V255,SCIEZKA_BAZA V255,SERWER V100,"
              "UZYTKOWNIK V100",
              ""),
        keyed("SYN_SETTINGS", "UZYTKOWNIK I,SERVER_NAME W255,REST_HOST W255,REST_LOGIN W32,REST_PASSWORD W32", ""),
        Table{"SYN_WINTASK", "ID_ZADANIA I,CZAS_ZMIANY_ZADANIA T,NAZWA W255,KOMPUTER W255", "", "", ""},
        Table{"SYN_BLOKADA", "KLUCZ C40,KIERUNEK V20,BAZA V1000,POLACZENIA V8000", "", "", ""},
    };
}

// One column as the system tables describe it, in the codes above. The test database's default
// character set is NONE, so WIN1250 shows only where a column asks for it.
QString describeColumns(Transaction& tr, const QString& table)
{
    // Reads the table's columns in position order, each with its type code, length, character set,
    // blob sub-type and segment length taken from the field's entry in RDB$FIELDS.
    Query q(tr, "select trim(rf.RDB$FIELD_NAME) as NAME, f.RDB$FIELD_TYPE as FT, f.RDB$CHARACTER_LENGTH as LEN, "
                "f.RDB$CHARACTER_SET_ID as CS, f.RDB$FIELD_SUB_TYPE as ST, f.RDB$SEGMENT_LENGTH as SEG "
                "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                "where rf.RDB$RELATION_NAME = :T order by rf.RDB$FIELD_POSITION");
    q.setParam("T", table);
    q.execute();
    QStringList out;
    while (q.next()) {
        QString code;
        // Each type code maps to a legend letter; anything outside the legend gives a code
        // starting with "?", so a wrong type fails the string comparison.
        switch (q.value("FT").toInt()) {
        case 8:
            code = "I";
            break;
        case 7:
            code = "S";
            break;
        case 35:
            code = "T";
            break;
        case 37:
            // A VARCHAR's letter comes from its character set, 51 giving W, 0 giving V and any
            // other "?", followed by its length, e.g. W100.
            code = (q.value("CS").toInt() == 51 ? "W" : q.value("CS").toInt() == 0 ? "V" : "?") + q.text("LEN");
            break;
        case 14:
            code = "C" + q.text("LEN");
            break;
        case 261:
            // Only sub-type 0 with segment length 4096 counts as B.
            code = q.value("ST").toInt() == 0 && q.value("SEG").toInt() == 4096 ? "B" : "?blob";
            break;
        default:
            code = "?" + q.text("FT");
        }
        // One entry per column, giving e.g. "KLUCZ I,UZYTKOWNIK I,POPUP_COLUMNS I" for the
        // upgraded SYN_POPUP_GUI.
        out << q.text("NAME") + " " + code;
    }
    return out.join(QLatin1Char(','));
}

QString scalarText(Transaction& tr, const QString& sql, const QString& p1, const QString& p2 = QString())
{
    Query q(tr, sql);
    q.setParam("A", p1);
    // B is bound only for queries that have it, so one-parameter queries can leave p2 out.
    if (q.hasParam("B"))
        q.setParam("B", p2);
    q.execute();
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString().trimmed();
    return rows.join(QLatin1Char(';'));
}

// Gives each user trigger of the table as "name type sequence inactive", with a NULL inactive flag
// counted as 0, e.g. "SYN_POPUP_GUI_TRIG 1 0 0".
QString triggerOf(Transaction& tr, const QString& table)
{
    // before insert, position 0, active; and its body assigns KLUCZ from the generator
    return scalarText(
        tr,
        "select trim(RDB$TRIGGER_NAME) || ' ' || RDB$TRIGGER_TYPE || ' ' || RDB$TRIGGER_SEQUENCE || ' ' || "
        "coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS where RDB$RELATION_NAME = :A "
        "and coalesce(RDB$SYSTEM_FLAG, 0) = 0",
        table);
}

// Gives each segment of the table's indices as NAME(COLUMN), leaving out indices whose names start
// with RDB$; an index over two columns would give two entries.
QString indexOf(Transaction& tr, const QString& table)
{
    return scalarText(tr,
                      "select trim(i.RDB$INDEX_NAME) || '(' || trim(s.RDB$FIELD_NAME) || ')' from RDB$INDICES i "
                      "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                      "where i.RDB$RELATION_NAME = :A and i.RDB$INDEX_NAME not starting with 'RDB$' "
                      "order by i.RDB$INDEX_NAME",
                      table);
}

// Gives the primary key's columns in key order, e.g. "ID_ZADANIA;NAZWA" for SYN_WINTASK.
QString primaryKeyOf(Transaction& tr, const QString& table)
{
    return scalarText(tr,
                      "select trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS c "
                      "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                      "where c.RDB$RELATION_NAME = :A and c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                      "order by s.RDB$FIELD_POSITION",
                      table);
}

// Everything of the schema that UpdateUsersDatabase may touch, as one text.
QString schemaSnapshot(db::Attachment& att)
{
    // One line per expected table with its columns, trigger and index, then the user generator
    // names in sorted order, so any change a second run makes shows as a difference.
    Transaction tr(att, true);
    QString s;
    for (const Table& t : expectedTables())
        s += t.table + ":" + describeColumns(tr, t.table) + "|" + triggerOf(tr, t.table) + "|" + indexOf(tr, t.table) +
             "\n";
    // scalarText always binds A, so the query's :A is filled with "-".
    s += scalarText(tr,
                    "select list(trim(RDB$GENERATOR_NAME), ',') from (select RDB$GENERATOR_NAME from RDB$GENERATORS "
                    "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$GENERATOR_NAME <> :A order by 1)",
                    "-");
    return s;
}

class GUI_TABLESTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    db::Attachment att;

    void open(const QString& fixture = QString())
    {
        // NONE as the default character set tells declared WIN1250 columns from the others
        const QString path = testsupport::makeDatabase(dir.file("users.fdb"), fixture, QStringLiteral("NONE"));
        att.connect(path, testsupport::adminUser(), testsupport::adminPassword());
    }

    // Runs an INSERT ... RETURNING in its own transaction, commits it and gives back the returned
    // key.
    int insertReturningKey(const QString& sql)
    {
        Transaction tr(att);
        Query q(tr, sql);
        q.execute();
        const int key = q.value(0).toInt();
        tr.commit();
        return key;
    }
};

} // namespace

TEST_F(GUI_TABLESTest, EmptyDatabaseGetsEveryTableAsDocumented)
{
    open();
    UpdateUsersDatabase(att);
    Transaction tr(att, true);
    const QList<Table> expected = expectedTables();
    // 21 tables in all: the 19 keyed ones plus SYN_WINTASK and SYN_BLOKADA.
    ASSERT_EQ(expected.size(), 21);
    for (const Table& t : expected) {
        SCOPED_TRACE(t.table.toStdString());
        ASSERT_TRUE(db::IsTableExists(tr, t.table));
        EXPECT_EQ(describeColumns(tr, t.table), t.columns);
        // Only SYN_WINTASK and SYN_BLOKADA, the two tables without a generator, take this branch.
        if (t.generator.isEmpty()) {
            EXPECT_EQ(triggerOf(tr, t.table), QString());
            // the run lock is keyed by its own text
            EXPECT_EQ(primaryKeyOf(tr, t.table),
                      t.table == "SYN_BLOKADA" ? QStringLiteral("KLUCZ") : QStringLiteral("ID_ZADANIA;NAZWA"));
        } else {
            EXPECT_TRUE(db::IsGeneratorExists(tr, t.generator));
            // The trigger must carry the legend's name and be before insert, at position 0 and
            // active.
            EXPECT_EQ(triggerOf(tr, t.table), t.trigger + " 1 0 0");
            EXPECT_EQ(primaryKeyOf(tr, t.table), QStringLiteral("KLUCZ"));
        }
        EXPECT_EQ(indexOf(tr, t.table), t.index);
    }
}

TEST_F(GUI_TABLESTest, SecondRunChangesNothing)
{
    open();
    UpdateUsersDatabase(att);
    // The snapshot after the second run must equal the one after the first, so the update neither
    // adds to nor alters what is already in place.
    const QString first = schemaSnapshot(att);
    UpdateUsersDatabase(att);
    EXPECT_EQ(schemaSnapshot(att), first);
}

TEST_F(GUI_TABLESTest, TriggerReplacesEveryGivenKey)
{
    open();
    UpdateUsersDatabase(att);
    // -1 as the run rows use, 5 as a caller might, NULL: each gets the next generator value
    EXPECT_EQ(insertReturningKey("insert into SYN_HARMONOGRAM_LOGI (KLUCZ, ID_ZADANIA) values (-1, 3) returning KLUCZ"),
              1);
    // The generator counts on whatever key is given, so 5 still gets 2.
    EXPECT_EQ(insertReturningKey("insert into SYN_HARMONOGRAM_LOGI (KLUCZ, ID_ZADANIA) values (5, 3) returning KLUCZ"),
              2);
    EXPECT_EQ(
        insertReturningKey("insert into SYN_HARMONOGRAM_LOGI (KLUCZ, ID_ZADANIA) values (null, 3) returning KLUCZ"), 3);
    // and UPDATE OR INSERT matching on KLUCZ -1 always inserts
    EXPECT_EQ(insertReturningKey("update or insert into SYN_HARMONOGRAM_LOGI (KLUCZ, ID_ZADANIA) values (-1, 4) "
                                 "matching (KLUCZ) returning KLUCZ"),
              4);
    // Each table has its own generator, so the first key here is again 1.
    EXPECT_EQ(insertReturningKey("insert into SYN_FORM_MAIN_ACTION_UZYTKOWNIK (KLUCZ, UZYTKOWNIK) values (-1, 1) "
                                 "returning KLUCZ"),
              1);
}

TEST_F(GUI_TABLESTest, OldDatabaseIsUpgradedAndCompleted)
{
    // The old schema, as the checks below bear out, has two schedule rows, SYN_POPUP_GUI rows
    // keyed 7 and 41 with no generator, a SYN_GUI_MENU index on ITEM_TAG, and no
    // SYN_KOPIE_ZAPASOWE table.
    open("users_old.sql");
    UpdateUsersDatabase(att);
    Transaction tr(att);
    // the schedule keeps its rows and gains the column, NULL in old rows
    EXPECT_TRUE(db::IsFieldExists(tr, "SYN_HARMONOGRAM", "CZAS_ZMIANY"));
    // KLUCZ > 0 takes in every row with a positive key, and both old rows have CZAS_ZMIANY NULL.
    EXPECT_EQ(scalarText(tr, "select count(*) from SYN_HARMONOGRAM where CZAS_ZMIANY is null and KLUCZ > :A", "0"),
              QStringLiteral("2"));
    // the interface table without generator gets one (past its rows) and a trigger; rows untouched,
    // columns not added, the missing index not added
    EXPECT_TRUE(db::IsGeneratorExists(tr, "SYN_POPUP_GUI_GEN"));
    EXPECT_EQ(triggerOf(tr, "SYN_POPUP_GUI"), QStringLiteral("SYN_POPUP_GUI_TRIG 1 0 0"));
    // The rows are sorted as text, so 41/4 comes before 7/3.
    EXPECT_EQ(
        scalarText(tr, "select KLUCZ || '/' || POPUP_COLUMNS from SYN_POPUP_GUI where UZYTKOWNIK > :A order by 1", "0"),
        QStringLiteral("41/4;7/3"));
    EXPECT_EQ(describeColumns(tr, "SYN_POPUP_GUI"), QStringLiteral("KLUCZ I,UZYTKOWNIK I,POPUP_COLUMNS I"));
    EXPECT_EQ(indexOf(tr, "SYN_POPUP_GUI"), QString());
    // an index of another definition is left alone
    EXPECT_EQ(indexOf(tr, "SYN_GUI_MENU"), QStringLiteral("I_SYN_GUI_MENU_UZYTKOWNIK(ITEM_TAG)"));
    // the left-over generator was reused and the table made
    EXPECT_TRUE(db::IsTableExists(tr, "SYN_KOPIE_ZAPASOWE"));
    EXPECT_EQ(triggerOf(tr, "SYN_KOPIE_ZAPASOWE"), QStringLiteral("SYN_KOPIE_ZAPASOWE_TRIG 1 0 0"));
    tr.commit();

    // The generator was set past the highest old key, 41, so the next insert gets 42.
    EXPECT_EQ(insertReturningKey("insert into SYN_POPUP_GUI (KLUCZ, UZYTKOWNIK) values (-1, 9) returning KLUCZ"), 42);
}
