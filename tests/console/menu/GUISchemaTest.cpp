// Layout schemas: saving, importing and deleting them in the user database, and the dialog in
// its three modes driven by keys, with the questions answered through the dialogs' seam.
#include "console/support/MenuPagerFixture.h"

#include "console/core/base/ConsoleCore.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/menu/GUIModel.h"
#include "console/ui/menu/SaveGUISchema.h"
#include "console/ui/widgets/TabPager.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

// Fixture over the pager fixture whose helpers read and write the user database directly, so a
// test can give a user a stored look, read back what a save wrote, hide a section, and then
// compare the results as plain strings.
class GUISchemaTest : public MenuPagerTest {
protected:
    // Stores a look row holding only the font size and the font name; every other size column
    // stays null, which is why the range test expects "null null null 7 null null null" before it
    // imports.
    void setLook(int user, int fontSize)
    {
        testsupport::runSql(users,
                            "insert into SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, ITEM_APP_MENU_FONT_SIZE, "
                            "ITEM_EXP_MENU_FONT_NAME) values (0, :U, :F, 'Arial')",
                            {{"U", user}, {"F", fontSize}});
    }
    // the user's look rows as "font size"
    QStringList looks(int user)
    {
        QStringList out;
        // One entry per stored row, so a user with two look rows would show two entries and fail
        // single-value checks such as QStringList{"11"}.
        for (const QVariantList& r : testsupport::runSql(
                 users, "select ITEM_APP_MENU_FONT_SIZE from SYN_GUI_UZYTKOWNIK where UZYTKOWNIK = :U", {{"U", user}}))
            out << r[0].toString();
        return out;
    }
    // the schema's buttons as "code tag place page user"
    QStringList schemaRows(const QString& name)
    {
        QStringList out;
        // Ordered by section and then by place, so comparisons do not depend on the order the rows
        // were written in; a null owner prints as "null", which lets the tests check that schema
        // buttons belong to no user.
        for (const QVariantList& r :
             testsupport::runSql(users,
                                 "select ITEM_SECTION_CAPTION, ITEM_TAG, ITEM_SECTION_ID, SECTION_ID, UZYTKOWNIK from "
                                 "SYN_GUI_MENU_SCHEMAT where SCHEMAT = :S order by SECTION_ID, ITEM_SECTION_ID",
                                 {{"S", name}}))
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(),
                            r[4].isNull() ? QStringLiteral("null") : r[4].toString());
        return out;
    }
    QList<QVariantList> headers(const QString& name)
    {
        // One row per header under the name, with the saving user in column 0 and the font size in
        // column 1; the tests use its count to see that a second save replaces the header and that
        // a delete removes it.
        return testsupport::runSql(
            users, "select UZYTKOWNIK, ITEM_APP_MENU_FONT_SIZE from SYN_GUI_SCHEMAT where SCHEMAT = :S", {{"S", name}});
    }
    // Deletes the page that activate() returns for the caption, so the pager lacks that section
    // when the next save or describe() reads it.
    void hide(const QString& caption) { delete App().ATabPager->Page(activate(caption)); }
    static void select(QListWidget* box, const QString& name)
    {
        // The name must be in the list exactly once; the item is then made current and also
        // selected, since the dialogs act on the selection and a current item that is not selected
        // would not count.
        const QList<QListWidgetItem*> found = box->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        box->setCurrentItem(found.first());
        found.first()->setSelected(true);
    }
};

// The standard layout as load() reports it: a leading entry with an empty caption and no buttons,
// then four sections of two tags each, eight buttons in all.
const QStringList kStandard = {"|", " BAZA DANYCH |1,2", " DANE |3,4", " HARMONOGRAM |6,7", " NARZĘDZIA |10,11"};

} // namespace

