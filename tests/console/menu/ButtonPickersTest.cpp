// The button picker and the hot-key picker over a user database of the embedded engine holding
// the built-in buttons, with the user's menu built from them; the pickers are driven by mouse and
// keys while they are shown modally.
#include "console/support/ConsoleFixture.h"
#include "console/support/ListBoxItems.h"
#include "console/support/MainWindowFixture.h"
#include "console/support/MenuPagerFixture.h"

#include "console/core/menu/AppAction.h"
#include "console/core/menu/AppGUI.h"
#include "console/core/menu/ButtonHotKey.h"
#include "console/core/menu/UserGUI.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/menu/ButtonHotKey.h"
#include "console/ui/menu/UserGUIAddButton.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/settings/frmDane.h"
#include "console/ui/start/frmSplashScreen.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Firebird.h"
#include "db/Script.h"
#include "support/Programs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Returns the first item carrying Tag, or -1; a null Box also gives -1 since the loop condition
// tests it.
int indexOfTag(const ImageListBox* Box, int Tag)
{
    for (int i = 0; Box && i < Box->ItemCount(); ++i)
        if (Box->Item(i)->Tag() == Tag)
            return i;
    return -1;
}

// the list's row of the key; -1 when none
int rowOfKey(const QListWidget* List, const QString& Key)
{
    // Entries read "KEY - text"; matching Key followed by " - " stops "F1" from matching the "F10
    // - ..." entry.
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->text().startsWith(Key + QStringLiteral(" - ")))
            return i;
    return -1;
}

QString textOfKey(const QListWidget* List, const QString& Key)
{
    const int row = rowOfKey(List, Key);
    return row < 0 ? QString() : List->item(row)->text();
}

} // namespace

// Works on the main window's copy of the action table, built in SetUp from the built-in buttons
// with user 1's access applied; the tests below rely on the tags of these 13 rows.
class ButtonPickersTest : public MenuWindowTest {
protected:
    TLocalTable table;

    void SetUp() override
    {
        MenuWindowTest::SetUp();
        // the master list as a "-u" start writes it, and the main window's copy of it
        for (const TButtonActionEnable& b : FButtonActionEnable())
            AddAction(b.ITEM_TAG, QString::fromUtf8(b.ITEM_ACTION), QString::fromUtf8(b.ITEM_CAPTION),
                      QString::fromUtf8(b.ITEM_HINT), b.SECTION_ID, b.ITEM_SECTION_ID,
                      QString::fromUtf8(b.ITEM_HOT_KEY), QString::fromUtf8(b.ITEM_SECTION), b.ITEM_IMAGE_ID);
        ASSERT_TRUE(CreateActionTable(table));
        CopyGUIToLocalTable(table);
        SetUserAccessToSystem(1, table, true);
        ASSERT_EQ(table.RecordCount(), 13);

        // Builds user 1's menu on the fixture's form, which sets App().ATabPager for the helpers
        // below.
        LoadUserGraphicInterfaceStructure(&form, 1, table);
        ASSERT_TRUE(App().ATabPager);
    }

    ImageListBox* activeSection(const QString& PageName)
    {
        // Makes the page with this object name active, because GetButtonImageListBox returns the
        // list of the active page.
        App().ATabPager->SetActivePage(App().ATabPager->findChild<TabPage*>(PageName));
        return GetButtonImageListBox(App().ATabPager);
    }

    // The button picker of the section; Script runs while it is shown. The times it showed.
    int pick(TAppGUISection Section, const std::function<void(TUserGUIAddButtonForm&)>& Script)
    {
        // SetModalScript runs the lambda in place of each modal show, so the count is the number
        // of pickers shown.
        int shown = 0;
        SetModalScript([&](QDialog& d) {
            ++shown;
            auto* picker = qobject_cast<TUserGUIAddButtonForm*>(&d);
            ASSERT_NE(picker, nullptr);
            // While shown, the picker must be the one held by App().FButtonForm; after the call
            // that pointer must be cleared.
            EXPECT_EQ(picker, App().FButtonForm.data());
            Script(*picker);
        });
        LoadStandardGUISection(Section, table);
        // Cleared so that dialogs shown later in the test are not driven by this script.
        SetModalScript({});
        EXPECT_TRUE(App().FButtonForm.isNull());
        return shown;
    }
    static void doubleClickTag(ImageListBox* Box, int Tag)
    {
        // A single click first selects the item, then the double click adds it.
        const int i = indexOfTag(Box, Tag);
        ASSERT_GE(i, 0) << Tag;
        const QPoint at = Box->ItemRect(i).center();
        QTest::mouseClick(Box, Qt::LeftButton, {}, at);
        QTest::mouseDClick(Box, Qt::LeftButton, {}, at);
    }

