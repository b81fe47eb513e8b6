// The form's local action table as the named child "localActionTable" of the form.
#pragma once

#include "common/LocalTable.h"

#include <QObject>
#include <QString>

inline const QString kLocalActionTable = QStringLiteral("localActionTable");

class TLocalActionTable : public QObject {
    Q_OBJECT
public:
    explicit TLocalActionTable(QObject* Parent);
    TLocalTable Table;
};
