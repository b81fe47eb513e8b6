// The main window's menu: built for the logged user at the first showing, its buttons running
// their actions by mouse and keys; and the real console building it from the master list.
#include "common/MiscTools.h"
#include "console/core/menu/AppAction.h"
#include "console/core/popup/PopupGUI.h"
#include "console/core/service/uServiceStatus.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/ConsoleProgramFixture.h"
#include "console/support/ListBoxItems.h"
#include "console/support/MainWindowFixture.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/menu/UserGUIWidgets.h"
#include "console/ui/popup/PopupWindows.h"
#include "console/ui/settings/frmDane.h"
#include "console/ui/start/frmSplashScreen.h"
#include "console/ui/widgets/ExpanderPanel.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Firebird.h"
#include "db/Script.h"
#include "support/Files.h"
#include "support/Programs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture for the main window's menu; its teardown releases what these tests leave behind (the
// action form, a data window opened by a button and the synchronisation program) before the main
// window fixture tears down.
class MenuMainFormTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        acForm.reset();
        delete SynDaneForm();
        SetSynchronisationProgram({});
        MainWindowTest::TearDown();
    }
    // the list box holding the button of the tag, its page made active; the item's index
    static ImageListBox* boxOf(int Tag, int& Index)
    {
        if (!App().ATabPager)
            return nullptr;
        for (ImageListBox* box : App().ATabPager->findChildren<ImageListBox*>()) {
            for (int i = 0; i < box->ItemCount(); ++i) {
                if (box->Item(i)->Tag() != Tag)
                    continue;
                App().ATabPager->SetActivePage(qobject_cast<TabPage*>(box->parentWidget()));
                QCoreApplication::processEvents();
                Index = i;
                return box;
            }
        }
        return nullptr;
    }
};

TEST_F(MenuMainFormTest, FirstShowingBuildsTheUsersMenuWithTheAccessRule)
{
    // the schedule section: its buttons need the rights or the service here
    for (const bool elevated : {false, true}) {
        // The elevated check decides whether the schedule section is built; the menu rows are
        // deleted on each pass, so each Start builds the layout as it would for a new user.
        SCOPED_TRACE(elevated);
        SetAppElevatedCheck([elevated] { return elevated; });
        testsupport::runSql(users, "delete from SYN_GUI_MENU"); // a new user each time
        auto form = Start();
        // Thirteen action rows, one for each button of the master list.
        ASSERT_EQ(form->LocalActionTable.RecordCount(), 13);
        for (int r = 0; r < 13; ++r) {
            const int tag = form->LocalActionTable.Value(r, "ITEM_TAG").toInt();
            // Tags 6 to 8 are the schedule buttons: tag 7 has ITEM_VISIBLE 1 only when elevated,
            // while tag 3 has it either way.
            const bool task = tag >= 6 && tag <= 8;
            EXPECT_EQ(form->LocalActionTable.Value(r, "ITEM_VISIBLE").toInt(), elevated || !task ? 1 : 0) << tag;
        }
        ASSERT_TRUE(App().ATabPager);
        EXPECT_TRUE(form->isAncestorOf(App().ATabPager));
        EXPECT_TRUE(form->AppGUIPanel->isVisible());
        QStringList captions;
        for (int p = 0; p < App().ATabPager->PageCount(); ++p)
            captions << App().ATabPager->Page(p)->Caption();
        // Pages in pager order; when elevated, HARMONOGRAM is inserted before NARZĘDZIA at index
        // 3.
        QStringList expected = {"", " BAZA DANYCH ", " DANE ", " NARZĘDZIA "};
        if (elevated)
            expected.insert(3, " HARMONOGRAM ");
        EXPECT_EQ(captions, expected);
        int index = -1;
        // The box holding the schedule button exists exactly when its section was built.
        ImageListBox* tasks = boxOf(7, index);
        EXPECT_EQ(tasks != nullptr, elevated);
        // the window's bar has no built-in rows: an empty bar stays out of the way; the window
        // carries its table, its bar actions and its popups
        EXPECT_EQ(form->FormGUI->ItemCount(), 0);
        EXPECT_FALSE(form->pnFormGUI->isVisible());
        EXPECT_NE(form->findChild<QObject*>("localActionTable", Qt::FindDirectChildrenOnly), nullptr);
        EXPECT_NE(form->findChild<QObject*>("acFormAction", Qt::FindDirectChildrenOnly), nullptr);
        // The popup data set holds entries.
        ASSERT_NE(form->PopupCDS, nullptr);
        EXPECT_GT(form->PopupCDS->Data.RecordCount(), 0);
        // a second showing builds nothing again
        const TabPager* first = App().ATabPager;
        form->hide();
        form->ShowRequest();
        EXPECT_EQ(App().ATabPager.data(), first);
        // The window and the action form are released and the user is logged out, so the next pass
        // starts with a new login.
        form.reset();
        acForm.reset();
        AppSettings().SetIsLogged(false);
    }
}