TEST_F(GUISchemaTest, SavingTwiceUnderOneNameLeavesOneSchemaWithTheSecondState)
{
    // User 1 gets a stored look with font size 11 before the first save.
    setLook(1, 11);
    ASSERT_EQ(load(1), kStandard);
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "WSPÓLNY"));
    // Eight rows, one for each button of the standard layout.
    EXPECT_EQ(schemaRows("WSPÓLNY").size(), 8);

    // The second save sees three sections and a changed font size; the checks below show that it
    // replaced the first save rather than adding to it.
    hide(" DANE ");
    testsupport::runSql(users, "update SYN_GUI_UZYTKOWNIK set ITEM_APP_MENU_FONT_SIZE = 12 where UZYTKOWNIK = 1");
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "WSPÓLNY"));

    // Exactly one header survives the two saves, and it carries the font size 12 of the second
    // save.
    const QList<QVariantList> header = headers("WSPÓLNY");
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0][0].toInt(), 1); // who saved it
    // With DANE gone, HARMONOGRAM moves from place 3 to place 2, so its buttons below carry page
    // 2; the page number follows the pager rather than the standard order, and the hidden
    // section's tags 3 and 4 are absent.
    EXPECT_EQ(header[0][1].toInt(), 12);
    // the buttons belong to no user; the page is the place on the pager
    EXPECT_EQ(schemaRows("WSPÓLNY"),
              (QStringList{"APPDB 1 0 1 null", "APPDB 2 1 1 null", "APPSHEDULE 6 0 2 null", "APPSHEDULE 7 1 2 null",
                           "APPTOOLS 10 0 3 null", "APPTOOLS 11 1 3 null"}));
}

TEST_F(GUISchemaTest, UserWithoutStoredLookSavesTheLookHeSees)
{
    // User 3 has no row in SYN_GUI_UZYTKOWNIK at all, yet the save must still write a header with
    // the font size his screen shows.
    Core().Kod_uzytkownika = 3;
    load(3);
    // Saved from the menu loaded for user 3.
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "NOWY"));
    const QList<QVariantList> header = headers("NOWY");
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0][0].toInt(), 3);
    EXPECT_EQ(header[0][1].toInt(), 8); // the new user's font size, not an empty row
}

TEST_F(GUISchemaTest, UserBImportingAsSchemaGetsAsLookAndMenuAndKeepsHisHotKeys)
{
    // A is user 1 with font size 11 and no DANE section; the menu it describes is the one user 2
    // must end up with.
    setLook(1, 11);
    load(1);
    hide(" DANE ");
    const QStringList aMenu = describe();
    // Saved while the font size is 11; the update right after this sets user 1's own size to 6,
    // and the import must not pick that up.
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "A"));
    // A changes after saving: the schema keeps the state it was saved in
    testsupport::runSql(users, "update SYN_GUI_UZYTKOWNIK set ITEM_APP_MENU_FONT_SIZE = 6 where UZYTKOWNIK = 1");

    // User 2 starts with font size 7 and his own stored layout without BAZA DANYCH, so an import
    // that changed nothing would be visible.
    setLook(2, 7);
    load(2);
    hide(" BAZA DANYCH ");
    // User 2's layout is written as his own stored rows before the hot key is added.
    SaveUserGraphicInterfaceStructure({App().ATabPager.data()}, 2);
    // A hot key of user 2 for tag 3; the import replaces his look and menu but must leave this
    // row.
    testsupport::runSql(users, "insert into SYN_GUI_HOT_KEY (KLUCZ, UZYTKOWNIK, ITEM_TAG, ITEM_HOT_KEY) "
                               "values (0, 2, 3, 'CTRL+S ')");

    // The look comes from the header as it was saved: size 11 rather than user 1's current 6, and
    // the font name taken from the same header.
    ASSERT_TRUE(ImportModelGraphicInterfaceStructure("A", 2));
    EXPECT_EQ(looks(2), QStringList{"11"});
    const QList<QVariantList> look =
        rows("select UZYTKOWNIK, ITEM_EXP_MENU_FONT_NAME from SYN_GUI_UZYTKOWNIK where UZYTKOWNIK = 2");
    ASSERT_EQ(look.size(), 1);
    EXPECT_EQ(look[0][1].toString(), "Arial");
    // Reloading user 2 gives A's menu exactly as it was described before the save.
    EXPECT_EQ(load(2), aMenu);
    EXPECT_EQ(rows("select ITEM_TAG, ITEM_HOT_KEY from SYN_GUI_HOT_KEY where UZYTKOWNIK = 2"),
              (QList<QVariantList>{{3, "CTRL+S "}}));
    // the schema and A's own rows are as they were
    EXPECT_EQ(headers("A").size(), 1);
    // Six buttons, the standard eight less DANE's two; importing copies from the schema and leaves
    // the schema's own rows in place.
    EXPECT_EQ(schemaRows("A").size(), 6);
    EXPECT_EQ(looks(1), QStringList{"6"});
}

