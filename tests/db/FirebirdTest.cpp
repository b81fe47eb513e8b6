/*
 * Exercises the Firebird layer against a real engine. Most tests use FirebirdTest, which builds a
 * database from db_layer.sql in a temporary directory and connects att to it before each test. The
 * server tests make their own database through ServerDir's connection string instead. Values of
 * each column type go in as parameters and come back through Query, with Timestamp and Time
 * keeping a fourth decimal that QDateTime and QTime lose. Other tests cover how transactions end,
 * lost connections, engine errors and their texts, metadata checks, identifier quoting and the
 * attachment's cache of prepared statements.
 */
#include "db/Firebird.h"
#include "db/Metadata.h"
#include "db/Text.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDateTime>

using db::Attachment;
using db::Decimal;
using db::Query;
using db::Transaction;

namespace {

// gtest makes a new fixture for each test, so each test has its own TempDir and database, and rows
// written in one test never reach another; path is kept so a test can open a second Attachment on
// the same file.
class FirebirdTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    QString path;
    Attachment att;

    void SetUp() override
    {
        // The script gives T_VALUES, its generator T_VALUES_GEN, its trigger T_VALUES_BI and the
        // row with KLUCZ 1000 that several tests read.
        path = testsupport::makeDatabase(dir.file("layer.fdb"), "db_layer.sql");
        att.connect(path, testsupport::adminUser(), testsupport::adminPassword());
    }
};

// Returns the first column of the first row; a missing row is a non-fatal EXPECT failure, since
// gtest's ASSERT macros cannot be used in a function that returns a value.
QVariant scalar(Transaction& tr, const QString& sql)
{
    Query q(tr, sql);
    q.execute();
    EXPECT_TRUE(q.next()) << sql.toStdString();
    return q.value(0);
}

} // namespace

TEST_F(FirebirdTest, ScriptFixtureRanWithItsTriggerAndData)
{
    Transaction tr(att);
    EXPECT_EQ(scalar(tr, "select NAZWA from T_VALUES where KLUCZ = 1000").toString(),
              QStringLiteral("z pliku; z średnikiem"));
    // The key written is -1, yet RETURNING reports the stored row, so the value read is the one
    // the trigger put in.
    Query ins(tr, "insert into T_VALUES (KLUCZ, NAZWA) values (-1, 'x') returning KLUCZ");
    ins.execute();
    ASSERT_TRUE(ins.next());
    EXPECT_EQ(ins.value("KLUCZ").toInt(), 1); // from the generator, via the trigger's :N
}

TEST_F(FirebirdTest, ValuesTravelBothWaysWithTheirTypes)
{
    // Since 7 is odd, i * 7 % 256 runs through every byte value in each 256 steps; i = 37 gives
    // 259 % 256 = 3.
    const QByteArray picture = [] {
        QByteArray b;
        for (int i = 0; i < 100000; ++i)
            b.append(char(i * 7 % 256)); // zero bytes and high bytes included
        return b;
    }();
    // Far longer than one 32767-unit piece, so this text goes in and comes out in several.
    const QString longText = QString(70000, QChar(u'ż')) + QStringLiteral("koniec");
    // Whole milliseconds only, which a QDateTime can hold, so this value should come back exactly.
    const QDateTime when(QDate(2026, 2, 28), QTime(23, 59, 58, 123));

    Transaction tr(att);
    {
        Query q(tr,
                "insert into T_VALUES (KLUCZ, NAZWA, NAZWA_OCT, KOD, ILOSC, CENA, WAGA, DUZA, MALA, DZIEN, GODZINA, "
                "CZAS, OPIS, OBRAZ, FLAGA) values (:K, :NAZWA, :OCT, :KOD, :ILOSC, :CENA, :WAGA, :DUZA, :MALA, "
                ":DZIEN, :GODZINA, :CZAS, :OPIS, :OBRAZ, :FLAGA)");
        // Set as "k" for the placeholder :K: parameter names match without regard to case.
        q.setParam("k", 7);
        q.setParam("NAZWA", QStringLiteral("Zażółć gęślą jaźń ĄĘŁŃÓŚŹŻ"));
        q.setParam("OCT", QByteArray("\x00\xff\x10", 3));
        q.setParam("KOD", QStringLiteral("AB"));
        // Passed as a Decimal so its digits reach the column as written, not through a double.
        q.setParam("ILOSC", QVariant::fromValue(*Decimal::fromString("12345678901.1234")));
        q.setParam("CENA", QStringLiteral("19.99")); // text into NUMERIC: converted by the engine, no locale
        q.setParam("WAGA", 0.25);
        // 9e18 lies beyond 32 bits but under the 64-bit limit, so DUZA checks the full 64-bit
        // path.
        q.setParam("DUZA", qlonglong(9000000000000000000LL));
        q.setParam("MALA", -3);
        q.setParam("DZIEN", QDate(1999, 12, 31));
        q.setParam("GODZINA", QTime(7, 8, 9));
        q.setParam("CZAS", when);
        q.setParam("OPIS", longText);
        q.setParam("OBRAZ", picture);
        q.setParam("FLAGA", true);
        q.execute();
        EXPECT_EQ(q.rowsAffected(), 1);
    }
    Query q(tr, "select * from T_VALUES where KLUCZ = :K");
    q.setParam("K", 7);
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("NAZWA").toString(), QStringLiteral("Zażółć gęślą jaźń ĄĘŁŃÓŚŹŻ"));
    EXPECT_EQ(q.value("NAZWA_OCT").toByteArray(), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(q.value("KOD").toString(), QStringLiteral("AB   ")); // CHAR keeps its padding
    const QVariant ilosc = q.value("ILOSC");
    // ILOSC comes back as a Decimal, not a double, so its four decimals are kept.
    ASSERT_EQ(ilosc.typeId(), qMetaTypeId<Decimal>());
    EXPECT_EQ(ilosc.value<Decimal>().toString(), QStringLiteral("12345678901.1234"));
    EXPECT_EQ(q.value("CENA").value<Decimal>().toString(), QStringLiteral("19.99"));
    EXPECT_DOUBLE_EQ(q.value("WAGA").toDouble(), 0.25);
    EXPECT_EQ(q.value("DUZA").toLongLong(), 9000000000000000000LL);
    EXPECT_EQ(q.value("MALA").toInt(), -3);
    EXPECT_EQ(q.value("DZIEN").toDate(), QDate(1999, 12, 31));
    EXPECT_EQ(q.value("GODZINA").toTime(), QTime(7, 8, 9));
    EXPECT_EQ(q.value("CZAS").toDateTime(), when);
    EXPECT_EQ(q.value("OPIS").toString(), longText);
    EXPECT_EQ(q.value("OBRAZ").toByteArray(), picture);
    EXPECT_TRUE(q.value("FLAGA").toBool());
    // HASLO was left out of the insert, so it holds NULL.
    EXPECT_TRUE(q.isNull("HASLO"));
    EXPECT_FALSE(q.next());
}

