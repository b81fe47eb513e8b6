// The console after the server ended its connection to the user database (a restart, an
// administrator, an idle cut): the user's next action opens it again and reads what is shown
// anew; a server that cannot be reached is said once, with its reason, and old rows are not
// shown as the schedule's present state.
#include "common/MiscTools.h"
#include "console/core/service/uServiceStatus.h"
#include "console/support/FormBarFixture.h"
#include "console/support/MainWindowFixture.h"
#include "console/ui/bars/PlainFormBar.h"
#include "console/ui/main/frmMain.h"
#include "console/ui/menu/AppActionForm.h"
#include "console/ui/menu/UserGUISettnigs.h"
#include "console/ui/schedule/frmAddEditTask.h"
#include "console/ui/service/frmServiceSettings.h"
#include "console/ui/widgets/ImageListBox.h"
#include "support/Files.h"
#include "support/TcpProxy.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

namespace {

class UsersConnectionLossTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // the service runs here: tasks may be added and edited
        testsupport::runSql(users, "insert into SYN_SETTINGS (SERVER_NAME) values (:N)",
                            {{"N", "SERVICE:" + GetComputerNetName()}});
    }
    int addTask(const QString& Start)
    {
        return testsupport::runSql(users,
                                   "insert into SYN_HARMONOGRAM (CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, STATUS, TYP, "
                                   "TWORCA) values (:START, 0, 1, 10, 1, 'EWA') returning KLUCZ",
                                   {{"START", Start}})
            .at(0)
            .at(0)
            .toInt();
    }
    // what an administrator does: every other connection to the user database ended by the server
    void endConsoleConnections()
    {
        testsupport::runSql(users, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                                   "MON$SYSTEM_FLAG = 0");
    }
    // the keys the schedule grid shows, and those of the database in the grid's order
    static QList<int> gridKeys(TMainForm& Form)
    {
        QList<int> keys;
        const QAbstractItemModel* m = Form.ShedulerList->model();
        for (int r = 0; r < m->rowCount(); ++r)
            keys << m->data(m->index(r, 4)).toInt();
        return keys;
    }
    QList<int> storedKeys()
    {
        QList<int> keys;
        for (const QVariantList& r : testsupport::runSql(
                 users, "select KLUCZ from SYN_HARMONOGRAM where STATUS >= 0 order by CZAS_ROZPOCZECIA"))
            keys << r.at(0).toInt();
        return keys;
    }
    QString startOf(int Key)
    {
        return testsupport::runSql(users,
                                   "select cast(CZAS_ROZPOCZECIA as varchar(24)) from SYN_HARMONOGRAM "
                                   "where KLUCZ = :K",
                                   {{"K", Key}})
            .at(0)
            .at(0)
            .toString();
    }
    static QStringList editorBar(QDialog& D)
    {
        return barCaptions(qobject_cast<ImageListBox*>(dynamic_cast<TAddEditTaskForm&>(D).FormBTN));
    }
    QStringList messages() const
    {
        QStringList texts;
        for (const auto& call : dialogs.calls)
            texts << call.Text;
        return texts;
    }
};

