#include "db/GroupWriter.h"
#include "db/Firebird.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

using db::Attachment;
using db::GroupWriter;
using db::Query;
using db::Transaction;

namespace {

// QTY refuses negative values and NAME holds 20 characters: the two ways a row is refused here.
const char* kTable = "CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), NOTE BLOB SUB_TYPE 1, "
                     "PIC BLOB SUB_TYPE 0, QTY NUMERIC(15, 4), CONSTRAINT QTY_OK CHECK (QTY IS NULL OR QTY >= 0))";
const QString kUpsert = QStringLiteral(
    "UPDATE OR INSERT INTO T (K, NAME, NOTE, PIC, QTY) VALUES (:K, :NAME, :NOTE, :PIC, :QTY) MATCHING (K)");
const QStringList kNames{"K", "NAME", "NOTE", "PIC", "QTY"};

QList<QVariant> goodRow(int k)
{
    return {k, QStringLiteral("nazwa %1").arg(k), QStringLiteral("opis %1 ").arg(k).repeated(k % 7 + 1),
            QByteArray(k % 5 * 100, char(k)), k * 1.5};
}

class GroupWriterTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    Attachment att;

    void open(const QString& charset = QStringLiteral("WIN1250"))
    {
        const QString path = testsupport::makeDatabase(dir.file("group_" + charset + ".fdb"), QString(), charset);
        att.connect(path, testsupport::adminUser(), testsupport::adminPassword());
        Transaction tr(att);
        att.executeImmediate(tr, kTable);
        tr.commit();
    }

    // every row of T by key: K, NAME, NOTE, PIC, QTY as text
    QMap<int, QStringList> rows()
    {
        Transaction tr(att, true);
        Query q(tr, "SELECT K, NAME, NOTE, PIC, QTY FROM T ORDER BY K");
        q.execute();
        QMap<int, QStringList> out;
        while (q.next())
            out.insert(
                q.value(0).toInt(),
                {q.text("NAME"), q.value("NOTE").isNull() ? "<null>" : q.text("NOTE"),
                 QString::fromLatin1(q.value("PIC").toByteArray().toHex()),
                 q.value("QTY").isNull() ? "<null>" : QString::number(q.value("QTY").value<db::Decimal>().toDouble())});
        return out;
    }

    static QStringList expected(const QList<QVariant>& v)
    {
        return {v[1].toString(), v[2].isNull() ? "<null>" : v[2].toString(),
                QString::fromLatin1(v[3].toByteArray().toHex()),
                v[4].isNull() ? "<null>" : QString::number(v[4].toDouble())};
    }
};

} // namespace

// A refused row, wherever it stands in its group, is reported with its statement and parameters,
// and the other rows of the group are written.
TEST_F(GroupWriterTest, ARefusedRowIsReportedAloneAndTheRestOfItsGroupIsKept)
{
    open();
    struct Case {
        const char* name;
        int refused;  // index among 16 rows
        bool tooLong; // a NAME over its length, else a negative QTY
    };
    const Case cases[] = {{"first", 0, false}, {"middle", 7, true}, {"last", 15, false}};
    int base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupWriter w;
        QMap<int, QList<QVariant>> written;
        for (int i = 0; i < 16; ++i) {
            QList<QVariant> v = goodRow(base + i);
            if (i == c.refused) {
                if (c.tooLong)
                    v[1] = QString(21, QLatin1Char('x'));
                else
                    v[4] = -1;
            } else {
                written.insert(base + i, v);
            }
            w.add(kUpsert, kNames, v, base + i);
        }
        Transaction tr(att);
        EXPECT_EQ(w.flush(tr), QList<qint64>{base + c.refused});
        tr.commit();
        ASSERT_EQ(w.refusals().size(), 1);
        const db::Error& e = w.refusals().first().error;
        EXPECT_EQ(e.sql(), kUpsert);
        ASSERT_EQ(e.params().size(), 5);
        EXPECT_EQ(e.params().first().name, "K");
        EXPECT_EQ(e.params().first().value, QString::number(base + c.refused));
        const auto all = rows();
        EXPECT_FALSE(all.contains(base + c.refused));
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            EXPECT_EQ(all.value(it.key()), expected(it.value())) << it.key();
        base += 100;
    }
}