    // The hot-key picker for the button; Script runs while it is shown.
    void hotKeys(int Tag, const std::function<void(TButtonHotKeyForm&)>& Script, QPoint At = QPoint(40, 60))
    {
        int shown = 0;
        SetModalScript([&](QDialog& d) {
            ++shown;
            auto* picker = qobject_cast<TButtonHotKeyForm*>(&d);
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker, App().ButtonHotKeyForm.data());
            Script(*picker);
        });
        SetButtonHotKey(At.x(), At.y(), 1, table, Tag);
        SetModalScript({});
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(App().ButtonHotKeyForm.isNull());
    }
    // Reads the key held by the table row of Tag.
    QString tableKey(int Tag) { return table.Value(table.Find({"ITEM_TAG"}, {Tag}), "ITEM_HOT_KEY").toString(); }
    // the user's stored keys as "tag key"
    QStringList storedKeys(int User = 1)
    {
        QStringList out;
        for (const QVariantList& r :
             rows(QStringLiteral("select ITEM_TAG, ITEM_HOT_KEY from SYN_GUI_HOT_KEY where UZYTKOWNIK = %1 "
                                 "order by ITEM_TAG")
                      .arg(User)))
            out << r[0].toString() + " " + r[1].toString();
        return out;
    }
};

// ---- the offered keys

TEST(HotKeyListTest, EightySixKeysInTheirOrderAndTheListSortedByText)
{
    // F1 to F12, each plain and with ALT and CTRL, give 36 entries; A to Z without Q give 25
    // letters, each with ALT and CTRL, 50 more: 86 in all.
    ASSERT_EQ(APP_HOT_KEY.size(), 86u);
    QStringList keys;
    for (const char* k : APP_HOT_KEY)
        keys << QString::fromLatin1(k);
    EXPECT_EQ(keys.mid(0, 6), (QStringList{"F1", "ALT+F1", "CTRL+F1", "F2", "ALT+F2", "CTRL+F2"}));
    // Index 33 is the twelfth F group (11 * 3), so the letters begin at index 36.
    EXPECT_EQ(keys.mid(33, 5), (QStringList{"F12", "ALT+F12", "CTRL+F12", "ALT+A", "CTRL+A"}));
    EXPECT_EQ(keys.mid(84), (QStringList{"ALT+Z", "CTRL+Z"}));
    // P is followed by R: no Q
    const int p = int(keys.indexOf("CTRL+P"));
    EXPECT_EQ(keys.mid(p, 2), (QStringList{"CTRL+P", "ALT+R"}));
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 86);
    for (const QString& k : keys) {
        EXPECT_LE(k.size(), 20);
        EXPECT_FALSE(k.contains(' ')) << k.toStdString();
        EXPECT_EQ(k, k.toUpper());
        EXPECT_FALSE(k.endsWith("+Q")) << k.toStdString();
    }

    // Sorted by plain text, so "F10", "F11" and "F12" fall between "F1" and "F2", and "ALT+F"
    // comes before "ALT+F1".
    const QStringList sorted = SortedHotKeys();
    ASSERT_EQ(sorted.size(), 86);
    EXPECT_EQ(sorted.first(), "ALT+A");
    EXPECT_EQ(sorted.last(), "F9");
    const int f1 = int(sorted.indexOf("F1"));
    EXPECT_EQ(sorted.mid(f1, 5), (QStringList{"F1", "F10", "F11", "F12", "F2"}));
    const int altF = int(sorted.indexOf("ALT+F"));
    EXPECT_EQ(sorted.mid(altF, 3), (QStringList{"ALT+F", "ALT+F1", "ALT+F10"}));
}

TEST(HotKeyListTest, StoredFormIsTheEntryUpToItsFirstBlank)
{
    struct Case {
        QString entry, stored;
    };
    // The stored form keeps the text up to and including the first blank; with no blank it is
    // empty, so "F1" yields "" while "F1 " is kept whole.
    for (const Case& c : QList<Case>{{"ALT+F1 - skrót nie jest wykorzystany", "ALT+F1 "},
                                     {"CTRL+S - Zapisz dane", "CTRL+S "},
                                     {"F1 ", "F1 "},
                                     {"F1", ""},
                                     {"", ""}})
        EXPECT_EQ(GetSelectHotKey(c.entry), c.stored) << c.entry.toStdString();
}

// ---- the button picker

