// The look record's fonts and colours made real, and captions measured with the real font.
#pragma once

#include "console/core/menu/TextMetrics.h"

#include <QColor>
#include <QFont>

// A colour number of the look record (0x00BBGGRR); a high byte 0xFF names a system colour,
// taken from the application's palette.
QColor WinColor(quint32 Value);
// The font of the record: the platform's default until assigned; a name that is not installed
// gets the platform's nearest match.
QFont FontOf(const TFontData& Font);
// Pixel heights as the record's base looks give them (a negative height in pixels).
QFont PixelFont(const QString& Family, int PixelHeight, bool Bold = false);

// Measures with QFontMetrics: without a GUI application width 50 and height 10; a failing
// measure width 40 and height 10.
class TQtTextMetrics : public ITextMetrics {
public:
    int TextWidth(const TFontData& Font, const QString& Text) const override;
    int TextHeight(const TFontData& Font) const override;
    int PointSize(const TFontData& Font) const override;
};
