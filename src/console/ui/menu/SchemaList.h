// The list of the layout-schema dialog.
#pragma once

#include <QListWidget>

class QKeyEvent;

// The schema list: nothing is selected when it opens, and the focus marks its first entry
// without selecting it, so the first arrow or Home would move past that entry, or with a
// single schema do nothing at all. With nothing selected such a key selects the first entry
// (End and Page Down the last); afterwards the keys work as in any list.
class TSchemaList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};
