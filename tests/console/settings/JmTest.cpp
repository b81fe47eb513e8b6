// The unit and VAT mapping window against databases on the local server, named in settings.xml
// as an administrator writes them.
#include "console/support/ConsoleFixture.h"
#include "console/support/SettingsFiles.h"
#include "console/ui/settings/frmBaza.h"
#include "console/ui/settings/frmJM.h"
#include "support/Programs.h"

#include "console/support/FormBarFixture.h"
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>

#include <QPushButton>
#include <QTableView>

#include <functional>
#include <memory>

namespace {

// A row of JM_REST_PARSER as the tests compare it. The defaulted operator== compares all four
// fields, so list equality fails on a changed key, type or either text.
struct Row {
    int KLUCZ;
    int TYP;
    QString JM_DURAZOVA;
    QString JM_REST;
    bool operator==(const Row&) const = default;
};

// gtest finds this overload through argument-dependent lookup and uses it to print a Row in
// failure messages as {key, type, left, right} instead of its bytes.
void PrintTo(const Row& r, std::ostream* os)
{
    *os << "{" << r.KLUCZ << ", " << r.TYP << ", " << r.JM_DURAZOVA.toStdString() << ", " << r.JM_REST.toStdString()
        << "}";
}

// Keys past the INTEGER range wrap (the callers keep only the rows that fit).
QList<Row> DefaultRowsFrom(qint64 FirstKey)
{
    // Ten unit rows, each of TYP 0 with the same text on both sides; they take keys FirstKey to
    // FirstKey+9.
    const QList<std::pair<int, const char*>> values = {{0, "szt"}, {0, "m"},  {0, "kg"}, {0, "kpl"},  {0, "opak"},
                                                       {0, "l."},  {0, "m3"}, {0, "km"}, {0, "seg."}, {0, "t"}};
    QList<Row> rows;
    for (const auto& [typ, unit] : values)
        rows << Row{int(FirstKey + rows.size()), typ, QString::fromLatin1(unit), QString::fromLatin1(unit)};
    // Three TYP 1 rows follow the units with keys FirstKey+10 to FirstKey+12. From 1 that is 11,
    // 12 and 13, making the 13 rows the tests expect in the grid and as the generator's value.
    rows << Row{int(FirstKey + 10), 1, "15", "vat_pl"} << Row{int(FirstKey + 11), 1, "15", "vat_ue"}
         << Row{int(FirstKey + 12), 1, "0", "vat_ex"};
    return rows;
}

// Each test starts on a fresh ERP.FDB under the fixture's server folder, with settings naming it
// and the administrator's login. dialogs, from ConsoleTest, records every message the window
// shows.
class JmTest : public ConsoleTest {
protected:
    std::unique_ptr<FormBarsDatabase> formBars;
    testsupport::ServerDir server;
    QString database;

    void SetUp() override
    {
        // The base set-up runs first, before the members that use its dir.path().
        ConsoleTest::SetUp();
        formBars = std::make_unique<FormBarsDatabase>(dir.path());
        database = serverDatabase(QStringLiteral("ERP.FDB"));
        setOptions(database, testsupport::adminUser(), testsupport::adminPassword());
    }
    void TearDown() override
    {
        // Deletes the connection settings window that one test opens. When none is open this
        // deletes a null pointer, which does nothing.
        delete SynBazaForm();
        ConsoleTest::TearDown();
    }

    // an empty database on the server
    QString serverDatabase(const QString& Name)
    {
        // The file is made under the server folder and opened to the server. Callers get the
        // server's connection string for the name, which is what the settings and runSql take.
        const QString path = server.path() + QLatin1Char('/') + Name;
        testsupport::makeDatabase(path);
        openToServer(path);
        return server.connectionString(Name);
    }

    void setOptions(const QString& File, const QString& User, const QString& Password)
    {
        // The window reads DB_FILE, DB_USER and DB_PASSWORD from these settings when it connects,
        // so a test changes them before calling open().
        useSettings(dir.path(), server.path(), {{"DB_FILE", File}, {"DB_USER", User}, {"DB_PASSWORD", Password}});
    }

    // the window as the console opens it, once it has shown and connected
    std::unique_ptr<TfrmJM> open()
    {
        auto form = std::make_unique<TfrmJM>();
        form->show();
        // Delivers the events queued by show(), so the window has connected and read its rows
        // before the test looks at it. The unique_ptr destroys the window at the end of the
        // caller's scope.
        QCoreApplication::processEvents();
        return form;
    }

