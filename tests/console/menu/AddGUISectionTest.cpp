// The sections dialog: which sections it offers under each filter, and what choosing one does to
// the application pager, driven by keys, clicks and the filter menu.
#include "console/support/MenuPagerFixture.h"

#include "console/ui/main/ConsoleApp.h"
#include "console/ui/menu/AddGUISection.h"
#include "console/ui/menu/AppActionForm.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Adds only the selected helper to the MenuPagerTest fixture; the pager helpers used below (load,
// activate, names, describe, table, doubleClick) are not defined in this file.
class AddGUISectionTest : public MenuPagerTest {
protected:
    // Returns the text of the first selected item, or an empty QString when nothing is selected,
    // so a list without a selection compares equal to QString() in the expectations.
    static QString selected(const QListWidget* box)
    {
        const QList<QListWidgetItem*> items = box->selectedItems();
        return items.isEmpty() ? QString() : items.first()->text();
    }
};

// The four section captions in the order a sorted list shows them; the leading and trailing spaces
// belong to each caption and are compared exactly.
const QStringList kAll = {" BAZA DANYCH ", " DANE ", " HARMONOGRAM ", " NARZĘDZIA "};

} // namespace

TEST_F(AddGUISectionTest, FiltersListTheMissingOrAllSectionsWithTheLastSelected)
{
    QListWidget box;
    // Sorting is on so the expected lists can be written alphabetically whatever order the
    // sections were hidden in, e.g. hiding NARZĘDZIA and then DANE still lists DANE first.
    box.setSortingEnabled(true);
    struct Case {
        QStringList hidden; // pages destroyed before
        TSectionFilter filter;
        QStringList listed;
    };
    // With nothing hidden the enable filter offers nothing, while the all filter lists all four
    // whether or not any are hidden; in every case the last listed caption is expected to be
    // selected.
    const QList<Case> cases = {
        {{}, sfEnableSection, {}},
        {{}, sfAllSection, kAll},
        {{" DANE "}, sfEnableSection, {" DANE "}},
        {{" DANE "}, sfAllSection, kAll},
        {{" NARZĘDZIA ", " DANE "}, sfEnableSection, {" DANE ", " NARZĘDZIA "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden.join(',').toStdString());
        // Each case reloads the standard layout, so pages deleted by an earlier case are back
        // before this case hides its own.
        load(1);
        // Deleting the page that activate selects is how a section is removed from the pager.
        for (const QString& caption : c.hidden)
            delete App().ATabPager->Page(activate(caption));
        LoadTextSection(App().ATabPager, c.filter, &box);
        EXPECT_EQ(names(&box), c.listed);
        EXPECT_EQ(selected(&box), c.listed.isEmpty() ? QString() : c.listed.last());
    }
}

TEST_F(AddGUISectionTest, HiddenSectionComesBackAfterTheActivePagePaintedAndEmpty)
{
    load(1);
    // DANE is hidden and BAZA DANYCH made active, so the re-added DANE is expected at index 2,
    // right after the active page.
    delete App().ATabPager->Page(activate(" DANE "));
    activate(" BAZA DANYCH ");
    QStringList listed;
    QString chosen;
    // The script runs while the dialog is modal, so what it sees is copied into listed and chosen
    // and checked only after LoadGUISection returns.
    SetModalScript([&](QDialog& dialog) {
        auto& d = dynamic_cast<TAddGUISectionForm&>(dialog);
        // While open, the dialog is reachable through App().FSectionForm; after it closes that
        // pointer is expected to be null.
        EXPECT_EQ(App().FSectionForm.data(), &d);
        EXPECT_EQ(d.windowTitle(), "SEKCJE GUI");
        EXPECT_TRUE(d.windowFlags().testFlag(Qt::Tool));
        EXPECT_EQ(d.minimumWidth(), 265);
        EXPECT_EQ(d.maximumWidth(), 265);
        EXPECT_EQ(d.minimumHeight(), 200);
        // The dialog sits at the 120, 80 passed to LoadGUISection below.
        EXPECT_EQ(d.pos(), QPoint(120, 80));
        EXPECT_EQ(d.btnAdd->text(), "Dodaj");
        EXPECT_EQ(d.btnAdd->toolTip(), "Dodaj sekcje do GUI");
        EXPECT_EQ(d.btnCancel->text(), "Porzuć");
        EXPECT_EQ(d.btnCancel->toolTip(), "Zamknij okno");
        EXPECT_EQ(d.btnFilter->toolTip(), "Filtruj sekcje GUI");
        EXPECT_EQ(d.acEnableSection->text(), "Pokaż tylko możliwe do dodania sekcje GUI");
        EXPECT_EQ(d.acAllSection->text(), "Pokaż wszystkie zadeklarowane sekcje GUI");
        EXPECT_EQ(d.FSectionFilter, sfEnableSection);
        listed = names(d.lboxGUISection);
        chosen = selected(d.lboxGUISection);
        // the arrows bring the focus back to the list, Insert adds
        d.btnCancel->setFocus();
        QTest::keyClick(d.btnCancel, Qt::Key_Down);
        EXPECT_EQ(d.focusWidget(), d.lboxGUISection);
        QTest::keyClick(d.lboxGUISection, Qt::Key_Insert);
    });
    // Returns only after the modal script has closed the dialog.
    LoadGUISection(App().ATabPager, 120, 80, &table);
    EXPECT_FALSE(App().FSectionForm);
    EXPECT_EQ(listed, QStringList{" DANE "});
    EXPECT_EQ(chosen, " DANE ");
    // DANE comes back with nothing after its separator, while the other sections keep what they
    // had.
    EXPECT_EQ(describe(), (QStringList{"|", " BAZA DANYCH |1,2", " DANE |", " HARMONOGRAM |6,7", " NARZĘDZIA |10,11"}));
    EXPECT_EQ(App().ATabPager->ActivePageIndex(), 2);
    ImageListBox* box = GetButtonImageListBox(App().ATabPager);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), "APPTAB__DANE_");
    EXPECT_EQ(box->ItemCount(), 0);
    // an empty section is not part of the saved layout
    SaveUserGraphicInterfaceStructure({App().ATabPager.data()}, 1);
    // Reloading the saved layout shows DANE gone again, because it had no buttons.
    EXPECT_EQ(load(1), (QStringList{"|", " BAZA DANYCH |1,2", " HARMONOGRAM |6,7", " NARZĘDZIA |10,11"}));
}