TEST_F(GUISchemaTest, FailedImportLeavesTheSavedLayoutAsItWas)
{
    // A is saved from user 1's standard layout with eight buttons, while user 2 keeps six of his
    // own.
    load(1);
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "A"));
    setLook(2, 7);
    load(2);
    hide(" DANE ");
    // User 2's own rows are stored, so there is something a failed import could change.
    SaveUserGraphicInterfaceStructure({App().ATabPager.data()}, 2);
    // The baseline that every failed import below is compared to.
    const QStringList before = menuRows(2);
    ASSERT_EQ(before.size(), 6);
    // buttons under a name without a header row
    testsupport::runSql(users, "insert into SYN_GUI_MENU_SCHEMAT (KLUCZ, SCHEMAT, ITEM_SECTION_CAPTION, ITEM_TAG, "
                               "ITEM_SECTION_ID, SECTION_ID) values (0, 'BEZ', 'APPDB', 1, 0, 1)");
    // BRAK has no rows at all and BEZ has buttons but no header; both imports must fail and leave
    // user 2's menu rows and his font size 7 untouched.
    for (const char* name : {"BRAK", "BEZ"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ImportModelGraphicInterfaceStructure(QString::fromLatin1(name), 2));
        EXPECT_EQ(menuRows(2), before);
        EXPECT_EQ(looks(2), QStringList{"7"});
    }

    // another attachment holds one of the user's menu rows: the whole import goes back
    db::Attachment other;
    // A second connection to the same database, separate from the one the code under test uses.
    other.connect(users, testsupport::adminUser(), testsupport::adminPassword());
    db::Transaction tr(other);
    {
        // A no-op update in the open transaction holds user 2's menu rows, so the import's own
        // write to them fails; the checks after it show that no part of the import stayed, the
        // look included.
        db::Query q(tr, "update SYN_GUI_MENU set ITEM_TAG = ITEM_TAG where UZYTKOWNIK = 2");
        q.execute();
    }
    EXPECT_FALSE(ImportModelGraphicInterfaceStructure("A", 2));
    // Rolling back and detaching releases the rows before the same import is tried again.
    tr.rollback();
    other.detach();
    EXPECT_EQ(menuRows(2), before);
    EXPECT_EQ(looks(2), QStringList{"7"});
    // once the lock is gone the same import goes through
    EXPECT_TRUE(ImportModelGraphicInterfaceStructure("A", 2));
    // Eight rows, because A holds the full standard layout of user 1.
    EXPECT_EQ(menuRows(2).size(), 8);
}

