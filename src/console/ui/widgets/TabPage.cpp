/*
 * Keeps a page's caption in step with its tab, and finds or changes the page's place through the
 * pager it was added to.
 */
#include "console/ui/widgets/TabPage.h"

#include "console/ui/widgets/TabPager.h"

TabPage::TabPage(TabPager* Pager)
{
    if (Pager)
        Pager->AddPage(this);
}

void TabPage::SetCaption(const QString& Caption)
{
    m_caption = Caption;
    if (m_pager) {
        const int index = PageIndex();
        if (index >= 0)
            m_pager->setTabText(index, Caption);
    }
}

int TabPage::PageIndex() const
{
    return m_pager ? m_pager->indexOf(const_cast<TabPage*>(this)) : -1;
}

void TabPage::SetPageIndex(int Index)
{
    // Only a page already on a pager moves, and MovePage clamps the target.
    if (m_pager && PageIndex() >= 0)
        m_pager->MovePage(PageIndex(), Index);
}