TEST_F(UsersConnectionLossTest, TheNextActionOpensTheConnectionAgainAndReadsWhatItShows)
{
    const int first = addTask("2030-01-01 08:00");
    auto form = Start();
    CheckServiceStatus();
    form->RunNamedAction("PAGE_SHEDULER");
    ASSERT_EQ(gridKeys(*form), QList<int>{first});

    // the grid read again after the server ended the connection: the rows of now
    const int second = addTask("2030-01-02 08:00");
    endConsoleConnections();
    form->RunNamedAction("PAGE_SHEDULER");
    EXPECT_EQ(gridKeys(*form), (QList<int>{first, second}));
    EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();

    // an editor opened, or saved, after the connection was ended: its bar, and a save that
    // reaches the database
    struct Case {
        const char* name;
        QString command;
        bool whileOpen; // ended while the editor is open, else just before it opens
    };
    const Case cases[] = {
        {"edit, ended before", "EDIT_TASK", false},
        {"edit, ended while open", "EDIT_TASK", true},
        {"add, ended before", "ADD_TASK", false},
        {"add, ended while open", "ADD_TASK", true},
    };
    int minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++minute;
        form->ShedulerList->setCurrentIndex(form->ShedulerList->model()->index(0, 1));
        const int edited = gridKeys(*form).value(0);
        const QList<int> before = storedKeys();
        if (!c.whileOpen)
            endConsoleConnections();
        QStringList bar;
        bool closed = false;
        SetModalScript([&](QDialog& d) {
            bar = editorBar(d);
            if (c.whileOpen)
                endConsoleConnections();
            auto& editor = dynamic_cast<TAddEditTaskForm&>(d);
            editor.dtpTime->setTime(QTime(6, minute));
            editor.syncData->SetOn(true);
            clickBarItem(&d, "Zapisz");
            closed = !d.isVisible();
        });
        form->RunNamedAction(c.command);
        EXPECT_EQ(bar, (QStringList{"Zapisz", "Porzuć"}));
        EXPECT_TRUE(closed);
        EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
        const QList<int> after = storedKeys();
        const QString start = QStringLiteral("06:%1:00").arg(minute, 2, 10, QLatin1Char('0'));
        if (c.command == "EDIT_TASK") {
            EXPECT_EQ(after, before);
            EXPECT_TRUE(startOf(edited).contains(start)) << startOf(edited).toStdString();
        } else {
            ASSERT_EQ(after.size(), before.size() + 1);
            const int added = *std::max_element(after.begin(), after.end());
            EXPECT_TRUE(startOf(added).contains(start)) << startOf(added).toStdString();
        }
        EXPECT_EQ(gridKeys(*form), after);
    }

    // a delete after the connection was ended: asked, and done
    const QList<int> before = storedKeys();
    form->ShedulerList->setCurrentIndex(form->ShedulerList->model()->index(0, 1));
    endConsoleConnections();
    dialogs.answers = {6};
    form->RunNamedAction("DELETE_TASK");
    EXPECT_EQ(messages(), QStringList{"Czy na pewno chcesz usunąć wskazany element ?"});
    EXPECT_EQ(storedKeys(), before.mid(1));
    EXPECT_EQ(gridKeys(*form), before.mid(1));
    dialogs.calls.clear();

    // a window whose bars mend the connection as it opens: the grid is read again after it
    addTask("2030-01-03 08:00");
    endConsoleConnections();
    {
        TAddEditTaskForm editor;
        EXPECT_EQ(barCaptions(qobject_cast<ImageListBox*>(editor.FormBTN)), (QStringList{"Zapisz", "Porzuć"}));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(gridKeys(*form), storedKeys());
    EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
}

// The interface settings dialog reads the user's look as it opens and writes it on Zapisz: both
// after the server ended the connection, and the save reaches the database.
TEST_F(UsersConnectionLossTest, TheInterfaceSettingsDialogReadsAndSavesAfterTheConnectionWasEnded)
{
    testsupport::runSql(users, "insert into SYN_GUI_UZYTKOWNIK (UZYTKOWNIK, APP_MENU_HEADER_HEIGTH) values (1, 21)");
    auto form = Start();
    const auto storedHeight = [&] {
        return testsupport::runSql(users, "select APP_MENU_HEADER_HEIGTH from SYN_GUI_UZYTKOWNIK where UZYTKOWNIK = 1")
            .value(0)
            .value(0);
    };
    struct Case {
        const char* name;
        bool whileOpen; // ended while the dialog is open, else just before it opens
    };
    for (const Case c : {Case{"ended before", false}, Case{"ended while open", true}}) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        const int before = storedHeight().toInt();
        ASSERT_GT(before, 0);
        if (!c.whileOpen)
            endConsoleConnections();
        int shown = -1;
        bool closed = false;
        SetModalScript([&](QDialog& d) {
            auto* f = dynamic_cast<TUserGUISettnigsForm*>(&d);
            if (!f)
                return;
            auto* height = f->findChild<QSpinBox*>("APP_MENU_HEADER_HEIGTH");
            ASSERT_NE(height, nullptr);
            shown = height->value();
            if (c.whileOpen)
                endConsoleConnections();
            QTest::keyClick(height, Qt::Key_Up);
            QTest::mouseClick(f->btnSave, Qt::LeftButton);
            closed = !f->isVisible();
        });
        acForm->Action("acUserGUIConfig")->trigger();
        SetModalScript([](QDialog&) {});
        EXPECT_EQ(shown, before); // the stored look, read over the connection opened again
        EXPECT_TRUE(closed);
        EXPECT_EQ(storedHeight().toInt(), before + 2);
        EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
    }
}