// A schema's header is checked as the settings dialog checks typed values: sizes outside its
// ranges are brought to the nearest end; a schema without a header changes nothing.
TEST_F(GUISchemaTest, ImportedSizesKeepToTheSettingsRangesAndAMissingHeaderChangesNothing)
{
    // The columns in the order each case lists its values; storedLook reads them in the same
    // order.
    const QStringList columns = {"ITEM_APP_MENU_BUTTON_HEIGTH",     "ITEM_APP_MENU_BUTTON_WIDTH",
                                 "ITEM_APP_MENU_BUTTON_TEXT_WIDTH", "ITEM_APP_MENU_FONT_SIZE",
                                 "APP_MENU_HEADER_HEIGTH",          "APP_MENU_FOOTER_BOTTON_HEIGTH",
                                 "ITEM_EXP_MENU_BUTTON_HEIGTH"};
    // The look columns of the user's stored rows as one space-separated string with nulls as
    // "null", so a whole case is compared in one check.
    const auto storedLook = [&](int user) {
        QStringList out;
        for (const QVariantList& r : rows("select " + columns.join(", ") +
                                          " from SYN_GUI_UZYTKOWNIK where UZYTKOWNIK = " + QString::number(user)))
            for (const QVariant& v : r)
                out << (v.isNull() ? QStringLiteral("null") : v.toString());
        return out.join(' ');
    };
    struct Case {
        const char* what;
        QList<int> schema; // the header's values of the columns; empty: no header row
        const char* imported;
    };
    // Worked by column: a font size of -8 or 0 becomes 6 and 100 becomes 12, and a button height
    // of 1000 becomes 255; values inside the ranges, such as 31 for the header height, are kept as
    // they are.
    const QList<Case> cases = {
        {"negative sizes", {-40, -1, -90, -8, -25, -20, -80}, "30 35 25 6 15 15 30"},
        {"zero sizes", {0, 0, 0, 0, 0, 0, 0}, "30 35 25 6 15 15 30"},
        {"too large", {1000, 1000, 1000, 100, 100, 100, 1000}, "255 305 300 12 50 45 255"},
        {"inside the ranges", {100, 120, 80, 10, 31, 21, 90}, "100 120 80 10 31 21 90"},
        {"no header", {}, nullptr},
    };
    load(1);
    hide(" DANE ");
    // A is saved once, without DANE, and every case imports it.
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "A"));
    const QStringList schemaMenu = describe();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // user 2 with a look and a layout of his own
        exec("delete from SYN_GUI_UZYTKOWNIK where UZYTKOWNIK = 2");
        exec("delete from SYN_GUI_MENU where UZYTKOWNIK = 2");
        setLook(2, 7);
        // The menu user 2 sees from his own rows, which the no-header case must still show
        // afterwards.
        const QStringList ownMenu = load(2);
        SaveUserGraphicInterfaceStructure({App().ATabPager.data()}, 2);
        // Eight rows of the standard layout and a look that holds only the font size 7.
        const QStringList menuBefore = menuRows(2);
        const QString lookBefore = storedLook(2);
        ASSERT_EQ(menuBefore.size(), 8);
        ASSERT_EQ(lookBefore, "null null null 7 null null null");

        // With no header, the name keeps its buttons but loses its header row; otherwise the
        // header's columns get the case's values.
        if (c.schema.isEmpty()) {
            exec("delete from SYN_GUI_SCHEMAT where SCHEMAT = 'A'");
        } else {
            QStringList set;
            for (int i = 0; i < columns.size(); ++i)
                set << columns[i] + " = " + QString::number(c.schema[i]);
            // For example, the "negative sizes" case sets ITEM_APP_MENU_BUTTON_HEIGTH = -40 and
            // ITEM_APP_MENU_FONT_SIZE = -8, along with the other five columns.
            exec("update SYN_GUI_SCHEMAT set " + set.join(", ") + " where SCHEMAT = 'A'");
        }
        // The import reports success exactly when a header exists.
        EXPECT_EQ(ImportModelGraphicInterfaceStructure("A", 2), c.imported != nullptr);
        // A failed import leaves the stored look, the stored menu and the loaded menu as they
        // were.
        if (!c.imported) {
            EXPECT_EQ(storedLook(2), lookBefore);
            EXPECT_EQ(menuRows(2), menuBefore);
            EXPECT_EQ(load(2), ownMenu);
            continue;
        }
        EXPECT_EQ(storedLook(2), QString::fromLatin1(c.imported));
        // Six rows, A's layout without DANE, whatever sizes the header holds.
        EXPECT_EQ(menuRows(2).size(), 6);
        EXPECT_EQ(load(2), schemaMenu);
    }
}