TEST_F(ButtonPickersTest, SectionWithoutStandardButtonsOpensNothing)
{
    // The menu is captured to show that a failed pick leaves it untouched.
    const QList<int> before = tagsOf(activeSection("TAB__DANE_"));
    // none has standard buttons: the blank first page's section, help, and one emptied here
    rows("delete from SYN_GUI_IMAGE where ITEM_SECTION = 'APPTOOLS'");
    // With no standard buttons the picker is never shown, so pick returns 0.
    for (TAppGUISection s : {APPNONE, APPHELP, APPTOOLS}) {
        SCOPED_TRACE(int(s));
        EXPECT_EQ(pick(s, [](TUserGUIAddButtonForm&) {}), 0);
    }
    EXPECT_EQ(tagsOf(activeSection("TAB__DANE_")), before);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ButtonPickersTest, PickerOffersEveryStandardButtonOfTheSectionPaintedAndInert)
{
    // tag 4 out of the user's reach: offered all the same
    table.SetValue(table.Find({"ITEM_TAG"}, {4}), table.ColumnIndex("ITEM_VISIBLE"), 0);
    // Main menu handlers are swapped for counters to prove that clicks in the picker run no
    // action; the saved set is restored afterwards.
    const TMainMenuEvents saved = MainMenuEvents();
    int actionsRun = 0;
    MainMenuEvents().TabActionItemMouseDown = [&](ImageListBox*, int, Qt::MouseButton) { ++actionsRun; };
    MainMenuEvents().TabActionItemClick = [&](ImageListBox*, int) { ++actionsRun; };
    // Set before the pick; the picker must clear it before it shows.
    QApplication::setOverrideCursor(Qt::WaitCursor); // the menu command's hourglass

    ASSERT_EQ(pick(APPDATA,
                   [&](TUserGUIAddButtonForm& picker) {
                       EXPECT_EQ(QApplication::overrideCursor(), nullptr);
                       ImageListBox* box = picker.ListBox();
                       ASSERT_NE(box, nullptr);
                       EXPECT_EQ(box->parentWidget(), &picker);
                       EXPECT_TRUE(box->isVisible());
                       // by ITEM_SECTION_ID: 3 (1), 5 and 105 (2), 4 (3)
                       const QList<int> tags = tagsOf(box);
                       ASSERT_EQ(tags.size(), 4);
                       EXPECT_EQ(tags.first(), 3);
                       EXPECT_EQ(QSet<int>(tags.begin() + 1, tags.end() - 1), (QSet<int>{5, 105}));
                       EXPECT_EQ(tags.last(), 4);
                       const ImageListBoxItem* rules = box->Item(0);
                       EXPECT_EQ(rules->PlainCaption().simplified(), QStringLiteral("Reguły synchronizacji"));
                       EXPECT_EQ(rules->Hint(), QStringLiteral("Ustawienia dotyczące reguł synchronizacji danych "));
                       EXPECT_TRUE(rules->Visible());
                       EXPECT_TRUE(box->Item(3)->Visible() && box->Item(3)->Enabled());
                       // clicking a button picks it, nothing runs
                       QTest::mouseClick(box, Qt::LeftButton, {}, box->ItemRect(0).center());
                       EXPECT_EQ(box->ItemIndex(), 0);
                       // The picker is at least one item wide plus the spacing on both sides.
                       EXPECT_EQ(picker.minimumWidth(), 2 * box->ItemHorizontalSpacing() + box->ItemWidth());
                       // Esc closes it
                       QTest::keyClick(box, Qt::Key_Escape);
                       EXPECT_FALSE(picker.isVisible());
                   }),
              1);
    EXPECT_EQ(actionsRun, 0);
    MainMenuEvents() = saved;
    // Pops every override cursor left, so the next test starts without one.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

TEST_F(ButtonPickersTest, PickIsAppendedWithoutSelectionInsertedBeforeTheSelectedAndNeverTwice)
{
    ImageListBox* menu = activeSection("TAB__DANE_");
    ASSERT_EQ(tagsOf(menu), (QList<int>{3, 5, 105, 4}));
    for (int tag : {5, 4}) {
        // Deleting 5 and 4 leaves 3 and 105; the selection is then cleared so the next pick
        // appends.
        menu->SetItemIndex(indexOfTag(menu, tag));
        ASSERT_TRUE(DeleteButtonFromSection(App().ATabPager));
    }
    menu->SetItemIndex(-1);
    ASSERT_EQ(tagsOf(menu), (QList<int>{3, 105}));

    // no selection in the menu: appended, and it leaves the picker; one the section has: no
    // change, and it stays offered
    pick(APPDATA, [&](TUserGUIAddButtonForm& picker) {
        doubleClickTag(picker.ListBox(), 5);
        EXPECT_EQ(tagsOf(menu), (QList<int>{3, 105, 5}));
        EXPECT_EQ(indexOfTag(picker.ListBox(), 5), -1);
        doubleClickTag(picker.ListBox(), 3);
        EXPECT_EQ(tagsOf(menu), (QList<int>{3, 105, 5}));
        EXPECT_GE(indexOfTag(picker.ListBox(), 3), 0);
    });
    const int added = indexOfTag(menu, 5);
    EXPECT_EQ(menu->Item(added)->PlainCaption().simplified(), QStringLiteral("ERP-2-B2B synchronizuj"));
    EXPECT_EQ(menu->Item(added)->Hint(), QStringLiteral("Rozpoczyna proces synchronizacji danych w modelu ERP-2-B2B"));

    // with 105 selected, through the popup: in front of it, and it stays selected
    menu->SetItemIndex(1);
    pick(APPDATA, [&](TUserGUIAddButtonForm& picker) {
        ImageListBox* box = picker.ListBox();
        QTest::mouseClick(box, Qt::LeftButton, {}, box->ItemRect(indexOfTag(box, 4)).center());
        const QPoint at = box->ItemRect(indexOfTag(box, 4)).center();
        // A context menu event at the item opens the popup; it is hidden straight away so no popup
        // stays open.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
        QApplication::sendEvent(box, &menuEvent);
        EXPECT_TRUE(picker.pmAddButton->isVisible());
        picker.pmAddButton->hide();
        ASSERT_EQ(picker.pmAddButton->actions().size(), 2);
        EXPECT_EQ(picker.pmAddButton->actions().at(0)->text(), "Dodaj przycisk do sekcji");
        EXPECT_EQ(picker.pmAddButton->actions().at(1)->text(), QStringLiteral("Dodaj przycisk do panela użytkownika"));
        picker.pmAddButton->actions().at(1)->trigger(); // does nothing
        EXPECT_EQ(tagsOf(menu), (QList<int>{3, 105, 5}));
        picker.pmAddButton->actions().at(0)->trigger();
        EXPECT_EQ(tagsOf(menu), (QList<int>{3, 4, 105, 5}));
        EXPECT_EQ(menu->ItemIndex(), 2);
        // nothing picked in the picker: nothing added
        box->SetItemIndex(-1);
        // With no item picked in the picker, the add action does nothing.
        picker.acAddButtonToSectionExecute();
        EXPECT_EQ(tagsOf(menu), (QList<int>{3, 4, 105, 5}));
    });

    // the picked button goes to the active section, whichever the picker shows
    ImageListBox* tools = activeSection("TAB__NARZĘDZIA_");
    const QList<int> toolTags = tagsOf(tools);
    pick(APPDATA, [&](TUserGUIAddButtonForm& picker) { doubleClickTag(picker.ListBox(), 3); });
    EXPECT_EQ(tagsOf(tools), toolTags + QList<int>{3});
    EXPECT_EQ(tagsOf(menu), (QList<int>{3, 4, 105, 5}));
    // only the screen changed: the saved layout is written by the save
    EXPECT_EQ(rows("select count(*) from SYN_GUI_MENU where UZYTKOWNIK = 1 and ITEM_TAG = 3")[0][0].toInt(), 1);
}

// The picker opens on its first button, so that its popup entry adds at once; each button added
// leaves the picker, which selects the one that took its place and narrows to what is left.
TEST_F(ButtonPickersTest, PickerOpensOnItsFirstButtonAndDropsEachOneAdded)
{
    // Leaves tag 4 alone in the menu, so three of the four offered buttons can still be added.
    ImageListBox* menu = activeSection("TAB__DANE_");
    for (int tag : {3, 5, 105}) {
        menu->SetItemIndex(indexOfTag(menu, tag));
        ASSERT_TRUE(DeleteButtonFromSection(App().ATabPager));
    }
    menu->SetItemIndex(-1);
    ASSERT_EQ(tagsOf(menu), (QList<int>{4}));
    pick(APPDATA, [&](TUserGUIAddButtonForm& picker) {
        ImageListBox* box = picker.ListBox();
        const QList<int> offered = tagsOf(box);
        ASSERT_EQ(offered.size(), 4);
        ASSERT_EQ(box->ItemIndex(), 0);
        const int wide = picker.width();
        QList<int> added;
        // Runs for 4, 3 and 2 left; each add removes the selected button from the picker, leaves
        // left - 1 items and selects another.
        for (int left = 4; left > 1; --left) {
            SCOPED_TRACE(left);
            ASSERT_GE(box->ItemIndex(), 0);
            const int tag = box->SelectedItem()->Tag();
            picker.acAddButtonToSection->trigger();
            added << tag;
            EXPECT_EQ(tagsOf(menu), QList<int>{4} + added);
            EXPECT_EQ(indexOfTag(box, tag), -1);
            EXPECT_EQ(box->ItemCount(), left - 1);
            EXPECT_GE(box->ItemIndex(), 0) << "the next one is selected";
        }
        // With fewer items the picker has shrunk.
        EXPECT_LT(picker.width(), wide);
        // the last one, 4, the section holds: it stays
        ASSERT_EQ(tagsOf(box), QList<int>{4});
        picker.acAddButtonToSection->trigger();
        EXPECT_EQ(tagsOf(box), QList<int>{4});
        EXPECT_EQ(tagsOf(menu).size(), 4);
    });
}

TEST_F(ButtonPickersTest, PickerTakesTheColumnsItsWidthHoldsAndOneMoreWhenTooHigh)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The usable height is the screen height less the task bar; the last two cases measure item
    // heights against it.
    const int limit = screen->geometry().height() - GetTaskBarWindowsHeight();
    const int iw = 60, hs = 4, vs = 3, footer = 25;
    const int step = iw + hs;
    struct Case {
        const char* name;
        int width;      // the window's before the sizing
        int itemHeight; //
        int hidden;     // items of the four made invisible
        int columns;    // expected
        int rows;
    };
    // step is 64: 1000 / 64 holds 15 columns; 148 holds 2, so the four items take 2 rows; 197
    // holds 3, and with one hidden the three left fit in 1 row; 69 holds only 1 column, and four
    // items that tall are too high, so a second column is added, and only one even when 2 rows are
    // still too high.
    const QList<Case> cases = {
        {"all in one row", 1000, 40, 0, 1000 / step, 1},
        {"two columns", 2 * step + 20, 40, 0, 2, 2},
        {"hidden ones take no place", 3 * step + 5, 40, 1, 3, 1},
        {"too high: a column more", step + 5, limit / 3, 0, 2, 2},
        {"still too high: only one more", step + 5, limit, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUserGUIAddButtonForm picker(table);
        auto* box = new ImageListBox;
        for (int i = 0; i < 4; ++i)
            box->AddItem()->SetTag(i + 1);
        for (int i = 0; i < c.hidden; ++i)
            box->Item(i)->SetVisible(false);
        box->SetItemWidth(iw);
        box->SetItemHeight(c.itemHeight);
        box->SetItemHorizontalSpacing(hs);
        box->SetItemVerticalSpacing(vs);
        ImageListBox::Bar bar;
        bar.Visible = true;
        bar.Height = footer;
        box->SetFooter(bar);
        picker.TakeListBox(box);
        // Minimum height is one item, spacing above and below, the footer and 40 more: for an item
        // height of 40, 6 + 40 + 25 + 40 = 111.
        EXPECT_EQ(picker.minimumHeight(), 2 * vs + c.itemHeight + footer + 40);
        picker.resize(c.width, 100);
        picker.SetOptimalPosition(box);
        const int shown = 4 - c.hidden;
        EXPECT_EQ(box->Columns(), c.columns);
        // For the first case: 8 + 64 * min(4, 15) + 13 = 277.
        EXPECT_EQ(picker.width(), 2 * hs + step * std::min(shown, c.columns) + 13);
        // For the first case: 1 * 40 + 12 + 25 + 45 = 122.
        EXPECT_EQ(picker.height(), c.rows * c.itemHeight + 4 * vs + footer + 45);
    }
}

// ---- the hot-key picker

TEST_F(ButtonPickersTest, ButtonWithoutKeyGetsTheFirstEntryAndEveryKeyItsUser)
{
    // Keys in the table are matched after upper-casing and without the trailing blank: tag 7's
    // "alt+x" is still listed under ALT+X, and "F10 " under F10.
    table.SetValue(table.Find({"ITEM_TAG"}, {3}), table.ColumnIndex("ITEM_HOT_KEY"), "F10 ");
    table.SetValue(table.Find({"ITEM_TAG"}, {7}), table.ColumnIndex("ITEM_HOT_KEY"), "alt+x");
    hotKeys(4, [&](TButtonHotKeyForm& picker) {
        EXPECT_EQ(picker.windowTitle(), QStringLiteral("SKRÓT DO PRZYCISKU"));
        EXPECT_EQ(picker.pos(), QPoint(40, 60));
        QListWidget* list = picker.lboxHotKey;
        ASSERT_EQ(list->count(), 86);
        // Tag 4 has no key, so the first row, ALT+A in the sorted list, is selected.
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("ALT+A - skrót nie jest wykorzystany"));
        EXPECT_TRUE(list->item(0)->isSelected());
        EXPECT_EQ(picker.focusWidget(), list);
        // a whole key only: the button holding F10 does not use F1
        EXPECT_EQ(textOfKey(list, "F1"), QStringLiteral("F1 - skrót nie jest wykorzystany"));
        EXPECT_EQ(textOfKey(list, "F10"), QStringLiteral("F10 - Reguły synchronizacji"));
        EXPECT_EQ(textOfKey(list, "ALT+X"), QStringLiteral("ALT+X - Edytuj zadanie"));
        // The sorted list puts F10 directly after F1.
        EXPECT_EQ(rowOfKey(list, "F1") + 1, rowOfKey(list, "F10"));
        QTest::keyClick(list, Qt::Key_Escape);
    });
    // the button holding F10 finds its own key preselected
    hotKeys(3, [&](TButtonHotKeyForm& picker) {
        EXPECT_EQ(picker.lboxHotKey->currentRow(), rowOfKey(picker.lboxHotKey, "F10"));
        picker.btnCancel->click();
    });
    // Esc and Cancel close the picker without storing anything, either in the database or in the
    // table.
    EXPECT_TRUE(storedKeys().isEmpty());
    EXPECT_EQ(tableKey(4), "");
}