// The service dialog reads the service's status as it opens: after the server ended the
// connection it opens as before, on the status of the database.
TEST_F(UsersConnectionLossTest, TheServiceDialogOpensAfterTheConnectionWasEnded)
{
    auto form = Start();
    endConsoleConnections();
    QStringList operations;
    SetModalScript([&](QDialog& d) {
        auto* f = dynamic_cast<TServiceSettings*>(&d);
        if (!f)
            return;
        for (int i = 0; i < f->cbOperationType->count(); ++i)
            operations << f->cbOperationType->itemText(i);
        d.reject();
    });
    acForm->Action("acToolsServiceSettings")->trigger();
    SetModalScript([](QDialog&) {});
    // the service row of this computer: the change of its settings is offered first
    ASSERT_FALSE(operations.isEmpty());
    EXPECT_EQ(operations[0], "Zmiana ustawień usługi DurazovaSynSrv w harmonogramie zadań");
    EXPECT_EQ(ServiceStatus(), 5);
    EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
}

TEST_F(UsersConnectionLossTest, AServerThatCannotBeReachedIsSaidOnceWithItsReason)
{
    // the console reaches the server through a relay that the test cuts and makes refuse
    testsupport::TcpProxy relay;
    const QString file = dir.file("settings.xml");
    const QString host = relay.host().chopped(1);
    testsupport::writeFile(
        file, testsupport::readFile(file).replace("HostName=\"localhost\"", ("HostName=\"" + host + "\"").toUtf8()));
    SetAppSettingsFile(file);
    const int first = addTask("2030-01-01 08:00");
    auto form = Start();
    CheckServiceStatus();
    form->RunNamedAction("PAGE_SHEDULER");
    ASSERT_EQ(gridKeys(*form), QList<int>{first});

    relay.setRefusing(true);
    relay.cut();
    form->RunNamedAction("PAGE_SHEDULER");
    ASSERT_EQ(dialogs.calls.size(), 1);
    const QString said = dialogs.calls[0].Text;
    const QString opening = "Utracono połączenie z bazą danych " + host + ":" + server.path() +
                            "/USERS.GDB i nie udało się go przywrócić.\r\nPrzyczyna : ";
    EXPECT_TRUE(said.startsWith(opening)) << said.toStdString();
    // the server's reason follows
    EXPECT_GT(said.size(), opening.size() + 10) << said.toStdString();
    EXPECT_EQ(dialogs.calls[0].Kind, "L");
    EXPECT_EQ(dialogs.calls[0].Buttons, 1);
    EXPECT_EQ(gridKeys(*form), QList<int>{}); // no rows of before shown as the schedule
    // the same action again before control returns to the event loop: nothing more is said
    form->RunNamedAction("PAGE_SHEDULER");
    EXPECT_EQ(dialogs.calls.size(), 1);

    // an editor opened now: said once, and its bar all the same
    QCoreApplication::processEvents();
    dialogs.calls.clear();
    QStringList bar;
    QStringList saidAtOpen;
    SetModalScript([&](QDialog& d) {
        bar = editorBar(d);
        saidAtOpen = messages();
        clickBarItem(&d, "Porzuć");
    });
    form->RunNamedAction("ADD_TASK");
    EXPECT_EQ(bar, (QStringList{"Zapisz", "Porzuć"}));
    ASSERT_EQ(saidAtOpen.size(), 1);
    EXPECT_TRUE(saidAtOpen[0].startsWith(opening)) << saidAtOpen[0].toStdString();
    EXPECT_EQ(gridKeys(*form), QList<int>{});

    // the server back: the next action shows the rows of now without a word
    relay.setRefusing(false);
    const int second = addTask("2030-01-02 08:00");
    QCoreApplication::processEvents();
    dialogs.calls.clear();
    form->RunNamedAction("PAGE_SHEDULER");
    EXPECT_EQ(gridKeys(*form), (QList<int>{first, second}));
    EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
}

} // namespace
