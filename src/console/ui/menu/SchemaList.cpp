/*
 * Gives the schema list's first arrow, Home, End or page key a selection when nothing is selected
 * yet; after that, keys go to the list unchanged.
 */
#include "console/ui/menu/SchemaList.h"

#include <QKeyEvent>

void TSchemaList::keyPressEvent(QKeyEvent* Event)
{
    const int key = Event->key();
    const bool toFirst = key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Home || key == Qt::Key_PageUp;
    const bool toLast = key == Qt::Key_End || key == Qt::Key_PageDown;
    // Only keys without modifiers on a non-empty list count, so Shift or Ctrl combinations still
    // reach the list as usual.
    if (selectedItems().isEmpty() && count() > 0 && (toFirst || toLast) && Event->modifiers() == Qt::NoModifier) {
        setCurrentRow(toFirst ? 0 : count() - 1, QItemSelectionModel::ClearAndSelect);
        Event->accept();
        return;
    }
    QListWidget::keyPressEvent(Event);
}
