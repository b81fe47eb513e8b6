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

    QColor Color() const { return m_color; }
    void SetColor(const QColor& Color);

signals:
    void Expanded();
    void Collapsed();
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_expanded = true;
    int m_expandedHeight = 200;
    int m_collapsedHeight = 24;
    int m_expanderSize = 20;
    TExpanderShape m_shape = esRounded;
    QColor m_color;
};