// A long text blob travels in pieces: where a piece ends changes nothing, also inside a character
// of two UTF-16 units or beside bytes the converter's tables lack.
TEST_F(FirebirdTest, LongTextBlobsAreTheSameWhereverTheirPiecesEnd)
{
    // 32767 'ą' come first, so the emoji's two UTF-16 units fall on either side of unit 32767,
    // where a piece ends.
    const QString beyond =
        QString(32767, QChar(u'ą')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(40000, QChar(u'x'));
    // Written as a QByteArray these bytes go in as they are, with the three odd bytes starting
    // right at byte 32767.
    const QByteArray odd = QByteArray(32767, 'a') + QByteArray("\x98\x81\x83", 3) + QByteArray(40000, '\xb3');
    struct Case {
        const char* name;
        QVariant written;
        QByteArray bytes; // as the engine holds them
    };
    // For the text case the stored bytes are the layer's own toWire conversion; for the byte case
    // they are the bytes written.
    const QList<Case> cases = {
        {"a character WIN1250 lacks across the first piece's end", beyond, db::toWire(beyond)},
        {"bytes the tables lack across a segment's end", odd, odd},
    };
    // one character the target lacks is one "?"
    EXPECT_EQ(cases[0].bytes.size(), 32767 + 1 + 40000);
    Transaction tr(att);
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        {
            Query ins(tr, "insert into T_VALUES (KLUCZ, OPIS) values (:K, :OPIS)");
            ins.setParam("K", 500 + i);
            ins.setParam("OPIS", cases[i].written);
            ins.execute();
        }
        // The cast to sub_type 0 gives the stored bytes with no conversion, while the first column
        // gives them as text, so both sides of the conversion are compared.
        Query q(tr, "select OPIS, cast(OPIS as blob sub_type 0) from T_VALUES where KLUCZ = :K");
        q.setParam("K", 500 + i);
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(1).toByteArray(), cases[i].bytes);
        // Read as text it must equal fromWire of the stored bytes, so reading converts the same
        // way wherever a piece ended.
        EXPECT_EQ(q.value(0).toString(), db::fromWire(cases[i].bytes));
    }
}

