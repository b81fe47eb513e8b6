/*
 * Turns the look record's font columns into a TFontData. It also derives the layout's spacing from
 * a button's size, by taking a twentieth of it rounded half to even.
 */
#include "console/core/menu/TextMetrics.h"

namespace {

// a number column; NULL reads as 0, text that is no number gives nothing
bool readInt(const QVariant& Value, long long& Out)
{
    if (Value.isNull()) {
        Out = 0;
        return true;
    }
    bool ok = false;
    // Blanks around the number are ignored, so " 12" reads as 12.
    Out = Value.toString().trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

void AssignFontProperties(TFontData& TextFont, const QVariant& FontName, const QVariant& FontSize,
                          const QVariant& FontColor, const QVariant& FontStyle)
{
    long long size = 0, color = 0;
    if (!readInt(FontSize, size) || !readInt(FontColor, color))
        return;
    // Fields that the record does not set below come from the old font, and Assigned is switched
    // on. The whole result replaces TextFont in one step at the end.
    TFontData font = TextFont;
    font.Assigned = true;
    font.Size = size == 0 ? 8 : int(size);
    font.Color = quint32(color);
    const QString name = FontName.toString();
    font.Name = name.isEmpty() ? QStringLiteral("Century Gothic") : name;
    const QString style = FontStyle.toString().trimmed();
    if (style.isEmpty() || style == QLatin1String("0")) {
        font.Bold = font.Italic = false;
    } else if (style == QLatin1String("1")) {
        font.Bold = true;
        font.Italic = false;
    } else if (style == QLatin1String("2")) {
        font.Bold = false;
        font.Italic = true;
    } else if (style == QLatin1String("3")) {
        font.Bold = font.Italic = true;
    }
    TextFont = font;
}

int RoundHalfEven(long long Numerator, long long Denominator)
{
    const bool negative = Numerator < 0;
    const long long n = negative ? -Numerator : Numerator;
    long long q = n / Denominator;
    const long long twice = 2 * (n % Denominator);
    // Example 50/20: q is 2, the doubled remainder 20 equals the divisor and q is even, so the
    // result is 2. For 70/20, q is 3 and odd, so the result is 4. Negatives are rounded on their
    // magnitude: -50/20 gives -2.
    if (twice > Denominator || (twice == Denominator && q % 2 == 1))
        ++q;
    return int(negative ? -q : q);
}

int GetAppItemVerticalSpacing(int ButtonHeigth)
{
    return RoundHalfEven(ButtonHeigth, 20);
}

int GetAppItemHorizontalSpacing(int ButtonWidth)
{
    return RoundHalfEven(ButtonWidth, 20);
}
