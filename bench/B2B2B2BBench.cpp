// B2B-2-B2B between two databases on the server: 20,000 stock cards of the full column width
// with their prices, stocks and texts, copied in each mode, against yardsticks of the same rows:
// a baseline inserted into an empty target with one prepared statement per table in one
// transaction, the server's own per-row copy of them (an EXECUTE BLOCK over an external select,
// text blobs by handle), the same with the text blobs read inline, and the in-database floor
// (INSERT ... SELECT inside one database), once in one transaction and once with a commit every 100
// rows, the copy's own commit points.
// With --once only one full copy into an empty target runs, for its time and peak memory at a
// larger card count. --photos, --null-patterns and --repeated-keys run their own cases instead
// (any of them): photos of about 1, 8 and 20 MiB copied in full twice, with the peak memory of
// each copy; the cards alone with 1,024 patterns of NULL columns against the same cards with 2;
// and 20,000 texts whose first 11,000 hold 1,000 keys eleven times each, copied again with
// nothing changed, against a first copy of 20,000 texts of keys of their own. --large-values
// copies ten texts of two 20 MiB text blobs each, one text of a 60 MiB text blob and one photo of
// 60 MiB, twice each, with the peak memory of each copy.
//
//   bench_B2B2B2BBench [--embedded] [--once | --photos | --null-patterns | --repeated-keys | --large-values]
//                      [cards]
#include "BenchSupport.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "db/Firebird.h"
#include "engine/b2b2b2b/B2B2B2BSync.h"
#include "engine/base/DatabaseActivity.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <utility>

namespace {

const QString kFixtures = QStringLiteral("b2b.sql,b2b_tables.sql");
const QStringList kTables = {"KARTOTEKI_MAGAZYNOWE", "CENY_SPRZEDAZY", "STAN_MAGAZYNOW", "B2B_TEXT"};
const int kCommitEvery = 100; // the copy's commit points

QString user()
{
    return testsupport::adminUser();
}
QString password()
{
    return testsupport::adminPassword();
}

// Text with the letters a Polish catalogue has.
QString words(QRandomGenerator& rnd, int length)
{
    static const QString alphabet =
        QStringLiteral("abcdefghijklmnoprstuwyząćęłńóśźż ABCDEFGHIJKLMNOPRSTUWYZ0123456789");
    QString s;
    s.reserve(length);
    for (int i = 0; i < length; ++i)
        s += alphabet.at(int(rnd.bounded(quint32(alphabet.size()))));
    return s;
}

// A value for any column of the fixture, by its kind and size.
QVariant valueFor(const db::FieldInfo& f, QRandomGenerator& rnd)
{
    switch (f.kind) {
    case db::FieldInfo::Kind::Text:
        return words(rnd, 1 + int(rnd.bounded(quint32(qMax(1u, f.length)))));
    case db::FieldInfo::Kind::Integer:
        return int(rnd.bounded(1000));
    case db::FieldInfo::Kind::Numeric:
        return QVariant::fromValue(db::Decimal{qint64(rnd.bounded(100000000)), f.scale});
    case db::FieldInfo::Kind::Timestamp:
        return QDateTime(QDate(2020, 1, 1), QTime(8, 0)).addSecs(qint64(rnd.bounded(100000000)));
    case db::FieldInfo::Kind::TextBlob:
        return words(rnd, 400 + int(rnd.bounded(800)));
    default:
        return QVariant();
    }
}

// Fills table with n rows: fixed(row, column) gives key values, every other column a random one.
// Where nullAt(row, column's position) holds, the column is NULL; its random value is drawn all the
// same, so that tables filled with other NULLs hold the same values.
void fill(db::Attachment& att, const QString& table, int n,
          const std::function<QVariant(int row, const QString& column)>& fixed,
          const std::function<bool(int row, qsizetype position)>& nullAt = {})
{
    QRandomGenerator rnd(quint32(qHash(table)));
    db::Transaction tr(att);
    QList<db::FieldInfo> fields;
    {
        db::Query meta(tr, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0"));
        meta.execute();
        for (int i = 0; i < meta.fieldCount(); ++i)
            fields << meta.field(i);
    }
    QStringList names;
    for (const auto& f : fields)
        names << f.name;
    db::Query ins(tr, QStringLiteral("INSERT INTO %1 (%2) VALUES (:%3)").arg(table, names.join(','), names.join(",:")));
    for (int r = 0; r < n; ++r) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const auto& f = fields[i];
            const QVariant v = fixed(r, f.name);
            const QVariant value = v.isValid() ? v : valueFor(f, rnd);
            if (nullAt && nullAt(r, i)) {
                if (!f.nullable)
                    throw std::logic_error("a NULL for the column " + f.name.toStdString() + ", which takes none");
                ins.setNull(f.name);
            } else {
                ins.setParam(f.name, value);
            }
        }
        ins.execute();
    }
    tr.commit();
}

