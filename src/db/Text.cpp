#include "db/Text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

#include <array>

namespace db {

namespace {

// The general converter costs more than the rest of a row's way to the server; WIN1250 is one
// byte per character, so tables made from that converter give the same bytes at a fraction of
// the cost. A character is in the tables only where the converter gives it back from its byte.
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

// the length of the character at i when the tables do not hold it, 0 when they do
qsizetype outsideAt(const Tables& t, const QString& text, qsizetype i)
{
    const char16_t u = text.at(i).unicode();
    if (t.toByte[u] != 0 || u == 0)
        return 0;
    const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    return pair ? 2 : 1;
}

} // namespace

QByteArray toWire(const QString& text)
{
    const Tables& t = tables();
    QByteArray out(text.size(), Qt::Uninitialized);
    char* p = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype outside = outsideAt(t, text, i);
        if (outside == 0) {
            *p++ = char(t.toByte[text.at(i).unicode()]);
            continue;
        }
        *p++ = '?';
        i += outside - 1;
    }
    out.truncate(p - out.constData());
    return out;
}

QString outsideWire(const QString& text)
{
    const Tables& t = tables();
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype outside = outsideAt(t, text, i);
        if (outside == 0)
            continue;
        const QStringView c = QStringView(text).mid(i, outside);
        if (!out.contains(c))
            out += c;
        i += outside - 1;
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
