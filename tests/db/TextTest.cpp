// The wire text conversion: what WIN1250 holds converts exactly as the general converter does,
// both ways; any other character becomes "?" and is named by outsideWire.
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

TEST(TextTest, WhatTheCodePageHoldsConvertsExactlyTheRestBecomesAQuestionMark)
{
    for (int b = 0; b < 256; ++b) {
        const QByteArray bytes(1, char(b));
        EXPECT_EQ(db::fromWire(bytes), converterText(bytes)) << "byte " << b;
    }
    int held = 0;
    for (int u = 0; u < 0x10000; ++u) {
        const QString text(1, QChar(char16_t(u)));
        const QByteArray converted = converterBytes(text);
        // held: the converter's one byte reads back as the character
        const bool holds = converted.size() == 1 && converterText(converted) == text;
        held += holds ? 1 : 0;
        ASSERT_EQ(db::toWire(text), holds ? converted : QByteArray("?")) << "unit " << u;
        ASSERT_EQ(db::outsideWire(text), holds ? QString() : text) << "unit " << u;
    }
    // every byte but the five WIN1250 leaves unassigned, or all 256 where the converter maps those too
    EXPECT_GE(held, 251);
    EXPECT_LE(held, 256);
}

TEST(TextTest, MixedTexts)
{
    struct Case {
        QString text;
        QByteArray wire; // empty: the converter's bytes
        QString outside;
    };
    const Case cases[] = {
        {QString(), {}, {}},
        {QStringLiteral("Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), {}, {}},
        {QStringLiteral("cena 12,50 € – „cudzysłów” ‰"), {}, {}},
        {QString(QChar(0)) + QStringLiteral("po zerze"), {}, {}},
        // a control character of the text itself is kept
        {QStringLiteral("a\x1a"
                        "b"),
         {},
         {}},
        {QStringLiteral("IDX-ПРИВЕТ"), "IDX-??????", QStringLiteral("ПРИВЕТ")},
        {QStringLiteral("Имя товара"), "??? ??????", QStringLiteral("Имятовар")},
        // a character beyond the BMP is one character: one "?"
        {QStringLiteral("poza tablicą: 日本 i 😀 w środku 😀"), QByteArray("poza tablic\xb9: ?? i ? w \x9crodku ?"),
         QStringLiteral("日本😀")},
        // a lone surrogate is one character too
        {QString(QChar(0xD800)) + QStringLiteral("x") + QString(QChar(0xDC00)), "?x?",
         QString(QChar(0xD800)) + QString(QChar(0xDC00))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        const QByteArray wire = db::toWire(c.text);
        EXPECT_EQ(wire, c.wire.isEmpty() ? converterBytes(c.text) : c.wire);
        EXPECT_EQ(db::outsideWire(c.text), c.outside);
        EXPECT_EQ(wire.contains('\x1a'), c.text.contains(QChar(0x1a)));
        if (c.outside.isEmpty()) {
            EXPECT_EQ(db::fromWire(wire), c.text);
        }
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
