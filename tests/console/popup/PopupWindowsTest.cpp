// The popup windows offscreen (an 800 x 800 screen without a task bar): opening on a right click,
// positions, child popups, the edit menu with its add-button dialog, keys and deactivation.
#include "console/support/PicturesFixture.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/popup/PopupGUI.h"
#include "console/ui/bars/FormGUIWidgets.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/popup/PopupListBox.h"
#include "console/ui/popup/PopupWindows.h"
#include "console/ui/run/DataSyncLog.h"
#include "console/ui/settings/frmBaza.h"
#include "console/ui/settings/frmDane.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Closed popups are removed with deferred deletion. Tests call this so that QPointer guards become
// null and the deleted windows are gone before the next check.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Caption wrapping inserts line breaks into the stored caption, so they are removed and the text
// trimmed to compare whole captions.
QStringList captions(const ImageListBox* box)
{
    QStringList out;
    for (int i = 0; i < box->ItemCount(); ++i)
        out << box->Item(i)->Caption().replace(QLatin1Char('\n'), QString()).trimmed();
    return out;
}

// The key press is sent straight to the widget, so it does not need focus or an active window
// offscreen. No key release follows it.
void key(QWidget* w, int k)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// This imitates the window losing activation without another window actually taking focus. The
// popup's deactivation rules then use the cursor position.
void deactivate(QWidget* w)
{
    QEvent e(QEvent::WindowDeactivate);
    QApplication::sendEvent(w, &e);
}

// The fixture builds a form named MainForm holding a table named ShedulerList and an object named
// PopupActionList with four named actions. The popup code looks these up by name, and each action
// appends to ran.
class PopupWindowsTest : public AppGUIPicturesTest {
protected:
    std::unique_ptr<QWidget> form;
    QTableView* list = nullptr;
    QStringList ran; // actions run, with what they saw
    // cds receives the popup data that PopupCreate builds for the form.
    std::unique_ptr<TPopupCDS> cds;

    void SetUp() override
    {
        AppGUIPicturesTest::SetUp();
        Core().Kod_uzytkownika = 1;
        form = std::make_unique<QWidget>();
        form->setObjectName("MainForm");
        form->setGeometry(0, 0, 300, 300);
        list = new QTableView(form.get());
        list->setObjectName("ShedulerList");
        list->setModel(new QStandardItemModel(3, 2, list));
        list->setGeometry(0, 0, 300, 300);
        auto* actions = new QObject(form.get());
        actions->setObjectName("PopupActionList");
        // Each action becomes a child of the PopupActionList object with its object name set, and
        // runs the given function when triggered.
        const auto add = [&](const char* name, std::function<void()> run) {
            auto* a = new QAction(actions);
            a->setObjectName(QString::fromLatin1(name));
            QObject::connect(a, &QAction::triggered, a, run);
        };
        // ADD_TASK records whether frmPopupMain is still set, which widget PopupActionSender
        // reports, and whether that widget is visible at that moment.
        add("ADD_TASK", [this] {
            auto* sender = qobject_cast<QWidget*>(PopupActionSender());
            ran << QStringLiteral("ADD_TASK variable:%1 sender:%2 visible:%3")
                       .arg(App().frmPopupMain ? "set" : "clear", sender ? sender->objectName() : "none",
                            sender && sender->isVisible() ? "yes" : "no");
        });
        add("EDIT_TASK", [this] { ran << "EDIT_TASK"; });
        // This action itself opens the POPUP_GUI_SECTIONS child popup, which is how a button with
        // children hands over to its child.
        add("POPUP_GUI_SECTIONS", [this] {
            ran << "POPUP_GUI_SECTIONS";
            ShowExtendedMenu(form.get(), "POPUP_GUI_SECTIONS");
        });
        add("MOVE_SECTION_TO_RIGHT", [this] { ran << "MOVE_SECTION_TO_RIGHT"; });
        // PopupCreate loads the form's popup rows into cds. Attach then hooks the table's mouse
        // presses, so a right click on it opens a popup.
        PopupCreate(form.get(), FMainFormPopup(), cds);
        TPopupActionEvents::Attach(list);
        form->show();
    }
    void TearDown() override
    {
        // Teardown works in the reverse order of SetUp. Open popups are hidden and their deferred
        // deletions run first, then cds is released, then the form.
        HidePopupMenu();
        flushDeletes();
        cds.reset();
        form.reset();
        AppGUIPicturesTest::TearDown();
    }

    // Loading first makes sure user 1 has the default look row, so the update changes that row and
    // does not find an empty table.
    void look(const QString& set)
    {
        TLocalTable t;
        LoadPopupSettings(t); // the default row
        exec("update SYN_POPUP_GUI set " + set);
    }
    void rightClickList(QPoint cursor)
    {
        // The popup opens at the global cursor position. The press point inside the viewport only
        // has to hit the table.
        QCursor::setPos(cursor);
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    }
    // the edit menu of the main popup on its selected button
    TfrmSettingsPopup* editMenu(TPopupWindow* popup, int selected)
    {
        // The edit menu acts on the selected button, so the selection is set before the right
        // click opens the menu.
        popup->List->SetItemIndex(selected);
        QTest::mousePress(popup->List, Qt::RightButton, {}, popup->List->ItemRect(selected).center());
        return App().frmSettingsPopup;
    }
    void choose(TfrmSettingsPopup* menu, int entry)
    {
        // ExecuteEntry runs whichever entry is selected. Flushing afterwards deletes the edit menu
        // that the entry closed.
        menu->ExtraPopup->SetItemIndex(entry);
        menu->ExecuteEntry();
        flushDeletes();
    }
};

