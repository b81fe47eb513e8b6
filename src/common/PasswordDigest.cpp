/*
 * Hashes the db::toWire bytes of the text with MD5 and returns upper-case hex.
 */
#include "common/PasswordDigest.h"

#include "db/Text.h"

#include <QCryptographicHash>

QString MD5EncryptString(const QString& Text)
{
    return QString::fromLatin1(QCryptographicHash::hash(db::toWire(Text), QCryptographicHash::Md5).toHex().toUpper());
}