TEST_F(GUISchemaTest, ListHoldsSchemasWithButtonsOnceSortedAndDeleteTakesOnlyItsOwn)
{
    load(1);
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "B"));
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "A"));
    // A header without buttons, which the list leaves out.
    testsupport::runSql(users, "insert into SYN_GUI_SCHEMAT (KLUCZ, SCHEMAT) values (0, 'PUSTY')");
    QListWidget box;
    box.setSortingEnabled(true);
    // An old item that loading must remove; the box sorts itself, so the order checked is the
    // box's order.
    box.addItem("STARY");
    TGUIModelForm::LoadModelToBox(&box);
    EXPECT_EQ(names(&box), (QStringList{"A", "B"}));

    // Deleting A removes its header and its buttons and leaves B's one header and eight buttons.
    EXPECT_TRUE(DeleteModelGraphicInterfaceStructure("A"));
    EXPECT_TRUE(headers("A").isEmpty());
    EXPECT_TRUE(schemaRows("A").isEmpty());
    EXPECT_EQ(headers("B").size(), 1);
    EXPECT_EQ(schemaRows("B").size(), 8);
    // A name with no schema is still reported as deleted.
    EXPECT_TRUE(DeleteModelGraphicInterfaceStructure("NIE MA"));
    TGUIModelForm::LoadModelToBox(&box);
    EXPECT_EQ(names(&box), QStringList{"B"});
}

TEST_F(GUISchemaTest, DialogModesShowTheirCaptionPanelsFieldAndCommand)
{
    struct Case {
        TGUIModelActionType mode;
        QString caption, panel;
        QString command;
        bool nameShown;
    };
    const QList<Case> cases = {
        {acSaveGUI, "GUI - ZAPIS SCHEMATU", " F12-zapisz", "Zapisz schemat GUI", true},
        {acImportGUI, "GUI - IMPORT SCHEMATU", " Insert-import GUI", "Import schematu GUI", false},
        {acDeleteGUI, "GUI - USUNIĘCIE SCHEMATU", " Delete-usuń GUI", "Usuń schemat GUI", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        // Each mode gets its own dialog; processing events after showing it settles visibility and
        // focus before they are checked.
        TGUIModelForm d(nullptr, c.mode);
        d.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), c.caption);
        EXPECT_EQ(d.StatusPanel0->text(), c.panel);
        EXPECT_EQ(d.StatusPanel1->text(), " Esc-porzuć");
        // The execute button's default action carries the mode's command text.
        ASSERT_NE(d.sbButtonExecute->defaultAction(), nullptr);
        EXPECT_EQ(d.sbButtonExecute->defaultAction()->text(), c.command);
        // Only the save mode shows the name field; the other two modes show FrameFillToPanel in
        // its place.
        EXPECT_EQ(d.dbSaveModel->isVisible(), c.nameShown);
        EXPECT_EQ(d.FrameFillToPanel->isVisible(), !c.nameShown);
        // All three modes share one minimum size of 350 by 100.
        EXPECT_EQ(d.minimumSize(), QSize(350, 100));
        // Focus starts where the mode takes its input: the name field when saving, the list
        // otherwise.
        EXPECT_EQ(d.focusWidget(),
                  c.nameShown ? static_cast<QWidget*>(d.dbSaveModel) : static_cast<QWidget*>(d.lboxGUIModels));
        if (c.nameShown) {
            // The proposed name is wholly selected, so typing replaces it; it depends on the
            // logged user, as the check for user 2 below shows.
            EXPECT_EQ(d.dbSaveModel->text(), "GUI.JAN");
            EXPECT_EQ(d.dbSaveModel->selectedText(), "GUI.JAN");
        }
    }
    // The dialog for user 2 proposes a different name.
    Core().Kod_uzytkownika = 2;
    TGUIModelForm d(nullptr, acSaveGUI);
    EXPECT_EQ(d.dbSaveModel->text(), "GUI.EWA");
}