TEST_F(PopupWindowsTest, RightClickOnTheScheduleOpensItsPopupAtTheCursor)
{
    // Picture 303 is shown on the first button, while the second button has no picture. With the
    // cursor at {0, 0}, the popup lands at {10, 20} as in MainPopupPosition.
    addPicture(303, picture(Qt::red));
    rightClickList({0, 0});
    ASSERT_NE(App().frmPopupMain, nullptr);
    EXPECT_TRUE(App().frmPopupMain->isVisible());
    EXPECT_EQ(captions(App().frmPopupMain->List),
              QStringList({"Dodaj nowe zadanie", "Edytuj zadanie", "Usuń zadanie"}));
    EXPECT_EQ(App().frmPopupMain->List->Item(0)->Hint(), "Dodaje nowe zadanie do harmonogramu ");
    EXPECT_EQ(colourOf(App().frmPopupMain->List->Item(0)->Picture()), QColor(Qt::red));
    EXPECT_TRUE(App().frmPopupMain->List->Item(1)->Picture().isNull());
    EXPECT_EQ(App().frmPopupMain->List->ItemIndex(), 0);
    EXPECT_EQ(App().frmPopupMain->GetParentControlName(), "SHEDULERLIST");
    EXPECT_EQ(App().frmPopupMain->pos(), QPoint(10, 20));
    // default look: 255 x 32 buttons with the caption at their right, one column, border 2
    EXPECT_EQ(App().frmPopupMain->List->Columns(), 1);
    // One column of items plus 4 + 2 matches the one-column width from PopupFormSize.
    EXPECT_EQ(App().frmPopupMain->width(), App().frmPopupMain->List->ItemWidth() + 4 + 2);
}

TEST_F(PopupWindowsTest, PopupsStayOnTheScreenNearItsEdges)
{
    struct Case {
        QPoint cursor;
        bool right, bottom;
    };
    // Near the right edge the popup keeps a 10-pixel gap, and near the bottom edge a 20-pixel gap.
    // The corner case checks both at once.
    for (const Case& c : {Case{{790, 100}, true, false}, Case{{100, 795}, false, true}, Case{{799, 799}, true, true}}) {
        rightClickList(c.cursor);
        ASSERT_NE(App().frmPopupMain, nullptr);
        const QRect g = App().frmPopupMain->geometry();
        EXPECT_EQ(g.x(), c.right ? 800 - g.width() - 10 : c.cursor.x());
        EXPECT_EQ(g.y(), c.bottom ? 800 - g.height() - 20 : c.cursor.y());
    }
}

TEST_F(PopupWindowsTest, ChildOpensBesideTheMainPopupAtTheChosenRowOrInItsPlace)
{
    struct Case {
        const char* name;
        bool onlyOne;
    };
    for (const Case& c : {Case{"beside", false}, Case{"in place", true}}) {
        SCOPED_TRACE(c.name);
        // POPUP_SHOW_ONLY_ONE decides whether the child opens beside the main popup or takes its
        // place and hides it.
        look(QStringLiteral("POPUP_SHOW_ONLY_ONE = %1").arg(c.onlyOne ? 1 : 0));
        QCursor::setPos(100, 100);
        ShowPopupMenu(form.get(), "APPTAB__BAZA_");
        ASSERT_NE(App().frmPopupMain, nullptr);
        TfrmPopupMain* main = App().frmPopupMain;
        // Row 0 is excluded, so the child's vertical offset below is not zero by chance.
        const int row = int(captions(main->List).indexOf("Sekcje GUI"));
        ASSERT_GT(row, 0);
        main->List->SetItemIndex(row);
        key(main->List, Qt::Key_Return);
        flushDeletes();
        // a button with children leaves the main popup
        ASSERT_EQ(App().frmPopupMain, main);
        ASSERT_NE(App().frmExtendedPopup, nullptr);
        EXPECT_EQ(captions(App().frmExtendedPopup->List).size(), 6);
        if (c.onlyOne) {
            EXPECT_FALSE(main->isVisible());
            EXPECT_EQ(App().frmExtendedPopup->pos(), QPoint(100, 100));
        } else {
            EXPECT_TRUE(main->isVisible());
            EXPECT_FALSE(main->DeactivateHandler);
            EXPECT_EQ(App().frmExtendedPopup->pos(),
                      QPoint(main->x() + main->width() + 10,
                             main->y() + row * (main->List->ItemVerticalSpacing() + main->List->ItemHeight())));
        }
        // a childless child button closes both before its action
        App().frmExtendedPopup->List->SetItemIndex(1);
        ran.clear();
        key(App().frmExtendedPopup->List, Qt::Key_Return);
        EXPECT_EQ(ran, QStringList({"MOVE_SECTION_TO_RIGHT"}));
        EXPECT_EQ(App().frmExtendedPopup, nullptr);
        EXPECT_EQ(App().frmPopupMain, nullptr);
        flushDeletes();
    }
}

