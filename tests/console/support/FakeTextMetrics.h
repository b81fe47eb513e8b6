// Text measured without fonts: every character has a fixed width (a few given their own), the
// height is fixed, and the size is the font's own (8 when unassigned).
#pragma once

#include "console/core/menu/TextMetrics.h"

#include <QHash>

struct TFakeTextMetrics : ITextMetrics {
    int CharWidth = 6;
    int Height = 10;
    QHash<QChar, int> Widths{{QLatin1Char(' '), 4}};

    int TextWidth(const TFontData&, const QString& Text) const override
    {
        int w = 0;
        for (QChar c : Text)
            w += Widths.value(c, CharWidth);
        return w;
    }
    int TextHeight(const TFontData&) const override { return Height; }
    int PointSize(const TFontData& Font) const override { return Font.Assigned ? Font.Size : 8; }
};
