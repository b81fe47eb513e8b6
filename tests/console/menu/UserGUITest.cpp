// The application menu per user: section names, the access filter, the layout a user gets (new
// or saved), saving and dropping it, editing the buttons of a section, button pictures and the
// user's hot keys, against a user database of the embedded engine.
#include "console/support/ConsoleFixture.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/menu/UserGUI.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Firebird.h"
#include "db/Script.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTabBar>
#include <QTest>
#include <QWidget>

namespace {

// A row of the local action table.
struct TAction {
    // The tag fills both ITEM_TAG and ITEM_IMAGE_ID, and it also builds the action name, caption
    // and hint, so tag 3 gives "ac3", "Przycisk 3" and "Opis 3".
    int Tag;
    const char* Section;
    // Ties are allowed. In kBuiltIn, tags 5 and 105 share place 2 and tags 10 and 11 share place
    // 5, so the tests can check how equal places are ordered.
    QVariant Position; // ITEM_SECTION_ID
    // Written to ITEM_VISIBLE. A 0 takes the button out of the user's reach, and a null QVariant
    // writes NULL, which the access filter reads as 0.
    QVariant Visible = 1;
    // The key the action table itself defines. A key saved for the user in SYN_GUI_HOT_KEY
    // replaces it when hot keys are applied.
    QString HotKey = QString();
};

// The console's built-in buttons as the local action table holds them.
const QList<TAction> kBuiltIn = {
    {1, "APPDB", 0},     {2, "APPDB", 0},     {103, "APPDB", 0},    {3, "APPDATA", 1},    {4, "APPDATA", 3},
    {5, "APPDATA", 2},   {105, "APPDATA", 2}, {6, "APPSHEDULE", 0}, {7, "APPSHEDULE", 1}, {8, "APPSHEDULE", 2},
    {10, "APPTOOLS", 5}, {12, "APPTOOLS", 6}, {11, "APPTOOLS", 5},
};

// Builds a local table with one row per TAction, in list order, with SECTION_ID always 0. For {3,
// "APPDATA", 1} the row is 3, "ac3", "Przycisk 3", "Opis 3", 1, "", "APPDATA", 1, 0, 3.
TLocalTable actionTable(const QList<TAction>& Rows)
{
    using Kind = db::FieldInfo::Kind;
    TLocalTable t({TLocalColumn{"ITEM_TAG", Kind::Integer}, TLocalColumn{"ITEM_ACTION", Kind::Text, true, 100},
                   TLocalColumn{"ITEM_CAPTION", Kind::Text, true, 100},
                   TLocalColumn{"ITEM_HINT", Kind::Text, true, 200}, TLocalColumn{"ITEM_VISIBLE", Kind::Integer},
                   TLocalColumn{"ITEM_HOT_KEY", Kind::Text, true, 100},
                   TLocalColumn{"ITEM_SECTION", Kind::Text, true, 100}, TLocalColumn{"ITEM_SECTION_ID", Kind::Integer},
                   TLocalColumn{"SECTION_ID", Kind::Integer}, TLocalColumn{"ITEM_IMAGE_ID", Kind::Integer}});
    for (const TAction& a : Rows)
        t.AppendRow({a.Tag, QStringLiteral("ac%1").arg(a.Tag), QStringLiteral("Przycisk %1").arg(a.Tag),
                     QStringLiteral("Opis %1").arg(a.Tag), a.Visible, a.HotKey, QString::fromLatin1(a.Section),
                     a.Position, 0, a.Tag});
    // Hands the table back positioned on its first row.
    t.First();
    return t;
}

// With tags 6, 7 and 8 (the schedule's task commands) out of the user's reach.
QList<TAction> withoutSchedule()
{
    // Works on a copy, so kBuiltIn itself keeps every button visible for the other tests.
    QList<TAction> rows = kBuiltIn;
    for (TAction& a : rows)
        if (a.Tag >= 6 && a.Tag <= 8)
            a.Visible = 0;
    return rows;
}

// Encodes a 6×6 image of one colour as PNG bytes for an APP_IMAGE blob. The tests read the colour
// back at pixel (1,1).
QByteArray png(const QColor& colour)
{
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, so after save() the array holds the whole PNG file.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The pager as text: per page "name|caption|tags".
QStringList describe(TabPager* pager)
{
    QStringList out;
    // A null pager gives an empty list, so a load that builds no pager compares unequal to any
    // expected layout.
    if (!pager)
        return out;
    for (int i = 0; i < pager->PageCount(); ++i) {
        TabPage* page = pager->Page(i);
        QStringList tags;
        // Only the page's first ImageListBox child is read. A page without one, such as the blank
        // first page, gets an empty tags part, giving "||".
        if (ImageListBox* box = page->findChild<ImageListBox*>())
            for (int j = 0; j < box->ItemCount(); ++j)
                tags << QString::number(box->Item(j)->Tag());
        // Each page becomes "objectName|Caption|tags", with the tags listed in the box's item
        // order.
        out << page->objectName() + "|" + page->Caption() + "|" + tags.join(',');
    }
    return out;
}

// The layout kBuiltIn yields: a blank first page, then the four sections in their standard order.
// Buttons sort by place, and ties keep table order. For DANE that is 3 (place 1), then 5 and 105
// (both place 2), then 4 (place 3). For NARZĘDZIA, 10 and 11 share place 5 and come before 12 at
// place 6.
const QStringList kStandard = {
    "||",
    "TAB__BAZA_DANYCH_| BAZA DANYCH |1,2,103",
    "TAB__DANE_| DANE |3,5,105,4",
    "TAB__HARMONOGRAM_| HARMONOGRAM |6,7,8",
    "TAB__NARZĘDZIA_| NARZĘDZIA |10,11,12",
};

} // namespace

// Runs each test against the users database, filled from two SQL fixtures. It tracks the current
// user key, the window the loader builds into and the panel the pager ends up under.
class UserGUITest : public DataModuleTest {
protected:
    // The form passed to the loader; the loaded pager is found under its "AppGUIPanel" child.
    QWidget form;
    // Owned by form through the Qt parent, so it is freed with form and never deleted by hand.
    QWidget* panel = nullptr;

