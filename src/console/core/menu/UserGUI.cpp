/*
 * Decides, per user, which menu sections appear, in which page order, and which buttons each one
 * holds. It reads SYN_GUI_MENU, or, when the user has no rows there, builds the standard layout
 * from the local action table and writes it back at once. Every shown button passes
 * IsButtonAddToGUI, which checks the table's ITEM_VISIBLE and, for hidden buttons, the user's look
 * record. Section codes, captions and page names all come from the single table kSections. The
 * remaining functions are single statements on the users' database: menu rows saved or dropped,
 * standard buttons and pictures read, and hot keys copied into the table or reset.
 */
#include "console/core/menu/UserGUI.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "db/Trace.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

const QString kItemTag = QStringLiteral("ITEM_TAG");
const QString kItemSectionId = QStringLiteral("ITEM_SECTION_ID");

// One entry of kSections: the enum value, its stored code, the tab caption, and the page name that
// TabPageName makes from that caption.
struct TSectionName {
    TAppGUISection Section;
    const char* Code;
    const char* Caption; // nullptr: no page
    const char* PageName;
};

// The page names of APPHELP and APPPRIVATE are only recognised, never made.
const TSectionName kSections[] = {
    {APPNONE, "", nullptr, ""},
    {APPDB, "APPDB", " BAZA DANYCH ", "TAB__BAZA_DANYCH_"},
    {APPDATA, "APPDATA", " DANE ", "TAB__DANE_"},
    {APPSHEDULE, "APPSHEDULE", " HARMONOGRAM ", "TAB__HARMONOGRAM_"},
    {APPTOOLS, "APPTOOLS", " NARZĘDZIA ", "TAB__NARZĘDZIA_"},
    {APPHELP, "APPHELP", nullptr, "TAB__POMOC_"},
    {APPPRIVATE, "APPPRIVATE", nullptr, "TAB__MENU_UŻYTKOWNIKA_"},
};

// A section missing from kSections gets the APPNONE entry, whose code and page name are empty and
// whose caption is null.
const TSectionName& nameOf(TAppGUISection Section)
{
    for (const TSectionName& s : kSections)
        if (s.Section == Section)
            return s;
    return kSections[0];
}

// NULL reads as 0, and QVariant::toInt also gives 0 for text that is no number.
int intOf(const QVariant& Value)
{
    return Value.isNull() ? 0 : Value.toInt();
}

} // namespace

// ---- sections

QString AppGUISectionAsString(TAppGUISection Section)
{
    return QString::fromUtf8(nameOf(Section).Code);
}

QString AppGUISectionAsUserString(TAppGUISection Section)
{
    const char* caption = nameOf(Section).Caption;
    return caption ? QString::fromUtf8(caption) : QString();
}

TAppGUISection SectionAsTextToTAppGUISection(const QString& Section)
{
    if (Section.isEmpty())
        return APPNONE;
    for (const TSectionName& s : kSections)
        if (Section.compare(QString::fromUtf8(s.Code), Qt::CaseInsensitive) == 0)
            return s.Section;
    return APPNONE;
}

TAppGUISection TabNamePageToAppGUISection(const QString& TabName)
{
    if (TabName.isEmpty())
        return APPNONE;
    // Any page name that contains the name matches, so a part is enough. The first section in this
    // order wins and APPDB is tried last. For example "DAN" fits both "TAB__BAZA_DANYCH_" and
    // "TAB__DANE_", and gives APPDATA.
    const QString name = TabName.toUpper();
    for (TAppGUISection s : {APPDATA, APPSHEDULE, APPTOOLS, APPHELP, APPPRIVATE})
        if (QString::fromUtf8(nameOf(s).PageName).contains(name))
            return s;
    return QString::fromUtf8(nameOf(APPDB).PageName).contains(name) ? APPDB : APPNONE;
}

QString TabPageName(const QString& Caption)
{
    // Example: " DANE " becomes "TAB__DANE_", the page name kept in kSections.
    QString name = Caption;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("TAB_") + name;
}

// ---- SetTagItem

void CreateSetTagItem(TLocalTable& SetTagItem)
{
    SetTagItem.SetColumns({TLocalColumn{kItemTag, db::FieldInfo::Kind::Integer},
                           TLocalColumn{kItemSectionId, db::FieldInfo::Kind::Integer}});
    SetTagItem.CreateDataSet();
}

