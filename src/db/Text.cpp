#include "db/Text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace db {

namespace {

// The general converter costs more than the rest of a row's way to the server; WIN1250 is one
// byte per character, so tables made from that converter give the same bytes at a fraction of
// the cost. A character the tables do not hold sends the whole text through the converter.
struct Tables {
    std::array<char16_t, 256> toChar{};
    std::array<unsigned char, 65536> toByte{}; // 0: not in the table (0 itself is plain ASCII)

    Tables()
    {
        QStringDecoder decoder("windows-1250", QStringConverter::Flag::Stateless);
        QStringEncoder encoder("windows-1250", QStringConverter::Flag::Stateless);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString c = decoder.decode(QByteArrayView(&byte, 1));
            decoder.resetState();
            toChar[size_t(b)] = c.size() == 1 ? c.at(0).unicode() : char16_t(0xFFFD);
            if (c.size() != 1 || b == 0)
                continue;
            // only where the converter gives this byte back for the character
            if (encoder.encode(c) == QByteArray(1, byte))
                toByte[c.at(0).unicode()] = static_cast<unsigned char>(b);
            encoder.resetState();
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

} // namespace

QByteArray toWire(const QString& text)
{
    const Tables& t = tables();
    QByteArray out(text.size(), Qt::Uninitialized);
    char* p = out.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const unsigned char b = t.toByte[u];
        if (b == 0 && u != 0) {
            thread_local QStringEncoder encoder("windows-1250", QStringConverter::Flag::Stateless);
            QByteArray converted = encoder.encode(text);
            encoder.resetState();
            return converted;
        }
        *p++ = char(b);
    }
    return out;
}

QString fromWire(const char* data, qsizetype size)
{
    const Tables& t = tables();
    QString out(size, Qt::Uninitialized);
    QChar* p = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = t.toChar[static_cast<unsigned char>(data[i])];
        if (u == 0xFFFD) {
            thread_local QStringDecoder decoder("windows-1250", QStringConverter::Flag::Stateless);
            QString converted = decoder.decode(QByteArrayView(data, size));
            decoder.resetState();
            return converted;
        }
        *p++ = QChar(u);
    }
    return out;
}

} // namespace db
