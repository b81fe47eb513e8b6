// Peak memory of the B2B-2-ERP import of one 200 MiB part file: the file is read product by
// product, so the peak must stay under 256 MiB whatever the file's size. The baseline is the
// same process just before the import (connection open, file on disk). The ERP database is on the
// server unless --embedded; with the engine in the process its cache counts too.
//
// With --huge-product the part file holds a few ordinary products around one product of 300 MiB,
// measured twice: its bulk in small children the import does not read (the product is written),
// then in one description (the product is passed over). The limit is the same.
//
//   bench_PartFileMemoryBench [--embedded] [--huge-product]
#include "BenchSupport.h"

#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "engine/b2b2erp/B2B2ErpImport.h"
#include "engine/b2b2erp/UnitMaps.h"
#include "engine/base/DatabaseActivity.h"
#include "rest/RestConnection.h"
#include "support/FakeB2BServer.h"
#include "support/TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

namespace {

constexpr qint64 FileBytes = 200LL * 1024 * 1024;
constexpr qint64 HugeBytes = 300LL * 1024 * 1024;
constexpr qint64 PeakLimit = 256LL * 1024 * 1024;

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double mib(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

testsupport::FakeProduct product(int i, const QString& pictureUrl)
{
    testsupport::FakeProduct p;
    p.indeks = QStringLiteral("MEM-%1").arg(i, 6, 10, QLatin1Char('0'));
    p.ean = QStringLiteral("590%1").arg(i, 10, 10, QLatin1Char('0'));
    p.availability = QString::number(i % 500) + ".25";
    p.picture = pictureUrl;
    // long descriptions, as a catalogue with full product sheets has them
    const QString pl = QStringLiteral("Opis produktu %1: żółta łódź, wytrzymała obudowa z tworzywa, odporna na wodę i "
                                      "światło. Wymiary: 120 x 80 x 45 mm, masa 1,2 kg.\n")
                           .arg(i)
                           .repeated(40);
    const QString gb = QStringLiteral("Product %1: a yellow boat in a sturdy plastic housing, resistant to water and "
                                      "light. Size 120 x 80 x 45 mm, weight 1.2 kg.\n")
                           .arg(i)
                           .repeated(40);
    p.languages = {testsupport::FakeLanguage{"PL", pl, QStringLiteral("Produkt %1 nazwa").arg(i),
                                             QStringLiteral("Seria %1").arg(i % 50), "10.50", "12.92", "PLN"},
                   testsupport::FakeLanguage{"GB", gb, QStringLiteral("Product %1").arg(i),
                                             QStringLiteral("Series %1").arg(i % 50), "2.50", "3.08", "GBP"}};
    return p;
}

// The part file written product by product: the file alone is as large as asked, nothing else.
int writePartFile(const QString& path, const QString& pictureUrl)
{
    const qint64 perProduct = testsupport::ProductElementXml(product(1, pictureUrl)).toUtf8().size() + 1;
    const int products = int((FileBytes + perProduct - 1) / perProduct);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the part file");
    f.write(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<durazova>\n<returnedRecords>%1</returnedRecords>\n"
                       "<products>\n")
            .arg(products)
            .toUtf8());
    for (int i = 1; i <= products; ++i)
        f.write(testsupport::ProductElementXml(product(i, pictureUrl)).toUtf8() + '\n');
    f.write("</products>\n</durazova>\n");
    return products;
}

enum class HugeBulk { UnreadChildren, Description };

// Ten ordinary products, the fifth of them grown to HugeBytes; the bulk is written in pieces.
int writeHugeProductFile(const QString& path, const QString& pictureUrl, HugeBulk bulk)
{
    constexpr int products = 10;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the part file");
    f.write(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<durazova>\n<returnedRecords>%1</returnedRecords>\n"
                       "<products>\n")
            .arg(products)
            .toUtf8());
    for (int i = 1; i <= products; ++i) {
        const QByteArray xml = testsupport::ProductElementXml(product(i, pictureUrl)).toUtf8();
        if (i != 5) {
            f.write(xml + '\n');
            continue;
        }
        // the bulk goes where "<weight>" (a child the import does not read) or the first
        // description starts
        const QByteArray tag = bulk == HugeBulk::UnreadChildren ? "<weight>" : "<description>";
        const qsizetype at = xml.indexOf(tag) + tag.size();
        f.write(xml.left(at));
        const QByteArray piece = bulk == HugeBulk::UnreadChildren ? QByteArray("<dim>1234567890</dim>").repeated(50000)
                                                                  : QByteArray("opis ").repeated(200000);
        for (qint64 written = 0; written < HugeBytes; written += piece.size())
            f.write(piece);
        f.write(xml.mid(at) + '\n');
    }
    f.write("</products>\n</durazova>\n");
    return products;
}