QList<int> SetTagItemTags(const TLocalTable& SetTagItem)
{
    // Reads an unfiltered copy, so rows hidden by a filter set on SetTagItem still give their
    // tags.
    TLocalTable all(SetTagItem);
    all.SetFiltered(false);
    struct Row {
        QVariant Position;
        int Tag;
    };
    QList<Row> rows;
    // Tags go through intOf, so a NULL tag is listed as 0.
    for (int i = 0; i < all.RecordCount(); ++i)
        rows << Row{all.Value(i, kItemSectionId), intOf(all.Value(i, kItemTag))};
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.Position.isNull() || b.Position.isNull())
            return a.Position.isNull() && !b.Position.isNull();
        return a.Position.toInt() < b.Position.toInt();
    });
    QList<int> tags;
    for (const Row& r : rows)
        tags << r.Tag;
    return tags;
}

// ---- the layout

bool IsButtonAddToGUI(int UserLogin, int Tag, TLocalTable& LocalActionTable)
{
    // A tag with no row is never shown, whatever the look record says.
    const int row = LocalActionTable.Find({kItemTag}, {Tag});
    if (row < 0)
        return false;
    // A visible button needs no query. Only a hidden one reads the user's flag, and a user without
    // a look record sees no hidden buttons.
    if (intOf(LocalActionTable.Value(row, QStringLiteral("ITEM_VISIBLE"))) != 0)
        return true;
    return WithUsersTransaction([&](db::Transaction& Users) {
        db::Query q(Users, QStringLiteral("select BUTTON_STATE_IS_NOT_ACCESS\n"
                                          "from SYN_GUI_UZYTKOWNIK\n"
                                          "where UZYTKOWNIK=:UZYTKOWNIK"));
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
        q.execute();
        // Only the first look-record row is read, and a NULL flag counts as 0.
        return q.next() && intOf(q.value(0)) == 1;
    });
}

void AddItemToUserMenu(int UserLogin, TAppGUISection Section, int Tag, int Position)
{
    RunInUsersTransaction([&](db::Transaction& tr) {
        // SECTION_ID is not among the written columns, so a new row gets none. Position goes into
        // ITEM_SECTION_ID, and the section is stored by its code (e.g. "APPDATA"), which
        // userLayout later matches exactly.
        db::Query q(tr, QStringLiteral("UPDATE OR INSERT INTO SYN_GUI_MENU\n"
                                       "(UZYTKOWNIK,ITEM_TAG, ITEM_SECTION_CAPTION, ITEM_SECTION_ID)\n"
                                       "VALUES (:UZYTKOWNIK,:ITEM_TAG, :ITEM_SECTION_CAPTION,:ITEM_SECTION_ID)\n"
                                       "MATCHING (UZYTKOWNIK,ITEM_TAG)"));
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
        q.setParam(QStringLiteral("ITEM_TAG"), Tag);
        q.setParam(QStringLiteral("ITEM_SECTION_CAPTION"), AppGUISectionAsString(Section));
        q.setParam(QStringLiteral("ITEM_SECTION_ID"), Position);
        q.execute();
    });
}