TEST_F(PopupWindowsTest, RowsThatOpenAChildShowAnArrowAndEscOnTheChildClosesBoth)
{
    QCursor::setPos(100, 100);
    ShowPopupMenu(form.get(), "APPTAB__BAZA_");
    ASSERT_NE(App().frmPopupMain, nullptr);
    TfrmPopupMain* main = App().frmPopupMain;
    auto* box = qobject_cast<TPopupListBox*>(main->List);
    ASSERT_NE(box, nullptr);
    // The list is grabbed once as an image. A row counts as having an arrow when any pixel in its
    // ChildArrowRect has the palette's text colour.
    const QImage drawn = box->grab().toImage();
    const QColor ink = box->palette().color(QPalette::WindowText);
    const auto arrowDrawn = [&](int row) {
        const QRect area = box->ChildArrowRect(box->ItemRect(row));
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (drawn.pixelColor(x, y) == ink)
                    return true;
        return false;
    };
    const struct {
        const char* caption;
        bool children;
    } rows[] = {{"Przyciski", true}, {"Sekcje GUI", true}, {"O programie", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.caption);
        const int row = int(captions(box).indexOf(r.caption));
        ASSERT_GE(row, 0);
        EXPECT_EQ(arrowDrawn(row), r.children);
    }

    main->List->SetItemIndex(int(captions(box).indexOf("Sekcje GUI")));
    key(main->List, Qt::Key_Return);
    ASSERT_NE(App().frmExtendedPopup, nullptr);
    ASSERT_EQ(App().frmPopupMain, main);
    // Esc on the child closes the main popup too, not only the child.
    key(App().frmExtendedPopup->List, Qt::Key_Escape);
    EXPECT_EQ(App().frmExtendedPopup, nullptr);
    EXPECT_EQ(App().frmPopupMain, nullptr);
    flushDeletes();
}

TEST_F(PopupWindowsTest, ChildlessActionFindsThePopupHiddenAndItsSenderAlive)
{
    rightClickList({100, 100});
    QPointer<TfrmPopupMain> main(App().frmPopupMain);
    // The action runs after frmPopupMain is cleared and the popup hidden. The popup object stays
    // alive as the sender until the deferred deletion, which the two QPointer checks show.
    key(main->List, Qt::Key_Return); // the first button is selected
    EXPECT_EQ(ran, QStringList({"ADD_TASK variable:clear sender:frmPopupMain visible:no"}));
    EXPECT_FALSE(main.isNull());
    flushDeletes();
    EXPECT_TRUE(main.isNull());
}

TEST_F(PopupWindowsTest, ChildButtonWithoutActionSaysSo)
{
    QCursor::setPos(100, 100);
    // POPUP_USER_HOT_KEY names the action SET_USER_HOT_KEY, which the fixture does not define.
    // Enter on it shows one message instead of running anything.
    ShowExtendedMenu(form.get(), "POPUP_USER_HOT_KEY");
    ASSERT_NE(App().frmExtendedPopup, nullptr);
    key(App().frmExtendedPopup->List, Qt::Key_Return);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Text, "Nie odnaleziono \"akcji\" :SET_USER_HOT_KEY podanej jako parametr wejściowy !");
}

TEST_F(PopupWindowsTest, RemovingTheSecondOfThreeAndAddingItBackKeepsTheOrder)
{
    rightClickList({100, 100});
    TfrmSettingsPopup* menu = editMenu(App().frmPopupMain, 1);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(App().frmPopupMain->DeactivateHandler);
    EXPECT_EQ(captions(menu->ExtraPopup),
              QStringList({"Dodaj nowy przycisk", "Usuń wybrany przycisk", "Przesuń w lewo / do góry",
                           "Przesuń w prawo / w dół", "Odśwież widok przycisku", "Przywróć domyślne przyciski menu"}));
    // Entry 1 removes the selected second button. The edit menu closes, the popup stays open, and
    // the selection falls back to the first button.
    choose(menu, 1);
    EXPECT_EQ(App().frmSettingsPopup, nullptr);
    // the focus changes that follow the edit do not close it; a click elsewhere does
    EXPECT_FALSE(App().frmPopupMain->DeactivateHandler);
    EXPECT_EQ(captions(App().frmPopupMain->List), QStringList({"Dodaj nowe zadanie", "Usuń zadanie"}));
    EXPECT_EQ(App().frmPopupMain->List->ItemIndex(), 0);

    // opened again, the removed button stays away and the dialog offers it
    rightClickList({100, 100});
    EXPECT_EQ(captions(App().frmPopupMain->List), QStringList({"Dodaj nowe zadanie", "Usuń zadanie"}));
    menu = editMenu(App().frmPopupMain, 0);
    QStringList offered;
    QObject scope; // a call still pending at the end goes with the variables it uses
    // The timer is armed before choose because choose does not return while the add dialog is
    // open. The call fires inside the dialog's event loop, reads what it offers, adds the only
    // entry and accepts.
    QTimer::singleShot(0, &scope, [&] {
        ASSERT_NE(App().frmPopupAddButton, nullptr);
        offered = captions(App().frmPopupAddButton->PopupButtons);
        App().frmPopupAddButton->AddButton(0);
        App().frmPopupAddButton->accept();
    });
    choose(menu, 0);
    EXPECT_EQ(offered, QStringList({"Edytuj zadanie"}));
    EXPECT_EQ(App().frmPopupAddButton, nullptr);
    EXPECT_EQ(captions(App().frmPopupMain->List),
              QStringList({"Dodaj nowe zadanie", "Edytuj zadanie", "Usuń zadanie"}));
    // After the button is added back, all three of user 1's rows for the schedule are marked as
    // shown again, and the order checked above is unchanged.
    EXPECT_EQ(rows("select ITEM_USER from SYN_POPUP_ACTION_USER where UZYTKOWNIK = 1 and CONTROL = 'SHEDULERLIST' "
                   "order by ITEM_TAG"),
              QList<QVariantList>({{1}, {1}, {1}}));
}

