// The menu's actions: the master list of buttons and its copy, the access rule, the dispatch of a
// clicked button, and the synchronisation runs with their checks and the wait for the program.
#include "console/core/menu/AppAction.h"
#include "common/MiscTools.h"
#include "console/core/service/uServiceStatus.h"
#include "console/support/ActionTableFixture.h"
#include "console/support/ConsoleFixture.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/run/synProgres.h"
#include "console/ui/settings/frmDane.h"
#include "console/ui/widgets/ImageListBox.h"
#include "db/Trace.h"
#include "support/Files.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// ---------------------------------------------------------------------------------------------
// The master list

class MasterListTest : public DataModuleTest {
protected:
    // The update switch is application-wide state, so it is turned off after every test so that it
    // cannot carry over into later tests.
    void TearDown() override
    {
        AppSettings().SetUpdateTable(false);
        DataModuleTest::TearDown();
    }
    // rows a user's earlier work left: an unknown tag with a picture, a built-in tag changed,
    // a hint longer than the local table keeps
    void seedExtraRows()
    {
        // The 300-character hint is longer than the local column, which keeps only 200 characters,
        // as the copy case checks.
        exec("insert into SYN_GUI_IMAGE (UZYTKOWNIK, ITEM_TAG, ITEM_ACTION, ITEM_CAPTION, ITEM_HINT, ITEM_VISIBLE, "
             "ITEM_IMAGE, ITEM_SECTION) values (7, 99, 'acObcy', 'Obcy', '" +
             QString(300, QChar('h')) + "', 1, 'bajty', 'APPTOOLS')");
        // Tag 3 is one of the built-in tags, stored here with a different action, so the update
        // case must overwrite it while the copy case keeps acInny.
        exec("insert into SYN_GUI_IMAGE (UZYTKOWNIK, ITEM_TAG, ITEM_ACTION, ITEM_CAPTION, ITEM_VISIBLE) "
             "values (7, 3, 'acInny', 'Zmieniony', 1)");
    }
};

TEST_F(MasterListTest, UpdateSwitchRewritesTheBuiltInButtonsOtherwiseEveryRowIsCopied)
{
    struct Case {
        bool update;
        int rows;
    };
    // With update on, the table is rewritten with the 13 built-in buttons and the seeded rows
    // disappear; with it off, the 2 seeded rows are copied unchanged.
    for (const Case c : {Case{true, 13}, Case{false, 2}}) {
        SCOPED_TRACE(c.update);
        exec("delete from SYN_GUI_IMAGE");
        seedExtraRows();
        AppSettings().SetUpdateTable(c.update);
        TLocalTable local;
        // Fills the local table from SYN_GUI_IMAGE; with update on, the stored rows are rewritten
        // before they are read.
        GetActionList(local);

        const auto stored = rows("select ITEM_TAG, UZYTKOWNIK, ITEM_VISIBLE, ITEM_IMAGE from SYN_GUI_IMAGE");
        ASSERT_EQ(stored.size(), c.rows);
        ASSERT_EQ(local.RecordCount(), c.rows);
        if (c.update) {
            QList<int> tags;
            for (const auto& r : stored) {
                tags << r.at(0).toInt();
                // Rewritten built-in rows carry no user, no visibility flag and no picture.
                EXPECT_TRUE(r.at(1).isNull() && r.at(2).isNull() && r.at(3).isNull()) << r.at(0).toInt();
            }
            std::sort(tags.begin(), tags.end());
            // The built-in set skips tag 9 and has the two tags above 100.
            EXPECT_EQ(tags, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 103, 105}));
        } else {
            const int extra = local.Find({"ITEM_TAG"}, {99});
            ASSERT_GE(extra, 0);
            // The copied hint is cut to the 200 characters the local column holds.
            EXPECT_EQ(local.Value(extra, "ITEM_HINT").toString(), QString(200, QChar('h')));
            EXPECT_EQ(local.Value(local.Find({"ITEM_TAG"}, {3}), "ITEM_ACTION").toString(), "acInny");
        }
        // Every copied row starts hidden, whatever its stored ITEM_VISIBLE was, until
        // SetUserAccessToSystem runs.
        for (int r = 0; r < local.RecordCount(); ++r)
            EXPECT_EQ(local.Value(r, "ITEM_VISIBLE").toInt(), 0) << r; // hidden until the access rule
        // The local table has 10 columns on both paths.
        EXPECT_EQ(local.Columns().size(), 10);
    }
}

