// The interface settings dialog over a user database of the embedded engine with two users:
// what a user without look rows sees, the value mapping of the fields and their limits, the
// popup page, the restore buttons, the keys, the previews and the save in one transaction, also
// against a row another attachment holds.
#include "console/support/ActionTableFixture.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/DrawnText.h"
#include "console/support/FixtureScripts.h"
#include "console/support/MainWindowFixture.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "console/core/menu/UserGUISettnigs.h"
#include "console/ui/dialogs/Komunikaty.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/menu/UserGUISettnigs.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/start/frmSplashScreen.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Firebird.h"
#include "db/Script.h"
#include "support/Programs.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// User codes stored as UZYTKOWNIK in the four look tables and set as the console's current user.
// The tests need two different codes so that they can check that saving one user's look leaves the
// other user's rows alone.
const int kJan = 1; // IDENTYFIKATOR "jan"
const int kEwa = 2; // IDENTYFIKATOR "ewa"

// A fixture that fills the user database from two fixture scripts, builds an eight-row action
// table and makes jan the current user. Some tests build the dialog directly through open() and
// drive its widgets. Others go through SetUserGUI, and their checks run inside the modal script
// that fires when the dialog is shown modally.
class UserGUISettnigsTest : public DataModuleTest {
protected:
    // The action table passed to PrepareData and to SetUserGUI. Its rows supply the captions,
    // hints and tags that the preview buttons show.
    TLocalTable actions;
    // The dialog that open() builds. It is destroyed in TearDown before the hooks are cleared, and
    // tests reset it themselves before opening a fresh copy.
    std::unique_ptr<TUserGUISettnigsForm> form;

    void SetUp() override
    {
        // The base SetUp has to run first, because the users database that the attachment connects
        // to comes from it.
        DataModuleTest::SetUp();
        db::Attachment att;
        att.connect(users, testsupport::adminUser(), testsupport::adminPassword());
        ASSERT_NO_FATAL_FAILURE(runFixtureScripts(att, {"app_image.sql", "uzytkownicy.sql"}));
        QList<TActionRow> rows;
        // Each tag is given the section at index (tag - 1) / 2, so two actions fall in each
        // section. For example, tag 5 gives index 2, which is APPSHEDULE, and tag 8 gives index 3,
        // which is APPTOOLS. SectionOrder is set to the tag, so the order within a section follows
        // the tags.
        const char* sections[] = {"APPDB", "APPDATA", "APPSHEDULE", "APPTOOLS"};
        for (int tag = 1; tag <= 8; ++tag) {
            TActionRow row{tag, QStringLiteral("Przycisk %1").arg(tag), QStringLiteral("Opis %1").arg(tag)};
            row.Section = QString::fromLatin1(sections[(tag - 1) / 2]);
            row.SectionOrder = tag;
            rows << row;
        }
        actions = MakeActionTable(rows);
        // A current user is set even for tests that never call open(), so code that reads
        // Kod_uzytkownika always finds jan by default.
        Core().Kod_uzytkownika = kJan;
    }
    void TearDown() override
    {
        // The dialog goes first, while the hooks it may call are still installed. The modal script
        // and the wait function are cleared next, so that a lambda holding one test's locals
        // cannot run in a later test.
        form.reset();
        SetModalScript({});
        SetConcurrencyWaitFunction({});
        // The tab pager exists only after a test has loaded the menu structure. When it was never
        // built, this deletes a null pointer, which does nothing.
        delete App().ATabPager.data();
        DataModuleTest::TearDown();
    }

