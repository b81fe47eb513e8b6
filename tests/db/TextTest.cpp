// The wire text conversion gives exactly what the general WIN1250 converter gives: every byte,
// every UTF-16 unit, and texts that leave the fast tables.
#include "db/Text.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QByteArray converterBytes(const QString& text)
{
    QStringEncoder e("windows-1250", QStringConverter::Flag::Stateless);
    return e.encode(text);
}

QString converterText(const QByteArray& bytes)
{
    QStringDecoder d("windows-1250", QStringConverter::Flag::Stateless);
    return d.decode(bytes);
}

} // namespace

TEST(TextTest, EveryByteAndEveryUnitConvertAsTheGeneralConverterDoes)
{
    for (int b = 0; b < 256; ++b) {
        const QByteArray bytes(1, char(b));
        EXPECT_EQ(db::fromWire(bytes), converterText(bytes)) << "byte " << b;
    }
    for (int u = 0; u < 0x10000; ++u) {
        const QString text(1, QChar(char16_t(u)));
        ASSERT_EQ(db::toWire(text), converterBytes(text)) << "unit " << u;
    }
}

TEST(TextTest, MixedTextsConvertAsTheGeneralConverterDoes)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ"),
        QStringLiteral("cena 12,50 € – „cudzysłów” ‰"),
        QStringLiteral("poza tablicą: 日本 i 😀 w środku"), // leaves the tables: the whole text converts
        QString(QChar(0)) + QStringLiteral("po zerze"),
    };
    for (const QString& t : texts) {
        EXPECT_EQ(db::toWire(t), converterBytes(t)) << qPrintable(t);
        EXPECT_EQ(db::fromWire(converterBytes(t)), converterText(converterBytes(t))) << qPrintable(t);
    }
    // the five bytes WIN1250 leaves unassigned, among letters
    const QByteArray unassigned("a\x81"
                                "b\x83"
                                "c\x88"
                                "d\x90"
                                "e\x98"
                                "f");
    EXPECT_EQ(db::fromWire(unassigned), converterText(unassigned));
}