TEST_F(PopupWindowsTest, TheAddDialogOpensBesideThePopupAndAnswersEnterAndEsc)
{
    rightClickList({100, 100});
    // Removing the second button first gives the add dialog something to offer when it opens
    // below.
    choose(editMenu(App().frmPopupMain, 1), 1); // "Edytuj zadanie" removed
    rightClickList({100, 100});
    const QRect popup = App().frmPopupMain->frameGeometry();
    TfrmSettingsPopup* menu = editMenu(App().frmPopupMain, 0);
    QRect placed;
    bool onTop = false, openAfterEnter = false, openAfterEsc = true;
    QObject scope; // a call still pending at the end goes with the variables it uses
    // The dialog's geometry and flags are read while it is open. Enter must add the button and
    // keep it open, and Esc must close it. If Esc fails, reject closes it so choose can return.
    QTimer::singleShot(0, &scope, [&] {
        TfrmPopupAddButton* d = App().frmPopupAddButton;
        ASSERT_NE(d, nullptr);
        placed = d->frameGeometry();
        onTop = d->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        d->PopupButtons->SetItemIndex(0);
        QTest::keyClick(d->PopupButtons, Qt::Key_Return);
        openAfterEnter = d->isVisible();
        QTest::keyClick(d->PopupButtons, Qt::Key_Escape);
        openAfterEsc = d->isVisible();
        if (openAfterEsc)
            d->reject();
    });
    choose(menu, 0);
    // The dialog must sit clear of the popup, inside the screen's available area, and on top.
    EXPECT_FALSE(placed.intersects(popup)) << placed.x() << "," << placed.y();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(placed));
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_FALSE(openAfterEsc);
    EXPECT_EQ(captions(App().frmPopupMain->List),
              QStringList({"Dodaj nowe zadanie", "Edytuj zadanie", "Usuń zadanie"}));
}