TEST_F(GUISchemaTest, SaveWithAnEmptyNameStaysOpenAndF12SavesTheTypedName)
{
    // The script below works the dialog from inside, and the flags it sets are checked after
    // ShowGUIModelForm returns.
    load(1);
    hide(" DANE ");
    bool openAfterEmpty = false, openAfterOtherKey = false, closedAfterName = false;
    SetModalScript([&](QDialog& dialog) {
        // The script receives the dialog as a QDialog; the reference cast throws if it is another
        // class.
        auto& d = dynamic_cast<TGUIModelForm&>(dialog);
        d.dbSaveModel->clear();
        // F12 with an empty name saves nothing, and the dialog stays open.
        QTest::keyClick(d.dbSaveModel, Qt::Key_F12);
        openAfterEmpty = d.isVisible();
        d.dbSaveModel->setText("MÓJ");
        QTest::keyClick(d.dbSaveModel, Qt::Key_Insert); // the import key does nothing here
        openAfterOtherKey = d.isVisible();
        // With a name typed, F12 saves and closes the dialog.
        QTest::keyClick(d.dbSaveModel, Qt::Key_F12);
        closedAfterName = !d.isVisible();
    });
    // Opens the dialog in save mode.
    ShowGUIModelForm(acSaveGUI);
    EXPECT_TRUE(openAfterEmpty);
    EXPECT_TRUE(openAfterOtherKey);
    EXPECT_TRUE(closedAfterName);
    // Closing the dialog also clears the application's pointer to it.
    EXPECT_FALSE(App().GUIModelForm);
    // Exactly one schema exists, under the name as typed.
    EXPECT_EQ(rows("select SCHEMAT from SYN_GUI_SCHEMAT"), (QList<QVariantList>{{"MÓJ"}}));
    EXPECT_EQ(schemaRows("MÓJ").size(), 6);
    // the user's own layout was written too
    EXPECT_EQ(menuRows(1).size(), 6);
}

TEST_F(GUISchemaTest, ImportDialogAsksAndDecliningClosesWithoutChange)
{
    load(1);
    hide(" DANE ");
    const QStringList aMenu = describe();
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "A"));
    Core().Kod_uzytkownika = 2;
    // User 2 is logged in and his standard layout is stored as the baseline.
    load(2);
    SaveUserGraphicInterfaceStructure({App().ATabPager.data()}, 2);
    const QStringList before = menuRows(2);

    // no selection: closes without a question
    bool closed = false;
    // Delete is the delete mode's key and is ignored in import mode; with the selection cleared,
    // Insert closes the dialog without asking.
    SetModalScript([&](QDialog& dialog) {
        auto& d = dynamic_cast<TGUIModelForm&>(dialog);
        // Only A exists at this point.
        EXPECT_EQ(names(d.lboxGUIModels), QStringList{"A"});
        QTest::keyClick(d.lboxGUIModels, Qt::Key_Delete); // the delete key does nothing here
        EXPECT_TRUE(d.isVisible());
        d.lboxGUIModels->clearSelection();
        QTest::keyClick(d.lboxGUIModels, Qt::Key_Insert);
        closed = !d.isVisible();
    });
    ShowGUIModelForm(acImportGUI);
    EXPECT_TRUE(closed);
    // No question was asked, so nothing was imported.
    EXPECT_TRUE(dialogs.calls.isEmpty());

    closed = false;
    dialogs.answers = {2};
    // The answer 2 declines the question: the dialog closes and user 2's rows stay as they were.
    SetModalScript([&](QDialog& dialog) {
        auto& d = dynamic_cast<TGUIModelForm&>(dialog);
        select(d.lboxGUIModels, "A");
        QTest::keyClick(d.lboxGUIModels, Qt::Key_Insert);
        closed = !d.isVisible();
    });
    ShowGUIModelForm(acImportGUI);
    EXPECT_TRUE(closed);
    ASSERT_EQ(dialogs.calls.size(), 1);
    // The question names the selected schema.
    EXPECT_EQ(dialogs.calls[0].Text, "Czy na pewno importować schemat GUI A i zastąpić nim obecną konfigurację GUI ? ");
    EXPECT_EQ(dialogs.calls[0].Kind, "P");
    EXPECT_EQ(dialogs.calls[0].Buttons, 6);
    EXPECT_EQ(menuRows(2), before);

    // yes, by a double click on the name
    dialogs.answers = {6};
    // The answer 6 accepts; a double click on the first name asks the same question and imports A.
    SetModalScript([&](QDialog& dialog) {
        auto& d = dynamic_cast<TGUIModelForm&>(dialog);
        doubleClick(d.lboxGUIModels, 0);
    });
    ShowGUIModelForm(acImportGUI);
    // One more question was asked, two in all.
    EXPECT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(load(2), aMenu);
}

