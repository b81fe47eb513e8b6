/*
 * Registers, once per process, the QMetaType converters that let a QVariant holding a Decimal,
 * Timestamp or Time turn into text or Qt's date and time types, and QDateTime and QTime turn back.
 */
#include "db/ValueText.h"

#include "db/Firebird.h"
#include "db/Timestamp.h"

#include <QMetaType>

namespace db {

void registerValueConverters()
{
    // a converter registered twice is refused with a warning: once, whoever comes first
    static const bool registered = [] {
        QMetaType::registerConverter<Decimal, QString>(&Decimal::toString);
        QMetaType::registerConverter<Timestamp, QDateTime>(&Timestamp::toDateTime);
        QMetaType::registerConverter<Timestamp, QString>(&Timestamp::toString);
        QMetaType::registerConverter<QDateTime, Timestamp>(&Timestamp::fromDateTime);
        QMetaType::registerConverter<Time, QTime>(&Time::toTime);
        QMetaType::registerConverter<Time, QString>(&Time::toString);
        QMetaType::registerConverter<QTime, Time>(&Time::fromTime);
        return true;
    }();
    (void)registered;
}

} // namespace db
