/*
 * Tests the editor dialog for scheduler tasks over a test user database. They cover adding a task,
 * editing one by key, the cycle controls and the dialog's keys and fields. They also cover the
 * refusals: no scheduler host, no model chosen, a failed write, and a task another console deleted
 * while it was open. Most tests open the dialog through AddNewTask or EditTask and drive it from a
 * script that SetModalScript runs while the dialog is modal. Message boxes are recorded in
 * dialogs.calls and answered from dialogs.answers. Results are read straight from SYN_HARMONOGRAM
 * and SYN_HARMONOGRAM_POZYCJE through tasks() and positions().
 */
#include "common/Clock.h"
#include "common/MiscTools.h"
#include "console/core/service/uServiceStatus.h"
#include "console/support/ConsoleFixture.h"
#include "console/support/FormBarFixture.h"
#include "console/ui/bars/PlainFormBar.h"
#include "console/ui/dialogs/ModalDialogs.h"
#include "console/ui/schedule/frmAddEditTask.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <functional>
#include <optional>

namespace {

// Builds a local date-time; the hour, minute and second default to midnight.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

TAddEditTaskForm& editor(QDialog& d)
{
    // A reference dynamic_cast throws std::bad_cast if some other dialog is the one opened, so a
    // wrong dialog fails the test instead of being driven.
    return dynamic_cast<TAddEditTaskForm&>(d);
}

} // namespace

// The editor over a user database, at 10 May 2024 10:00, for the user JAN.KOWALSKI; this
// computer runs the scheduler service unless a test says otherwise.
class AddEditTaskTest : public DataModuleTest {
protected:
    // The moment the clock returns; saves must stamp CZAS_ZMIANY with it, and a new editor starts
    // at its date and time.
    QDateTime now = at(2024, 5, 10, 10);

    void SetUp() override
    {
        DataModuleTest::SetUp();
        // Capturing this makes the clock follow any later change a test makes to now.
        SetNowFunction([this] { return now; });
        AppSettings().SetUserName("JAN.KOWALSKI");
        // By default the host row names this computer with the SERVICE: prefix; setHostRow lets a
        // test choose another row or none.
        setHostRow("SERVICE:" + GetComputerNetName());
    }
    void TearDown() override
    {
        SetModalScript({});
        SetNowFunction({});
        DataModuleTest::TearDown();
    }
    void setHostRow(const std::optional<QString>& row)
    {
        // Clearing and then inserting leaves at most one settings row, and CheckServiceStatus is
        // run after each change, before any editor is opened.
        exec("delete from SYN_SETTINGS");
        if (row)
            testsupport::runSql(users, "insert into SYN_SETTINGS (SERVER_NAME) values (:N)", {{"N", *row}});
        CheckServiceStatus();
    }
    int addTask(const QDateTime& start, const QVariant& cykl, const QVariant& count, int status, int typ)
    {
        // The creator INNY and an old CZAS_ZMIANY make every save visible: a saved row must show
        // the current user and now. The returning clause gives the new key as the first column of
        // the first row.
        return testsupport::runSql(
                   users,
                   "insert into SYN_HARMONOGRAM (CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, STATUS, "
                   "TYP, CZAS_ZMIANY) values (:S, :C, :N, 'INNY', :ST, :T, '2020-01-01') returning KLUCZ",
                   {{"S", start}, {"C", cykl}, {"N", count}, {"ST", status}, {"T", typ}})
            .at(0)
            .at(0)
            .toInt();
    }
    // KLUCZ, CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, STATUS, TYP, CZAS_ZMIANY of every task
    QList<QVariantList> tasks()
    {
        // Ordered by key, so rows come in the order they were inserted.
        QList<QVariantList> out = rows("select KLUCZ, CZAS_ROZPOCZECIA, CYKL, CZESTOTLIWOSC, TWORCA, STATUS, TYP, "
                                       "CZAS_ZMIANY from SYN_HARMONOGRAM order by KLUCZ");
        for (QVariantList& r : out)
            for (QVariant& v : r)
                if (v.typeId() == qMetaTypeId<db::Timestamp>())
                    v = v.value<db::Timestamp>().toDateTime();
        return out;
    }
    // (ZADANIE, PODATNIK) of every tax-payer row
    QList<QPair<int, int>> positions()
    {
        QList<QPair<int, int>> out;
        for (const QVariantList& r : rows("select ZADANIE, PODATNIK from SYN_HARMONOGRAM_POZYCJE order by KLUCZ"))
            out << qMakePair(r.at(0).toInt(), r.at(1).toInt());
        return out;
    }
};

