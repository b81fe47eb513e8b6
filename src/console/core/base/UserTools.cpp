/*
 * Tells whether a user's stored password is a digest, by reading its PASS through the data
 * module's users transaction. A lost connection can make the read run twice, and it returns the
 * same answer each time.
 */
#include "console/core/base/UserTools.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/LogicEngine.h"
#include "db/Text.h"

bool PassIsEncrypted(const QString& UserName)
{
    return WithUsersTransaction([&](db::Transaction& Users) {
        TOnlySelectQuery q =
            CreateOnlySelectQuery(QStringLiteral("select pass\nfrom UZYTKOWNICY\nwhere identyfikator=:u"), Users);
        q.Query->setParam(QStringLiteral("u"), UserName);
        q.Query->execute();
        // Bytes are counted in the wire encoding: a 32-character hex digest gives 32 and true,
        // while "secret" gives 6 and false.
        const bool encrypted = q.Query->next() && db::toWire(q.Query->text(QStringLiteral("pass"))).size() == 32;
        q.Query->close();
        return encrypted;
    });
}