    TUserGUISettnigsForm& open(int user = kJan)
    {
        // The current user is set before the dialog is constructed, so that everything the dialog
        // reads sees the same user that PrepareData is given.
        Core().Kod_uzytkownika = user;
        form = std::make_unique<TUserGUISettnigsForm>();
        form->PrepareData(user, &actions);
        // The dialog is shown modelessly, so the test keeps control and can click its widgets. It
        // stays open until form is reset or the test ends.
        form->show();
        return *form;
    }
    template <class T>
    T* control(const QString& name)
    {
        // Fields are looked up by object name, and the fields are named after their database
        // columns. A name that is not found records a non-fatal failure that names it and returns
        // null, so a caller that dereferences the result should assert on it first.
        T* c = form->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    // Returns the text of the combo box named after the given column. The text is empty when the
    // stored value matches no entry.
    QString shown(const QString& column) { return control<QComboBox>(column)->currentText(); }
    // a tree entry by its group and caption, clicked
    void choose(const QString& group, const QString& entry)
    {
        // Only second-level items are matched. The loop goes through the groups by their caption
        // and then through that group's entries.
        for (int g = 0; g < form->lvMenuSettings->topLevelItemCount(); ++g) {
            QTreeWidgetItem* top = form->lvMenuSettings->topLevelItem(g);
            if (top->text(0) != group)
                continue;
            for (int e = 0; e < top->childCount(); ++e)
                if (top->child(e)->text(0) == entry) {
                    QTreeWidgetItem* item = top->child(e);
                    // The item is scrolled into view first, so that its visual rectangle lies
                    // inside the viewport. The click then lands on the item, as a user's click
                    // would, and the dialog switches pages.
                    form->lvMenuSettings->scrollToItem(item);
                    QTest::mouseClick(form->lvMenuSettings->viewport(), Qt::LeftButton, {},
                                      form->lvMenuSettings->visualItemRect(item).center());
                    return;
                }
        }
        // When no entry matches, nothing is clicked and the test gets a non-fatal failure.
        ADD_FAILURE() << "no entry " << entry.toStdString();
    }
    void clickRestore(const QString& page)
    {
        // Each restore button is named after its page, for example btnRestore_pgPOPUPSettings.
        auto* b = control<QPushButton>(QStringLiteral("btnRestore_") + page);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    int count(const char* table, int user)
    {
        // When the query returns no row, QList::value yields a default QVariant, so the count
        // comes out as 0.
        return rows(QStringLiteral("select count(*) from %1 where UZYTKOWNIK = %2")
                        .arg(QString::fromLatin1(table))
                        .arg(user))
            .value(0)
            .value(0)
            .toInt();
    }
    QVariant stored(const QString& table, const QString& column, int user = kJan)
    {
        // Returns the column of the user's first row. When the user has no row, the result is a
        // null QVariant.
        return rows(QStringLiteral("select %1 from %2 where UZYTKOWNIK = %3").arg(column, table).arg(user))
            .value(0)
            .value(0);
    }
    // the user's rows in all four look tables
    void storeAllRows(int user)
    {
        // Each table gets one row with key 0. The button heights of 100 differ from the new-user
        // defaults of 35 and 40, so a restore visibly changes them. The viewer font size 11 and
        // the popup text position 1 with border 2 are checked by the tests below.
        exec(QStringLiteral("insert into SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, ITEM_APP_MENU_BUTTON_HEIGTH, "
                            "BUTTON_STATE_IS_NOT_ACCESS) values (0, %1, 100, 0)")
                 .arg(user));
        exec(QStringLiteral("insert into SYN_FORM_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, ITEM_FRM_BUTTON_HEIGTH) "
                            "values (0, %1, 100)")
                 .arg(user));
        exec(QStringLiteral("insert into SYN_POPUP_GUI (KLUCZ, UZYTKOWNIK, POPUP_BUTTON_TEXT_ALIGN, POPUP_BORDER_SIZE) "
                            "values (0, %1, 1, 2)")
                 .arg(user));
        exec(QStringLiteral("insert into SYN_VIEWER_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, VIEW_BUTTON_HEIGHT, "
                            "VIEW_BUTTON_FONT_SIZE) values (0, %1, 100, 11)")
                 .arg(user));
    }
};

} // namespace

// ---- values and limits without widgets

TEST(UserGUISettnigsValuesTest, StoredValuesMapToEntriesAndBack)
{
    using K = TSettingKind;
    // A stored value of the given kind and the list entry it should select, where -1 means that no
    // entry matches.
    struct Case {
        K kind;
        QVariant stored;
        int index;
    };
    // A null value maps to entry 0 for every kind. One past the last entry maps to -1. Font sizes
    // map by offset from 6, so 6 gives 0, 12 gives 6, and 5 and 13 give -1. Font styles are stored
    // as text, so an empty string gives 0, while "4" and "x" give -1.
    const QList<Case> cases = {
        {K::YesNo, 0, 0},
        {K::YesNo, 1, 1},
        {K::YesNo, 2, -1},
        {K::YesNo, QVariant(), 0}, // what the menu reads an empty value as
        {K::NaviType, QVariant(), 0},
        {K::Position, QVariant(), 0},
        {K::FormPosition, QVariant(), 0},
        {K::NaviType, 2, 2},
        {K::NaviType, 3, -1},
        {K::Position, 6, 6},
        {K::Position, 7, -1},
        {K::FormPosition, 3, 3},
        {K::FormPosition, 4, -1},
        {K::FontStyle, QVariant(), 0},
        {K::FontStyle, "", 0},
        {K::FontStyle, "3", 3},
        {K::FontStyle, "4", -1},
        {K::FontStyle, "x", -1},
        {K::FontSize, 6, 0},
        {K::FontSize, 12, 6},
        {K::FontSize, 13, -1},
        {K::FontSize, 5, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingChoiceIndex(c.kind, c.stored), c.index)
            << int(c.kind) << " " << c.stored.toString().toStdString();
        // This is checked as a round trip: the entry's value converts to the same text as the
        // stored value, with null or empty values expected back as "0". For example, FontSize
        // index 6 gives "12".
        if (c.index >= 0) {
            // the entry shown is the one the stored value names, and it stores that value again
            EXPECT_EQ(SettingChoiceValue(c.kind, c.index).toString(),
                      c.stored.toString().isEmpty() ? "0" : c.stored.toString());
        }
    }
    // No entry selected means there is no value to store.
    EXPECT_TRUE(SettingChoiceValue(K::YesNo, -1).isNull());
    // Entries 0 and 6 of the position list carry the same caption, so a caption does not identify
    // a value. The mapping works by index.
    EXPECT_EQ(SettingChoices(K::Position).value(0), "Pozycja domyślna");
    EXPECT_EQ(SettingChoices(K::Position).value(6), "Pozycja domyślna");
    EXPECT_EQ(SettingChoices(K::FontSize), QStringList({"6", "7", "8", "9", "10", "11", "12"}));
}

TEST(UserGUISettnigsValuesTest, SpinLimitsPerColumn)
{
    // The minimum, maximum and step each column's spin box is expected to get.
    struct Case {
        const char* column;
        int min, max, step;
    };
    const QList<Case> cases = {
        {"APP_MENU_HEADER_HEIGTH", 15, 50, 2},       {"FOOTER_FRM_BOTTON_HEIGTH", 15, 50, 2},
        {"HEADER_FRM_BOTTON_HEIGTH", 15, 45, 2},     {"APP_MENU_FOOTER_BOTTON_HEIGTH", 15, 45, 2},
        {"ITEM_APP_MENU_BUTTON_HEIGTH", 30, 255, 5}, {"ITEM_APP_MENU_BUTTON_WIDTH", 35, 305, 5},
        {"VIEW_BUTTON_HEIGHT", 28, 256, 5},          {"ITEM_FRM_BUTTON_WIDTH", 30, 305, 5},
        {"VIEW_BUTTON_TEXT_WIDTH", 25, 300, 5},
    };
    for (const Case& c : cases) {
        const auto limits = SettingSpinLimits(QString::fromLatin1(c.column));
        ASSERT_TRUE(limits.has_value()) << c.column;
        EXPECT_EQ(limits->Min, c.min) << c.column;
        EXPECT_EQ(limits->Max, c.max) << c.column;
        EXPECT_EQ(limits->Step, c.step) << c.column;
    }
    // A column that is edited through a combo box, such as the font size, has no spin limits.
    EXPECT_FALSE(SettingSpinLimits("ITEM_APP_MENU_FONT_SIZE").has_value());
}

TEST(UserGUISettnigsValuesTest, ColoursAreStoredAsBlueGreenRed)
{
    // Red goes into the low byte and blue into the high byte. For example, 0x12, 0x34, 0x56 gives
    // 0x563412, which is 5649426 in decimal.
    EXPECT_EQ(ColorNumber(0x12, 0x34, 0x56), 0x563412u);
    // Text is read as a decimal number, so "5649426" gives the same colour. An integer passes
    // through unchanged.
    EXPECT_EQ(ColorOfValue(QStringLiteral("5649426")), 0x563412u);
    EXPECT_EQ(ColorOfValue(13624831), 13624831u);
    // A null value and text that is not a number both give 0.
    EXPECT_EQ(ColorOfValue(QVariant()), 0u);
    EXPECT_EQ(ColorOfValue(QStringLiteral("clRed")), 0u);
}

TEST(UserGUISettnigsValuesTest, PagesAreFoundByTheirNames)
{
    QStringList groups;
    // Pages are walked in order, and a group name is collected each time it changes, so the list
    // gives the groups in the order their first pages appear.
    for (const TSettingPage& p : SettingPages()) {
        if (groups.isEmpty() || groups.last() != p.Group)
            groups << p.Group;
        // The App, Form and Popup records each map to a preview group of the same name. Any other
        // record kind is expected to map to the viewer group.
        const TPreviewGroup expected = p.Record == TSettingRecord::App     ? TPreviewGroup::App
                                       : p.Record == TSettingRecord::Form  ? TPreviewGroup::Form
                                       : p.Record == TSettingRecord::Popup ? TPreviewGroup::Popup
                                                                           : TPreviewGroup::Viewer;
        EXPECT_EQ(PreviewGroupOfPage(p.Name), expected) << p.Name.toStdString();
    }
    EXPECT_EQ(groups, QStringList({"MENU GŁÓWNE", "MENU PODRĘCZNE", "MENU KARTOTEK", "MENU BAZ DANYCH"}));
    EXPECT_EQ(SettingPages().first().Header, "USTAWIENIA NAGŁÓWKA DLA MENU GŁÓWNEGO");
    // A page name that is not in the page table has no preview group.
    EXPECT_EQ(PreviewGroupOfPage("pgSomething"), TPreviewGroup::None);
}

// ---- the dialog

TEST_F(UserGUISettnigsTest, AUserWithoutLookRowsSeesTheDefaultsAndCancelWritesNothing)
{
    // Ewa is never given look rows in this test, so the dialog has to show the new-user values.
    // The checks below run inside the modal script, because SetUserGUI shows the dialog modally.
    Core().Kod_uzytkownika = kEwa;
    bool checked = false;
    SetModalScript([&](QDialog& d) {
        auto* f = dynamic_cast<TUserGUISettnigsForm*>(&d);
        ASSERT_NE(f, nullptr);
        const auto combo = [&](const char* name) { return f->findChild<QComboBox*>(name)->currentText(); };
        const auto spin = [&](const char* name) { return f->findChild<QSpinBox*>(name)->value(); };
        // The title carries the user's name, and the first page shown is the application menu's
        // header page.
        EXPECT_EQ(f->windowTitle(), "KONFIGURACJA GUI DLA UŻYTKOWNIKA : EWA");
        EXPECT_EQ(f->pcSettings->currentWidget()->objectName(), "pgAPPHeader");
        // the application menu's new-user values
        EXPECT_EQ(combo("APP_MENU_HEADER_VISIBLE"), "NIE");
        EXPECT_EQ(combo("APP_MENU_FOOTER_NAVI_TYPE"), "Okrągłe przyciski");
        EXPECT_EQ(combo("IMAGE_APP_MENU_ALING"), "Do górnej krawędzi");
        EXPECT_EQ(combo("ITEM_APP_BUTTON_TEXT_ALING"), "Do dolnej krawędzi");
        EXPECT_EQ(combo("ITEM_APP_MENU_FONT_SIZE"), "8");
        EXPECT_EQ(combo("ITEM_APP_MENU_FONT_STYLE"), "Normalna");
        EXPECT_EQ(spin("ITEM_APP_MENU_BUTTON_HEIGTH"), 35);
        EXPECT_EQ(spin("ITEM_APP_MENU_BUTTON_WIDTH"), 75);
        // the form bars', the views' and the popups' defaults
        EXPECT_EQ(spin("ITEM_FRM_BUTTON_HEIGTH"), 40);
        EXPECT_EQ(combo("MENU_FRM_POSITION"), "Do lewej krawędzi ekranu");
        EXPECT_EQ(spin("VIEW_BUTTON_WIDTH"), 70);
        EXPECT_EQ(combo("VIEW_BUTTON_TEXT_ALIGN"), "Do dolnej krawędzi");
        EXPECT_EQ(f->cbPopupTextAlign->currentText(), "Prawo");
        EXPECT_EQ(f->cbPopupColumns->currentText(), "1");
        EXPECT_EQ(f->sePopupWidth->value(), 255);
        EXPECT_EQ(f->sePopupBorderWidth->value(), 2);
        EXPECT_EQ(f->cbPopupFontSize->currentText(), "7");
        // The popup copy is stamped with ewa's code even though nothing has been stored for her.
        EXPECT_EQ(f->Data.localPopup.FieldByName("UZYTKOWNIK").toInt(), kEwa);
        // the tree: four groups, the popup group with one entry
        ASSERT_EQ(f->lvMenuSettings->topLevelItemCount(), 4);
        EXPECT_EQ(f->lvMenuSettings->topLevelItem(1)->text(0), "MENU PODRĘCZNE");
        EXPECT_EQ(f->lvMenuSettings->topLevelItem(1)->child(0)->text(0), "KONFIGURACJA");
        checked = true;
        // Cancel ends the modal loop, and SetUserGUI then reports that nothing was saved.
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(SetUserGUI(nullptr, kEwa, actions));
    EXPECT_TRUE(checked);
    // Cancelling writes none of the defaults the dialog showed. Each of the four look tables still
    // has no row for ewa.
    for (const char* table :
         {"SYN_GUI_UZYTKOWNIK", "SYN_FORM_GUI_UZYTKOWNIK", "SYN_POPUP_GUI", "SYN_VIEWER_GUI_UZYTKOWNIK"})
        EXPECT_EQ(count(table, kEwa), 0) << table;
    // Errors that go through the fixture's dialog capture land in dialogs.errors. Joining them
    // prints every error if this check fails.
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
}

TEST_F(UserGUISettnigsTest, SpinFieldsStepWithinTheirLimitsAndTakeNoTyping)
{
    // Jan has no look rows here, so the button height starts at the default of 35.
    open();
    choose("MENU GŁÓWNE", "PRZYCISKI");
    auto* height = control<QSpinBox>("ITEM_APP_MENU_BUTTON_HEIGTH");
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(height->value(), 35);
    // A step is 5, and the record copy follows the spin box at once, without a page change. 35
    // minus 5 gives 30, the lowest value allowed.
    QTest::keyClick(height, Qt::Key_Down);
    EXPECT_EQ(height->value(), 30);
    EXPECT_EQ(form->Data.local.FieldByName("ITEM_APP_MENU_BUTTON_HEIGTH").toInt(), 30);
    // 30 is the lowest
    QTest::keyClick(height, Qt::Key_Down);
    EXPECT_EQ(height->value(), 30);
    // typing does nothing
    height->findChild<QLineEdit*>()->end(false);
    QTest::keyClick(height, Qt::Key_Backspace);
    QTest::keyClicks(height, "5");
    EXPECT_EQ(height->value(), 30);
    EXPECT_EQ(height->text(), "30");
    QTest::keyClick(height, Qt::Key_Up);
    EXPECT_EQ(height->value(), 35);
    EXPECT_EQ(form->Data.local.FieldByName("ITEM_APP_MENU_BUTTON_HEIGTH").toInt(), 35);

    // The header field is a column that has its own limits: a maximum of 45 and a step of 2.
    auto* header = control<QSpinBox>("APP_MENU_HEADER_BOTTON_HEIGTH");
    EXPECT_EQ(header->maximum(), 45);
    EXPECT_EQ(header->singleStep(), 2);
}

TEST_F(UserGUISettnigsTest, AStoredValueOutsideAListShowsEmptyAndStays)
{
    // Each stored value lies beyond its list. Navigation type 7 exceeds the last code of 2, font
    // style '9' exceeds 3, and font size 20 exceeds 12.
    exec("insert into SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, APP_MENU_FOOTER_NAVI_TYPE, ITEM_APP_MENU_FONT_STYLE, "
         "ITEM_APP_MENU_FONT_SIZE) values (0, 1, 7, '9', 20)");
    open();
    for (const char* column : {"APP_MENU_FOOTER_NAVI_TYPE", "ITEM_APP_MENU_FONT_STYLE", "ITEM_APP_MENU_FONT_SIZE"}) {
        EXPECT_EQ(control<QComboBox>(column)->currentIndex(), -1) << column;
        EXPECT_EQ(shown(column), "") << column;
    }
    // another field changed and saved: the values nobody chose are written back as they were
    choose("MENU GŁÓWNE", "STOPKA");
    // A single step up on a different field makes the save write the whole record. The three
    // values that match no entry must come back out exactly as they were read.
    QTest::keyClick(control<QSpinBox>("APP_MENU_FOOTER_HEIGTH"), Qt::Key_Up);
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "APP_MENU_FOOTER_NAVI_TYPE").toInt(), 7);
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "ITEM_APP_MENU_FONT_STYLE").toString(), "9");
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "ITEM_APP_MENU_FONT_SIZE").toInt(), 20);
    // One step up from the field's starting value lands at 27.
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "APP_MENU_FOOTER_HEIGTH").toInt(), 27);
}

