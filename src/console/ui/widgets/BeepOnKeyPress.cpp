#include "console/ui/widgets/BeepOnKeyPress.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Keeps no state: it serves edits of forms long gone.
class TBeepForm : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // the form's own handling sees the key as if the edit had passed it on
        auto* edit = qobject_cast<QWidget*>(Watched);
        if (QWidget* parent = edit ? edit->parentWidget() : nullptr) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           ushort(key->count()));
            QCoreApplication::sendEvent(parent, &copy);
        }
        return true;
    }
};

TBeepForm* SilentBeep()
{
    static TBeepForm* filter = new TBeepForm(qApp);
    return filter;
}

} // namespace

void BeepOffOnKeyPress(QWidget* Form)
{
    if (!Form)
        return;
    for (QLineEdit* edit : Form->findChildren<QLineEdit*>()) {
        // the edit inside a spin or combo box belongs to that control
        QWidget* owner = edit->parentWidget();
        if (qobject_cast<QAbstractSpinBox*>(owner) || qobject_cast<QComboBox*>(owner))
            continue;
        if (edit->isHidden())
            continue;
        edit->installEventFilter(SilentBeep());
    }
}