TEST_F(ButtonPickersTest, ChosenKeyIsStoredWithOneBlankAndShownAsTheButtonsNextTime)
{
    hotKeys(3, [&](TButtonHotKeyForm& picker) {
        // typed: the list goes to the entry that begins so; Enter saves
        QTest::keyClicks(picker.lboxHotKey, "CTRL+S");
        ASSERT_EQ(picker.lboxHotKey->currentRow(), rowOfKey(picker.lboxHotKey, "CTRL+S"));
        QTest::keyClick(picker.lboxHotKey, Qt::Key_Return);
    });
    EXPECT_EQ(storedKeys(), (QStringList{"3 CTRL+S "}));
    EXPECT_EQ(tableKey(3), "CTRL+S ");
    // The key is stored only for user 1, the user passed to SetButtonHotKey.
    EXPECT_TRUE(storedKeys(2).isEmpty());

    hotKeys(3, [&](TButtonHotKeyForm& picker) {
        QListWidget* list = picker.lboxHotKey;
        EXPECT_EQ(list->currentRow(), rowOfKey(list, "CTRL+S"));
        EXPECT_EQ(list->currentItem()->text(), QStringLiteral("CTRL+S - Reguły synchronizacji"));
        // from a button the arrows go back into the list; Enter saves from anywhere
        picker.btnCancel->setFocus();
        QTest::keyClick(picker.btnCancel, Qt::Key_Down);
        EXPECT_EQ(picker.focusWidget(), list);
        EXPECT_EQ(list->currentRow(), rowOfKey(list, "CTRL+S"));
        const QListWidgetItem* f2 = list->item(rowOfKey(list, "F2"));
        list->scrollToItem(f2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(f2).center());
        QTest::keyClick(picker.btnCancel, Qt::Key_Enter);
    });
    EXPECT_EQ(storedKeys(), (QStringList{"3 F2 "}));
    EXPECT_EQ(tableKey(3), "F2 ");
    // written by the save: the next start of the menu gives it back
    TLocalTable restart;
    // A fresh table from the master list, with user 1's stored keys applied, shows that the key
    // now lives in the database.
    ASSERT_TRUE(CreateActionTable(restart));
    CopyGUIToLocalTable(restart);
    ApplyUserHotKeySettings(1, restart);
    EXPECT_EQ(restart.Value(restart.Find({"ITEM_TAG"}, {3}), "ITEM_HOT_KEY").toString(), "F2 ");
}

