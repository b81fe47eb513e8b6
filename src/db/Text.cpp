#include "db/Text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace db {

QByteArray toWire(const QString& text)
{
    thread_local QStringEncoder encoder("windows-1250", QStringConverter::Flag::Stateless);
    QByteArray out = encoder.encode(text);
    encoder.resetState();
    return out;
}

QString fromWire(const char* data, qsizetype size)
{
    thread_local QStringDecoder decoder("windows-1250", QStringConverter::Flag::Stateless);
    QString out = decoder.decode(QByteArrayView(data, size));
    decoder.resetState();
    return out;
}

} // namespace db