// However the edit menu ends, the popup it edited has the keys again, stays for presses in
// itself, and closes at a press in another console window, as a click on a menu section is.
TEST_F(PopupWindowsTest, TheAddDialogSelectsItsFirstButtonAndThePopupClosesAgainAfterTheEdit)
{
    // The first right click creates user 1's rows for the schedule, which every case below then
    // edits with SQL.
    rightClickList({100, 100}); // the user's rows
    HidePopupMenu();
    const struct {
        const char* name;
        const char* removed; // tags of the schedule's popup
        int selected;        // in the popup when the edit menu opens
        int entry;           // of the edit menu; -1: the menu closed by Esc
        bool enter;          // in the add dialog, on what it selected itself
        QStringList shown;
    } cases[] = {
        {"Enter in the add dialog", "2, 3", 0, 0, true, {"Dodaj nowe zadanie", "Edytuj zadanie"}},
        {"the add dialog closed by Esc", "3", 0, 0, false, {"Dodaj nowe zadanie", "Edytuj zadanie"}},
        {"the edit menu closed by Esc", "3", 0, -1, false, {"Dodaj nowe zadanie", "Edytuj zadanie"}},
        {"a button removed", "3", 1, 1, false, {"Dodaj nowe zadanie"}},
        {"a button moved", "3", 0, 3, false, {"Edytuj zadanie", "Dodaj nowe zadanie"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own state: tags in the list get ITEM_USER 0, the rest 1, and
        // ITEM_ORDER is reset to the tag. PopupCreate then reloads the rows into cds.
        exec(QStringLiteral("update SYN_POPUP_ACTION_USER set ITEM_USER = iif(ITEM_TAG in (%1), 0, 1), ITEM_ORDER = "
                            "ITEM_TAG where CONTROL = 'SHEDULERLIST'")
                 .arg(QString::fromLatin1(c.removed)));
        PopupCreate(form.get(), FMainFormPopup(), cds);
        rightClickList({100, 100});
        const QPointer<TfrmPopupMain> popup = App().frmPopupMain;
        ASSERT_NE(popup, nullptr);

        int selected = -2;
        bool keys = false, open = !c.enter;
        // SetModalScript takes the place of the add dialog's modal run and records its selection,
        // its focus, and whether it is still open after the key.
        SetModalScript([&](QDialog& d) {
            auto* add = qobject_cast<TfrmPopupAddButton*>(&d);
            ASSERT_NE(add, nullptr);
            selected = add->PopupButtons->ItemIndex();
            keys = add->focusWidget() == add->PopupButtons;
            QTest::keyClick(add->PopupButtons, c.enter ? Qt::Key_Return : Qt::Key_Escape);
            open = add->isVisible(); // Enter adds and leaves it open for more
        });
        TfrmSettingsPopup* menu = editMenu(popup, c.selected);
        if (c.entry < 0) {
            key(menu->ExtraPopup, Qt::Key_Escape);
            flushDeletes();
        } else {
            choose(menu, c.entry);
        }
        SetModalScript({});
        // Only entry 0 opens the add dialog, so the script's results are checked only in those
        // cases.
        if (c.entry == 0) {
            EXPECT_EQ(selected, 0);
            EXPECT_TRUE(keys);
            EXPECT_EQ(open, c.enter);
        }
        ASSERT_EQ(App().frmPopupMain, popup);
        EXPECT_EQ(App().frmSettingsPopup, nullptr);
        EXPECT_EQ(captions(popup->List), c.shown);
        // Pending activation events are processed first, so the check sees which window ends up
        // active after the edit.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), popup.data());

        // A press on the popup's own move bar keeps it open, while a press on the table closes it
        // and deletes it later.
        QTest::mousePress(popup->pnlMove, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_EQ(App().frmPopupMain, popup);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(250, 250));
        EXPECT_EQ(App().frmPopupMain, nullptr);
        flushDeletes();
        EXPECT_TRUE(popup.isNull());
    }
}

TEST_F(PopupWindowsTest, MovesSwapNeighboursAndChangeNothingAtTheEdges)
{
    struct Case {
        const char* name;
        int selected;
        int entry;
        QStringList order;
    };
    const QList<Case> cases = {
        {"first to the left", 0, 2, {"Dodaj nowe zadanie", "Edytuj zadanie", "Usuń zadanie"}},
        {"last to the right", 2, 3, {"Dodaj nowe zadanie", "Edytuj zadanie", "Usuń zadanie"}},
        {"second to the right", 1, 3, {"Dodaj nowe zadanie", "Usuń zadanie", "Edytuj zadanie"}},
        {"then the last to the left", 2, 2, {"Dodaj nowe zadanie", "Edytuj zadanie", "Usuń zadanie"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rightClickList({100, 100});
        choose(editMenu(App().frmPopupMain, c.selected), c.entry);
        EXPECT_EQ(captions(App().frmPopupMain->List), c.order);
        rightClickList({100, 100});
        EXPECT_EQ(captions(App().frmPopupMain->List), c.order);
    }
}

// With all three buttons shown, the add dialog lists a single disabled placeholder. Adding it
// changes nothing and the popup keeps three buttons.
TEST_F(PopupWindowsTest, AddDialogWithNothingToAdd)
{
    rightClickList({100, 100});
    TfrmSettingsPopup* menu = editMenu(App().frmPopupMain, 0);
    QString caption, hint;
    bool enabled = true;
    int count = 0;
    QObject scope; // a call still pending at the end goes with the variables it uses
    QTimer::singleShot(0, &scope, [&] {
        ImageListBox* box = App().frmPopupAddButton->PopupButtons;
        count = box->ItemCount();
        caption = box->Item(0)->Caption();
        hint = box->Item(0)->Hint();
        enabled = box->Item(0)->Enabled();
        App().frmPopupAddButton->AddButton(0); // a disabled entry adds nothing
        App().frmPopupAddButton->reject();
    });
    choose(menu, 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(caption.replace('\n', QString()), "Brak przycisków do dodania");
    EXPECT_EQ(hint, "Brak przycisków możliwych do dodania");
    EXPECT_FALSE(enabled);
    EXPECT_EQ(captions(App().frmPopupMain->List).size(), 3);
}

TEST_F(PopupWindowsTest, EscapeClosesEnterRuns)
{
    rightClickList({100, 100});
    TfrmSettingsPopup* menu = editMenu(App().frmPopupMain, 0);
    key(menu->ExtraPopup, Qt::Key_Escape);
    EXPECT_EQ(App().frmSettingsPopup, nullptr);
    EXPECT_NE(App().frmPopupMain, nullptr);
    key(App().frmPopupMain->List, Qt::Key_Escape);
    EXPECT_EQ(App().frmPopupMain, nullptr);

    QCursor::setPos(100, 100);
    ShowExtendedMenu(form.get(), "POPUP_GUI_SECTIONS");
    ASSERT_NE(App().frmExtendedPopup, nullptr);
    key(App().frmExtendedPopup->List, Qt::Key_Escape);
    EXPECT_EQ(App().frmExtendedPopup, nullptr);

    // Enter in the edit menu with no entry selected does nothing
    rightClickList({100, 100});
    menu = editMenu(App().frmPopupMain, 1);
    // With no entry selected, Enter leaves the edit menu open and runs nothing.
    menu->ExtraPopup->SetItemIndex(-1);
    key(menu->ExtraPopup, Qt::Key_Return);
    EXPECT_EQ(App().frmSettingsPopup, menu);
    menu->ExtraPopup->SetItemIndex(1);
    key(menu->ExtraPopup, Qt::Key_Return);
    flushDeletes();
    EXPECT_EQ(App().frmSettingsPopup, nullptr);
    EXPECT_EQ(captions(App().frmPopupMain->List).size(), 2);

    // no action of that name: nothing runs, the popup stays
    App().frmPopupMain->List->SetItemIndex(1);
    key(App().frmPopupMain->List, Qt::Key_Enter);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_NE(App().frmPopupMain, nullptr);
    App().frmPopupMain->List->SetItemIndex(0);
    key(App().frmPopupMain->List, Qt::Key_Enter);
    ASSERT_EQ(ran.size(), 1);
    EXPECT_EQ(ran.last(), "ADD_TASK variable:clear sender:frmPopupMain visible:no");
}

// The schedule's popup holds "Dodaj nowe zadanie", "Edytuj zadanie" and "Usuń zadanie".
TEST_F(PopupWindowsTest, ArrowKeysMoveTheSelectionInOneOrTwoColumnsAndEnterRunsIt)
{
    struct Case {
        const char* columns;
        QList<std::pair<int, int>> keys; // key, the selection after it
        const char* runs;                // what Enter then runs
    };
    // In two columns the buttons form the grid 0 1 / 2. Down from 0 goes to 2 and stays there. Up
    // returns to 0, right goes to 1, and down from 1 stays at 1 because no button lies below it.
    // Up at the first button and down at the last also stay put.
    const QList<Case> cases = {
        {"1", {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}}, "EDIT_TASK"},
        // two across: down goes to the button under the selected one, none under the second
        {"2",
         {{Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 0}, {Qt::Key_Right, 1}, {Qt::Key_Down, 1}},
         "EDIT_TASK"},
        {"1", {{Qt::Key_Up, 0}, {Qt::Key_Down, 1}, {Qt::Key_Up, 0}}, "ADD_TASK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("columns ") + c.columns);
        look(QStringLiteral("POPUP_COLUMNS = ") + QString::fromLatin1(c.columns));
        ran.clear();
        rightClickList({100, 100});
        ASSERT_NE(App().frmPopupMain, nullptr);
        TPopupListBox* box = App().frmPopupMain->List;
        ASSERT_EQ(box->ItemCount(), 3);
        // The selection starts at the first button each time the popup is shown.
        EXPECT_EQ(box->ItemIndex(), 0); // the first button is selected on showing
        for (const auto& [k, selected] : c.keys) {
            QTest::keyClick(box, Qt::Key(k));
            EXPECT_EQ(box->ItemIndex(), selected) << "after key " << k;
        }
        QTest::keyClick(box, Qt::Key_Return);
        flushDeletes();
        ASSERT_EQ(ran.size(), 1);
        EXPECT_TRUE(ran[0].startsWith(QString::fromLatin1(c.runs))) << ran[0].toStdString();
        EXPECT_EQ(App().frmPopupMain, nullptr);
    }

    // the edit menu too: down to its second entry, which removes the clicked button
    rightClickList({100, 100});
    TfrmSettingsPopup* menu = editMenu(App().frmPopupMain, 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->ExtraPopup->ItemIndex(), 0);
    QTest::keyClick(menu->ExtraPopup, Qt::Key_Down);
    EXPECT_EQ(menu->ExtraPopup->ItemIndex(), 1);
    QTest::keyClick(menu->ExtraPopup, Qt::Key_Return);
    flushDeletes();
    EXPECT_EQ(App().frmSettingsPopup, nullptr);
    EXPECT_EQ(captions(App().frmPopupMain->List).size(), 2);
}

TEST_F(PopupWindowsTest, DeactivationRules)
{
    const QPoint onForm(150, 150);
    const QPoint nowhere(700, 700);
    // This opens the base form's main popup and then its GUI-sections child, both with the cursor
    // at {400, 100}.
    const auto openBoth = [&] {
        QCursor::setPos(400, 100);
        ShowPopupMenu(form.get(), "APPTAB__BAZA_");
        ShowExtendedMenu(form.get(), "POPUP_GUI_SECTIONS");
    };

    // the main popup alone closes
    rightClickList({400, 100});
    deactivate(App().frmPopupMain);
    EXPECT_EQ(App().frmPopupMain, nullptr);

    // the child: over nothing nothing closes, over the main popup only the child, else both
    openBoth();
    ASSERT_NE(App().frmExtendedPopup, nullptr);
    // While a child is open, the main popup ignores its own deactivation.
    deactivate(App().frmPopupMain); // beside a child the main popup stays
    EXPECT_NE(App().frmPopupMain, nullptr);
    QCursor::setPos(nowhere);
    // The child's deactivation uses the cursor position. Over no window nothing closes, over the
    // main popup only the child closes, and over the form both close.
    deactivate(App().frmExtendedPopup);
    EXPECT_NE(App().frmExtendedPopup, nullptr);
    QCursor::setPos(App().frmPopupMain->geometry().center());
    deactivate(App().frmExtendedPopup);
    EXPECT_EQ(App().frmExtendedPopup, nullptr);
    EXPECT_NE(App().frmPopupMain, nullptr);
    flushDeletes();

    openBoth();
    QCursor::setPos(onForm);
    deactivate(App().frmExtendedPopup);
    EXPECT_EQ(App().frmExtendedPopup, nullptr);
    EXPECT_EQ(App().frmPopupMain, nullptr);
    flushDeletes();

    // the edit menu: over a popup only itself, elsewhere every popup
    rightClickList({400, 100});
    // The edit menu is moved off the popup so the cursor can sit on the popup without also being
    // over the menu.
    editMenu(App().frmPopupMain, 0)->move(500, 500); // off the popup it edits
    QCursor::setPos(App().frmPopupMain->geometry().center());
    deactivate(App().frmSettingsPopup);
    EXPECT_EQ(App().frmSettingsPopup, nullptr);
    EXPECT_NE(App().frmPopupMain, nullptr);
    flushDeletes();
    editMenu(App().frmPopupMain, 0);
    QCursor::setPos(onForm);
    deactivate(App().frmSettingsPopup);
    EXPECT_EQ(App().frmSettingsPopup, nullptr);
    EXPECT_EQ(App().frmPopupMain, nullptr);
}

TEST_F(PopupWindowsTest, OnlyTheExactSeparatorNameMakesASeparator)
{
    // The rows are appended out of order. The exact "acSeparator" has ITEM_ORDER 1 and becomes
    // item 0, "ACSEPARATOR" is an ordinary button, and the ITEM_USER 0 row adds nothing, so the
    // box holds two items.
    TLocalTable rowsIn({TLocalColumn{"ACTION_NAME", db::FieldInfo::Kind::Text}, TLocalColumn{"ITEM_CAPTION"},
                        TLocalColumn{"ITEM_ORDER", db::FieldInfo::Kind::Integer},
                        TLocalColumn{"ITEM_TAG", db::FieldInfo::Kind::Integer},
                        TLocalColumn{"ITEM_USER", db::FieldInfo::Kind::Integer}});
    rowsIn.AppendRow({"ACSEPARATOR", "upper", 2, 2, 1});
    rowsIn.AppendRow({"acSeparator", "exact", 1, 1, 1});
    rowsIn.AppendRow({"HIDDEN", "hidden", 0, 3, 0});
    ImageListBox box;
    TPopupButtonLayout layout;
    SetPopupButtonSettings(layout, 4, 255, 32, true, 12, 3);
    AddButtonsToListBox(&box, rowsIn, layout, box.font());
    ASSERT_EQ(box.ItemCount(), 2);
    EXPECT_TRUE(IsPopupSeparator(box.Item(0)));
    EXPECT_EQ(box.Item(0)->Tag(), 1);
    EXPECT_FALSE(IsPopupSeparator(box.Item(1)));
    EXPECT_EQ(box.Item(1)->Caption(), "upper");
}

TEST_F(PopupWindowsTest, UnlistedControlClassSaysSoAndOpensNothing)
{
    // A plain QWidget is a class the control-name lookup does not handle, so the right click shows
    // that message and opens no popup.
    QWidget* plain = new QWidget(form.get());
    plain->setObjectName("ShedulerList");
    TPopupActionEvents::OnMouseDown(plain, Qt::RightButton);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Text, "Nie obsłużona w funkcji GetControlName(Sender:TObject) klasa : QWidget");
    EXPECT_EQ(App().frmPopupMain, nullptr);
}

TEST_F(PopupWindowsTest, ConsoleFormsRegisterTheirPopups)
{
    // Each console form registers its popup pattern name and popup data when it is built. The
    // schema then holds one row with an empty PARENT_FORM and CONTROL.
    TfrmBaza baza(0);
    TfrmDane dane;
    TDataSyncLogForm log;
    struct Case {
        QWidget* form;
        const char* pattern;
    };
    for (const Case& c : {Case{&baza, "SYN_BAZA_FORM"}, Case{&dane, "SYN_DANE_FORM"}, Case{&log, "LOG_FORM"}}) {
        EXPECT_EQ(PopupPatternName(c.form), c.pattern);
        EXPECT_NE(FindPopupCDS(c.form), nullptr) << c.pattern;
    }
    EXPECT_EQ(rows("select count(*) from SYN_POPUP_ACTION_SCHEMAT where PARENT_FORM = '' and CONTROL = ''"),
              QList<QVariantList>({{1}}));
    // the settings forms show nothing
    TPopupActionEvents::OnMouseDown(&baza, Qt::RightButton);
    EXPECT_EQ(App().frmPopupMain, nullptr);
    EXPECT_TRUE(dialogs.calls.isEmpty());
}

// A plain right click on the memo of the viewer as the console opens it, modal, shows the memo's
// popup at the cursor; the left button opens nothing.
TEST_F(PopupWindowsTest, ARightClickOnTheLogViewersTextOpensItsPopup)
{
    // the main window's way of showing a form control's popup
    TFormActionEvents::SetPopupHandler([](QWidget* Form, const QString& Key) { ShowPopupMenu(Form, Key); });
    QStringList seen;
    // The script runs inside the log viewer's modal run. Any other dialog, such as the one that
    // the save button opens, is rejected and its object name recorded.
    SetModalScript([&](QDialog& d) {
        auto* log = dynamic_cast<TDataSyncLogForm*>(&d);
        if (!log) {
            seen << d.objectName();
            d.reject();
            return;
        }
        QWidget* text = log->LogTextFile->viewport();
        QCursor::setPos(120, 130);
        QTest::mousePress(text, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(20, 20));
        // The left button must not open a popup, so the first record says nothing was shown.
        seen << (App().frmPopupMain ? "popup after the left button" : "nothing after the left button");
        QTest::mousePress(text, Qt::RightButton, {}, QPoint(20, 20));
        QTest::mouseRelease(text, Qt::RightButton, {}, QPoint(20, 20));
        if (App().frmPopupMain) {
            seen << captions(App().frmPopupMain->List).join('|');
            seen << QStringLiteral("at %1,%2").arg(App().frmPopupMain->x()).arg(App().frmPopupMain->y());
            seen << App().frmPopupMain->GetParentControlName();
            // the popup takes the mouse although the viewer is modal: its second button saves
            QTest::mouseClick(App().frmPopupMain->List, Qt::LeftButton, {},
                              App().frmPopupMain->List->ItemRect(1).center());
            flushDeletes();
        }
        seen << (App().frmPopupMain ? "popup open" : "popup closed");
        // a popup left open goes with the viewer
        QCursor::setPos(120, 130);
        QTest::mousePress(text, Qt::RightButton, {}, QPoint(20, 20));
        d.reject();
    });
    DisplayLogFile(form.get());
    SetModalScript({});
    TFormActionEvents::SetPopupHandler({});
    // The popup shows the two log entries at the cursor, 120,130, and reports the control
    // LOGTEXTFILE. The save button opens the LogTxtFile dialog, which the script rejects, and the
    // popup is closed by the end.
    EXPECT_EQ(seen, (QStringList{"nothing after the left button", "Otwórz plik logu|Zapisz plik logu", "at 120,130",
                                 "LOGTEXTFILE", "LogTxtFile", "popup closed"}));
    EXPECT_EQ(App().frmPopupMain, nullptr);
    flushDeletes();
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
    HidePopupMenu();
    flushDeletes();
}

TEST_F(PopupWindowsTest, FormsMissingTheirPopupParts)
{
    // without its rows the right click reports the lookup's error and opens nothing
    QWidget bare;
    bare.setObjectName("OtherForm");
    auto* grid = new QTableView(&bare);
    grid->setObjectName("ShedulerList");
    // The bare form never went through PopupCreate. The lookup reports an error and no popup
    // opens.
    TPopupActionEvents::OnMouseDown(grid, Qt::RightButton);
    EXPECT_EQ(App().frmPopupMain, nullptr);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("Nie udało się odnaleźć komponentu z danymi menu podręcznego"));

    // without its actions the main popup does nothing and the child says so
    delete form->findChild<QObject*>("PopupActionList");
    rightClickList({100, 100});
    ASSERT_NE(App().frmPopupMain, nullptr);
    key(App().frmPopupMain->List, Qt::Key_Return);
    EXPECT_NE(App().frmPopupMain, nullptr);
    EXPECT_TRUE(ran.isEmpty());
    ShowExtendedMenu(form.get(), "POPUP_GUI_SECTIONS");
    ASSERT_NE(App().frmExtendedPopup, nullptr);
    key(App().frmExtendedPopup->List, Qt::Key_Return);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Text,
              "Nie odnaleziono \"akcji\" :MOVE_SECTION_TO_LEFT podanej jako parametr wejściowy !");
}

TEST_F(PopupWindowsTest, SeeThroughPopupTakesThePixelsUnderIt)
{
    // With the transparent flag set, the popup and its list are transparent. The panel behind the
    // list is painted with a texture brush taken from the pixels under it.
    look("POPUP_SHOW_TRANSPARENT = 1");
    rightClickList({100, 100});
    ASSERT_NE(App().frmPopupMain, nullptr);
    EXPECT_TRUE(App().frmPopupMain->IsTransparentBackground());
    EXPECT_TRUE(App().frmPopupMain->List->Transparent());
    EXPECT_EQ(App().frmPopupMain->List->parentWidget()->palette().brush(QPalette::Window).style(), Qt::TexturePattern);
}

TEST_F(PopupWindowsTest, DraggingTheMoveBarMovesThePopup)
{
    rightClickList({100, 100});
    ASSERT_NE(App().frmPopupMain, nullptr);
    const QPoint start = App().frmPopupMain->pos();
    QWidget* bar = App().frmPopupMain->pnlMove;
    // Pressing at 5,5 and moving to 45,35 must move the window by the same 40 x 30.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(45, 35), bar->mapToGlobal(QPointF(45, 35)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(45, 35));
    // this platform has no system move: the window follows the mouse
    EXPECT_EQ(App().frmPopupMain->pos(), start + QPoint(40, 30));
}

TEST_F(PopupWindowsTest, CaptionAboveThePictureInTwoColumns)
{
    // Caption kind 1 with 90 x 40 buttons in two columns. The item becomes 91 wide, as 255 became
    // 256 for kind 1. The window is 2 x 91 + 2 x 2 + 3 x 1 = 189 wide, and the third button starts
    // a second row.
    look("POPUP_BUTTON_TEXT_ALIGN = 1, POPUP_BUTTON_WIDTH = 90, POPUP_BUTTON_HEIGHT = 40, POPUP_COLUMNS = 2");
    rightClickList({100, 100});
    ASSERT_NE(App().frmPopupMain, nullptr);
    TPopupListBox* box = App().frmPopupMain->List;
    EXPECT_EQ(box->Columns(), 2);
    EXPECT_EQ(box->ItemWidth(), 91);
    // two rows side by side: the window holds two buttons across and two down
    EXPECT_EQ(App().frmPopupMain->width(), 2 * 91 + 2 * 2 + 3 * 1);
    EXPECT_EQ(box->ItemRect(1).top(), box->ItemRect(0).top());
    EXPECT_GT(box->ItemRect(2).top(), box->ItemRect(0).bottom());
    // the caption band is above the picture, and the long caption wraps with a dash
    const QRect item = box->ItemRect(0);
    EXPECT_LT(box->CaptionRect(item).top(), box->PictureRect(item).top());
    EXPECT_TRUE(box->Item(0)->Caption().contains("-\n")) << box->Item(0)->Caption().toStdString();
}

} // namespace
