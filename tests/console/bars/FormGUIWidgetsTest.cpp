/*
 * Checks the widget side of the form bars. Forms build their menu and bottom bars from the stored
 * rows, each item takes the picture of its own form, and simple dialogs get a two-button bar
 * placed along the bottom edge. A left click runs the action named by the item's row, and a right
 * click hands a control's key to the popup handler; both read the mouse-button and popup hooks
 * that the fixture resets. A form's kind comes from the window itself, and the prototype form is
 * registered only while it exists. The last test checks how Enter is handled once beeping is
 * turned off.
 */
#include "console/ui/bars/FormGUIWidgets.h"

#include "console/ui/bars/frm_FORM_GUI.h"
#include "console/ui/dialogs/uSimpleDialogGui.h"
#include "console/ui/settings/frmBaza.h"
#include "console/ui/widgets/BeepOnKeyPress.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/popup/PopupGUI.h"
#include "console/support/FormBarFixture.h"
#include "console/support/PicturesFixture.h"
#include "console/ui/main/ConsoleApp.h"

#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

class FormGUIWidgetsTest : public AppGUIPicturesTest {
protected:
    void SetUp() override
    {
        AppGUIPicturesTest::SetUp();
        // User 1's code is set so that the forms load and write user 1's rows, which the first
        // test counts.
        Core().Kod_uzytkownika = 1;
    }
    void TearDown() override
    {
        SetMouseButtonsFunction({});
        TFormActionEvents::SetPopupHandler({});
        AppGUIPicturesTest::TearDown();
    }
    int count(const QString& sql) { return rows(sql).value(0).value(0).toInt(); }
};

// The handlers look actions up by object name, so each action is named and counts its triggers in
// the given counter.
QAction* action(QWidget* form, const char* name, int* runs)
{
    auto* a = new QAction(form);
    a->setObjectName(QString::fromLatin1(name));
    QObject::connect(a, &QAction::triggered, form, [runs] { ++*runs; });
    return a;
}

TEST_F(FormGUIWidgetsTest, TheConnectionSettingsFormShowsItsBarsFromTheRows)
{
    // Constructing the form writes the six schema rows and user 1's six rows, and builds both bars
    // from them.
    TfrmBaza f(0);
    EXPECT_EQ(count("select count(*) from SYN_FORM_MAIN_ACTION where FORM_NAME = 'SYN_BAZA_FORM'"), 6);
    EXPECT_EQ(count("select count(*) from SYN_FORM_MAIN_ACTION_UZYTKOWNIK where FORM_NAME = 'SYN_BAZA_FORM' and "
                    "UZYTKOWNIK = 1"),
              6);
    auto* menu = f.findChild<ImageListBox*>("ImageListBoxFormGUI");
    auto* buttons = f.findChild<ImageListBox*>("ImageListBoxFormBTN");
    ASSERT_TRUE(menu && buttons);
    EXPECT_EQ(barCaptions(menu),
              (QStringList{"B2B-2-ERP ustawienia", "ERP-2-B2B ustawienia", "B2B-2-B2B ustawienia", "Test połączenia"}));
    EXPECT_EQ(barCaptions(buttons), (QStringList{"Zapisz", "Porzuć"}));
    // An item's file name holds the control of its row, so the second menu item carries
    // BUTTON_PAGE_3.
    EXPECT_EQ(menu->Item(1)->FileName(), "BUTTON_PAGE_3");
    EXPECT_TRUE(f.findChild<TLocalActionTable*>("localActionTable"));
    EXPECT_TRUE(f.findChild<TActionList*>("acFormAction"));

    // Clicking a menu item switches the page control to that item's page, here pages 1 and 2.
    ASSERT_TRUE(clickBarItem(menu, "ERP-2-B2B ustawienia"));
    EXPECT_EQ(f.ActivePage(), 1);
    ASSERT_TRUE(clickBarItem(menu, "B2B-2-B2B ustawienia"));
    EXPECT_EQ(f.ActivePage(), 2);
    EXPECT_EQ(menu->Footer().CaptionLeft, 20);

    // the second opening reads what the first wrote
    const QList<QVariantList> keys = rows("select KLUCZ from SYN_FORM_MAIN_ACTION_UZYTKOWNIK order by KLUCZ");
    // The second form finds the rows already there and reads them, so no user row key changes.
    TfrmBaza again(2);
    EXPECT_EQ(rows("select KLUCZ from SYN_FORM_MAIN_ACTION_UZYTKOWNIK order by KLUCZ"), keys);
    EXPECT_EQ(barCaptions(again.findChild<ImageListBox*>("ImageListBoxFormGUI")).size(), 4);
}