TEST_F(UserGUISettnigsTest, AFontThatIsNotInstalledShowsItsNameAndStaysUntilAnotherIsChosen)
{
    // a family the pickers list
    QFontComboBox list;
    ASSERT_GT(list.count(), 1);
    const QString installed = list.itemText(list.count() - 1);
    // Jan's application menu is given a family name that no picker lists. The form menu is given
    // the installed family, which is bound as a parameter so that any characters in its name
    // cannot break the SQL text.
    testsupport::runSql(users,
                        "insert into SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, ITEM_APP_MENU_FONT_NAME) values (0, 1, "
                        "'Brak Takiej Czcionki')");
    testsupport::runSql(users,
                        "insert into SYN_FORM_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, ITEM_FRM_FONT_NAME) values (0, 1, :F)",
                        {{"F", installed}});
    open();
    auto* app = control<QFontComboBox>("ITEM_APP_MENU_FONT_NAME");
    auto* frm = control<QFontComboBox>("ITEM_FRM_FONT_NAME");
    // A family that is not installed is still shown by name, with a tooltip that begins by saying
    // which font is used instead.
    EXPECT_EQ(app->currentText(), "Brak Takiej Czcionki");
    EXPECT_TRUE(app->toolTip().startsWith("Czcionka Brak Takiej Czcionki nie jest zainstalowana, używana jest "))
        << app->toolTip().toStdString();
    EXPECT_EQ(frm->currentText(), installed);
    // saved untouched, the stored name stays
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "ITEM_APP_MENU_FONT_NAME").toString(), "Brak Takiej Czcionki");
    EXPECT_EQ(stored("SYN_FORM_GUI_UZYTKOWNIK", "ITEM_FRM_FONT_NAME").toString(), installed);
    // an installed font chosen replaces it
    form.reset();
    open();
    app = control<QFontComboBox>("ITEM_APP_MENU_FONT_NAME");
    // Choosing an installed family through the combo box replaces the stored name on the next
    // save.
    app->setCurrentIndex(app->findText(installed));
    EXPECT_EQ(app->currentText(), installed);
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "ITEM_APP_MENU_FONT_NAME").toString(), installed);
}