namespace {

struct TMenuRow {
    QString Section;
    int Tag = 0;
    QVariant Position;
};

// Sections of equal SECTION_ID keep the standard order, whatever their codes spell.
int standardRank(const QString& Code)
{
    const TAppGUISection s = SectionAsTextToTAppGUISection(Code);
    // APPDB to APPTOOLS rank by their enum value. Every other code (APPHELP, APPPRIVATE or an
    // unknown one) shares one rank above them, and the code's text then decides.
    return s >= APPDB && s <= APPTOOLS ? int(s) : int(APPPRIVATE) + 1;
}

// Builds the sections from the user's SYN_GUI_MENU rows. The page list comes from a second,
// grouped read, and each page collects the rows of its code that pass the button filter, keeping
// their ITEM_SECTION_ID as the position.
void userLayout(int UserLogin, const QList<TMenuRow>& Rows, TLocalTable& LocalActionTable, QList<TUserGUISection>& Out)
{
    struct TSectionRow {
        QVariant PageIndex;
        QString Code;
    };
    // Distinct pairs of page index and section code. Because APPPRIVATE is excluded here, its rows
    // never get a page.
    QList<TSectionRow> sections = WithUsersTransaction([&](db::Transaction& Users) {
        db::Query q(Users, QStringLiteral("select SECTION_ID, ITEM_SECTION_CAPTION\n"
                                          "from SYN_GUI_MENU\n"
                                          "where UZYTKOWNIK=:UZYTKOWNIK and ITEM_SECTION_CAPTION <> 'APPPRIVATE'\n"
                                          "group by SECTION_ID, ITEM_SECTION_CAPTION"));
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
        q.execute();
        QList<TSectionRow> read;
        while (q.next())
            read << TSectionRow{q.value(0), q.text(QStringLiteral("ITEM_SECTION_CAPTION"))};
        return read;
    });
    // Example: APPTOOLS and APPDB both at page index 1 come out as APPDB, then APPTOOLS, by the
    // standard rank. Two unknown codes at the same index fall to plain text order.
    std::stable_sort(sections.begin(), sections.end(), [](const TSectionRow& a, const TSectionRow& b) {
        if (a.PageIndex.isNull() != b.PageIndex.isNull())
            return a.PageIndex.isNull();
        if (!a.PageIndex.isNull() && a.PageIndex.toInt() != b.PageIndex.toInt())
            return a.PageIndex.toInt() < b.PageIndex.toInt();
        if (standardRank(a.Code) != standardRank(b.Code))
            return standardRank(a.Code) < standardRank(b.Code);
        return a.Code < b.Code;
    });
    for (const TSectionRow& section : sections) {
        TUserGUISection out;
        out.Section = SectionAsTextToTAppGUISection(section.Code);
        CreateSetTagItem(out.SetTagItem);
        // Rows keep the query's order, and each row is matched to the section by exact code, case
        // included. A tag of 0 or less, which a NULL tag gives, is skipped.
        for (const TMenuRow& row : Rows) {
            try {
                if (row.Section == section.Code && row.Tag > 0 &&
                    IsButtonAddToGUI(UserLogin, row.Tag, LocalActionTable))
                    out.SetTagItem.AppendRow({row.Tag, row.Position});
            } catch (...) {
                // that row only
                db::TraceError("userLayout");
            }
        }
        // A section whose buttons were all filtered out gets no page.
        if (out.SetTagItem.RecordCount() > 0)
            Out << out;
    }
}

// Builds the four standard sections from the local action table alone. It stores each shown button
// as the user's row as it goes, so the next call finds rows and takes userLayout instead.
void standardLayout(int UserLogin, TLocalTable& LocalActionTable, QList<TUserGUISection>& Out)
{
    for (TAppGUISection section : {APPDB, APPDATA, APPSHEDULE, APPTOOLS}) {
        const QString code = AppGUISectionAsString(section);
        TUserGUISection out;
        out.Section = section;
        CreateSetTagItem(out.SetTagItem);
        for (int i = 0; i < LocalActionTable.RecordCount(); ++i) {
            // ITEM_SECTION must equal the code exactly, case included.
            if (LocalActionTable.Value(i, QStringLiteral("ITEM_SECTION")).toString() != code)
                continue;
            const int tag = intOf(LocalActionTable.Value(i, kItemTag));
            if (tag <= 0 || !IsButtonAddToGUI(UserLogin, tag, LocalActionTable))
                continue;
            const QVariant position = LocalActionTable.Value(i, kItemSectionId);
            out.SetTagItem.AppendRow({tag, position});
            // A NULL position is written to the database as 0, while SetTagItem keeps it NULL.
            AddItemToUserMenu(UserLogin, section, tag, intOf(position));
        }
        if (out.SetTagItem.RecordCount() > 0)
            Out << out;
    }
}

} // namespace