    void SetUp() override
    {
        DataModuleTest::SetUp();
        // Connects as the administrator so the fixture scripts can create and fill tables.
        db::Attachment att;
        att.connect(users, testsupport::adminUser(), testsupport::adminPassword());
        for (const char* fixture : {"app_image.sql", "uzytkownicy.sql"}) {
            QFile f(testsupport::fixturePath(QString::fromLatin1(fixture)));
            // ASSERT_TRUE inside the loop ends SetUp at a missing fixture, so no test runs against
            // a half-filled database.
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            db::runScript(att, QString::fromUtf8(f.readAll()));
        }
        // User 1 is the current user for the console core, and TearDown sets it back to 0.
        Core().Kod_uzytkownika = 1;
        form.resize(800, 400);
        panel = new QWidget(&form);
        panel->setObjectName("AppGUIPanel");
        // Only 250 of the form's 400 pixels of height go to the panel that hosts the pager.
        panel->resize(800, 250);
    }
    void TearDown() override
    {
        // The loader builds a new pager on each load, and only the last one is still held here.
        // Deleting a null pointer does nothing, so tests that never load are fine.
        delete App().ATabPager.data();
        Core().Kod_uzytkownika = 0;
        DataModuleTest::TearDown();
    }

    QStringList load(TLocalTable& table, int user = 1)
    {
        // Builds the user's menu into form from the action table, reading and, for a user without
        // rows, writing SYN_GUI_MENU.
        LoadUserGraphicInterfaceStructure(&form, user, table);
        return describe(App().ATabPager);
    }
    // the user's SYN_GUI_MENU rows as "code tag place page" in a fixed order
    QStringList menuRows(int user = 1)
    {
        // Null SECTION_ID prints as "null", so rows written without a page number stand apart from
        // page 0.
        QStringList out;
        for (const QVariantList& r :
             testsupport::runSql(users,
                                 "select ITEM_SECTION_CAPTION, ITEM_TAG, ITEM_SECTION_ID, SECTION_ID from SYN_GUI_MENU "
                                 "where UZYTKOWNIK = :U order by ITEM_TAG",
                                 {{"U", user}}))
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(),
                            r[3].isNull() ? QStringLiteral("null") : r[3].toString());
        return out;
    }
    void addMenuRow(int user, const QString& code, int tag, int place, const QVariant& page)
    {
        // page is a QVariant, so a row can be written with a NULL page number.
        testsupport::runSql(
            users,
            "insert into SYN_GUI_MENU (KLUCZ, UZYTKOWNIK, ITEM_SECTION_CAPTION, ITEM_TAG, ITEM_SECTION_ID, SECTION_ID) "
            "values (0, :U, :C, :T, :P, :S)",
            {{"U", user}, {"C", code}, {"T", tag}, {"P", place}, {"S", page}});
    }
    void setAccessFlag(int user, const QVariant& flag)
    {
        // Writes the user's look record. Passing an invalid QVariant stores NULL in
        // BUTTON_STATE_IS_NOT_ACCESS.
        testsupport::runSql(
            users, "insert into SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, BUTTON_STATE_IS_NOT_ACCESS) values (0, :U, :F)",
            {{"U", user}, {"F", flag}});
    }
    void addStandardButton(int tag, const QString& section, int place, const QVariant& imageId = QVariant())
    {
        // A standard-button row in SYN_GUI_IMAGE. An invalid imageId stores a NULL picture number,
        // which gives the button no picture.
        testsupport::runSql(
            users,
            "insert into SYN_GUI_IMAGE (KLUCZ, ITEM_TAG, ITEM_CAPTION, ITEM_HINT, ITEM_SECTION, ITEM_SECTION_ID, "
            "ITEM_IMAGE_ID) values (0, :T, :C, :H, :S, :P, :I)",
            {{"T", tag},
             {"C", QStringLiteral("Przycisk %1").arg(tag)},
             {"H", QStringLiteral("Opis %1").arg(tag)},
             {"S", section},
             {"P", place},
             {"I", imageId}});
    }
    void addPicture(int imageId, const QByteArray& bytes)
    {
        // The same number goes into KLUCZ and IMAGE_ID; buttons find their picture through
        // IMAGE_ID.
        testsupport::runSql(users, "insert into APP_IMAGE (KLUCZ, IMAGE_ID, ITEM_IMAGE) values (:I, :I, :B)",
                            {{"I", imageId}, {"B", bytes}});
    }
    ImageListBox* activeSection(const QString& pageName)
    {
        // If no page has that name, findChild returns nullptr and that is what is passed on.
        App().ATabPager->SetActivePage(App().ATabPager->findChild<TabPage*>(pageName));
        // Returns the list box of the now active page, which is the box the editing routines
        // change.
        return GetButtonImageListBox(App().ATabPager);
    }
};

// ---- names