TEST_F(MasterListTest, BuiltInRowsAsWritten)
{
    AppSettings().SetUpdateTable(true);
    TLocalTable local;
    GetActionList(local);
    struct Row {
        int tag;
        QString action, caption, hint, section;
        int sectionId, itemSectionId, imageId;
    };
    const QList<Row> expected = {
        {1, "acB2B_2_ERP", "B2B-2-ERP ustawienia",
         "Konfigurowanie ustawień funkcjonalności B2B-2-ERP\r\ni B2B-2-ERP zakresie baz danych", "APPDB", 0, 0, 393},
        {103, "acB2B_2_B2B", "B2B-2-B2B ustawienia",
         "Konfigurowanie ustawień funkcjonalności B2B-2-B2B\r\nw zakresie baz danych", "APPDB", 0, 0, 394},
        {3, "acDATA", "Reguły synchronizacji", "Ustawienia dotyczące reguł synchronizacji danych ", "APPDATA", 1, 1,
         390},
        {105, "acSYN_B2B_2_B2B", "B2B-2-B2B synchronizuj", "Rozpoczyna proces synchronizacji danych w modelu B2B-2-B2B",
         "APPDATA", 1, 2, 391},
        {8, "acSheduleDelete", "Usuń zadanie", "Usuwa utworzone zadanie harmonogramu synchronizacji danych",
         "APPSHEDULE", 2, 2, 305},
        {10, "acToolsServiceSettings", "Ustawienia usługi harmonogramu zadań",
         "Ustawienia usługi obsługującej harmonogram zadań ", "APPTOOLS", 3, 5, 363},
        {11, "acToolsAppClose", "Koniec pracy", "Koniec pracy programu", "APPTOOLS", 3, 5, 0},
    };
    // Each tag is checked on its own so a failure names it; every built-in row is expected to have
    // an empty hot key.
    for (const Row& e : expected) {
        SCOPED_TRACE(e.tag);
        const auto r = rows("select ITEM_ACTION, ITEM_CAPTION, ITEM_HINT, ITEM_SECTION, SECTION_ID, ITEM_SECTION_ID, "
                            "ITEM_IMAGE_ID, ITEM_HOT_KEY from SYN_GUI_IMAGE where ITEM_TAG = " +
                            QString::number(e.tag));
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0][0].toString(), e.action);
        EXPECT_EQ(r[0][1].toString(), e.caption);
        EXPECT_EQ(r[0][2].toString(), e.hint);
        EXPECT_EQ(r[0][3].toString(), e.section);
        EXPECT_EQ(r[0][4].toInt(), e.sectionId);
        EXPECT_EQ(r[0][5].toInt(), e.itemSectionId);
        EXPECT_EQ(r[0][6].toInt(), e.imageId);
        EXPECT_EQ(r[0][7].toString(), QString());
    }
}

TEST_F(MasterListTest, AFailingRowIsSkippedAndTheOthersStay)
{
    // AddAction writes straight to SYN_GUI_IMAGE; the 101-character caption makes this insert fail
    // while the next call still succeeds.
    AddAction(50, "acZaDlugi", QString(101, QChar('x')), "", 0, 0, "", "appdb", 0); // caption too long
    AddAction(51, "acDobry", "Dobry", "", 0, 0, "", "appdb", 0);
    const auto r = rows("select ITEM_TAG, ITEM_SECTION from SYN_GUI_IMAGE order by ITEM_TAG");
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][0].toInt(), 51);
    EXPECT_EQ(r[0][1].toString(), "APPDB"); // stored upper-cased
    // the transaction is usable again: the copy reads the good row
    TLocalTable local;
    // CreateActionTable returns true once the local table's columns are created.
    ASSERT_TRUE(CreateActionTable(local));
    CopyGUIToLocalTable(local);
    EXPECT_EQ(local.RecordCount(), 1);
}