TEST_F(MenuMainFormTest, ButtonsRunTheirActionsByMouseAndKeys)
{
    auto form = Start();
    int index = -1;
    ImageListBox* tools = boxOf(11, index);
    ASSERT_NE(tools, nullptr);

    // a right press opens the popup instead of running the button, a left press runs it
    QTest::mousePress(tools, Qt::RightButton, {}, tools->ItemRect(index).center());
    // The right press ran no action; the popup it opened is removed before the left press.
    EXPECT_TRUE(exitCodes.isEmpty());
    DeleteMainPopupForm();
    QTest::mousePress(tools, Qt::LeftButton, {}, tools->ItemRect(index).center());
    QTest::mouseRelease(tools, Qt::LeftButton, {}, tools->ItemRect(index).center());
    // Press and release run the button once, recording one exit code of 0.
    EXPECT_EQ(exitCodes, QList<int>{0});

    // the mouse over an item selects it; Enter runs the selected one
    ImageListBox* data = boxOf(3, index);
    ASSERT_NE(data, nullptr);
    data->SetItemIndex(-1);
    QTest::mouseMove(data, data->ItemRect(index).center());
    EXPECT_EQ(data->ItemIndex(), index);
    EXPECT_EQ(form->LocalActionTable.FieldByName("ITEM_TAG").toInt(), 3); // the table follows the selection
    EXPECT_EQ(SynDaneForm(), nullptr);
    // Return runs the selected button, which opens the data window that TearDown deletes.
    QTest::keyClick(data, Qt::Key_Return);
    EXPECT_NE(SynDaneForm(), nullptr);

    // Shift+Right and Shift+Left move the selected button within its section
    const QList<int> before = tagsOf(data);
    ASSERT_GE(before.size(), 2);
    data->SetItemIndex(0);
    QTest::keyClick(data, Qt::Key_Right, Qt::ShiftModifier);
    QList<int> moved = before;
    moved.swapItemsAt(0, 1);
    EXPECT_EQ(tagsOf(data), moved);
    EXPECT_EQ(data->ItemIndex(), 1);
    QTest::keyClick(data, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(tagsOf(data), before);
    // Ctrl+Shift is not Shift alone
    QTest::keyClick(data, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(tagsOf(data), before);
}

// A run's button pressed again while its run goes on: the console says a run is under way and
// starts nothing; once the run is over the button starts the next one.
TEST_F(MenuMainFormTest, ARunButtonPressedDuringARunSaysSoAndStartsNothing)
{
    const QString started = dir.file("started.log");
    const QString fifo = dir.file("fifo");
    // A named pipe through which the test ends the program's run.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // notes its start, then runs until the test sends it a line
    const QString program = dir.file("Velmisync");
    // The script appends its arguments to started.log, opens the pipe read-write so the open does
    // not block waiting for a writer, and waits up to 60 seconds for one line before it exits with
    // 0.
    testsupport::writeFile(
        program,
        ("#!/bin/bash\necho \"$@\" >> '" + started + "'\nexec 3<>'" + fifo + "'\nread -t 60 line <&3\nexit 0\n")
            .toUtf8(),
        0700);
    // The script takes the place of the synchronisation program, and each of the connection
    // settings below is given a value.
    SetSynchronisationProgram(program);
    AppSettings().SetServiceLogFolder(dir.path());
    for (const char* key : {"ERP2B2B_B2B_HOST", "ERP2B2B_B2B_DB", "ERP2B2B_B2B_USER", "ERP2B2B_B2B_PASS",
                            "ERP2B2B_ERP_HOST", "ERP2B2B_ERP_DB", "ERP2B2B_ERP_USER", "ERP2B2B_ERP_PASS"})
        SaveSynServiceSettings(QString::fromLatin1(key), QStringLiteral("x"));
    // The lines of started.log, one per start, or none while the file does not exist.
    const auto starts = [&] {
        QFile f(started);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    };
    auto form = Start();
    int index = -1;
    ImageListBox* data = boxOf(5, index); // "ERP-2-B2B synchronizuj"
    ASSERT_NE(data, nullptr);
    // A left press and release at the centre of the button.
    const auto press = [&] {
        const QPoint at = data->ItemRect(index).center();
        QTest::mousePress(data, Qt::LeftButton, {}, at);
        QTest::mouseRelease(data, Qt::LeftButton, {}, at);
    };

    QList<FakeDialogs::Call> said;
    // acts once the run is waited for; the run itself ends only on the line sent at the end
    QTimer during;
    // A zero-interval timer fires from the event loop that the first press runs while it waits,
    // and it acts only once a run is under way.
    during.setInterval(0);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!SynchronisationRunning())
            return;
        // Stopped first so that it fires no more; then the second press is made, its messages are
        // kept, and "end" written to the pipe ends the first run.
        during.stop();
        dialogs.calls.clear();
        press();
        said = dialogs.calls;
        // The script holds the pipe open for reading, so this open for writing does not block.
        const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "end\n", 4), 4);
        ::close(fd);
    });
    during.start();
    // The first press returns only when its run is over, after the timer has done its part.
    press();
    // A timer still active would mean it never saw a run going on.
    EXPECT_FALSE(during.isActive()) << "the run was never waited for";
    EXPECT_FALSE(SynchronisationRunning());
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0].Text, "Trwa proces synchronizacji danych !\r\nKolejny można uruchomić dopiero po jego "
                            "zakończeniu.");
    EXPECT_EQ(said[0].Kind, "I");
    EXPECT_EQ(said[0].Buttons, 1);
    // One start with the argument "2", and no second start from the press made during the run.
    EXPECT_EQ(starts(), QStringList{"2"}) << "nothing more started";

    // over: the button starts a run again
    const int fd = ::open(fifo.toLocal8Bit().constData(), O_RDWR);
    // Opened read-write so the open does not wait for a reader; the line stays in the pipe until
    // the next run's script reads it, so that run ends at once.
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "end\n", 4), 4);
    dialogs.calls.clear();
    press();
    ::close(fd);
    // A second start with the same argument, and no message this time.
    EXPECT_EQ(starts(), (QStringList{"2", "2"}));
    EXPECT_TRUE(dialogs.calls.isEmpty());
}

