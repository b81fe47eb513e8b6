// Passwords of the suite's users: stored either as typed or as an MD5 digest.
#pragma once

#include "common/PasswordDigest.h"

#include <QString>

// True when the user's stored PASS is 32 single-byte characters long (a digest). Reads through
// the data module's IBDBDurazovaA; no row gives false.
bool PassIsEncrypted(const QString& UserName);