struct Run {
    const char* name;
    std::function<int(const QString& path)> write; // the products of the file
    int written;                                   // stock cards expected, -1: every product
};

} // namespace

int main(int argc, char* argv[])
{
    const bench::Options options = bench::parseOptions(argc, argv);
    const bool huge = options.rest == QStringList{QStringLiteral("--huge-product")};
    if (!options.rest.isEmpty() && !huge) {
        std::fprintf(stderr, "usage: %s [--embedded] [--huge-product]\n", argv[0]);
        return 2;
    }
    bench::keepEngineLocksApart();
    try {
        testsupport::TempDir dir;
        const QString platform = dir.file("platform");
        QDir().mkpath(platform + "/img");
        testsupport::FakeB2BServer server(platform);
        bench::writeFile(platform + "/img/p.png", testsupport::FakePicture("PNG", 1, 4096));
        const QString pictureUrl = server.url("img/p.png");

        const QString xml = dir.file("xml");
        QDir().mkpath(xml);
        const bench::Databases dbs(options.embedded);
        dbs.make("ERP.FDB", QStringLiteral("erp.sql,erp_products.sql"));
        bench::writeImportSettings(dir.path(), server.host(), dbs.host(), dbs.path("ERP.FDB"), xml);
        SetAppSettingsFile(dir.file("settings.xml"));
        SetLogForm(TLogForm::lfProgram);
        SetLogPrefix(QStringLiteral("exe_0_"));

        QList<Run> runs;
        if (huge) {
            runs << Run{"one huge product, its bulk in children that are not read",
                        [&](const QString& path) {
                            return writeHugeProductFile(path, pictureUrl, HugeBulk::UnreadChildren);
                        },
                        -1}
                 << Run{"one huge product, its bulk in one description",
                        [&](const QString& path) {
                            return writeHugeProductFile(path, pictureUrl, HugeBulk::Description);
                        },
                        9};
        } else {
            runs << Run{"ordinary products", [&](const QString& path) { return writePartFile(path, pictureUrl); }, -1};
        }

        ConnectB2B2ErpErpDatabase();
        LoadUnitMaps();
        SetRestConnection(std::make_unique<TRestConnection>(ReadRestLogin(AppSettings())));
        ImportLogIn(*RestConnection());
        std::printf("databases %s\n", dbs.mode());

        bool failed = false;
        for (const Run& run : runs) {
            std::printf("\n%s: writing the part file ...\n", run.name);
            const int products = run.write(xml + "/0.xml");
            const qint64 fileSize = QFileInfo(xml + "/0.xml").size();
            // each run counts its own stock cards
            for (const char* table : {"CENY_SPRZEDAZY", "B2B_TEXT", "B2B_FOTO", "KARTOTEKI_MAGAZYNOWE"}) {
                db::Transaction tr(ErpDatabase().Database());
                db::Query q(tr, QStringLiteral("delete from ") + QLatin1String(table));
                q.execute();
                q.close();
                tr.commit();
            }

            resetPeak();
            const qint64 before = bench::peakResident();
            QElapsedTimer t;
            t.start();
            const TPartFileOutcome imported = ImportProductFile(QStringLiteral("0.xml"));
            const qint64 ms = t.elapsed();
            const qint64 peak = bench::peakResident();
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);

            db::Transaction tr(ErpDatabase().Database(), true);
            db::Query q(tr, QStringLiteral("select count(*) from KARTOTEKI_MAGAZYNOWE"));
            q.execute();
            q.next();
            const qint64 cards = q.value(0).toLongLong();
            q.close();
            tr.commit();

            const int expected = run.written < 0 ? products : run.written;
            std::printf("part file: %.1f MiB, %d products\n", mib(fileSize), products);
            std::printf("stock cards written: %lld of %d expected in %lld ms\n", (long long)cards, expected,
                        (long long)ms);
            std::printf("peak memory before the import (VmHWM): %.1f MiB\n", mib(before));
            std::printf("peak memory of the import (VmHWM):     %.1f MiB (limit %.0f MiB)\n", mib(peak),
                        mib(PeakLimit));
            std::printf("peak memory of the process (maxrss):   %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
            if (!imported.Whole() || cards != expected) {
                std::fprintf(stderr, "the import did not write the products expected %s\n",
                             imported.error.toUtf8().constData());
                failed = true;
            }
            if (peak < 0 || peak >= PeakLimit) {
                std::fprintf(stderr, "the peak memory is over the limit\n");
                failed = true;
            }
        }
        SetRestConnection(nullptr);
        CloseAllDatabases();
        return failed ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
