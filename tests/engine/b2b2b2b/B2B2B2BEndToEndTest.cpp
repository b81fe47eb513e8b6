// "Velmisync 4", "5" and "6": the real binary beside its settings.xml, copying between two B2B
// databases on the server at 127.0.0.1.
#include "db/Firebird.h"
#include "engine/b2b2b2b/B2B2B2BTables.h"
#include "support/Programs.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

#include <memory>

namespace {

// the options of the run's tables, by name
using Switches = QList<QPair<QString, QString>>;

struct Install {
    testsupport::ServerDir dir;
    QString exe;

    explicit Install(const Switches& switches = {{"BB_KM", "1"}, {"BB_CENY", "1"}})
    {
        for (const char* file : {"USERS.GDB", "SRC.FDB", "DEST.FDB"}) {
            const QString path = dir.path() + QLatin1Char('/') + QLatin1String(file);
            if (QLatin1String(file) == QLatin1String("USERS.GDB"))
                testsupport::makeUsersDatabase(path);
            else
                testsupport::makeDatabase(path, QStringLiteral("b2b.sql,b2b_tables.sql"));
            // the server's user opens the files
            QFile::setPermissions(path, QFileDevice::Permissions(0x6666));
        }
        exe = testsupport::installProgram(dir.path(), QStringLiteral("Velmisync"));
        const QString user = testsupport::adminUser();
        const QString pass = testsupport::adminPassword();
        QList<QPair<QString, QString>> options = {
            {"B2B2B2B_SRC_HOST", "localhost:"},  {"B2B2B2B_SRC_DB", dir.path() + "/SRC.FDB"},
            {"B2B2B2B_SRC_USER", user},          {"B2B2B2B_SRC_PASS", pass},
            {"B2B2B2B_DEST_HOST", "localhost:"}, {"B2B2B2B_DEST_DB", dir.path() + "/DEST.FDB"},
            {"B2B2B2B_DEST_USER", user},         {"B2B2B2B_DEST_PASS", pass}};
        options += switches;
        testsupport::writeSettings(dir.path(), dir.path(), options);
    }

    QStringList sql(const QString& file, const QStringList& statements)
    {
        db::Attachment att;
        att.connect(dir.connectionString(file), testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att);
        QStringList out;
        for (const QString& s : statements) {
            db::Query q(tr, s);
            q.execute();
            if (q.isOpen())
                while (q.next()) {
                    QStringList cells;
                    for (int i = 0; i < q.fieldCount(); ++i)
                        cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.text(q.field(i).name));
                    out << cells.join('|');
                }
        }
        tr.commit();
        return out;
    }

    // the given columns of the rows of a select, as "a|b" texts
    QStringList columns(const QString& file, const QString& select, const QStringList& names)
    {
        db::Attachment att;
        att.connect(dir.connectionString(file), testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att, true);
        QStringList out;
        {
            db::Query q(tr, select);
            q.execute();
            while (q.next()) {
                QStringList cells;
                for (const QString& n : names)
                    cells << (q.isNull(n) ? QStringLiteral("<null>") : q.text(n));
                out << cells.join('|');
            }
        }
        tr.commit();
        return out;
    }

    QStringList dayLog() { return testsupport::dayLogLines(dir.path()); }
};

} // namespace

