// The copier's own path (groups, twins reading the target ahead) against the same copy on a target
// that takes one connection only: whatever the target does in its triggers, and whatever it loses,
// both end with the same rows, the same day-log lines and the same result.
#include "engine/B2B2B2BFixture.h"

#include "db/InlineSelect.h"
#include "engine/b2b2b2b/B2B2B2BTables.h"
#include "support/TcpProxy.h"

#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using TableCopier::TTableCopier;

namespace {

class TableCopierEquivalenceTest;

// What a copy left behind.
struct Outcome {
    QStringList rows;  // of every select of the shape, in turn
    QStringList lines; // of the day log, masked
    QString result;    // the result row, or what the copy raised
    bool oneConnection = false;
};

struct Shape {
    const char* id; // the test's name
    const char* name;
    std::function<TableCopier::TTableCopy()> copy;
    // data and triggers of fresh databases
    std::function<void(TableCopierEquivalenceTest&)> prepare;
    // the target as compared, one select per table
    QStringList selects;
    // what the copy must give whatever the connections; empty: only the equality
    std::function<void(TableCopierEquivalenceTest&, const Outcome&)> expect = {};
    // the target on the server behind the relay, whose links are all cut once a commit notes
    // itself in its table CIECIE (N = 1)
    bool cut = false;
};

QString key(int i)
{
    return QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Cuts the relay's links while a commit of the target waits for it: the commit notes itself in
// CIECIE, the watch cuts and notes the cut (N = 2), which lets the commit go on. It reads on a
// link of its own, past the relay, that the one-connection trigger lets through.
class TCutWatch {
public:
    TCutWatch(const QString& direct, testsupport::TcpProxy& relay) : m_relay(relay)
    {
        m_att.connect(direct, testsupport::adminUser(), testsupport::adminPassword());
        value("SELECT RDB$SET_CONTEXT('USER_SESSION', 'OBSERWATOR', '1') FROM RDB$DATABASE");
        m_thread = std::thread([this] {
            while (!m_stop)
                if (value("SELECT COUNT(*) FROM CIECIE") == 1) {
                    m_relay.cut();
                    value("INSERT INTO CIECIE (N) VALUES (2) RETURNING N");
                    return;
                }
        });
    }
    ~TCutWatch() { stop(); }
    TCutWatch(const TCutWatch&) = delete;
    TCutWatch& operator=(const TCutWatch&) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    // The server lets go of a cut link's attachment a moment after the cut: a new connection to a
    // target that takes one waits until it has.
    void waitForCutLinks()
    {
        stop();
        while (value("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND "
                     "MON$ATTACHMENT_ID <> CURRENT_CONNECTION") > 0) {
        }
    }

private:
    int value(const char* sql)
    {
        db::Transaction tr(m_att);
        int v = 0;
        {
            db::Query q(tr, QString::fromLatin1(sql));
            q.execute();
            if (q.fieldCount() > 0 && q.next())
                v = q.value(0).toInt();
        }
        tr.commit();
        return v;
    }

    testsupport::TcpProxy& m_relay;
    db::Attachment m_att;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void PrintTo(const Shape& s, std::ostream* os)
{
    *os << s.name;
}

class TableCopierEquivalenceTest : public B2B2B2BFixture, public ::testing::WithParamInterface<Shape> {
public:
    using B2B2B2BFixture::exec;
    using B2B2B2BFixture::rows;
    using B2B2B2BFixture::sourcePath;
    using B2B2B2BFixture::Statement;
    using B2B2B2BFixture::targetPath;

    void SetUp() override
    {
        B2B2B2BFixture::SetUp();
        DbSynTools::SetReconnectFunction([this](TDatabaseRole& r) {
            if (&r == &DestDatabase() && m_watch && m_oneConnection)
                m_watch->waitForCutLinks();
            open(r, &r == &SrcDatabase() ? sourcePath : targetPath);
        });
    }

    // n texts K0001.. in the source, the target's rows given by target (none when it returns false)
    void texts(int n, const std::function<QString(int)>& opis = {},
               const std::function<bool(int, QString&)>& target = {})
    {
        QList<Statement> s, t;
        for (int i = 1; i <= n; ++i) {
            const QString text = opis ? opis(i) : QStringLiteral("opis %1").arg(i);
            s << Statement{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, NAZWA_1) VALUES (:P1, 1, :P2, :P3)",
                           {key(i), text, QStringLiteral("nazwa %1").arg(i)}};
            QString held = text;
            if (target && target(i, held))
                t << Statement{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, NAZWA_1) VALUES (:P1, 1, :P2, :P3)",
                               {key(i), held, QStringLiteral("nazwa %1").arg(i)}};
        }
        exec(sourcePath, s);
        if (!t.isEmpty())
            exec(targetPath, t);
    }

    // a counter row in the target, and a flag in each transaction that writes a text
    void counterAndFlag()
    {
        exec(targetPath, {{"CREATE TABLE LICZNIK (N INTEGER)"}});
        exec(targetPath, {{"INSERT INTO LICZNIK (N) VALUES (0)"}});
        exec(targetPath, {{"CREATE TRIGGER B2B_TEXT_PISZE FOR B2B_TEXT AFTER INSERT OR UPDATE AS BEGIN "
                           "RDB$SET_CONTEXT('USER_TRANSACTION', 'PISZE', '1'); END"}});
    }

    // a commit that wrote takes long enough for the next batch to meet it; before its wait it runs
    // what is given
    void slowCommits(const QString& first = QString())
    {
        exec(targetPath,
             {{QStringLiteral("CREATE TRIGGER POWOLNE_ZATWIERDZENIE ON TRANSACTION COMMIT AS DECLARE I INTEGER = 0; "
                              "BEGIN IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'PISZE') = '1') THEN BEGIN %1 "
                              "WHILE (I < 300000) DO I = I + 1; END END")
                   .arg(first)}});
    }

    Outcome copyOnce(const Shape& s, bool oneConnection)
    {
        m_oneConnection = oneConnection;
        newDatabases();
        QString direct;
        if (s.cut) {
            DestDatabase().Close();
            const QString file = QStringLiteral("/target%1.fdb").arg(databases);
            testsupport::makeDatabase(m_server.path() + file, QStringLiteral("b2b.sql,b2b_tables.sql"));
            QFile::setPermissions(m_server.path() + file, QFileDevice::Permissions(0x6666)); // the server's user
            targetPath = m_relay.host() + m_server.path() + file;
            direct = QStringLiteral("localhost:") + m_server.path() + file;
        }
        s.prepare(*this);
        if (oneConnection) {
            // a second attachment of the login is refused, but for the watch that cuts links
            exec(targetPath, {{"CREATE EXCEPTION JEDNO_POLACZENIE 'baza przyjmuje jedno połączenie'"}});
            exec(targetPath, {{"CREATE TRIGGER JEDNO_POLACZENIE ON CONNECT AS BEGIN "
                               "IF (EXISTS (SELECT 1 FROM MON$ATTACHMENTS A "
                               "WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0 "
                               "AND A.MON$USER = CURRENT_USER AND NOT EXISTS (SELECT 1 FROM MON$CONTEXT_VARIABLES V "
                               "WHERE V.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID AND V.MON$VARIABLE_NAME = "
                               "'OBSERWATOR'))) THEN EXCEPTION JEDNO_POLACZENIE; END"}});
        }
        DestDatabase().Close();
        if (s.cut)
            m_watch.emplace(direct, m_relay);
        // a connection sees the database's triggers of its start
        open(DestDatabase(), targetPath);
        const int from = int(log().size());
        Outcome o;
        o.oneConnection = oneConnection;
        try {
            TTableCopier copier(SrcDatabase(), DestDatabase());
            const TableCopier::TCopyResult r = copier.Copy(s.copy());
            o.result = QStringLiteral("%1 walked, %2 counted, %3").arg(r.Walked).arg(r.Total).arg(r.SourceRead);
        } catch (const std::exception& e) {
            o.result = QStringLiteral("raised: ") + mask(QString::fromUtf8(e.what()));
        }
        // the one connection the target takes is given back before it is read
        m_watch.reset();
        SrcDatabase().Close();
        DestDatabase().Close();
        for (const QString& sql : s.selects)
            o.rows << QStringLiteral("-- ") + sql << rows(targetPath, sql);
        for (const QString& l : log().mid(from))
            o.lines << mask(l);
        return o;
    }

private:
    testsupport::ServerDir m_server;
    testsupport::TcpProxy m_relay;
    std::optional<TCutWatch> m_watch;
    bool m_oneConnection = false;

    // what differs between two runs of one copy: the files and the numbers of transactions
    QString mask(QString line) const
    {
        line.replace(targetPath, QStringLiteral("<cel>")).replace(sourcePath, QStringLiteral("<źródło>"));
        static const QRegularExpression transaction(QStringLiteral("(transaction number is )\\d+"));
        line.replace(transaction, QStringLiteral("\\1#"));
        return line;
    }
};

const char* const kTexts = "SELECT * FROM B2B_TEXT ORDER BY INDEKS, JEZYK";
const char* const kCounter = "SELECT N FROM LICZNIK";
const char* const kCards = "SELECT * FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS";

// the written source texts, every one
void expectAllTexts(TableCopierEquivalenceTest& t, int n)
{
    EXPECT_EQ(t.rows(t.targetPath, "SELECT COUNT(*), MIN(INDEKS), MAX(INDEKS) FROM B2B_TEXT"),
              QStringList{QStringLiteral("%1|%2|%3").arg(n).arg(key(1), key(n))});
}

// the target as the source, column by column
void expectTargetIsSource(TableCopierEquivalenceTest& t, const char* sql)
{
    EXPECT_EQ(t.rows(t.targetPath, sql), t.rows(t.sourcePath, sql));
}

// The nullable card columns that take part in the NULL patterns, and a value of each for row i
// (the target's own values differ).
const QStringList kPatternColumns = {"B2B_INDEKS", "NAZWA_1",       "NAZWA_2", "EAN",  "JEDNOSTKA_MIARY",
                                     "CENNIK",     "STAN_AKTUALNY", "PRODUKT", "WAGA", "NAZWA"};
QVariant patternValue(int column, int i, bool target)
{
    const int v = target ? 7000 + i : i * 10 + column;
    switch (column) {
    case 4:
    case 5:
    case 7:
        return v;
    case 6:
    case 8:
        return QString::number(v) + QStringLiteral(".2500");
    default:
        return (target ? QStringLiteral("cel ") : QStringLiteral("źródło ")) + QString::number(v);
    }
}

const QList<Shape> kShapes = {
    {
        "CommitTriggerOnASharedRow",
        "a commit trigger updating one shared row, a table trigger setting a context flag",
        [] { return B2B2B2BTables::B2BTexts(); },
        [](TableCopierEquivalenceTest& t) {
            t.texts(1000);
            t.counterAndFlag();
            t.slowCommits("UPDATE LICZNIK SET N = N + 1;");
        },
        {kTexts, kCounter},
        [](TableCopierEquivalenceTest& t, const Outcome&) {
            expectAllTexts(t, 1000);
            // one count per batch that wrote
            EXPECT_EQ(t.rows(t.targetPath, kCounter), QStringList{"10"});
        },
    },
    {
        "TableTriggerOnASharedCounter",
        "a table trigger updating one shared counter row",
        [] { return B2B2B2BTables::B2BTexts(); },
        [](TableCopierEquivalenceTest& t) {
            t.texts(1000);
            t.counterAndFlag();
            t.exec(t.targetPath, {{"CREATE TRIGGER B2B_TEXT_LICZNIK FOR B2B_TEXT AFTER INSERT OR UPDATE AS BEGIN "
                                   "UPDATE LICZNIK SET N = N + 1; END"}});
            t.slowCommits();
        },
        {kTexts, kCounter},
        [](TableCopierEquivalenceTest& t, const Outcome&) {
            expectAllTexts(t, 1000);
            EXPECT_EQ(t.rows(t.targetPath, kCounter), QStringList{"1000"});
        },
    },
    {
        "RefusedCommitThenSlowCommits",
        "a refused commit, then slow commits",
        [] { return B2B2B2BTables::B2BTexts(); },
        [](TableCopierEquivalenceTest& t) {
            t.texts(500);
            t.counterAndFlag();
            t.exec(t.targetPath, {{"CREATE EXCEPTION ODMOWA 'odmowa zatwierdzenia'"}});
            t.exec(t.targetPath, {{"CREATE TRIGGER B2B_TEXT_ODMOWA FOR B2B_TEXT AFTER INSERT OR UPDATE AS BEGIN "
                                   "IF (NEW.INDEKS = 'K0150') THEN RDB$SET_CONTEXT('USER_TRANSACTION', 'ODMOWA', "
                                   "'1'); END"}});
            t.slowCommits("IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'ODMOWA') = '1') THEN EXCEPTION ODMOWA;");
        },
        {kTexts},
        [](TableCopierEquivalenceTest& t, const Outcome& o) {
            // the refused batch alone is lost
            EXPECT_EQ(t.rows(t.targetPath, "SELECT COUNT(*) FROM B2B_TEXT WHERE INDEKS BETWEEN 'K0101' AND 'K0200'"),
                      QStringList{"0"});
            EXPECT_EQ(t.rows(t.targetPath, "SELECT COUNT(*) FROM B2B_TEXT"), QStringList{"400"});
            EXPECT_EQ(o.lines.filter("Wycofano niezatwierdzone pozycje tabeli B2B_TEXT : 100 pozycji").size(), 1)
                << o.lines.join('\n').toStdString();
        },
    },
    {
        "CutDuringACommitOneKeyInTwoBatches",
        "a connection cut during a commit, one key in two batches",
        [] {
            TableCopier::TTableCopy d = B2B2B2BTables::Stocks();
            d.Source = QStringLiteral("SELECT * FROM STAN_MAGAZYNOW ORDER BY REZERWACJA");
            return d;
        },
        [](TableCopierEquivalenceTest& t) {
            // rows 150 and 250 share a key; STAN is the row's place
            QList<TableCopierEquivalenceTest::Statement> s;
            for (int pos = 1; pos <= 300; ++pos)
                s << TableCopierEquivalenceTest::Statement{
                    "INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, REZERWACJA, STAN) VALUES (:P1, 1, :P2, :P3)",
                    {pos == 250 ? QStringLiteral("T0150") : QStringLiteral("T%1").arg(pos, 4, 10, QLatin1Char('0')),
                     pos, pos}};
            t.exec(t.sourcePath, s);
            // the first commit of the batch that holds row 150 waits until the links are cut;
            // every commit that wrote is slow
            t.exec(t.targetPath, {{"CREATE TABLE CIECIE (N INTEGER)"}});
            t.exec(t.targetPath,
                   {{"CREATE TRIGGER STAN_PISZE FOR STAN_MAGAZYNOW AFTER INSERT OR UPDATE AS BEGIN "
                     "RDB$SET_CONTEXT('USER_TRANSACTION', 'PISZE', '1'); "
                     "IF (NEW.REZERWACJA = 150) THEN RDB$SET_CONTEXT('USER_TRANSACTION', 'TNIJ', '1'); END"}});
            t.slowCommits("IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'TNIJ') = '1' AND NOT EXISTS "
                          "(SELECT 1 FROM CIECIE)) THEN BEGIN "
                          "IN AUTONOMOUS TRANSACTION DO INSERT INTO CIECIE (N) VALUES (1); "
                          "WHILE (I < 20000) DO BEGIN I = I + 1; "
                          "IN AUTONOMOUS TRANSACTION DO IF (EXISTS (SELECT 1 FROM CIECIE WHERE N = 2)) THEN "
                          "I = 20000; END I = 0; END");
        },
        {"SELECT * FROM STAN_MAGAZYNOW ORDER BY TOWAR, MAGAZYN", "SELECT N FROM CIECIE"},
        [](TableCopierEquivalenceTest& t, const Outcome&) {
            // the cut happened during the commit, and the later row of the key won
            EXPECT_EQ(t.rows(t.targetPath, "SELECT LIST(N) FROM (SELECT N FROM CIECIE ORDER BY N)"),
                      QStringList{"1,2"});
            EXPECT_EQ(t.rows(t.targetPath, "SELECT CAST(STAN AS INTEGER) FROM STAN_MAGAZYNOW WHERE TOWAR = 'T0150'"),
                      QStringList{"250"});
            EXPECT_EQ(t.rows(t.targetPath, "SELECT COUNT(*) FROM STAN_MAGAZYNOW"), QStringList{"299"});
        },
        true,
    },
    {
        "TwinLostMidCopy",
        "a twin connection lost mid-copy",
        [] { return B2B2B2BTables::B2BTexts(); },
        [](TableCopierEquivalenceTest& t) {
            // the target holds every text, one in ten changed since: its rows are read ahead
            t.texts(1000, {}, [](int i, QString& held) {
                if (i % 10 == 0)
                    held = QStringLiteral("dawny ") + held;
                return true;
            });
            // writing K0500 ends every other attachment of the target, those of the twins, and
            // notes how many it ended
            t.exec(t.targetPath, {{"CREATE TABLE ODCIETE (N INTEGER)"}});
            t.exec(t.targetPath,
                   {{"CREATE TRIGGER B2B_TEXT_ODCINA FOR B2B_TEXT AFTER UPDATE AS DECLARE N INTEGER; BEGIN "
                     "IF (NEW.INDEKS = 'K0500') THEN IN AUTONOMOUS TRANSACTION DO BEGIN "
                     "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                     "MON$SYSTEM_FLAG = 0 INTO :N; DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                     "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0; INSERT INTO ODCIETE (N) VALUES (:N); END END"}});
        },
        {kTexts},
        [](TableCopierEquivalenceTest& t, const Outcome& o) {
            expectTargetIsSource(t, kTexts);
            // the copy with twins lost one at least
            const QStringList ended = t.rows(t.targetPath, "SELECT LIST(N) FROM ODCIETE");
            if (o.oneConnection)
                EXPECT_EQ(ended, QStringList{"0"});
            else
                EXPECT_NE(ended, QStringList{"0"});
        },
    },
    {
        "TrailingBlanksAtTheInlineLength",
        "target texts of the inline length plus trailing blanks",
        [] { return B2B2B2BTables::B2BTexts(); },
        [](TableCopierEquivalenceTest& t) {
            // three text columns share the inline bytes of a row
            const int inlineLength = db::InlineSelect::RowInlineBytes / 3;
            const QString full = QString(inlineLength, QLatin1Char('x'));
            t.texts(
                60, [&](int i) { return i == 30 || i == 31 ? full : QStringLiteral("opis %1").arg(i); },
                [](int i, QString& held) {
                    if (i == 30)
                        held += QStringLiteral("   ");
                    if (i == 31)
                        held += QString(3000, QLatin1Char(' '));
                    return true;
                });
        },
        {kTexts},
        [](TableCopierEquivalenceTest& t, const Outcome&) { expectTargetIsSource(t, kTexts); },
    },
    {
        "TrailingBlanksAtTheColumnLimit",
        "a card's description of the inline length plus trailing blanks",
        [] { return B2B2B2BTables::StockCards(); },
        [](TableCopierEquivalenceTest& t) {
            const QString full = QString(db::InlineSelect::PerColumnBytes, QLatin1Char('y'));
            QList<TableCopierEquivalenceTest::Statement> s, g;
            for (int i = 1; i <= 40; ++i) {
                const QString opis = i == 20 ? full : QStringLiteral("opis %1").arg(i);
                s << TableCopierEquivalenceTest::Statement{
                    "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, OPIS, NAZWA_1) VALUES (:P1, :P2, :P1)", {key(i), opis}};
                g << TableCopierEquivalenceTest::Statement{
                    "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, OPIS, NAZWA_1) VALUES (:P1, :P2, :P1)",
                    {key(i), i == 20 ? opis + QStringLiteral("  ") : opis}};
            }
            t.exec(t.sourcePath, s);
            t.exec(t.targetPath, g);
        },
        {kCards},
        [](TableCopierEquivalenceTest& t, const Outcome&) { expectTargetIsSource(t, kCards); },
    },
    {
        "ManyNullPatterns",
        "many NULL patterns",
        [] { return B2B2B2BTables::StockCards(); },
        [](TableCopierEquivalenceTest& t) {
            // 300 cards, each with its own pattern of NULL columns; the target holds every other one,
            // all columns filled with values of its own
            QList<TableCopierEquivalenceTest::Statement> s, g;
            const QString columns = kPatternColumns.join(", ");
            const QString params = QStringLiteral(":P2, :P3, :P4, :P5, :P6, :P7, :P8, :P9, :P10, :P11");
            const QString insert =
                QStringLiteral("INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, %1) VALUES (:P1, %2)").arg(columns, params);
            for (int i = 1; i <= 300; ++i) {
                const int pattern = (i * 37) % 1024;
                QVariantList sv{key(i)}, tv{key(i)};
                for (int c = 0; c < kPatternColumns.size(); ++c) {
                    sv << (pattern & (1 << c) ? QVariant() : patternValue(c, i, false));
                    tv << patternValue(c, i, true);
                }
                s << TableCopierEquivalenceTest::Statement{insert, sv};
                if (i % 2)
                    g << TableCopierEquivalenceTest::Statement{insert, tv};
            }
            t.exec(t.sourcePath, s);
            t.exec(t.targetPath, g);
        },
        {kCards},
        [](TableCopierEquivalenceTest& t, const Outcome&) {
            // a source NULL leaves the target's value; a new card has NULL there
            QStringList expected;
            for (int i = 1; i <= 300; ++i) {
                const int pattern = (i * 37) % 1024;
                QStringList cells{key(i)};
                for (int c = 0; c < kPatternColumns.size(); ++c) {
                    const QVariant v = pattern & (1 << c) ? (i % 2 ? patternValue(c, i, true) : QVariant())
                                                          : patternValue(c, i, false);
                    cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                }
                expected << cells.join('|');
            }
            EXPECT_EQ(t.rows(t.targetPath, QStringLiteral("SELECT INDEKS, %1 FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS")
                                               .arg(kPatternColumns.join(", "))),
                      expected);
        },
    },
    {
        "CollatedTextColumn",
        "a collated text column",
        [] { return B2B2B2BTables::StockCards(); },
        [](TableCopierEquivalenceTest& t) {
            for (const QString& path : {t.sourcePath, t.targetPath})
                t.exec(path, {{"ALTER TABLE KARTOTEKI_MAGAZYNOWE ADD NAZWA_PL VARCHAR(60) CHARACTER SET WIN1250 "
                               "COLLATE PXW_PLK"}});
            const QStringList words{QStringLiteral("Żółw"), QStringLiteral("żółw"),   QStringLiteral("Łódź"),
                                    QStringLiteral("ŁÓDŹ"), QStringLiteral("źdźbło"), QStringLiteral("Ćma")};
            QList<TableCopierEquivalenceTest::Statement> s, g;
            const char* insert = "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, NAZWA_PL, NAZWA_1) VALUES (:P1, :P2, :P3)";
            for (int i = 1; i <= 300; ++i) {
                const QString word = words[i % words.size()] + QLatin1Char(' ') + QString::number(i);
                s << TableCopierEquivalenceTest::Statement{insert, {key(i), word, word}};
                // the target differs only in letter case in one card of five, and lacks one of three
                if (i % 3)
                    g << TableCopierEquivalenceTest::Statement{
                        insert, {key(i), i % 5 ? word : word.toUpper(), i % 5 ? word : word.toUpper()}};
            }
            t.exec(t.sourcePath, s);
            t.exec(t.targetPath, g);
        },
        {kCards},
        [](TableCopierEquivalenceTest& t, const Outcome&) { expectTargetIsSource(t, kCards); },
    },
};

} // namespace

TEST_P(TableCopierEquivalenceTest, ACopyEndsAsOnATargetThatTakesOneConnection)
{
    const Shape& s = GetParam();
    const Outcome alone = copyOnce(s, true);
    if (s.expect) {
        SCOPED_TRACE("the target takes one connection");
        s.expect(*this, alone);
    }
    const Outcome many = copyOnce(s, false);
    if (s.expect) {
        SCOPED_TRACE("the target takes every connection");
        s.expect(*this, many);
    }
    EXPECT_EQ(many.result, alone.result);
    EXPECT_EQ(many.lines, alone.lines);
    EXPECT_EQ(many.rows, alone.rows);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TableCopierEquivalenceTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.id); });