// The kind is what the window says of itself: a widget that only bears a settings window's
// name is no such window, and the popups and bars read the same kind.
TEST_F(FormGUIWidgetsTest, TheFormKindIsTheWindowsOwnNotItsName)
{
    TfrmBaza baza(0);
    EXPECT_EQ(GUIFormOf(&baza).Kind, TGUIFormKind::Baza);
    QWidget namesake;
    namesake.setObjectName("frmBaza");
    EXPECT_EQ(GUIFormOf(&namesake).Kind, TGUIFormKind::Other);
    // Without a kind, the popup pattern is the upper-case object name; once the window is marked
    // Log, the popup uses LOG_FORM.
    EXPECT_EQ(PopupPatternName(&namesake), "FRMBAZA");
    SetGUIFormKind(&namesake, TGUIFormKind::Log);
    EXPECT_EQ(GUIFormOf(&namesake).Kind, TGUIFormKind::Log);
    EXPECT_EQ(PopupPatternName(&namesake), "LOG_FORM");
    EXPECT_EQ(GUIFormKindOf(nullptr), TGUIFormKind::Other);
}

TEST_F(FormGUIWidgetsTest, EachItemTakesThePictureOfItsTagInItsOwnForm)
{
    addPicture(393, picture(Qt::red));
    addPicture(386, picture(Qt::green));
    addPicture(700, picture(Qt::blue));
    // OTHER_FORM gives tag 3 picture 700, while the Baza row for tag 3 has no picture.
    for (const char* values : {"('SYN_BAZA_FORM', 'A', 1, 393)", "('SYN_BAZA_FORM', 'B', 2, 386)",
                               "('SYN_BAZA_FORM', 'C', 3, NULL)", "('OTHER_FORM', 'C', 3, 700)"})
        exec(QStringLiteral("INSERT INTO SYN_FORM_MAIN_ACTION (FORM_NAME, CONTROL, ITEM_TAG, ITEM_IMAGE_ID) VALUES ") +
             QLatin1String(values));
    TLocalTable t;
    FormGUI::CreateActionTable(t);
    t.AppendRow({1, 0, "SYN_BAZA_FORM", "A", "", "", "", 1, "", 1, 393});
    t.AppendRow({2, 0, "SYN_BAZA_FORM", "B", "", "", "", 1, "", 2, 386});
    t.AppendRow({3, 0, "SYN_BAZA_FORM", "C", "", "", "", 1, "", 3, QVariant()});
    ImageListBox box;
    for (int tag : {1, 2, 3})
        box.AddItem()->SetTag(tag);
    GetGUIFormAllImage(&box, "SYN_BAZA_FORM", t);
    EXPECT_EQ(colourOf(box.Item(0)->Picture()), QColor(Qt::red));
    EXPECT_EQ(colourOf(box.Item(1)->Picture()), QColor(Qt::green));
    // Item 3 ends up with no picture, because 700 belongs to another form's row with the same tag.
    EXPECT_FALSE(colourOf(box.Item(2)->Picture()).isValid()) << "another form's picture of the tag";
}