TEST_F(MenuMainFormTest, ResetRebuildsTheStandardMenuAndItsButtonsWorkAgain)
{
    auto form = Start();
    ASSERT_TRUE(App().ATabPager);
    const int pages = App().ATabPager->PageCount();
    // The last page is made active before its section is deleted and the layout saved, which gives
    // the reset something to undo.
    App().ATabPager->SetActivePageIndex(pages - 1);
    acForm->Execute(acForm->Action("acDeleteSectionFromTabPager"), nullptr);
    ASSERT_EQ(App().ATabPager->PageCount(), pages - 1);
    acForm->Execute(acForm->Action("acSaveGUISettings"), nullptr);

    dialogs.answers = {7}; // no: nothing changes
    acForm->Execute(acForm->Action("acResetGUISettings"), nullptr);
    EXPECT_EQ(App().ATabPager->PageCount(), pages - 1);
    // The answer 6 accepts, and the standard layout comes back with all its sections.
    dialogs.answers = {6};
    acForm->Execute(acForm->Action("acResetGUISettings"), nullptr);
    EXPECT_EQ(App().ATabPager->PageCount(), pages);

    int index = -1;
    // The buttons of the rebuilt menu run their actions as before.
    ImageListBox* tools = boxOf(11, index);
    ASSERT_NE(tools, nullptr);
    QTest::mousePress(tools, Qt::LeftButton, {}, tools->ItemRect(index).center());
    EXPECT_EQ(exitCodes, QList<int>{0});
}

