/*
 * Checks the routines that dress the console's main window from the user's settings and the action
 * table. Hand-built windows carry child widgets under the object names the routines look up, and
 * the fixture's SetUp seeds button rows and single-colour pictures so that each item's picture can
 * be identified by its colour. The cases cover applying the look, loading it from the user
 * database with or without a stored row, surviving dropped tables, showing and hiding the menu
 * panel and the background, and moving expand menus onto the form. Each case builds its own
 * window, so widget state never carries from one case to the next.
 */
#include "console/ui/menu/AppGUIWidgets.h"

#include "console/support/ActionTableFixture.h"
#include "console/support/PicturesFixture.h"

#include "console/core/base/DBFunctions.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/widgets/ExpanderPanel.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"

#include <QApplication>
#include <QPointer>

namespace {

// The parts of the main window that the look acts on, named as the window names them.
struct TMainWindowParts {
    // Owns every part through Qt parenting, so all of them go when the struct does; members
    // initialise in declaration order, which lets each part take the one declared before it as
    // parent.
    QWidget window;
    ExpanderPanel* panel = new ExpanderPanel(&window);
    TabPager* pager = new TabPager(panel);
    TabPage* page = new TabPage(pager);
    ImageListBox* section = new ImageListBox(page);
    ImageListBox* expand = new ImageListBox(&window);
    ImageListBox* other = new ImageListBox(&window);
    // Held by QPointer so the test can see that applying the look deletes this popup list: the
    // pointer then reads null.
    QPointer<ImageListBox> popup = new ImageListBox(&window);
    ImageListBox* background = new ImageListBox(&window);

    TMainWindowParts()
    {
        panel->setObjectName("AppGUIPanel");
        pager->setObjectName("APP_GUI_TAB_PAGER");
        page->setObjectName("TAB__DANE_");
        section->setObjectName("APPTAB__DANE_");
        expand->setObjectName("lbEXTMENU");
        other->setObjectName("lbOther");
        popup->setObjectName("lbPOPUP_MAIN");
        background->setObjectName("APPTABGUImage");
        // Tag 99 has no row in menuActions, so the middle item is the one expected to end hidden.
        for (int tag : {4, 99, 6})
            section->AddItem()->SetTag(tag);
        expand->AddItem()->SetTag(6);
        other->AddItem()->SetTag(4);
        // A caption the test expects to survive, proving a list that is no menu keeps its own
        // text.
        other->Item(0)->SetCaption("bez zmian");
        window.resize(640, 480);
        // Shown, because isVisible stays false for every child of an unshown window and the
        // routines' show and hide would not be observable.
        window.show();
    }
};

TLocalTable menuActions()
{
    // Two rows whose image ids 391 and 303 match the pictures SetUp stores, so tag 4 should come
    // out red and tag 6 blue.
    return MakeActionTable({
        {4, "B2B-2-ERP synchronizuj", "Rozpoczyna proces", 0, "F5", 391},
        {6, "Dodaj nowe zadanie", "Dodaje nowe zadanie", 1, "", 303},
    });
}

class AppGUIWidgetsTest : public AppGUIPicturesTest {
protected:
    void SetUp() override
    {
        AppGUIPicturesTest::SetUp();
        // Each button links a tag to the image id under which the next lines store a picture.
        addButton(4, 391);
        addButton(6, 303);
        addPicture(391, picture(Qt::red));
        addPicture(303, picture(Qt::blue));
    }
};

TEST_F(AppGUIWidgetsTest, LookAppliedToTheMenusOfTheMainWindow)
{
    TMainWindowParts w;
    // Both start in the state opposite to the one expected afterwards, so the checks at the end
    // prove the routine changed them.
    w.panel->hide();
    w.background->show();
    TLocalTable actions = menuActions();
    TLocalTable settings;
    LoadUserGUISettings(3, settings);
    SetUserApplicationGUI(&w.window, settings, actions);

    const ImageListBoxItem* sync = w.section->Item(0);
    EXPECT_EQ(sync->PlainCaption(), "B2B-2-ERP synchronizuj");
    // The hint is the row's hint followed by its hot key in brackets: "Rozpoczyna proces" plus "
    // [F5]".
    EXPECT_EQ(sync->Hint(), "Rozpoczyna proces [F5]");
    EXPECT_TRUE(sync->Enabled()); // hidden by access, still enabled: the layout decides
    EXPECT_TRUE(sync->Visible());
    EXPECT_EQ(colourOf(sync->Picture()), QColor(Qt::red));
    EXPECT_FALSE(w.section->Item(1)->Visible()); // no row for its tag
    EXPECT_EQ(w.section->Item(2)->PlainCaption(), "Dodaj nowe zadanie");
    EXPECT_EQ(colourOf(w.section->Item(2)->Picture()), QColor(Qt::blue));
    EXPECT_EQ(w.expand->Item(0)->PlainCaption(), "Dodaj nowe zadanie");
    // a list box that is no menu gets its picture but keeps its caption
    EXPECT_EQ(w.other->Item(0)->Caption(), "bez zmian");
    EXPECT_EQ(colourOf(w.other->Item(0)->Picture()), QColor(Qt::red));

    EXPECT_TRUE(w.popup.isNull());
    EXPECT_TRUE(w.panel->isVisible());
    EXPECT_TRUE(w.pager->isVisible());
    EXPECT_FALSE(w.background->isVisible());
    // The routine must hand the action table back with its controls enabled, whatever it did in
    // between.
    EXPECT_FALSE(actions.ControlsDisabled());
}

// A main window as the console makes it before the first load: the menu panel and the background
// picture, no menu yet.
struct TBareMainWindow {
    // Only the panel and background exist; the load has to create the tab pager itself, which the
    // test checks is placed inside this window.
    QWidget window;
    ExpanderPanel* panel = new ExpanderPanel(&window);
    ImageListBox* background = new ImageListBox(&window);

