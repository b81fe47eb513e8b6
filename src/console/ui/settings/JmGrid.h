// The grid of the unit and VAT mapping window.
#pragma once

#include <QTableView>

// A cell still being typed in belongs to the rows that are stored.
class TJmGrid : public QTableView {
public:
    using QTableView::QTableView;
    void CommitEdit()
    {
        if (state() != QAbstractItemView::EditingState)
            return;
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};
