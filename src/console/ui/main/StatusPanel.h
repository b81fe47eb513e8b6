// A panel of the main window's status bar.
#pragma once

#include <QLabel>

#include <algorithm>

// A label as wide as the panel's width while the bar has room. When it has not, a panel that
// gives way shrinks below that width; one that does not is never narrower than its text.
class TStatusPanel : public QLabel {
public:
    TStatusPanel(int Width, bool GivesWay, QWidget* Parent) : QLabel(Parent), m_width(Width), m_givesWay(GivesWay) {}

    QSize sizeHint() const override
    {
        QSize size = QLabel::sizeHint();
        size.setWidth(std::max({size.width(), m_width, textWidth()}));
        return size;
    }
    QSize minimumSizeHint() const override
    {
        QSize size = QLabel::minimumSizeHint();
        size.setWidth(m_givesWay ? 0 : std::max(m_width, textWidth()));
        return size;
    }

private:
    int textWidth() const
    {
        const QMargins margins = contentsMargins();
        return fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right();
    }

    int m_width;
    bool m_givesWay;
};
