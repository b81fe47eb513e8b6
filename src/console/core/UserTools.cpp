/*
 * Tells whether a user's stored password is taken as encrypted: the user's pass value, after
 * db::toWire, must be exactly 32 long. A user with no row gives false.
 */
#include "console/core/UserTools.h"

#include "console/core/DBFunctions.h"
#include "console/core/LogicEngine.h"
#include "db/Text.h"

bool PassIsEncrypted(const QString& UserName)
{
    TOnlySelectQuery q = CreateOnlySelectQuery(QStringLiteral("select pass\nfrom UZYTKOWNICY\nwhere identyfikator=:u"),
                                               DM->IBTransactionUsers);
    q.Query->setParam(QStringLiteral("u"), UserName);
    q.Query->execute();
    const bool encrypted = q.Query->next() && db::toWire(q.Query->text(QStringLiteral("pass"))).size() == 32;
    q.Query->close();
    return encrypted;
}