TEST(B2B2B2BEndToEndTest, EachModeNumberCopiesBetweenTwoDatabases)
{
    struct Case {
        const char* arg;
        QStringList cards;
        QStringList prices;
    };
    const QList<Case> cases = {
        {"6", {"A|stara", "B|nowa B", "D|stara D"}, {"A|1|1.0000", "B|1|2.0000", "D|1|3.0000"}},
        {"5", {"A|nowa A", "B|nowa B", "D|stara D"}, {"A|1|9.0000", "B|1|2.0000", "D|1|3.0000"}},
        {"4", {"A|nowa A", "B|nowa B"}, {"A|1|9.0000", "B|1|2.0000", "D|1|3.0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        Install in;
        in.sql("SRC.FDB", {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1, OPIS) VALUES ('A', 'nowa A', 'opis A')",
                           "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('B', 'nowa B')",
                           "INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('A', 1, 9)",
                           "INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('B', 1, 2)",
                           "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES ('B', 1, 'tekst B')"});
        in.sql("DEST.FDB", {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('A', 'stara')",
                            "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('D', 'stara D')",
                            "INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('A', 1, 1)",
                            "INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA) VALUES ('D', 1, 3)"});

        const auto r = testsupport::runProgram(in.exe, {QString::fromLatin1(c.arg)});

        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(in.sql("DEST.FDB", {"SELECT INDEKS, NAZWA_1 FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS"}), c.cards);
        EXPECT_EQ(in.sql("DEST.FDB", {"SELECT KARTOTEKA, LP, CENA FROM CENY_SPRZEDAZY ORDER BY KARTOTEKA"}), c.prices);
        EXPECT_EQ(in.sql("DEST.FDB", {"SELECT INDEKS, OPIS FROM B2B_TEXT"}), QStringList{"B|tekst B"});
        const QStringList log = in.dayLog();
        EXPECT_TRUE(log.filter("ERROR").isEmpty()) << log.join('\n').toStdString();
        EXPECT_TRUE(log.contains("Pobieranie danych o kartotekach magazynowych ...;")) << log.join('\n').toStdString();
        // the run's own result row says it was done
        EXPECT_EQ(in.sql("USERS.GDB", {"SELECT STATUS_WYKONANIA FROM SYN_HARMONOGRAM_LOGI"}), QStringList{"1"});
    }
}

// A connection another program left open on the target (a run whose link died without a word)
// holds a row the run must write, in a transaction it never ends: committed before, then written
// by the open transaction.
static void RunBesideAHeldRow(const QStringList& committed, const QString& held)
{
    Install in;
    in.sql("SRC.FDB", {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('A', 'nowa A')",
                       "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('B', 'nowa B')"});
    if (!committed.isEmpty())
        in.sql("DEST.FDB", committed);
    db::Attachment stale;
    stale.connect(in.dir.connectionString("DEST.FDB"), testsupport::adminUser(), testsupport::adminPassword());
    auto open = std::make_unique<db::Transaction>(stale);
    {
        db::Query q(*open, held);
        q.execute();
    }

    const auto first = testsupport::runProgram(in.exe, {"4"}, 60000);

    // the other rows are written, the held one is named, and the run is not counted as done
    EXPECT_EQ(first.exitCode, 1) << first.err.toStdString();
    EXPECT_EQ(in.sql("USERS.GDB", {"SELECT STATUS_WYKONANIA FROM SYN_HARMONOGRAM_LOGI"}), QStringList{"0"});
    EXPECT_EQ(in.sql("DEST.FDB", {"SELECT NAZWA_1 FROM KARTOTEKI_MAGAZYNOWE WHERE INDEKS = 'A'"}),
              QStringList{"nowa A"});
    const QStringList errors = in.dayLog().filter("ERROR");
    EXPECT_EQ(errors
                  .filter("Nie zapisano wiersza tabeli KARTOTEKI_MAGAZYNOWE (INDEKS = B) : trzyma go inna, "
                          "niezakończona transakcja")
                  .size(),
              1)
        << in.dayLog().join('\n').toStdString();
    // a connection the lock never recorded is not ended
    {
        db::Query q(*open, "SELECT COUNT(*) FROM KARTOTEKI_MAGAZYNOWE");
        q.execute();
        EXPECT_TRUE(q.next());
    }
    open->rollback();

    const auto rerun = testsupport::runProgram(in.exe, {"4"}, 60000);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err.toStdString();
    EXPECT_EQ(in.sql("DEST.FDB", {"SELECT INDEKS, NAZWA_1 FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS"}),
              (QStringList{"A|nowa A", "B|nowa B"}));
    EXPECT_EQ(in.sql("USERS.GDB", {"SELECT STATUS_WYKONANIA FROM SYN_HARMONOGRAM_LOGI ORDER BY KLUCZ"}),
              (QStringList{"0", "1"}));
}

TEST(StaleConnectionsTest, AnUncommittedRowWithTheKeyLeavesTheRowToTheNextRun)
{
    RunBesideAHeldRow({}, "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('B', 'x')");
}

TEST(StaleConnectionsTest, ARowChangedAndNotCommittedIsLeftToTheNextRun)
{
    RunBesideAHeldRow({"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('B', 'stara B')"},
                      "UPDATE KARTOTEKI_MAGAZYNOWE SET NAZWA_1 = 'x' WHERE INDEKS = 'B'");
}

namespace {

// Two source rows of one key in a table of each add-only routine, the target without the key.
struct OneKeyTwice {
    const char* table;
    QStringList rows;                  // into the source, in this order
    TableCopier::TTableCopy (*copy)(); // the routine, whose select gives the rows' order
    QStringList columns;               // compared
};

const QList<OneKeyTwice> kOneKeyTwice = {
    {"CENY_SPRZEDAZY",
     {"INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA, WALUTA) VALUES ('K4', 1, 10, 1)",
      "INSERT INTO CENY_SPRZEDAZY (KARTOTEKA, LP, CENA, WALUTA) VALUES ('K4', 1, 20, 2)"},
     B2B2B2BTables::SalePrices,
     {"KARTOTEKA", "LP", "CENA", "WALUTA"}},
    {"B2B_TEXT",
     {"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES ('K4', 1, 'pierwszy')",
      "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES ('K4', 1, 'drugi')"},
     B2B2B2BTables::B2BTexts,
     {"INDEKS", "JEZYK", "OPIS"}},
    {"B2B_FOTO",
     {"INSERT INTO B2B_FOTO (INDEKS, LP, FOTO, NAZWA_PLIKU) VALUES ('K4', 1, 'pierwsze', 'a.jpg')",
      "INSERT INTO B2B_FOTO (INDEKS, LP, FOTO, NAZWA_PLIKU) VALUES ('K4', 1, 'drugie', 'b.jpg')"},
     B2B2B2BTables::PhotoGallery,
     {"INDEKS", "LP", "NAZWA_PLIKU"}},
    {"JEDNOSTKI_ALTER_KARTOTEKI",
     {"INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL, PRZELICZNIK) VALUES (1, 'K4', 'opak', 2)",
      "INSERT INTO JEDNOSTKI_ALTER_KARTOTEKI (KLUCZ, INDEKS, SYMBOL, PRZELICZNIK) VALUES (2, 'K4', 'opak', 3)"},
     B2B2B2BTables::CardAltUnits,
     {"INDEKS", "SYMBOL", "PRZELICZNIK"}},
    {"STAN_MAGAZYNOW",
     {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('K4', 1, 5)",
      "INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('K4', 1, 6)"},
     B2B2B2BTables::Stocks,
     {"TOWAR", "MAGAZYN", "STAN"}},
    // the target's card index ignores letter case: one card there
    {"KARTOTEKI_MAGAZYNOWE",
     {"INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('AB', 'pierwsza')",
      "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_1) VALUES ('ab', 'druga')"},
     B2B2B2BTables::StockCards,
     {"INDEKS", "NAZWA_1"}},
};

class OneKeyTwiceTest : public ::testing::TestWithParam<const char*> {};

} // namespace

// Both rows are missing from the target, so both are written in the source's order, in the
// add-only mode as in add and update: the second one's values stay.
TEST_P(OneKeyTwiceTest, TheLaterOfTwoSourceRowsOfAKeyTheTargetLacksWins)
{
    Install in(Switches{{"BB_KM", "1"}, {"BB_SM", "1"}, {"BB_CENY", "1"}, {"BB_FOTO", "1"}});
    QStringList inserts;
    for (const OneKeyTwice& c : kOneKeyTwice)
        inserts << c.rows;
    in.sql("SRC.FDB", inserts);
    const QStringList pk = in.sql("DEST.FDB", {"SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
                                               "WHERE RDB$RELATION_NAME = 'KARTOTEKI_MAGAZYNOWE' AND "
                                               "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"});
    ASSERT_EQ(pk.size(), 1);
    for (const QString& ddl :
         {QStringLiteral("CREATE DOMAIN INDEKS_CI AS VARCHAR(25) CHARACTER SET WIN1250 COLLATE WIN_CZ_CI_AI"),
          QStringLiteral("ALTER TABLE KARTOTEKI_MAGAZYNOWE DROP CONSTRAINT ") + pk[0],
          QStringLiteral("ALTER TABLE KARTOTEKI_MAGAZYNOWE ALTER COLUMN INDEKS TYPE INDEKS_CI"),
          QStringLiteral("ALTER TABLE KARTOTEKI_MAGAZYNOWE ADD PRIMARY KEY (INDEKS)")})
        in.sql("DEST.FDB", {ddl});

    const auto r = testsupport::runProgram(in.exe, {QString::fromLatin1(GetParam())});

    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const OneKeyTwice& c : kOneKeyTwice) {
        SCOPED_TRACE(c.table);
        const QStringList read = in.columns("SRC.FDB", c.copy().Source, c.columns);
        ASSERT_EQ(read.size(), 2);
        ASSERT_NE(read[0], read[1]);
        EXPECT_EQ(in.columns("DEST.FDB", QStringLiteral("SELECT * FROM ") + QLatin1String(c.table), c.columns),
                  QStringList{read[1]});
    }
    const QStringList log = in.dayLog();
    EXPECT_TRUE(log.filter("ERROR").isEmpty()) << log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, OneKeyTwiceTest, ::testing::Values("6", "5"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param[0] == '6' ? "AddOnly" : "AddAndUpdate");
                         });