    TBareMainWindow()
    {
        panel->setObjectName("AppGUIPanel");
        background->setObjectName("APPTABGUImage");
        panel->setGeometry(0, 0, 640, 200);
        window.resize(640, 480);
        window.show();
    }
    // the items of the section page whose caption is given
    ImageListBox* section(const QString& caption) const
    {
        // Checks App().ATabPager on every pass, so before any load it returns nullptr; the caption
        // must match exactly, blanks included, as in " DANE ".
        for (int i = 0; App().ATabPager && i < App().ATabPager->PageCount(); ++i)
            if (App().ATabPager->Page(i)->Caption() == caption)
                return App().ATabPager->Page(i)->findChild<ImageListBox*>();
        return nullptr;
    }
};

TEST_F(AppGUIWidgetsTest, LoadingBuildsAndPaintsTheUsersMenuWritesNoLookAndShowsTheBackgroundOnlyWhenAsked)
{
    struct Case {
        const char* what;
        QString insert;
        bool background;
    };
    // No row, a row with HIDE_EXP_IMAGE_ON_START set to 1 and a row with it at 0; only the row
    // with 1 is expected to show the stored dark green background.
    const QList<Case> cases = {
        {"a new user", "", false},
        {"background asked for",
         "INSERT INTO SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, HIDE_EXP_IMAGE_ON_START, APP_BACKGROUND_IMAGE) "
         "VALUES (0, 3, 1, :PICTURE)",
         true},
        {"background stored, not asked for",
         "INSERT INTO SYN_GUI_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, HIDE_EXP_IMAGE_ON_START, APP_BACKGROUND_IMAGE) "
         "VALUES (0, 3, 0, :PICTURE)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied on every pass, so a row inserted by an earlier case cannot change the next one.
        exec("DELETE FROM SYN_GUI_UZYTKOWNIK");
        if (!c.insert.isEmpty())
            testsupport::runSql(users, c.insert, {{"PICTURE", picture(Qt::darkGreen)}});
        // Counted before the load so the check after it proves loading writes no row, not even for
        // a user who had none.
        const auto before = rows("SELECT COUNT(*) FROM SYN_GUI_UZYTKOWNIK")[0][0];

        TBareMainWindow w;
        // The extra columns put tag 4 under APPDATA and tag 6 under APPSHEDULE; the checks below
        // expect them on the " DANE " and " HARMONOGRAM " pages.
        TLocalTable actions = MakeActionTable({
            {4, "B2B-2-ERP synchronizuj", "Rozpoczyna proces", 1, "F5", 391, "acSYN_B2B_2_ERP", "APPDATA", 3},
            {6, "Dodaj nowe zadanie", "Dodaje nowe zadanie", 1, "", 303, "acSheduleAdd", "APPSHEDULE", 0},
        });
        LoadUserGUI(&w.window, 3, actions);

        EXPECT_EQ(rows("SELECT COUNT(*) FROM SYN_GUI_UZYTKOWNIK")[0][0], before);
        ASSERT_TRUE(App().ATabPager);
        EXPECT_TRUE(w.window.isAncestorOf(App().ATabPager));
        EXPECT_TRUE(App().ATabPager->isVisible());
        ImageListBox* data = w.section(" DANE ");
        ImageListBox* schedule = w.section(" HARMONOGRAM ");
        ASSERT_TRUE(data && schedule);
        ASSERT_EQ(data->ItemCount(), 1);
        EXPECT_EQ(data->Item(0)->PlainCaption(), "B2B-2-ERP synchronizuj");
        EXPECT_EQ(data->Item(0)->Hint(), "Rozpoczyna proces [F5]");
        EXPECT_EQ(colourOf(data->Item(0)->Picture()), QColor(Qt::red));
        ASSERT_EQ(schedule->ItemCount(), 1);
        EXPECT_EQ(colourOf(schedule->Item(0)->Picture()), QColor(Qt::blue));
        EXPECT_TRUE(w.panel->isVisible());
        EXPECT_EQ(w.background->isVisible(), c.background);
        if (c.background) {
            ASSERT_EQ(w.background->ItemCount(), 1);
            EXPECT_EQ(colourOf(w.background->Item(0)->Picture()), QColor(Qt::darkGreen));
        }
        // No override cursor may be left behind once the load returns.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(actions.ControlsDisabled());
    }
}

TEST_F(AppGUIWidgetsTest, NothingLeavesTheLoadWhenTheDatabaseFails)
{
    // With the picture and settings tables gone every query of the load fails; it must still
    // return without throwing, restore the cursor and re-enable the controls.
    exec("DROP TABLE APP_IMAGE");
    exec("DROP TABLE SYN_GUI_UZYTKOWNIK");
    TLocalTable actions = menuActions();
    {
        TBareMainWindow bare;
        EXPECT_NO_THROW(LoadUserGUI(&bare.window, 3, actions));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(actions.ControlsDisabled());
    }

    TMainWindowParts w;
    TLocalTable settings;
    // Settings carry only the field definitions and no row, so the look is applied from an empty
    // set.
    GetLocalTableFieldsDefinition(dm->T_USER_GUI, settings);
    EXPECT_NO_THROW(SetUserApplicationGUI(&w.window, settings, actions));
    EXPECT_TRUE(w.panel->isVisible());
    EXPECT_EQ(w.section->Item(0)->PlainCaption(), "B2B-2-ERP synchronizuj");
    // The caption still comes from the action table, while the picture stays null because
    // APP_IMAGE no longer exists.
    EXPECT_TRUE(w.section->Item(0)->Picture().isNull());
}

TEST(AppGUIMenuPanelTest, ShowAndHideTheMenuPanelAndTheBackground)
{
    struct Case {
        void (*routine)(QWidget*);
        const char* part;
        bool visible;
    };
    // Each routine is paired with the object name of the one part it should touch and the
    // visibility it should leave.
    const QList<Case> cases = {
        {HideApplicationMenu, "AppGUIPanel", false},
        {DisplayApplicationMenu, "AppGUIPanel", true},
        {HideApplicationSplash, "APPTABGUImage", false},
        {DisplayApplicationSplash, "APPTABGUImage", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        TMainWindowParts w;
        // Both parts start opposite to the expected result, so the routine must change its part
        // and the unchanged one shows it was left alone.
        w.panel->setVisible(!c.visible);
        w.background->setVisible(!c.visible);
        c.routine(&w.window);
        QWidget* part = w.window.findChild<QWidget*>(c.part);
        EXPECT_EQ(part->isVisible(), c.visible);
        // the other part is not touched
        QWidget* other = part == w.panel ? static_cast<QWidget*>(w.background) : w.panel;
        EXPECT_EQ(other->isVisible(), !c.visible);
        // a window without the parts: nothing to do, nothing raised
        QWidget bare;
        // A widget with no children named as the parts; the routine must find nothing and raise
        // nothing.
        EXPECT_NO_THROW(c.routine(&bare));
    }
}

TEST(AppGUIMenuPanelTest, ExpandMenusAreHiddenAndGivenToTheForm)
{
    QWidget form;
    QWidget inner(&form);
    struct Case {
        const char* name;
        QWidget* parent;
        bool hidden;
    };
    // The cases show which names count as expand menus: those beginning with EXTTAB in any letter
    // case; "lbEXTTAB" and "EXTTA" do not.
    const QList<Case> cases = {
        {"ExtTab1", &inner, true},        {"EXTTABMENU", &form, true}, {"exttab", &inner, true},
        {"APPTAB__DANE_", &inner, false}, {"lbEXTTAB", &inner, false}, {"EXTTA", &form, false},
    };
    QList<ImageListBox*> boxes;
    for (const Case& c : cases) {
        auto* box = new ImageListBox(c.parent);
        box->setObjectName(c.name);
        boxes << box;
    }
    form.show();
    HideAllExpandMenuApp(&form);
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(boxes[i]->isVisible(), !cases[i].hidden);
        // Hidden expand menus are moved to the form itself and made transparent; the others stay
        // under their own parent.
        EXPECT_EQ(boxes[i]->parentWidget(), cases[i].hidden ? &form : cases[i].parent);
        EXPECT_EQ(boxes[i]->Transparent(), cases[i].hidden);
    }
}

} // namespace