TEST(UserGUINamesTest, SectionsMapToCodesCaptionsAndBack)
{
    struct Case {
        TAppGUISection section;
        QString code, caption;
    };
    // APPNONE maps to an empty code and caption. APPHELP and APPPRIVATE have codes but empty
    // captions.
    const QList<Case> cases = {
        {APPNONE, "", ""},
        {APPDB, "APPDB", " BAZA DANYCH "},
        {APPDATA, "APPDATA", " DANE "},
        {APPSHEDULE, "APPSHEDULE", " HARMONOGRAM "},
        {APPTOOLS, "APPTOOLS", " NARZĘDZIA "},
        {APPHELP, "APPHELP", ""},
        {APPPRIVATE, "APPPRIVATE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(AppGUISectionAsString(c.section), c.code);
        EXPECT_EQ(AppGUISectionAsUserString(c.section), c.caption);
        EXPECT_EQ(SectionAsTextToTAppGUISection(c.code), c.section);
        // Codes read back in any letter case.
        EXPECT_EQ(SectionAsTextToTAppGUISection(c.code.toLower()), c.section);
    }
    // A code must match whole, with no extra characters or leading spaces.
    EXPECT_EQ(SectionAsTextToTAppGUISection("APPDBX"), APPNONE);
    EXPECT_EQ(SectionAsTextToTAppGUISection(" APPDB"), APPNONE);
    // The page name is "TAB_" followed by the caption with its spaces turned into underscores, so
    // " BAZA DANYCH " becomes "TAB_" + "_BAZA_DANYCH_".
    EXPECT_EQ(TabPageName(" BAZA DANYCH "), "TAB__BAZA_DANYCH_");
    EXPECT_EQ(TabPageName(" NARZĘDZIA "), "TAB__NARZĘDZIA_");
}

TEST(UserGUINamesTest, PageNamesMapBackToSections)
{
    struct Case {
        QString name;
        TAppGUISection section;
    };
    // Matching ignores letter case, as "tab__harmonogram_" and "TAB__narzędzia_" show.
    const QList<Case> cases = {
        {"TAB__BAZA_DANYCH_", APPDB},
        {"TAB__DANE_", APPDATA},
        {"tab__harmonogram_", APPSHEDULE},
        {"TAB__narzędzia_", APPTOOLS},
        {"TAB__POMOC_", APPHELP},
        {"TAB__MENU_UŻYTKOWNIKA_", APPPRIVATE},
        // the list box's name from its fourth character
        {QStringLiteral("APPTAB__DANE_").mid(3, 30), APPDATA},
        // a part of a page name is enough; the rows are tried from DANE on
        {"TAB_", APPDATA},
        {"DANYCH", APPDB},
        {"POMOC", APPHELP},
        {"TAB__DANE_X", APPNONE},
        {"APPTAB__DANE_", APPNONE},
        {"", APPNONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TabNamePageToAppGUISection(c.name), c.section) << c.name.toStdString();
}

TEST(UserGUINamesTest, SectionButtonsComeInPlaceOrderNullFirstTiesAsAdded)
{
    // Makes a two-column table of tag and place; each AppendRow below gives those two values.
    TLocalTable set;
    CreateSetTagItem(set);
    set.AppendRow({11, 5});
    set.AppendRow({10, 5});
    set.AppendRow({12, 2});
    set.AppendRow({13, QVariant()});
    set.AppendRow({14, -1});
    // Buttons sort by place with NULL first: 13 (NULL), 14 (-1), 12 (2). Then 11 and 10, which
    // share place 5, keep the order they were added.
    EXPECT_EQ(SetTagItemTags(set), (QList<int>{13, 14, 12, 11, 10}));
}

// ---- the access filter

TEST_F(UserGUITest, AccessFilterShowsButtonsWithoutAccessOnlyWhenTheLookRecordSaysSo)
{
    // Tag 6 is shown when its ITEM_VISIBLE is nonzero. When it is 0, tag 6 is shown only if the
    // look record holds exactly 1. A tag missing from the table is never shown, whatever the flag.
    struct Case {
        const char* name;
        QVariant visible; // of tag 6; null: tag 6 not in the table
        QVariant flag;    // BUTTON_STATE_IS_NOT_ACCESS; invalid: no look record
        bool shown;
    };
    const QList<Case> cases = {
        {"visible", 1, QVariant(), true},
        {"visible whatever the flag", 1, 0, true},
        {"any value but 0 counts as visible", 2, 0, true},
        {"no access, no look record", 0, QVariant(), false},
        {"no access, flag 0", 0, 0, false},
        {"no access, flag NULL", 0, QVariant(QMetaType::fromType<int>()), false},
        {"no access, flag 1", 0, 1, true},
        {"no access, flag 2", 0, 2, false},
        {"NULL reads as 0", QVariant(QMetaType::fromType<int>()), 1, true},
        {"not in the table", QVariant(), 1, false},
    };
    // Each case gets its own user key from 11 up, so a look record written by one case cannot
    // decide the next.
    int user = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++user;
        // An invalid flag means no look record at all. A null flag becomes a record holding NULL,
        // which counts like 0.
        if (c.flag.isValid())
            setAccessFlag(user, c.flag.isNull() ? QVariant() : c.flag);
        // Tag 1 is always present, so the table is never empty and only tag 6's own row changes
        // between cases.
        QList<TAction> rows = {{1, "APPDB", 0}};
        if (c.visible.isValid())
            rows << TAction{6, "APPSHEDULE", 0, c.visible.isNull() ? QVariant() : c.visible};
        TLocalTable table = actionTable(rows);
        EXPECT_EQ(IsButtonAddToGUI(user, 6, table), c.shown);
    }
}

// ---- loading

TEST_F(UserGUITest, NewUserGetsTheStandardSectionsWrittenWithoutPageAndTheSameOrderNextTime)
{
    // User 1 has no SYN_GUI_MENU rows yet, so this load builds the standard layout and saves it.
    TLocalTable table = actionTable(kBuiltIn);
    EXPECT_EQ(load(table), kStandard);
    EXPECT_EQ(App().ATabPager->objectName(), "APP_GUI_TAB_PAGER");
    EXPECT_EQ(App().ATabPager->parentWidget(), panel);
    EXPECT_TRUE(App().ATabPager->isHidden());
    EXPECT_TRUE(App().ATabPager->TabReorder());
    // The blank first page is the active one after a load.
    EXPECT_EQ(App().ATabPager->ActivePageIndex(), 0);
    // Index 2 is DANE, because index 0 is the blank page and 1 is BAZA DANYCH.
    ImageListBox* box = App().ATabPager->Page(2)->findChild<ImageListBox*>();
    ASSERT_NE(box, nullptr);
    // The list box is named "APP" plus its page name.
    EXPECT_EQ(box->objectName(), "APPTAB__DANE_");
    EXPECT_EQ(box->Rows(), 1);
    EXPECT_FALSE(box->Header().Visible);
    EXPECT_FALSE(box->Footer().Visible);

    // One row per button, in tag order, each with its place from the action table and a NULL page
    // number.
    EXPECT_EQ(menuRows(), (QStringList{"APPDB 1 0 null", "APPDB 2 0 null", "APPDATA 3 1 null", "APPDATA 4 3 null",
                                       "APPDATA 5 2 null", "APPSHEDULE 6 0 null", "APPSHEDULE 7 1 null",
                                       "APPSHEDULE 8 2 null", "APPTOOLS 10 5 null", "APPTOOLS 11 5 null",
                                       "APPTOOLS 12 6 null", "APPDB 103 0 null", "APPDATA 105 2 null"}));
    // Only the loading user's rows are written.
    EXPECT_TRUE(menuRows(2).isEmpty());

    // the second start reads the rows: sections without a page number keep the standard order
    QPointer<TabPager> first = App().ATabPager;
    TLocalTable again = actionTable(kBuiltIn);
    EXPECT_EQ(load(again), kStandard);
    EXPECT_TRUE(first.isNull());
    // Still 13 rows: a user who already has rows gets nothing more written.
    EXPECT_EQ(menuRows().size(), 13);
}

TEST_F(UserGUITest, StandardLayoutLeavesOutButtonsSectionsAndTagsTheUserMayNotHave)
{
    struct Case {
        const char* name;
        QList<TAction> rows;
        QVariant flag;
        QStringList pages;
    };
    // The rows of tag 0 and tag -4 give no button. APPHELP and APPPRIVATE give no page. The row
    // coded "appdata" gives no button. DANE's rows all fall away, so DANE gets no page and no
    // empty section is made.
    QList<TAction> odd = {{1, "APPDB", 0},       {0, "APPDB", 1},    {-4, "APPDATA", 0}, {20, "APPHELP", 0},
                          {21, "APPPRIVATE", 0}, {22, "appdata", 0}, {23, "APPTOOLS", 0}};
    const QList<Case> cases = {
        {"no access to the schedule",
         withoutSchedule(),
         QVariant(),
         {kStandard[0], kStandard[1], kStandard[2], kStandard[4]}},
        {"no access, but shown by the look record", withoutSchedule(), 1, kStandard},
        {"tags of 0 and below, other sections, codes in other case",
         odd,
         QVariant(),
         {"||", "TAB__BAZA_DANYCH_| BAZA DANYCH |1", "TAB__NARZĘDZIA_| NARZĘDZIA |23"}},
        {"an empty table", {}, QVariant(), {"||"}},
    };
    // Users start at 21, apart from the access filter test's 11 and up.
    int user = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++user;
        // Only the second case writes a look record; flag 1 brings the hidden schedule back.
        if (c.flag.isValid())
            setAccessFlag(user, c.flag);
        TLocalTable table = actionTable(c.rows);
        EXPECT_EQ(load(table, user), c.pages);
    }
}