TEST_F(UserGUISettnigsTest, TheColourPickerStoresBlueGreenRed)
{
    open();
    choose("MENU GŁÓWNE", "TEKST");
    // This answers the colour dialog that a colour button opens by picking 0x12, 0x34, 0x56 and
    // accepting. Other dialogs are ignored. The script stays installed for both buttons and is
    // cleared afterwards.
    SetModalScript([](QDialog& d) {
        if (auto* c = qobject_cast<QColorDialog*>(&d)) {
            c->setCurrentColor(QColor(0x12, 0x34, 0x56));
            c->accept();
        }
    });
    QTest::mouseClick(control<TColorButton>("ITEM_APP_MENU_FONT_COLOR"), Qt::LeftButton);
    choose("MENU BAZ DANYCH", "TEKST");
    QTest::mouseClick(control<TColorButton>("VIEW_BUTTON_FONT_COLOR"), Qt::LeftButton);
    SetModalScript({});
    // The record copy keeps the colour as the decimal text of 0x563412, which is 5649426.
    EXPECT_EQ(form->Data.local.FieldByName("ITEM_APP_MENU_FONT_COLOR").toString(), "5649426");
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    // a text column and an integer column
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "ITEM_APP_MENU_FONT_COLOR").toString(), "5649426");
    EXPECT_EQ(stored("SYN_VIEWER_GUI_UZYTKOWNIK", "VIEW_BUTTON_FONT_COLOR").toInt(), 0x563412);
}

TEST_F(UserGUISettnigsTest, PopupBorderColumnsAndTextPositionAreStoredAsTheirCodes)
{
    // Text position code 1 is expected to appear as "Góra".
    storeAllRows(kJan); // caption above the picture, border 2
    // Font size 20 and show-only-one 3 are values outside their lists, so both combos show blank
    // text.
    exec("update SYN_POPUP_GUI set POPUP_BUTTON_FONT_SIZE = 20, POPUP_SHOW_ONLY_ONE = 3");
    open();
    choose("MENU PODRĘCZNE", "KONFIGURACJA");
    EXPECT_EQ(form->pcSettings->currentWidget()->objectName(), "pgPOPUPSettings");
    EXPECT_EQ(form->cbPopupTextAlign->currentText(), "Góra");
    // values outside the lists show nothing
    EXPECT_EQ(form->cbPopupFontSize->currentText(), "");
    EXPECT_EQ(form->cbPopupOnlyOne->currentText(), "");
    // One Up moves the border from the stored 2 to 3. Key_End selects the last entry of each list.
    QTest::keyClick(form->sePopupBorderWidth, Qt::Key_Up);
    EXPECT_EQ(form->sePopupBorderWidth->value(), 3);
    QTest::keyClick(form->cbPopupColumns, Qt::Key_End);
    EXPECT_EQ(form->cbPopupColumns->currentText(), "6");
    QTest::keyClick(form->cbPopupTextAlign, Qt::Key_End);
    EXPECT_EQ(form->cbPopupTextAlign->currentText(), "Prawo");
    // leaving the page writes the controls into the record
    choose("MENU GŁÓWNE", "NAGŁÓWEK");
    // Leaving the popup page copies its controls into the popup record, so the column count of 6
    // is already in the copy before the save.
    EXPECT_EQ(form->Data.localPopup.FieldByName("POPUP_COLUMNS").toInt(), 6);
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    const QList<QVariantList> row =
        rows("select POPUP_BORDER_SIZE, POPUP_VERTICAL_SPACE, POPUP_TOP_SPACE_HEIGHT, POPUP_BOTTOM_SPACE_HEIGHT, "
             "POPUP_HORIZONTAL_SPACE, POPUP_COLUMNS, POPUP_BUTTON_TEXT_ALIGN from SYN_POPUP_GUI where UZYTKOWNIK = 1");
    // The border of 3, the 6 columns and the last text position, stored as code 4, come from the
    // edits above. The spacing columns, which the insert did not set, are expected as 3, 3, 3 and
    // 5.
    EXPECT_EQ(row, QList<QVariantList>({{3, 3, 3, 3, 5, 6, 4}}));
    // The font size and show-only-one values that matched no entry are written back as stored. Jan
    // still has a single popup row, so the save updated the existing row.
    EXPECT_EQ(stored("SYN_POPUP_GUI", "POPUP_BUTTON_FONT_SIZE").toInt(), 20);
    EXPECT_EQ(stored("SYN_POPUP_GUI", "POPUP_SHOW_ONLY_ONE").toInt(), 3);
    EXPECT_EQ(count("SYN_POPUP_GUI", kJan), 1);
}

