// Build step of the console: writes a source file whose one array, in the version section, is
// the console's version block. Arguments: the version "a.b.c.d" and the file to write.
#include "console/core/base/VerInfoRes.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Exactly two arguments are required; any other count prints the usage and exits with 2, the
    // same code as a malformed version.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s a.b.c.d output.cpp\n", argv[0]);
        return 2;
    }
    const QString version = QString::fromLatin1(argv[1]);
    const QStringList parts = version.split(QLatin1Char('.'));
    quint32 numbers[4] = {};
    // ok starts false unless there are exactly four parts, so the loop never runs and the error
    // below fires; "1.2.3" fails here.
    bool ok = parts.size() == 4;
    for (int i = 0; ok && i < 4; ++i) {
        const uint n = parts[i].toUInt(&ok);
        // Each part must fit 16 bits because two parts share one 32-bit word below; "1.70000.0.0"
        // stops the loop with ok false.
        ok = ok && n <= 0xFFFF;
        numbers[i] = n;
    }
    if (!ok) {
        std::fprintf(stderr, "not a version a.b.c.d: %s\n", argv[1]);
        return 2;
    }

    TVersionBlock block;
    // Packs the first two parts high and low into the MS word: version 2.5.x.x gives 2<<16|5 =
    // 0x00020005; file and product versions are always equal.
    block.FileVersionMS = block.ProductVersionMS = numbers[0] << 16 | numbers[1];
    block.FileVersionLS = block.ProductVersionLS = numbers[2] << 16 | numbers[3];
    block.FileFlagsMask = 0x3F;
    block.Strings = {
        {QStringLiteral("CompanyName"), QStringLiteral("Tarnivex")},
        {QStringLiteral("FileDescription"), QStringLiteral("Konsola konfiguracji synchronizacji")},
        {QStringLiteral("FileVersion"), version},
        {QStringLiteral("InternalName"), QStringLiteral("Durazova.syn")},
        {QStringLiteral("LegalCopyright"), QStringLiteral("Tarnivex")},
        {QStringLiteral("OriginalFilename"), QStringLiteral("Durazova.syn")},
        {QStringLiteral("ProductName"), QStringLiteral("DURAZOVA.SYN")},
        {QStringLiteral("ProductVersion"), version},
    };
    const QByteArray bytes = BuildVersionBlock(block);

    QByteArray text = "// Written by the build: the console's version block.\n"
                      "__attribute__((section(\"";
    text += VersionSectionName;
    text += "\"), used)) extern const unsigned char DurazovaVersionBlock[] = {";
    // Writes each byte as an unsigned decimal and a comma, sixteen per line; the cast keeps bytes
    // above 127 from printing negative.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        text += i % 16 == 0 ? "\n    " : " ";
        text += QByteArray::number(static_cast<unsigned char>(bytes[i])) + ',';
    }
    text += "\n};\n";

    QFile out(QString::fromLocal8Bit(argv[2]));
    // A short write counts as a failure, like a failed open, and exits with 1.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