// Every value the engine can hold comes back byte for byte after a read and a write through the
// layer; the engine itself writes the texts the test compares.
TEST_F(FirebirdTest, TimeStampsAndTimesTravelToTheLastDecimal)
{
    // Each text carries four decimals; the list includes a leap day, year ends, the first day of
    // year 1 and the last of year 9999, and a NULL last.
    const QList<QVariant> stamps = {
        "2024-01-02 07:05:09.0001",
        "2024-01-02 07:05:09.1234",
        "2024-01-02 07:05:09.9999",
        "2024-02-29 00:00:00.0000",
        "2024-12-31 23:59:59.9999",
        "0001-01-01 00:00:00.0000",
        "1858-11-16 23:59:59.9999",
        "1899-12-31 12:00:00.0001",
        "2101-01-01 00:00:00.0001",
        "9999-12-31 23:59:59.9999",
        QVariant(),
    };
    Transaction tr(att);
    for (int i = 0; i < stamps.size(); ++i) {
        // The time column takes the stamp's time part through a cast in the engine, so one text
        // parameter fills both columns.
        Query q(tr, "insert into T_VALUES (KLUCZ, CZAS, GODZINA) "
                    "values (:K, cast(:T as timestamp), cast(cast(:T as timestamp) as time))");
        q.setParam("K", i + 1);
        q.setParam("T", stamps[i]);
        q.execute();
    }
    QList<QVariantList> read;
    {
        // The range 1 to 99 keeps out the script's row with KLUCZ 1000.
        Query q(tr, "select KLUCZ, CZAS, GODZINA from T_VALUES where KLUCZ between 1 and 99 order by KLUCZ");
        q.execute();
        while (q.next())
            read << QVariantList{q.value(0), q.value(1), q.value(2)};
    }
    ASSERT_EQ(read.size(), stamps.size());
    for (const QVariantList& r : read) {
        // Each value read goes back 100 keys higher, so the join below pairs each original with
        // its round trip.
        Query q(tr, "insert into T_VALUES (KLUCZ, CZAS, GODZINA) values (:K, :CZAS, :GODZINA)");
        q.setParam("K", r[0].toInt() + 100);
        q.setParam("CZAS", r[1]);
        q.setParam("GODZINA", r[2]);
        q.execute();
    }

    // Casting to varchar makes the engine write the texts compared; is not distinct from counts
    // two NULLs as equal, so the NULL stamp gives 1 too.
    Query q(tr, "select a.KLUCZ, cast(b.CZAS as varchar(24)), cast(b.GODZINA as varchar(13)), "
                "iif(a.CZAS is not distinct from b.CZAS and a.GODZINA is not distinct from b.GODZINA, 1, 0) "
                "from T_VALUES a join T_VALUES b on b.KLUCZ = a.KLUCZ + 100 "
                "where a.KLUCZ between 1 and 99 order by a.KLUCZ");
    q.execute();
    for (int i = 0; i < stamps.size(); ++i) {
        // A NULL QVariant gives an empty string, hence the trace label.
        const QString text = stamps[i].toString();
        SCOPED_TRACE(text.isEmpty() ? std::string("NULL") : text.toStdString());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(1).toString(), text);
        // mid(11) drops the date and its space, "2024-01-02 ", leaving "07:05:09.0001".
        EXPECT_EQ(q.value(2).toString(), text.mid(11));
        EXPECT_EQ(q.value(3).toInt(), 1);
        // the layer's own text form is the engine's
        const QVariantList& r = read[i];
        if (stamps[i].isNull()) {
            EXPECT_TRUE(r[1].isNull());
            EXPECT_TRUE(r[2].isNull());
            continue;
        }
        ASSERT_EQ(r[1].typeId(), qMetaTypeId<db::Timestamp>());
        ASSERT_EQ(r[2].typeId(), qMetaTypeId<db::Time>());
        EXPECT_EQ(r[1].value<db::Timestamp>().toString(), text);
        EXPECT_EQ(r[2].value<db::Time>().toString(), text.mid(11));
    }
    EXPECT_FALSE(q.next());
}

TEST(FirebirdTimestampTest, ConvertsForDisplayAndArithmeticAndComparesExactly)
{
    // The fourth argument counts ten-thousandths of a second: 1234 is .1234 s.
    const db::Timestamp exact = db::Timestamp::of(QDate(2026, 3, 1), db::Time::of(7, 5, 9, 1234));
    const QVariant v = QVariant::fromValue(exact);
    // QDateTime holds milliseconds, so .1234 becomes .123.
    EXPECT_EQ(v.toDateTime(), QDateTime(QDate(2026, 3, 1), QTime(7, 5, 9, 123)));
    EXPECT_EQ(v.toString(), QStringLiteral("2026-03-01 07:05:09.1234"));
    // The log text stops at whole seconds.
    EXPECT_EQ(db::paramLogText("DATA_ZAPISU", v), QStringLiteral("2026-03-01 07:05:09"));

    // a clock's value has no fourth decimal, and arithmetic goes through QDateTime
    const db::Timestamp fromClock = db::Timestamp::fromDateTime(v.toDateTime());
    EXPECT_EQ(fromClock.toString(), QStringLiteral("2026-03-01 07:05:09.1230"));
    // Equality compares all four decimals, so .1230 differs from .1234, and the QVariant
    // comparison below does the same.
    EXPECT_FALSE(fromClock == exact);
    EXPECT_NE(v, QVariant::fromValue(fromClock));
    EXPECT_EQ(v, QVariant::fromValue(db::Timestamp::of(QDate(2026, 3, 1), db::Time::of(7, 5, 9, 1234))));
    EXPECT_EQ(db::Timestamp::fromDateTime(exact.toDateTime().addDays(1)).toString(),
              QStringLiteral("2026-03-02 07:05:09.1230"));

    const QVariant t = QVariant::fromValue(db::Time::of(23, 59, 59, 9999));
    // 9999 becomes 999: the fourth decimal is cut, not rounded, so the time never passes into the
    // next second.
    EXPECT_EQ(t.toTime(), QTime(23, 59, 59, 999));
    EXPECT_EQ(t.toString(), QStringLiteral("23:59:59.9999"));
    EXPECT_EQ(db::Time::fromTime(QTime(0, 0)).toString(), QStringLiteral("00:00:00.0000"));
}