TEST_F(UserGUISettnigsTest, PopupChangesOnThePageAreSavedWithoutLeavingIt)
{
    // Ewa has no popup row at first, so this save has to insert one.
    open(kEwa);
    choose("MENU PODRĘCZNE", "KONFIGURACJA");
    // Down moves transparency from NIE to TAK, which is stored as 1. End selects the largest popup
    // font size, which is stored as 16.
    QTest::keyClick(form->cbPopupTransparent, Qt::Key_Down);
    QTest::keyClick(form->cbPopupFontSize, Qt::Key_End);
    // The save is clicked while the popup page is still showing, and the changes are written all
    // the same.
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    EXPECT_EQ(stored("SYN_POPUP_GUI", "POPUP_SHOW_TRANSPARENT", kEwa).toInt(), 1);
    EXPECT_EQ(stored("SYN_POPUP_GUI", "POPUP_BUTTON_FONT_SIZE", kEwa).toInt(), 16);
    // the popup restore brings the defaults back into the controls
    form.reset();
    open(kEwa);
    choose("MENU PODRĘCZNE", "KONFIGURACJA");
    EXPECT_EQ(form->cbPopupTransparent->currentText(), "TAK");
    // The popup restore brings back the new-user values, "NIE" and font size 7, both in the
    // controls and in spite of the stored row.
    clickRestore("pgPOPUPSettings");
    EXPECT_EQ(form->cbPopupTransparent->currentText(), "NIE");
    EXPECT_EQ(form->cbPopupFontSize->currentText(), "7");
}

TEST_F(UserGUISettnigsTest, AFormPageRestoreFollowedByCancelChangesNothing)
{
    storeAllRows(kJan);
    open();
    choose("MENU KARTOTEK", "PRZYCISKI");
    auto* height = control<QSpinBox>("ITEM_FRM_BUTTON_HEIGTH");
    EXPECT_EQ(height->value(), 100);
    // The restore sets both the spin box and the form record copy to the new-user height of 40.
    clickRestore("pgFORMGUIButtons");
    EXPECT_EQ(height->value(), 40);
    EXPECT_EQ(form->Data.localFormGUI.FieldByName("ITEM_FRM_BUTTON_HEIGTH").toInt(), 40);
    // Cancel after a restore writes nothing. The stored height stays 100, and jan still has
    // exactly one form row.
    QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(stored("SYN_FORM_GUI_UZYTKOWNIK", "ITEM_FRM_BUTTON_HEIGTH").toInt(), 100);
    EXPECT_EQ(count("SYN_FORM_GUI_UZYTKOWNIK", kJan), 1);
}

TEST_F(UserGUISettnigsTest, AViewPageRestoreResetsTheViewerRecordOnly)
{
    storeAllRows(kJan);
    open();
    choose("MENU BAZ DANYCH", "PRZYCISKI");
    EXPECT_EQ(control<QSpinBox>("VIEW_BUTTON_HEIGHT")->value(), 100);
    // The viewer page restore returns the height from 100 to 70 and the font size from 11 to 8,
    // both in the control and in the viewer copy.
    clickRestore("pgVIEWButtons");
    EXPECT_EQ(control<QSpinBox>("VIEW_BUTTON_HEIGHT")->value(), 70);
    EXPECT_EQ(shown("VIEW_BUTTON_FONT_SIZE"), "8");
    EXPECT_EQ(form->Data.localViewer.FieldByName("VIEW_BUTTON_FONT_SIZE").toInt(), 8);
    // the preview follows
    auto* preview = control<ImageListBox>("ViewerButtons");
    // The viewer preview is redrawn from the restored copy with four buttons, each 70 wide.
    EXPECT_EQ(preview->ItemCount(), 4);
    EXPECT_EQ(preview->ItemWidth(), 70);
    // the application menu keeps its look
    EXPECT_EQ(form->Data.local.FieldByName("ITEM_APP_MENU_BUTTON_HEIGTH").toInt(), 100);
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    EXPECT_EQ(stored("SYN_VIEWER_GUI_UZYTKOWNIK", "VIEW_BUTTON_HEIGHT").toInt(), 70);
    EXPECT_EQ(stored("SYN_VIEWER_GUI_UZYTKOWNIK", "VIEW_BUTTON_FONT_SIZE").toInt(), 8);
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "ITEM_APP_MENU_BUTTON_HEIGTH").toInt(), 100);
}

TEST_F(UserGUISettnigsTest, AnApplicationRestoreKeepsTheAccessFlag)
{
    storeAllRows(kJan); // button height 100, buttons without access hidden (0)
    open();
    choose("MENU GŁÓWNE", "PRZYCISKI");
    // The application button restore returns the height to 35, but the flag for buttons without
    // access still reads NIE and is saved as 0, the value storeAllRows put there.
    clickRestore("pgAPPButtons");
    EXPECT_EQ(control<QSpinBox>("ITEM_APP_MENU_BUTTON_HEIGTH")->value(), 35);
    EXPECT_EQ(shown("BUTTON_STATE_IS_NOT_ACCESS"), "NIE");
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "ITEM_APP_MENU_BUTTON_HEIGTH").toInt(), 35);
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "BUTTON_STATE_IS_NOT_ACCESS").toInt(), 0);
    // the other user's look is not touched
    EXPECT_EQ(count("SYN_GUI_UZYTKOWNIK", kEwa), 0);
}

TEST_F(UserGUISettnigsTest, ThePreviewsArePaintedFromTheCopiesAndFollowChanges)
{
    open();
    // Six of the eight actions appear in the application menu preview. The first item carries the
    // first action row's tag and description.
    auto* app = control<ImageListBox>("AppTabButton");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->ItemCount(), 6);
    EXPECT_EQ(app->Item(0)->Tag(), 1);
    EXPECT_EQ(app->Item(0)->Hint(), "Opis 1");
    auto* form1 = control<ImageListBox>("FormGUIButtonSettings");
    EXPECT_GT(form1->ItemCount(), 0);
    // The database view preview shows four buttons, and the caption of item 3 is the caption of
    // the action with tag 3.
    auto* view = control<ImageListBox>("ViewerText");
    ASSERT_EQ(view->ItemCount(), 4);
    EXPECT_EQ(view->Item(3)->PlainCaption(), "Przycisk 3");

    choose("MENU GŁÓWNE", "PRZYCISKI");
    // One step on the width field widens the application preview's items right away.
    const int before = app->ItemWidth();
    QTest::keyClick(control<QSpinBox>("ITEM_APP_MENU_BUTTON_WIDTH"), Qt::Key_Up);
    EXPECT_GT(app->ItemWidth(), before);

    choose("MENU BAZ DANYCH", "PRZYCISKI");
    QTest::keyClick(control<QSpinBox>("VIEW_BUTTON_WIDTH"), Qt::Key_Up);
    // The viewer width starts at 70, so one step of 5 gives 75 in the preview.
    EXPECT_EQ(control<ImageListBox>("ViewerButtons")->ItemWidth(), 75);
    // every copy's posted record carries a local key
    EXPECT_FALSE(form->Data.localViewer.FieldByName("KLUCZ").isNull());
    EXPECT_FALSE(form->Data.localPopup.FieldByName("KLUCZ").isNull());
}