    QList<Row> stored(const QString& Database)
    {
        QList<Row> rows;
        // Reads through runSql's own connection, ordered by KLUCZ, so the result lines up position
        // by position with DefaultRowsFrom.
        for (const QVariantList& r : testsupport::runSql(
                 Database, "SELECT KLUCZ, TYP, JM_DURAZOVA, JM_REST FROM JM_REST_PARSER ORDER BY KLUCZ"))
            rows << Row{r[0].toInt(), r[1].toInt(), r[2].toString(), r[3].toString()};
        return rows;
    }
    QList<Row> stored() { return stored(database); }

    QVariant scalar(const QString& Sql)
    {
        const QList<QVariantList> rows = testsupport::runSql(database, Sql);
        // Takes the first column of the first row. With no rows it gives a null QVariant, whose
        // toInt() is 0 and toString() is empty.
        return rows.isEmpty() ? QVariant() : rows.first().first();
    }

    // the rows as the grid shows them: the visible columns' texts
    static QList<QStringList> shown(TfrmJM& Form)
    {
        // Hidden columns are skipped, so with the key and TYP hidden the first default row reads
        // {"szt", "szt"}.
        QList<QStringList> rows;
        const QAbstractItemModel* m = Form.DBGrid1->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < m->columnCount(); ++c)
                if (!Form.DBGrid1->isColumnHidden(c))
                    row << m->data(m->index(r, c)).toString();
            rows << row;
        }
        return rows;
    }

    static int column(TfrmJM& Form, const QString& Name)
    {
        const QAbstractItemModel* m = Form.DBGrid1->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == Name)
                return c;
        // Returns -1 when no header matches, which makes an index built from it invalid.
        return -1;
    }

    // types into JM_REST of the grid's row, replacing what was there; the editor stays open
    static QString type(TfrmJM& Form, int Row, const QString& Text)
    {
        const QModelIndex index = Form.DBGrid1->model()->index(Row, column(Form, "JM_REST"));
        Form.DBGrid1->setCurrentIndex(index);
        // The cell must be current and in edit mode before its editor exists to be found.
        Form.DBGrid1->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(Form.DBGrid1->indexWidget(index));
        if (!editor)
            return QStringLiteral("<no editor>");
        // Selecting all and sending one Backspace clears the old text the way a user would.
        editor->selectAll();
        QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &erase);
        // key by key, as typed (Polish letters too)
        for (const QChar ch : Text) {
            // Each character goes in as a key press carrying its text, so the editor's own length
            // limit applies as in typing: 21 characters typed leave 20.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(editor, &press);
        }
        // Returns the editor's text, not the model's; nothing is committed until the window's
        // button is clicked.
        return editor->text();
    }

    static void click(TfrmJM& Form, const QString& Button)
    {
        // the dialog's two buttons by the controls they stand for
        const QString caption =
            Button == QLatin1String("BUTTON_POST") ? QStringLiteral("Zapisz") : QStringLiteral("Porzuć");
        ASSERT_TRUE(clickBarItem(&Form, caption)) << Button.toStdString();
    }

    // attachments to the database other than the asking one
    int otherAttachments()
    {
        // Leaves out runSql's own attachment and, through MON$SYSTEM_FLAG 0, the system ones, so a
        // connected window counts as 1.
        return scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                      "MON$SYSTEM_FLAG = 0")
            .toInt();
    }

    void makeReadOnly(const QString& Database)
    {
        // Switches the database to read-only with the gfix tool and the administrator's login,
        // waiting up to 60 seconds. A non-zero exit prints the tool's error output.
        QProcess gfix;
        gfix.start(QStringLiteral("gfix"), {"-mode", "read_only", "-user", testsupport::adminUser(), "-password",
                                            testsupport::adminPassword(), Database});
        ASSERT_TRUE(gfix.waitForFinished(60000));
        ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        // The texts of all recorded dialogs, in order; an empty list means the window showed
        // nothing.
        for (const FakeDialogs::Call& c : dialogs.calls)
            texts << c.Text;
        return texts;
    }
};