TEST_F(AddEditTaskTest, NewTaskRowsAsTheFormSetsThem)
{
    struct Case {
        const char* name;
        bool cycle;
        int unit;
        int count;
        bool data, pdf, b2b, compressed;
        QVariant cykl, czestotliwosc;
        int status, typ;
    };
    // The cases show how TYP and STATUS are formed: data adds 1, PDF 2 and B2B 4 (data with B2B
    // gives 5, all three 7), and STATUS is 11 with the compressed flag, 10 without. A one-off task
    // stores null CYKL and CZESTOTLIWOSC.
    const Case cases[] = {
        {"daily every 2, B2B-2-ERP and B2B-2-B2B", true, 0, 2, true, false, true, false, 0, 2, 10, 5},
        {"one-off", false, 0, 2, false, true, false, false, QVariant(), QVariant(), 10, 2},
        {"monthly, ERP-2-B2B", true, 2, 3, false, true, false, false, 2, 3, 10, 2},
        {"weekly, the hidden flag", true, 1, 52, true, true, true, true, 1, 52, 11, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied so each case finds only its own rows.
        exec("delete from SYN_HARMONOGRAM");
        exec("delete from SYN_HARMONOGRAM_POZYCJE");
        QStringList seen;
        SetModalScript([&](QDialog& d) {
            TAddEditTaskForm& f = editor(d);
            // Taken before any change: the title, the Windows-task combo's text and that the combo
            // is disabled.
            seen << f.windowTitle() << f.cbWindowsTask->currentText() << QString::number(f.cbWindowsTask->isEnabled());
            f.dtpDate->setDate(QDate(2019, 3, 15));
            // Seconds are set, but the saved row holds 08:30:00; the seconds are dropped.
            f.dtpTime->setTime(QTime(8, 30, 45));
            f.chkCycle->setChecked(c.cycle);
            f.cbCycle->setCurrentIndex(c.unit);
            f.txtRepeat->setValue(c.count);
            f.syncData->SetOn(c.data);
            f.syncPDF->SetOn(c.pdf);
            f.syncB2B->SetOn(c.b2b);
            f.cbCompressed->setChecked(c.compressed);
            EXPECT_TRUE(clickBarItem(&f, "Zapisz"));
            // Read after the save: 0 means the save closed the dialog.
            seen << QString::number(f.isVisible());
        });
        AddNewTask();

        EXPECT_EQ(seen,
                  (QStringList{"DODAWANIE ZADANIA HARMONOGRAMU", "Dodane do harmonogramu systemu Windows", "0", "0"}));
        const QList<QVariantList> t = tasks();
        ASSERT_EQ(t.size(), 1);
        EXPECT_EQ(t[0][1].toDateTime(), at(2019, 3, 15, 8, 30));
        EXPECT_EQ(t[0][2], c.cykl);
        EXPECT_EQ(t[0][3], c.czestotliwosc);
        EXPECT_EQ(t[0][4].toString(), "JAN.KOWALSKI");
        EXPECT_EQ(t[0][5].toInt(), c.status);
        EXPECT_EQ(t[0][6].toInt(), c.typ);
        EXPECT_EQ(t[0][7].toDateTime(), now);
        // The new task gets exactly one position row, pairing its key with 1337.
        EXPECT_EQ(positions(), (QList<QPair<int, int>>{{t[0][0].toInt(), 1337}}));
        EXPECT_TRUE(dialogs.calls.isEmpty());
    }
}

TEST_F(AddEditTaskTest, AddingNeedsAHostOrAService)
{
    const QString me = GetComputerNetName();
    struct Case {
        std::optional<QString> row;
        bool opens;
    };
    // Refused only with no row or an empty name; any named host, this computer's or another, with
    // or without the SERVICE: prefix, lets the editor open.
    const Case cases[] = {
        {std::nullopt, false}, // 1: no row
        {QString(""), false},  // 2: no host named
        {me, true},            // 3
        {me + "X", true},      // 4
        {"SERVICE:" + me, true},
        {"SERVICE:" + me + "X", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.value_or("(none)").toStdString());
        setHostRow(c.row);
        // Cleared for each case, so the count and the text below concern this case's attempt only.
        dialogs.calls.clear();
        int opened = 0;
        // The script only counts, so an opened dialog is left open.
        SetModalScript([&](QDialog&) { ++opened; });
        AddNewTask();
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_TRUE(dialogs.calls.isEmpty());
        } else {
            ASSERT_EQ(dialogs.calls.size(), 1);
            // The refusal is a single message of kind "I" with button set 1, and no dialog opens.
            EXPECT_EQ(dialogs.calls[0].Text, "Dodanie zadania nie jest możliwe !\r\n"
                                             " Usługa obsługująca harmonogram zadań nie jest zdefiniowana.");
            EXPECT_EQ(dialogs.calls[0].Kind, "I");
            EXPECT_EQ(dialogs.calls[0].Buttons, 1);
        }
        // a dialog left open is cancelled: nothing written
        EXPECT_TRUE(tasks().isEmpty());
    }
}

