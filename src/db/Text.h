// WIN1250 on the wire, QString above the layer: the one place where text is converted.
#pragma once

#include <QByteArray>
#include <QString>

namespace db {

// A character WIN1250 cannot hold becomes "?" (one for a character beyond the BMP), never a
// control byte.
QByteArray toWire(const QString& text);
QString fromWire(const char* data, qsizetype size);
inline QString fromWire(const QByteArray& bytes)
{
    return fromWire(bytes.constData(), bytes.size());
}
// The characters of text that WIN1250 cannot hold, each once, in their order; empty when toWire
// keeps the text exactly.
QString outsideWire(const QString& text);

} // namespace db