// The inner blocks destroy each window before the database is read, so the checks see what the
// window left behind.
TEST_F(JmTest, TheFirstOpeningCreatesTableGeneratorTriggerAndTheDefaultRowsTheSecondChangesNothing)
{
    {
        auto form = open();
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Jednostki miar"));
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->Jm.Database.isConnected());
        EXPECT_EQ(shownTexts(), QStringList());

        // only the two sides of a mapping are seen, only the platform's side is edited
        const QAbstractItemModel* m = form->DBGrid1->model();
        QStringList visible;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!form->DBGrid1->isColumnHidden(c))
                visible << m->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(visible, (QStringList{"JM_DURAZOVA", "JM_REST"}));
        // 13 is the ten unit rows plus the three TYP 1 rows.
        ASSERT_EQ(m->rowCount(), 13);
        // The key and TYP columns are hidden; of the two shown, only JM_REST takes edits.
        EXPECT_FALSE(m->flags(m->index(0, column(*form, "JM_DURAZOVA"))) & Qt::ItemIsEditable);
        EXPECT_TRUE(m->flags(m->index(0, column(*form, "JM_REST"))) & Qt::ItemIsEditable);
        EXPECT_EQ(shown(*form).first(), (QStringList{"szt", "szt"}));
        EXPECT_EQ(shown(*form).last(), (QStringList{"0", "vat_ex"}));
        form->close();
    }
    EXPECT_EQ(stored(), DefaultRowsFrom(1));
    // GEN_ID with step 0 reads the generator without moving it; 13 means one step per default row.
    EXPECT_EQ(scalar("SELECT GEN_ID(JM_REST_PARSER_GEN, 0) FROM RDB$DATABASE").toInt(), 13);
    // RDB$TRIGGER_TYPE 1 selects a before-insert trigger, which fills KLUCZ from the generator on
    // each insert.
    EXPECT_EQ(scalar("SELECT TRIM(RDB$TRIGGER_SOURCE) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'JM_REST_PARSER_TRIG'"
                     " AND RDB$RELATION_NAME = 'JM_REST_PARSER' AND RDB$TRIGGER_TYPE = 1")
                  .toString(),
              QStringLiteral("AS BEGIN NEW.KLUCZ = GEN_ID(JM_REST_PARSER_GEN, 1); END"));
    // both sides hold 20 characters of WIN1250 text
    EXPECT_EQ(testsupport::runSql(
                  database, "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$CHARACTER_LENGTH, TRIM(cs.RDB$CHARACTER_SET_NAME)"
                            " FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"
                            " JOIN RDB$CHARACTER_SETS cs ON cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID"
                            " WHERE rf.RDB$RELATION_NAME = 'JM_REST_PARSER' AND f.RDB$FIELD_TYPE = 37"
                            " ORDER BY rf.RDB$FIELD_POSITION"),
              (QList<QVariantList>{{"JM_DURAZOVA", 20, "WIN1250"}, {"JM_REST", 20, "WIN1250"}}));

    // an administrator's changes survive the next opening
    testsupport::runSql(database, "UPDATE JM_REST_PARSER SET JM_REST = 'sztuka' WHERE KLUCZ = 1");
    // Deleting the last default row checks that an existing table is not refilled at the next
    // opening.
    testsupport::runSql(database, "DELETE FROM JM_REST_PARSER WHERE KLUCZ = 13");
    QList<Row> expected = DefaultRowsFrom(1);
    expected[0].JM_REST = QStringLiteral("sztuka");
    expected.removeLast();
    {
        auto form = open();
        EXPECT_EQ(form->DBGrid1->model()->rowCount(), 12);
        EXPECT_EQ(shown(*form).first(), (QStringList{"szt", "sztuka"}));
        form->close();
    }
    EXPECT_EQ(stored(), expected);
    // The generator still standing at 13 shows the second opening inserted nothing.
    EXPECT_EQ(scalar("SELECT GEN_ID(JM_REST_PARSER_GEN, 0) FROM RDB$DATABASE").toInt(), 13);
    EXPECT_EQ(shownTexts(), QStringList());
}