// Each preview button is drawn with the caption of its own action row ("Przycisk 1" on the
// application menu, "Akcja 1" on the prototype form's bar, "Przycisk 0" on a database view), also
// after a change repaints the previews from copies left in edit mode.
TEST_F(UserGUISettnigsTest, EveryPreviewButtonIsDrawnWithItsOwnCaption)
{
    open();
    // One preview per page: the tree entry that opens the page, the preview's name, the expected
    // caption prefix and a spin field on the same page.
    struct Case {
        const char* group;
        const char* entry;
        const char* preview;
        const char* caption; // followed by the item's tag
        const char* spin;    // a field of the page that repaints the previews
    };
    const Case cases[] = {
        {"MENU GŁÓWNE", "NAGŁÓWEK", "AppTabHeader", "Przycisk ", "APP_MENU_HEADER_HEIGTH"},
        {"MENU GŁÓWNE", "PRZYCISKI", "AppTabButton", "Przycisk ", "ITEM_APP_MENU_BUTTON_WIDTH"},
        {"MENU GŁÓWNE", "TEKST", "AppTabText", "Przycisk ", "ITEM_APP_MENU_BUTTON_TEXT_WIDTH"},
        {"MENU GŁÓWNE", "STOPKA", "AppTabFooter", "Przycisk ", "APP_MENU_FOOTER_HEIGTH"},
        {"MENU KARTOTEK", "NAGŁÓWEK", "FormGUIHeader", "Akcja ", "HEADER_FRM_HEIGTH"},
        {"MENU KARTOTEK", "PRZYCISKI", "FormGUIButtonSettings", "Akcja ", "ITEM_FRM_BUTTON_WIDTH"},
        {"MENU KARTOTEK", "TEKST", "FormGUITextSettings", "Akcja ", "ITEM_FRM_BUTTON_TEXT_WIDTH"},
        {"MENU KARTOTEK", "STOPKA", "FormGUIFooterSettings", "Akcja ", "FOOTER_FRM_HEIGTH"},
        {"MENU BAZ DANYCH", "PRZYCISKI", "ViewerButtons", "Przycisk ", "VIEW_BUTTON_WIDTH"},
        {"MENU BAZ DANYCH", "TEKST", "ViewerText", "Przycisk ", "VIEW_BUTTON_TEXT_WIDTH"},
    };
    // Draws the preview and reads the text painted inside each item's caption rectangle. That text
    // has to equal the case's prefix followed by the item's tag, for example "Przycisk 1".
    const auto check = [&](const Case& c, int expectedItems) {
        auto* box = control<ImageListBox>(QString::fromUtf8(c.preview));
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->ItemCount(), expectedItems);
        const QList<testsupport::TDrawnRun> runs = testsupport::DrawnText(box);
        for (int i = 0; i < box->ItemCount(); ++i)
            EXPECT_EQ(testsupport::DrawnTextIn(runs, box->CaptionRect(i)),
                      QString::fromUtf8(c.caption) + QString::number(box->Item(i)->Tag()))
                << "item " << i;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preview);
        // The number of items depends on the preview's name prefix: 6 for the application menu, 2
        // for the form bar and 4 for the views.
        const int items = QString::fromUtf8(c.preview).startsWith("App")    ? 6
                          : QString::fromUtf8(c.preview).startsWith("Form") ? 2
                                                                            : 4;
        choose(QString::fromUtf8(c.group), QString::fromUtf8(c.entry));
        check(c, items);
        // Each preview is checked once as the page first shows it, and again after one step on a
        // field of that page has repainted it.
        QTest::keyClick(control<QSpinBox>(QString::fromUtf8(c.spin)), Qt::Key_Up);
        check(c, items);
    }
}

TEST_F(UserGUISettnigsTest, KeysMoveTheFocusCancelAndSave)
{
    open();
    // The window is activated and the test waits up to a second for focus, because focus only
    // arrives once the window is active.
    form->activateWindow();
    auto* first = control<QComboBox>("APP_MENU_HEADER_VISIBLE");
    first->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }, 1000));
    // Return in a field moves the focus on and leaves the dialog open.
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_FALSE(first->hasFocus());
    EXPECT_TRUE(form->isVisible());

    // Escape pressed in the tree closes the dialog as rejected, and nothing is written for jan.
    QTest::keyClick(form->lvMenuSettings, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(count("SYN_GUI_UZYTKOWNIK", kJan), 0);

    // F12 saves through the opener
    SetModalScript([](QDialog& d) {
        if (auto* f = dynamic_cast<TUserGUISettnigsForm*>(&d)) {
            // One step widens the buttons from 75 to 80. F12 then saves, so SetUserGUI reports
            // true and the table holds 80.
            QTest::keyClick(f->findChild<QSpinBox*>("ITEM_APP_MENU_BUTTON_WIDTH"), Qt::Key_Up);
            QTest::keyClick(f->lvMenuSettings, Qt::Key_F12);
        }
    });
    EXPECT_TRUE(SetUserGUI(nullptr, kJan, actions));
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "ITEM_APP_MENU_BUTTON_WIDTH").toInt(), 80);
}

TEST_F(UserGUISettnigsTest, SaveWritesTheFourRecordsAndThenTheMenuLayout)
{
    QWidget mainWindow;
    // LoadUserGraphicInterfaceStructure is given a window with a child named AppGUIPanel, and a
    // tab pager exists afterwards.
    auto* panel = new QWidget(&mainWindow);
    panel->setObjectName("AppGUIPanel");
    LoadUserGraphicInterfaceStructure(&mainWindow, kJan, actions);
    ASSERT_NE(App().ATabPager.data(), nullptr);
    // The count of jan's menu layout rows taken before the save. It is compared with the count
    // after the save.
    const int before = rows("select count(*) from SYN_GUI_MENU where UZYTKOWNIK = 1").value(0).value(0).toInt();
    open();
    // the user hides a section of his menu before he saves his look
    ASSERT_GT(App().ATabPager->PageCount(), 1);
    // The last menu page is deleted before saving. After the save, fewer layout rows are stored,
    // so the save rewrites the menu layout from the pages that remain.
    delete App().ATabPager->Page(App().ATabPager->PageCount() - 1);
    QTest::keyClick(control<QSpinBox>("VIEW_BUTTON_HEIGHT"), Qt::Key_Up);
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    // The save inserts one row in each of the four tables: the viewer height of 70 plus one step,
    // and the untouched popup width of 255.
    EXPECT_EQ(form->result(), QDialog::Accepted);
    for (const char* table :
         {"SYN_GUI_UZYTKOWNIK", "SYN_FORM_GUI_UZYTKOWNIK", "SYN_POPUP_GUI", "SYN_VIEWER_GUI_UZYTKOWNIK"})
        EXPECT_EQ(count(table, kJan), 1) << table;
    EXPECT_EQ(stored("SYN_VIEWER_GUI_UZYTKOWNIK", "VIEW_BUTTON_HEIGHT").toInt(), 75);
    EXPECT_EQ(stored("SYN_POPUP_GUI", "POPUP_BUTTON_WIDTH").toInt(), 255);
    EXPECT_LT(rows("select count(*) from SYN_GUI_MENU where UZYTKOWNIK = 1").value(0).value(0).toInt(), before);

    // saved again: still one row each
    open();
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    EXPECT_EQ(count("SYN_GUI_UZYTKOWNIK", kJan), 1);
    EXPECT_EQ(count("SYN_VIEWER_GUI_UZYTKOWNIK", kJan), 1);
}

