// The layer's exact values as QVariant text, and the texts the layer itself makes of them.
#include "db/ValueText.h"
#include "db/Firebird.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <limits>

namespace {

// A function-local static, so the list exists before the message handler first appends to it, and
// every test in the file shares it.
QStringList& messages()
{
    static QStringList m;
    return m;
}

// Message handler that keeps every text whatever its type, so the test can show that nothing was
// logged.
void collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    messages() << text;
}

} // namespace

TEST(ValueTextTest, ExactValuesGiveTheirTextWhateverTheLocale)
{
    struct Case {
        const char* name;
        QVariant value;
        QString text;
    };
    // The last argument of Time::of counts tenths of a millisecond: 1234 gives .1234 in the
    // expected texts below.
    const db::Timestamp stamp = db::Timestamp::of(QDate(2026, 3, 1), db::Time::of(7, 5, 9, 1234));
    const Case cases[] = {
        {"decimal keeps its scale", QVariant::fromValue(db::Decimal{123400, -4}), "12.3400"},
        {"negative fraction", QVariant::fromValue(db::Decimal{-5, -1}), "-0.5"},
        {"whole number", QVariant::fromValue(db::Decimal{1234567, 0}), "1234567"},
        {"smallest value", QVariant::fromValue(db::Decimal{std::numeric_limits<qint64>::min(), -4}),
         "-922337203685477.5808"},
        {"time stamp to the 1/10,000 s", QVariant::fromValue(stamp), "2026-03-01 07:05:09.1234"},
        {"time to the 1/10,000 s", QVariant::fromValue(db::Time::of(23, 59, 59, 9999)), "23:59:59.9999"},
    };
    // Saved so the Polish default set below is undone after the loop, which uses only EXPECT
    // checks that never leave the test early.
    const QLocale before;
    // a comma and other digits would show here if a converter went through the locale
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.value.canConvert<QString>());
        EXPECT_EQ(c.value.toString(), c.text);
    }
    QLocale::setDefault(before);
}

TEST(ValueTextTest, ExactTimesAndQtTimesConvertBothWays)
{
    const QDateTime clock(QDate(2026, 3, 1), QTime(7, 5, 9, 123));
    // Qt times carry milliseconds, so 123 ms becomes 1230 ten-thousandths on the way in.
    EXPECT_EQ(QVariant(clock).value<db::Timestamp>(),
              db::Timestamp::of(QDate(2026, 3, 1), db::Time::of(7, 5, 9, 1230)));
    EXPECT_EQ(QVariant(QTime(7, 5, 9, 123)).value<db::Time>(), db::Time::of(7, 5, 9, 1230));
    const QVariant exact = QVariant::fromValue(db::Timestamp::of(QDate(2026, 3, 1), db::Time::of(7, 5, 9, 1239)));
    EXPECT_EQ(exact.toDateTime(), clock); // the fourth decimal is cut, not rounded
    EXPECT_EQ(QVariant::fromValue(db::Time::of(7, 5, 9, 1239)).toTime(), QTime(7, 5, 9, 123));
}

TEST(ValueTextTest, RegisteringAgainChangesNothing)
{
    messages().clear();
    // Any warning from the second registration or from the attachment's constructor, sent through
    // Qt's message system, lands in messages().
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    db::registerValueConverters();
    db::Attachment second; // every attachment registers
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    // Conversion still works after the repeated registration: 5 with scale -2 reads 0.05.
    EXPECT_EQ(QVariant::fromValue(db::Decimal{5, -2}).toString(), "0.05");
}

TEST(ValueTextTest, TheLayersTextsOfValuesReadFromADatabase)
{
    testsupport::TempDir dir;
    db::Attachment att;
    att.connect(testsupport::makeDatabase(dir.file("values.fdb")), testsupport::adminUser(),
                testsupport::adminPassword());
    db::Transaction tr(att, true);
    db::Query q(tr, "select cast(12.5 as numeric(15,2)) as N, cast('2026-03-01 07:05:09.1234' as timestamp) as D, "
                    "cast('07:05:09.1234' as time) as T, cast(null as numeric(15,2)) as Z from rdb$database");
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text("N"), "12.50");
    EXPECT_EQ(q.text("D"), "2026-03-01 07:05:09.1234");
    EXPECT_EQ(q.text("T"), "07:05:09.1234");
    // A NULL column reads as an empty text, while paramLogText below writes NULL for the same
    // value.
    EXPECT_EQ(q.text("Z"), "");
    // the day log shows time stamps to the second
    EXPECT_EQ(db::paramLogText("CENA", q.value("N")), "12.50");
    // The time stamp's .1234 is dropped, yet the bare time on the next line keeps it, and a null
    // becomes the word NULL rather than an empty text.
    EXPECT_EQ(db::paramLogText("DATA", q.value("D")), "2026-03-01 07:05:09");
    EXPECT_EQ(db::paramLogText("GODZINA", q.value("T")), "07:05:09.1234");
    EXPECT_EQ(db::paramLogText("CENA", q.value("Z")), "NULL");
    q.close();
    tr.commit();
}
