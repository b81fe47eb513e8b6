// Form bars as a user meets them: the items of the bars under a widget, found by caption and
// clicked with the left button.
#pragma once

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/LogicEngine.h"
#include "console/ui/main/MiscToolsGui.h"
#include "console/ui/widgets/ImageListBox.h"
#include "support/TestDb.h"

#include <QPointer>
#include <QStringList>
#include <QTest>

#include <memory>

// The captions of a bar's items in order.
inline QStringList barCaptions(const ImageListBox* Bar)
{
    QStringList captions;
    for (int i = 0; Bar && i < Bar->ItemCount(); ++i)
        captions << Bar->Item(i)->PlainCaption();
    return captions;
}

// Presses and releases the left button on the first item of that caption among the bars under
// the widget (or the bar itself); false when there is none.
inline bool clickBarItem(QWidget* Under, const QString& Caption)
{
    QList<ImageListBox*> bars = Under->findChildren<ImageListBox*>();
    if (auto* bar = qobject_cast<ImageListBox*>(Under))
        bars.prepend(bar);
    for (ImageListBox* bar : bars)
        for (int i = 0; i < bar->ItemCount(); ++i) {
            if (bar->Item(i)->PlainCaption() != Caption)
                continue;
            if (bar->ItemRect(i).isEmpty())
                bar->resize(bar->sizeHint().expandedTo(QSize(800, 120)));
            const QPoint at = bar->ItemRect(i).center();
            SetMouseButtonsFunction([] { return Qt::MouseButtons(Qt::LeftButton); });
            QPointer<ImageListBox> alive(bar);
            QTest::mousePress(bar, Qt::LeftButton, {}, at);
            SetMouseButtonsFunction({});
            // the action may have closed the form
            if (alive)
                QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
            return true;
        }
    return false;
}

// The forms read their bars from the user database: a fresh one behind a data module of its own
// while the test has no data module.
class FormBarsDatabase {
public:
    explicit FormBarsDatabase(const QString& Folder)
    {
        if (Core().DM)
            return;
        const QString users = testsupport::makeUsersDatabase(Folder + QStringLiteral("/FORMBARS.GDB"));
        m_dm = std::make_unique<TDM>();
        m_dm->IBDBDurazovaA.connect(users, testsupport::adminUser(), testsupport::adminPassword());
    }

private:
    std::unique_ptr<TDM> m_dm;
};
