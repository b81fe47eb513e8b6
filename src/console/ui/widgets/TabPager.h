// The console's tab pager: pages with an object name and a caption on the tab, tabs the user may
// reorder by dragging. The application menu is one: a page per menu section.
#pragma once

#include "console/ui/widgets/TabPage.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTabWidget>

class TabPager : public QTabWidget {
    Q_OBJECT
public:
    explicit TabPager(QWidget* parent = nullptr);

    // The page goes last; the pager owns it. Deleting a page takes its tab away.
    void AddPage(TabPage* Page);
    int PageCount() const { return count(); }
    TabPage* Page(int Index) const; // nullptr outside the pages
    TabPage* ActivePage() const;
    void SetActivePage(TabPage* Page);
    int ActivePageIndex() const { return currentIndex(); }
    void SetActivePageIndex(int Index);
    // Moves the page at From to the place To (both brought into the pages).
    void MovePage(int From, int To);

    // the user may drag tabs to other places
    bool TabReorder() const { return isMovable(); }
    void SetTabReorder(bool Allowed) { setMovable(Allowed); }
    int TabHeight() const;
    // the fill of the pages
    QColor Color() const { return m_color; }
    void SetColor(const QColor& Color);
    // the pages filled from top to bottom From to To
    void SetPageGradient(const QColor& From, const QColor& To);
    // the tabs: their face, the face of the active one, their border, their font and ink
    void SetTabLook(const QColor& Face, const QColor& Active, const QColor& Border, const QFont& Font,
                    const QColor& Ink);

signals:
    // a press on the pager or its tabs; Pos in the pager's coordinates
    void MouseDown(Qt::MouseButton Button, const QPoint& Pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(TabPage* Page) const;

    QColor m_color;
    QColor m_colorTo;
};