TEST_F(AddEditTaskTest, CycleUnitSetsTheCountsRangeAndItsWord)
{
    TAddEditTaskForm f;
    // A new editor starts at the clock's date and time with a daily cycle that is switched on, and
    // the compressed flag is hidden.
    EXPECT_EQ(f.dtpDate->date(), now.date());
    EXPECT_EQ(f.dtpTime->time(), now.time());
    EXPECT_EQ(f.cbCycle->currentText(), "Dzienny");
    EXPECT_TRUE(f.chkCycle->isChecked());
    EXPECT_TRUE(f.cbCompressed->isHidden());

    f.txtRepeat->setValue(20);
    // Switching to monthly resets the count from 20 to 1 and caps it at 12; a later 20 is clamped
    // to 12.
    f.cbCycle->setCurrentIndex(2);
    EXPECT_EQ(f.txtRepeat->value(), 1);
    EXPECT_EQ(f.txtRepeat->maximum(), 12);
    EXPECT_EQ(f.lblCycleCaption->text(), "mies.");
    f.txtRepeat->setValue(20);
    EXPECT_EQ(f.txtRepeat->value(), 12);

    struct Case {
        int unit, count, maximum;
        const char* word;
    };
    // Ranges are 365 for daily, 52 for weekly and 12 for monthly. The word depends on unit and
    // count (daily 1 gives "dzień", daily 2 "dni"), and GetCaption returns the same word as the
    // label.
    const Case cases[] = {
        {0, 1, 365, "dzień"}, {0, 2, 365, "dni"}, {1, 1, 52, "tydz."}, {1, 3, 52, "tyg."}, {2, 1, 12, "mies."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " x " << c.count);
        f.cbCycle->setCurrentIndex(c.unit);
        f.txtRepeat->setValue(c.count);
        EXPECT_EQ(f.txtRepeat->maximum(), c.maximum);
        EXPECT_EQ(f.lblCycleCaption->text(), QString::fromUtf8(c.word));
        EXPECT_EQ(f.GetCaption(), QString::fromUtf8(c.word));
    }

    // the count moves only by its arrows
    f.show();
    f.txtRepeat->setValue(1);
    QTest::keyClicks(f.txtRepeat, "7");
    EXPECT_EQ(f.txtRepeat->value(), 1);
    QTest::keyClick(f.txtRepeat, Qt::Key_Up);
    EXPECT_EQ(f.txtRepeat->value(), 2);
}

