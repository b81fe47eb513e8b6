/*
 * Gives the table object its fixed name, by which forms find it.
 */
#include "console/ui/bars/LocalActionTable.h"

TLocalActionTable::TLocalActionTable(QObject* Parent) : QObject(Parent)
{
    setObjectName(kLocalActionTable);
}
