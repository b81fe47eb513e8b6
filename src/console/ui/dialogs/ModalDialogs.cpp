/*
 * Runs every modal dialog through one entry point. That entry point refuses the dialog while the
 * program is ending, or lets a test script answer it once the event loop is running.
 */
#include "console/ui/dialogs/ModalDialogs.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace {
TModalScript g_script;
bool g_ending = false;
} // namespace

void EndModalDialogs(bool Ending)
{
    g_ending = Ending;
    if (!Ending)
        return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
}

void SetModalScript(TModalScript Script)
{
    g_script = std::move(Script);
}

int ExecModal(QDialog& Dialog)
{
    if (g_ending)
        return QDialog::Rejected;
    if (g_script) {
        QPointer<QDialog> d(&Dialog);
        TModalScript script = g_script;
        // Posted with zero delay, the lambda runs inside exec's loop. It works on its own copy of
        // the script, and the QPointer covers the case where the dialog is deleted before or
        // during the script.
        QTimer::singleShot(0, &Dialog, [d, script] {
            if (!d)
                return;
            script(*d);
            if (d && d->isVisible())
                d->reject();
        });
    }
    return Dialog.exec();
}