TEST_F(MenuMainFormTest, SectionsMoveWithinThePager)
{
    auto form = Start();
    ASSERT_TRUE(App().ATabPager);
    const auto names = [] {
        QStringList n;
        for (int p = 0; p < App().ATabPager->PageCount(); ++p)
            n << App().ATabPager->Page(p)->objectName();
        return n;
    };
    const QStringList start = names();
    const int last = App().ATabPager->PageCount() - 1;
    struct Case {
        int active;
        const char* action;
        int to; // -1: nothing moves
    };
    // The ends move nothing, neither the last page moving right nor the first moving left; then
    // index 2 moves to 1 and index 1 moves back to 2, so [p0, p1, p2] becomes [p0, p2, p1] and
    // then [p0, p1, p2] again.
    for (const Case c : {Case{last, "acMoveSectionToRight", -1}, Case{0, "acMoveSectionToLeft", -1},
                         Case{2, "acMoveSectionToLeft", 1}, Case{1, "acMoveSectionToRight", 2}}) {
        SCOPED_TRACE(c.action);
        const QStringList before = names();
        App().ATabPager->SetActivePageIndex(c.active);
        acForm->Execute(acForm->Action(c.action), nullptr);
        QStringList expected = before;
        // QStringList::move takes the active name out and puts it at the target index.
        if (c.to >= 0)
            expected.move(c.active, c.to);
        EXPECT_EQ(names(), expected);
        if (c.to >= 0) {
            EXPECT_EQ(App().ATabPager->ActivePageIndex(), c.to);
        }
    }
    EXPECT_EQ(names(), start);
}

TEST_F(MenuMainFormTest, SectionsAndDataPagesFollowEachOther)
{
    SetAppElevatedCheck([] { return true; }); // the schedule section is there
    auto form = Start();
    ASSERT_TRUE(App().ATabPager);
    const auto activeName = [] {
        return App().ATabPager->ActivePage() ? App().ATabPager->ActivePage()->objectName() : QString();
    };
    const auto pageNamed = [](const QString& Name) {
        for (int p = 0; p < App().ATabPager->PageCount(); ++p)
            if (App().ATabPager->Page(p)->objectName() == Name)
                return p;
        return -1;
    };
    // building the menu chose no data page: the start shows the programme's databases
    EXPECT_EQ(form->FActiveOption, aoFreeDatSet);
    EXPECT_EQ(form->MainTabPager->currentWidget(), form->pgSysDatabase);
    // the data area's page selects its section
    form->RunNamedAction("PAGE_SHEDULER");
    EXPECT_EQ(activeName(), "TAB__HARMONOGRAM_");
    form->RunNamedAction("PAGE_SYSTEM");
    EXPECT_EQ(activeName(), "TAB__DANE_");
    // and a section selects its page
    App().ATabPager->SetActivePageIndex(pageNamed("TAB__HARMONOGRAM_"));
    EXPECT_EQ(form->FActiveOption, aoScheduler);
    EXPECT_EQ(form->MainTabPager->currentWidget(), form->pgSheduler);
    // The today filter changes the option to aoTodayTask.
    form->cbShedulerShowToday->click();
    EXPECT_EQ(form->FActiveOption, aoTodayTask); // stays on the schedule section without resetting the filter
    App().ATabPager->SetActivePageIndex(pageNamed("TAB__DANE_"));
    EXPECT_EQ(form->FActiveOption, aoSystem);
    EXPECT_EQ(form->MainTabPager->currentWidget(), form->pgSysDatabase);
    // other sections leave the data area as it is
    App().ATabPager->SetActivePageIndex(pageNamed("TAB__NARZĘDZIA_"));
    EXPECT_EQ(form->FActiveOption, aoSystem);
}

