/*
 * Runs a dialog modally. When a script is set, it runs on the dialog once the dialog's event loop
 * starts, and a dialog still open afterwards is rejected.
 */
#include "console/ui/ModalDialogs.h"

#include <QPointer>
#include <QTimer>

namespace {
TModalScript g_script;
}

void SetModalScript(TModalScript Script)
{
    g_script = std::move(Script);
}

int ExecModal(QDialog& Dialog)
{
    if (g_script) {
        QPointer<QDialog> d(&Dialog);
        TModalScript script = g_script;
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
