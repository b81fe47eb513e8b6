#include "engine/b2b2erp/RtfWriter.h"

#include <QHash>
#include <QStringDecoder>

namespace {

// Unicode code unit -> byte of code page 1250, for the upper half of the page only.
const QHash<char16_t, uchar>& Cp1250Bytes()
{
    static const QHash<char16_t, uchar> map = [] {
        QHash<char16_t, uchar> m;
        QStringDecoder decoder("windows-1250");
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = char(b);
            const QString ch = decoder.decode(QByteArrayView(&byte, 1));
            decoder.resetState();
            // bytes the page leaves undefined come back as a replacement or a C1 control
            if (ch.size() == 1 && ch[0] != QChar::ReplacementCharacter && ch[0].unicode() >= 0xA0)
                m.insert(ch[0].unicode(), uchar(b));
        }
        return m;
    }();
    return map;
}

const char Hex[] = "0123456789abcdef";

} // namespace

QString RtfFromText(const QString& text)
{
    const auto& cp1250 = Cp1250Bytes();
    QString body;
    body.reserve(text.size() + text.size() / 4 + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\\':
        case u'{':
        case u'}':
            body += QLatin1Char('\\');
            body += QChar(c);
            continue;
        case u'\r':
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            [[fallthrough]];
        case u'\n':
            body += QLatin1String("\\par\r\n");
            continue;
        case u'\t':
            body += QLatin1String("\\tab ");
            continue;
        default:
            break;
        }
        if (c >= 0x20 && c < 0x7F) {
            body += QChar(c);
            continue;
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            continue; // controls have no place in a document text
        const auto it = cp1250.constFind(c);
        if (it != cp1250.constEnd()) {
            body += QLatin1String("\\'");
            body += QLatin1Char(Hex[*it >> 4]);
            body += QLatin1Char(Hex[*it & 0xF]);
            continue;
        }
        // RTF numbers are signed 16-bit; a surrogate pair goes as two units
        body += QStringLiteral("\\u%1?").arg(int(qint16(c)));
    }
    return QStringLiteral(
               "{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1045{\\fonttbl{\\f0\\fnil\\fcharset238 Tahoma;}}\r\n"
               "\\viewkind4\\uc1\\pard\\f0\\fs16 ") +
           body + QStringLiteral("\\par\r\n}\r\n");
}