TEST_F(FormGUIWidgetsTest, SimpleDialogsGetTheirTwoButtonsUnderTheirOwnNames)
{
    for (const char* name : {"AddEditTaskForm", "ServiceSettings"}) {
        // A plain dialog with only a name and two named actions is enough for the bar to find its
        // buttons.
        QDialog d;
        d.setObjectName(name);
        int posts = 0, cancels = 0;
        action(&d, "acFORM_POST", &posts);
        action(&d, "acFORM_CANCEL", &cancels);
        ImageListBox* bar = CreateSimpleDialogBar(&d);
        EXPECT_EQ(barCaptions(bar), (QStringList{"Zapisz", "Porzuć"})) << name;
        EXPECT_EQ(bar->Item(0)->Hint(), "Zapisz [F12]") << name;
        EXPECT_EQ(bar->Item(1)->Hint(), "Porzuć [ESC]") << name;
        // One click on the cancel button and two on the save button must trigger the matching
        // actions exactly that many times.
        ASSERT_TRUE(clickBarItem(bar, "Porzuć"));
        ASSERT_TRUE(clickBarItem(bar, "Zapisz"));
        ASSERT_TRUE(clickBarItem(bar, "Zapisz"));
        EXPECT_EQ(posts, 2) << name;
        EXPECT_EQ(cancels, 1) << name;
        // the stand-in menu bar and page control are gone with the load
        EXPECT_EQ(d.findChildren<ImageListBox*>().size(), 1) << name;
    }
    // Each dialog's user rows are stored under its own upper-case name.
    EXPECT_EQ(rows("select distinct FORM_NAME from SYN_FORM_MAIN_ACTION_UZYTKOWNIK order by FORM_NAME"),
              (QList<QVariantList>{{"ADDEDITTASKFORM"}, {"SERVICESETTINGS"}}));
}

TEST_F(FormGUIWidgetsTest, TheButtonBarSitsAtTheBottomEdgeItsLocationNames)
{
    // "Dół - do lewej krawędzi", "Dół - do prawej krawędzi" (the default)
    for (const int location : {0, 1}) {
        SCOPED_TRACE(location);
        // User 1's bottom-bar look row is replaced on each round, so the bar reads the location
        // under test.
        exec("delete from SYN_FORM_BTN_UZYTKOWNIK");
        exec(QStringLiteral("INSERT INTO SYN_FORM_BTN_UZYTKOWNIK (KLUCZ, UZYTKOWNIK, MENU_BTN_POSITION) "
                            "VALUES (1, 1, %1)")
                 .arg(location));
        QDialog d;
        d.setObjectName("ServiceSettings");
        ImageListBox* bar = CreateSimpleDialogBar(&d);
        QWidget* panel = bar->parentWidget();
        // The bar sits inside its own panel, and the panel, not the bar, is what the dialog lays
        // out.
        ASSERT_NE(panel, &d);
        EXPECT_EQ(panel->objectName(), "pnFormBTN");
        // A stretch above the panel pushes it to the dialog's bottom, so only the bar's place
        // inside the panel is left to check.
        auto* layout = new QVBoxLayout(&d);
        layout->addStretch();
        layout->addWidget(panel);
        d.resize(640, 300);
        d.show();
        // the bar keeps to its edge of the panel along the dialog's bottom, also when it widens
        for (const int width : {640, 820}) {
            d.resize(width, 300);
            QCoreApplication::processEvents();
            EXPECT_EQ(panel->geometry().bottom(), d.rect().bottom() - layout->contentsMargins().bottom());
            // A bar narrower than half the panel shows that the edge it keeps to is a real choice,
            // not the result of filling the panel.
            EXPECT_LT(bar->width(), panel->width() / 2);
            if (location == 0)
                EXPECT_EQ(bar->geometry().left(), 0);
            else
                EXPECT_EQ(bar->geometry().right(), panel->width() - 1);
        }
    }
}