TEST_F(AddEditTaskTest, EditLoadsTheRowAndSavesItUnderItsKey)
{
    struct Case {
        const char* name;
        QVariant cykl, count;
        int status, typ;
        bool compressed, data, pdf, b2b;
        int savedStatus;
    };
    // On loading, status 12 and 2 switch compressed on, 11 and 0 leave it off, and the save writes
    // 11 or 10 from that flag. TYP 6 loads PDF and B2B, 1 data, 4 B2B and 2 PDF.
    const Case cases[] = {
        // 11 mod 10 is 1, not above 1
        {"status 11, type 6", 1, 3, 11, 6, false, false, true, true, 10},
        {"status 12, type 1", 0, 2, 12, 1, true, true, false, false, 11},
        {"status 2, one-off", QVariant(), QVariant(), 2, 4, true, false, false, true, 11},
        {"status 0, type 2", 2, 12, 0, 2, false, false, true, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("delete from SYN_HARMONOGRAM");
        exec("delete from SYN_HARMONOGRAM_POZYCJE");
        const int key = addTask(at(2019, 1, 7, 6, 15), c.cykl, c.count, c.status, c.typ);
        // A second task shows that the edit leaves other rows alone.
        const int other = addTask(at(2019, 1, 8, 6, 15), 0, 1, 10, 1);
        dm->GetAllTask();
        // The list cursor is put on the other task first, so finding it on the edited key
        // afterwards proves the edit moved it.
        ASSERT_TRUE(dm->IBDSScheduler.Locate({"KLUCZ"}, {other}));
        QStringList seen;
        SetModalScript([&](QDialog& d) {
            TAddEditTaskForm& f = editor(d);
            seen << f.windowTitle() << f.dtpDate->date().toString(Qt::ISODate) << f.dtpTime->time().toString("HH:mm")
                 << QString::number(f.chkCycle->isChecked()) << QString::number(f.FStatusLoad);
            if (f.chkCycle->isChecked())
                seen << f.cbCycle->currentText() << f.txtRepeat->text() << f.lblCycleCaption->text();
            seen << QString::number(f.cbCompressed->isChecked()) << f.syncData->text() << f.syncPDF->text()
                 << f.syncB2B->text() << QString::number(f.cbWindowsTask->isEnabled());
            RunFormAction(&f, "acFORM_POST");
        });
        // EditTask returns 1 when the dialog saved.
        EXPECT_EQ(EditTask(key), 1);

        const auto yesNo = [](bool on) { return on ? QString("TAK") : QString("NIE"); };
        QStringList expected{"EDYCJA ZADANIA HARMONOGRAMU", "2019-01-07", "06:15", QString::number(!c.cykl.isNull()),
                             QString::number(c.status)};
        if (!c.cykl.isNull())
            expected << QStringList{"Dzienny", "Tygodniowy", "Miesięczny"}.at(c.cykl.toInt()) << c.count.toString()
                     << GetCycleCaption(c.cykl.toInt(), c.count.toInt());
        expected << QString::number(c.compressed) << yesNo(c.data) << yesNo(c.pdf) << yesNo(c.b2b) << "0";
        EXPECT_EQ(seen, expected);

        const QList<QVariantList> t = tasks();
        ASSERT_EQ(t.size(), 2);
        EXPECT_EQ(t[0][0].toInt(), key);
        EXPECT_EQ(t[0][1].toDateTime(), at(2019, 1, 7, 6, 15));
        EXPECT_EQ(t[0][2], c.cykl);
        EXPECT_EQ(t[0][3], c.count);
        // The creator column takes the current user in place of INNY.
        EXPECT_EQ(t[0][4].toString(), "JAN.KOWALSKI");
        EXPECT_EQ(t[0][5].toInt(), c.savedStatus);
        EXPECT_EQ(t[0][6].toInt(), c.typ);
        EXPECT_EQ(t[0][7].toDateTime(), now);
        EXPECT_EQ(t[1][7].toDateTime(), at(2020, 1, 1)); // the other task untouched
        EXPECT_EQ(positions(), (QList<QPair<int, int>>{{key, 1337}}));
        EXPECT_EQ(dm->IBDSScheduler.FieldByName("KLUCZ").toInt(), key);
    }
}

TEST_F(AddEditTaskTest, EditsKeepOnePairAndAddNoTask)
{
    // 12:00 today, shown under the today filter; moved to 07:00 it is no longer today's
    const int key = addTask(at(2024, 5, 1, 12), 0, 1, 10, 1);
    exec(QStringLiteral("insert into SYN_HARMONOGRAM_POZYCJE (ZADANIE, PODATNIK) values (%1, 7)").arg(key));
    dm->GetTodayTasks();
    // The today filter must list this task for the first edit to start from it.
    ASSERT_EQ(dm->IBDSScheduler.RecordCount(), 1);
    SetModalScript([](QDialog& d) {
        editor(d).dtpTime->setTime(QTime(7, 0));
        RunFormAction(&d, "acFORM_POST");
    });
    EXPECT_EQ(EditTask(key), 1);
    // a second save of the same task under the filter it is no longer in: all tasks shown
    dm->GetAllTask();
    SetModalScript([](QDialog& d) { RunFormAction(&d, "acFORM_POST"); });
    EXPECT_EQ(EditTask(key), 1);

    const QList<QVariantList> t = tasks();
    // Two saves still leave one task row under the original key.
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t[0][0].toInt(), key);
    EXPECT_EQ(t[0][1].toDateTime(), at(2024, 5, 1, 7));
    // another tax payer's row is left; the task gains its one (task, 1337) row once
    EXPECT_EQ(positions(), (QList<QPair<int, int>>{{key, 7}, {key, 1337}}));
}

