// WIN1250 on the wire, QString above the layer: the one place where text is converted.
#pragma once

#include <QByteArray>
#include <QString>

namespace db {

QByteArray toWire(const QString& text);
QString fromWire(const char* data, qsizetype size);
inline QString fromWire(const QByteArray& bytes)
{
    return fromWire(bytes.constData(), bytes.size());
}

} // namespace db