TEST_F(ButtonPickersTest, KeyAnotherButtonHoldsIsAcceptedWithoutAQuestion)
{
    // Tag 3 holds CTRL+S only in the table, so choosing it for tag 6 produces two buttons with the
    // same key.
    table.SetValue(table.Find({"ITEM_TAG"}, {3}), table.ColumnIndex("ITEM_HOT_KEY"), "CTRL+S ");
    hotKeys(6, [&](TButtonHotKeyForm& picker) {
        QListWidget* list = picker.lboxHotKey;
        const QListWidgetItem* key = list->item(rowOfKey(list, "CTRL+S"));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->text(), QStringLiteral("CTRL+S - Reguły synchronizacji"));
        list->scrollToItem(key);
        const QPoint at = list->visualItemRect(key).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    // No question is asked; both rows keep CTRL+S.
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_EQ(storedKeys(), (QStringList{"6 CTRL+S "}));
    EXPECT_EQ(tableKey(6), "CTRL+S ");
    EXPECT_EQ(tableKey(3), "CTRL+S ");
    // the list names the first button holding it
    hotKeys(7, [&](TButtonHotKeyForm& picker) {
        const QString text = textOfKey(picker.lboxHotKey, "CTRL+S");
        // Which of the two buttons holding the key gets named is not fixed, so either is accepted.
        EXPECT_TRUE(text == QStringLiteral("CTRL+S - Reguły synchronizacji") ||
                    text == QStringLiteral("CTRL+S - Dodaj nowe zadanie"))
            << text.toStdString();
        picker.reject();
    });
}

TEST_F(ButtonPickersTest, FailedWriteIsSwallowedAndTheTableKeepsTheKey)
{
    // A stored row for tag 5 so that the picker's save has to update it.
    rows("insert into SYN_GUI_HOT_KEY (KLUCZ, UZYTKOWNIK, ITEM_TAG, ITEM_HOT_KEY) values (0, 1, 5, 'F3 ')");
    // another attachment holds the row
    db::Attachment other;
    other.connect(users, testsupport::adminUser(), testsupport::adminPassword());
    // The uncommitted update of another attachment keeps the row locked, so the picker's write
    // fails.
    db::Transaction held(other);
    db::Query lock(held, "update SYN_GUI_HOT_KEY set ITEM_HOT_KEY = 'F7 ' where UZYTKOWNIK = 1 and ITEM_TAG = 5");
    lock.execute();

    hotKeys(5, [&](TButtonHotKeyForm& picker) {
        picker.lboxHotKey->setCurrentRow(rowOfKey(picker.lboxHotKey, "ALT+F4"));
        picker.btnSave->click();
    });
    // The table takes the new key even though the write failed, and no dialog or error is raised.
    EXPECT_EQ(tableKey(5), "ALT+F4 ");
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
    // Rolling back releases the lock, and the stored key is still the one from before.
    held.rollback();
    EXPECT_EQ(storedKeys(), (QStringList{"5 F3 "}));
    // once the lock is gone the same write goes through
    EXPECT_TRUE(SaveToDabatase(5, 1, "ALT+F4 "));
    EXPECT_EQ(storedKeys(), (QStringList{"5 ALT+F4 "}));
}

TEST_F(ButtonPickersTest, SaveToDatabaseUpdatesTheUsersRowOfTheButton)
{
    EXPECT_TRUE(SaveToDabatase(5, 1, "F3 "));
    EXPECT_TRUE(SaveToDabatase(5, 2, "F4 "));
    // A second write for the same user and tag replaces the key instead of adding a row; user 2's
    // row stays separate.
    EXPECT_TRUE(SaveToDabatase(5, 1, "ALT+F3 "));
    EXPECT_EQ(storedKeys(1), (QStringList{"5 ALT+F3 "}));
    EXPECT_EQ(storedKeys(2), (QStringList{"5 F4 "}));
    // a button without a row in the table: only the database
    TLocalTable copy = table;
    EXPECT_TRUE(StoreButtonHotKey(999, 1, "F8 ", table));
    EXPECT_EQ(storedKeys(1), (QStringList{"5 ALT+F3 ", "999 F8 "}));
    EXPECT_EQ(table.RecordCount(), copy.RecordCount());
}

// ---- the menu commands of the main window

class ButtonPickersMainFormTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Makes every section present in the main window.
        SetAppElevatedCheck([] { return true; }); // every section is there
    }
    ImageListBox* activeSection(const QString& PageName)
    {
        App().ATabPager->SetActivePage(App().ATabPager->findChild<TabPage*>(PageName));
        // Lets the page change take effect before the active list is read.
        QCoreApplication::processEvents();
        return GetButtonImageListBox(App().ATabPager);
    }
    // runs the command; the dialogs it shows get the script. The number shown.
    int run(const char* Action, const std::function<void(QDialog&)>& Script = {})
    {
        int shown = 0;
        SetModalScript([&](QDialog& d) {
            ++shown;
            if (Script)
                Script(d);
        });
        acForm->Execute(acForm->Action(QString::fromLatin1(Action)), nullptr);
        // Replaced with a script that does nothing, so later dialogs are not counted or driven.
        SetModalScript([](QDialog&) {});
        return shown;
    }
};