TEST_F(FirebirdTest, PolishLettersAreWin1250OnTheWire)
{
    Transaction tr(att);
    // written as a literal in the statement text, read back as bytes and as text
    att.executeImmediate(tr, QStringLiteral("insert into T_VALUES (KLUCZ, NAZWA) values (3, 'łódź')"));
    // The cast to octets gives the stored bytes without conversion.
    Query q(tr, "select NAZWA, cast(NAZWA as varchar(40) character set octets) as B from T_VALUES where KLUCZ = 3");
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("NAZWA").toString(), QStringLiteral("łódź"));
    EXPECT_EQ(q.value("B").toByteArray(), QByteArray("\xb3\xf3\x64\x9f")); // WIN1250 bytes
}

TEST_F(FirebirdTest, NullGoesInAndComesOut)
{
    Transaction tr(att);
    {
        // NULL goes in two ways, an invalid QVariant and setNull, into text, numeric, blob and
        // timestamp columns.
        Query q(tr, "insert into T_VALUES (KLUCZ, NAZWA, ILOSC, OPIS, OBRAZ, CZAS) values (:K, :N, :I, :O, :B, :C)");
        q.setParam("K", 5);
        q.setParam("N", QVariant());
        q.setNull("I");
        q.setParam("O", QVariant());
        q.setParam("B", QVariant());
        q.setParam("C", QVariant());
        q.execute();
    }
    Query q(tr, "select NAZWA, ILOSC, OPIS, OBRAZ, CZAS from T_VALUES where KLUCZ = 5");
    q.execute();
    ASSERT_TRUE(q.next());
    for (int i = 0; i < q.fieldCount(); ++i)
        EXPECT_TRUE(q.value(i).isNull()) << q.field(i).name.toStdString();
    // text() of a NULL field is an empty string.
    EXPECT_EQ(q.text("NAZWA"), QString());
    // a parameter left unset is NULL too
    Query c(tr, "select count(*) from T_VALUES where KLUCZ = :K");
    // :K is never set, so the where clause compares with NULL, matches no row, and the count is 0
    // rather than an error.
    c.execute();
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.value(0).toInt(), 0);
}

TEST_F(FirebirdTest, ReturningGivesItsRowAtOnce)
{
    Transaction tr(att);
    Query q(tr,
            "update or insert into T_VALUES (KLUCZ, NAZWA) values (:K, :N) matching (KLUCZ) returning KLUCZ, NAZWA");
    q.setParam("K", -1);
    q.setParam("N", "nowy");
    q.execute();
    // No next() is called: with RETURNING the row is there right after execute, and the key is the
    // generator's, not the -1 written.
    EXPECT_EQ(q.value("KLUCZ").toInt(), 1);
    EXPECT_EQ(q.value("NAZWA").toString(), QStringLiteral("nowy"));
}

TEST_F(FirebirdTest, PreparedOnceServesManyExecutions)
{
    Transaction tr(att);
    const QString sql = QStringLiteral("insert into T_VALUES (KLUCZ, NAZWA) values (:K, :N)");
    // Each Query is new but the text is the same, so all 200 share one prepared statement from the
    // attachment's cache.
    for (int i = 1; i <= 200; ++i) {
        Query q(tr, sql);
        q.setParam("K", i);
        q.setParam("N", QStringLiteral("wiersz %1").arg(i));
        q.execute();
    }
    EXPECT_EQ(att.cachedStatementCount(), 1);
    EXPECT_EQ(scalar(tr, "select count(*) from T_VALUES where KLUCZ between 1 and 200").toInt(), 200);

    // the same text open twice at once gets a second statement, not the busy one
    Query outer(tr, "select KLUCZ from T_VALUES where KLUCZ <= :K order by KLUCZ");
    outer.setParam("K", 3);
    outer.execute();
    int rows = 0;
    while (outer.next()) {
        // inner has outer's text while outer's cursor is still open; with K of 1, 2 and 3 it reads
        // 1 + 2 + 3 rows.
        Query inner(tr, "select KLUCZ from T_VALUES where KLUCZ <= :K order by KLUCZ");
        inner.setParam("K", outer.value(0));
        inner.execute();
        while (inner.next())
            ++rows;
    }
    EXPECT_EQ(rows, 1 + 2 + 3);
}