QString cardIndex(int card)
{
    return QStringLiteral("IDX%1").arg(card, 6, 10, QLatin1Char('0'));
}

void fillSource(const QString& path, int cards)
{
    db::Attachment att;
    att.connect(path, user(), password());
    fill(att, "KARTOTEKI_MAGAZYNOWE", cards,
         [](int r, const QString& c) { return c == "INDEKS" ? QVariant(cardIndex(r)) : QVariant(); });
    // two price levels, one warehouse, two languages per card
    fill(att, "CENY_SPRZEDAZY", cards * 2, [](int r, const QString& c) {
        if (c == "KARTOTEKA")
            return QVariant(cardIndex(r / 2));
        if (c == "LP")
            return QVariant(1 + r % 2);
        return QVariant();
    });
    fill(att, "STAN_MAGAZYNOW", cards, [](int r, const QString& c) {
        if (c == "TOWAR")
            return QVariant(cardIndex(r));
        if (c == "MAGAZYN")
            return QVariant(1);
        return QVariant();
    });
    fill(att, "B2B_TEXT", cards * 2, [](int r, const QString& c) {
        if (c == "INDEKS")
            return QVariant(cardIndex(r / 2));
        if (c == "JEZYK")
            return QVariant(1 + r % 2);
        return QVariant();
    });
    att.detach();
}

// The baseline: every source row of the four tables inserted with one prepared statement per
// table, one transaction.
void baselineCopy(const QString& source, const QString& target)
{
    db::Attachment src;
    src.connect(source, user(), password());
    db::Attachment dst;
    dst.connect(target, user(), password());
    db::Transaction rt(src, true);
    db::Transaction wt(dst);
    for (const QString& table : kTables) {
        db::Query read(rt, QStringLiteral("SELECT * FROM ") + table);
        read.execute();
        QStringList names;
        for (int i = 0; i < read.fieldCount(); ++i)
            names << read.field(i).name;
        db::Query ins(wt,
                      QStringLiteral("INSERT INTO %1 (%2) VALUES (:%3)").arg(table, names.join(','), names.join(",:")));
        while (read.next()) {
            for (int i = 0; i < names.size(); ++i)
                ins.setParam(names[i], read.value(i));
            ins.execute();
        }
    }
    wt.commit();
    rt.commit();
}

void open(TDatabaseRole& role, const QString& path)
{
    role.Close();
    role.Renew();
    role.Database().connect(path, user(), password());
}

double timedRun(TSyncMode mode, const QString& source, const QString& target)
{
    open(SrcDatabase(), source);
    open(DestDatabase(), target);
    QElapsedTimer t;
    t.start();
    RunB2B2B2BSync(mode);
    const double s = bench::seconds(t);
    SrcDatabase().Close();
    DestDatabase().Close();
    return s;
}

QString counts(const QString& path)
{
    db::Attachment att;
    att.connect(path, user(), password());
    db::Transaction tr(att, true);
    QStringList parts;
    for (const QString& table : kTables) {
        db::Query q(tr, QStringLiteral("SELECT COUNT(*) FROM ") + table);
        q.execute();
        q.next();
        parts << QStringLiteral("%1=%2").arg(table).arg(q.value(0).toInt());
    }
    return parts.join(QStringLiteral(", "));
}

