// Fonts of the menus as the look record describes them, and the measuring of captions. The
// layout measures through ITextMetrics so that it runs without widgets; the console measures
// with the real font (console/ui/TextMetricsWidgets.h).
#pragma once

#include <QString>
#include <QVariant>

// A font of the look record. Until Assigned the platform's default font stands.
struct TFontData {
    bool Assigned = false;
    QString Name;
    int Size = 0;      // points
    quint32 Color = 0; // 0x00BBGGRR, high byte 0xFF: a system colour
    bool Bold = false;
    bool Italic = false;
};

class ITextMetrics {
public:
    virtual ~ITextMetrics() = default;
    // width of the text in pixels
    virtual int TextWidth(const TFontData& Font, const QString& Text) const = 0;
    // height of "WXYZ" in pixels
    virtual int TextHeight(const TFontData& Font) const = 0;
    // the size in points the font has once made (the platform's for an unassigned font)
    virtual int PointSize(const TFontData& Font) const = 0;
};

// The font from the record's columns: size (0 gives 8), colour as an integer, name (empty gives
// "Century Gothic"), style "0" or empty regular, "1" bold, "2" italic, "3" bold italic, anything
// else keeps the style. A size or colour that is no number leaves the font as it was.
void AssignFontProperties(TFontData& TextFont, const QVariant& FontName, const QVariant& FontSize,
                          const QVariant& FontColor, const QVariant& FontStyle);

// ---------------------------------------------------------------------------------------------
// Measures of the layout

// The integer nearest to Numerator / Denominator, halves to the even neighbour (Denominator > 0).
int RoundHalfEven(long long Numerator, long long Denominator);
// h × 0.05 and w × 0.05, rounded so
int GetAppItemVerticalSpacing(int ButtonHeigth);
int GetAppItemHorizontalSpacing(int ButtonWidth);