TEST_F(AddGUISectionTest, PresentSectionIsNotAddedTwiceAndCancelAddsNothing)
{
    // standard is the layout every case below must leave unchanged.
    const QStringList standard = load(1);
    struct Case {
        const char* name;
        std::function<void(TAddGUISectionForm&)> script;
    };
    // Every case ends with the layout unchanged: nothing addable, a section already present, or
    // the filter switched back to the empty addable list.
    const QList<Case> cases = {
        {"all four present, Dodaj",
         [](TAddGUISectionForm& d) {
             EXPECT_EQ(d.lboxGUISection->count(), 0);
             QTest::mouseClick(d.btnAdd, Qt::LeftButton);
         }},
        {"all shown, a present one chosen",
         [](TAddGUISectionForm& d) {
             d.acAllSection->trigger();
             EXPECT_EQ(d.FSectionFilter, sfAllSection);
             EXPECT_EQ(names(d.lboxGUISection), kAll);
             // In the sorted list row 2 is HARMONOGRAM, which is already present, so Dodaj adds
             // nothing.
             d.lboxGUISection->setCurrentRow(2);
             QTest::mouseClick(d.btnAdd, Qt::LeftButton);
         }},
        {"all shown, double click on a present one",
         [](TAddGUISectionForm& d) {
             d.acAllSection->trigger();
             // Row 0 is BAZA DANYCH; the double click closes the dialog even though that section
             // is present.
             doubleClick(d.lboxGUISection, 0);
             EXPECT_FALSE(d.isVisible());
         }},
        {"filter back to the addable ones",
         [](TAddGUISectionForm& d) {
             d.acAllSection->trigger();
             d.acEnableSection->trigger();
             EXPECT_EQ(d.lboxGUISection->count(), 0);
             QTest::keyClick(d.lboxGUISection, Qt::Key_Insert);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        SetModalScript([&](QDialog& dialog) {
            ran = true;
            c.script(dynamic_cast<TAddGUISectionForm&>(dialog));
        });
        // DANE is made active before each run so every case starts from the same active page.
        activate(" DANE ");
        LoadGUISection(App().ATabPager, 0, 0, &table);
        // ran shows the dialog really opened, so an unchanged layout is not merely because no
        // dialog appeared.
        EXPECT_TRUE(ran);
        EXPECT_EQ(describe(), standard);
    }

    // a missing one chosen but the dialog left with Esc
    delete App().ATabPager->Page(activate(" HARMONOGRAM "));
    // without is the layout after hiding HARMONOGRAM; leaving with Esc must keep exactly this.
    const QStringList without = describe();
    bool listedIt = false;
    SetModalScript([&](QDialog& dialog) {
        auto& d = dynamic_cast<TAddGUISectionForm&>(dialog);
        // HARMONOGRAM is the only addable section, so the enable filter lists it and selects it.
        listedIt = selected(d.lboxGUISection) == " HARMONOGRAM ";
        QTest::keyClick(d.lboxGUISection, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    LoadGUISection(App().ATabPager, 0, 0, &table);
    EXPECT_TRUE(listedIt);
    EXPECT_EQ(describe(), without);

    // and then by a double click
    SetModalScript([&](QDialog& dialog) { doubleClick(dynamic_cast<TAddGUISectionForm&>(dialog).lboxGUISection, 0); });
    activate(" DANE ");
    LoadGUISection(App().ATabPager, 0, 0, &table);
    // HARMONOGRAM returns empty and in its place after DANE, which was the active page.
    EXPECT_EQ(describe(), (QStringList{"|", " BAZA DANYCH |1,2", " DANE |3,4", " HARMONOGRAM |", " NARZĘDZIA |10,11"}));
}

TEST_F(AddGUISectionTest, MenuCommandOpensTheDialogBelowThePagerTop)
{
    load(1);
    // A fresh action form; its acAddSectionToTabPager command opens the same sections dialog.
    TAcForm acForm;
    QString title;
    int top = -1;
    SetModalScript([&](QDialog& d) {
        title = d.windowTitle();
        top = d.y();
    });
    acForm.Action("acAddSectionToTabPager")->trigger();
    EXPECT_EQ(title, "SEKCJE GUI");
    // The dialog's top edge is placed 50 pixels below the pager's top.
    EXPECT_EQ(top, App().ATabPager->y() + 50);
    EXPECT_FALSE(App().FSectionForm);
}
