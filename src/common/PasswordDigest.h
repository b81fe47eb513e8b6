// The suite keeps a user's password either as typed or as this digest.
#pragma once

#include <QString>

// MD5 of the text's Windows-1250 bytes, 32 upper-case hexadecimal digits.
QString MD5EncryptString(const QString& Text);
