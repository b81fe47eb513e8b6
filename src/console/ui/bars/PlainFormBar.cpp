/*
 * Builds a form's two plain bars from its built-in rows: rows of ITEM_TYPE 1 make the button bar
 * and every other type makes the menu bar, so a row of type 2 lands in the menu bar. Each row
 * becomes a push button. Its click, and its hot key if it has one, calls RunFormAction with the
 * row's action name. RunFormAction searches the form for an enabled QAction of that name each time
 * the event fires.
 */
#include "console/ui/bars/PlainFormBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

QWidget* makeBar(QWidget* Form, const QString& Name, std::vector<TGUIFormEnableAction> Rows)
{
    // Stable, so rows with equal ITEM_ID keep their table order.
    std::stable_sort(Rows.begin(), Rows.end(), [](const TGUIFormEnableAction& a, const TGUIFormEnableAction& b) {
        return a.ITEM_ID < b.ITEM_ID;
    });
    auto* bar = new QWidget(Form);
    bar->setObjectName(Name);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 4, 4, 4);
    for (const TGUIFormEnableAction& row : Rows) {
        auto* button = new QPushButton(row.ITEM_CAPTION, bar);
        button->setObjectName(row.CONTROL);
        button->setToolTip(row.ITEM_HINT);
        // Not auto-default, so none of the buttons becomes the default button when the form sits
        // in a dialog.
        button->setAutoDefault(false);
        const QString action = row.ITEM_ACTION;
        // Guarded pointer: the click and shortcut lambdas do nothing once the form has been
        // destroyed.
        QPointer<QWidget> form(Form);
        QObject::connect(button, &QPushButton::clicked, bar, [form, action] {
            if (form)
                RunFormAction(form, action);
        });
        layout->addWidget(button);
        if (!row.ITEM_HOT_KEY.isEmpty()) {
            // the rows say "ESC"; Qt knows the key as "Esc"
            const QString key = row.ITEM_HOT_KEY.compare(QLatin1String("ESC"), Qt::CaseInsensitive) == 0
                                    ? QStringLiteral("Esc")
                                    : row.ITEM_HOT_KEY;
            auto* shortcut = new QShortcut(QKeySequence(key), button);
            // Active anywhere in the button's window, not only when the button has focus.
            shortcut->setContext(Qt::WindowShortcut);
            QObject::connect(shortcut, &QShortcut::activated, bar, [form, action] {
                if (form)
                    RunFormAction(form, action);
            });
        }
    }
    // The stretch after the buttons keeps them packed at the left edge.
    layout->addStretch();
    return bar;
}

} // namespace

TPlainFormBars BuildPlainFormBars(QWidget* Form, std::span<const TGUIFormEnableAction> Rows)
{
    // Both bars are always made, even when one of them gets no rows.
    std::vector<TGUIFormEnableAction> menu, buttons;
    for (const TGUIFormEnableAction& row : Rows)
        (row.ITEM_TYPE == 1 ? buttons : menu).push_back(row);
    return {makeBar(Form, QStringLiteral("PlainMenuBar"), std::move(menu)),
            makeBar(Form, QStringLiteral("PlainButtonBar"), std::move(buttons))};
}

bool RunFormAction(QWidget* Form, const QString& Name)
{
    if (!Form || Name.isEmpty())
        return false;
    const auto actions = Form->findChildren<QAction*>();
    for (QAction* action : actions) {
        // The first enabled match in findChildren order wins. A disabled action of that name is
        // passed over, and the search goes on to a later one of the same name.
        if (action->objectName().compare(Name, Qt::CaseInsensitive) == 0 && action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return false;
}
