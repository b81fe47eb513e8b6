// Peak memory of the B2B-2-ERP import of products with large pictures: the real Velmisync 0 run
// twice, into an empty ERP database and again with nothing changed, against the fake platform of
// this process, so that the peak (ru_maxrss of each run) is the program's own. The rows held for a
// commit are bounded by bytes, so the peak must stay under 256 MiB whatever the pictures' size.
//
//   bench_ImportPhotoMemoryBench [products, 30 by default] [picture MiB, 20 by default]
#include "BenchSupport.h"

#include "support/FakeB2BServer.h"
#include "support/Programs.h"
#include "support/TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

// Handed to posix_spawn so the child gets this process's environment, including the FIREBIRD_LOCK
// and FIREBIRD_TMP folders that keepEngineLocksApart may have set.
extern char** environ;

namespace {

// 256 MiB is 268,435,456 bytes; a run whose peak is equal to or above it fails.
constexpr qint64 PeakLimit = 256LL * 1024 * 1024;

// The outcome of one child run: its exit code and its peak resident size.
struct ChildRun {
    int exitCode = -1;
    qint64 peakBytes = -1; // ru_maxrss of the child alone
};

// The program with its arguments as a child of this process, waited for with its own usage.
ChildRun runChild(const QString& program, const QStringList& args)
{
    // The encoded path serves both as the file to start and as argv[0]; posix_spawn does not
    // search PATH, so the program must be given as a path.
    const QByteArray path = QFile::encodeName(program);
    // The byte arrays must outlive the spawn call, because argv holds pointers into their data.
    QList<QByteArray> texts{path};
    for (const QString& a : args)
        texts << a.toLocal8Bit();
    std::vector<char*> argv;
    // Taken by non-const reference so that data() yields the char* that posix_spawn takes.
    for (QByteArray& t : texts)
        argv.push_back(t.data());
    // The argument list must end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program.toStdString());
    int status = 0;
    // wait4 blocks until this one child ends and fills usage with the child's resources alone, so
    // its ru_maxrss is not mixed with this process's own memory.
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        throw std::runtime_error("cannot wait for " + program.toStdString());
    ChildRun r;
    // A child killed by a signal gets -1, which the checks in main count as a failure because it
    // is not 0.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux gives ru_maxrss in KiB: 150,000 KiB becomes 153,600,000 bytes.
    r.peakBytes = qint64(usage.ru_maxrss) * 1024; // given in KiB
    return r;
}

// The first column of every row the SQL returns, as text.
QStringList values(const QString& database, const QString& sql)
{
    QStringList out;
    for (const QVariantList& row : testsupport::runSql(database, sql))
        out << row.value(0).toString();
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    const bench::Options options = bench::parseOptions(argc, argv);
    int products = 30;
    int pictureMiB = 20;
    // Arguments are accepted only without --embedded, because the program under test always
    // reaches its databases through the server, and only up to two numbers.
    bool read = !options.embedded && options.rest.size() <= 2;
    if (read && !options.rest.isEmpty())
        products = options.rest[0].toInt(&read);
    if (read && options.rest.size() == 2)
        pictureMiB = options.rest[1].toInt(&read);
    if (!read || products < 1 || pictureMiB < 1) {
        std::fprintf(stderr, "usage: %s [products, 30 by default] [picture MiB, 20 by default]\n", argv[0]);
        return 2;
    }
    bench::keepEngineLocksApart();
    try {
        // the program, its settings, day log and databases, in a folder the server's user can open
        const testsupport::ServerDir programDir;
        const QString folder = programDir.path();
        testsupport::makeUsersDatabase(folder + "/USERS.GDB");
        testsupport::makeDatabase(folder + "/ERP.FDB", QStringLiteral("erp.sql,erp_products.sql"));
        // 0x6666 sets read and write for owner, user, group and others, so the server's user can
        // open both databases.
        for (const char* file : {"/USERS.GDB", "/ERP.FDB"})
            QFile::setPermissions(folder + file, QFileDevice::Permissions(0x6666));
        // This process reads the results of each run through this connection string.
        const QString erp = programDir.connectionString("ERP.FDB");

        testsupport::TempDir dir;
        const QString platform = dir.file("platform");
        QDir().mkpath(platform + "/img");
        testsupport::FakeB2BServer server(platform);
        std::printf("preparing %d products with pictures of %d MiB ...\n", products, pictureMiB);
        QList<testsupport::FakeProduct> list;
        qint64 pictureBytes = 0;
        for (int i = 1; i <= products; ++i) {
            const QString name = QStringLiteral("img/%1.png").arg(i);
            // pictureMiB << 20 turns MiB into bytes: 20 gives 20,971,520. The sizes actually
            // written are summed for the check.
            const QByteArray bytes = testsupport::FakePicture("PNG", i, pictureMiB << 20);
            bench::writeFile(platform + "/" + name, bytes);
            pictureBytes += bytes.size();
            testsupport::FakeProduct p;
            // For i = 7 the index is "PHOTO-0007" and the EAN is "5900000000007".
            p.indeks = QStringLiteral("PHOTO-%1").arg(i, 4, 10, QLatin1Char('0'));
            p.ean = QStringLiteral("590%1").arg(i, 10, 10, QLatin1Char('0'));
            p.picture = server.url(name);
            p.languages = {testsupport::FakeLanguage{"PL", QStringLiteral("Opis produktu %1").arg(i),
                                                     QStringLiteral("Produkt %1").arg(i), "Seria", "10.50", "12.92",
                                                     "PLN"}};
            list << p;
        }
        testsupport::WriteCatalogue(platform, list);

        const QString exe = testsupport::installProgram(folder, QStringLiteral("Velmisync"));
        testsupport::writeSettings(folder, folder,
                                   {{"B2B2ERP_B2B_HOST", server.host()},
                                    {"B2B2ERP_B2B_USER", "b2b"},
                                    {"B2B2ERP_B2B_PASS", "secret"},
                                    {"B2B2ERP_XML_FILES", dir.file("xml")},
                                    {"B2B2ERP_HOST_ERP", "localhost:"},
                                    {"B2B2ERP_ERP_DB", folder + "/ERP.FDB"},
                                    {"B2B2ERP_ERP_USER", testsupport::adminUser()},
                                    {"B2B2ERP_ERP_PASS", testsupport::adminPassword()},
                                    {"LANGUAGES", "8 "},
                                    {"SYNC_KM", "1"},
                                    {"SYNC_PHOTO", "1"},
                                    {"B2B_WWW", "1"}},
                                   folder);
        std::printf("databases through the server (localhost:), Velmisync 0 as a process of its own\n");

        bool failed = false;
        // Both runs use the same databases and settings, so the second run finds everything
        // already written and must leave the counts unchanged.
        for (const char* run : {"first run, into an empty ERP database", "again, nothing changed"}) {
            QElapsedTimer t;
            t.start();
            const ChildRun r = runChild(exe, {QStringLiteral("0")});
            const double s = bench::seconds(t);
            // One row joins the stock card count, the picture row count and the total picture
            // bytes into text such as "30/30/<bytes>".
            const QStringList rows = values(
                erp, "SELECT (SELECT COUNT(*) FROM KARTOTEKI_MAGAZYNOWE) || '/' || (SELECT COUNT(*) FROM B2B_FOTO) || "
                     "'/' || (SELECT SUM(OCTET_LENGTH(FOTO)) FROM B2B_FOTO) FROM RDB$DATABASE");
            // Each product needs one stock card and one picture row, and the stored bytes must
            // equal the bytes written for the pictures.
            const QString expected = QStringLiteral("%1/%1/%2").arg(products).arg(pictureBytes);
            std::printf("\n%s: %.2f s, exit code %d\n", run, s, r.exitCode);
            std::printf("stock cards / picture rows / picture bytes: %s (expected %s)\n", qPrintable(rows.value(0)),
                        qPrintable(expected));
            std::printf("peak memory of Velmisync 0 (ru_maxrss): %.1f MiB (limit %.0f MiB)\n",
                        double(r.peakBytes) / (1024.0 * 1024.0), double(PeakLimit) / (1024.0 * 1024.0));
            const QStringList errors = testsupport::dayLogLines(folder).filter(QStringLiteral("ERROR"));
            for (const QString& e : errors)
                std::printf("  %s\n", qPrintable(e));
            // A failure is recorded without stopping, so the second run still runs and reports.
            if (r.exitCode != 0 || rows.value(0) != expected || !errors.isEmpty()) {
                std::fprintf(stderr, "the import did not write the products expected\n");
                failed = true;
            }
            if (r.peakBytes < 0 || r.peakBytes >= PeakLimit) {
                std::fprintf(stderr, "the peak memory is over the limit\n");
                failed = true;
            }
        }
        // The exit code is 1 if either run failed its check on rows, errors or memory.
        return failed ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