// Another console deletes the task while this one's editor is open: the save asks whether to
// keep the task as a new one; TAK saves it under a key of its own, NIE saves nothing and closes.
TEST_F(AddEditTaskTest, EditOfATaskDeletedMeanwhileAsksBeforeSavingItAnew)
{
    struct Case {
        const char* deletion;
        qint16 answer;
    };
    // A soft delete (STATUS -1) and a real delete, each answered with 6 (TAK) and with 2 (NIE).
    const Case cases[] = {
        {"update SYN_HARMONOGRAM set STATUS = -1 where KLUCZ = %1", 6},
        {"delete from SYN_HARMONOGRAM where KLUCZ = %1", 6},
        {"update SYN_HARMONOGRAM set STATUS = -1 where KLUCZ = %1", 2},
        {"delete from SYN_HARMONOGRAM where KLUCZ = %1", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deletion) + (c.answer == 6 ? " TAK" : " NIE"));
        exec("delete from SYN_HARMONOGRAM");
        exec("delete from SYN_HARMONOGRAM_POZYCJE");
        const int key = addTask(at(2019, 1, 7, 6, 15), 0, 1, 10, 1);
        const int other = addTask(at(2019, 1, 8, 6, 15), 0, 1, 10, 1);
        exec(QStringLiteral("insert into SYN_HARMONOGRAM_POZYCJE (ZADANIE, PODATNIK) values (%1, 1337)").arg(key));
        dialogs.calls.clear();
        dialogs.answers = {c.answer};
        bool closed = false;
        SetModalScript([&](QDialog& d) {
            editor(d).dtpTime->setTime(QTime(9, 30));
            // The deletion and the removal of its position rows happen while the editor is open,
            // before the save.
            exec(QString::fromLatin1(c.deletion).arg(key));
            exec(QStringLiteral("delete from SYN_HARMONOGRAM_POZYCJE where ZADANIE = %1").arg(key));
            RunFormAction(&d, "acFORM_POST");
            closed = !d.isVisible();
        });
        // The result is 1 only when the task is saved anew; in both cases the dialog closes.
        EXPECT_EQ(EditTask(key), c.answer == 6 ? 1 : 0);
        EXPECT_TRUE(closed);
        ASSERT_EQ(dialogs.calls.size(), 1);
        EXPECT_EQ(dialogs.calls[0].Text, "Zadanie zostało w międzyczasie usunięte przez innego użytkownika. Czy "
                                         "zapisać je jako nowe zadanie ?");
        // The question is of kind "P" with button set 6.
        EXPECT_EQ(dialogs.calls[0].Kind, "P");
        EXPECT_EQ(dialogs.calls[0].Buttons, 6);

        QList<int> shown;
        // Collects keys in the list's own order, to check what the list shows after the answer.
        for (int r = 0; r < dm->IBDSScheduler.RecordCount(); ++r)
            shown << dm->IBDSScheduler.Value(r, "KLUCZ").toInt();
        const QList<QVariantList> t = tasks();
        if (c.answer == 6) {
            ASSERT_FALSE(t.isEmpty());
            const int added = t.last()[0].toInt();
            // The new task gets a key above every earlier one, status 10 and the edited 09:30
            // time. The 1337 position row now points at it, and it heads the list with the cursor
            // on it.
            EXPECT_GT(added, other);
            EXPECT_EQ(t.last()[5].toInt(), 10);
            EXPECT_EQ(t.last()[1].toDateTime(), at(2019, 1, 7, 9, 30));
            EXPECT_EQ(positions(), (QList<QPair<int, int>>{{added, 1337}}));
            EXPECT_EQ(shown, (QList<int>{added, other}));
            EXPECT_EQ(dm->IBDSScheduler.FieldByName("KLUCZ").toInt(), added);
        } else {
            // the other console's delete stands, and the list no longer shows the task
            EXPECT_EQ(rows("select count(*) from SYN_HARMONOGRAM where STATUS >= 0").at(0).at(0).toInt(), 1);
            EXPECT_EQ(rows(QStringLiteral("select count(*) from SYN_HARMONOGRAM where KLUCZ > %1").arg(other))
                          .at(0)
                          .at(0)
                          .toInt(),
                      0); // no task added
            EXPECT_TRUE(positions().isEmpty());
            EXPECT_EQ(shown, QList<int>{other});
        }
    }
}