TEST_F(UserGUITest, SavedRowsGiveSectionsByPageAndSkipUnknownPrivateAndHelpCodes)
{
    // Tags 11 and 10 sit on page 1 with places 1 and 0, so 10 loads first.
    addMenuRow(1, "APPTOOLS", 11, 1, 1);
    addMenuRow(1, "APPTOOLS", 10, 0, 1);
    // Rows coded APPPRIVATE, APPHELP, APPFOO and the empty code add no page, even though their
    // page numbers come before DANE's.
    addMenuRow(1, "APPPRIVATE", 3, 0, 2);
    addMenuRow(1, "APPHELP", 4, 0, 3);
    addMenuRow(1, "APPFOO", 5, 0, 4);
    addMenuRow(1, "", 105, 0, 4);
    addMenuRow(1, "APPDATA", 5, 1, 5);
    // Tag 999 is not in the action table and tag 0 is below 1, so the DANE page keeps only 3
    // (place 0) and 5 (place 1).
    addMenuRow(1, "APPDATA", 999, 0, 5); // no such button
    addMenuRow(1, "APPDATA", 0, 2, 5);
    addMenuRow(1, "APPDATA", 3, 0, 5);
    // Tag 6 is hidden by withoutSchedule, so page 6 ends up with no buttons and no page.
    addMenuRow(1, "APPSHEDULE", 6, 0, 6); // no access
    addMenuRow(1, "APPDB", 1, 0, 0);
    TLocalTable table = actionTable(withoutSchedule());
    // Pages come in page-number order: 0 BAZA DANYCH, 1 NARZĘDZIA, 5 DANE.
    EXPECT_EQ(load(table), (QStringList{"||", "TAB__BAZA_DANYCH_| BAZA DANYCH |1", "TAB__NARZĘDZIA_| NARZĘDZIA |10,11",
                                        "TAB__DANE_| DANE |3,5"}));
    // a load writes nothing for a user who has rows
    EXPECT_EQ(menuRows().size(), 12);
}

TEST_F(UserGUITest, HotKeysAreAppliedAtTheEndOfTheLoad)
{
    // The saved key keeps its trailing space, and the test expects it back unchanged in the table.
    testsupport::runSql(users, "insert into SYN_GUI_HOT_KEY (KLUCZ, UZYTKOWNIK, ITEM_TAG, ITEM_HOT_KEY) "
                               "values (0, 1, 3, 'F7 ')");
    TLocalTable table = actionTable(kBuiltIn);
    load(table);
    EXPECT_EQ(table.Value(table.Find({"ITEM_TAG"}, {3}), "ITEM_HOT_KEY").toString(), "F7 ");
    // After the load the action table's controls are enabled.
    EXPECT_FALSE(table.ControlsDisabled());
}

TEST_F(UserGUITest, LoadWithoutMenuTableStillGivesTheFirstPageAndTheHotKeys)
{
    testsupport::runSql(users, "insert into SYN_GUI_HOT_KEY (KLUCZ, UZYTKOWNIK, ITEM_TAG, ITEM_HOT_KEY) "
                               "values (0, 1, 3, 'F7 ')");
    // Without SYN_GUI_MENU the load builds only the blank page, yet the next checks show the hot
    // keys still reach the table.
    testsupport::runSql(users, "drop table SYN_GUI_MENU");
    TLocalTable table = actionTable(kBuiltIn);
    EXPECT_EQ(load(table), (QStringList{"||"}));
    EXPECT_EQ(table.Value(table.Find({"ITEM_TAG"}, {3}), "ITEM_HOT_KEY").toString(), "F7 ");
    EXPECT_FALSE(table.ControlsDisabled());
}