TEST_F(FormGUIWidgetsTest, AClickRunsTheActionOfItsRowOrTellsWhatTheFormLacks)
{
    const QString noTable = "Nie odnaleziono komponentu LocalActionTable(TClientDataSet) zawierającego informacje na "
                            "temat dostępnych przycisków na formatce.";
    const QString noActions = "Nie odnaleziono komponentu acFormAction(TActionList) zawierającego informacje na temat "
                              "akcji przycisków na formatce.";
    struct Case {
        const char* what;
        bool table;
        bool list;
        int tag;
        bool leftDown;
        int runs;
        QString message;
    };
    // The first case runs ACRUN against the action acRun, so the lookup ignores case. An unknown
    // action name or an item without a row runs nothing and shows no message.
    const Case cases[] = {
        {"the row's action, named in another case", true, true, 1, true, 1, ""},
        {"a row naming no action of the form", true, true, 2, true, 0, ""},
        {"an item without a row", true, true, 3, true, 0, ""},
        {"the button not down", true, true, 1, false, 0, ""},
        {"no action list", true, false, 1, true, 0, noActions},
        {"no local table", false, true, 1, true, 0, noTable},
    };
    for (const Case& c : cases) {
        dialogs.calls.clear();
        QWidget form;
        int runs = 0;
        QAction* run = action(&form, "acRun", &runs);
        if (c.table) {
            // The rows are held by a TLocalActionTable child of the form, which the click handler
            // looks for.
            auto* holder = new TLocalActionTable(&form);
            FormGUI::CreateActionTable(holder->Table);
            holder->Table.AppendRow({1, 0, "F", "A", "ACRUN", "Run", "", 1, "", 1, 0});
            holder->Table.AppendRow({2, 0, "F", "B", "acNothing", "Nothing", "", 1, "", 2, 0});
        }
        if (c.list)
            (new TActionList(&form))->AddAction(run);
        auto* bar = new ImageListBox(&form);
        bar->AddItem()->SetTag(c.tag);
        // The handler asks this hook whether the left button is down, instead of reading a real
        // mouse event.
        SetMouseButtonsFunction([&c] { return c.leftDown ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton; });
        TFormActionEvents::OnImageListBoxItemMouseDown(bar, 0);
        EXPECT_EQ(runs, c.runs) << c.what;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.calls.isEmpty()) << c.what;
        } else {
            ASSERT_EQ(dialogs.calls.size(), 1) << c.what;
            EXPECT_EQ(dialogs.calls[0].Text, c.message) << c.what;
            // A missing table or action list shows exactly one message of kind I, naming the
            // missing component.
            EXPECT_EQ(dialogs.calls[0].Kind, "I") << c.what;
        }
    }
}

TEST_F(FormGUIWidgetsTest, ARightClickHandsTheControlsKeyToThePopup)
{
    QWidget form;
    form.setObjectName("frmTest");
    auto* bar = new ImageListBox(&form);
    // The file name is given in lower case, so the popup key coming back in upper case shows the
    // mapping is applied.
    bar->AddItem()->SetFileName("button_page_2");
    bar->AddItem()->SetFileName("BUTTON_PAGE_3");
    bar->Item(1)->SetEnabled(false);
    auto* memo = new QPlainTextEdit(&form);
    memo->setObjectName("LogTextFile");
    auto* unnamed = new QWidget(&form);

    QList<QPair<QWidget*, QString>> opened;
    // The handler records the form and key it receives, instead of opening a popup.
    TFormActionEvents::SetPopupHandler([&](QWidget* Form, const QString& Key) { opened << qMakePair(Form, Key); });
    struct Case {
        const char* what;
        QWidget* sender;
        int selected;
        Qt::MouseButton button;
        QString key; // empty: nothing opens
        bool message;
    };
    // A disabled item, no selected item or an unnamed control shows the message instead of opening
    // the popup, and the left button opens nothing and shows no message.
    const Case cases[] = {
        {"the selected menu button's control", bar, 0, Qt::RightButton, "BUTTON_PAGE_2", false},
        {"a disabled button", bar, 1, Qt::RightButton, "", true},
        {"nothing selected", bar, -1, Qt::RightButton, "", true},
        {"another control by its name", memo, -1, Qt::RightButton, "LOGTEXTFILE", false},
        {"a control without a name", unnamed, -1, Qt::RightButton, "", true},
        {"the left button opens nothing", bar, 0, Qt::LeftButton, "", false},
    };
    for (const Case& c : cases) {
        opened.clear();
        dialogs.calls.clear();
        // An index of -1 leaves no item selected.
        bar->SetItemIndex(c.selected);
        TFormActionEvents::OnMouseDown(c.sender, c.button);
        if (c.key.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty()) << c.what;
        } else {
            ASSERT_EQ(opened.size(), 1) << c.what;
            EXPECT_EQ(opened[0].first, &form) << c.what;
            EXPECT_EQ(opened[0].second, c.key) << c.what;
        }
        ASSERT_EQ(dialogs.calls.size(), c.message ? 1 : 0) << c.what;
        if (c.message) {
            // The message names the class of the control that was right-clicked.
            EXPECT_EQ(dialogs.calls[0].Text, QStringLiteral("Nie obsłużona w funkcji GetControlName(Sender:TObject) "
                                                            "klasa : ") +
                                                 c.sender->metaObject()->className())
                << c.what;
        }
    }
}

