// A panel that folds to a thin strip: the main window keeps its application menu in one. A click
// on the expander button at the top right folds or unfolds it.
#pragma once

#include <QColor>
#include <QFrame>

// The expander button's outline.
enum TExpanderShape { esRounded, esRoundRect, esRect };

class ExpanderPanel : public QFrame {
    Q_OBJECT
public:
    explicit ExpanderPanel(QWidget* parent = nullptr);

    bool IsExpanded() const { return m_expanded; }
    // Unfolded the panel takes ExpandedHeight, folded CollapsedHeight (as its fixed height).
    void Expand();
    void Collapse();
    int ExpandedHeight() const { return m_expandedHeight; }
    void SetExpandedHeight(int Height);
    int CollapsedHeight() const { return m_collapsedHeight; }
    void SetCollapsedHeight(int Height);

    int ExpanderSize() const { return m_expanderSize; }
    void SetExpanderSize(int Size);
    TExpanderShape ExpanderShape() const { return m_shape; }
    void SetExpanderShape(TExpanderShape Outline);
    // where the expander button stands, in the panel's coordinates
    QRect ExpanderRect() const;
    int ExpanderLeft() const { return ExpanderRect().left(); }
    // the expander button's distance from the panel's right edge
    int ExpanderMargin() const { return m_expanderMargin; }

    QColor Color() const { return m_color; }
    void SetColor(const QColor& Color);
    // the panel filled from top to bottom From to To, with a border (invalid: none)
    void SetFill(const QColor& From, const QColor& To, const QColor& Border);
    // the expander button's face, under the mouse and pressed (invalid: the palette's)
    void SetExpanderColors(const QColor& Face, const QColor& Hover, const QColor& Pressed);

signals:
    void Expanded();
    void Collapsed();
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_expanded = true;
    int m_expandedHeight = 200;
    int m_collapsedHeight = 24;
    int m_expanderSize = 20;
    int m_expanderMargin = 4;
    TExpanderShape m_shape = esRounded;
    QColor m_color;
    QColor m_colorTo;
    QColor m_border;
    QColor m_face;
    QColor m_hover;
    QColor m_pressed;
    bool m_overButton = false;
    bool m_down = false;
};