TEST_F(FirebirdTest, TextLongerThanTheColumnIsRefusedByTheEngine)
{
    Transaction tr(att);
    Query q(tr, "insert into T_VALUES (KLUCZ, KOD, HASLO) values (:K, :KOD, :HASLO)");
    q.setParam("K", 9);
    // KOD holds five characters, as the padded "AB   " read earlier shows.
    q.setParam("KOD", QStringLiteral("too long for five"));
    q.setParam("HASLO", QStringLiteral("tajne"));
    try {
        q.execute();
        FAIL() << "no error";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.hasCode(335544321) || e.hasCode(335544914)) << e.fullText().toStdString(); // string truncation
        EXPECT_NE(e.sqlCode(), 0);
        EXPECT_TRUE(e.sql().contains("insert into T_VALUES"));
        const QString all = e.fullText();
        // The full error text lists each parameter; HASLO's value is masked, so "tajne" never
        // appears in it.
        EXPECT_TRUE(all.contains(QStringLiteral("KOD = too long for five")));
        EXPECT_TRUE(all.contains(QStringLiteral("HASLO = ***")));
        EXPECT_FALSE(all.contains(QStringLiteral("tajne")));
    }
}

TEST_F(FirebirdTest, BadNumberTextIsAConversionError)
{
    Transaction tr(att);
    Query q(tr, "insert into T_VALUES (KLUCZ, ILOSC) values (:K, :I)");
    q.setParam("K", 10);
    q.setParam("I", QStringLiteral("abc"));
    // "abc" into the numeric ILOSC fails at execute; the same Query then takes a good value and
    // runs again.
    EXPECT_THROW(q.execute(), db::Error);
    q.setParam("I", QStringLiteral("1.5"));
    q.execute();
    // 1.5 is stored at ILOSC's scale of four, hence "1.5000".
    EXPECT_EQ(scalar(tr, "select ILOSC from T_VALUES where KLUCZ = 10").value<Decimal>().toString(),
              QStringLiteral("1.5000"));
}

TEST_F(FirebirdTest, NowaitLockConflictFailsAtOnce)
{
    {
        Transaction tr(att);
        att.executeImmediate(tr, "insert into T_VALUES (KLUCZ, NAZWA) values (1, 'a')");
        tr.commit();
    }
    Attachment other;
    other.connect(path, testsupport::adminUser(), testsupport::adminPassword());
    // Two attachments, so t2's update meets the row t1 has changed; had t2 waited for t1, the test
    // would block here instead of failing.
    Transaction t1(att), t2(other);
    Query u1(t1, "update T_VALUES set NAZWA = 'b' where KLUCZ = 1");
    u1.execute();
    Query u2(t2, "update T_VALUES set NAZWA = 'c' where KLUCZ = 1");
    try {
        u2.execute();
        FAIL() << "no conflict";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.fullText().toStdString();
        EXPECT_FALSE(e.isConnectionLost());
    }
}

// What a transaction leaves behind when it goes, by how its work ended.
TEST_F(FirebirdTest, ATransactionKeepsOnlyWhatWasCommittedWhenItGoes)
{
    enum class End { None, Commit, RetainingThenMore, Rollback };
    struct Case {
        const char* name;
        End end;
        int kept; // rows of the two written that another attachment sees afterwards
    };
    const Case cases[] = {
        {"left uncommitted", End::None, 0},
        {"committed", End::Commit, 2},
        {"committed retaining, then more written", End::RetainingThenMore, 1},
        {"rolled back", End::Rollback, 0},
    };
    Attachment other;
    other.connect(path, testsupport::adminUser(), testsupport::adminPassword());
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two fresh keys per case, 1 and 2, then 3 and 4, so each case counts only its own rows.
        const int first = ++key, second = ++key;
        {
            // The transaction ends with its scope: uncommitted work is lost then, and a
            // commitRetaining keeps only the first row.
            Transaction tr(att);
            EXPECT_TRUE(tr.isActive()); // started when made
            att.executeImmediate(tr, QStringLiteral("insert into T_VALUES (KLUCZ) values (%1)").arg(first));
            if (c.end == End::RetainingThenMore)
                tr.commitRetaining();
            Query q(tr, "insert into T_VALUES (KLUCZ) values (:K)");
            q.setParam("K", second);
            q.execute();
            if (c.end == End::Commit)
                tr.commit();
            if (c.end == End::Rollback)
                tr.rollback();
        }
        // A read-only transaction on the other attachment, started after the block, counts what
        // was committed.
        Transaction seen(other, true);
        EXPECT_EQ(
            scalar(seen, QStringLiteral("select count(*) from T_VALUES where KLUCZ in (%1, %2)").arg(first).arg(second))
                .toInt(),
            c.kept);
    }
}

TEST_F(FirebirdTest, ATransactionNeedsAConnectionUnlessItWaitsForItsFirstStatement)
{
    Attachment none;
    try {
        // Making a Transaction starts it at once, so without a connection the constructor throws.
        Transaction tr(none);
        FAIL() << "started without a connection";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Brak połączenia z bazą danych"));
    }

    // a connection's default transaction: made before the connection, started by its first statement
    Transaction later(none, false, Transaction::Start::AtFirstStatement);
    EXPECT_FALSE(later.isActive());
    // The connection comes after the transaction was made; its first statement starts it.
    none.connect(path, testsupport::adminUser(), testsupport::adminPassword());
    EXPECT_EQ(scalar(later, "select count(*) from T_VALUES where KLUCZ = 1000").toInt(), 1);
    EXPECT_TRUE(later.isActive());
    later.commit();
    EXPECT_FALSE(later.isActive());
    // and after its end, by the next one
    EXPECT_EQ(scalar(later, "select count(*) from T_VALUES where KLUCZ = 1000").toInt(), 1);
    EXPECT_TRUE(later.isActive());
}

