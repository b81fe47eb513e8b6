/*
 * Checks that RtfFromText writes an ASCII-only RTF document that declares code page 1250. It also
 * checks that PlainTextFromRtf reads that document back to the same text plus one trailing
 * newline, even when the text has braces, backslashes, tabs, control characters or characters
 * outside the code page.
 */
#include "engine/b2b2erp/RtfWriter.h"

#include "engine/RtfReader.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// Gives true for an empty string. Each UTF-16 unit is tested, so an emoji's surrogate pair fails
// on its first unit.
bool IsAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

} // namespace

TEST(RtfWriterTest, TextSurvivesTheRoundTrip)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ"),
        QStringLiteral("braces {a} and \\backslash\\ and \\par as text"),
        QStringLiteral("two\nlines\tand a tab"),
        QStringLiteral("Ж ω € © “quotes” 😀"), // Cyrillic and an emoji are outside code page 1250
        QStringLiteral("digits after a break\n123 and after \\u: \\u123"),
    };
    for (const QString& text : texts) {
        const QString rtf = RtfFromText(text);
        EXPECT_TRUE(rtf.startsWith(QLatin1String("{\\rtf1"))) << rtf.toStdString();
        EXPECT_TRUE(IsAscii(rtf)) << rtf.toStdString();
        // the document ends its one paragraph with \par
        EXPECT_EQ(PlainTextFromRtf(rtf), text + QLatin1Char('\n')) << rtf.toStdString();
    }
}

TEST(RtfWriterTest, PolishLettersAsCodePageEscapesOthersAsUnicode)
{
    const QString rtf = RtfFromText(QStringLiteral("łąŻ Ж"));
    EXPECT_TRUE(rtf.contains(QLatin1String("\\'b3\\'b9\\'af"))) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(QLatin1String("\\u1046?"))) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(QLatin1String("\\ansicpg1250")));
}

TEST(RtfWriterTest, LineBreaksOfAnyFormAreOneParagraphEach)
{
    // The CR LF pair must count as one break: "a\r\nb" gives two paragraphs, not three.
    EXPECT_EQ(PlainTextFromRtf(RtfFromText(QStringLiteral("a\r\nb\rc\nd"))), QStringLiteral("a\nb\nc\nd\n"));
    // controls other than tab and line breaks are dropped
    EXPECT_EQ(PlainTextFromRtf(RtfFromText(QStringLiteral("a\x01\x1f"
                                                          "b"))),
              QStringLiteral("ab\n"));
}
