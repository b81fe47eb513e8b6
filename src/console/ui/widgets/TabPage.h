// A page of the console's tab pager, with an object name and a caption on its tab.
#pragma once

#include <QString>
#include <QWidget>

class TabPager;

class TabPage : public QWidget {
    Q_OBJECT
public:
    // Placed on the pager as its last page (none: placed later with TabPager::AddPage).
    explicit TabPage(TabPager* Pager = nullptr);

    TabPager* Pager() const { return m_pager; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& Caption);
    // place among the pager's pages; -1 when on none
    int PageIndex() const;
    void SetPageIndex(int Index);

private:
    friend class TabPager;
    TabPager* m_pager = nullptr;
    QString m_caption;
};
