#include "console/ui/menu/TextMetricsWidgets.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

#include <exception>

namespace {

// the palette's colour for a system colour index
QColor systemColor(int Index)
{
    const QPalette pal = QApplication::palette();
    switch (Index) {
    case 1: // desktop
    case 4: // menu
        return pal.color(QPalette::Window);
    case 2:  // active caption
    case 13: // highlight
        return pal.color(QPalette::Highlight);
    case 3:  // inactive caption
    case 10: // active border
    case 11: // inactive border
        return pal.color(QPalette::Mid);
    case 5: // window
        return pal.color(QPalette::Base);
    case 6:  // window frame
    case 21: // dark shadow
        return pal.color(QPalette::Shadow);
    case 9:  // caption text
    case 14: // highlight text
        return pal.color(QPalette::HighlightedText);
    case 12: // application workspace
    case 16: // button shadow
        return pal.color(QPalette::Dark);
    case 0:  // scroll bar
    case 15: // button face
        return pal.color(QPalette::Button);
    case 17: // grey text
    case 19: // inactive caption text
        return pal.color(QPalette::Disabled, QPalette::WindowText);
    case 18: // button text
        return pal.color(QPalette::ButtonText);
    case 20: // button highlight
        return pal.color(QPalette::Light);
    case 22: // 3D light
        return pal.color(QPalette::Midlight);
    case 23: // tool tip text
        return pal.color(QPalette::ToolTipText);
    case 24: // tool tip
        return pal.color(QPalette::ToolTipBase);
    default: // 7 menu text, 8 window text, and what is unknown
        return pal.color(QPalette::WindowText);
    }
}

} // namespace

QColor WinColor(quint32 Value)
{
    if ((Value >> 24) == 0xFF)
        return systemColor(int(Value & 0xFF));
    return QColor(int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF));
}

QFont FontOf(const TFontData& Font)
{
    QFont font = QApplication::font();
    if (!Font.Assigned)
        return font;
    if (!Font.Name.isEmpty())
        font.setFamily(Font.Name);
    if (Font.Size > 0)
        font.setPointSize(Font.Size);
    font.setBold(Font.Bold);
    font.setItalic(Font.Italic);
    return font;
}

QFont PixelFont(const QString& Family, int PixelHeight, bool Bold)
{
    QFont font = QApplication::font();
    font.setFamily(Family);
    font.setPixelSize(PixelHeight);
    font.setBold(Bold);
    return font;
}

int TQtTextMetrics::TextWidth(const TFontData& Font, const QString& Text) const
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 50;
    try {
        return QFontMetrics(FontOf(Font)).horizontalAdvance(Text);
    } catch (const std::exception&) {
        // the width promised for a failing measure
        return 40;
    }
}

int TQtTextMetrics::TextHeight(const TFontData& Font) const
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 10;
    try {
        return QFontMetrics(FontOf(Font)).size(Qt::TextSingleLine, QStringLiteral("WXYZ")).height();
    } catch (const std::exception&) {
        // the height promised for a failing measure
        return 10;
    }
}

int TQtTextMetrics::PointSize(const TFontData& Font) const
{
    if (Font.Assigned && Font.Size > 0)
        return Font.Size;
    const int size = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::font().pointSize() : 8;
    return size > 0 ? size : 8;
}
