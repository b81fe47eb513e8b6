// The actions a form's bar rows name, as the named child "acFormAction" of the form.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;

inline const QString kFormAction = QStringLiteral("acFormAction");

class TActionList : public QObject {
    Q_OBJECT
public:
    explicit TActionList(QObject* Parent);
    void AddAction(QAction* Action);
    QList<QAction*> Actions() const; // those still alive
private:
    QList<QPointer<QAction>> m_actions;
};