double cpuSeconds()
{
    using namespace std::chrono;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto used =
        seconds(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + microseconds(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    return duration<double>(used).count();
}

// Writes the settings file name, whose REST options attrs switch tables on, and runs by it.
void useSettings(const testsupport::TempDir& dir, const QString& name, const QString& attrs)
{
    bench::writeFile(dir.file(name),
                     QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG><Tarnivex><SYN_SERVICE "
                                    "LOG_FOLDER=\"%1\"><REST %2/></SYN_SERVICE></Tarnivex></CONFIG>\n")
                         .arg(dir.path(), attrs)
                         .toUtf8());
    SetAppSettingsFile(dir.file(name));
}

// Three photos a card of about the given size each, random bytes as a compressed picture's.
void fillPhotos(const QString& path, int photos, qsizetype bytes)
{
    db::Attachment att;
    att.connect(path, user(), password());
    db::Transaction tr(att);
    db::Query ins(tr, QStringLiteral("INSERT INTO B2B_FOTO (INDEKS, LP, FOTO, NAZWA_PLIKU) "
                                     "VALUES (:INDEKS, :LP, :FOTO, :NAZWA_PLIKU)"));
    QRandomGenerator rnd(static_cast<quint32>(photos));
    for (int r = 0; r < photos; ++r) {
        QByteArray photo(bytes - bytes / 16 + 4 * qsizetype(rnd.bounded(quint32(bytes / 32))), Qt::Uninitialized);
        rnd.fillRange(reinterpret_cast<quint32*>(photo.data()), photo.size() / 4);
        ins.setParam(QStringLiteral("INDEKS"), cardIndex(r / 3));
        ins.setParam(QStringLiteral("LP"), 1 + r % 3);
        ins.setParam(QStringLiteral("FOTO"), photo);
        ins.setParam(QStringLiteral("NAZWA_PLIKU"), QStringLiteral("%1_%2.jpg").arg(cardIndex(r / 3)).arg(1 + r % 3));
        ins.execute();
    }
    tr.commit();
}

// A digest of the rows of select, the large values hashed by the server (select names them so).
QByteArray digestOf(const QString& path, const QString& select)
{
    db::Attachment att;
    att.connect(path, user(), password());
    db::Transaction tr(att, true);
    db::Query q(tr, select);
    q.execute();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    int rows = 0;
    while (q.next()) {
        ++rows;
        for (int i = 0; i < q.fieldCount(); ++i)
            digest.addData(q.value(i).toString().toUtf8() + '|');
    }
    return QByteArray::number(rows) + ' ' + digest.result().toHex();
}

// Photos copied in full (4) into an empty target, then again with nothing changed; the peak
// memory of each copy alone. True where both stay under 256 MiB and the target holds the photos.
bool photoCase(const testsupport::TempDir& dir, const bench::Databases& dbs, int photos, int mib)
{
    useSettings(dir, QStringLiteral("photos.xml"), QStringLiteral("BB_FOTO=\"1\""));
    const QString source = dbs.make("photos.fdb", kFixtures);
    QElapsedTimer t;
    t.start();
    fillPhotos(source, photos, qsizetype(mib) << 20);
    std::printf("photos: %d rows of B2B_FOTO, about %d MiB each, filled in %.2f s\n", photos, mib, bench::seconds(t));
    const QString target = dbs.make("photos-target.fdb", kFixtures);
    bool ok = true;
    for (const char* run : {"full (4) into an empty target", "full (4) again, nothing changed"}) {
        const bool reset = bench::resetPeak();
        const double before = bench::peakMiB();
        const double s = timedRun(smB2B2B2BFull, source, target);
        const double peak = bench::peakMiB();
        std::printf("photos of %2d MiB, %-34s %8.2f s  peak memory (VmHWM) %.1f MiB (goal < 256), %.1f MiB before "
                    "it%s\n",
                    mib, run, s, peak, before,
                    reset ? "" : " (the peak could not be reset: it includes what came before)");
        ok = ok && peak < 256;
    }
    const QString photoRows = QStringLiteral(
        "SELECT INDEKS, LP, NAZWA_PLIKU, OCTET_LENGTH(FOTO), HASH(FOTO) FROM B2B_FOTO ORDER BY INDEKS, LP");
    const QByteArray want = digestOf(source, photoRows);
    const QByteArray got = digestOf(target, photoRows);
    if (got != want) {
        std::printf("photos: the target differs from the source (rows and digest: %s, source %s)\n", got.constData(),
                    want.constData());
        ok = false;
    }
    dbs.remove("photos-target.fdb");
    dbs.remove("photos.fdb");
    return ok;
}

// Rows of large values copied in add and update (5) into an empty target, then again with nothing
// changed: the peak memory of each copy alone. True where both stay under 256 MiB and the target
// holds the source's values.
bool largeValueCase(const testsupport::TempDir& dir, const bench::Databases& dbs, const char* what,
                    const QString& attrs, const std::function<void(db::Transaction&)>& fill, const QString& digest)
{
    useSettings(dir, QStringLiteral("large.xml"), attrs);
    const QString source = dbs.make("large.fdb", kFixtures);
    QElapsedTimer t;
    t.start();
    {
        db::Attachment att;
        att.connect(source, user(), password());
        db::Transaction tr(att);
        fill(tr);
        tr.commit();
    }
    std::printf("%s: filled in %.2f s\n", what, bench::seconds(t));
    const QString target = dbs.make("large-target.fdb", kFixtures);
    bool ok = true;
    for (const char* run : {"add and update (5) into an empty target", "add and update (5) again, nothing changed"}) {
        malloc_trim(0); // what the filling freed goes back, so that the peak is the copy's
        const bool reset = bench::resetPeak();
        const double before = bench::peakMiB();
        const double s = timedRun(smB2B2B2BAddUpdate, source, target);
        const double peak = bench::peakMiB();
        std::printf("%s, %-42s %8.2f s  peak memory (VmHWM) %.1f MiB (goal < 256), %.1f MiB before it%s\n", what, run,
                    s, peak, before, reset ? "" : " (the peak could not be reset: it includes what came before)");
        ok = ok && peak < 256;
    }
    const QByteArray want = digestOf(source, digest);
    const QByteArray got = digestOf(target, digest);
    if (got != want) {
        std::printf("%s: the target differs from the source (rows and digest: %s, source %s)\n", what, got.constData(),
                    want.constData());
        ok = false;
    }
    dbs.remove("large-target.fdb");
    dbs.remove("large.fdb");
    return ok;
}

// Text of the given length in bytes of WIN1250, the letters of a Polish catalogue.
QString largeText(QRandomGenerator& rnd, qsizetype length)
{
    QString s = words(rnd, 4096);
    s.reserve(length);
    while (s.size() < length)
        s += s.left(std::min(s.size(), length - s.size()));
    return s;
}

bool largeValueCases(const testsupport::TempDir& dir, const bench::Databases& dbs)
{
    const QString texts = QStringLiteral("SELECT INDEKS, JEZYK, OCTET_LENGTH(OPIS), HASH(OPIS), OCTET_LENGTH(NAZWA_1), "
                                         "HASH(NAZWA_1), OCTET_LENGTH(NAZWA_2), HASH(NAZWA_2) FROM B2B_TEXT "
                                         "ORDER BY INDEKS, JEZYK");
    bool ok = largeValueCase(
        dir, dbs, "10 texts of two 20 MiB text blobs", QString(),
        [](db::Transaction& tr) {
            QRandomGenerator rnd(20);
            db::Query ins(tr, QStringLiteral("INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, NAZWA_1, NAZWA_2) "
                                             "VALUES (:INDEKS, 1, :OPIS, :NAZWA_1, :NAZWA_2)"));
            for (int r = 0; r < 10; ++r) {
                ins.setParam(QStringLiteral("INDEKS"), cardIndex(r));
                ins.setParam(QStringLiteral("OPIS"), largeText(rnd, qsizetype(20) << 20));
                ins.setParam(QStringLiteral("NAZWA_1"), QStringLiteral("nazwa %1").arg(r));
                ins.setParam(QStringLiteral("NAZWA_2"), largeText(rnd, qsizetype(20) << 20));
                ins.execute();
            }
        },
        texts);
    ok = largeValueCase(
             dir, dbs, "one text of a 60 MiB text blob", QString(),
             [](db::Transaction& tr) {
                 QRandomGenerator rnd(60);
                 db::Query ins(tr,
                               QStringLiteral("INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:INDEKS, 1, :OPIS)"));
                 ins.setParam(QStringLiteral("INDEKS"), cardIndex(0));
                 ins.setParam(QStringLiteral("OPIS"), largeText(rnd, qsizetype(60) << 20));
                 ins.execute();
             },
             texts) &&
         ok;
    ok =
        largeValueCase(
            dir, dbs, "one photo of 60 MiB", QStringLiteral("BB_FOTO=\"1\""),
            [](db::Transaction& tr) {
                QRandomGenerator rnd(61);
                QByteArray photo(qsizetype(60) << 20, Qt::Uninitialized);
                rnd.fillRange(reinterpret_cast<quint32*>(photo.data()), photo.size() / 4);
                db::Query ins(tr, QStringLiteral("INSERT INTO B2B_FOTO (INDEKS, LP, FOTO) VALUES (:INDEKS, 1, :FOTO)"));
                ins.setParam(QStringLiteral("INDEKS"), cardIndex(0));
                ins.setParam(QStringLiteral("FOTO"), photo);
                ins.execute();
            },
            QStringLiteral("SELECT INDEKS, LP, OCTET_LENGTH(FOTO), HASH(FOTO) FROM B2B_FOTO ORDER BY INDEKS, LP")) &&
        ok;
    return ok;
}

// The ten nullable columns after the key of KARTOTEKI_MAGAZYNOWE take NULL by the bits of a pattern.
bool nullByPattern(int pattern, qsizetype position)
{
    return position >= 1 && position <= 10 && (pattern >> (position - 1)) & 1;
}

// The count of the cards and of their values by nullable column, to hold a target against its source.
QString cardNulls(const QString& path)
{
    db::Attachment att;
    att.connect(path, user(), password());
    db::Transaction tr(att, true);
    db::Query q(tr, QStringLiteral("SELECT COUNT(*), COUNT(B2B_INDEKS), COUNT(OPIS), COUNT(NAZWA_1), COUNT(NAZWA_2), "
                                   "COUNT(JEDNOSTKA_MIARY), COUNT(EAN), COUNT(WALUTA_ZAKUPU), COUNT(LOG_DATA), "
                                   "COUNT(STAWKA_VAT_PL), COUNT(UZYTKOWNIK) FROM KARTOTEKI_MAGAZYNOWE"));
    q.execute();
    q.next();
    QStringList parts;
    for (int i = 0; i < 11; ++i)
        parts << q.value(i).toString();
    return parts.join(QLatin1Char(' '));
}

// The same cards twice: once with 1,024 patterns of NULL columns (the row number mod 1,024 as the
// bits of the ten nullable columns after the key), once with 2 (all ten NULL in every other row),
// about as many NULLs in both. Each copied in full (4) into an empty target, best of 3, interleaved.
// True where the many patterns take at most 1.5 times as long and the targets hold the cards.
bool nullPatternCase(const testsupport::TempDir& dir, const bench::Databases& dbs, int cards)
{
    useSettings(dir, QStringLiteral("cards.xml"), QStringLiteral("BB_KM=\"1\""));
    const auto card = [](int r, const QString& c) { return c == "INDEKS" ? QVariant(cardIndex(r)) : QVariant(); };
    QString sources[2];
    const std::function<bool(int, qsizetype)> patterns[2] = {
        [](int r, qsizetype position) { return nullByPattern(r % 1024, position); },
        [](int r, qsizetype position) { return nullByPattern(r % 2 ? 1023 : 0, position); }};
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 2; ++i) {
        sources[i] = dbs.make(QStringLiteral("nulls%1.fdb").arg(i), kFixtures);
        db::Attachment att;
        att.connect(sources[i], user(), password());
        fill(att, "KARTOTEKI_MAGAZYNOWE", cards, card, patterns[i]);
    }
    std::printf("null patterns: %d cards (60 columns) twice, filled in %.2f s\n", cards, bench::seconds(t));
    double best[2] = {1e9, 1e9};
    bool ok = true;
    for (int rep = 0; rep < 3; ++rep)
        for (int i = 0; i < 2; ++i) {
            const QString file = QStringLiteral("nulls-target%1.fdb").arg(i);
            const QString target = dbs.make(file, kFixtures);
            best[i] = std::min(best[i], timedRun(smB2B2B2BFull, sources[i], target));
            if (cardNulls(target) != cardNulls(sources[i])) {
                std::printf("null patterns: the target differs from the source (rows and non-NULLs by column: %s, "
                            "source %s)\n",
                            qPrintable(cardNulls(target)), qPrintable(cardNulls(sources[i])));
                ok = false;
            }
            dbs.remove(file);
        }
    std::printf("%-60s %8.2f s  (best of 3)\n", "null patterns, 2 patterns: full (4) into an empty target", best[1]);
    std::printf("%-60s %8.2f s  %5.2f x 2 patterns (goal <= 1.5)\n",
                "null patterns, 1,024 patterns: full (4) into an empty target", best[0], best[0] / best[1]);
    for (int i = 0; i < 2; ++i)
        dbs.remove(QStringLiteral("nulls%1.fdb").arg(i));
    return ok && best[0] <= 1.5 * best[1];
}