TEST_F(ButtonPickersMainFormTest, AddedButtonReachesTheMenuOfTheActivePageAndSurvivesARestartOnceSaved)
{
    auto form = Start();
    ASSERT_TRUE(App().ATabPager);
    // the blank first page has no section: nothing opens
    App().ATabPager->SetActivePageIndex(0);
    EXPECT_EQ(run("acAddButtonToAppMenu"), 0);

    ImageListBox* data = activeSection("TAB__DANE_");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(tagsOf(data), (QList<int>{3, 5, 105, 4}));
    data->SetItemIndex(indexOfTag(data, 5));
    run("acDropButtonFromSection");
    data->SetItemIndex(-1);
    ASSERT_EQ(tagsOf(data), (QList<int>{3, 105, 4}));

    const int shown = run("acAddButtonToAppMenu", [&](QDialog& d) {
        auto* picker = qobject_cast<TUserGUIAddButtonForm*>(&d);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        ImageListBox* box = picker->ListBox();
        ASSERT_NE(box, nullptr);
        const QList<int> offered = tagsOf(box);
        EXPECT_EQ(QSet<int>(offered.begin(), offered.end()), (QSet<int>{3, 4, 5, 105}));
        const QPoint at = box->ItemRect(indexOfTag(box, 5)).center();
        QTest::mouseClick(box, Qt::LeftButton, {}, at);
        QTest::mouseDClick(box, Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The selection was cleared, so the picked 5 is appended at the end.
    EXPECT_EQ(tagsOf(data), (QList<int>{3, 105, 4, 5}));

    // Saves, then tears down and restarts the window to show that the layout comes back from the
    // database.
    run("acSaveGUISettings");
    form.reset();
    acForm.reset();
    form = Start();
    EXPECT_EQ(tagsOf(activeSection("TAB__DANE_")), (QList<int>{3, 105, 4, 5}));
}

TEST_F(ButtonPickersMainFormTest, HotKeyCommandOpensThePickerUnderTheSelectedButtonAndTheKeyStays)
{
    auto form = Start();
    ImageListBox* data = activeSection("TAB__DANE_");
    ASSERT_NE(data, nullptr);
    // no button selected: nothing opens
    data->SetItemIndex(-1);
    // With no button selected the command opens nothing.
    EXPECT_EQ(run("acHotKey"), 0);

    const int index = indexOfTag(data, 105);
    ASSERT_GE(index, 0);
    // The mouse passing over the item selects it, as the next check requires.
    QTest::mouseMove(data, data->ItemRect(index).center());
    ASSERT_EQ(data->ItemIndex(), index);
    // Each item takes its width plus spacing on both sides; left is the middle of the item at
    // index: with a width of 60, spacing of 4 and index 2, (60 + 8) * 2 + 30 = 166.
    const int left = (data->ItemWidth() + 2 * data->ItemHorizontalSpacing()) * index + data->ItemWidth() / 2;
    // The picker is expected at that x and 20 pixels above the bottom of the tab pager.
    const QPoint expected(data->mapToGlobal(QPoint(left, 0)).x(),
                          App().ATabPager->mapToGlobal(QPoint(0, App().ATabPager->height() - 20)).y());
    const int shown = run("acHotKey", [&](QDialog& d) {
        auto* picker = qobject_cast<TButtonHotKeyForm*>(&d);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->pos(), expected);
        QTest::keyClicks(picker->lboxHotKey, "CTRL+S");
        QTest::keyClick(picker->lboxHotKey, Qt::Key_Return);
    });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const auto stored =
        testsupport::runSql(users, "select ITEM_TAG, ITEM_HOT_KEY from SYN_GUI_HOT_KEY where UZYTKOWNIK = 1");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toInt(), 105);
    EXPECT_EQ(stored[0][1].toString(), "CTRL+S ");
    const auto key = [](TLocalTable& t, int tag) {
        return t.Value(t.Find({"ITEM_TAG"}, {tag}), "ITEM_HOT_KEY").toString();
    };
    EXPECT_EQ(key(form->LocalActionTable, 105), "CTRL+S ");

    form.reset();
    acForm.reset();
    form = Start();
    EXPECT_EQ(key(form->LocalActionTable, 105), "CTRL+S ");
    ImageListBox* again = activeSection("TAB__DANE_");
    const int place = indexOfTag(again, 105);
    ASSERT_GE(place, 0);
    // The stored key keeps its trailing blank, so the hint ends with " [CTRL+S ]".
    EXPECT_TRUE(again->Item(place)->Hint().endsWith(" [CTRL+S ]")) << again->Item(place)->Hint().toStdString();
}

// A key stored for a visible, enabled button runs it as a click would, wherever the focus is in
// the main window; the reset and the deletion of the user's keys take effect at once, and the
// keys of other windows keep their meaning there.
TEST_F(ButtonPickersMainFormTest, AButtonsHotKeyRunsItFromTheMainWindow)
{
    auto form = Start();
    ImageListBox* data = activeSection("TAB__DANE_");
    ASSERT_NE(data, nullptr);
    const int rules = indexOfTag(data, 3);
    ASSERT_GE(rules, 0);
    // Selects the rules button by hovering and stores the key for it through the picker.
    auto chooseKey = [&](const QString& Key) {
        activeSection("TAB__DANE_");
        QTest::mouseMove(data, data->ItemRect(rules).center());
        run("acHotKey", [&](QDialog& d) {
            auto* picker = qobject_cast<TButtonHotKeyForm*>(&d);
            ASSERT_NE(picker, nullptr);
            QTest::keyClicks(picker->lboxHotKey, Key);
            QTest::keyClick(picker->lboxHotKey, Qt::Key_Return);
        });
        const TLocalTable& t = form->LocalActionTable;
        ASSERT_EQ(t.Value(t.Find({"ITEM_TAG"}, {3}), "ITEM_HOT_KEY").toString(), Key + " ");
    };
    auto rulesOpen = [] { return SynDaneForm() && SynDaneForm()->isVisible(); };
    ImageListBox* tools = activeSection("TAB__NARZĘDZIA_");
    // Events are processed after each key so that a window opened by the button is shown before
    // the check.
    auto press = [&](QWidget* Focus, Qt::Key Key, Qt::KeyboardModifiers Modifiers = {}) {
        QTest::keyClick(Focus, Key, Modifiers);
        QCoreApplication::processEvents();
    };

    chooseKey("ALT+B");
    // from another section, with the focus in the schedule grid or on the menu
    activeSection("TAB__NARZĘDZIA_");
    // Focus sits either in the schedule grid or on the tools list; the key works from both.
    for (QWidget* focus : {static_cast<QWidget*>(form->ShedulerList), static_cast<QWidget*>(tools)}) {
        press(focus, Qt::Key_B, Qt::AltModifier);
        EXPECT_TRUE(rulesOpen());
        EXPECT_EQ(data->ItemIndex(), rules) << "selected as by a click";
        // Deleted so that the next check starts with the rules window closed.
        delete SynDaneForm();
    }
    // keys no button holds do nothing
    press(tools, Qt::Key_C, Qt::AltModifier);
    press(tools, Qt::Key_B, Qt::ControlModifier);
    press(tools, Qt::Key_B);
    EXPECT_FALSE(rulesOpen());
    // a button that is disabled or hidden does not run
    for (const bool hidden : {false, true}) {
        // The first pass disables the button, the second hides it; both are restored before the
        // next pass.
        hidden ? data->Item(rules)->SetVisible(false) : data->Item(rules)->SetEnabled(false);
        press(tools, Qt::Key_B, Qt::AltModifier);
        EXPECT_FALSE(rulesOpen());
        data->Item(rules)->SetVisible(true);
        data->Item(rules)->SetEnabled(true);
    }

    // a button's own key, when the user stored none: F12 ends the program from the main window,
    // while in the rules window Esc and F12 keep their meaning
    TLocalTable& t = form->LocalActionTable;
    // Sets F12 in the table only, as the button's own key.
    t.SetValue(t.Find({"ITEM_TAG"}, {11}), t.ColumnIndex("ITEM_HOT_KEY"), "F12 ");
    // Each pass opens the rules window and presses the key there; it closes the window and does
    // not end the program.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_F12}) {
        press(form->ShedulerList, Qt::Key_B, Qt::AltModifier);
        ASSERT_TRUE(rulesOpen());
        press(SynDaneForm(), key);
        EXPECT_FALSE(rulesOpen());
        delete SynDaneForm();
    }
    EXPECT_TRUE(exitCodes.isEmpty());
    // In the main window the same F12 runs the button and records exit code 0.
    press(form->ShedulerList, Qt::Key_F12);
    EXPECT_EQ(exitCodes, QList<int>{0});

    // the reset takes effect at once
    activeSection("TAB__DANE_");
    QTest::mouseMove(data, data->ItemRect(rules).center());
    // Resets the key of the hovered rules button, so ALT+B no longer opens it.
    run("acHotKeyReset");
    press(tools, Qt::Key_B, Qt::AltModifier);
    EXPECT_FALSE(rulesOpen());
    // so does the deletion of all the user's keys, which brings back the buttons' own (none)
    chooseKey("ALT+B");
    press(tools, Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(rulesOpen());
    delete SynDaneForm();
    // After the deletion neither ALT+B nor F12 runs anything: the rules window stays closed and no
    // second exit code is recorded.
    run("acDeleteUserHotKey");
    press(tools, Qt::Key_B, Qt::AltModifier);
    press(tools, Qt::Key_F12);
    EXPECT_FALSE(rulesOpen());
    EXPECT_EQ(exitCodes, QList<int>{0});
}