TEST_F(MenuMainFormTest, PopupNamesRunTheMenuCommands)
{
    auto form = Start();
    ASSERT_TRUE(App().ATabPager);
    const auto names = [] {
        QStringList n;
        for (int p = 0; p < App().ATabPager->PageCount(); ++p)
            n << App().ATabPager->Page(p)->objectName();
        return n;
    };
    const QStringList before = names();
    // Page 1 moves right to index 2, and the lower-case name moves it back, so these names match
    // whatever their case.
    App().ATabPager->SetActivePageIndex(1);
    EXPECT_TRUE(form->RunNamedAction("MOVE_SECTION_TO_RIGHT"));
    QStringList moved = before;
    moved.move(1, 2);
    EXPECT_EQ(names(), moved);
    EXPECT_TRUE(form->RunNamedAction("move_section_to_left"));
    EXPECT_EQ(names(), before);
    // DEL_SECTION leaves one page fewer than before.
    EXPECT_TRUE(form->RunNamedAction("DEL_SECTION"));
    EXPECT_EQ(App().ATabPager->PageCount(), before.size() - 1);
    // every name of the window's popups is known
    for (const char* name : {"ADD_SECTION",
                             "RESTORE_DEFULT_GUI",
                             "ADD_BUTTON_TO_PRIV_PANEL",
                             "BUTTON_REFRESH",
                             "REFRESH_BUTTON",
                             "SAVE_GUI",
                             "USER_GUI_SETTINGS",
                             "SAVE_GUI_SCHEMA",
                             "POPUP_SAVE_GUI_SCHEMAT",
                             "POPUP_IMPORT_GUI_SCHEMAT",
                             "POPUP_DELETE_GUI_SCHEMAT",
                             "ADD_BUTTON_TO_SECTION",
                             "DEL_BUTTON_FROM_SECTION",
                             "MOVE_BUTTO_TO_LEFT",
                             "MOVE_BUTTON_TO_RIGHT",
                             "RESTORE_BUTTONS_TO_SECTION",
                             "DELETE_BUTTONS_FROM_SECTION",
                             "SET_USER_HOT_KEY",
                             "DEL_USER_HOT_KEY",
                             "DEL_ALL_USER_HOT_KEY",
                             "ADD_BUTTON_FROM_EXP_TO_PRIV_PANEL",
                             "REFRESH_BUTTON_FROM_EXP_PRIV_PANEL",
                             "POPUP_BUTTONS",
                             "POPUP_GUI_SCHEMAT",
                             "POPUP_USER_PANEL",
                             "POPUP_GUI_SECTIONS",
                             "POPUP_USER_HOT_KEY"})
        EXPECT_NE(form->PopupActionList->findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(MenuMainFormTest, TheSchedulesPopupOpensBehindItsGate)
{
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated);
        SetAppElevatedCheck([elevated] { return elevated; });
        auto form = Start();
        // The schedule page is shown before the right press on its list.
        form->RunNamedAction("PAGE_SHEDULER");
        QTest::mousePress(form->ShedulerList->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        // The popup opens only when elevated, and it reports the schedule list as its parent
        // control.
        EXPECT_EQ(App().frmPopupMain != nullptr, elevated);
        if (App().frmPopupMain) {
            EXPECT_EQ(App().frmPopupMain->GetParentControlName(), "SHEDULERLIST");
            DeleteMainPopupForm();
            // Posted deletions are delivered, so the popup is gone before the next pass.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        form.reset();
        acForm.reset();
        AppSettings().SetIsLogged(false);
    }
}

TEST_F(MenuMainFormTest, ARightPressOnTheMenuOpensItsPopup)
{
    auto form = Start();
    int index = -1;
    ImageListBox* tools = boxOf(11, index);
    ASSERT_NE(tools, nullptr);
    // A right press on a button opens the main popup with its entries.
    QTest::mousePress(tools, Qt::RightButton, {}, tools->ItemRect(index).center());
    QCoreApplication::processEvents();
    ASSERT_NE(App().frmPopupMain, nullptr);
    EXPECT_GT(App().frmPopupMain->List->ItemCount(), 0);
    EXPECT_TRUE(exitCodes.isEmpty()); // the button's own action did not run
    DeleteMainPopupForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MenuMainFormTest, TheTabPopupActsOnTheTabRightClicked)
{
    auto form = Start();
    TabPager* pager = App().ATabPager;
    ASSERT_TRUE(pager);
    auto* tabs = pager->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    const auto names = [pager] {
        QStringList n;
        for (int p = 0; p < pager->PageCount(); ++p)
            n << pager->Page(p)->objectName();
        return n;
    };
    // The pager indexes of the two sections, found by object name.
    const int baza = int(names().indexOf("TAB__BAZA_DANYCH_"));
    const int tools = int(names().indexOf(QStringLiteral("TAB__NARZĘDZIA_")));
    ASSERT_GE(baza, 0);
    ASSERT_GE(tools, 0);
    // NARZĘDZIA is active before the press, so the section that disappears shows whether the popup
    // acts on the clicked tab or on the active page.
    pager->SetActivePageIndex(tools);
    QCoreApplication::processEvents();

    // A right press on the BAZA DANYCH tab makes that tab active and opens the popup.
    QTest::mousePress(tabs, Qt::RightButton, {}, tabs->tabRect(baza).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(pager->ActivePageIndex(), baza);
    TfrmPopupMain* popup = App().frmPopupMain;
    ASSERT_NE(popup, nullptr);
    int entry = -1;
    // The hide entry is found by its trimmed plain caption; if it appears more than once, the last
    // match is used.
    for (int i = 0; i < popup->List->ItemCount(); ++i)
        if (popup->List->Item(i)->PlainCaption().trimmed() == QStringLiteral("Ukryj sekcję menu Aplikacji"))
            entry = i;
    ASSERT_GE(entry, 0);
    popup->List->SetItemIndex(entry);
    popup->GetAndExecuteAction();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The clicked tab's section is gone, and the previously active one is still there.
    EXPECT_FALSE(names().contains("TAB__BAZA_DANYCH_"));
    EXPECT_TRUE(names().contains(QStringLiteral("TAB__NARZĘDZIA_")));
}

TEST_F(MenuMainFormTest, TheSectionsPopupLeadsToTheWindowsNoButtonOpens)
{
    QStringList opened; // modal dialogs by class and caption; each is left open, so it is rejected
    SetModalScript(
        [&opened](QDialog& d) { opened << QString::fromLatin1(d.metaObject()->className()) + " " + d.windowTitle(); });
    // Captions with line breaks removed and trimmed, so each entry compares as a single line.
    const auto captions = [](const TPopupWindow* Popup) {
        QStringList out;
        for (int i = 0; i < Popup->List->ItemCount(); ++i)
            out << Popup->List->Item(i)->Caption().replace(QLatin1Char('\n'), QString()).trimmed();
        return out;
    };
    // Selects the entry with the caption and runs it, then delivers posted deletions so closed
    // popups are gone; a missing caption returns false and runs nothing.
    const auto choose = [&captions](TPopupWindow* Popup, const QString& Caption) {
        const int i = int(captions(Popup).indexOf(Caption));
        if (i < 0)
            return false;
        Popup->List->SetItemIndex(i);
        Popup->GetAndExecuteAction();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    };
    const QStringList sectionsPopup = {"Przyciski",
                                       "Schematy GUI",
                                       "Sekcje GUI",
                                       "Skróty klawiszowe",
                                       "Jednostki miar i stawki VAT",
                                       "Konfiguracja / ustawienia GUI",
                                       "Zapisz bieżące ustawienia GUI",
                                       "Przywróć domyślne ustawienia GUI",
                                       "O programie"};

    // a new installation's first start ("-u"), and a later one with "-u" again
    for (int start = 0; start < 2; ++start) {
        // Each pass starts the window, works the popups and logs out at the end.
        SCOPED_TRACE(start);
        auto form = Start();
        int index = -1;
        ImageListBox* tools = boxOf(11, index);
        ASSERT_NE(tools, nullptr);
        // Closes any popup, then right-presses the button of tag 11 and returns the main popup, or
        // null if none opened.
        const auto popup = [&] {
            HidePopupMenu();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QTest::mousePress(tools, Qt::RightButton, {}, tools->ItemRect(index).center());
            QCoreApplication::processEvents();
            return App().frmPopupMain;
        };
        TfrmPopupMain* main = popup();
        ASSERT_NE(main, nullptr);
        // The popup names APPTAB__BAZA_ as its parent control.
        EXPECT_EQ(main->GetParentControlName(), "APPTAB__BAZA_");
        EXPECT_EQ(captions(main), sectionsPopup);

        opened.clear();
        dialogs.calls.clear();
        // The units entry opens its modal dialog, which the script records.
        ASSERT_TRUE(choose(main, "Jednostki miar i stawki VAT"));
        EXPECT_EQ(opened.value(0), "TfrmJM Jednostki miar");
        // this test program carries no version block: the About command shows the reader's error
        ASSERT_TRUE(choose(popup(), "O programie"));
        ASSERT_FALSE(dialogs.calls.isEmpty());
        EXPECT_TRUE(dialogs.calls.last().Text.contains(QStringLiteral("Niedostępna informacja o wersji.")));

        const struct {
            const char* entry;
            const char* dialog;
        } schemas[] = {
            {"Zapisz bieżące GUI jako schemat", "TGUIModelForm GUI - ZAPIS SCHEMATU"},
            {"Import ustawień GUI ze schematu", "TGUIModelForm GUI - IMPORT SCHEMATU"},
            {"Usuń schemat ustawień GUI", "TGUIModelForm GUI - USUNIĘCIE SCHEMATU"},
        };
        for (const auto& c : schemas) {
            SCOPED_TRACE(c.entry);
            opened.clear();
            main = popup();
            ASSERT_NE(main, nullptr);
            // the entry with children keeps the popup open beside its child
            ASSERT_TRUE(choose(main, "Schematy GUI"));
            EXPECT_EQ(App().frmPopupMain, main);
            ASSERT_NE(App().frmExtendedPopup, nullptr);
            EXPECT_EQ(captions(App().frmExtendedPopup),
                      QStringList({"Zapisz bieżące GUI jako schemat", "Import ustawień GUI ze schematu",
                                   "Usuń schemat ustawień GUI"}));
            // Running a child entry opens the dialog in its mode and closes both popups.
            ASSERT_TRUE(choose(App().frmExtendedPopup, QString::fromUtf8(c.entry)));
            EXPECT_EQ(opened, QStringList{QString::fromUtf8(c.dialog)});
            EXPECT_EQ(App().frmPopupMain, nullptr);
            EXPECT_EQ(App().frmExtendedPopup, nullptr);
        }
        // The popups are closed and the user logged out, so the second pass starts afresh.
        HidePopupMenu();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form.reset();
        acForm.reset();
        AppSettings().SetIsLogged(false);
    }
}

TEST_F(MenuMainFormTest, TheSectionsDialogOpensAtTheMouseAndFiftyBelowThePagersTopOnTheScreen)
{
    auto form = Start();
    ASSERT_TRUE(App().ATabPager);
    // The window is moved and the cursor placed before the command, so the dialog's position can
    // be traced.
    form->move(150, 180);
    QCoreApplication::processEvents();
    QCursor::setPos(260, 10);
    QStringList opened;
    QPoint at;
    SetModalScript([&](QDialog& d) {
        opened << QString::fromLatin1(d.metaObject()->className());
        at = d.pos();
    });
    EXPECT_TRUE(form->RunNamedAction("ADD_SECTION"));
    EXPECT_EQ(opened, QStringList{"TAddGUISectionForm"});
    // The x position is the cursor's 260, and y is the pager's top on the screen plus 50, so a
    // pager top at screen y 230 would put the dialog at (260, 280).
    EXPECT_EQ(at, QPoint(260, App().ATabPager->mapToGlobal(QPoint(0, 0)).y() + 50));
}

TEST_F(MenuMainFormTest, TheBackgroundPictureFollowsTheMenuPanel)
{
    auto form = Start();
    const QWidget* central = form->centralWidget();
    // The part of the central widget below the menu panel, at full width from the panel's height
    // down to the bottom.
    const auto below = [&] {
        return QRect(0, form->AppGUIPanel->height(), central->width(), central->height() - form->AppGUIPanel->height());
    };
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded);
        // Collapsed first, then expanded.
        if (expanded)
            form->AppGUIPanel->Expand();
        else
            form->AppGUIPanel->Collapse();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->AppGUIPanel->IsExpanded(), expanded);
        // unfolding ends with the whole client area, after the resize that put it below
        EXPECT_EQ(form->APPTABGUImage->geometry(), expanded ? central->rect() : below());
    }
}