TEST_F(FormGUIWidgetsTest, ThePrototypeFormGetsItsRowsOnlyWhileItExists)
{
    {
        // While it exists, the prototype form is registered with the application and shows its two
        // rows with the page control hidden.
        Tfrm_FORM_GUI prototype;
        EXPECT_EQ(App().frm_FORM_GUI, &prototype);
        EXPECT_EQ(barCaptions(prototype.FormGUI), (QStringList{"Akcja 1", "Akcja 2"}));
        EXPECT_TRUE(prototype.PageControl1->isHidden());
        EXPECT_TRUE(prototype.PageControl1->tabBar()->isHidden());
    }
    // Destroying the form clears the registration, which the load below relies on.
    EXPECT_EQ(App().frm_FORM_GUI, nullptr);
    exec("delete from SYN_FORM_MAIN_ACTION");
    exec("delete from SYN_FORM_MAIN_ACTION_UZYTKOWNIK");
    QWidget other;
    other.setObjectName("frm_FORM_GUI");
    ImageListBox bar;
    TLocalTable t;
    // A widget that only bears the prototype's name gets no items, and nothing is written, because
    // no prototype is registered.
    LoadGUIForm(&other, nullptr, &bar, t);
    EXPECT_EQ(bar.ItemCount(), 0);
    EXPECT_EQ(count("select count(*) from SYN_FORM_MAIN_ACTION"), 0);
}

// A form that moves on at Return, as the settings screens do.
class TEnterForm : public QWidget {
public:
    int returns = 0;

protected:
    // Return and Enter move the focus on and are accepted; every other key goes to the base class.
    void keyPressEvent(QKeyEvent* Event) override
    {
        if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
            ++returns;
            focusNextChild();
            Event->accept();
            return;
        }
        QWidget::keyPressEvent(Event);
    }
};

TEST(BeepOnKeyPressTest, EnterInAVisibleEditGivesNoKeyInOneCreatedHiddenTheNormalKey)
{
    TEnterForm form;
    auto* shown = new QLineEdit(&form);
    auto* hidden = new QLineEdit(&form);
    hidden->hide();
    auto* memo = new QPlainTextEdit(&form);
    // The hidden edit is shown only after beeping is turned off, so the test can tell an edit that
    // was visible at that call from one that was hidden.
    BeepOffOnKeyPress(&form);
    hidden->show();
    int shownReturns = 0, hiddenReturns = 0;
    QObject::connect(shown, &QLineEdit::returnPressed, [&] { ++shownReturns; });
    QObject::connect(hidden, &QLineEdit::returnPressed, [&] { ++hiddenReturns; });

    // In the visible edit, neither key reaches the edit's own returnPressed, yet the form still
    // counts both.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(shown, key);
    EXPECT_EQ(shownReturns, 0);
    EXPECT_EQ(form.returns, 2) << "the form's own handling still sees the key";

    // The edit that was hidden at the call keeps its normal Return, and the form sees that key as
    // well.
    QTest::keyClick(hidden, Qt::Key_Return);
    EXPECT_EQ(hiddenReturns, 1);
    EXPECT_EQ(form.returns, 3);

    // Other keys still reach the visible edit as usual.
    QTest::keyClick(shown, Qt::Key_A);
    EXPECT_EQ(shown->text(), "a");
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->toPlainText(), "\n") << "multi-line edits keep their Enter";
}

} // namespace