TEST_F(JmTest, ACreationFindingTheGeneratorUsesItAndARefusedRowLeavesTheOthersIn)
{
    // Each case sets the generator before the first opening, and the default rows take keys after
    // it. From 40 the trigger gives keys 41 to 53. From 2147483644 it gives 2147483645, 2147483646
    // and 2147483647, and the fourth key, 2147483648, passes the INTEGER maximum, so only three
    // rows remain.
    const struct {
        const char* name;
        qint64 generator; // where the generator stands before the first opening; -1: no generator
        QList<Row> rows;
    } cases[] = {
        {"generator at 40", 40, DefaultRowsFrom(41)},
        // the fourth key no longer fits the INTEGER column: that row and the ones after it are refused
        {"generator near the INTEGER limit", 2147483644, DefaultRowsFrom(2147483645).mid(0, 3)},
    };
    // n names each case's database G1 or G2, so each case starts empty.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString db = serverDatabase(QStringLiteral("G%1.FDB").arg(++n));
        // The generator exists before the window first opens, and the window's creation must use
        // it rather than make its own.
        testsupport::runSql(db, "CREATE GENERATOR JM_REST_PARSER_GEN");
        testsupport::runSql(db, QStringLiteral("SET GENERATOR JM_REST_PARSER_GEN TO %1").arg(c.generator));
        setOptions(db, testsupport::adminUser(), testsupport::adminPassword());
        auto form = open();
        // Even the refused rows show no message.
        EXPECT_EQ(shownTexts(), QStringList());
        EXPECT_EQ(form->DBGrid1->model()->rowCount(), c.rows.size());
        form->close();
        EXPECT_EQ(stored(db), c.rows);
    }
}

TEST_F(JmTest, AFailedConnectionIsShownAndCorrectedSettingsConnectAtTheNextOpening)
{
    // Both failures show one message starting with this fixed text. The server's own message
    // follows it and is checked only for a part, in any letter case.
    const QString prefix = QStringLiteral(
        "Wystąpił błąd w działaniu Aplikacji : Nieokreślony błąd łączenia z bazą \r\nBłąd bazy B2B: \r\n");
    const struct {
        const char* name;
        QString file;
        QString password;
        const char* message; // a part of the server's message
    } cases[] = {
        {"missing database", server.connectionString("BRAK.FDB"), testsupport::adminPassword(), "BRAK.FDB"},
        {"wrong password", database, QStringLiteral("nie-to"), "password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, since the counts below are absolute.
        dialogs.calls.clear();
        setOptions(c.file, testsupport::adminUser(), c.password);
        {
            auto form = open();
            ASSERT_EQ(dialogs.calls.size(), 1);
            const QString text = dialogs.calls[0].Text;
            EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
            EXPECT_TRUE(text.mid(prefix.size()).contains(QString::fromLatin1(c.message), Qt::CaseInsensitive))
                << text.toStdString();
            // the window stays, without rows
            EXPECT_TRUE(form->isVisible());
            EXPECT_FALSE(form->Jm.Database.isConnected());
            EXPECT_EQ(form->DBGrid1->model()->rowCount(), 0);
            // With no connection, Zapisz closes the window without a second message.
            click(*form, "BUTTON_POST"); // nothing to store: it closes
            EXPECT_FALSE(form->isVisible());
            EXPECT_EQ(dialogs.calls.size(), 1);
        }
        // Corrected settings reach the next window: it connects and shows 13 rows while the
        // message count stays at 1.
        setOptions(database, testsupport::adminUser(), testsupport::adminPassword());
        auto form = open();
        EXPECT_TRUE(form->Jm.Database.isConnected());
        EXPECT_EQ(form->DBGrid1->model()->rowCount(), 13);
        EXPECT_EQ(dialogs.calls.size(), 1);
    }
}

TEST_F(JmTest, WithoutADatabaseNamedItSaysSoOpensTheConnectionSettingsOnTheirFirstPageAndCloses)
{
    // An empty DB_FILE is the case of no database named.
    setOptions(QString(), testsupport::adminUser(), testsupport::adminPassword());
    auto form = open();
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].Caption, QStringLiteral("DURAZOVA"));
    EXPECT_EQ(dialogs.calls[0].Text, QStringLiteral("Brak wskazanej bazy programu Durazova"));
    EXPECT_EQ(dialogs.calls[0].Kind, QStringLiteral("E"));
    // The connection settings window opens on page 0 and is left for TearDown to delete, while
    // this window ends hidden and rejected.
    TfrmBaza* settings = SynBazaForm();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->ActivePage(), 0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(form->Jm.Database.isConnected());
}

TEST_F(JmTest, AReadOnlyDatabaseRefusesTheCreationSilentlyAndTheReadShowsTheServersMessage)
{
    // The database is made read-only before any opening, so the window's creation of the table and
    // rows fails. The one message comes from the later read and names the missing table.
    makeReadOnly(database);
    auto form = open();
    ASSERT_EQ(dialogs.calls.size(), 1);
    const QString text = dialogs.calls[0].Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Wystąpił błąd w działaniu Aplikacji : Błąd bazy: \r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("JM_REST_PARSER"))) << text.toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->DBGrid1->model()->rowCount(), 0);
    // No JM_REST_PARSER in RDB$RELATIONS: the failed creation left nothing behind.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'JM_REST_PARSER'").toInt(), 0);
}

