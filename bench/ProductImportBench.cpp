// The B2B-2-ERP product import against a baseline in the same run: 10,000 products in 100 part
// files from the fake platform into an ERP database on the server, then the same files parsed and
// the same rows written with one prepared statement per table in one transaction, and the rows
// the import wrote copied by the server itself into a third database.
//
//   bench_ProductImportBench [--embedded] [products, a multiple of 100; 10000 by default]
#include "BenchSupport.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "engine/b2b2erp/B2B2ErpImport.h"
#include "engine/b2b2erp/Product.h"
#include "engine/b2b2erp/RtfWriter.h"
#include "engine/b2b2erp/UnitMaps.h"
#include "engine/base/DatabaseActivity.h"
#include "support/FakeB2BServer.h"
#include "support/TestDb.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// Set by main from the command line before anything else runs; it must stay a multiple of PerPart,
// because baseline opens exactly Products / PerPart part files named 0.xml, 1.xml and so on, so
// 10000 products mean files 0.xml to 99.xml.
int Products = 10000;
constexpr int PerPart = 100;
// Size handed to FakePicture for each product's picture, so the photo rows of the import and the
// baseline carry the same amount of data.
constexpr int PictureBytes = 4096;

// Collects only element children, in document order, skipping text and comment nodes; on a null
// element firstChildElement is null, so the list comes back empty.
QList<QDomElement> children(const QDomElement& e)
{
    QList<QDomElement> out;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        out << c;
    return out;
}