// ---- saving and dropping

TEST_F(UserGUITest, DraggedTabsAndMovedButtonsSurviveSaveAndLoadAndEmptySectionsGo)
{
    TLocalTable table = actionTable(kBuiltIn);
    load(table);
    // The form and pager must be on screen for the mouse drag to reach the tab bar.
    form.show();
    App().ATabPager->resize(700, 200);
    App().ATabPager->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(App().ATabPager));
    // the user drags the schedule's tab in front of the data tab
    QTabBar* bar = App().ATabPager->tabBar();
    // Tab 3 is HARMONOGRAM and tab 2 is DANE. Moving left by the gap between their left edges
    // drops the schedule tab onto DANE's spot.
    const QPoint from = bar->tabRect(3).center();
    const QPoint to = from - QPoint(bar->tabRect(3).left() - bar->tabRect(2).left(), 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    // The move goes in ten steps rather than one jump, so the bar sees a gradual drag from the
    // press to the release point.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(bar, from + (to - from) * step / 10);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    ASSERT_EQ(App().ATabPager->Page(2)->objectName(), "TAB__HARMONOGRAM_");
    // moves the data section's first button right, and adds an empty section
    ImageListBox* data = activeSection("TAB__DANE_");
    // Selects tag 3, the first DANE button; moving it right gives 5,3,105,4.
    data->SetItemIndex(0);
    ASSERT_TRUE(MoveButtonToRight(App().ATabPager));
    // " NOWA " goes in right after the active DANE page, so it lands at index 4 and NARZĘDZIA
    // moves to 5.
    ASSERT_TRUE(CreateAppSectionUserGUI(App().ATabPager, " NOWA ", nullptr));

    // The null entry in the pager list is passed next to the real pager.
    SaveUserGraphicInterfaceStructure({App().ATabPager, nullptr}, 1);
    // Page numbers are page positions: BAZA DANYCH 1, HARMONOGRAM 2, DANE 3, NARZĘDZIA 5. The
    // empty NOWA at 4 saves no row. Places are positions inside the section, so DANE now has 5 at
    // 0, 3 at 1, 105 at 2 and 4 at 3.
    EXPECT_EQ(menuRows(), (QStringList{"APPDB 1 0 1", "APPDB 2 1 1", "APPDATA 3 1 3", "APPDATA 4 3 3", "APPDATA 5 0 3",
                                       "APPSHEDULE 6 0 2", "APPSHEDULE 7 1 2", "APPSHEDULE 8 2 2", "APPTOOLS 10 0 5",
                                       "APPTOOLS 11 1 5", "APPTOOLS 12 2 5", "APPDB 103 2 1", "APPDATA 105 2 3"}));
    TLocalTable again = actionTable(kBuiltIn);
    // NOWA had no rows, so it does not come back.
    EXPECT_EQ(load(again),
              (QStringList{"||", "TAB__BAZA_DANYCH_| BAZA DANYCH |1,2,103", "TAB__HARMONOGRAM_| HARMONOGRAM |6,7,8",
                           "TAB__DANE_| DANE |5,3,105,4", "TAB__NARZĘDZIA_| NARZĘDZIA |10,11,12"}));
}

TEST_F(UserGUITest, SaveRowsTakeTheSectionFromTheListBoxNameAndOnlyTagsAboveZero)
{
    TabPager pager;
    // A blank first page, so the two sections that follow get page numbers 1 and 2.
    new TabPage(&pager);
    TLocalTable set;
    CreateSetTagItem(set);
    // Places 0 to 3 give items 7, 0, -2 and 8, in that order.
    set.AppendRow({7, 0});
    set.AppendRow({0, 1});
    set.AppendRow({-2, 2});
    set.AppendRow({8, 3});
    ASSERT_TRUE(CreateAppSectionUserGUI(&pager, " HARMONOGRAM ", &set));
    ASSERT_TRUE(CreateAppSectionUserGUI(&pager, " INNA ", &set));
    TLocalTable rows;
    CreateUserGUIMenuTable(rows);
    // Only tags above zero are collected. Tag 8 keeps place 3, its position counting the two
    // skipped items. The section code comes from the list box name, so " INNA " gets an empty
    // code.
    CollectUserGraphicInterfaceStructure({nullptr, &pager}, 4, rows);
    QStringList got;
    for (int i = 0; i < rows.RecordCount(); ++i)
        got << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(rows.Value(i, "UZYTKOWNIK").toString(), rows.Value(i, "ITEM_SECTION_CAPTION").toString(),
                        rows.Value(i, "ITEM_TAG").toString(), rows.Value(i, "ITEM_SECTION_ID").toString(),
                        rows.Value(i, "SECTION_ID").toString());
    // an unknown section is saved without a code, and gets no page when loaded
    EXPECT_EQ(got, (QStringList{"4 APPSHEDULE 7 0 1", "4 APPSHEDULE 8 3 1", "4  7 0 2", "4  8 3 2"}));
}

TEST_F(UserGUITest, FailingSaveKeepsTheOldRowsAndDropEmptiesTheLayout)
{
    TLocalTable table = actionTable(kBuiltIn);
    load(table);
    const QStringList before = menuRows();
    // The check constraint rejects tag 666, so the save below fails at the database.
    testsupport::runSql(users, "alter table SYN_GUI_MENU add constraint NO_666 check (ITEM_TAG <> 666)");
    ImageListBox* db = activeSection("TAB__BAZA_DANYCH_");
    db->ClearItems();
    // The BAZA DANYCH section now holds only tag 666, so a successful save would change its rows.
    db->AddItem()->SetTag(666);
    SaveUserGraphicInterfaceStructure({App().ATabPager}, 1);
    // A save that fails leaves every earlier row as it was.
    EXPECT_EQ(menuRows(), before);

    // the same transaction serves the next write
    EXPECT_TRUE(DropUserGraphicInterfaceStructure(1));
    EXPECT_TRUE(menuRows().isEmpty());
    TLocalTable again = actionTable(kBuiltIn);
    EXPECT_EQ(load(again), kStandard);
    // The fresh standard layout writes the same 13 rows again.
    EXPECT_EQ(menuRows(), before);
}