TEST_F(UserGUISettnigsTest, ASaveMeetingALockIsRetriedOnceTheLockGoes)
{
    storeAllRows(kJan);
    // another console holds the user's viewer row, the last one the save writes
    db::Attachment other;
    other.connect(users, testsupport::adminUser(), testsupport::adminPassword());
    db::Transaction holder(other);
    {
        db::Query q(holder, "update SYN_VIEWER_GUI_UZYTKOWNIK set VIEW_BUTTON_WIDTH = 90 where UZYTKOWNIK = 1");
        q.execute();
    }
    int waits = 0;
    QVariant appHeightWhileHeld;
    // Called when the save meets the lock. It reads the application height through the fixture's
    // own connection, then rolls back the holder, which releases the lock for the retry.
    SetConcurrencyWaitFunction([&](int) {
        ++waits;
        // nothing of the first try was committed
        appHeightWhileHeld = stored("SYN_GUI_UZYTKOWNIK", "ITEM_APP_MENU_BUTTON_HEIGTH");
        holder.rollback();
    });
    open();
    choose("MENU GŁÓWNE", "PRZYCISKI");
    QTest::keyClick(control<QSpinBox>("ITEM_APP_MENU_BUTTON_HEIGTH"), Qt::Key_Up);
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    EXPECT_EQ(waits, 1);
    // While the lock was held, the application row still read 100, so nothing the first attempt
    // wrote was visible.
    EXPECT_EQ(appHeightWhileHeld.toInt(), 100);
    // After exactly one wait, the retry stores the new height of 105. The viewer row keeps its
    // height of 100 and holds 70, not the 90 from the update that was rolled back.
    EXPECT_EQ(stored("SYN_GUI_UZYTKOWNIK", "ITEM_APP_MENU_BUTTON_HEIGTH").toInt(), 105);
    EXPECT_EQ(stored("SYN_VIEWER_GUI_UZYTKOWNIK", "VIEW_BUTTON_HEIGHT").toInt(), 100);
    EXPECT_EQ(stored("SYN_VIEWER_GUI_UZYTKOWNIK", "VIEW_BUTTON_WIDTH").toInt(), 70);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
}

// ---- the console as a user meets it

namespace {

// The real main window on a user database of the local server, the dialog opened by its command.
class UserGUISettnigsConsoleTest : public MainWindowTest {
protected:
    // the item width of the main window's first menu list box
    static int menuItemWidth()
    {
        // Returns -1 when the window has no tab pager or the pager holds no list box, so a missing
        // menu fails the caller's check that the width is greater than 0.
        if (!App().ATabPager)
            return -1;
        const QList<ImageListBox*> boxes = App().ATabPager->findChildren<ImageListBox*>();
        return boxes.isEmpty() ? -1 : boxes.first()->ItemWidth();
    }
};

} // namespace

TEST_F(UserGUISettnigsConsoleTest, TheCommandOpensTheDialogAndTheSavedLookSurvivesARestart)
{
    // Start brings up the real main window logged in as user 1.
    auto form = Start();
    ASSERT_EQ(Core().Kod_uzytkownika, 1);
    const int before = menuItemWidth();
    ASSERT_GT(before, 0);
    // a bar button of the main window's, which its first showing did not have yet
    EXPECT_EQ(form->FormGUI->ItemCount(), 0);
    for (const char* table : {"SYN_FORM_MAIN_ACTION", "SYN_FORM_MAIN_ACTION_UZYTKOWNIK"}) {
        const bool user = QByteArray(table).endsWith("UZYTKOWNIK");
        // Only the user's table gets the extra UZYTKOWNIK column, with the value 1.
        testsupport::runSql(users,
                            QStringLiteral("insert into %1 (%2FORM_NAME, CONTROL, ITEM_TYPE, ITEM_TAG, "
                                           "ITEM_CAPTION, ITEM_ACTION, ITEM_VISIBLE, ITEM_ID) values (%3'MAINFORM', "
                                           "'BUTTON_PAGE_1', 0, 1, 'Harmonogram', 'PAGE_SHEDULER', 1, 1)")
                                .arg(QString::fromLatin1(table), user ? "UZYTKOWNIK, " : "", user ? "1, " : ""));
    }
    bool opened = false;
    // Other dialogs pass through untouched. The settings dialog gets two steps on the button
    // width, taking it from 75 to 85, and is then saved.
    SetModalScript([&](QDialog& d) {
        auto* f = dynamic_cast<TUserGUISettnigsForm*>(&d);
        if (!f)
            return;
        opened = true;
        // the preview shows the user's real buttons
        EXPECT_GT(f->findChild<ImageListBox*>("AppTabButton")->ItemCount(), 0);
        auto* width = f->findChild<QSpinBox*>("ITEM_APP_MENU_BUTTON_WIDTH");
        QTest::keyClick(width, Qt::Key_Up);
        QTest::keyClick(width, Qt::Key_Up);
        QTest::mouseClick(f->btnSave, Qt::LeftButton);
    });
    acForm->Action("acUserGUIConfig")->trigger();
    SetModalScript([](QDialog&) {});
    EXPECT_TRUE(opened);
    EXPECT_EQ(
        testsupport::runSql(users, "select ITEM_APP_MENU_BUTTON_WIDTH from SYN_GUI_UZYTKOWNIK where UZYTKOWNIK = 1"),
        QList<QVariantList>({{85}}));
    // the menus were reloaded with the new look
    const int after = menuItemWidth();
    EXPECT_GT(after, before);
    // and the window's bar with them, its button running the window's action
    ASSERT_EQ(form->FormGUI->ItemCount(), 1);
    EXPECT_TRUE(form->pnFormGUI->isVisible());
    QTest::mousePress(form->FormGUI, Qt::LeftButton, {}, form->FormGUI->ItemRect(0).center());
    EXPECT_EQ(form->FActiveOption, aoScheduler);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();

    // The window and the data module are destroyed and built again, and the current user is
    // cleared, so Start logs in from scratch. The menu width after the restart shows that the
    // saved look is read at start-up.
    form.reset();
    dm.reset();
    dm = std::make_unique<TDM>();
    Core().Kod_uzytkownika = 0;
    auto again = Start();
    EXPECT_EQ(menuItemWidth(), after);
}