// The same files, the same rows: one prepared statement per table, one transaction.
int baseline(const QString& xml, db::Transaction& tr)
{
    // Each statement is prepared once and executed per row; UPDATE OR INSERT with MATCHING makes a
    // second write of the same key update the row instead of adding one, so the row counts stay
    // comparable with the import.
    db::Query card(
        tr,
        QStringLiteral(
            "UPDATE or INSERT INTO KARTOTEKI_MAGAZYNOWE (INDEKS,B2B_INDEKS,OPIS,NAZWA_1,NAZWA_2,JEDNOSTKA_MIARY,EAN,"
            "WALUTA_ZAKUPU,GRUPA_PODATKOWA_ZAKUPU,GRUPA_PODATKOWA_SPRZEDAZY,CENNIK,PRODUKT,TYP_NARZUTU,B2B_KLUCZ,"
            "KLASA_PROWIZJI,PRZELICZANIE,RODZAJ_CENY_ZAKUPU,STAN_AKTUALNY,B2B,WWW,WWW_CENA,WWW_FOTO,B2B_FOTO,B2B_PKWIU,"
            "B2B_EAN,B2B_GABARYTY,B2B_JM_ALTER,B2B_STAN,WWW_STAN,DURAZOVA_SYN,DATA_UTWORZENIA) VALUES "
            "(:INDEKS,:INDEKS,NULL,"
            ":NAZWA_1,:NAZWA_2,:JM,:EAN,8,1,:VAT,0,0,0,:KLUCZ,0,1,3,:STAN,1,1,1,NULL,1,1,1,1,1,1,1,1,:DATA) MATCHING "
            "(INDEKS)"));
    db::Query text(tr, QStringLiteral("UPDATE or INSERT INTO B2B_TEXT (INDEKS,OPIS,JEZYK,NAZWA_1,NAZWA_2) VALUES "
                                      "(:INDEKS,:OPIS,:JEZYK,:NAZWA_1,:NAZWA_2) MATCHING (INDEKS,JEZYK)"));
    db::Query photo(tr,
                    QStringLiteral("UPDATE OR INSERT INTO B2B_FOTO (INDEKS,FOTO,FORMAT) VALUES (:INDEKS,:FOTO,:FORMAT) "
                                   "MATCHING (INDEKS, FOTO)"));
    db::Query price(
        tr, QStringLiteral("UPDATE or INSERT INTO CENY_SPRZEDAZY (KARTOTEKA,LP,CENA,CENA_BRUTTO,MARZA,WALUTA) "
                           "VALUES (:KARTOTEKA,1,:CENA,:CENA_BRUTTO,100.00,:WALUTA) MATCHING (KARTOTEKA,LP,WALUTA)"));
    // One timestamp shared by every card row of the run.
    const QDateTime now = QDateTime::currentDateTime();
    int written = 0;
    for (int part = 0; part < Products / PerPart; ++part) {
        // A missing part file throws and ends the whole benchmark with exit code 1 in main.
        QFile f(QStringLiteral("%1/%2.xml").arg(xml).arg(part));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("baseline: missing part file");
        QDomDocument doc;
        doc.setContent(f.readAll());
        const QDomElement products = doc.documentElement().firstChildElement(QStringLiteral("products"));
        for (const QDomElement& p : children(products)) {
            // Fields are read by position, not by name: first is the index, then EAN at 4,
            // availability at 6, unit at 7, and the per-language descriptions, names, second names
            // and prices at 16 to 19; a change in the element order of the part files shifts all
            // of these.
            const QList<QDomElement> c = children(p);
            const QString indeks = NodeText(c[0]);
            const QString ean = NodeText(c[4]);
            const QList<QDomElement> descriptions = children(c[16]), names1 = children(c[17]), names2 = children(c[18]),
                                     prices = children(c[19]);
            card.setParam(QStringLiteral("INDEKS"), indeks);
            // The card takes the first language's names, cut to 39 characters; value(0) gives a
            // null element when there is no language at all.
            card.setParam(QStringLiteral("NAZWA_1"), LanguageText(names1.value(0)).value_or(QString()).left(39));
            card.setParam(QStringLiteral("NAZWA_2"), LanguageText(names2.value(0)).value_or(QString()).left(39));
            card.setParam(QStringLiteral("JM"), MapUnitName(NodeText(c[7])).toInt());
            card.setParam(QStringLiteral("EAN"), ean);
            card.setParam(QStringLiteral("VAT"), VatMap().Values[0].toInt());
            card.setParam(QStringLiteral("KLUCZ"), DecimalBytes(indeks));
            // Availability goes text to decimal to text with 4 as the precision argument and back
            // to db::Decimal; text that does not parse counts as 0.
            card.setParam(QStringLiteral("STAN"), QVariant::fromValue(*db::Decimal::fromString(
                                                      FormatDecimal(ParseDecimal(NodeText(c[6])).value_or(0), 4))));
            card.setParam(QStringLiteral("DATA"), now);
            card.execute();
            // Entry i of descriptions is paired with entry i of both name lists and of the prices,
            // and the language id serves as both JEZYK and WALUTA; with the two languages of this
            // benchmark a product writes one card, two texts, two prices and one photo, which
            // makes 6 rows, or 60,000 for 10,000 products.
            for (int i = 0; i < descriptions.size(); ++i) {
                const int id = LanguageCodeToId(NodeNameText(descriptions[i]));
                text.setParam(QStringLiteral("INDEKS"), indeks);
                text.setParam(QStringLiteral("OPIS"), RtfFromText(LanguageText(descriptions[i]).value_or(QString())));
                text.setParam(QStringLiteral("JEZYK"), id);
                text.setParam(QStringLiteral("NAZWA_1"),
                              RtfFromText(LanguageText(names1.value(i)).value_or(QString())));
                text.setParam(QStringLiteral("NAZWA_2"),
                              RtfFromText(LanguageText(names2.value(i)).value_or(QString())));
                text.execute();
                const QList<QDomElement> pc = children(prices.value(i));
                price.setParam(QStringLiteral("KARTOTEKA"), indeks);
                // A net price that does not parse is written as 1.
                price.setParam(QStringLiteral("CENA"), QVariant::fromValue(*db::Decimal::fromString(FormatDecimal(
                                                           ParseDecimal(NodeText(pc.value(0))).value_or(1), 4))));
                price.setParam(QStringLiteral("CENA_BRUTTO"),
                               QVariant::fromValue(
                                   *db::Decimal::fromString(FormatDecimal(*ParseDecimal(NodeText(pc.value(1))), 4))));
                price.setParam(QStringLiteral("WALUTA"), id);
                price.execute();
            }
            // The picture is looked up beside the part files under the name PictureFileName
            // derives from EAN and index; a missing one throws.
            const QString pictureFile = xml + QLatin1Char('/') + PictureFileName(ean, indeks);
            QFile pic(pictureFile);
            if (!pic.open(QIODevice::ReadOnly))
                throw std::runtime_error("baseline: missing picture");
            photo.setParam(QStringLiteral("INDEKS"), indeks);
            photo.setParam(QStringLiteral("FOTO"), pic.readAll());
            photo.setParam(QStringLiteral("FORMAT"), DetectPictureFormat(pictureFile));
            photo.execute();
            // Counts products, not rows; main compares this with Products.
            ++written;
        }
    }
    return written;
}