QList<TUserGUISection> UserGraphicInterfaceSections(int UserLogin, TLocalTable& LocalActionTable)
{
    QList<TUserGUISection> out;
    // Controls stay off while the table is searched row by row. The catch below ensures
    // EnableControls is reached after any error.
    LocalActionTable.DisableControls();
    try {
        // All rows are read inside this transaction. The layout work, which opens transactions of
        // its own for the filter and the writes, starts only after it ends.
        const QList<TMenuRow> rows = WithUsersTransaction([&](db::Transaction& Users) {
            db::Query q(Users, QStringLiteral("select ITEM_SECTION_CAPTION, ITEM_TAG, ITEM_SECTION_ID\n"
                                              "from SYN_GUI_MENU\n"
                                              "where UZYTKOWNIK=:UZYTKOWNIK\n"
                                              "order by SECTION_ID, ITEM_SECTION_CAPTION, ITEM_SECTION_ID, ITEM_TAG"));
            q.setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
            q.execute();
            QList<TMenuRow> read;
            while (q.next())
                read << TMenuRow{q.text(QStringLiteral("ITEM_SECTION_CAPTION")), intOf(q.value(1)), q.value(2)};
            return read;
        });
        // If standardLayout fails midway, the rows it already wrote stay, so the next call reads
        // that partial set as the user's own layout.
        if (!rows.isEmpty())
            userLayout(UserLogin, rows, LocalActionTable, out);
        else
            standardLayout(UserLogin, LocalActionTable, out);
    } catch (...) {
        // what was read so far is shown
        db::TraceError("UserGraphicInterfaceSections");
    }
    LocalActionTable.EnableControls();
    return out;
}

void CreateUserGUIMenuTable(TLocalTable& Rows)
{
    // Without the data module there is no T_GUI_MENU to take the field definitions from, so this
    // throws rather than leave Rows without columns.
    if (!Core().DM)
        throw std::logic_error("no data module");
    GetLocalTableFieldsDefinition(Core().DM->T_GUI_MENU, Rows);
}

bool SaveUserGUIMenuRows(int UserLogin, TLocalTable& Rows)
{
    // No data module: nothing is written and false is returned, the same as for a failed save.
    if (!Core().DM)
        return false;
    TTableComponent menu = Core().DM->T_GUI_MENU;
    // The detail save ties the rows to the user through the UZYTKOWNIK index field, with UserLogin
    // as its value. KLUCZ is the field passed to be left out.
    menu.IndexFieldNames = QStringLiteral("UZYTKOWNIK");
    return RunInUsersTransaction(
        [&](db::Transaction& tr) { SaveDetailTable(Rows, menu, UserLogin, {QStringLiteral("KLUCZ")}, tr); });
}

bool DropUserGraphicInterfaceStructure(int UserLogin)
{
    return RunInUsersTransaction([&](db::Transaction& tr) {
        // Only SYN_GUI_MENU is cleared; the user's hot keys in SYN_GUI_HOT_KEY stay.
        db::Query q(tr, QStringLiteral("delete from SYN_GUI_MENU\n"
                                       "where UZYTKOWNIK=:UZYTKOWNIK"));
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
        q.execute();
    });
}

QList<TStandardButton> StandardSectionButtons(TAppGUISection Section)
{
    return WithUsersTransaction([&](db::Transaction& Users) {
        // SYN_GUI_IMAGE is read without any user, and SECTION is bound to the section's code.
        db::Query q(Users, QStringLiteral("select ITEM_TAG, ITEM_HINT, ITEM_CAPTION\n"
                                          "from SYN_GUI_IMAGE \n"
                                          "where  ITEM_SECTION=:SECTION\n"
                                          "order by ITEM_SECTION_ID"));
        q.setParam(QStringLiteral("SECTION"), AppGUISectionAsString(Section));
        q.execute();
        QList<TStandardButton> out;
        while (q.next())
            out << TStandardButton{intOf(q.value(0)), q.text(QStringLiteral("ITEM_HINT")),
                                   q.text(QStringLiteral("ITEM_CAPTION"))};
        return out;
    });
}

void ReadStandardSectionTags(TAppGUISection Section, TLocalTable& SetTagItem)
{
    WithUsersTransaction([&](db::Transaction& Users) {
        // Made inside the transaction's work, so a run repeated after a lost connection starts
        // again from an empty table instead of adding the rows twice.
        CreateSetTagItem(SetTagItem);
        // Grouping drops duplicate pairs of tag and place.
        db::Query q(Users, QStringLiteral("select ITEM_TAG, ITEM_SECTION_ID\n"
                                          "from SYN_GUI_IMAGE\n"
                                          "where ITEM_SECTION=:ITEM_SECTION\n"
                                          "group by ITEM_TAG, ITEM_SECTION_ID\n"
                                          "order by ITEM_SECTION_ID"));
        q.setParam(QStringLiteral("ITEM_SECTION"), AppGUISectionAsString(Section));
        q.execute();
        while (q.next())
            SetTagItem.AppendRow({q.value(0), q.value(1)});
    });
}