// "Test" paints the previews as application menu, which sizes the menu's panel; Porzuć and Esc
// put back the menu as it was.
TEST_F(UserGUISettnigsConsoleTest, PorzucAfterTestPutsBackTheMenuShownBefore)
{
    auto form = Start();
    ASSERT_NE(App().ATabPager, nullptr);
    // The widget that holds the pager is the panel whose size the test changes.
    auto* panel = qobject_cast<QWidget*>(App().ATabPager->parentWidget());
    ASSERT_NE(panel, nullptr);
    // Events are processed first, so that pending layouts are applied. The lambda then collects
    // the panel's geometry, the pager's geometry, the expander height and each menu list box's
    // rectangle in window coordinates.
    const auto geometry = [&] {
        QCoreApplication::processEvents();
        QList<QVariant> shown{panel->geometry(), App().ATabPager->geometry(), App().FExpanderPanelHeight};
        for (const ImageListBox* section : App().ATabPager->findChildren<ImageListBox*>())
            shown << QRect(section->mapTo(form.get(), QPoint()), section->size());
        return shown;
    };
    const QList<QVariant> before = geometry();
    // The stored height is read before either run, so the check after both runs can show that Test
    // never writes to the database.
    const QList<QVariantList> stored =
        testsupport::runSql(users, "select ITEM_APP_MENU_BUTTON_HEIGTH from SYN_GUI_UZYTKOWNIK where UZYTKOWNIK = 1");

    for (const char* how : {"Porzuć", "Esc"}) {
        SCOPED_TRACE(how);
        QList<QVariant> tested;
        SetModalScript([&](QDialog& d) {
            auto* f = dynamic_cast<TUserGUISettnigsForm*>(&d);
            ASSERT_NE(f, nullptr);
            auto* height = f->findChild<QSpinBox*>("ITEM_APP_MENU_BUTTON_HEIGTH");
            // Six steps on the height, followed by Test, have to change what the menu shows.
            for (int i = 0; i < 6; ++i)
                QTest::keyClick(height, Qt::Key_Up);
            QTest::mouseClick(f->btnTest, Qt::LeftButton);
            tested = geometry();
            // The dialog is left through either Escape or Porzuć, and in both cases it has to be
            // hidden afterwards.
            if (QByteArray(how) == "Esc")
                QTest::keyClick(height, Qt::Key_Escape);
            else
                QTest::mouseClick(f->btnCancel, Qt::LeftButton);
            EXPECT_FALSE(f->isVisible());
        });
        acForm->Action("acUserGUIConfig")->trigger();
        SetModalScript([](QDialog&) {});
        EXPECT_NE(tested, before) << "the test showed nothing";
        // After the dialog closes, every geometry is back at its starting value.
        EXPECT_EQ(geometry(), before);
    }
    EXPECT_EQ(
        testsupport::runSql(users, "select ITEM_APP_MENU_BUTTON_HEIGTH from SYN_GUI_UZYTKOWNIK where UZYTKOWNIK = 1"),
        stored);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
}

// A save the database refuses: the dialog stays open with the user's changes and says why in the
// console's message dialog; Zapisz once the database takes it saves them.
TEST_F(UserGUISettnigsConsoleTest, ARefusedSaveKeepsTheDialogOpenWithTheChangesAndSaysWhy)
{
    // the user's look rows refused while the table REFUSE_SAVE holds a row
    for (const char* sql :
         {"CREATE TABLE REFUSE_SAVE (X INTEGER)",
          "CREATE EXCEPTION E_REFUSE_SAVE 'Zapis wstrzymany przez administratora'",
          "CREATE TRIGGER REFUSE_SAVE_GUI FOR SYN_GUI_UZYTKOWNIK ACTIVE BEFORE INSERT OR UPDATE POSITION 0 AS BEGIN "
          "IF (EXISTS(SELECT 1 FROM REFUSE_SAVE)) THEN EXCEPTION E_REFUSE_SAVE; END",
          "INSERT INTO REFUSE_SAVE (X) VALUES (1)"})
        testsupport::runSql(users, sql);
    // The trigger created above raises its exception on any insert or update of the application
    // look table while REFUSE_SAVE holds a row, so the first save is refused.
    auto form = Start();
    const auto stored = [&] {
        return testsupport::runSql(users,
                                   "select ITEM_APP_MENU_BUTTON_WIDTH from SYN_GUI_UZYTKOWNIK where UZYTKOWNIK = 1");
    };
    const QList<QVariantList> before = stored();
    // Installing the console's own dialogs makes the error appear as a message form under the
    // modal script. Afterwards the fixture's capture is installed again.
    InstallConsoleDialogs();
    struct TSaid {
        QString text;
        bool errorPicture = false;
    };
    QList<TSaid> said;
    int widthAfterRefusal = -1;
    bool openAfterRefusal = false;
    bool closedAtLast = false;
    int chosen = -1;
    SetModalScript([&](QDialog& d) {
        // For each message form shown, its text and whether its error picture is visible are
        // recorded, and then the form is closed.
        if (auto* message = dynamic_cast<TKomunikat_form*>(&d)) {
            said << TSaid{message->memtxt->toPlainText(), message->Image1->isVisibleTo(message)};
            QTest::mouseClick(message->sbClose, Qt::LeftButton);
            return;
        }
        auto* f = dynamic_cast<TUserGUISettnigsForm*>(&d);
        ASSERT_NE(f, nullptr);
        // The page with the button width is brought up before its spin box is stepped.
        f->ShowPage(1);
        auto* width = f->findChild<QSpinBox*>("ITEM_APP_MENU_BUTTON_WIDTH");
        QTest::keyClick(width, Qt::Key_Up);
        chosen = width->value();
        QTest::mouseClick(f->btnSave, Qt::LeftButton);
        // After the refused save, the dialog is still open and the spin box still holds the
        // changed value.
        openAfterRefusal = f->isVisible();
        widthAfterRefusal = width->value();
        // the database takes it again: the same Zapisz saves the changes kept
        testsupport::runSql(users, "DELETE FROM REFUSE_SAVE");
        QTest::mouseClick(f->btnSave, Qt::LeftButton);
        closedAtLast = !f->isVisible();
    });
    acForm->Action("acUserGUIConfig")->trigger();
    SetModalScript([](QDialog&) {});
    SetConsoleDialogs(&dialogs);

    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(widthAfterRefusal, chosen);
    // Exactly one message was shown, with the failure text, the server's reason, the exception's
    // text and the error picture.
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].text.startsWith("Zapisanie ustawień GUI do bazy nie powiodło się."))
        << said[0].text.toStdString();
    EXPECT_TRUE(said[0].text.contains("Przyczyna : Błąd serwera bazy danych: ")) << said[0].text.toStdString();
    EXPECT_TRUE(said[0].text.contains("Zapis wstrzymany przez administratora")) << said[0].text.toStdString();
    EXPECT_TRUE(said[0].errorPicture);
    EXPECT_TRUE(closedAtLast);
    EXPECT_NE(stored(), before);
    // Only the width chosen before the refusal reached the table.
    EXPECT_EQ(stored(), QList<QVariantList>({{chosen}}));
}

// Without a data module nothing can be read: the error is shown and the dialog still opens.
class UserGUISettnigsNoDatabaseTest : public ConsoleTest {};

TEST_F(UserGUISettnigsNoDatabaseTest, APreparationErrorIsShownAndTheDialogStillOpens)
{
    // The fixture provides no data module here, so preparing the dialog has nothing to read.
    ASSERT_EQ(Core().DM, nullptr);
    TLocalTable none;
    bool opened = false;
    SetModalScript([&](QDialog& d) {
        if (auto* f = dynamic_cast<TUserGUISettnigsForm*>(&d)) {
            opened = true;
            // The error has already been reported when the dialog appears, so preparation failed
            // first and the dialog was shown anyway. Escape then closes it.
            EXPECT_EQ(dialogs.errors.size(), 1);
            QTest::keyClick(f->lvMenuSettings, Qt::Key_Escape);
        }
    });
    // A closed dialog makes SetUserGUI return false, and no second error is reported after it
    // closes.
    EXPECT_FALSE(SetUserGUI(nullptr, 1, none));
    SetModalScript({});
    EXPECT_TRUE(opened);
    EXPECT_EQ(dialogs.errors.size(), 1);
}