TEST_F(GroupWriterTest, ManyRowsGoInFewGroupsAndTheReplayIsTheCallersWrite)
{
    open();
    QList<qint64> replayed;
    GroupWriter w([&](const GroupWriter::Row& r) {
        replayed << r.tag;
        return r.values.at(4).toInt() >= 0; // reported by the caller; not written here
    });
    for (int i = 0; i < 100; ++i) {
        QList<QVariant> v = goodRow(i);
        if (i == 70)
            v[4] = -5;
        w.add(kUpsert, kNames, v, i);
    }
    Transaction tr(att);
    EXPECT_EQ(w.flush(tr), QList<qint64>{70});
    tr.commit();
    // 100 rows: 64 + 32 + 4, and the group with row 70 replayed through the caller
    EXPECT_EQ(w.groupsSent(), 3);
    QList<qint64> group;
    for (int i = 64; i < 96; ++i)
        group << i;
    EXPECT_EQ(replayed, group);
    EXPECT_EQ(rows().size(), 100 - 32);
    EXPECT_EQ(w.pending(), 0);
}

// Values that do not fit inline, NULLs in every position and rows of two statements in one flush.
TEST_F(GroupWriterTest, LongTextsAndNullPatternsArriveAsSent)
{
    open();
    const QString insertSome = QStringLiteral("INSERT INTO T (K, NAME) VALUES (:K, :NAME)");
    GroupWriter w;
    QMap<int, QList<QVariant>> sent;
    for (int i = 0; i < 40; ++i) {
        QList<QVariant> v = goodRow(i);
        for (int c = 1; c < 5; ++c)
            if ((i >> (c - 1)) & 1)
                v[c] = QVariant(); // every NULL pattern of the four columns, mixed in the groups
        if (i == 9)
            v[2] = QString(GroupWriter::MaxInlineBytes + 5000, QChar(u'ź')) + QStringLiteral("koniec");
        if (i == 10)
            v[3] = QByteArray(GroupWriter::MaxInlineBytes * 2, '\xff');
        if (i % 4 == 3) {
            w.add(insertSome, {"K", "NAME"}, {v[0], v[1]}, i);
            v[2] = v[3] = v[4] = QVariant();
        } else {
            w.add(kUpsert, kNames, v, i);
        }
        sent.insert(i, v);
    }
    Transaction tr(att);
    EXPECT_TRUE(w.flush(tr).isEmpty());
    tr.commit();
    EXPECT_LT(w.groupsSent(), 10);
    const auto all = rows();
    ASSERT_EQ(all.size(), sent.size());
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        EXPECT_EQ(all.value(it.key()), expected(it.value())) << it.key();
}

// The rows up to a commit point are sent before the commit; those after it go with a rollback.
TEST_F(GroupWriterTest, AGroupIsCutAtACommitPoint)
{
    open();
    GroupWriter w;
    Transaction tr(att);
    for (int i = 0; i < 150; ++i) {
        w.add(kUpsert, kNames, goodRow(i), i);
        if (i + 1 == 100) {
            w.flush(tr);
            tr.commit();
        }
    }
    EXPECT_EQ(w.pending(), 50);
    w.flush(tr);
    tr.rollback();
    const auto all = rows();
    EXPECT_EQ(all.size(), 100);
    EXPECT_EQ(all.lastKey(), 99);
}