QByteArray ButtonImageBytes(int Tag)
{
    return WithUsersTransaction([&](db::Transaction& Users) {
        db::Query q(Users, QStringLiteral("select a.ITEM_TAG, b.ITEM_IMAGE, a.ITEM_IMAGE_ID\n"
                                          "from SYN_GUI_IMAGE a, APP_IMAGE b\n"
                                          "where a.ITEM_IMAGE_ID=b.IMAGE_ID\n"
                                          "and a.ITEM_TAG=:ITEM_TAG"));
        q.setParam(kItemTag, Tag);
        q.execute();
        // Only the first joined row is read. A button with no image row, or with no APP_IMAGE
        // match, gives an empty array.
        return q.next() ? q.value(1).toByteArray() : QByteArray();
    });
}

// ---- hot keys

void ApplyUserHotKeySettings(int UserLogin, TLocalTable& LocalActionTable)
{
    LocalActionTable.DisableControls();
    // The guard re-enables controls even when the query throws, since errors here reach the
    // caller.
    struct Enable {
        TLocalTable& t;
        ~Enable() { t.EnableControls(); }
    } enable{LocalActionTable};
    // setting a key again is harmless: a read run again after a lost connection sets the same
    const int column = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_HOT_KEY"));
    WithUsersTransaction([&](db::Transaction& Users) {
        db::Query q(Users, QStringLiteral("select ITEM_TAG, ITEM_HOT_KEY\n"
                                          "from SYN_GUI_HOT_KEY\n"
                                          "where UZYTKOWNIK=:UZYTKOWNIK"));
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
        q.execute();
        while (q.next()) {
            // Stored keys for tags that the table does not know are skipped.
            const int row = LocalActionTable.Find({kItemTag}, {q.value(0)});
            if (row >= 0 && column >= 0)
                LocalActionTable.SetValue(row, column, q.value(1));
        }
    });
}

bool ResetHotKey(int Tag, int UserLogin, TLocalTable& LocalActionTable)
{
    // An empty key is stored instead of the row being deleted, so the user's choice of no key
    // survives the next ApplyUserHotKeySettings.
    const bool stored = RunInUsersTransaction([&](db::Transaction& tr) {
        db::Query q(tr, QStringLiteral("UPDATE OR INSERT INTO SYN_GUI_HOT_KEY\n"
                                       "(UZYTKOWNIK, ITEM_HOT_KEY, ITEM_TAG)\n"
                                       "VALUES (:UZYTKOWNIK, :ITEM_HOT_KEY, :ITEM_TAG)\n"
                                       "MATCHING (UZYTKOWNIK,ITEM_TAG)"));
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
        q.setParam(QStringLiteral("ITEM_HOT_KEY"), QString());
        q.setParam(kItemTag, Tag);
        q.execute();
    });
    // The table is cleared only after the write has committed, so a failed reset leaves both the
    // database and the table as they were.
    if (!stored)
        return false;
    const int row = LocalActionTable.Find({kItemTag}, {Tag});
    const int column = LocalActionTable.ColumnIndex(QStringLiteral("ITEM_HOT_KEY"));
    if (row >= 0 && column >= 0)
        LocalActionTable.SetValue(row, column, QString());
    return true;
}

bool DeletePrivUserHotKey(int UserLogin)
{
    return RunInUsersTransaction([&](db::Transaction& tr) {
        // Removes every stored key of the user, including the empty ones ResetHotKey wrote, so
        // none is left for ApplyUserHotKeySettings to apply.
        db::Query q(tr, QStringLiteral("delete from SYN_GUI_HOT_KEY\n"
                                       "where UZYTKOWNIK =:UZYTKOWNIK"));
        q.setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
        q.execute();
    });
}

QString GetLoginName(int UserLogin)
{
    // Checked before any database work, so no query runs without an application instance or while
    // it closes down.
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return QString();
    return WithUsersTransaction([&](db::Transaction& Users) {
        db::Query q(Users, QStringLiteral("select IDENTYFIKATOR\n"
                                          "from UZYTKOWNICY\n"
                                          "where KLUCZ=:KLUCZ"));
        q.setParam(QStringLiteral("KLUCZ"), UserLogin);
        q.execute();
        // No user with that KLUCZ gives an empty name.
        return q.next() ? q.text(QStringLiteral("IDENTYFIKATOR")) : QString();
    });
}