TEST_F(MasterListTest, AccessRuleByServiceStatusAndElevation)
{
    // The local network name; statuses 3 and 5 depend on SERVER_NAME matching it, while 4 and 6
    // come from another host.
    const QString me = GetComputerNetName();
    // Each SERVER_NAME setup gives one status: no row 1, an empty name 2, this host 3, another
    // host 4, and with the SERVICE: prefix 5 for this host and 6 for another.
    const QList<QPair<QStringList, int>> statuses = {
        {{}, 1}, {{""}, 2}, {{me}, 3}, {{"PC_INNY"}, 4}, {{"SERVICE:" + me}, 5}, {{"SERVICE:PC_INNY"}, 6}};
    for (const auto& [hosts, status] : statuses) {
        exec("delete from SYN_SETTINGS");
        for (const QString& h : hosts)
            testsupport::runSql(users, "insert into SYN_SETTINGS (SERVER_NAME) values (:N)", {{"N", h}});
        CheckServiceStatus();
        ASSERT_EQ(ServiceStatus(), status);
        for (const bool elevated : {false, true}) {
            SCOPED_TRACE(QStringLiteral("status %1 elevated %2").arg(status).arg(elevated).toStdString());
            // Tag 7 starts visible and the others hidden, so the rule is seen to hide as well as
            // show.
            TLocalTable local = MakeActionTable({{5, "a", "", 0},
                                                 {6, "b", "", 0},
                                                 {7, "c", "", 1},
                                                 {8, "d", "", 0},
                                                 {9, "e", "", 0},
                                                 {105, "f", "", 0}});
            SetUserAccessToSystem(1, local, elevated);
            // Elevation or status 5 or 6 shows every button; otherwise tags 6, 7 and 8 are hidden,
            // 7 included although it started visible, and 5, 9 and 105 are shown.
            const bool all = elevated || status == 5 || status == 6;
            for (int r = 0; r < local.RecordCount(); ++r) {
                const int tag = local.Value(r, "ITEM_TAG").toInt();
                const bool task = tag == 6 || tag == 7 || tag == 8;
                EXPECT_EQ(local.Value(r, "ITEM_VISIBLE").toInt(), all || !task ? 1 : 0) << tag;
            }
            // The access rule is expected to leave the table's controls enabled when it finishes.
            EXPECT_FALSE(local.ControlsDisabled());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Dispatch

class DispatchTest : public ConsoleTest {
protected:
    // Supplies AppActionList and the TerminateProcess hook used by the close action.
    TAcForm form;
    ImageListBox box;
    QObject list;
    // What handlers and the exit hook did, in call order.
    QStringList ran;
    // Class names of the modal dialogs that would have been shown, in call order.
    QStringList opened;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        // Exiting is replaced by a record, so the close action can be checked without ending the
        // test run.
        form.TerminateProcess = [this](int Code) { ran << QStringLiteral("exit %1").arg(Code); };
        // Every modal dialog is recorded by its class name instead of being shown.
        SetModalScript([this](QDialog& d) { opened << QString::fromLatin1(d.metaObject()->className()); });
    }
    void TearDown() override
    {
        // The script is cleared and any open settings form deleted so neither outlives the test.
        SetModalScript({});
        delete SynDaneForm();
        ConsoleTest::TearDown();
    }
    // the list box holds buttons of these tags; Selected is the index selected (-1 none)
    void buttons(const QList<int>& Tags, int Selected)
    {
        // Items are cleared first so each call leaves exactly the given tags in the box.
        box.ClearItems();
        for (int t : Tags)
            box.AddItem()->SetTag(t);
        box.SetItemIndex(Selected);
    }
};

TEST_F(DispatchTest, ButtonRunsTheActionItsRowNames)
{
    // Rows are matched to buttons by tag, and the last column names the QAction to run.
    TLocalTable table = MakeActionTable({
        {3, "Reguły", "", 1, "", {}, "acDATA"},
        {11, "Koniec", "", 1, "", {}, "acToolsAppClose"},
        {12, "Logi", "", 1, "", {}, "acToolsServiceLog"},
        {20, "Brak", "", 1, "", {}, "acNieMaTakiej"},
        {21, "Kopia", "", 1, "", {}, "acCopyCreate"}, // a name without handler
        {22, "Pusty", "", 1, "", {}, ""},
    });
    struct Case {
        QString name;
        QList<int> tags;
        int selected;
        bool daneOpen;
        QStringList ran, opened;
    };
    // Only the selected button counts: acDATA finds acData despite the case and opens the settings
    // form, acToolsAppClose exits with code 0; an unknown or empty name, a name without handler,
    // no selection or a tag with no row all do nothing.
    const QList<Case> cases = {
        {"case of the name ignored", {3}, 0, true, {}, {}},
        {"close", {12, 11}, 1, false, {"exit 0"}, {}},
        {"log viewer", {12}, 0, false, {}, {"TDataSyncLogForm"}},
        {"unknown name", {20}, 0, false, {}, {}},
        {"no handler", {21}, 0, false, {}, {}},
        {"empty name", {22}, 0, false, {}, {}},
        {"no selection", {3, 11}, -1, false, {}, {}},
        {"tag without row", {77}, 0, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ran.clear();
        opened.clear();
        buttons(c.tags, c.selected);
        // A failure while dispatching must not leave ActionExecute.
        EXPECT_NO_THROW(ActionExecute(table, form.AppActionList, &box));
        EXPECT_EQ(SynDaneForm() != nullptr, c.daneOpen);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(opened, c.opened);
        // Dispatch leaves the table's controls enabled on every path.
        EXPECT_FALSE(table.ControlsDisabled());
        // The settings form is deleted after each case so the next daneOpen check starts with none
        // open.
        delete SynDaneForm();
    }
}

TEST_F(DispatchTest, ARaisingHandlerGivesWayToTheNextActionOfThatName)
{
    // Four actions share one name in different cases: the first throws, the second has no handler,
    // and the fourth must not run because the third succeeds.
    form.AddAction(&list, "acPodwojny", {}, {}, [this](QObject*) {
        ran << "first";
        throw std::runtime_error("zepsuty");
    });
    form.AddAction(&list, "acPodwojny", {}, {}); // a name only
    form.AddAction(&list, "ACPODWOJNY", {}, {},
                   [this](QObject* Sender) { ran << (Sender == &box ? "second with the list box" : "second"); });
    form.AddAction(&list, "acPodwojny", {}, {}, [this](QObject*) { ran << "third"; });
    form.AddAction(&list, "acSam", {}, {}, [](QObject*) { throw std::runtime_error("zepsuty"); });
    TLocalTable table = MakeActionTable({{1, "", "", 1, "", {}, "acPodwojny"}, {2, "", "", 1, "", {}, "acSam"}});

    buttons({1, 2}, 0);
    // The first handler throws, the name-only action is passed over, and the third runs with the
    // list box as sender; the search stops at the first handler that returns normally.
    ActionExecute(table, &list, &box);
    EXPECT_EQ(ran, (QStringList{"first", "second with the list box"}));

    buttons({1, 2}, 1);
    // acSam's only handler throws and no other action shares its name; ActionExecute still lets
    // nothing out.
    EXPECT_NO_THROW(ActionExecute(table, &list, &box));
    // called from elsewhere, the failure reaches the caller
    EXPECT_THROW(form.Execute(TAcForm::Actions(&list).last(), nullptr), std::runtime_error);
}

// a menu trigger: the error text shown as the main window shows it, anything else only traced
TEST_F(DispatchTest, ATriggeredActionShowsItsErrorAndNothingLeavesIt)
{
    QStringList traced;
    // The trace sink is swapped for a recorder and the old one restored by TSinkBack's destructor,
    // even when an assertion ends the test early.
    struct TSinkBack {
        db::TraceSink Before;
        ~TSinkBack() { db::SetTraceSink(Before); }
    } back{db::SetTraceSink([&](const QString& Where, const QString& Kind, const QString&) {
        traced << Where + " " + Kind;
        return true;
    })};
    QAction* text = form.AddAction(&list, "acTekst", {}, {}, [](QObject*) { throw std::runtime_error("zepsuty"); });
    // A thrown int is not a std::exception, so it takes the trace path instead of the dialog.
    QAction* other = form.AddAction(&list, "acInny", {}, {}, [](QObject*) { throw 7; });

    EXPECT_NO_THROW(text->trigger());
    ASSERT_EQ(dialogs.calls.size(), 1);
    // The dialog text is the fixed prefix followed by the exception's what() text.
    EXPECT_EQ(dialogs.calls[0].Text, "Wystąpił błąd w działaniu Aplikacji : zepsuty");
    EXPECT_EQ(dialogs.calls[0].Kind, "W");
    // A std::exception is only shown, never traced.
    EXPECT_TRUE(traced.isEmpty());

    dialogs.calls.clear();
    EXPECT_NO_THROW(other->trigger());
    EXPECT_TRUE(dialogs.calls.isEmpty());
    // The thrown int produces one trace with where RunMenuAction and kind unknown, and no dialog.
    EXPECT_EQ(traced, QStringList{"RunMenuAction unknown"});
}

TEST_F(DispatchTest, SelectingAButtonPlacesTheTableOnItsRow)
{
    TLocalTable table = MakeActionTable({{4, "", "", 1, "", {}, "acSYN_B2B_2_ERP"}, {5, "", "", 1, "", {}, "acX"}});
    buttons({5}, 0);
    // GetGUIButtonTag gives the selected item's tag, and -1 for a box without selection or a null
    // box.
    EXPECT_EQ(GetGUIButtonTag(&box), 5);
    // SetGUIAction moves the table to the row of the tag, returns its action name and sets the box
    // footer caption left-aligned at 20.
    EXPECT_EQ(SetGUIAction(table, 5, &box), "acX");
    EXPECT_EQ(table.FieldByName("ITEM_TAG").toInt(), 5);
    EXPECT_EQ(box.Footer().CaptionAlignment, Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(box.Footer().CaptionLeft, 20);

    ImageListBox other;
    EXPECT_EQ(GetGUIButtonTag(&other), -1);
    // Tag -1 matches no row: an empty name comes back and the footer's caption offset stays 0.
    EXPECT_EQ(SetGUIAction(table, -1, &other), QString());
    EXPECT_EQ(other.Footer().CaptionLeft, 0);
    EXPECT_EQ(GetGUIButtonTag(nullptr), -1);
}

TEST_F(DispatchTest, ListsHoldTheirActionsInOrder)
{
    // AppActionList must hold these names in exactly this order.
    const QStringList app = {"acCopyCreate",
                             "acCopyRestore",
                             "acCopyExport",
                             "acCopyImport",
                             "acSheduleAdd",
                             "acSheduleEdit",
                             "acSheduleDelete",
                             "acToolsSynchronize",
                             "acToolsCopyLocalization",
                             "acToolsBackupSettings",
                             "acToolsRestoreSettings",
                             "acToolsValidateDB",
                             "acToolsShowFBLogs",
                             "acHelpAbout",
                             "acToolsServiceSettings",
                             "acData",
                             "acJM",
                             "acSYN_B2B_2_ERP",
                             "acSYN_ERP_2_B2B",
                             "acERP_2_B2B",
                             "acB2B_2_ERP",
                             "acSYN_B2B_2_B2B",
                             "acB2B_2_B2B",
                             "acToolsAppClose",
                             "acToolsServiceLog"};
    QStringList names;
    for (QAction* a : TAcForm::Actions(form.AppActionList))
        names << a->objectName();
    EXPECT_EQ(names, app);
    // every button of the master list finds its action
    for (const TButtonActionEnable& b : FButtonActionEnable())
        EXPECT_TRUE(form.HasHandler(form.Action(QString::fromUtf8(b.ITEM_ACTION)))) << b.ITEM_ACTION;
    // commands that exist only as names
    for (const char* name : {"acAddButtonToUserPanel", "acAddButtonFromExpToPriv", "acCopyCreate"}) {
        QAction* a = form.Action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(form.HasHandler(a)) << name;
    }
    // These entries of the GUI list, unlike the three above, have handlers.
    for (const char* name : {"acAddButtonToAppMenu", "acHotKey", "acAddSectionToTabPager", "acSaveGUISettingsAsModel",
                             "acImportGUISettingsAsModel", "acDeleteGUISettingsAsModel", "acUserGUIConfig"})
        EXPECT_TRUE(form.HasHandler(form.Action(QString::fromLatin1(name)))) << name;
    names.clear();
    for (QAction* a : TAcForm::Actions(form.GUIActionList))
        names << a->objectName();
    // GUIActionList must hold these names in exactly this order.
    EXPECT_EQ(names, (QStringList{"acAddButtonToAppMenu",       "acDropButtonFromSection",
                                  "acSaveGUISettings",          "acResetGUISettings",
                                  "acBottonMoveToLeft",         "acBottonMoveToRight",
                                  "acDropButtonsFromSection",   "acRestoreButtonsToSection",
                                  "acAddButtonToUserPanel",     "acHotKey",
                                  "acDeleteUserHotKey",         "acDeleteSectionFromTabPager",
                                  "acAddSectionToTabPager",     "acMoveSectionToLeft",
                                  "acMoveSectionToRight",       "acHotKeyReset",
                                  "acButtonImageRefresh",       "acAddButtonFromExpToPriv",
                                  "acSaveGUISettingsAsModel",   "acImportGUISettingsAsModel",
                                  "acDeleteGUISettingsAsModel", "acUserGUIConfig"}));
    EXPECT_EQ(form.Action("acDeleteUserHotKey")->text(), "Usuń wszystkie \"prywatne\" skróty klawiszowe");
}

TEST_F(DispatchTest, ActionsCarryTheirCategoryAndCaption)
{
    struct Row {
        const char* name;
        QString category; // empty: none
        QString caption;  // empty: the name
    };
    const QList<Row> rows = {
        {"acCopyCreate", "Copies", {}},
        {"acCopyRestore", "Copies", {}},
        {"acCopyExport", "Copies", {}},
        {"acCopyImport", "Copies", {}},
        {"acSheduleAdd", "Sheduler", {}},
        {"acSheduleEdit", "Sheduler", {}},
        {"acSheduleDelete", "Sheduler", {}},
        {"acToolsSynchronize", "Tools", {}},
        {"acToolsCopyLocalization", "Tools", {}},
        {"acToolsBackupSettings", "Tools", {}},
        {"acToolsRestoreSettings", "Tools", {}},
        {"acToolsValidateDB", "Tools", {}},
        {"acToolsShowFBLogs", "Tools", {}},
        {"acHelpAbout", "Help", {}},
        {"acToolsServiceSettings", "Tools", {}},
        {"acData", {}, {}},
        {"acJM", {}, {}},
        {"acSYN_B2B_2_ERP", {}, {}},
        {"acSYN_ERP_2_B2B", {}, {}},
        {"acERP_2_B2B", {}, {}},
        {"acB2B_2_ERP", {}, {}},
        {"acSYN_B2B_2_B2B", {}, {}},
        {"acB2B_2_B2B", {}, {}},
        {"acToolsAppClose", "Tools", {}},
        {"acToolsServiceLog", "Tools", {}},
        {"acAddButtonToAppMenu", "AppButton", "Dodaj przycisk do sekcji"},
        {"acDropButtonFromSection", {}, "Usuń przycisk z sekcji"},
        {"acSaveGUISettings", {}, "Zapisz bieżące ustawienia GUI"},
        {"acResetGUISettings", "Application", "Przywróć domyślne ustawienia GUI"},
        {"acBottonMoveToLeft", {}, "Przesuń przycisk w lewo"},
        {"acBottonMoveToRight", {}, "Przesuń przycisk w prawo"},
        {"acDropButtonsFromSection", {}, "Usuń wszystkie przyciski z sekcji"},
        {"acRestoreButtonsToSection", {}, "Przywróć standardowe przyciski sekcji"},
        {"acAddButtonToUserPanel", {}, "Dodaj przycisk do panela użytkownika"},
        {"acHotKey", "hot_key", "Określ klawisz skrótu dla przycisku"},
        {"acDeleteUserHotKey", "hot_key", "Usuń wszystkie \"prywatne\" skróty klawiszowe"},
        {"acDeleteSectionFromTabPager", {}, "Ukryj sekcje menu Aplikacji"},
        {"acAddSectionToTabPager", {}, "Dodaj sekcję do menu Aplikacji"},
        {"acMoveSectionToLeft", {}, "Przesuń sekcję w lewo"},
        {"acMoveSectionToRight", {}, "Przesuń sekcję w prawo"},
        {"acHotKeyReset", "hot_key", "Usuń klawisz skrótu dla przycisku"},
        {"acButtonImageRefresh", {}, "Odśwież widok przycisku"},
        {"acAddButtonFromExpToPriv", {}, "Dodaj przycisk do panela użytkownika"},
        {"acSaveGUISettingsAsModel", "Application", "Zapisz bieżące GUI jako schemat "},
        {"acImportGUISettingsAsModel", "Application", "Import ustawień GUI ze schematu"},
        {"acDeleteGUISettingsAsModel", "Application", "Usuń schemat ustawień GUI"},
        {"acUserGUIConfig", {}, {}},
    };
    // The row count must equal both lists together, so an action added without a row here makes
    // this fail.
    ASSERT_EQ(rows.size(), TAcForm::Actions(form.AppActionList).size() + TAcForm::Actions(form.GUIActionList).size());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QAction* a = form.Action(QString::fromLatin1(r.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->objectName(), QString::fromLatin1(r.name)); // the exact spelling
        EXPECT_EQ(a->property("Category").toString(), r.category);
        // An empty expected caption means the action's text is its object name.
        EXPECT_EQ(a->text(), r.caption.isEmpty() ? QString::fromLatin1(r.name) : r.caption);
    }
}

TEST_F(DispatchTest, ResetAsksFirst)
{
    // The same question is asked twice; IsExecute follows the scripted answer, false for 7 and
    // true for 6.
    dialogs.answers = {7};
    EXPECT_FALSE(IsExecute());
    dialogs.answers = {6};
    EXPECT_TRUE(IsExecute());
    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(dialogs.calls[0].Text, "Funkcja spowoduje powrót wyglądu GUI do ustawień początkowych, łącznie z "
                                     "usunięciem przycisków z panela użytkownika.\r\nCzy na pewno kontynuować ? ");
    EXPECT_EQ(dialogs.calls[0].Kind, "P");
    EXPECT_EQ(dialogs.calls[0].Buttons, 6);
}

// ---------------------------------------------------------------------------------------------
// Runs

class RunTest : public ConsoleTest {
protected:
    QString program;
    QString argsLog;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        // A script in the test's temporary directory that stands in as the synchronisation
        // program.
        program = dir.file("Velmisync");
        argsLog = dir.file("args.log");
        reset();
    }
    // every option a run checks set, the program a recorder of its arguments, no run yet
    void reset()
    {
        // The log is removed first so runs() sees only runs made after this reset.
        QFile::remove(argsLog);
        // The recorder appends its arguments as one line per run and exits 0.
        fakeProgram("echo \"$@\" >> '" + argsLog + "'\nexit 0\n");
        SetSynchronisationProgram(program);
        AppSettings().SetServiceLogFolder(dir.path());
        // Every connection option is given a non-empty value, with languages PL and BB_FULL 5, so
        // each check passes unless a case clears one.
        for (const char* key :
             {"B2B2ERP_B2B_HOST", "B2B2ERP_B2B_USER",  "B2B2ERP_B2B_PASS", "B2B2ERP_HOST_ERP", "B2B2ERP_ERP_DB",
              "B2B2ERP_ERP_USER", "B2B2ERP_ERP_PASS",  "ERP2B2B_B2B_HOST", "ERP2B2B_B2B_DB",   "ERP2B2B_B2B_USER",
              "ERP2B2B_B2B_PASS", "ERP2B2B_ERP_HOST",  "ERP2B2B_ERP_DB",   "ERP2B2B_ERP_USER", "ERP2B2B_ERP_PASS",
              "B2B2B2B_SRC_HOST", "B2B2B2B_SRC_DB",    "B2B2B2B_SRC_USER", "B2B2B2B_SRC_PASS", "B2B2B2B_DEST_HOST",
              "B2B2B2B_DEST_DB",  "B2B2B2B_DEST_USER", "B2B2B2B_DEST_PASS"})
            SaveSynServiceSettings(QString::fromLatin1(key), QStringLiteral("x"));
        SaveSynServiceSettings("LANGUAGES", "PL");
        SaveSynServiceSettings("BB_FULL", "5");
    }
    void TearDown() override
    {
        // The program path is cleared so no later test starts this script.
        SetSynchronisationProgram({});
        ConsoleTest::TearDown();
    }
    void fakeProgram(const QString& Body, bool Executable = true, const QString& Shell = QStringLiteral("/bin/sh"))
    {
        testsupport::writeFile(program, ("#!" + Shell + "\n" + Body).toUtf8());
        // Without the execute bit the file exists but cannot be started.
        QFile::setPermissions(program, Executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  : QFile::ReadOwner | QFile::WriteOwner);
    }
    QStringList runs() const
    {
        QFile f(argsLog);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // One line per run with empty lines dropped; no log file means no run happened.
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    static int progressWindows()
    {
        int n = 0;
        // Progress forms are counted among the top-level widgets, since a run shows its own window
        // there.
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<TsynProgressForm*>(w) != nullptr;
        return n;
    }
};

TEST_F(RunTest, ChecksDecideWhetherAndHowTheProgramStarts)
{
    const QString noLanguages = "Nie wskazano wersji jezykowych do pobrania, wróć do \"Reguły synchronizacji\" i "
                                "wskaż, co ma zostać pobrane";
    const QString noMode = "Nie wskazano sposobu synchronizacji danych w modelu B2B-B2B, wróć do \"Reguły "
                           "synchronizacji\" i wskaż sposób synchronizacji";
    struct Case {
        QString name;
        TSynRun run;
        QList<QPair<QString, QString>> options;
        QStringList runs;
        QString message, kind;
    };
    // Each model passes one argument: 0 for B2B-2-ERP, 2 for ERP-2-B2B and the BB_FULL value, here
    // 5, for B2B-2-B2B; a failed check shows one message and starts nothing.
    const QList<Case> cases = {
        {"B2B-2-ERP", TSynRun::B2B2ERP, {}, {"0"}, {}, {}},
        {"ERP-2-B2B", TSynRun::ERP2B2B, {}, {"2"}, {}, {}},
        {"B2B-2-B2B mode 5", TSynRun::B2B2B2B, {}, {"5"}, {}, {}},
        // no language: stops before any connection check
        {"no languages", TSynRun::B2B2ERP, {{"LANGUAGES", "  "}, {"B2B2ERP_B2B_HOST", ""}}, {}, noLanguages, "W"},
        {"no mode", TSynRun::B2B2B2B, {{"BB_FULL", ""}, {"B2B2B2B_SRC_HOST", ""}}, {}, noMode, "W"},
        {"mode of another model", TSynRun::B2B2B2B, {{"BB_FULL", "1"}}, {}, noMode, "W"},
        {"no REST host",
         TSynRun::B2B2ERP,
         {{"B2B2ERP_B2B_HOST", ""}},
         {},
         "Brak adresu url hosta REST / B2B usługi synchronizacji danych !",
         "I"},
        {"no ERP database",
         TSynRun::ERP2B2B,
         {{"ERP2B2B_ERP_DB", ""}},
         {},
         "Brak danych położenia pliku bazy ERP do synchronizacji danych !",
         "I"},
        {"no target password",
         TSynRun::B2B2B2B,
         {{"B2B2B2B_DEST_PASS", ""}},
         {},
         "Nie określono hasła użytkownika do zalogowania dopliku bazy danych ERP ! ",
         "I"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Each case starts from all options set, an empty log and no dialog calls.
        reset();
        dialogs.calls.clear();
        for (const auto& [key, value] : c.options)
            SaveSynServiceSettings(key, value);
        RunSynchronisation(c.run);
        EXPECT_EQ(runs(), c.runs);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.calls.isEmpty());
        } else {
            ASSERT_EQ(dialogs.calls.size(), 1);
            EXPECT_EQ(dialogs.calls[0].Text, c.message);
            EXPECT_EQ(dialogs.calls[0].Kind, c.kind);
            // Every check message is shown with one button.
            EXPECT_EQ(dialogs.calls[0].Buttons, 1);
        }
        // No progress window is left behind, whether the program started or a check stopped it.
        EXPECT_EQ(progressWindows(), 0);
    }
}

TEST_F(RunTest, AMissingProgramIsAnnouncedAndAFailingStartFreesTheProgressWindow)
{
    QFile::remove(program);
    RunSynchronisation(TSynRun::ERP2B2B);
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Text, "Nie można zlokalizować wskazanego pliku : " + program + " ! ");
    EXPECT_EQ(dialogs.calls[0].Kind, "I");

    dialogs.calls.clear();
    fakeProgram("exit 0\n", false); // there, but cannot be started
    // ExecAndWait returns 0xFFFFFFFF when the program cannot be started, both without the execute
    // bit and when the file does not exist.
    EXPECT_EQ(ExecAndWait(program, {"2"}, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ExecAndWait(dir.file("brak"), {}, 0), 0xFFFFFFFFu);
    // With the file present but not startable, the run shows no message and ends without a
    // progress window or the running flag.
    RunSynchronisation(TSynRun::ERP2B2B);
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_EQ(progressWindows(), 0);
    EXPECT_FALSE(SynchronisationRunning());
}

TEST_F(RunTest, TheConsoleStaysResponsiveWhileTheProgramRuns)
{
    // the program waits for a line the console's timer sends it
    const QString fifo = dir.file("fifo");
    // The FIFO keeps the program blocked until the console writes to it.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // The program opens the FIFO read-write so its own open does not block, waits up to 60 seconds
    // for a line, logs it with its arguments and exits 7.
    fakeProgram("exec 3<>'" + fifo + "'\nread -t 60 line <&3 || exit 9\necho \"$line $@\" >> '" + argsLog +
                    "'\nexit 7\n",
                true, "/bin/bash");
    int shownDuringRun = 0;
    QObject scope; // a call still pending at the end goes with the variables it uses
    // This fires only if events are processed during RunSynchronisation, so its effects prove the
    // console keeps running while it waits.
    QTimer::singleShot(0, &scope, [&] {
        shownDuringRun = progressWindows();
        EXPECT_TRUE(SynchronisationRunning());
        // meanwhile no second run starts: a quick program that would record its start
        const QString second = dir.file("second");
        testsupport::writeFile(second, ("#!/bin/sh\necho \"second $@\" >> '" + argsLog + "'\n").toUtf8(), 0700);
        SetSynchronisationProgram(second);
        // Nothing starts while the first run is going, so the log must not gain a second line.
        RunSynchronisation(TSynRun::B2B2B2B);
        const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // Writing the line releases the program's read, letting the first run finish.
        EXPECT_EQ(::write(fd, "tick\n", 5), 5);
        ::close(fd);
    });
    RunSynchronisation(TSynRun::ERP2B2B);
    // tick 2 is the line read from the FIFO followed by the ERP-2-B2B argument, and no line from
    // the second program.
    EXPECT_EQ(runs(), QStringList{"tick 2"});
    // One progress window was open during the run and none remain after it.
    EXPECT_EQ(shownDuringRun, 1);
    EXPECT_EQ(progressWindows(), 0);
    EXPECT_FALSE(SynchronisationRunning());

    fakeProgram("exit 7\n");
    // ExecAndWait returns the program's exit code, here 7.
    EXPECT_EQ(ExecAndWait(program, {}, 0), 7u);
}

} // namespace