TEST_F(GroupWriterTest, PolishTextSurvivesBothDatabaseCharsets)
{
    for (const QString& charset : {QStringLiteral("WIN1250"), QStringLiteral("UTF8")}) {
        SCOPED_TRACE(charset.toStdString());
        att.detach();
        open(charset);
        const QString name = QStringLiteral("Zażółć gęślą jaźń");
        const QString note = QStringLiteral("ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż ").repeated(100);
        GroupWriter w;
        for (int i = 0; i < 8; ++i)
            w.add(kUpsert, kNames, {i, name, note, QVariant(), 1}, i);
        Transaction tr(att);
        EXPECT_TRUE(w.flush(tr).isEmpty());
        tr.commit();
        EXPECT_EQ(w.groupsSent(), 1);
        const auto all = rows();
        ASSERT_EQ(all.size(), 8);
        for (const QStringList& r : all) {
            EXPECT_EQ(r[0], name);
            EXPECT_EQ(r[1], note);
        }
    }
}

// A statement with more table references per row: the server refuses a block of 64 of them (over
// its contexts), and the writer sends smaller groups.
TEST_F(GroupWriterTest, AGroupOverTheServersContextsIsHalved)
{
    open();
    const QString sql =
        QStringLiteral("UPDATE OR INSERT INTO T (K, NAME) VALUES (:K, (SELECT FIRST 1 CAST(:NAME AS VARCHAR(20)) FROM "
                       "RDB$DATABASE JOIN RDB$CHARACTER_SETS ON 1 = 1)) MATCHING (K)");
    GroupWriter w;
    for (int i = 0; i < 64; ++i)
        w.add(sql, {"K", "NAME"}, {i, QStringLiteral("n%1").arg(i)}, i);
    Transaction tr(att);
    EXPECT_TRUE(w.flush(tr).isEmpty());
    for (const auto& r : w.refusals())
        ADD_FAILURE() << r.error.fullText().toStdString();
    tr.commit();
    // 64 rows of five contexts each are over the limit once; then two groups of 32
    EXPECT_EQ(w.groupsSent(), 2);
    const auto all = rows();
    ASSERT_EQ(all.size(), 64);
    EXPECT_EQ(all.value(63).first(), "n63");
}

