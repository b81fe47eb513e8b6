// The tests' stand-in of the B2B platform as a program of its own, for run.sh's local default:
// a sample offer in FOLDER, served on 127.0.0.1 at a free port. Prints "HOST USER PASSWORD" on
// one line once it answers, and serves until SIGINT, SIGTERM or SIGHUP, or until its parent ends.
#include "support/FakeB2BServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <stdexcept>
#include <sys/prctl.h>

namespace {

// The only login the server accepts; main prints both values so that the caller can configure its
// client.
const QString kUser = QStringLiteral("b2b");
const QString kPassword = QStringLiteral("sample");

// One offered product as literal UTF-8 texts; picture is the format FakePicture imitates, and
// also, lower-cased, the extension of the picture file.
struct TSampleProduct {
    const char* indeks;
    const char* name1;
    const char* name2;
    const char* description;
    const char* nameGB;
    const char* unit;    // one the ERP maps
    const char* net;     // PLN
    const char* picture; // format; the program's import skips a product without a picture
};

// Twenty-four products. Their order fixes n in Offer, and n sets the EAN, the stock, the picture
// seed and the picture's file name.
const TSampleProduct kProducts[] = {
    {"B2B-ŁOM-90", "Łom stalowy 90 cm", "hartowany", "Łom z kutej stali, końcówka płaska i pazur.", "Crowbar 90 cm",
     "szt", "58.00", "PNG"},
    {"B2B-ŚCI-200", "Ścisk stolarski 200 mm", "szybkozaciskowy", "Ścisk z dźwignią jednoręczną.", "Bar clamp 200 mm",
     "szt", "36.50", "JPG"},
    {"B2B-KLU-ZES", "Zestaw kluczy nasadowych", "94 elementy", "Klucze nasadowe 1/2\" i 1/4\" w walizce.", "Socket set",
     "kpl", "299.00", "PNG"},
    {"B2B-WIE-800", "Wiertarka udarowa 800 W", "uchwyt 13 mm", "Wiertarka z regulacją obrotów i udarem.",
     "Hammer drill 800 W", "szt", "219.00", "JPG"},
    {"B2B-WIE-SET", "Wiertła do betonu", "5–10 mm, 5 szt.", "Wiertła SDS z węglikowym ostrzem.", "Masonry drill bits",
     "kpl", "29.90", "PNG"},
    {"B2B-KOŁ-8", "Kołki rozporowe 8×40", "100 szt.", "Kołki nylonowe do betonu i cegły.", "Wall plugs 8x40", "opak",
     "13.40", "JPG"},
    {"B2B-GIP-20", "Gips szpachlowy 20 kg", "do wnętrz", "Gips do wygładzania ścian i sufitów.", "Filler plaster 20 kg",
     "opak", "42.00", "PNG"},
    {"B2B-PŁY-GK", "Płyta gipsowo-kartonowa", "1200×2600 mm", "Płyta zwykła do zabudowy wnętrz.", "Plasterboard", "szt",
     "31.50", "JPG"},
    {"B2B-PRO-CW", "Profil CW 50 stalowy", "sprzedaż na metry", "Profil ścienny do konstrukcji G-K.",
     "Steel stud CW 50", "m", "5.20", "PNG"},
    {"B2B-PIA-KW", "Piasek kwarcowy suszony", "sprzedaż na kilogramy", "Piasek do zapraw i posypki.",
     "Dried quartz sand", "kg", "0.95", "JPG"},
    {"B2B-CEM-32", "Cement portlandzki 25 kg", "CEM I 32,5R", "Cement do betonów i zapraw.", "Portland cement 25 kg",
     "opak", "24.80", "PNG"},
    {"B2B-GRU-5L", "Grunt głęboko penetrujący 5 l", "bezbarwny", "Grunt pod farby, kleje i tynki.", "Deep primer 5 l",
     "szt", "38.00", "JPG"},
    {"B2B-LAK-ORZ", "Lakierobejca orzech 0,75 l", "satyna", "Lakierobejca do drewna na zewnątrz.", "Wood stain walnut",
     "szt", "44.90", "PNG"},
    {"B2B-ŻYŁ-2", "Żyłka do podkaszarki 2 mm", "15 m", "Żyłka o przekroju okrągłym.", "Trimmer line 2 mm", "szt",
     "12.00", "JPG"},
    {"B2B-SEK-200", "Sekator nożycowy 200 mm", "ostrza teflonowe", "Sekator do gałęzi do 20 mm.", "Bypass pruner",
     "szt", "49.00", "PNG"},
    {"B2B-KON-10", "Konewka ogrodowa 10 l", "z sitkiem", "Konewka z tworzywa odpornego na mróz.", "Watering can 10 l",
     "szt", "26.00", "JPG"},
    {"B2B-ZRA-KUL", "Zawór kulowy 3/4\"", "mosiężny", "Zawór z dźwignią motylkową.", "Ball valve 3/4in", "szt", "27.30",
     "PNG"},
    {"B2B-TAŚ-TEF", "Taśma teflonowa 12 m", "do gwintów", "Taśma uszczelniająca PTFE.", "PTFE tape 12 m", "szt", "2.90",
     "JPG"},
    {"B2B-SYF-UMY", "Syfon umywalkowy", "butelkowy, chrom", "Syfon z rurą odpływową 32 mm.", "Basin trap", "szt",
     "64.00", "PNG"},
    {"B2B-GNI-POJ", "Gniazdo pojedyncze z uziemieniem", "białe", "Gniazdo podtynkowe 16 A.", "Single socket, earthed",
     "szt", "14.70", "JPG"},
    {"B2B-WYŁ-SCH", "Wyłącznik schodowy", "biały", "Łącznik schodowy podtynkowy 10 A.", "Two-way switch", "szt",
     "15.90", "PNG"},
    {"B2B-LAT-CZO", "Latarka czołowa LED", "300 lm", "Latarka z trzema trybami świecenia.", "LED head torch", "szt",
     "59.00", "JPG"},
    {"B2B-BAT-AA", "Baterie alkaliczne AA", "4 szt.", "Baterie LR6 o długiej żywotności.", "AA alkaline batteries",
     "opak", "11.90", "PNG"},
    {"B2B-WÓZ-100", "Wózek taczka 100 l", "koło pompowane", "Taczka budowlana z ocynkowaną skrzynią.",
     "Wheelbarrow 100 l", "szt", "259.00", "JPG"},
};

// gross and GBP prices of a net PLN price, as the platform would quote them
QString scaled(const char* net, double factor)
{
    // Parses the text as a double and prints two decimals; for example, "58.00" gives "71.34" with
    // 1.23 and "11.60" with 0.2.
    return QString::number(QString::fromLatin1(net).toDouble() * factor, 'f', 2);
}

// Writes each product's picture into folder/img as it goes, so img must already exist. The picture
// addresses come from server, so the server must be constructed before this call.
QList<testsupport::FakeProduct> Offer(const testsupport::FakeB2BServer& server, const QString& folder)
{
    QList<testsupport::FakeProduct> offer;
    int n = 0;
    for (const TSampleProduct& s : kProducts) {
        // n counts from 1, so the first product's picture is img/1.png.
        ++n;
        testsupport::FakeProduct p;
        p.indeks = QString::fromUtf8(s.indeks);
        // The EAN is a fixed eight-digit stem plus n×37 padded to five digits; n = 3 appends
        // "00111", thirteen digits in all.
        p.ean = QStringLiteral("59012345%1").arg(n * 37, 5, 10, QLatin1Char('0'));
        // Stock cycles within 0 to 59; n = 4 gives 68 % 60 = 8.
        p.availability = QString::number((n * 17) % 60);
        p.unit = QString::fromLatin1(s.unit);
        const QString format = QString::fromLatin1(s.picture);
        const QString file = QStringLiteral("img/%1.%2").arg(n).arg(format.toLower());
        QFile f(folder + QLatin1Char('/') + file);
        // A failed open or write throws, and main catches it and exits with 1.
        if (!f.open(QIODevice::WriteOnly) || f.write(testsupport::FakePicture(format, n, 2048)) < 0)
            throw std::runtime_error("cannot write " + f.fileName().toStdString());
        // img/ lies outside /api/, so the server answers this address with the file just written.
        p.picture = server.url(file);
        testsupport::FakeLanguage pl;
        pl.code = QStringLiteral("PL");
        pl.description = QString::fromUtf8(s.description);
        pl.name1 = QString::fromUtf8(s.name1);
        pl.name2 = QString::fromUtf8(s.name2);
        pl.price = scaled(s.net, 1.0);
        pl.gross = scaled(s.net, 1.23);
        pl.currency = QStringLiteral("PLN");
        // GB reuses the English name as both description and first name, has no second name, and
        // quotes 0.2 and 0.24 of the net PLN price in GBP.
        testsupport::FakeLanguage gb;
        gb.code = QStringLiteral("GB");
        gb.description = QString::fromUtf8(s.nameGB);
        gb.name1 = QString::fromUtf8(s.nameGB);
        gb.name2 = QString();
        gb.price = scaled(s.net, 0.2);
        gb.gross = scaled(s.net, 0.24);
        gb.currency = QStringLiteral("GBP");
        // Replaces FakeProduct's default single PL language.
        p.languages = {pl, gb};
        offer << p;
    }
    return offer;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Exactly one argument, the folder, is accepted; anything else exits with 2.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    // blocked before the server's thread starts, so that only sigwait below takes them
    sigset_t stop;
    sigemptyset(&stop);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stop, sig);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // a run.sh that is killed cannot stop us itself
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    try {
        // mkpath also creates folder itself, and img must exist before Offer writes into it.
        if (!QDir().mkpath(folder + QStringLiteral("/img")))
            throw std::runtime_error("cannot make " + folder.toStdString());
        // With no transport given, the server speaks plain HTTP.
        testsupport::FakeB2BServer server(folder);
        server.setLogin(kUser, kPassword, QStringLiteral("5ac6e1d41aa54b5bf688a4ef243a78ee"));
        // Offer runs first, writing the pictures and returning their addresses. WriteCatalogue
        // then writes export/init.xml and the part files at the default 100 products per part, so
        // all twenty-four fit in one part.
        testsupport::WriteCatalogue(folder, Offer(server, folder));
        // The line is printed only once the catalogue is on disk, and it is flushed at once
        // because stdout to a pipe is fully buffered; otherwise a caller reading it would hang.
        std::printf("%s %s %s\n", server.host().toUtf8().constData(), kUser.toUtf8().constData(),
                    kPassword.toUtf8().constData());
        std::fflush(stdout);
        int sig = 0;
        // Blocks until SIGINT, SIGTERM or SIGHUP arrives; returning then destroys server before
        // exit.
        sigwait(&stop, &sig);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