namespace {

// The stocks of 300 cards in seven warehouses each, so that a commit after every 100 rows would
// fall inside a card; the target holds some cards already.
class KilledAddOnlyRunTest : public ::testing::TestWithParam<int> {};

// The rows of a select grouped by TOWAR as the target compares it (trailing blanks aside).
QMap<QString, QStringList> byProduct(const QStringList& rows)
{
    QMap<QString, QStringList> out;
    for (const QString& r : rows) {
        QString towar = r.section('|', 0, 0);
        while (towar.endsWith(QLatin1Char(' ')))
            towar.chop(1);
        out[towar] << r;
    }
    return out;
}

} // namespace

// A run of mode 6 killed (SIGKILL) once its target holds a number of new rows: every card has all
// its new rows or none, and a rerun of mode 6 brings every (TOWAR, MAGAZYN) of the source, against
// the model of the target as it stood before the first run.
TEST_P(KilledAddOnlyRunTest, EachCardIsWholeAndARerunCompletesTheTarget)
{
    Install in(Switches{{"BB_SM", "1"}});
    in.sql("SRC.FDB",
           {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) "
            "WITH RECURSIVE C (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM C WHERE N < 300), "
            "M (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM M WHERE N < 7) "
            "SELECT 'T' || LPAD(CAST(C.N AS VARCHAR(4)), 4, '0'), M.N, C.N * 10 + M.N FROM C CROSS JOIN M"});
    // every tenth card held in warehouse 1 alone, and one held under a TOWAR with a trailing blank
    in.sql("DEST.FDB",
           {"INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) "
            "WITH RECURSIVE C (N) AS (SELECT 10 FROM RDB$DATABASE UNION ALL SELECT N + 10 FROM C WHERE N < 300) "
            "SELECT 'T' || LPAD(CAST(N AS VARCHAR(4)), 4, '0'), 1, 999 FROM C",
            "INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES ('T0015 ', 2, 998)"});
    const QStringList names = {"TOWAR", "MAGAZYN", "STAN"};
    const QString all = QStringLiteral("SELECT TOWAR, MAGAZYN, STAN FROM STAN_MAGAZYNOW");
    // the model: the target as it stood, and every row of a card it did not hold
    const QMap<QString, QStringList> frozen = byProduct(in.columns("DEST.FDB", all, names));
    const QMap<QString, QStringList> source = byProduct(in.columns("SRC.FDB", all, names));
    QStringList model;
    for (auto it = source.cbegin(); it != source.cend(); ++it)
        model << frozen.value(it.key(), it.value());
    model.sort();
    int frozenRows = 0;
    for (const QStringList& rows : frozen)
        frozenRows += int(rows.size());
    // The gate: the commit that brings the target to the rows the test waits for goes through, every
    // later commit of stocks waits until the test has killed the run and then fails, so the kill
    // always falls after that commit and never after the run's end, however slow the test's reads.
    in.sql("DEST.FDB", {"CREATE SEQUENCE G_PELNE", "CREATE SEQUENCE G_ZABITY", "CREATE EXCEPTION E_ZABITY 'zabity'"});
    in.sql("DEST.FDB", {"CREATE TRIGGER STAN_PISZE FOR STAN_MAGAZYNOW AFTER INSERT OR UPDATE AS BEGIN "
                        "RDB$SET_CONTEXT('USER_TRANSACTION', 'PISZE', '1'); END"});
    in.sql("DEST.FDB", {QStringLiteral("CREATE TRIGGER BRAMKA ON TRANSACTION COMMIT AS DECLARE I INTEGER = 0; BEGIN "
                                       "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'PISZE') IS DISTINCT FROM '1' "
                                       "OR GEN_ID(G_ZABITY, 0) > 0) THEN EXIT; "
                                       "IF (GEN_ID(G_PELNE, 0) = 0) THEN BEGIN "
                                       "IF ((SELECT COUNT(*) FROM STAN_MAGAZYNOW) >= %1) THEN I = GEN_ID(G_PELNE, 1); "
                                       "EXIT; END "
                                       "WHILE (GEN_ID(G_ZABITY, 0) = 0 AND I < 100000000) DO I = I + 1; "
                                       "EXCEPTION E_ZABITY; END")
                            .arg(frozenRows + GetParam())});

    QProcess run;
    run.start(in.exe, {"6"});
    const auto held = [&] { return in.sql("DEST.FDB", {"SELECT COUNT(*) FROM STAN_MAGAZYNOW"})[0].toInt(); };
    while (run.state() != QProcess::NotRunning && held() < frozenRows + GetParam())
        run.waitForFinished(20);
    const bool killed = run.state() != QProcess::NotRunning;
    if (killed)
        ::kill(pid_t(run.processId()), SIGKILL);
    // the waiting commit fails, and the killed run's attachments go with it
    in.sql("DEST.FDB", {"SELECT GEN_ID(G_ZABITY, 1) FROM RDB$DATABASE"});
    ASSERT_TRUE(killed) << "ended before the kill";
    ASSERT_TRUE(run.waitForFinished(30000));
    const auto others = [&] {
        return in
            .sql("DEST.FDB", {"SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                              "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"})[0]
            .toInt();
    };
    QElapsedTimer gone;
    gone.start();
    while (others() > 0 && gone.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_EQ(others(), 0) << "the killed run's attachments stayed on the server";

    const QMap<QString, QStringList> left = byProduct(in.columns("DEST.FDB", all, names));
    int whole = 0;
    for (auto it = left.cbegin(); it != left.cend(); ++it) {
        QStringList rows = it.value(), expected = frozen.value(it.key(), source.value(it.key()));
        rows.sort();
        expected.sort();
        EXPECT_EQ(rows, expected) << it.key().toStdString();
        whole += frozen.contains(it.key()) ? 0 : 1;
    }
    EXPECT_GE(whole * 7, GetParam());
    EXPECT_LT(whole, 300 - 31) << "the run was killed after its end";

    const auto again = testsupport::runProgram(in.exe, {"6"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    QStringList after = in.columns("DEST.FDB", all, names);
    after.sort();
    EXPECT_EQ(after, model);
    const QStringList log = in.dayLog();
    EXPECT_TRUE(log.filter("ERROR").isEmpty()) << log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(NewRows, KilledAddOnlyRunTest, ::testing::Values(100, 700, 1400),
                         [](const ::testing::TestParamInfo<int>& i) { return "After" + std::to_string(i.param); });