TEST_F(JmTest, AnEditedMappingIsStoredByZapiszOnlyAndACellTakesTwentyCharacters)
{
    const struct {
        const char* button;
        QDialog::DialogCode result;
        bool stores;
    } cases[] = {
        {"BUTTON_POST", QDialog::Accepted, true},
        {"BUTTON_ESC", QDialog::Rejected, false},
    };
    // Each case gets its own database, E1 or E2, so the Porzuć case starts from untouched default
    // rows.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const QString db = serverDatabase(QStringLiteral("E%1.FDB").arg(++n));
        setOptions(db, testsupport::adminUser(), testsupport::adminPassword());
        auto form = open();
        // Row 4 is "opak". The text typed is exactly 20 characters and fits whole.
        EXPECT_EQ(type(*form, 4, QStringLiteral("opakowanie zbiorczeX")), QStringLiteral("opakowanie zbiorczeX"));
        // 21 characters typed: the cell takes 20; it is still being edited at the click
        EXPECT_EQ(type(*form, 1, QStringLiteral("metr bieżący długi 21")), QStringLiteral("metr bieżący długi 2"));
        click(*form, c.button);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), c.result);
        // Either button ends with the window disconnected.
        EXPECT_FALSE(form->Jm.Database.isConnected());
        QList<Row> expected = DefaultRowsFrom(1);
        // Only Zapisz stores. Both edits, Polish letters included, must then read back from the
        // WIN1250 columns.
        if (c.stores) {
            expected[4].JM_REST = QStringLiteral("opakowanie zbiorczeX");
            expected[1].JM_REST = QStringLiteral("metr bieżący długi 2");
        }
        EXPECT_EQ(stored(db), expected);
        EXPECT_EQ(shownTexts(), QStringList());
    }
}

TEST_F(JmTest, AnEmptiedPlatformUnitIsRefusedByNameAndNothingIsWritten)
{
    // Both an empty text and a text of only spaces count as empty.
    for (const char* typed : {"", "   "}) {
        SCOPED_TRACE(std::string("typed '") + typed + "'");
        dialogs.calls.clear();
        auto form = open();
        ASSERT_EQ(form->DBGrid1->model()->rowCount(), 13);
        // A valid edit of row 0 comes first, to show that the refusal leaves every row unwritten,
        // not only the empty one.
        type(*form, 0, QStringLiteral("sztuki"));
        // Row 2 is "kg", the name the refusal message carries.
        EXPECT_EQ(type(*form, 2, QString::fromLatin1(typed)), QString::fromLatin1(typed));
        click(*form, "BUTTON_POST");
        EXPECT_EQ(shownTexts(), QStringList({"Pole JM_REST dla JM_DURAZOVA \"kg\" nie może być puste."}));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(stored(), DefaultRowsFrom(1));

        type(*form, 2, QStringLiteral("kilogram"));
        click(*form, "BUTTON_POST");
        // After the correction Zapisz adds no message, so the count stays at the refusal's 1.
        EXPECT_EQ(dialogs.calls.size(), 1);
        EXPECT_FALSE(form->isVisible());
        QList<Row> expected = DefaultRowsFrom(1);
        expected[0].JM_REST = QStringLiteral("sztuki");
        expected[2].JM_REST = QStringLiteral("kilogram");
        EXPECT_EQ(stored(), expected);
        // Puts the ten unit rows (keys up to 10) back to their defaults, so the next iteration
        // compares against DefaultRowsFrom(1) again.
        testsupport::runSql(database, "UPDATE JM_REST_PARSER SET JM_REST = JM_DURAZOVA WHERE KLUCZ <= 10");
    }
}