TEST_F(AddEditTaskTest, FailedSaveRollsBackBothRowsAndKeepsTheDialog)
{
    // The trigger makes every position insert fail, so a save fails after writing the task row,
    // and both must be rolled back.
    exec("create exception E_NO_PAYER 'no payer rows today'");
    exec("create trigger NO_PAYER for SYN_HARMONOGRAM_POZYCJE before insert as begin exception E_NO_PAYER; end");
    const int key = addTask(at(2019, 1, 7, 6, 15), 0, 1, 10, 1);
    const QList<QVariantList> before = tasks();
    dm->GetAllTask();

    struct Case {
        const char* name;
        std::function<int()> run;
    };
    const Case cases[] = {
        {"add",
         [] {
             AddNewTask();
             // AddNewTask gives no result; 0 is returned to match what the edit case must return.
             return 0;
         }},
        {"edit", [key] { return EditTask(key); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        bool stayed = false;
        SetModalScript([&stayed](QDialog& d) {
            editor(d).dtpTime->setTime(QTime(9, 0));
            editor(d).syncData->SetOn(true);
            RunFormAction(&d, "acFORM_POST");
            stayed = d.isVisible();
        });
        // The edit, not saved, returns 0.
        EXPECT_EQ(c.run(), 0);
        EXPECT_TRUE(stayed);
        // the next writer's commit must find nothing left of the failed save
        dm->IBTransactionUsers.commitRetaining();
        EXPECT_EQ(tasks(), before);
        EXPECT_TRUE(positions().isEmpty());
        ASSERT_EQ(dialogs.calls.size(), 1);
        // The message carries the database's error text.
        EXPECT_TRUE(dialogs.calls[0].Text.contains("no payer rows today")) << dialogs.calls[0].Text.toStdString();
    }
}

// A task without a model would never run: the save is refused with a message naming what is
// missing, the dialog stays open and nothing is written, until a model is chosen.
TEST_F(AddEditTaskTest, SaveWithoutAModelIsRefusedUntilOneIsChosen)
{
    // TYP 0 loads with no model switched on.
    const int key = addTask(at(2019, 1, 7, 6, 15), 0, 1, 10, 0);
    struct Case {
        const char* name;
        std::function<int()> run;
        const char* caption;
    };
    const Case cases[] = {
        {"add",
         [] {
             AddNewTask();
             // Returns 1 to fit the check below, which for the edit case means the final post
             // saved.
             return 1;
         },
         "DODAWANIE ZADANIA HARMONOGRAMU"},
        {"edit", [key] { return EditTask(key); }, "EDYCJA ZADANIA HARMONOGRAMU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        const QList<QVariantList> before = tasks();
        QList<bool> stayed;
        QList<QList<QVariantList>> seen;
        SetModalScript([&](QDialog& d) {
            TAddEditTaskForm& f = editor(d);
            EXPECT_FALSE(f.syncData->IsOn() || f.syncPDF->IsOn() || f.syncB2B->IsOn());
            EXPECT_TRUE(clickBarItem(&f, "Zapisz"));
            stayed << f.isVisible();
            // F12 is a second way to save, refused the same way.
            QTest::keyClick(f.dtpTime, Qt::Key_F12);
            stayed << f.isVisible();
            // Commit so tasks() sees whatever the refused saves wrote, which must be nothing.
            dm->IBTransactionUsers.commitRetaining();
            seen << tasks();
            f.syncPDF->SetOn(true);
            RunFormAction(&d, "acFORM_POST");
            stayed << f.isVisible();
        });
        EXPECT_EQ(c.run(), 1);
        // Refused twice, both times with the dialog still open; the post with PDF on then closes
        // it.
        EXPECT_EQ(stayed, (QList<bool>{true, true, false}));
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0], before);
        ASSERT_EQ(dialogs.calls.size(), 2);
        for (const auto& call : dialogs.calls) {
            EXPECT_EQ(call.Caption, QString::fromUtf8(c.caption));
            EXPECT_EQ(call.Text, "Nie można zapisać zadania - nie wybrano modelu synchronizacji.\r\n"
                                 "Włącz co najmniej jeden z modeli: B2B-2-ERP, ERP-2-B2B, B2B-2-B2B.");
            EXPECT_EQ(call.Kind, "W");
            EXPECT_EQ(call.Buttons, 1);
        }
    }
    // then saved with the model chosen: the edited row and the new one
    const QList<QVariantList> after = tasks();
    ASSERT_EQ(after.size(), 2);
    // Both saved rows, the edited one and the added one, have TYP 2, PDF only.
    EXPECT_EQ(after[0][6].toInt(), 2);
    EXPECT_EQ(after[1][6].toInt(), 2);
}

TEST_F(AddEditTaskTest, EditOfAMissingKeyOrCancelledWritesNothing)
{
    const int key = addTask(at(2019, 1, 7, 6, 15), 0, 1, 10, 1);
    const QList<QVariantList> before = tasks();
    int opened = 0;
    SetModalScript([&opened](QDialog& d) {
        ++opened;
        editor(d).dtpTime->setTime(QTime(9, 0));
        RunFormAction(&d, "acFORM_CANCEL");
    });
    try {
        // An unknown key throws this message before any dialog opens.
        EditTask(key + 1);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Nie znaleziono wskazanego zadania!");
    }
    EXPECT_EQ(opened, 0);
    // A cancel returns 0, and the changed time is not written.
    EXPECT_EQ(EditTask(key), 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(tasks(), before);
    EXPECT_TRUE(positions().isEmpty());
}

TEST_F(AddEditTaskTest, KeysOfTheDialog)
{
    struct Case {
        Qt::Key key;
        bool closed, saved;
    };
    // F12 saves and closes, Esc closes without saving, and Return does neither but moves the
    // focus.
    const Case cases[] = {
        {Qt::Key_F12, true, true},
        {Qt::Key_Escape, true, false},
        {Qt::Key_Return, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        exec("delete from SYN_HARMONOGRAM");
        TAddEditTaskForm f;
        // A model is switched on so the F12 save passes the model check.
        f.syncB2B->SetOn(true);
        f.show();
        QWidget* from = f.dtpTime;
        from->setFocus();
        QTest::keyClick(from, c.key);
        EXPECT_EQ(f.isVisible(), !c.closed);
        EXPECT_EQ(tasks().size(), c.saved ? 1 : 0);
        if (c.key == Qt::Key_Return) {
            // on to the next control
            EXPECT_NE(f.focusWidget(), from);
            EXPECT_NE(f.focusWidget(), nullptr);
        }
    }
}

TEST_F(AddEditTaskTest, TheTimeFieldTakesTypedDigits)
{
    struct Case {
        const char* label;
        std::function<void(QTimeEdit*)> reach; // how the user gets into the field
        QString typed;
        QTime time;
    };
    const Case cases[] = {
        {"by the tab key", [](QTimeEdit* e) { e->setFocus(Qt::TabFocusReason); }, "0930", QTime(9, 30)},
        {"by a click", [](QTimeEdit* e) { QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(4, e->height() / 2)); },
         "1745", QTime(17, 45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TAddEditTaskForm f;
        f.show();
        // Starts at 08:00 so that any change shows the digits were taken.
        f.dtpTime->setTime(QTime(8, 0));
        c.reach(f.dtpTime);
        QTest::keyClicks(f.dtpTime, c.typed);
        EXPECT_EQ(f.dtpTime->time().toString("HH:mm"), c.time.toString("HH:mm"));
    }
}

TEST_F(AddEditTaskTest, TheDateFieldShowsTheWholeDateOfEveryMonth)
{
    TAddEditTaskForm f;
    f.show();
    // Events are processed so the layout gives the line edit its width before it is measured.
    QCoreApplication::processEvents();
    // The date edit's inner line edit holds the text shown.
    const auto* edit = f.dtpDate->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        f.dtpDate->setDate(QDate(2026, month, 5));
        if (month == 10) {
            // The day is padded to two digits and the month's name is given in full.
            EXPECT_EQ(edit->text(), "05 października 2026");
        }
        // a line edit keeps 2 pixels on either side of its text and 1 for the cursor
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()) + 1 + 2 * 2, edit->width())
            << edit->text().toStdString();
    }
}
