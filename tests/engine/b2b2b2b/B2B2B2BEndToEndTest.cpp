// "Velmisync 4", "5" and "6": the real binary beside its settings.xml, copying between two B2B
// databases on the server at 127.0.0.1.
#include "db/Firebird.h"
#include "support/Programs.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

#include <memory>

namespace {

struct Install {
    testsupport::ServerDir dir;
    QString exe;

    Install()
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
        testsupport::writeSettings(dir.path(), dir.path(),
                                   {{"B2B2B2B_SRC_HOST", "localhost:"},
                                    {"B2B2B2B_SRC_DB", dir.path() + "/SRC.FDB"},
                                    {"B2B2B2B_SRC_USER", user},
                                    {"B2B2B2B_SRC_PASS", pass},
                                    {"B2B2B2B_DEST_HOST", "localhost:"},
                                    {"B2B2B2B_DEST_DB", dir.path() + "/DEST.FDB"},
                                    {"B2B2B2B_DEST_USER", user},
                                    {"B2B2B2B_DEST_PASS", pass},
                                    {"BB_KM", "1"},
                                    {"BB_CENY", "1"}});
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