TEST_F(FirebirdTest, CommitRetainingKeepsTheTransaction)
{
    Transaction tr(att);
    att.executeImmediate(tr, "insert into T_VALUES (KLUCZ, NAZWA) values (1, 'a')");
    // The first row is committed and visible elsewhere, yet tr stays active for more work.
    tr.commitRetaining();
    EXPECT_TRUE(tr.isActive());

    Attachment other;
    other.connect(path, testsupport::adminUser(), testsupport::adminPassword());
    Transaction seen(other, true);
    EXPECT_EQ(scalar(seen, "select count(*) from T_VALUES where KLUCZ = 1").toInt(), 1);

    att.executeImmediate(tr, "insert into T_VALUES (KLUCZ, NAZWA) values (2, 'b')");
    // Row 2 is undone while tr stays active.
    tr.rollbackRetaining();
    EXPECT_TRUE(tr.isActive());
    tr.rollback();
    EXPECT_FALSE(tr.isActive());
    tr.rollback(); // only when active: a second call does nothing
    // A commit after the end throws nothing either, and the count below shows row 2 stays undone.
    tr.commit();
    Transaction again(att);
    EXPECT_EQ(scalar(again, "select count(*) from T_VALUES where KLUCZ in (1, 2)").toInt(), 1);
}

TEST_F(FirebirdTest, ReadOnlyTransactionRefusesWrites)
{
    // The true argument makes the transaction read-only.
    Transaction ro(att, true);
    EXPECT_THROW(att.executeImmediate(ro, "insert into T_VALUES (KLUCZ) values (1)"), db::Error);
}

TEST_F(FirebirdTest, FieldsAreFoundByAliasOrNameAndUnknownOnesFail)
{
    Transaction tr(att);
    Query q(tr, "select KLUCZ as K, NAZWA from T_VALUES where KLUCZ = 1000");
    q.execute();
    ASSERT_TRUE(q.next());
    // Names match without regard to case, by alias or by the column's own name.
    EXPECT_EQ(q.value("k").toInt(), 1000);
    EXPECT_EQ(q.value("KLUCZ").toInt(), 1000);
    EXPECT_EQ(q.fieldIndex("nazwa"), 1);
    EXPECT_EQ(q.field(1).relation, QStringLiteral("T_VALUES"));
    EXPECT_EQ(q.field(1).kind, db::FieldInfo::Kind::Text);
    // An unknown name throws, whether read or bound.
    EXPECT_THROW(q.value("NIEMA"), db::Error);
    EXPECT_THROW(q.setParam("NIEMA", 1), db::Error);
}

TEST_F(FirebirdTest, MetadataTests)
{
    Transaction tr(att);
    EXPECT_TRUE(db::IsTableExists(tr, "T_VALUES"));
    EXPECT_FALSE(db::IsTableExists(tr, "t_values")); // names as the database stores them
    EXPECT_TRUE(db::IsGeneratorExists(tr, "T_VALUES_GEN"));
    EXPECT_FALSE(db::IsGeneratorExists(tr, "NO_GEN"));
    EXPECT_TRUE(db::IsTriggerExists(tr, "T_VALUES_BI"));
    EXPECT_FALSE(db::IsTriggerExists(tr, "NO_TRIG"));
    EXPECT_TRUE(db::IsFieldExists(tr, "T_VALUES", "OBRAZ"));
    EXPECT_FALSE(db::IsFieldExists(tr, "T_VALUES", "NIEMA"));
}

TEST_F(FirebirdTest, QuotedIdentifiersKeepOutsideNamesHarmless)
{
    EXPECT_TRUE(db::isPlainIdentifier("KARTOTEKI_MAGAZYNOWE"));
    // A quote and a semicolon make the name not plain.
    EXPECT_FALSE(db::isPlainIdentifier("X\"; drop table T"));
    EXPECT_FALSE(db::isPlainIdentifier(""));
    // A name with a quote inside; the table is later found under this very name, so quoting kept
    // the quote.
    const QString odd = QStringLiteral("DZIWNA\"NAZWA");
    Transaction tr(att);
    att.executeImmediate(
        tr,
        QStringLiteral("create table %1 (%2 integer)").arg(db::quoteIdentifier(odd), db::quoteIdentifier("KOL\"UMNA")));
    tr.commit();
    Transaction tr2(att);
    EXPECT_TRUE(db::IsTableExists(tr2, odd));
    Query q(tr2, QStringLiteral("insert into %1 (%2) values (:V)")
                     .arg(db::quoteIdentifier(odd), db::quoteIdentifier("KOL\"UMNA")));
    q.setParam("V", 4);
    q.execute();
    EXPECT_EQ(q.rowsAffected(), 1);
}

