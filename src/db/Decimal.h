// NUMERIC and DECIMAL values kept exact, to the last digit of their scale.
#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace db {

// An exact NUMERIC/DECIMAL value: unscaled * 10^scale (scale <= 0), never through floating point.
struct Decimal {
    qint64 unscaled = 0;
    int scale = 0;

    QString toString() const; // "12.3400", "-0.5", "7"
    double toDouble() const;
    Decimal rescaled(int newScale) const;                          // rounds half away from zero when digits are dropped
    static std::optional<Decimal> fromString(const QString& text); // "." as separator, no locale
    bool operator==(const Decimal& o) const;
};

} // namespace db

Q_DECLARE_METATYPE(db::Decimal)
