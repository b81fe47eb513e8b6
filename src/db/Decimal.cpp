/*
 * Holds exact NUMERIC/DECIMAL values as an unscaled qint64 and a power-of-ten scale, converting
 * them to and from text through digit strings rather than floating point. rescaled is the only
 * step that can drop digits, and operator== relies on it.
 */
#include "db/Decimal.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace db {

namespace {

qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

} // namespace

QString Decimal::toString() const
{
    if (scale >= 0) {
        return QString::number(unscaled * pow10(scale));
    }
    const int digits = -scale;
    const bool negative = unscaled < 0;
    // magnitude as unsigned so that the minimum value does not overflow
    quint64 mag = negative ? quint64(0) - quint64(unscaled) : quint64(unscaled);
    QString s = QString::number(mag);
    // Pads so a digit stays before the point: 5 at scale -3 becomes "0005", then "0.005".
    if (s.size() <= digits)
        s = QString(digits - s.size() + 1, QLatin1Char('0')) + s;
    s.insert(s.size() - digits, QLatin1Char('.'));
    return negative ? QLatin1Char('-') + s : s;
}

double Decimal::toDouble() const
{
    return double(unscaled) / std::pow(10.0, -scale);
}

Decimal Decimal::rescaled(int newScale) const
{
    if (newScale == scale)
        return *this;
    Decimal r;
    r.scale = newScale;
    if (newScale < scale) {
        r.unscaled = unscaled * pow10(scale - newScale);
    } else {
        const qint64 div = pow10(newScale - scale);
        qint64 q = unscaled / div;
        const qint64 rem = unscaled % div;
        // 1235 from scale -3 to -2 gives quotient 123 and remainder 5, and 5*2 >= 10 makes it 124;
        // -1235 gives -124.
        if (std::llabs(rem) * 2 >= div)
            q += unscaled < 0 ? -1 : 1;
        r.unscaled = q;
    }
    return r;
}

std::optional<Decimal> Decimal::fromString(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString intPart = m.captured(2);
    const QString fracPart = m.captured(3);
    if (intPart.isEmpty() && fracPart.isEmpty())
        return std::nullopt;
    const QString digits = intPart + fracPart;
    // At most 18 digits always fit qint64; the fraction's length is the scale, so "-12.50" gives
    // -1250 at scale -2.
    if (digits.size() > 18)
        return std::nullopt;
    bool ok = false;
    qint64 v = digits.isEmpty() ? 0 : digits.toLongLong(&ok);
    if (!digits.isEmpty() && !ok)
        return std::nullopt;
    if (m.captured(1) == QLatin1String("-"))
        v = -v;
    return Decimal{v, -int(fracPart.size())};
}

bool Decimal::operator==(const Decimal& o) const
{
    // At the finer scale rescaled only multiplies: (15, -1) and (150, -2) both compare as 150.
    const int s = std::min(scale, o.scale);
    return rescaled(s).unscaled == o.rescaled(s).unscaled;
}

} // namespace db
