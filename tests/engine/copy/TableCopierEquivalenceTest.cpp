// The copier against the plain row upsert: a twin of the target, made alike, gets in source order
// one UPDATE OR INSERT ... MATCHING of each source row's non-NULL columns (the add-only filter:
// only where no row of a second twin, kept as the target stood before the walk, matches the lookup
// values), a commit every batch, a refused row noted and passed over. Whatever the target's
// constraints, triggers, collations and defaults, the copy ends with every column of every row as
// the twin, and logs the same refusals.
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

using TableCopier::TRowFilter;
using TableCopier::TTableCopier;

namespace {

class TableCopierEquivalenceTest;

// What a copy left behind.
struct Outcome {
    QStringList rows;     // of every select of the shape, in turn
    QStringList refusals; // the messages of the refused rows, masked
    QStringList lines;    // of the day log
    QString result;       // the result, or what the copy raised
};

struct Shape {
    const char* id; // the test's name
    const char* name;
    std::function<TableCopier::TTableCopy()> copy;
    QList<TRowFilter> filters; // the modes it concerns: Every (4, 5), MissingOnly (6)
    // data, triggers and constraints of fresh databases; twin: the target is the twin
    std::function<void(TableCopierEquivalenceTest&, bool twin)> prepare;
    // the target as compared, one select per table
    QStringList selects;
    // what the copy must give in the mode Every besides the twin's rows; empty: only the equality
    std::function<void(TableCopierEquivalenceTest&, const Outcome&)> expect = {};
    // the target on the server behind the relay, whose links are all cut once a commit notes
    // itself in its table CIECIE (N = 1)
    bool cut = false;
    // what the copy must give in the mode MissingOnly besides the twin's rows
    std::function<void(TableCopierEquivalenceTest&, const Outcome&)> expectMissing = {};
    // the target on the server, reached through localhost (cut: behind the relay)
    bool server = false;
};

QString key(int i)
{
    return QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'));
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Cuts the relay's links while a commit of the target waits for it: the commit notes itself in
// CIECIE, the watch cuts and notes the cut (N = 2), which lets the commit go on. It reads on a
// link of its own, past the relay.
class TCutWatch {
public:
    TCutWatch(const QString& direct, testsupport::TcpProxy& relay) : m_relay(relay)
    {
        m_att.connect(direct, testsupport::adminUser(), testsupport::adminPassword());
        m_thread = std::thread([this] {
            while (!m_stop)
                if (value("SELECT COUNT(*) FROM CIECIE") == 1) {
                    m_relay.cut();
                    value("INSERT INTO CIECIE (N) VALUES (2) RETURNING N");
                    return;
                }
        });
    }
    ~TCutWatch()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    TCutWatch(const TCutWatch&) = delete;
    TCutWatch& operator=(const TCutWatch&) = delete;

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

// What differs between a copy and its twin beside the rows: the files and the numbers of
// transactions.
QString masked(QString line, const QStringList& paths)
{
    for (const QString& p : paths)
        line.replace(p, QStringLiteral("<baza>"));
    static const QRegularExpression transaction(QStringLiteral("(transaction number is )\\d+"));
    line.replace(transaction, QStringLiteral("\\1#"));
    return line;
}

// The plain row upsert of every source row into target, in the source's order; before is a twin
// of the target as it stood, which the add-only filter asks.
QStringList plainCopy(const QString& source, const QString& target, const QString& before,
                      const TableCopier::TTableCopy& d, TRowFilter filter)
{
    db::Attachment held;
    std::optional<db::Transaction> asked;
    if (filter == TRowFilter::MissingOnly && d.Goal) {
        held.connect(before, testsupport::adminUser(), testsupport::adminPassword());
        asked.emplace(held, true);
    }
    db::Attachment src;
    src.connect(source, testsupport::adminUser(), testsupport::adminPassword());
    db::Transaction read(src, true);
    db::Query q(read, d.Source);
    for (auto it = d.SourceParams.cbegin(); it != d.SourceParams.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.execute();
    db::Attachment dst;
    dst.connect(target, testsupport::adminUser(), testsupport::adminPassword());
    db::Transaction tr(dst);
    QStringList keys, lookup;
    for (const QString& k : d.Keys)
        keys << quoted(k);
    QStringList refusals;
    int counter = 1;
    const auto commit = [&] {
        try {
            tr.commit();
        } catch (const db::Error&) {
            // the batch is lost
            tr.rollbackQuietly(db::End::ForGood);
        }
        tr.start();
    };
    while (q.next()) {
        QStringList columns, params;
        QVariantList values;
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QString name = q.field(i).name;
            if (q.value(i).isNull() || d.Excluded.contains(name, Qt::CaseInsensitive))
                continue;
            columns << quoted(name);
            params << QStringLiteral(":P%1").arg(values.size());
            values << q.value(i);
        }
        try {
            bool write = true;
            if (filter == TRowFilter::MissingOnly && d.Goal) {
                QStringList where;
                QVariantList probe;
                for (const QString& l : d.Lookup) {
                    where << quoted(l) + QStringLiteral(" IS NOT DISTINCT FROM :L%1").arg(probe.size());
                    probe << q.value(q.fieldIndex(l));
                }
                db::Query m(*asked, QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE %2")
                                        .arg(quoted(d.Table), where.join(QStringLiteral(" AND "))));
                for (int i = 0; i < probe.size(); ++i)
                    m.setParam(QStringLiteral("L%1").arg(i), probe[i]);
                m.execute();
                write = !m.next();
            }
            if (write) {
                const QString sql = QStringLiteral("UPDATE OR INSERT INTO %1 (%2) VALUES (%3) MATCHING (%4)")
                                        .arg(quoted(d.Table), columns.join(", "), params.join(", "), keys.join(", "));
                db::Query w(tr, sql);
                for (int i = 0; i < values.size(); ++i)
                    w.setParam(QStringLiteral("P%1").arg(i), values[i]);
                w.execute();
            }
        } catch (const db::Error& e) {
            // the server undid this statement alone
            refusals << masked(e.message().section(QLatin1Char('\n'), 0, 0).trimmed(), {source, target});
        }
        if (d.BatchSize > 0 && ++counter > d.BatchSize) {
            counter = 1;
            commit();
        }
    }
    commit();
    tr.commit();
    read.commit();
    if (asked)
        asked->commit();
    return refusals;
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
            if (&r == &DestDatabase())
                m_watch.reset(); // the cut is done: the watch's link goes before the new one comes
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

    // The copy in the given mode, and the plain upserts into a twin of the target made alike.
    std::pair<Outcome, Outcome> copyBoth(const Shape& s, TRowFilter filter)
    {
        const TableCopier::TTableCopy d = s.copy();
        // the twin first, from a source of its own made alike
        newDatabases();
        const QString twinSource = sourcePath;
        const QString twin = targetPath;
        s.prepare(*this, true);
        QString before;
        if (filter == TRowFilter::MissingOnly && d.Goal) {
            newDatabases();
            s.prepare(*this, true);
            before = targetPath;
        }
        newDatabases();
        QString direct;
        if (s.cut || s.server) {
            DestDatabase().Close();
            const QString file = QStringLiteral("/target%1.fdb").arg(databases);
            testsupport::makeDatabase(m_server.path() + file, QStringLiteral("b2b.sql,b2b_tables.sql"));
            QFile::setPermissions(m_server.path() + file, QFileDevice::Permissions(0x6666)); // the server's user
            direct = QStringLiteral("localhost:") + m_server.path() + file;
            targetPath = s.cut ? m_relay.host() + m_server.path() + file : direct;
        }
        s.prepare(*this, false);
        const QStringList paths{sourcePath, targetPath, twinSource, twin};

        Outcome reference;
        reference.refusals = plainCopy(twinSource, twin, before, d, filter);
        for (const QString& sql : s.selects)
            reference.rows << QStringLiteral("-- ") + sql << rows(twin, sql);

        DestDatabase().Close();
        if (s.cut)
            m_watch.emplace(direct, m_relay);
        // a connection sees the database's triggers of its start
        open(DestDatabase(), targetPath);
        const int from = int(log().size());
        Outcome o;
        try {
            TTableCopier copier(SrcDatabase(), DestDatabase());
            const TableCopier::TCopyResult r = copier.Copy(d, filter);
            o.result = QStringLiteral("%1 walked, %2 counted, %3").arg(r.Walked).arg(r.Total).arg(r.SourceRead);
        } catch (const std::exception& e) {
            o.result = QStringLiteral("raised: ") + masked(QString::fromUtf8(e.what()), paths);
        }
        m_watch.reset();
        SrcDatabase().Close();
        DestDatabase().Close();
        for (const QString& sql : s.selects)
            o.rows << QStringLiteral("-- ") + sql << rows(targetPath, sql);
        static const QString refused = QStringLiteral("Wystąpił błąd wykonania polecenia SQL :");
        o.lines = log().mid(from);
        for (const QString& l : o.lines)
            if (l.startsWith(refused))
                o.refusals << masked(l.mid(refused.size()).section(QLatin1Char('\n'), 0, 0).trimmed(), paths);
        return {o, reference};
    }

private:
    testsupport::ServerDir m_server;
    testsupport::TcpProxy m_relay;
    std::optional<TCutWatch> m_watch;
};

const char* const kTexts = "SELECT * FROM B2B_TEXT ORDER BY INDEKS, JEZYK";
const char* const kCounter = "SELECT N FROM LICZNIK";
const char* const kCards = "SELECT * FROM KARTOTEKI_MAGAZYNOWE ORDER BY INDEKS";
const char* const kStocks = "SELECT * FROM STAN_MAGAZYNOW ORDER BY TOWAR, MAGAZYN";
const QList<TRowFilter> kBothModes = {TRowFilter::Every, TRowFilter::MissingOnly};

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

void expectNoRefusal(TableCopierEquivalenceTest&, const Outcome& o)
{
    EXPECT_TRUE(o.refusals.isEmpty()) << o.refusals.join('\n').toStdString();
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

// Cards with a flag the target fills itself when it is NULL (the rows of a NULL flag take another
// statement), in both databases; extra holds the target's further columns.
void cardsWithFlag(TableCopierEquivalenceTest& t, const QString& extra)
{
    t.exec(t.sourcePath, {{"ALTER TABLE KARTOTEKI_MAGAZYNOWE ADD FLAGA INTEGER"}});
    t.exec(t.targetPath, {{"ALTER TABLE KARTOTEKI_MAGAZYNOWE ADD FLAGA INTEGER DEFAULT 5"}});
    for (const QString& path : {t.sourcePath, t.targetPath})
        t.exec(path, {{QStringLiteral("ALTER TABLE KARTOTEKI_MAGAZYNOWE ADD %1").arg(extra)}});
}

const QList<Shape> kShapes = {
    {
        "CommitTriggerOnASharedRow",
        "a commit trigger updating one shared row, a table trigger setting a context flag",
        [] { return B2B2B2BTables::B2BTexts(); },
        {TRowFilter::Every},
        [](TableCopierEquivalenceTest& t, bool) {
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
        {TRowFilter::Every},
        [](TableCopierEquivalenceTest& t, bool) {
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
        {TRowFilter::Every},
        [](TableCopierEquivalenceTest& t, bool) {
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
        {TRowFilter::Every},
        [](TableCopierEquivalenceTest& t, bool twin) {
            // rows 150 and 250 share a key; STAN is the row's place
            QList<TableCopierEquivalenceTest::Statement> s;
            for (int pos = 1; pos <= 300; ++pos)
                s << TableCopierEquivalenceTest::Statement{
                    "INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, REZERWACJA, STAN) VALUES (:P1, 1, :P2, :P3)",
                    {pos == 250 ? QStringLiteral("T0150") : QStringLiteral("T%1").arg(pos, 4, 10, QLatin1Char('0')),
                     pos, pos}};
            t.exec(t.sourcePath, s);
            if (twin)
                return;
            // the first commit of the batch that holds row 150 waits until the links are cut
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
        {kStocks},
        [](TableCopierEquivalenceTest& t, const Outcome&) {
            // the cut happened during the commit, and the later row of the key won
            EXPECT_EQ(t.rows(t.targetPath, "SELECT LIST(N) FROM (SELECT N FROM CIECIE ORDER BY N)"),
                      QStringList{"1,2"});
            EXPECT_EQ(t.rows(t.targetPath, "SELECT CAST(STAN AS INTEGER) FROM STAN_MAGAZYNOW WHERE TOWAR = 'T0150'"),
                      QStringList{"250"});
        },
        true,
    },
    {
        "ARowRefusedBeforeACutIsLoggedOnce",
        "a row refused in a batch that a cut makes the copy write again",
        [] { return B2B2B2BTables::B2BTexts(); },
        {TRowFilter::Every},
        [](TableCopierEquivalenceTest& t, bool twin) {
            // K0010 is refused; writing K0080 the first time waits until the links are cut
            t.texts(100);
            t.exec(t.targetPath, {{"CREATE EXCEPTION ODMOWA_WIERSZA 'wiersz odrzucony'"}});
            t.exec(t.targetPath, {{"CREATE TRIGGER B2B_TEXT_ODMOWA FOR B2B_TEXT BEFORE INSERT OR UPDATE AS BEGIN "
                                   "IF (NEW.INDEKS = 'K0010') THEN EXCEPTION ODMOWA_WIERSZA; END"}});
            if (twin)
                return;
            t.exec(t.targetPath, {{"CREATE TABLE CIECIE (N INTEGER)"}});
            t.exec(t.targetPath,
                   {{"CREATE TRIGGER B2B_TEXT_TNIJ FOR B2B_TEXT AFTER INSERT OR UPDATE AS DECLARE I INTEGER = 0; "
                     "BEGIN IF (NEW.INDEKS = 'K0080' AND NOT EXISTS (SELECT 1 FROM CIECIE)) THEN BEGIN "
                     "IN AUTONOMOUS TRANSACTION DO INSERT INTO CIECIE (N) VALUES (1); "
                     "WHILE (I < 20000) DO BEGIN I = I + 1; "
                     "IN AUTONOMOUS TRANSACTION DO IF (EXISTS (SELECT 1 FROM CIECIE WHERE N = 2)) THEN "
                     "I = 20000; END END END"}});
        },
        {kTexts},
        [](TableCopierEquivalenceTest& t, const Outcome& o) {
            EXPECT_EQ(t.rows(t.targetPath, "SELECT LIST(N) FROM (SELECT N FROM CIECIE ORDER BY N)"),
                      QStringList{"1,2"});
            EXPECT_EQ(o.lines.filter("Ponowny zapis niezatwierdzonej partii").size(), 1)
                << o.lines.join('\n').toStdString();
            EXPECT_EQ(o.refusals.size(), 1) << o.refusals.join('\n').toStdString();
        },
        true,
    },
    {
        "TrailingBlanksAtTheInlineLength",
        "target texts of the inline length plus trailing blanks",
        [] { return B2B2B2BTables::B2BTexts(); },
        {TRowFilter::Every},
        [](TableCopierEquivalenceTest& t, bool) {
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
        {TRowFilter::Every},
        [](TableCopierEquivalenceTest& t, bool) {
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
        kBothModes,
        [](TableCopierEquivalenceTest& t, bool) {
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
        {TRowFilter::Every},
        [](TableCopierEquivalenceTest& t, bool) {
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
    {
        "AForeignKeyAcrossRowsOfDifferentNullShapes",
        "a unique key and a foreign key between rows of different NULL shapes",
        [] { return B2B2B2BTables::StockCards(); },
        kBothModes,
        [](TableCopierEquivalenceTest& t, bool) {
            // the third card of each triple names the second, whose flag is NULL, as its parent
            cardsWithFlag(t, QStringLiteral("RODZIC VARCHAR(25) CHARACTER SET WIN1250"));
            t.exec(t.targetPath, {{"ALTER TABLE KARTOTEKI_MAGAZYNOWE ADD CONSTRAINT KARTOTEKI_RODZIC FOREIGN KEY "
                                   "(RODZIC) REFERENCES KARTOTEKI_MAGAZYNOWE (INDEKS)"}});
            QList<TableCopierEquivalenceTest::Statement> s;
            const char* insert = "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, FLAGA, RODZIC) VALUES (:P1, :P2, :P3)";
            for (int i = 1; i <= 40; ++i) {
                const QString stem = QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0'));
                s << TableCopierEquivalenceTest::Statement{insert, {stem + "A", 1, QVariant()}}
                  << TableCopierEquivalenceTest::Statement{insert, {stem + "B", QVariant(), QVariant()}}
                  << TableCopierEquivalenceTest::Statement{insert, {stem + "C", 1, stem + "B"}};
            }
            t.exec(t.sourcePath, s);
        },
        {kCards},
        [](TableCopierEquivalenceTest& t, const Outcome& o) {
            expectNoRefusal(t, o);
            EXPECT_EQ(t.rows(t.targetPath, "SELECT COUNT(*), SUM(FLAGA), COUNT(RODZIC) FROM KARTOTEKI_MAGAZYNOWE"),
                      QStringList{"120|280|40"});
        },
    },
    {
        "AUniqueValueMovingToTheNextRow",
        "a value of a unique column moving from one row to the next",
        [] { return B2B2B2BTables::StockCards(); },
        {TRowFilter::Every},
        [](TableCopierEquivalenceTest& t, bool) {
            // the middle card of each triple gives its code up (its flag NULL) to the card after it
            cardsWithFlag(t, QStringLiteral("KOD VARCHAR(10) CHARACTER SET WIN1250"));
            t.exec(t.targetPath, {{"ALTER TABLE KARTOTEKI_MAGAZYNOWE ADD CONSTRAINT KARTOTEKI_KOD UNIQUE (KOD)"}});
            QList<TableCopierEquivalenceTest::Statement> s, g;
            const char* insert = "INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS, FLAGA, KOD) VALUES (:P1, :P2, :P3)";
            for (int i = 0; i < 30; ++i) {
                const QString code = QStringLiteral("A%1").arg(i);
                s << TableCopierEquivalenceTest::Statement{insert, {key(3 * i), 1, QStringLiteral("Z%1").arg(i)}}
                  << TableCopierEquivalenceTest::Statement{insert,
                                                           {key(3 * i + 1), QVariant(), QStringLiteral("B%1").arg(i)}}
                  << TableCopierEquivalenceTest::Statement{insert, {key(3 * i + 2), 1, code}};
                g << TableCopierEquivalenceTest::Statement{insert, {key(3 * i + 1), 2, code}};
            }
            t.exec(t.sourcePath, s);
            t.exec(t.targetPath, g);
        },
        {kCards},
        [](TableCopierEquivalenceTest& t, const Outcome& o) {
            expectNoRefusal(t, o);
            EXPECT_EQ(t.rows(t.targetPath, "SELECT KOD, FLAGA FROM KARTOTEKI_MAGAZYNOWE WHERE INDEKS = 'K0029'"),
                      QStringList{"A9|1"});
        },
    },
    {
        "AnAfterUpdateTriggerChangingLaterRows",
        "an AFTER UPDATE trigger changing rows that come later in the source",
        [] { return B2B2B2BTables::B2BTexts(); },
        {TRowFilter::Every},
        [](TableCopierEquivalenceTest& t, bool) {
            // the target holds every text as the source but K0100; its update rewrites two later ones
            t.texts(500, {}, [](int i, QString& held) {
                if (i == 100)
                    held = QStringLiteral("dawny opis 100");
                return true;
            });
            t.exec(t.targetPath, {{"CREATE TRIGGER B2B_TEXT_INNE FOR B2B_TEXT AFTER UPDATE AS BEGIN "
                                   "IF (NEW.INDEKS = 'K0100') THEN UPDATE B2B_TEXT SET OPIS = 'z wyzwalacza' "
                                   "WHERE INDEKS IN ('K0150', 'K0450'); END"}});
        },
        {kTexts},
        [](TableCopierEquivalenceTest& t, const Outcome&) { expectTargetIsSource(t, kTexts); },
    },
    {
        "QuotedColumnsWithDefaults",
        "quoted lower- and mixed-case columns with defaults",
        [] { return B2B2B2BTables::B2BTexts(); },
        kBothModes,
        [](TableCopierEquivalenceTest& t, bool) {
            t.exec(t.sourcePath, {{"ALTER TABLE B2B_TEXT ADD \"uwagi\" VARCHAR(20) CHARACTER SET WIN1250"}});
            t.exec(t.sourcePath, {{"ALTER TABLE B2B_TEXT ADD \"Kod\" INTEGER"}});
            t.exec(t.targetPath,
                   {{"ALTER TABLE B2B_TEXT ADD \"uwagi\" VARCHAR(20) CHARACTER SET WIN1250 DEFAULT 'domyslna'"}});
            t.exec(t.targetPath, {{"ALTER TABLE B2B_TEXT ADD \"Kod\" INTEGER DEFAULT 9"}});
            QList<TableCopierEquivalenceTest::Statement> s, g;
            const char* insert = "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, \"uwagi\", \"Kod\") "
                                 "VALUES (:P1, 1, :P2, :P3, :P4)";
            for (int i = 1; i <= 60; ++i) {
                s << TableCopierEquivalenceTest::Statement{insert,
                                                           {key(i), QStringLiteral("opis %1").arg(i),
                                                            i % 2 ? QVariant() : QVariant(QStringLiteral("u%1").arg(i)),
                                                            i % 3 ? QVariant() : QVariant(i)}};
                if (i > 30)
                    g << TableCopierEquivalenceTest::Statement{insert, {key(i), QStringLiteral("cel"), "cel", 7}};
            }
            t.exec(t.sourcePath, s);
            t.exec(t.targetPath, g);
        },
        {kTexts},
        [](TableCopierEquivalenceTest& t, const Outcome&) {
            // new texts without the values take the defaults, held ones keep theirs
            EXPECT_EQ(t.rows(t.targetPath, "SELECT \"uwagi\", \"Kod\" FROM B2B_TEXT WHERE INDEKS = 'K0001'"),
                      QStringList{"domyslna|9"});
            EXPECT_EQ(t.rows(t.targetPath, "SELECT \"uwagi\", \"Kod\" FROM B2B_TEXT WHERE INDEKS = 'K0031'"),
                      QStringList{"cel|7"});
        },
    },
    {
        "ACaseInsensitiveKeyWithTwoCaseVariants",
        "a key of a case-insensitive collation held in two letter cases",
        [] { return B2B2B2BTables::B2BTexts(); },
        kBothModes,
        [](TableCopierEquivalenceTest& t, bool) {
            // the target's key, a description and a name of its own ignore letter case (and accents)
            t.exec(t.targetPath, {{"DROP INDEX B2B_TEXT_IJ"}});
            t.exec(t.targetPath, {{"DROP TABLE B2B_TEXT"}});
            t.exec(t.targetPath,
                   {{"CREATE TABLE B2B_TEXT (INDEKS VARCHAR(25) CHARACTER SET WIN1250 COLLATE WIN_CZ_CI_AI, "
                     "JEZYK INTEGER, OPIS BLOB SUB_TYPE 1 CHARACTER SET WIN1250 COLLATE WIN_CZ_CI_AI, "
                     "NAZWA_1 VARCHAR(40) CHARACTER SET WIN1250 COLLATE WIN_CZ_CI_AI, "
                     "NAZWA_2 BLOB SUB_TYPE 1 CHARACTER SET WIN1250)"}});
            t.exec(t.targetPath, {{"CREATE INDEX B2B_TEXT_IJ ON B2B_TEXT (INDEKS, JEZYK)"}});
            t.texts(40, {}, [](int i, QString& held) {
                if (i % 10 == 0)
                    held = held.toUpper(); // the same text to the collation
                return i % 5 == 0 && i != 30;
            });
            const char* insert = "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, NAZWA_1) VALUES (:P1, 1, :P2, :P3)";
            t.exec(t.targetPath, {{insert, {"k0005", "mała litera 5", "nazwa 5"}},
                                  {insert, {"k0030", "mała litera 30", QStringLiteral("názwa 30")}},
                                  {insert, {"k0031", "mała litera 31", "NAZWA 31"}}});
        },
        {kTexts},
        [](TableCopierEquivalenceTest& t, const Outcome&) {
            // both rows of the key are updated, texts the same to the collation rewritten
            EXPECT_EQ(t.rows(t.targetPath, "SELECT INDEKS, OPIS, NAZWA_1 FROM B2B_TEXT WHERE INDEKS = 'K0005' "
                                           "ORDER BY INDEKS"),
                      (QStringList{"K0005|opis 5|nazwa 5", "K0005|opis 5|nazwa 5"}));
            EXPECT_EQ(t.rows(t.targetPath, "SELECT INDEKS, OPIS FROM B2B_TEXT WHERE INDEKS = 'K0010'"),
                      QStringList{"K0010|opis 10"});
        },
    },
    {
        "TwoRowsOfEachKeyBesideHeldOnes",
        "two rows of each key, the target holding every fifth key in a letter case of its own",
        [] { return B2B2B2BTables::B2BTexts(); },
        kBothModes,
        [](TableCopierEquivalenceTest& t, bool) {
            // the target's key ignores letter case; the rows of a key span batches at rows 100 and 200
            t.exec(t.targetPath, {{"DROP INDEX B2B_TEXT_IJ"}});
            t.exec(t.targetPath, {{"DROP TABLE B2B_TEXT"}});
            t.exec(t.targetPath,
                   {{"CREATE TABLE B2B_TEXT (INDEKS VARCHAR(25) CHARACTER SET WIN1250 COLLATE WIN_CZ_CI_AI, "
                     "JEZYK INTEGER, OPIS BLOB SUB_TYPE 1 CHARACTER SET WIN1250, "
                     "NAZWA_1 BLOB SUB_TYPE 1 CHARACTER SET WIN1250, NAZWA_2 BLOB SUB_TYPE 1 CHARACTER SET WIN1250)"}});
            t.exec(t.targetPath, {{"CREATE INDEX B2B_TEXT_IJ ON B2B_TEXT (INDEKS, JEZYK)"}});
            QList<TableCopierEquivalenceTest::Statement> s, g;
            const char* insert = "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P1, 1, :P2)";
            for (int i = 1; i <= 150; ++i) {
                s << TableCopierEquivalenceTest::Statement{insert, {key(i), QStringLiteral("pierwszy %1").arg(i)}}
                  << TableCopierEquivalenceTest::Statement{insert, {key(i), QStringLiteral("drugi %1").arg(i)}};
                if (i % 5 == 0)
                    g << TableCopierEquivalenceTest::Statement{insert, {key(i).toLower(), "cel"}};
            }
            t.exec(t.sourcePath, s);
            t.exec(t.targetPath, g);
        },
        {kTexts},
        [](TableCopierEquivalenceTest& t, const Outcome&) {
            EXPECT_EQ(t.rows(t.targetPath, "SELECT COUNT(*), COUNT(DISTINCT INDEKS) FROM B2B_TEXT"),
                      QStringList{"150|150"});
        },
        false,
        [](TableCopierEquivalenceTest& t, const Outcome&) {
            // a key held keeps its row, whatever its letter case; every other key has one row
            EXPECT_EQ(t.rows(t.targetPath, "SELECT COUNT(*), MIN(INDEKS), MAX(INDEKS) FROM B2B_TEXT "
                                           "WHERE CAST(OPIS AS VARCHAR(10)) = 'cel'"),
                      QStringList{"30|k0005|k0150"});
            EXPECT_EQ(t.rows(t.targetPath, "SELECT COUNT(*), COUNT(DISTINCT INDEKS) FROM B2B_TEXT"),
                      QStringList{"150|150"});
        },
    },
    {
        "ANullKeyAmongNewStocks",
        "a stock row without its warehouse among the new cards' stocks, held cards beside",
        [] { return B2B2B2BTables::Stocks(); },
        kBothModes,
        [](TableCopierEquivalenceTest& t, bool) {
            // seven warehouses a card, one of card T0014's (rows 92 to 98) without its number
            QList<TableCopierEquivalenceTest::Statement> s, g;
            const char* insert = "INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES (:P1, :P2, :P3)";
            for (int i = 0; i < 250; ++i) {
                const QString towar = QStringLiteral("T%1").arg(i / 7 + 1, 4, 10, QLatin1Char('0'));
                s << TableCopierEquivalenceTest::Statement{insert,
                                                           {towar, i == 95 ? QVariant() : QVariant(i % 7 + 1), i}};
                if (i % 49 == 0)
                    g << TableCopierEquivalenceTest::Statement{insert, {towar, 1, -1}};
            }
            t.exec(t.sourcePath, s);
            t.exec(t.targetPath, g);
        },
        {kStocks},
        [](TableCopierEquivalenceTest&, const Outcome& o) { EXPECT_EQ(o.refusals.size(), 1); },
        false,
        [](TableCopierEquivalenceTest& t, const Outcome& o) {
            // the refused row alone is missing from its card
            EXPECT_EQ(o.refusals.size(), 1);
            EXPECT_EQ(t.rows(t.targetPath, "SELECT COUNT(*) FROM STAN_MAGAZYNOW WHERE TOWAR = 'T0014'"),
                      QStringList{"6"});
        },
    },
    {
        "AThousandKeysElevenTimes",
        "1,000 keys each repeated 11 times in the source",
        [] {
            TableCopier::TTableCopy d = B2B2B2BTables::Stocks();
            d.Source = QStringLiteral("SELECT * FROM STAN_MAGAZYNOW ORDER BY REZERWACJA");
            return d;
        },
        kBothModes,
        [](TableCopierEquivalenceTest& t, bool) {
            // the rows of a key follow one another, their stocks differ; the target holds every
            // other key with a stock of its own
            QList<TableCopierEquivalenceTest::Statement> s, g;
            const char* insert =
                "INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, REZERWACJA, STAN) VALUES (:P1, 1, :P2, :P3)";
            for (int pos = 0; pos < 11000; ++pos) {
                const QString towar = QStringLiteral("T%1").arg(1000 + pos / 11);
                s << TableCopierEquivalenceTest::Statement{insert, {towar, pos, pos % 11}};
                if (pos % 22 == 0)
                    g << TableCopierEquivalenceTest::Statement{insert, {towar, -1, 99}};
            }
            t.exec(t.sourcePath, s);
            t.exec(t.targetPath, g);
        },
        {kStocks},
        [](TableCopierEquivalenceTest& t, const Outcome&) {
            EXPECT_EQ(t.rows(t.targetPath, "SELECT COUNT(*), MIN(STAN), MAX(STAN) FROM STAN_MAGAZYNOW"),
                      QStringList{"1000|10.0000|10.0000"});
        },
    },
    {
        "StocksOfNewCardsInSeveralWarehouses",
        "stock rows of new cards in several warehouses beside cards the target's stocks hold, by a collation, "
        "the target on the server",
        [] { return B2B2B2BTables::Stocks(); },
        kBothModes,
        [](TableCopierEquivalenceTest& t, bool) {
            // the target's product codes ignore letter case; a new card's rows span two batches
            t.exec(t.targetPath, {{"DROP INDEX STAN_MAGAZYNOW_TM"}});
            t.exec(t.targetPath, {{"DROP TABLE STAN_MAGAZYNOW"}});
            t.exec(t.targetPath, {{"CREATE TABLE STAN_MAGAZYNOW (TOWAR VARCHAR(25) CHARACTER SET WIN1250 COLLATE "
                                   "WIN_CZ_CI_AI, MAGAZYN INTEGER, STAN NUMERIC(15,4), REZERWACJA NUMERIC(15,4), "
                                   "DATA_ZMIANY TIMESTAMP)"}});
            t.exec(t.targetPath, {{"CREATE INDEX STAN_MAGAZYNOW_TM ON STAN_MAGAZYNOW (TOWAR, MAGAZYN)"}});
            QList<TableCopierEquivalenceTest::Statement> s, g;
            const char* insert = "INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, STAN) VALUES (:P1, :P2, :P3)";
            for (int m : {1, 3})
                s << TableCopierEquivalenceTest::Statement{insert, {"KM-0005", m, 5 * m}};
            for (int m : {1, 2})
                s << TableCopierEquivalenceTest::Statement{insert, {"KM-0001", m, 10 + m}}
                  << TableCopierEquivalenceTest::Statement{insert, {"KM-0002", m, 20 + m}}
                  << TableCopierEquivalenceTest::Statement{insert, {"KM-0003", m, 30 + m}};
            for (int m = 1; m <= 150; ++m)
                s << TableCopierEquivalenceTest::Statement{insert, {"KM-0009", m, m}};
            t.exec(t.sourcePath, s);
            g << TableCopierEquivalenceTest::Statement{insert, {"KM-0001", 1, 99}}
              << TableCopierEquivalenceTest::Statement{insert, {"km-0002", 7, 98}}
              << TableCopierEquivalenceTest::Statement{insert, {"KM-0003 ", 7, 97}};
            t.exec(t.targetPath, g);
        },
        {kStocks},
        {},
        false,
        [](TableCopierEquivalenceTest& t, const Outcome&) {
            // every row of a new card; nothing of the cards held, whatever their case or blanks
            EXPECT_EQ(t.rows(t.targetPath,
                             "SELECT TOWAR, COUNT(*), SUM(STAN) FROM STAN_MAGAZYNOW GROUP BY TOWAR ORDER BY TOWAR"),
                      (QStringList{"KM-0001|1|99.0000", "km-0002|1|98.0000", "KM-0003 |1|97.0000", "KM-0005|2|20.0000",
                                   "KM-0009|150|11325.0000"}));
        },
        true,
    },
};

} // namespace

TEST_P(TableCopierEquivalenceTest, ACopyEndsAsThePlainRowUpsertsOnATwinOfTheTarget)
{
    const Shape& s = GetParam();
    for (TRowFilter filter : s.filters) {
        SCOPED_TRACE(filter == TRowFilter::Every ? "every row upserted (4, 5)" : "only what is missing (6)");
        const auto [copy, plain] = copyBoth(s, filter);
        if (s.expect && filter == TRowFilter::Every)
            s.expect(*this, copy);
        if (s.expectMissing && filter == TRowFilter::MissingOnly)
            s.expectMissing(*this, copy);
        EXPECT_EQ(copy.rows, plain.rows);
        EXPECT_EQ(copy.refusals, plain.refusals);
        EXPECT_FALSE(copy.result.startsWith(QStringLiteral("raised"))) << copy.result.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, TableCopierEquivalenceTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.id); });
