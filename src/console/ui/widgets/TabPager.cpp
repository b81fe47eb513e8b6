/*
 * Wraps a tab widget whose pages are TabPage objects. AddPage links each page back to the pager
 * and paints it with the current fill, and SetColor and SetPageGradient repaint every page.
 * Presses on the pager or on its tab bar are reported through MouseDown in pager coordinates, and
 * a right click on a tab first makes that tab current.
 */
#include "console/ui/widgets/TabPager.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QTabBar>

#include <algorithm>

TabPager::TabPager(QWidget* parent) : QTabWidget(parent)
{
    // Presses on the tab bar go to the tab bar and not to mousePressEvent, so this filter catches
    // them.
    tabBar()->installEventFilter(this);
}

void TabPager::AddPage(TabPage* Page)
{
    // A null page and a page already on this pager are ignored, so no page gets a second tab.
    if (!Page || Page->m_pager == this)
        return;
    Page->m_pager = this;
    fill(Page);
    addTab(Page, Page->m_caption);
}

TabPage* TabPager::Page(int Index) const
{
    return qobject_cast<TabPage*>(widget(Index));
}

TabPage* TabPager::ActivePage() const
{
    return qobject_cast<TabPage*>(currentWidget());
}

void TabPager::SetActivePage(TabPage* Page)
{
    if (Page && indexOf(Page) >= 0)
        setCurrentWidget(Page);
}

void TabPager::SetActivePageIndex(int Index)
{
    if (Index >= 0 && Index < count())
        setCurrentIndex(Index);
}

void TabPager::MovePage(int From, int To)
{
    if (count() == 0)
        return;
    // For example, with 3 pages MovePage(5, -1) becomes moveTab(2, 0).
    From = std::clamp(From, 0, count() - 1);
    To = std::clamp(To, 0, count() - 1);
    if (From != To)
        tabBar()->moveTab(From, To);
}

int TabPager::TabHeight() const
{
    // A hidden tab bar may have no laid-out height yet, so its size hint is used instead.
    return tabBar()->isVisible() ? tabBar()->height() : tabBar()->sizeHint().height();
}

void TabPager::SetColor(const QColor& Color)
{
    m_color = Color;
    for (int i = 0; i < count(); ++i)
        if (TabPage* page = Page(i))
            fill(page);
}

void TabPager::SetPageGradient(const QColor& From, const QColor& To)
{
    // SetColor refills every page, so the end colour has to be stored before it runs.
    m_colorTo = To;
    SetColor(From);
}

void TabPager::SetTabLook(const QColor& Face, const QColor& Active, const QColor& Border, const QFont& Font,
                          const QColor& Ink)
{
    tabBar()->setFont(Font);
    // arg with several strings fills %1 to %4 in order: Face, Active, Border, Ink.
    tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab{background:%1;border:1px solid %3;color:%4;padding:3px 8px;}"
                                           "QTabBar::tab:selected{background:%2;}")
                                .arg(Face.name(), Active.name(), Border.name(), Ink.name()));
}

void TabPager::fill(TabPage* Page) const
{
    // Without a valid colour, pages keep their own palette.
    if (!m_color.isValid())
        return;
    QPalette pal = Page->palette();
    if (m_colorTo.isValid()) {
        QLinearGradient gradient(0, 0, 0, 1);
        // In ObjectMode, 0 to 1 spans each page's own height, whatever size the page has.
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(1, m_colorTo);
        pal.setBrush(QPalette::Window, QBrush(gradient));
    } else {
        pal.setColor(QPalette::Window, m_color);
    }
    Page->setPalette(pal);
    Page->setAutoFillBackground(true);
}

void TabPager::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(event->button(), event->position().toPoint());
    QTabWidget::mousePressEvent(event);
}

bool TabPager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabBar() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // the popup of a right click acts on the active section: the clicked tab becomes it
        if (mouse->button() == Qt::RightButton) {
            const int tab = tabBar()->tabAt(mouse->position().toPoint());
            if (tab >= 0 && tab != currentIndex())
                setCurrentIndex(tab);
        }
        // The press position is mapped from tab-bar to pager coordinates, so both sources of
        // MouseDown report in the same frame.
        emit MouseDown(mouse->button(), tabBar()->mapTo(this, mouse->position().toPoint()));
    }
    return QTabWidget::eventFilter(watched, event);
}