// Columns declared with a collation: the engine describes their parameters with the collation's id
// beside the character set's, and the rows still go in groups and arrive as sent.
TEST_F(GroupWriterTest, CollatedTextColumnsAreGroupedAndArriveAsSent)
{
    open(QStringLiteral("UTF8"));
    const QString text = QStringLiteral("Zażółć gęślą jaźń");
    struct Case {
        const char* type;
        QByteArray stored; // the column's bytes
    };
    const QByteArray win1250("Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1");
    const Case cases[] = {
        {"VARCHAR(40) CHARACTER SET WIN1250 COLLATE PXW_PLK", win1250},
        {"VARCHAR(40) CHARACTER SET WIN1250 COLLATE WIN_CZ", win1250},
        {"CHAR(17) CHARACTER SET WIN1250 COLLATE PXW_PLK", win1250},
        {"VARCHAR(40) CHARACTER SET UTF8 COLLATE UNICODE_CI", text.toUtf8()},
        {"BLOB SUB_TYPE 1 CHARACTER SET WIN1250 COLLATE PXW_PLK", win1250},
        {"BLOB SUB_TYPE 1 CHARACTER SET UTF8 COLLATE UNICODE_CI", text.toUtf8()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QString table = QStringLiteral("C%1").arg(++n);
        {
            Transaction tr(att);
            att.executeImmediate(tr, QStringLiteral("CREATE TABLE %1 (K INTEGER NOT NULL PRIMARY KEY, V %2)")
                                         .arg(table, QString::fromLatin1(c.type)));
            tr.commit();
        }
        GroupWriter w;
        for (int i = 0; i < 8; ++i)
            w.add(QStringLiteral("INSERT INTO %1 (K, V) VALUES (:K, :V)").arg(table), {"K", "V"}, {i, text}, i);
        Transaction tr(att);
        EXPECT_TRUE(w.flush(tr).isEmpty());
        for (const auto& r : w.refusals())
            ADD_FAILURE() << r.error.fullText().toStdString();
        tr.commit();
        EXPECT_EQ(w.groupsSent(), 1);
        Transaction rd(att, true);
        Query q(rd, QStringLiteral("SELECT V, CAST(V AS VARCHAR(60) CHARACTER SET OCTETS) FROM %1").arg(table));
        q.execute();
        int rows = 0;
        while (q.next()) {
            ++rows;
            EXPECT_EQ(q.value(0).toString(), text);
            EXPECT_EQ(q.value(1).toByteArray(), c.stored);
        }
        EXPECT_EQ(rows, 8);
    }
}

namespace {

// The row statement names every parameter; its body keeps a stored NAME or NOTE where the row
// has NULL, and inserts the rows that are not there.
const QString kBodySql = QStringLiteral(
    "UPDATE OR INSERT INTO T (K, NAME, NOTE, PIC, QTY) VALUES (:K, :NAME, :NOTE, :PIC, :QTY) MATCHING (K)");
const QString kBody = QStringLiteral(
    "UPDATE T SET NAME = COALESCE(:NAME, NAME), NOTE = COALESCE(:NOTE, NOTE), PIC = :PIC, QTY = :QTY "
    "WHERE K = :K;\n"
    "IF (ROW_COUNT = 0) THEN INSERT INTO T (K, NAME, NOTE, PIC, QTY) VALUES (:K, :NAME, :NOTE, :PIC, :QTY)");

} // namespace

// Rows whose NULL columns differ share one group, and each lands as the body says.
TEST_F(GroupWriterTest, RowsWithABodyMixingNullsLandAsTheBodySaysInOneGroup)
{
    for (const QString& charset : {QStringLiteral("WIN1250"), QStringLiteral("UTF8")}) {
        SCOPED_TRACE(charset.toStdString());
        att.detach();
        open(charset);
        {
            GroupWriter seed;
            for (int i = 0; i < 8; ++i)
                seed.add(kUpsert, kNames,
                         {i, QStringLiteral("stara żółć %1").arg(i), QStringLiteral("stary opis"), {}, 1}, i);
            Transaction tr(att);
            seed.flush(tr);
            tr.commit();
        }
        GroupWriter w;
        QMap<int, QList<QVariant>> want;
        for (int i = 0; i < 16; ++i) { // rows 0-7 are there, 8-15 are new
            QList<QVariant> v = goodRow(i);
            if (i % 2 == 0)
                v[1] = QVariant();
            if (i % 3 == 0)
                v[2] = QVariant();
            if (i % 5 == 0)
                v[4] = QVariant();
            w.add(kBodySql, kNames, v, i, kBody);
            QList<QVariant> after = v;
            if (i < 8 && v[1].isNull())
                after[1] = QStringLiteral("stara żółć %1").arg(i);
            if (i < 8 && v[2].isNull())
                after[2] = QStringLiteral("stary opis");
            want.insert(i, after);
        }
        // alone, without a replay function: a blob too long to go inline, the body all the same
        QList<QVariant> longRow = {3, QVariant(), QString(GroupWriter::MaxInlineBytes + 100, QChar(u'ż')),
                                   QByteArray(GroupWriter::MaxInlineBytes * 2, '\x01'), 7};
        w.add(kBodySql, kNames, longRow, 3, kBody);
        longRow[1] = QStringLiteral("nazwa 3"); // from the group's row of the same key
        want.insert(3, longRow);

        Transaction tr(att);
        EXPECT_TRUE(w.flush(tr).isEmpty());
        for (const auto& r : w.refusals())
            ADD_FAILURE() << r.error.fullText().toStdString();
        tr.commit();
        EXPECT_EQ(w.groupsSent(), 1);
        const auto all = rows();
        ASSERT_EQ(all.size(), want.size());
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            EXPECT_EQ(all.value(it.key()), expected(it.value())) << it.key();
    }
}

// A refused group with a body is written again row by row, each as a block of one row; the row
// the server refuses again goes to the caller's replay, or is kept in the refusals. The rest of
// its group is kept.
TEST_F(GroupWriterTest, ARefusedRowOfAGroupWithABodyIsReplayedAloneAndTheOthersStay)
{
    open();
    for (const bool withReplay : {true, false}) {
        SCOPED_TRACE(withReplay ? "replay function" : "no replay function");
        const int base = withReplay ? 0 : 100;
        Transaction tr(att);
        QList<qint64> replayed;
        // the caller's single-row write: a writer of its own, without a replay function
        GroupWriter::Replay replay = [&](const GroupWriter::Row& r) {
            replayed << r.tag;
            GroupWriter one;
            one.add(r.sql, r.names, r.values, r.tag, kBody);
            return one.flush(tr).isEmpty();
        };
        GroupWriter w(withReplay ? replay : GroupWriter::Replay{});
        QMap<int, QList<QVariant>> want;
        for (int i = 0; i < 8; ++i) {
            QList<QVariant> v = goodRow(base + i);
            if (i % 2)
                v[1] = QVariant();
            if (i == 5)
                v[4] = -1; // refused by the check
            else
                want.insert(base + i, v);
            w.add(kBodySql, kNames, v, base + i, kBody);
        }
        EXPECT_EQ(w.flush(tr), QList<qint64>{base + 5});
        tr.commit();
        EXPECT_EQ(w.groupsSent(), 1);
        if (withReplay) {
            EXPECT_EQ(replayed, QList<qint64>{base + 5});
            EXPECT_TRUE(w.refusals().isEmpty());
        } else {
            ASSERT_EQ(w.refusals().size(), 1);
            const db::Error& e = w.refusals().first().error;
            EXPECT_EQ(e.sql(), kBody);
            ASSERT_EQ(e.params().size(), 5);
            EXPECT_EQ(e.params().first().value, QString::number(base + 5));
        }
        auto all = rows();
        for (auto it = all.begin(); it != all.end();)
            it = (it.key() >= base && it.key() < base + 100) ? std::next(it) : all.erase(it);
        ASSERT_EQ(all.size(), want.size());
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            EXPECT_EQ(all.value(it.key()), expected(it.value())) << it.key();
    }
}

// A body that names a parameter its statement does not: each row is refused with a reason.
TEST_F(GroupWriterTest, ABodyWithAParameterItsStatementLacksIsRefusedWithTheReason)
{
    open();
    GroupWriter w;
    for (int i = 0; i < 4; ++i)
        w.add(kBodySql, kNames, goodRow(i), i, QStringLiteral("INSERT INTO T (K, NAME) VALUES (:K, :OTHER)"));
    Transaction tr(att);
    EXPECT_EQ(w.flush(tr), (QList<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(w.groupsSent(), 0);
    ASSERT_EQ(w.refusals().size(), 4);
    EXPECT_TRUE(w.refusals().first().error.message().contains(QStringLiteral("OTHER")));
    EXPECT_TRUE(rows().isEmpty());
}

// Rows of different statements reach the server in the order added: each key ends as its last
// row, whichever statement wrote the rows before it.
TEST_F(GroupWriterTest, RowsOfDifferentStatementsArriveInTheOrderAdded)
{
    open();
    GroupWriter w;
    QMap<int, QList<QVariant>> want;
    for (int i = 0; i < 60; ++i) {
        const int k = i % 20; // each key three times, its rows 20 apart
        QList<QVariant> v = goodRow(k);
        v[1] = QStringLiteral("wiersz %1").arg(i);
        if (i % 2)
            w.add(kBodySql, kNames, v, i, kBody);
        else
            w.add(kUpsert, kNames, v, i);
        want.insert(k, v);
    }
    Transaction tr(att);
    EXPECT_TRUE(w.flush(tr).isEmpty());
    tr.commit();
    const auto all = rows();
    ASSERT_EQ(all.size(), want.size());
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        EXPECT_EQ(all.value(it.key()), expected(it.value())) << it.key();
}