TEST_F(UserGUITest, FailingDropKeepsTheLayout)
{
    TLocalTable table = actionTable(kBuiltIn);
    load(table);
    testsupport::runSql(users, "create exception E_KEEP 'keep'");
    // The trigger raises E_KEEP when the row of tag 103 is deleted, so user 1's drop fails
    // partway.
    testsupport::runSql(users, "create trigger KEEP_MENU for SYN_GUI_MENU before delete as begin "
                               "if (old.ITEM_TAG = 103) then exception E_KEEP; end");
    EXPECT_FALSE(DropUserGraphicInterfaceStructure(1));
    // All 13 rows remain, including those deleted before tag 103's row, so the drop takes effect
    // whole or not at all.
    EXPECT_EQ(menuRows().size(), 13);
    // User 2 has no rows, so the trigger never fires and the drop succeeds.
    EXPECT_TRUE(DropUserGraphicInterfaceStructure(2)); // nothing of another user is in the way
}

// ---- button editing

TEST_F(UserGUITest, ButtonEditingRefusesDuplicatesEdgesAndMissingSelection)
{
    // Holds the buttons to copy: tag 11 is not in DANE, while tag 3 already is.
    ImageListBox other;
    ImageListBoxItem* close = other.AddItem();
    close->SetTag(11);
    close->SetCaption("Koniec pracy");
    close->SetHint("Koniec pracy programu");
    ImageListBoxItem* data = other.AddItem();
    data->SetTag(3);

    struct Case {
        const char* name;
        std::function<bool()> edit;
        bool result;
        QString tags; // of the data section afterwards
        int selected; // afterwards
    };
    // Each case starts from DANE as 3,5,105,4 with item 1 (tag 5) selected. The selection follows
    // the selected item: after an insert at place 1 it sits at 2, and after a delete or drop
    // nothing is selected (-1).
    const QList<Case> cases = {
        {"add a new tag", [&] { return AddButtonToSection(App().ATabPager, 0, close); }, true, "3,5,105,4,11", 1},
        {"add a tag the section holds", [&] { return AddButtonToSection(App().ATabPager, 0, data); }, false,
         "3,5,105,4", 1},
        {"insert at a place", [&] { return InsertButtonToSection(App().ATabPager, 1, close); }, true, "3,11,5,105,4",
         2},
        {"insert a tag the section holds", [&] { return InsertButtonToSection(App().ATabPager, 1, data); }, false,
         "3,5,105,4", 1},
        {"move left", [&] { return MoveButtonToLeft(App().ATabPager); }, true, "5,3,105,4", 0},
        {"move right", [&] { return MoveButtonToRight(App().ATabPager); }, true, "3,105,5,4", 2},
        {"delete the selected", [&] { return DeleteButtonFromSection(App().ATabPager); }, true, "3,105,4", -1},
        {"drop all", [&] { return DropButtonsFromSection(App().ATabPager); }, true, "", -1},
    };
    // Each case loads a fresh pager, because the edits change the section and the selection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLocalTable fresh = actionTable(kBuiltIn);
        load(fresh);
        ImageListBox* box = activeSection("TAB__DANE_");
        box->SetItemIndex(1);
        EXPECT_EQ(c.edit(), c.result);
        QStringList tags;
        for (int i = 0; i < box->ItemCount(); ++i)
            tags << QString::number(box->Item(i)->Tag());
        EXPECT_EQ(tags.join(','), c.tags);
        EXPECT_EQ(box->ItemIndex(), c.selected);
    }

    // the copy carries tag, caption and hint
    TLocalTable fresh = actionTable(kBuiltIn);
    load(fresh);
    activeSection("TAB__DANE_");
    ASSERT_TRUE(AddButtonToSection(App().ATabPager, 0, close));
    // Index 4 is the copy appended after DANE's four buttons.
    ImageListBoxItem* copy = GetButtonImageListBox(App().ATabPager)->Item(4);
    EXPECT_EQ(copy->Caption(), "Koniec pracy");
    EXPECT_EQ(copy->Hint(), "Koniec pracy programu");
}

