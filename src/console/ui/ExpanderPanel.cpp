/*
 * Implements a frame whose height switches between two fixed values when its expander button is
 * clicked. Expand and Collapse set the state, apply the matching fixed height, repaint and emit a
 * signal. The height setters keep the expanded height at or above the collapsed one, and apply a
 * new value at once only to the current state. paintEvent draws the optional fill, the button in
 * the chosen outline and a chevron. mousePressEvent toggles only for left clicks inside
 * ExpanderRect.
 */
#include "console/ui/ExpanderPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

ExpanderPanel::ExpanderPanel(QWidget* parent) : QFrame(parent)
{
}

void ExpanderPanel::Expand()
{
    m_expanded = true;
    // A fixed height stops layouts from stretching the panel beyond the state's height.
    setFixedHeight(m_expandedHeight);
    update();
    emit Expanded();
}

void ExpanderPanel::Collapse()
{
    m_expanded = false;
    setFixedHeight(m_collapsedHeight);
    update();
    emit Collapsed();
}

void ExpanderPanel::SetExpandedHeight(int Height)
{
    // The value is never below the collapsed height: with collapsed 24, a request of 10 gives 24.
    // While folded, the value waits for the next Expand.
    m_expandedHeight = std::max(m_collapsedHeight, Height);
    if (m_expanded)
        setFixedHeight(m_expandedHeight);
}

void ExpanderPanel::SetCollapsedHeight(int Height)
{
    m_collapsedHeight = std::max(0, Height);
    if (!m_expanded)
        setFixedHeight(m_collapsedHeight);
}

void ExpanderPanel::SetExpanderSize(int Size)
{
    // Never below 8 pixels.
    m_expanderSize = std::max(8, Size);
    update();
}

void ExpanderPanel::SetExpanderShape(TExpanderShape Outline)
{
    m_shape = Outline;
    update();
}

QRect ExpanderPanel::ExpanderRect() const
{
    // The button sits 4 px from the right edge and 2 px from the top: with width 300 and size 20,
    // x is 276.
    return {width() - m_expanderSize - 4, 2, m_expanderSize, m_expanderSize};
}

void ExpanderPanel::SetColor(const QColor& Color)
{
    m_color = Color;
    update();
}

void ExpanderPanel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_color.isValid())
        painter.fillRect(rect(), m_color);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-px antialiased outline inside the button.
    const QRectF button = QRectF(ExpanderRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().button());
    if (m_shape == esRounded)
        painter.drawEllipse(button);
    else if (m_shape == esRoundRect)
        painter.drawRoundedRect(button, 4, 4);
    else
        painter.drawRect(button);
    // the chevron points where a click takes the panel
    const QPointF c = button.center();
    // With size 20 the adjusted width is 19, so d is 3.8.
    const qreal d = button.width() / 5;
    QPainterPath chevron;
    const qreal dir = m_expanded ? -1 : 1;
    chevron.moveTo(c.x() - d, c.y() - dir * d / 2);
    chevron.lineTo(c.x(), c.y() + dir * d / 2);
    chevron.lineTo(c.x() + d, c.y() - dir * d / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::ButtonText), 1.5));
    painter.drawPath(chevron);
    // QFrame draws its frame over the painting.
    QFrame::paintEvent(event);
}

void ExpanderPanel::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, and clicks outside the expander, go to QFrame.
    if (event->button() == Qt::LeftButton && ExpanderRect().contains(event->position().toPoint())) {
        if (m_expanded)
            Collapse();
        else
            Expand();
        return;
    }
    QFrame::mousePressEvent(event);
}

void ExpanderPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Resized is emitted after the base class has handled the new size.
    emit Resized();
}