TEST(FirebirdConnectTest, MissingDatabaseIsAnError)
{
    testsupport::TempDir dir;
    Attachment att;
    // dir.file names a file that was never created.
    EXPECT_THROW(att.connect(dir.file("none.fdb"), "SYSDBA", "x"), db::Error);
    EXPECT_FALSE(att.isConnected());
}

// Through the server on 127.0.0.1, as the programs connect in production.
TEST(FirebirdServerTest, ConnectsThroughLocalhost)
{
    testsupport::ServerDir dir;
    const QString cs = dir.connectionString("server.fdb");
    {
        Attachment att;
        // create makes the database and leaves att connected to it.
        att.create(cs, testsupport::adminUser(), testsupport::adminPassword(), "WIN1250");
        Transaction tr(att);
        att.executeImmediate(tr, "create table T (N varchar(20))");
        tr.commit();
        Transaction tr2(att);
        Query q(tr2, "insert into T (N) values (:N)");
        q.setParam("N", QStringLiteral("świeży"));
        q.execute();
        tr2.commit();
    }
    Attachment att;
    att.connect(cs, testsupport::adminUser(), testsupport::adminPassword());
    EXPECT_TRUE(att.isConnected());
    {
        Transaction tr(att);
        EXPECT_EQ(scalar(tr, "select N from T").toString(), QStringLiteral("świeży"));
    }
    // Dropping the database also leaves att unconnected.
    att.dropDatabase();
    EXPECT_FALSE(att.isConnected());

    Attachment bad;
    try {
        // A wrong password must fail; only that the error has some text is checked.
        bad.connect(cs, testsupport::adminUser(), "wrong-password");
        FAIL() << "connected with a wrong password";
    } catch (const db::Error& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
}

// A connection the server ends (an administrator, an idle cut) is lost: the first call says so
// as EConnectionLost, and nothing more is sent through it; every end of its objects returns.
TEST(FirebirdServerTest, AConnectionTheServerEndedIsLostAndNotCalledAgain)
{
    testsupport::ServerDir dir;
    const QString cs = dir.connectionString("ended.fdb");
    {
        Attachment maker;
        maker.create(cs, testsupport::adminUser(), testsupport::adminPassword(), "WIN1250");
        Transaction tr(maker);
        maker.executeImmediate(tr, "create table T (N integer)");
        tr.commit();
    }
    Attachment att;
    att.connect(cs, testsupport::adminUser(), testsupport::adminPassword());
    int guarded = 0;
    // The guard runs on a writing transaction's commit and not on a read-only one, as the counts
    // below show.
    att.setCommitGuard([&] { ++guarded; });
    // a statement and a transaction end before their attachment is detached
    {
        Transaction tr(att);
        Query insert(tr, "insert into T (N) values (1)");
        insert.execute();
        {
            // this database's attachments but the one doing it: only the test's own
            Attachment admin;
            admin.connect(cs, testsupport::adminUser(), testsupport::adminPassword());
            Transaction killer(admin);
            // Deleting rows of MON$ATTACHMENTS has the server end those attachments;
            // MON$SYSTEM_FLAG = 0 leaves its system attachments alone.
            admin.executeImmediate(killer, "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                           "and MON$SYSTEM_FLAG = 0");
            killer.commit();
        }
        // The layer learns of the end only at its next call, so att is not lost yet.
        EXPECT_FALSE(att.isLost());
        try {
            insert.execute();
            FAIL() << "a statement went through an ended connection";
        } catch (const db::EConnectionLost& e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.fullText().toStdString();
        }
        EXPECT_TRUE(att.isLost());
        // Lost yet still connected: the link stays until detach.
        EXPECT_TRUE(att.isConnected());
        // the commit is refused before its guard, a new statement or transaction without a call
        EXPECT_THROW(tr.commit(), db::EConnectionLost);
        EXPECT_EQ(guarded, 0);
        EXPECT_THROW(insert.execute(), db::EConnectionLost);
        EXPECT_THROW(Transaction(att).start(), db::EConnectionLost);
        // A rollback through the lost link returns and ends tr without throwing.
        tr.rollback();
        EXPECT_FALSE(tr.isActive());
    }
    // detach returns even though the link is lost.
    att.detach();
    EXPECT_FALSE(att.isConnected());

    // connected again, it is a new link
    att.connect(cs, testsupport::adminUser(), testsupport::adminPassword());
    EXPECT_FALSE(att.isLost());
    {
        Transaction again(att);
        // The insert of 1 was never committed, so the table is empty.
        EXPECT_EQ(scalar(again, "select count(*) from T").toInt(), 0);
        Query insert2(again, "insert into T (N) values (2)");
        insert2.execute();
        again.commit();
        // The writing commit ran the guard once.
        EXPECT_EQ(guarded, 1);
        Transaction reading(att, true);
        EXPECT_EQ(scalar(reading, "select count(*) from T").toInt(), 1);
        reading.commit();
        EXPECT_EQ(guarded, 1); // read-only: not guarded
    }
    att.dropDatabase();
}

// An integer the column's width cannot hold is refused by the engine, never cut to fit.
TEST_F(FirebirdTest, IntegersBeyondTheColumnWidthAreRefusedNotCut)
{
    // The stored cases show MALA holds 16 bits, KLUCZ 32 and DUZA 64; cut to fit, 65536 + 7 would
    // be 7 and 4294967298 would be 2.
    struct Case {
        const char* column;
        qint64 value;
        bool stored;
    };
    const Case cases[] = {
        {"MALA", 32767, true},           {"MALA", -32768, true},       {"MALA", 40000, false},
        {"MALA", 65536 + 7, false},      {"KLUCZ", 2147483647, true},  {"KLUCZ", 4294967298LL, false},
        {"KLUCZ", -2147483649LL, false}, {"DUZA", 4294967298LL, true},
    };
    int key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(c.column).arg(c.value).toStdString());
        Transaction tr(att);
        // For KLUCZ the value is the key itself; other columns get keys from 101 up.
        const bool keyColumn = QString::fromLatin1(c.column) == QLatin1String("KLUCZ");
        Query q(tr, keyColumn ? QStringLiteral("INSERT INTO T_VALUES (KLUCZ) VALUES (:V)")
                              : QStringLiteral("INSERT INTO T_VALUES (KLUCZ, %1) VALUES (:K, :V)").arg(c.column));
        if (!keyColumn)
            q.setParam(QStringLiteral("K"), ++key);
        q.setParam(QStringLiteral("V"), c.value);
        if (!c.stored) {
            // The engine refuses the value at execute; the rollback ends this case's transaction.
            EXPECT_THROW(q.execute(), db::Error);
            tr.rollback();
            continue;
        }
        q.execute();
        const QString read = keyColumn
                                 ? QStringLiteral("SELECT KLUCZ FROM T_VALUES WHERE KLUCZ = %1").arg(c.value)
                                 : QStringLiteral("SELECT %1 FROM T_VALUES WHERE KLUCZ = %2").arg(c.column).arg(key);
        EXPECT_EQ(scalar(tr, read).toLongLong(), c.value);
        // Rolling back leaves no row for a later case, such as key 2147483647.
        tr.rollback();
    }
}