// Texts of B2B_TEXT, one language: keys(r) gives the key of row r, its description differs by row.
void fillTexts(const QString& path, int rows, const std::function<QString(int)>& keyOf)
{
    db::Attachment att;
    att.connect(path, user(), password());
    db::Transaction tr(att);
    db::Query ins(tr, QStringLiteral("INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, NAZWA_1) VALUES (:I, 1, :O, :N)"));
    for (int r = 0; r < rows; ++r) {
        ins.setParam(QStringLiteral("I"), keyOf(r));
        ins.setParam(QStringLiteral("O"), QStringLiteral("opis %1 wiersza %2").arg(keyOf(r)).arg(r));
        ins.setParam(QStringLiteral("N"), QStringLiteral("nazwa %1").arg(keyOf(r)));
        ins.execute();
    }
    tr.commit();
}

// 20,000 texts whose first 11,000 hold 1,000 keys eleven times each (descriptions differ), copied
// (5) into an empty target and then again with nothing changed in the source, which rewrites each
// repeated key ten times; against a first copy (5) of 20,000 texts of keys of their own. Best of
// 3, interleaved. True where the run again takes at most as long as the first copy of unique keys
// and both targets hold what their sources end with.
bool repeatedKeysCase(const testsupport::TempDir& dir, const bench::Databases& dbs)
{
    useSettings(dir, QStringLiteral("texts.xml"), QString());
    const int rows = 20000;
    const auto key = [](int k) { return QStringLiteral("K%1").arg(k, 5, 10, QLatin1Char('0')); };
    const QString repeated = dbs.make("repeated.fdb", kFixtures);
    const QString unique = dbs.make("unique.fdb", kFixtures);
    QElapsedTimer t;
    t.start();
    fillTexts(repeated, rows, [&](int r) { return key(r < 11000 ? 1000 + r / 11 : r - 9000); });
    fillTexts(unique, rows, key);
    std::printf("repeated keys: %d texts twice, filled in %.2f s\n", rows, bench::seconds(t));
    double first = 1e9, again = 1e9, uniqueFirst = 1e9;
    bool ok = true;
    for (int rep = 0; rep < 3; ++rep) {
        const QString target = dbs.make("repeated-target.fdb", kFixtures);
        first = std::min(first, timedRun(smB2B2B2BAddUpdate, repeated, target));
        again = std::min(again, timedRun(smB2B2B2BAddUpdate, repeated, target));
        ok = ok && counts(target).contains(QStringLiteral("B2B_TEXT=10000"));
        dbs.remove("repeated-target.fdb");
        const QString uniqueTarget = dbs.make("unique-target.fdb", kFixtures);
        uniqueFirst = std::min(uniqueFirst, timedRun(smB2B2B2BAddUpdate, unique, uniqueTarget));
        ok = ok && counts(uniqueTarget).contains(QStringLiteral("B2B_TEXT=20000"));
        dbs.remove("unique-target.fdb");
    }
    std::printf("%-60s %8.2f s  (best of 3)\n", "20,000 texts of keys of their own: (5) into an empty target",
                uniqueFirst);
    std::printf("%-60s %8.2f s\n", "1,000 keys 11 times: (5) into an empty target", first);
    std::printf("%-60s %8.2f s  %5.2f x unique keys' first copy (goal <= 1.0)\n",
                "1,000 keys 11 times: (5) again, nothing changed", again, again / uniqueFirst);
    if (!ok)
        std::printf("repeated keys: a target does not hold its source's keys\n");
    dbs.remove("repeated.fdb");
    dbs.remove("unique.fdb");
    return ok && again <= uniqueFirst;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    bench::Options options = bench::parseOptions(argc, argv);
    const bool once = options.rest.removeAll(QStringLiteral("--once")) > 0;
    const bool photos = options.rest.removeAll(QStringLiteral("--photos")) > 0;
    const bool nullPatterns = options.rest.removeAll(QStringLiteral("--null-patterns")) > 0;
    const bool repeatedKeys = options.rest.removeAll(QStringLiteral("--repeated-keys")) > 0;
    const bool largeValues = options.rest.removeAll(QStringLiteral("--large-values")) > 0;
    const int cards = options.rest.isEmpty() ? 20000 : options.rest.first().toInt();
    if (cards <= 0 || options.rest.size() > 1 || (once && (photos || nullPatterns || repeatedKeys || largeValues))) {
        std::fprintf(stderr,
                     "usage: %s [--embedded] [--once | --photos | --null-patterns | --repeated-keys | --large-values] "
                     "[cards]\n",
                     argv[0]);
        return 2;
    }
    bench::keepEngineLocksApart();
    testsupport::TempDir dir;
    const bench::Databases dbs(options.embedded);

    SetLogForm(TLogForm::lfProgram);
    SetLogPrefix(QStringLiteral("exe_0_"));
    if (photos || nullPatterns || repeatedKeys || largeValues) {
        std::printf("databases %s\n", dbs.mode());
        bool ok = true;
        if (photos)
            for (auto [count, mib] : {std::pair{900, 1}, {40, 8}, {20, 20}})
                ok = photoCase(dir, dbs, count, mib) && ok;
        if (nullPatterns)
            ok = nullPatternCase(dir, dbs, cards) && ok;
        if (repeatedKeys)
            ok = repeatedKeysCase(dir, dbs) && ok;
        if (largeValues)
            ok = largeValueCases(dir, dbs) && ok;
        std::printf("%s\n", ok ? "targets met" : "TARGETS MISSED");
        return ok ? 0 : 1;
    }
    useSettings(dir, QStringLiteral("settings.xml"), QStringLiteral("BB_KM=\"1\" BB_SM=\"1\" BB_CENY=\"1\""));

    const QString source = dbs.make("source.fdb", kFixtures);
    QElapsedTimer t;
    t.start();
    fillSource(source, cards);
    std::printf("databases %s\n", dbs.mode());
    std::printf("source: %d cards (60 columns), %s, filled in %.2f s\n", cards, qPrintable(counts(source)),
                bench::seconds(t));

    if (once) {
        const double s = timedRun(smB2B2B2BFull, source, dbs.make("once.fdb", kFixtures));
        std::printf("full (4) into an empty target: %.2f s, %.3f ms per card\n", s, s * 1000 / cards);
        const double peak = bench::peakMiB();
        std::printf("peak memory of this process (VmHWM): %.1f MiB (target < 128)\n", peak);
        return peak < 128 ? 0 : 1;
    }

    // every measurement runs three times, interleaved with the baseline, and the best counts, so
    // that load from elsewhere on the machine falls on all of them alike
    double baseline = 1e9, serverCopy = 1e9, inlineCopy = 1e9, floor = 1e9, floor100 = 1e9, fullEmpty = 1e9,
           fullAgain = 1e9, updateAgain = 1e9, missingAgain = 1e9;
    double updateEmpty = 1e9, missingEmpty = 1e9;
    double baselineCpu = 0, fullEmptyCpu = 0;
    QString fullCounts, copyCounts;
    for (int rep = 0; rep < 3; ++rep) {
        const QString baseFile = QStringLiteral("baseline%1.fdb").arg(rep);
        const QString base = dbs.make(baseFile, kFixtures);
        double cpu = cpuSeconds();
        t.restart();
        baselineCopy(source, base);
        baseline = std::min(baseline, bench::seconds(t));
        baselineCpu += (cpuSeconds() - cpu) / 3;
        dbs.remove(baseFile);

        const QString copyFile = QStringLiteral("copy%1.fdb").arg(rep);
        const QString copy = dbs.make(copyFile, kFixtures);
        serverCopy = std::min(serverCopy, bench::serverCopy(source, copy, kTables));
        copyCounts = counts(copy);
        dbs.remove(copyFile);
        const QString inlineFile = QStringLiteral("inline%1.fdb").arg(rep);
        const QString inlined = dbs.make(inlineFile, kFixtures);
        inlineCopy = std::min(inlineCopy, bench::serverCopy(source, inlined, kTables, true));
        if (counts(inlined) != copyCounts)
            std::printf("the inline copy differs: %s\n", qPrintable(counts(inlined)));
        dbs.remove(inlineFile);
        const QString floorFile = QStringLiteral("floor%1.fdb").arg(rep);
        floor =
            std::min(floor, bench::inDatabaseFloor(source, dbs.make(floorFile, kFixtures), "b2b_tables.sql", kTables));
        dbs.remove(floorFile);
        floor100 = std::min(floor100, bench::inDatabaseFloor(source, dbs.make(floorFile, kFixtures), "b2b_tables.sql",
                                                             kTables, kCommitEvery));
        dbs.remove(floorFile);

        const QString fullFile = QStringLiteral("full%1.fdb").arg(rep);
        const QString full = dbs.make(fullFile, kFixtures);
        cpu = cpuSeconds();
        fullEmpty = std::min(fullEmpty, timedRun(smB2B2B2BFull, source, full));
        fullEmptyCpu += (cpuSeconds() - cpu) / 3;
        fullAgain = std::min(fullAgain, timedRun(smB2B2B2BFull, source, full));
        updateAgain = std::min(updateAgain, timedRun(smB2B2B2BAddUpdate, source, full));
        missingAgain = std::min(missingAgain, timedRun(smB2B2B2BAddMissing, source, full));
        fullCounts = counts(full);
        dbs.remove(fullFile);

        for (auto [mode, best] : {std::pair{smB2B2B2BAddUpdate, &updateEmpty}, {smB2B2B2BAddMissing, &missingEmpty}}) {
            const QString emptyFile = QStringLiteral("empty%1.fdb").arg(rep);
            *best = std::min(*best, timedRun(mode, source, dbs.make(emptyFile, kFixtures)));
            dbs.remove(emptyFile);
        }
    }

    std::printf("target after the runs: %s\n", qPrintable(fullCounts));
    std::printf("server's copy:         %s\n", qPrintable(copyCounts));
    const char* line = "%-60s %8.2f s  %5.2f x %s\n";
    const char* intoEmpty =
        "%-60s %8.2f s  %5.2f x server's per-row copy, %5.2f x floor, %5.2f x floor with its commits, %5.2f x "
        "baseline%s\n";
    std::printf("%-60s %8.2f s  (every time: best of 3)\n", "baseline (prepared inserts, one transaction)", baseline);
    std::printf(line, "server's per-row copy (external select, blobs by handle)", serverCopy, serverCopy / baseline,
                "baseline");
    std::printf(line, "server's copy, text blobs read inline", inlineCopy, inlineCopy / serverCopy,
                "server's per-row copy");
    std::printf(line, "in-database floor (INSERT ... SELECT inside one database)", floor, floor / serverCopy,
                "server's per-row copy");
    std::printf(line, "the same floor, a commit every 100 rows", floor100, floor100 / floor, "floor");
    std::printf(intoEmpty, "full (4) into an empty target", fullEmpty, fullEmpty / serverCopy, fullEmpty / floor,
                fullEmpty / floor100, fullEmpty / baseline, " (targets <= 0.6, <= 4)");
    std::printf(line, "full (4) again, nothing changed", fullAgain, fullAgain / fullEmpty,
                "first full (target <= 0.35)");
    std::printf(intoEmpty, "add and update (5) into an empty target", updateEmpty, updateEmpty / serverCopy,
                updateEmpty / floor, updateEmpty / floor100, updateEmpty / baseline, " (targets <= 0.6, <= 4)");
    std::printf(line, "add and update (5) again, nothing changed", updateAgain, updateAgain / fullEmpty, "first full");
    std::printf(intoEmpty, "add only what is missing (6) into an empty target", missingEmpty, missingEmpty / serverCopy,
                missingEmpty / floor, missingEmpty / floor100, missingEmpty / baseline, " (targets <= 0.6, <= 4)");
    std::printf(line, "add only what is missing (6), nothing missing", missingAgain, missingAgain / fullEmpty,
                "first full");
    std::printf("processor time of this process, mean of 3: baseline %.2f s, full into an empty target %.2f s\n",
                baselineCpu, fullEmptyCpu);
    const double peak = bench::peakMiB();
    std::printf("peak memory of this process (VmHWM): %.1f MiB (at 80,000 cards: run with --once 80000)\n", peak);
    bool ok = copyCounts == fullCounts && fullAgain <= 0.35 * fullEmpty;
    for (double run : {fullEmpty, updateEmpty, missingEmpty})
        ok = ok && run <= 0.6 * serverCopy && run <= 4 * floor;
    std::printf("%s\n", ok ? "targets met" : "TARGETS MISSED");
    return ok ? 0 : 1;
}
