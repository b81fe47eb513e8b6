// The project's one door to Firebird: nothing outside src/db includes the client headers.
#pragma once

#include "db/Attachment.h"
#include "db/Decimal.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/SqlText.h"
#include "db/Timestamp.h"
#include "db/Transaction.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <memory>
#include <optional>