// The four tables the baseline writes; serverCopy copies the same list, and rows sums over them.
const QStringList kTables = {"KARTOTEKI_MAGAZYNOWE", "B2B_TEXT", "B2B_FOTO", "CENY_SPRZEDAZY"};

// A single select against RDB$DATABASE, which has one row, adds the four counts, so one next()
// reads the total; equal sums across databases do not prove equal counts per table.
qint64 rows(db::Attachment& att)
{
    db::Transaction tr(att, true);
    db::Query q(tr, QStringLiteral(
                        "select (select count(*) from KARTOTEKI_MAGAZYNOWE) + (select count(*) from B2B_TEXT) + "
                        "(select count(*) from B2B_FOTO) + (select count(*) from CENY_SPRZEDAZY) from RDB$DATABASE"));
    q.execute();
    q.next();
    return q.value(0).toLongLong();
}

} // namespace

int main(int argc, char* argv[])
{
    const bench::Options options = bench::parseOptions(argc, argv);
    // No extra argument keeps the default; one is parsed with toInt's ok flag; two or more fail.
    // For example "250" parses but 250 % 100 is 50, and "50" is below PerPart, so both print usage
    // and exit with 2.
    bool countRead = options.rest.size() <= 1;
    if (options.rest.size() == 1)
        Products = options.rest[0].toInt(&countRead);
    if (!countRead || Products < PerPart || Products % PerPart != 0) {
        std::fprintf(stderr, "usage: %s [--embedded] [products, a multiple of %d]\n", argv[0], PerPart);
        return 2;
    }
    bench::keepEngineLocksApart();
    try {
        // The temporary folder holds the platform files, the downloaded XML and settings.xml for
        // the whole run.
        testsupport::TempDir dir;
        const QString platform = dir.file("platform");
        QDir().mkpath(platform + "/img");
        testsupport::FakeB2BServer server(platform);

        std::printf("preparing %d products in %d part files ...\n", Products, Products / PerPart);
        QList<testsupport::FakeProduct> products;
        // Product i gets a zero-padded index, so i = 7 gives "IDX-000007", an EAN of "590" plus
        // ten padded digits, "5900000000007", availability "7.25" from i % 500, and every third
        // product (i = 3, 6, ...) uses "kg" instead of "szt".
        for (int i = 1; i <= Products; ++i) {
            testsupport::FakeProduct p;
            p.indeks = QStringLiteral("IDX-%1").arg(i, 6, 10, QLatin1Char('0'));
            p.ean = QStringLiteral("590%1").arg(i, 10, 10, QLatin1Char('0'));
            p.availability = QString::number(i % 500) + ".25";
            p.unit = i % 3 ? QStringLiteral("szt") : QStringLiteral("kg");
            const QString name = QStringLiteral("img/%1.png").arg(i);
            // a small product thumbnail
            bench::writeFile(platform + "/" + name, testsupport::FakePicture("PNG", i, PictureBytes));
            p.picture = server.url(name);
            // Every product gets the same two languages, PL and GB, each with description, name,
            // series, net and gross price and currency.
            p.languages = {testsupport::FakeLanguage{
                               "PL",
                               QStringLiteral("Opis produktu %1: żółta łódź, wytrzymała obudowa z tworzywa, "
                                              "odporna na wodę i światło.\nWymiary: 120 x 80 x 45 mm, masa 1,2 kg.\n"
                                              "Zestaw zawiera instrukcję obsługi w języku polskim oraz kartę "
                                              "gwarancyjną ważną 24 miesiące od dnia zakupu.")
                                   .arg(i),
                               QStringLiteral("Produkt %1 nazwa").arg(i), QStringLiteral("Seria %1").arg(i % 50),
                               QString::number(10 + i % 90) + ".50", QString::number(12 + i % 90) + ".92", "PLN"},
                           testsupport::FakeLanguage{
                               "GB",
                               QStringLiteral("Product %1: a yellow boat in a sturdy plastic housing, resistant to "
                                              "water and light.\nSize 120 x 80 x 45 mm, weight 1.2 kg.\nThe set "
                                              "holds a manual and a warranty card valid for 24 months.")
                                   .arg(i),
                               QStringLiteral("Product %1").arg(i), QStringLiteral("Series %1").arg(i % 50), "2.50",
                               "3.08", "GBP"}};
            products << p;
        }
        // Publishes the products on the fake platform in parts of PerPart, which is what the
        // import later downloads.
        testsupport::WriteCatalogue(platform, products, PerPart);

        const QString xml = dir.file("xml");
        const bench::Databases dbs(options.embedded);
        // All three databases are made from the same fixture scripts so each starts from the same
        // schema.
        const QString fixture = QStringLiteral("erp.sql,erp_products.sql");
        const QString importDb = dbs.make("ERP.FDB", fixture);
        const QString baselineDb = dbs.make("BASE.FDB", fixture);
        const QString copyDb = dbs.make("COPY.FDB", fixture);
        bench::writeImportSettings(dir.path(), server.host(), dbs.host(), dbs.path("ERP.FDB"), xml);
        // Must follow writeImportSettings: the import reads its connections and the XML folder
        // from this file.
        SetAppSettingsFile(dir.file("settings.xml"));
        SetLogForm(TLogForm::lfProgram);
        SetLogPrefix(QStringLiteral("exe_0_"));

        // the import as the run makes it
        ConnectB2B2ErpErpDatabase();
        // The timer starts after the ERP connection is made, so the import's time covers unit maps
        // and the import but not connecting.
        QElapsedTimer t;
        t.start();
        LoadUnitMaps();
        RunB2B2ErpImport();
        const double importS = bench::seconds(t);
        // Counted before CloseAllDatabases, since it reads through the import's own attachment.
        const qint64 importRows = rows(ErpDatabase().Database());
        CloseAllDatabases();

        // the baseline over the files the import downloaded
        db::Attachment att;
        att.connect(baselineDb, testsupport::adminUser(), testsupport::adminPassword());
        double baselineS = 0;
        {
            // The transaction is begun before the timer restarts, while the commit is inside the
            // timed span.
            db::Transaction tr(att);
            t.restart();
            const int written = baseline(xml, tr);
            tr.commit();
            baselineS = bench::seconds(t);
            // Checked after timing so the check does not count toward the baseline's seconds.
            if (written != Products)
                throw std::runtime_error("baseline: wrong number of products");
        }
        const qint64 baselineRows = rows(att);
        att.detach();

        // the server's own copy of what the import wrote
        const double copyS = bench::serverCopy(importDb, copyDb, kTables);
        att.connect(copyDb, testsupport::adminUser(), testsupport::adminPassword());
        const qint64 copyRows = rows(att);
        att.detach();

        std::printf("databases %s\n", dbs.mode());
        std::printf("rows written: import %lld, baseline %lld, server's copy %lld\n", (long long)importRows,
                    (long long)baselineRows, (long long)copyRows);
        // The ratios are only printed: an import taking 12 s against a 10 s baseline shows 1.20
        // against the 1.00 target, yet the exit code does not depend on it.
        std::printf(
            "import:        %6.2f s (%.0f products/s)  %5.2f x baseline (target at most 1.00), %5.2f x server's copy\n",
            importS, Products / importS, importS / baselineS, importS / copyS);
        std::printf("baseline:      %6.2f s (%.0f products/s)\n", baselineS, Products / baselineS);
        std::printf("server's copy: %6.2f s (per table an EXECUTE BLOCK reading the imported rows through an external "
                    "connection, one insert per row)\n",
                    copyS);
        std::printf("peak memory of this process (VmHWM): %.1f MiB\n", bench::peakMiB());
        // Only differing row totals fail the run, with exit code 1.
        if (importRows != baselineRows || importRows != copyRows) {
            std::fprintf(stderr, "the import, the baseline and the copy hold different rows\n");
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