// The real console, started as a user would with the update switch, on the local server.
class MenuEndToEndTest : public ConsoleProgramTest {};

TEST_F(MenuEndToEndTest, ConsoleWritesTheMasterListAndTheUsersStandardLayout)
{
    // USERS.GDB on the local server, read while the console runs.
    const QString users = server.connectionString(QStringLiteral("USERS.GDB"));
    QProcess console;
    // Started with the update switch and a login.
    ASSERT_TRUE(startConsole(console, {"-u", "-l", "jan", "-p", "tajne"}));
    // Until the console's update creates SYN_GUI_MENU, the query fails and counts as no rows.
    const auto menuRows = [&] {
        try {
            return testsupport::runSql(users, "select ITEM_SECTION_CAPTION, ITEM_TAG, ITEM_SECTION_ID, SECTION_ID "
                                              "from SYN_GUI_MENU order by ITEM_TAG");
        } catch (...) {
            return QList<QVariantList>(); // the table comes with the console's update
        }
    };
    // Waits up to 90 seconds for all 13 rows, and stops waiting early if the console exits.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return menuRows().size() >= 13 || console.state() != QProcess::Running; }, 90000));
    // The console is terminated and given up to 30 seconds to finish before the tables are read.
    console.terminate();
    console.waitForFinished(30000);

    const auto master = testsupport::runSql(
        users, "select ITEM_TAG, ITEM_ACTION, ITEM_SECTION, ITEM_SECTION_ID from SYN_GUI_IMAGE order by ITEM_TAG");
    QList<const TButtonActionEnable*> builtIn;
    for (const TButtonActionEnable& b : FButtonActionEnable())
        builtIn << &b;
    // The built-in list is sorted by tag, so entry i lines up with row i of both queries, which
    // are ordered by ITEM_TAG.
    std::sort(builtIn.begin(), builtIn.end(), [](auto* a, auto* b) { return a->ITEM_TAG < b->ITEM_TAG; });
    // On a wrong count, the console's error output is shown.
    ASSERT_EQ(master.size(), 13) << console.readAllStandardError().toStdString();
    const auto menu = menuRows();
    ASSERT_EQ(menu.size(), 13);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(builtIn[i]->ITEM_TAG);
        // Master row i carries the built-in button's tag and action.
        EXPECT_EQ(master[i][0].toInt(), builtIn[i]->ITEM_TAG);
        EXPECT_EQ(master[i][1].toString(), QString::fromUtf8(builtIn[i]->ITEM_ACTION));
        // a new user's standard layout: every button in its section at its place, no page order
        EXPECT_EQ(menu[i][0].toString(), QString::fromUtf8(builtIn[i]->ITEM_SECTION));
        EXPECT_EQ(menu[i][1].toInt(), builtIn[i]->ITEM_TAG);
        EXPECT_EQ(menu[i][2].toInt(), builtIn[i]->ITEM_SECTION_ID);
        EXPECT_TRUE(menu[i][3].isNull());
    }
}

} // namespace
