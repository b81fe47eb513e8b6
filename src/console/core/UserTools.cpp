#include "console/core/UserTools.h"

#include "console/core/DBFunctions.h"
#include "console/core/LogicEngine.h"
#include "db/Text.h"

#include <QCryptographicHash>

QString MD5EncryptString(const QString& Text)
{
    return QString::fromLatin1(QCryptographicHash::hash(db::toWire(Text), QCryptographicHash::Md5).toHex().toUpper());
}

bool PassIsEncrypted(const QString& UserName)
{
    TOnlySelectQuery q = CreateOnlySelectQuery(
        QStringLiteral("select pass\nfrom UZYTKOWNICY\nwhere identyfikator=:u"), &DM->IBTransactionUsers);
    q.Query->setParam(QStringLiteral("u"), UserName);
    q.Query->execute();
    const bool encrypted = q.Query->next() && db::toWire(q.Query->text(QStringLiteral("pass"))).size() == 32;
    q.Query->close();
    return encrypted;
}