TEST_F(JmTest, AFailedWriteIsShownRolledBackAndKeepsTheWindowWithTheEdits)
{
    const struct {
        const char* name;
        // makes the write fail; gives what ends the failure (none: it stays)
        std::function<std::function<void()>(const QString& Database, db::Transaction& Other)> fail;
        const char* message;
    } cases[] = {
        {"lock conflict",
         [](const QString&, db::Transaction& tr) -> std::function<void()> {
             db::Query q(tr, "UPDATE JM_REST_PARSER SET JM_REST = 'zajęte' WHERE KLUCZ = 2");
             q.execute();
             return [&tr] { tr.rollback(); };
         },
         "update conflicts with concurrent update"},
        {"lost connection",
         [](const QString& Database, db::Transaction&) -> std::function<void()> {
             // Deletes every user attachment except runSql's own, which cuts off the window's
             // connection. Nothing ends this failure, so an empty function is returned.
             testsupport::runSql(
                 Database,
                 "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
             return {};
         },
         "connection shutdown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        auto form = open();
        ASSERT_EQ(form->DBGrid1->model()->rowCount(), 13);
        // The second attachment and its transaction are made after the window has connected and
        // before the edits.
        db::Attachment other;
        other.connect(database, testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(other);
        const std::function<void()> end = c.fail(database, tr);

        // Row 0 is written first and row 1 meets the failure, which is what the rollback check
        // below relies on.
        type(*form, 0, QStringLiteral("sztuki"));
        type(*form, 1, QStringLiteral("metry"));
        click(*form, "BUTTON_POST");
        ASSERT_EQ(dialogs.calls.size(), 1);
        EXPECT_TRUE(dialogs.calls[0].Text.contains(QString::fromLatin1(c.message), Qt::CaseInsensitive))
            << dialogs.calls[0].Text.toStdString();
        EXPECT_TRUE(form->isVisible());
        // The refused edits stay in the grid for another try.
        EXPECT_EQ(shown(*form).mid(0, 2), (QList<QStringList>{{"szt", "sztuki"}, {"m", "metry"}}));
        // the first row's write went back with the refused second one
        EXPECT_EQ(stored().mid(0, 2), DefaultRowsFrom(1).mid(0, 2));

        // Only the lock case returns an end step. Once the lock is released, a second Zapisz
        // writes the same edits with no new message.
        if (end) {
            end();
            click(*form, "BUTTON_POST");
            EXPECT_EQ(dialogs.calls.size(), 1);
            EXPECT_FALSE(form->isVisible());
            QList<Row> expected = DefaultRowsFrom(1);
            expected[0].JM_REST = QStringLiteral("sztuki");
            expected[1].JM_REST = QStringLiteral("metry");
            EXPECT_EQ(stored(), expected);
            testsupport::runSql(database, "UPDATE JM_REST_PARSER SET JM_REST = JM_DURAZOVA WHERE KLUCZ <= 10");
        }
    }
}

TEST_F(JmTest, AReadOnlyDatabaseShowsItsRowsAndRefusesTheWrite)
{
    // Opening once while the database is writable creates the table and rows. Closing disconnects
    // before gfix switches the mode.
    open()->close(); // the rows made while it could still be written
    makeReadOnly(database);
    auto form = open();
    // Reading a read-only database shows no message.
    EXPECT_EQ(shownTexts(), QStringList());
    ASSERT_EQ(form->DBGrid1->model()->rowCount(), 13);
    type(*form, 0, QStringLiteral("sztuki"));
    click(*form, "BUTTON_POST");
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_TRUE(
        dialogs.calls[0].Text.contains(QStringLiteral("attempted update on read-only database"), Qt::CaseInsensitive))
        << dialogs.calls[0].Text.toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(shown(*form).first(), (QStringList{"szt", "sztuki"}));
    // The server refuses the write, so nothing changes on disk while the grid keeps the edit.
    EXPECT_EQ(stored(), DefaultRowsFrom(1));
}

TEST_F(JmTest, TheWindowConnectsOnceWhenItOpensAndDisconnectsWhenItCloses)
{
    auto form = open();
    ASSERT_TRUE(form->Jm.Database.isConnected());
    // The 1 is the window's own attachment.
    EXPECT_EQ(otherAttachments(), 1);
    // showing it again does not connect again, even to another database
    setOptions(server.connectionString("BRAK.FDB"), testsupport::adminUser(), testsupport::adminPassword());
    form->hide();
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownTexts(), QStringList());
    EXPECT_TRUE(form->Jm.Database.isConnected());
    EXPECT_EQ(form->DBGrid1->model()->rowCount(), 13);
    // the close box
    form->close();
    // Closing through the close box disconnects, and the server then counts no other attachment.
    EXPECT_FALSE(form->Jm.Database.isConnected());
    EXPECT_EQ(otherAttachments(), 0);
}

} // namespace
