/*
 * A frame that switches between two fixed heights when its top-right expander button is pressed.
 * It paints its own solid or gradient fill, border, button and chevron. Mouse tracking follows the
 * hover state of the button, and a press sets the pressed state until release. The heights are
 * clamped so the unfolded height is at least the folded one when set. Expand and Collapse apply
 * the height, repaint and emit their signals; resizes are reported through Resized.
 */
#include "console/ui/widgets/ExpanderPanel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

ExpanderPanel::ExpanderPanel(QWidget* parent) : QFrame(parent)
{
    // Tracking is needed so moves over the button are seen without a mouse button held down.
    setMouseTracking(true);
}

void ExpanderPanel::Expand()
{
    m_expanded = true;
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
    // Example: with the folded height 24, SetExpandedHeight(10) stores 24.
    m_expandedHeight = std::max(m_collapsedHeight, Height);
    if (m_expanded)
        setFixedHeight(m_expandedHeight);
}

void ExpanderPanel::SetCollapsedHeight(int Height)
{
    // Raising the folded height here does not raise a smaller unfolded height.
    m_collapsedHeight = std::max(0, Height);
    if (!m_expanded)
        setFixedHeight(m_collapsedHeight);
}

void ExpanderPanel::SetExpanderSize(int Size)
{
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
    // Example: width 300, size 20 and margin 4 give x = 276, y = 2 and a 20 by 20 square.
    return {width() - m_expanderSize - m_expanderMargin, 2, m_expanderSize, m_expanderSize};
}

void ExpanderPanel::SetColor(const QColor& Color)
{
    m_color = Color;
    update();
}

void ExpanderPanel::SetFill(const QColor& From, const QColor& To, const QColor& Border)
{
    m_color = From;
    m_colorTo = To;
    m_border = Border;
    update();
}

void ExpanderPanel::SetExpanderColors(const QColor& Face, const QColor& Hover, const QColor& Pressed)
{
    m_face = Face;
    m_hover = Hover;
    m_pressed = Pressed;
    update();
}

void ExpanderPanel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Both colours valid give a top-to-bottom gradient; only the first gives a solid fill; neither
    // gives no fill.
    if (m_color.isValid() && m_colorTo.isValid()) {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(1, m_colorTo);
        painter.fillRect(rect(), gradient);
    } else if (m_color.isValid()) {
        painter.fillRect(rect(), m_color);
    }
    if (m_border.isValid()) {
        painter.setPen(m_border);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF button = QRectF(ExpanderRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(palette().color(QPalette::Mid));
    // Pressed wins over hover, and hover over the plain face. An invalid colour falls through to
    // the next one, and last to the palette's button colour.
    const QColor face = m_down && m_pressed.isValid()       ? m_pressed
                        : m_overButton && m_hover.isValid() ? m_hover
                        : m_face.isValid()                  ? m_face
                                                            : palette().color(QPalette::Button);
    painter.setBrush(face);
    if (m_shape == esRounded)
        painter.drawEllipse(button);
    else if (m_shape == esRoundRect)
        painter.drawRoundedRect(button, 4, 4);
    else
        painter.drawRect(button);
    // the chevron points where a click takes the panel
    const QPointF c = button.center();
    const qreal d = button.width() / 5;
    QPainterPath chevron;
    // Unfolded, dir is -1 and the chevron points up. Example: a 20-pixel button is 19 wide after
    // the half-pixel inset, so d = 3.8.
    const qreal dir = m_expanded ? -1 : 1;
    chevron.moveTo(c.x() - d, c.y() - dir * d / 2);
    chevron.lineTo(c.x(), c.y() + dir * d / 2);
    chevron.lineTo(c.x() + d, c.y() - dir * d / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::ButtonText), 1.5));
    painter.drawPath(chevron);
    // The frame is drawn last, over the panel's fill.
    QFrame::paintEvent(event);
}

void ExpanderPanel::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = ExpanderRect().contains(event->position().toPoint());
    if (over != m_overButton) {
        m_overButton = over;
        update();
    }
    QFrame::mouseMoveEvent(event);
}

void ExpanderPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_down) {
        m_down = false;
        update();
    }
    QFrame::mouseReleaseEvent(event);
}

void ExpanderPanel::leaveEvent(QEvent* event)
{
    m_overButton = false;
    update();
    QFrame::leaveEvent(event);
}

void ExpanderPanel::mousePressEvent(QMouseEvent* event)
{
    // The panel toggles on the press itself, not on release; m_down only colours the button until
    // the release.
    if (event->button() == Qt::LeftButton && ExpanderRect().contains(event->position().toPoint())) {
        m_down = true;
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
    emit Resized();
}
