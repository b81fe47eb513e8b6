// B2B-2-B2B between two databases on the server: 20,000 stock cards of the full column width
// with their prices, stocks and texts, copied in each mode, against yardsticks of the same rows:
// a baseline inserted into an empty target with one prepared statement per table in one
// transaction, the server's own per-row copy of them (an EXECUTE BLOCK over an external select,
// text blobs by handle), the same with the text blobs read inline, and the in-database floor
// (INSERT ... SELECT inside one database), once in one transaction and once with a commit every 100
// rows, the copy's own commit points.
// With --once only one full copy into an empty target runs, for its time and peak memory at a
// larger card count.
//
//   bench_B2B2B2BBench [--embedded] [--once] [cards]
#include "BenchSupport.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "db/Firebird.h"
#include "engine/b2b2b2b/B2B2B2BSync.h"
#include "engine/base/DatabaseActivity.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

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
void fill(db::Attachment& att, const QString& table, int n,
          const std::function<QVariant(int row, const QString& column)>& fixed)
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
        for (const auto& f : fields) {
            const QVariant v = fixed(r, f.name);
            ins.setParam(f.name, v.isValid() ? v : valueFor(f, rnd));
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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    bench::Options options = bench::parseOptions(argc, argv);
    const bool once = options.rest.removeAll(QStringLiteral("--once")) > 0;
    const int cards = options.rest.isEmpty() ? 20000 : options.rest.first().toInt();
    if (cards <= 0) {
        std::fprintf(stderr, "usage: %s [--embedded] [--once] [cards]\n", argv[0]);
        return 2;
    }
    bench::keepEngineLocksApart();
    testsupport::TempDir dir;
    const bench::Databases dbs(options.embedded);

    {
        QFile f(dir.file("settings.xml"));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG><Tarnivex><SYN_SERVICE LOG_FOLDER=\"%1\">"
                    "<REST BB_KM=\"1\" BB_SM=\"1\" BB_CENY=\"1\"/></SYN_SERVICE></Tarnivex></CONFIG>\n")
                    .arg(dir.path())
                    .toUtf8());
    }
    SetAppSettingsFile(dir.file("settings.xml"));
    SetLogForm(TLogForm::lfProgram);
    SetLogPrefix(QStringLiteral("exe_0_"));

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
                fullEmpty / floor100, fullEmpty / baseline, " (targets <= 0.8, <= 4)");
    std::printf(line, "full (4) again, nothing changed", fullAgain, fullAgain / fullEmpty,
                "first full (target <= 0.3)");
    std::printf(intoEmpty, "add and update (5) into an empty target", updateEmpty, updateEmpty / serverCopy,
                updateEmpty / floor, updateEmpty / floor100, updateEmpty / baseline, " (targets <= 0.8, <= 4)");
    std::printf(line, "add and update (5) again, nothing changed", updateAgain, updateAgain / fullEmpty, "first full");
    std::printf(intoEmpty, "add only what is missing (6) into an empty target", missingEmpty, missingEmpty / serverCopy,
                missingEmpty / floor, missingEmpty / floor100, missingEmpty / baseline, " (targets <= 0.8, <= 4)");
    std::printf(line, "add only what is missing (6), nothing missing", missingAgain, missingAgain / fullEmpty,
                "first full");
    std::printf("processor time of this process, mean of 3: baseline %.2f s, full into an empty target %.2f s\n",
                baselineCpu, fullEmptyCpu);
    const double peak = bench::peakMiB();
    std::printf("peak memory of this process (VmHWM): %.1f MiB (at 80,000 cards: run with --once 80000)\n", peak);
    bool ok = copyCounts == fullCounts && fullAgain <= 0.3 * fullEmpty;
    for (double run : {fullEmpty, updateEmpty, missingEmpty})
        ok = ok && run <= 0.8 * serverCopy && run <= 4 * floor;
    std::printf("%s\n", ok ? "targets met" : "TARGETS MISSED");
    return ok ? 0 : 1;
}