TEST_F(GUISchemaTest, TheImportListIsUsedFromTheKeyboard)
{
    load(1);
    hide(" DANE ");
    const QStringList aMenu = describe();
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "A"));
    Core().Kod_uzytkownika = 2;
    load(2);
    SaveUserGraphicInterfaceStructure({App().ATabPager.data()}, 2);
    const QStringList before = menuRows(2);

    struct Case {
        QStringList schemas;
        QList<Qt::Key> keys;
        QString asked; // the schema the import key asks about
        // The key that imports; Return and Enter are tried besides Insert.
        Qt::Key import = Qt::Key_Insert;
    };
    // The list stops at its ends: Up on the first item and Down on the last keep the selection, so
    // pressing Down twice over A, B still asks about B.
    const QList<Case> cases = {
        {{"A"}, {}, "A"}, // the first is selected on opening
        {{"A"}, {}, "A", Qt::Key_Return},
        {{"A"}, {Qt::Key_Down}, "A"},
        {{"A"}, {Qt::Key_Home}, "A"},
        {{"A"}, {Qt::Key_Up}, "A"},
        {{"A", "B"}, {}, "A", Qt::Key_Enter},
        {{"A", "B"}, {Qt::Key_Down}, "B"},
        {{"A", "B"}, {Qt::Key_Down}, "B", Qt::Key_Return},
        {{"A", "B"}, {Qt::Key_Down, Qt::Key_Down}, "B"},
        {{"A", "B"}, {Qt::Key_End}, "B"},
        {{"A", "B"}, {Qt::Key_End, Qt::Key_Up}, "A"},
    };
    for (const Case& c : cases) {
        // The trace names the schemas, the number of moving keys and the import key.
        SCOPED_TRACE(c.schemas.join(',').toStdString() + " " + std::to_string(c.keys.size()) + " " +
                     QKeySequence(c.import).toString().toStdString());
        // B is saved once, at the first two-schema case, so later cases see the same two names.
        if (c.schemas.size() == 2 && headers("B").isEmpty()) {
            ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "B"));
        }
        dialogs.calls.clear();
        // Each case declines, so nothing is imported and every case starts from the same rows.
        dialogs.answers = {2};
        SetModalScript([&](QDialog& dialog) {
            auto& d = dynamic_cast<TGUIModelForm&>(dialog);
            // Keys go to the focused widget, so the test waits up to a second for the list to have
            // focus before pressing anything.
            d.activateWindow();
            d.lboxGUIModels->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return d.lboxGUIModels->hasFocus(); }, 1000));
            EXPECT_EQ(names(d.lboxGUIModels), c.schemas);
            for (Qt::Key k : c.keys)
                QTest::keyClick(d.lboxGUIModels, k);
            QTest::keyClick(d.lboxGUIModels, c.import);
        });
        ShowGUIModelForm(acImportGUI);
        ASSERT_EQ(dialogs.calls.size(), 1);
        EXPECT_EQ(dialogs.calls[0].Text,
                  "Czy na pewno importować schemat GUI " + c.asked + " i zastąpić nim obecną konfigurację GUI ? ");
        // Declining left user 2's rows as they were.
        EXPECT_EQ(menuRows(2), before);
    }

    // and with yes the schema chosen by the keys is imported
    dialogs.calls.clear();
    // The answer 6 with Home and then Insert imports the first schema, A.
    dialogs.answers = {6};
    SetModalScript([&](QDialog& dialog) {
        auto& d = dynamic_cast<TGUIModelForm&>(dialog);
        d.activateWindow();
        d.lboxGUIModels->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.lboxGUIModels->hasFocus(); }, 1000));
        QTest::keyClick(d.lboxGUIModels, Qt::Key_Home);
        QTest::keyClick(d.lboxGUIModels, Qt::Key_Insert);
    });
    ShowGUIModelForm(acImportGUI);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(load(2), aMenu);
}

