/*
 * Keeps guarded pointers to actions, so deleted actions drop out of Actions() instead of dangling.
 * Null actions are never added.
 */
#include "console/ui/bars/ActionList.h"

#include <QAction>

TActionList::TActionList(QObject* Parent) : QObject(Parent)
{
    setObjectName(kFormAction);
}

void TActionList::AddAction(QAction* Action)
{
    if (Action)
        m_actions << Action;
}

QList<QAction*> TActionList::Actions() const
{
    QList<QAction*> alive;
    for (const QPointer<QAction>& a : m_actions)
        if (a)
            alive << a.data();
    return alive;
}