TEST_F(UserGUITest, EdgeMovesAndNoSectionChangeNothing)
{
    struct Case {
        const char* name;
        // The blank first page has no list box, so the editing routines have nothing to act on
        // there.
        const char* page; // active page; nullptr: the blank first page
        int selected;
        std::function<bool()> edit;
    };
    const QList<Case> cases = {
        {"first button left", "TAB__DANE_", 0, [] { return MoveButtonToLeft(App().ATabPager); }},
        {"last button right", "TAB__DANE_", 3, [] { return MoveButtonToRight(App().ATabPager); }},
        {"left without a selection", "TAB__DANE_", -1, [] { return MoveButtonToLeft(App().ATabPager); }},
        {"right without a selection", "TAB__DANE_", -1, [] { return MoveButtonToRight(App().ATabPager); }},
        {"delete without a selection", "TAB__DANE_", -1, [] { return DeleteButtonFromSection(App().ATabPager); }},
        {"delete on the blank page", nullptr, 0, [] { return DeleteButtonFromSection(App().ATabPager); }},
        {"drop on the blank page", nullptr, 0, [] { return DropButtonsFromSection(App().ATabPager); }},
        {"move on the blank page", nullptr, 0, [] { return MoveButtonToRight(App().ATabPager); }},
        {"no pager", nullptr, 0, [] { return MoveButtonToRight(nullptr) || DropButtonsFromSection(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLocalTable table = actionTable(kBuiltIn);
        load(table);
        // DANE's box is fetched by name, whatever page is active, so its selection can be checked
        // after every case.
        ImageListBox* data = App().ATabPager->findChild<ImageListBox*>("APPTAB__DANE_");
        data->SetItemIndex(c.selected);
        if (c.page)
            activeSection(c.page);
        else
            EXPECT_EQ(GetButtonImageListBox(App().ATabPager), nullptr);
        EXPECT_FALSE(c.edit());
        // No case may change any page or button.
        EXPECT_EQ(describe(App().ATabPager), kStandard);
        // A refused edit leaves DANE's selection where the case put it.
        EXPECT_EQ(data->ItemIndex(), c.selected);
    }
}

TEST_F(UserGUITest, NewSectionLandsAfterTheActivePageAndAnEmptyCaptionMakesNone)
{
    TLocalTable table = actionTable(kBuiltIn);
    load(table);
    // Index 2 is DANE, so the new section goes in at 3.
    App().ATabPager->SetActivePageIndex(2);
    // An empty caption makes no page; the five pages stay.
    EXPECT_FALSE(CreateAppSectionUserGUI(App().ATabPager, "", nullptr));
    EXPECT_EQ(App().ATabPager->PageCount(), 5);
    ASSERT_TRUE(CreateAppSectionUserGUI(App().ATabPager, " MOJE ", nullptr));
    EXPECT_EQ(App().ATabPager->Page(3)->objectName(), "TAB__MOJE_");
    // The new page becomes the active one.
    EXPECT_EQ(App().ATabPager->ActivePageIndex(), 3);
    ImageListBox* box = GetButtonImageListBox(App().ATabPager);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), "APPTAB__MOJE_");
    // A section created with a null set starts with no buttons.
    EXPECT_EQ(box->ItemCount(), 0);

    struct Case {
        QString caption;
        bool exists;
    };
    for (const Case& c :
         QList<Case>{{" dane ", true}, {" narzędzia ", true}, {" MOJE ", true}, {"DANE", false}, {" POMOC ", false}}) {
        EXPECT_EQ(IsTabPageSectionExists(App().ATabPager, c.caption), c.exists) << c.caption.toStdString();
    }
    EXPECT_FALSE(IsTabPageSectionExists(nullptr, " DANE "));
}

TEST_F(UserGUITest, RestoreAppendsTheStandardButtonsWithoutTheFilterAndPaintsThem)
{
    // DANE's standard buttons go in at places 3 (1), 5 (2), 50 (3) and 4 (4). Tag 1 belongs to
    // BAZA DANYCH and is not added to DANE.
    addStandardButton(3, "APPDATA", 1);
    addStandardButton(4, "APPDATA", 4);
    addStandardButton(5, "APPDATA", 2, 392);
    addStandardButton(50, "APPDATA", 3); // unknown to the action table
    addStandardButton(1, "APPDB", 0);
    addPicture(392, png(Qt::green));
    // Every saved caption becomes 'Zapisany'. It shows only for tag 50, which has no row in the
    // action table; the others take their caption from the table.
    testsupport::runSql(users, "update SYN_GUI_IMAGE set ITEM_CAPTION = 'Zapisany'");
    QList<TAction> rows = kBuiltIn;
    // kBuiltIn index 4 is tag 4, and index 5 is tag 5.
    rows[4].Visible = 0; // tag 4: no access
    rows[5].HotKey = "F5";
    TLocalTable table = actionTable(rows);
    load(table);

    ImageListBox* data = activeSection("TAB__DANE_");
    ASSERT_TRUE(DropButtonsFromSection(App().ATabPager));
    ASSERT_TRUE(RestoreButtonsToSection(App().ATabPager, table));
    QStringList got;
    for (int i = 0; i < data->ItemCount(); ++i) {
        const ImageListBoxItem* item = data->Item(i);
        got << QStringLiteral("%1 %2 %3 %4")
                   .arg(item->Tag())
                   .arg(item->PlainCaption(), item->Hint())
                   .arg(item->Visible());
    }
    // Restore ignores the access filter, so tag 4 comes back despite ITEM_VISIBLE 0. Tag 5's hint
    // ends with its hot key in brackets. Tag 50 is added with Visible 0.
    EXPECT_EQ(got, (QStringList{"3 Przycisk 3 Opis 3 1", "5 Przycisk 5 Opis 5 [F5] 1", "50 Zapisany Opis 50 0",
                                "4 Przycisk 4 Opis 4 1"}));
    // Tag 5's saved picture number 392 points to the green PNG.
    EXPECT_EQ(data->Item(1)->Picture().pixelColor(1, 1), QColor(Qt::green));

    // a section without standard buttons gets none, and no stand-in item stays behind
    ASSERT_TRUE(CreateAppSectionUserGUI(App().ATabPager, " MOJE ", nullptr));
    // MOJE has no standard buttons, so restore reports false and adds nothing.
    EXPECT_FALSE(RestoreButtonsToSection(App().ATabPager, table));
    EXPECT_EQ(GetButtonImageListBox(App().ATabPager)->ItemCount(), 0);
    App().ATabPager->SetActivePageIndex(0);
    // The blank first page has no list box to restore into.
    EXPECT_FALSE(RestoreButtonsToSection(App().ATabPager, table));
}

// ---- pictures

TEST_F(UserGUITest, ButtonPictureComesFromItsPictureNumberAndBadBlobsChangeNothing)
{
    // Tag 3 points to a valid red PNG and tag 4 to a blob that is not an image.
    addStandardButton(3, "APPDATA", 1, 390);
    addStandardButton(4, "APPDATA", 3, 391);
    addStandardButton(5, "APPDATA", 2, 392); // no picture stored
    addStandardButton(6, "APPSHEDULE", 0);   // no picture number
    addPicture(390, png(Qt::red));
    addPicture(391, "no picture here");
    struct Case {
        int tag;
        QColor colour; // invalid: the picture stays as it was
    };
    // Only tag 3 gets a new picture. Tags 4, 5, 6 and 77 (which has no row) keep the blue one they
    // start with.
    for (const Case& c : QList<Case>{{3, Qt::red}, {4, QColor()}, {5, QColor()}, {6, QColor()}, {77, QColor()}}) {
        SCOPED_TRACE(c.tag);
        ImageListBox box;
        ImageListBoxItem* item = box.AddItem();
        item->SetTag(c.tag);
        QImage before(2, 2, QImage::Format_RGB32);
        before.fill(Qt::blue);
        item->SetPicture(before);
        // No stored picture, a bad blob, no picture number and no row all pass without an
        // exception.
        EXPECT_NO_THROW(LoadButtonImage(item));
        EXPECT_EQ(item->Picture().pixelColor(1, 1), c.colour.isValid() ? c.colour : QColor(Qt::blue));
    }

    // a copied button brings its picture
    TLocalTable table = actionTable(kBuiltIn);
    load(table);
    activeSection("TAB__HARMONOGRAM_");
    ImageListBox source;
    source.AddItem()->SetTag(3);
    // Copying tag 3 into HARMONOGRAM also loads its picture from SYN_GUI_IMAGE and APP_IMAGE.
    ASSERT_TRUE(InsertButtonToSection(App().ATabPager, 0, source.Item(0)));
    EXPECT_EQ(GetButtonImageListBox(App().ATabPager)->Item(0)->Picture().pixelColor(1, 1), QColor(Qt::red));
}

TEST_F(UserGUITest, PictureQueryErrorsReachTheEditingRoutinesAsFalse)
{
    TLocalTable table = actionTable(kBuiltIn);
    load(table);
    // With APP_IMAGE gone, the picture query fails with an exception.
    testsupport::runSql(users, "drop table APP_IMAGE");
    ImageListBox source;
    source.AddItem()->SetTag(11);
    EXPECT_THROW(LoadButtonImage(source.Item(0)), std::exception);
    activeSection("TAB__DANE_");
    // AddButtonToSection turns that exception into false.
    EXPECT_FALSE(AddButtonToSection(App().ATabPager, 0, source.Item(0)));
    // the item was added before its picture failed, and stays
    EXPECT_EQ(GetButtonImageListBox(App().ATabPager)->ItemCount(), 5);
}

// ---- hot keys

TEST_F(UserGUITest, ResetKeyStaysEmptyAfterRestartAndDeletingAllBringsTheDefinedKeysBack)
{
    QList<TAction> defined = kBuiltIn;
    // kBuiltIn index 3 is tag 3, and index 4 is tag 4.
    defined[3].HotKey = "F5 "; // tag 3
    defined[4].HotKey = "F6 "; // tag 4
    // User 1 has a saved key for tag 4 only; user 2's key for tag 3 must not reach user 1.
    testsupport::runSql(users, "insert into SYN_GUI_HOT_KEY (KLUCZ, UZYTKOWNIK, ITEM_TAG, ITEM_HOT_KEY) "
                               "values (0, 1, 4, 'F9 ')");
    testsupport::runSql(users, "insert into SYN_GUI_HOT_KEY (KLUCZ, UZYTKOWNIK, ITEM_TAG, ITEM_HOT_KEY) "
                               "values (0, 2, 3, 'F2 ')");
    const auto key = [](TLocalTable& t, int tag) {
        return t.Value(t.Find({"ITEM_TAG"}, {tag}), "ITEM_HOT_KEY").toString();
    };

    TLocalTable table = actionTable(defined);
    ApplyUserHotKeySettings(1, table);
    // Tag 3 has no saved key for user 1, so it keeps the key the table defines.
    EXPECT_EQ(key(table, 3), "F5 ");
    EXPECT_EQ(key(table, 4), "F9 ");
    // The reset empties the table's key and saves an empty key for user 1.
    EXPECT_TRUE(ResetHotKey(3, 1, table));
    EXPECT_EQ(key(table, 3), "");
    EXPECT_TRUE(ResetHotKey(3, 1, table)); // again: the same row
    // The second reset reuses its row: user 1 has two rows, tag 4's and tag 3's.
    EXPECT_EQ(testsupport::runSql(users, "select count(*) from SYN_GUI_HOT_KEY where UZYTKOWNIK = 1")[0][0].toInt(), 2);

    TLocalTable restart = actionTable(defined);
    ApplyUserHotKeySettings(1, restart);
    // The saved empty key still wins over the table's F5 after a restart.
    EXPECT_EQ(key(restart, 3), "");
    EXPECT_EQ(key(restart, 4), "F9 ");

    // Removes only user 1's saved keys, so the table's own keys apply again.
    EXPECT_TRUE(DeletePrivUserHotKey(1));
    TLocalTable rebuilt = actionTable(defined);
    ApplyUserHotKeySettings(1, rebuilt);
    EXPECT_EQ(key(rebuilt, 3), "F5 ");
    EXPECT_EQ(key(rebuilt, 4), "F6 ");
    // another user's keys are untouched
    EXPECT_EQ(
        testsupport::runSql(users, "select ITEM_HOT_KEY from SYN_GUI_HOT_KEY where UZYTKOWNIK = 2")[0][0].toString(),
        "F2 ");
}

TEST_F(UserGUITest, FailingHotKeyWritesReportFalseAndLeaveTheTable)
{
    QList<TAction> defined = kBuiltIn;
    defined[3].HotKey = "F5 ";
    TLocalTable table = actionTable(defined);
    testsupport::runSql(users, "drop table SYN_GUI_HOT_KEY");
    // A failed write returns false and leaves the table's key unchanged.
    EXPECT_FALSE(ResetHotKey(3, 1, table));
    EXPECT_EQ(table.Value(table.Find({"ITEM_TAG"}, {3}), "ITEM_HOT_KEY").toString(), "F5 ");
    EXPECT_FALSE(DeletePrivUserHotKey(1));
    // Applying keys lets the query exception through, but the checks below show the table's
    // controls are left enabled.
    EXPECT_THROW(ApplyUserHotKeySettings(1, table), std::exception);
    EXPECT_FALSE(table.ControlsDisabled());
}

// ---- login name

TEST_F(UserGUITest, LoginNameOfTheUserKey)
{
    EXPECT_EQ(GetLoginName(1), "jan");
    EXPECT_EQ(GetLoginName(5), "zofia");
    // An unknown user key gives an empty name.
    EXPECT_EQ(GetLoginName(99), "");
}