TEST_F(GUISchemaTest, DeleteDialogStaysOpenAndReloadsTheList)
{
    load(1);
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "A"));
    ASSERT_TRUE(SaveModelGraphicInterfaceStructure({App().ATabPager.data()}, "B"));
    // The first delete is declined with 2, and the second is accepted with 6.
    dialogs.answers = {2, 6};
    QList<QStringList> seen;
    bool open = false, closedByEsc = false;
    SetModalScript([&](QDialog& dialog) {
        auto& d = dynamic_cast<TGUIModelForm&>(dialog);
        // the first is selected on opening
        ASSERT_EQ(d.lboxGUIModels->selectedItems().size(), 1);
        EXPECT_EQ(d.lboxGUIModels->selectedItems().first()->text(), "A");
        // In delete mode, neither a double click nor Return imports anything or closes the dialog.
        doubleClick(d.lboxGUIModels, 1); // no import here
        QTest::keyClick(d.lboxGUIModels, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        select(d.lboxGUIModels, "A");
        // Declined, so the list stays A, B.
        QTest::keyClick(d.lboxGUIModels, Qt::Key_Delete);
        seen << names(d.lboxGUIModels);
        select(d.lboxGUIModels, "A");
        // Accepted: A is deleted and the list reloads to B alone, with the dialog still open.
        QTest::keyClick(d.lboxGUIModels, Qt::Key_Delete);
        seen << names(d.lboxGUIModels);
        open = d.isVisible();
        // Escape closes the dialog.
        QTest::keyClick(d.lboxGUIModels, Qt::Key_Escape);
        closedByEsc = !d.isVisible();
    });
    ShowGUIModelForm(acDeleteGUI);
    // Two questions, one for each Delete.
    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(dialogs.calls[0].Text, "Czy na pewno usunąć schemat GUI A ? ");
    EXPECT_EQ(dialogs.calls[0].Kind, "P");
    EXPECT_EQ(dialogs.calls[0].Buttons, 6);
    EXPECT_EQ(seen, (QList<QStringList>{{"A", "B"}, {"B"}}));
    EXPECT_TRUE(open);
    EXPECT_TRUE(closedByEsc);
    EXPECT_TRUE(headers("A").isEmpty());
    EXPECT_EQ(headers("B").size(), 1);
}

TEST_F(GUISchemaTest, MenuCommandsOpenTheDialogInTheirMode)
{
    TAcForm acForm;
    QStringList titles;
    // Each command opens the dialog with no parent and registers it as App().GUIModelForm while it
    // runs.
    SetModalScript([&](QDialog& d) {
        titles << d.windowTitle();
        EXPECT_EQ(App().GUIModelForm.data(), &d);
        EXPECT_EQ(d.parentWidget(), nullptr);
    });
    // The three menu commands, triggered one after another by name from the action form.
    for (const char* name : {"acSaveGUISettingsAsModel", "acImportGUISettingsAsModel", "acDeleteGUISettingsAsModel"})
        acForm.Action(QString::fromLatin1(name))->trigger();
    EXPECT_EQ(titles, (QStringList{"GUI - ZAPIS SCHEMATU", "GUI - IMPORT SCHEMATU", "GUI - USUNIĘCIE SCHEMATU"}));
    // After closing, no dialog stays registered and no override cursor is left set.
    EXPECT_FALSE(App().GUIModelForm);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