// More statement texts than the bound: the idle ones beyond it are freed on the server, least
// recently used first; one used all along is never prepared again, and one in use stays.
TEST_F(FirebirdTest, IdlePreparedStatementsStayWithinTheBoundLeastRecentlyUsedFreedFirst)
{
    // the server's own list of this attachment's statements, in a snapshot of its own
    auto serverStatements = [&](const QString& like) {
        Transaction mon(att, true);
        // The monitoring select is itself one of the attachment's statements when the pattern
        // matches it, hence the less one below.
        Query q(mon, "select MON$STATEMENT_ID from MON$STATEMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION "
                     "and MON$SQL_TEXT like :T");
        q.setParam("T", like);
        q.execute();
        QList<qint64> ids;
        while (q.next())
            ids << q.value(0).toLongLong();
        return ids;
    };
    Transaction tr(att);
    // held keeps its cursor open through all that follows, so its statement is in use and must
    // stay.
    Query held(tr, "select KLUCZ from T_VALUES where KLUCZ <= :K order by KLUCZ /* held */");
    held.setParam("K", 1000);
    held.execute();
    auto runKept = [&] {
        // Run once before the churn and after every 50 churn texts, so it is never the least
        // recently used.
        Query q(tr, "select count(*) from RDB$DATABASE where 1 = :A /* kept */");
        q.setParam("A", 1);
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
    };
    runKept();
    const QList<qint64> kept = serverStatements("%/* kept */%");
    ASSERT_EQ(kept.size(), 1);

    // Twice the bound of new texts, so at least a bound's worth must be freed.
    for (int i = 0; i < 2 * Attachment::MaxIdleStatements; ++i) {
        // Each i makes a new text; i = 0, "select 0 from", is the oldest, so it must be gone by
        // the end.
        Query q(tr, QStringLiteral("select %1 from RDB$DATABASE where 1 = :A /* churn */").arg(i));
        q.setParam("A", 1);
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), i);
        if (i % 50 == 0)
            runKept();
    }
    EXPECT_LE(att.cachedStatementCount(), Attachment::MaxIdleStatements + 1); // and the one held
    EXPECT_GE(att.cachedStatementCount(), Attachment::MaxIdleStatements);
    // the server's count, less the monitoring select itself
    EXPECT_LE(serverStatements("%").size() - 1, Attachment::MaxIdleStatements + 1);
    // The same server id as before means the kept text was never prepared again.
    EXPECT_EQ(serverStatements("%/* kept */%"), kept);
    EXPECT_TRUE(serverStatements("select 0 from %").isEmpty());
    EXPECT_EQ(serverStatements("%/* held */%").size(), 1);
    // held still gives its row: the fresh database's only row in range is 1000.
    ASSERT_TRUE(held.next());
    EXPECT_EQ(held.value(0).toInt(), 1000);
}
