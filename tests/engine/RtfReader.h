// Reads the plain text back out of an RTF document, independently of the writer: enough of RTF
// for the documents the engine writes (groups, control words, \'xx in code page 1250, \uN with
// its fallback character, \par, \tab and escaped braces).
#pragma once

#include <QString>
#include <QStringDecoder>

inline QString PlainTextFromRtf(const QString& rtf)
{
    QString out;
    QStringDecoder cp1250("windows-1250");
    int depth = 0;
    int skipDepth = -1; // inside a destination group that holds no text (font table)
    int pendingSkip = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf[i];
        if (c == QLatin1Char('{')) {
            ++depth;
            continue;
        }
        if (c == QLatin1Char('}')) {
            if (depth == skipDepth)
                skipDepth = -1;
            --depth;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        if (c != QLatin1Char('\\')) {
            if (skipDepth < 0) {
                if (pendingSkip > 0)
                    --pendingSkip;
                else
                    out += c;
            }
            continue;
        }
        // a control sequence
        const QChar next = i + 1 < rtf.size() ? rtf[i + 1] : QChar();
        if (next == QLatin1Char('\\') || next == QLatin1Char('{') || next == QLatin1Char('}')) {
            if (skipDepth < 0)
                out += next;
            ++i;
            continue;
        }
        if (next == QLatin1Char('\'')) {
            const char byte = char(rtf.mid(i + 2, 2).toInt(nullptr, 16));
            if (skipDepth < 0)
                out += cp1250.decode(QByteArrayView(&byte, 1));
            i += 3;
            continue;
        }
        qsizetype j = i + 1;
        while (j < rtf.size() && rtf[j].isLetter())
            ++j;
        const QString word = rtf.mid(i + 1, j - i - 1);
        qsizetype k = j;
        if (k < rtf.size() && (rtf[k] == QLatin1Char('-') || rtf[k].isDigit()))
            ++k;
        while (k < rtf.size() && rtf[k].isDigit())
            ++k;
        const QString param = rtf.mid(j, k - j);
        if (k < rtf.size() && rtf[k] == QLatin1Char(' '))
            ++k; // the delimiter blank belongs to the control word
        i = k - 1;
        if (word == QLatin1String("fonttbl"))
            skipDepth = depth;
        if (skipDepth >= 0)
            continue;
        if (word == QLatin1String("par"))
            out += QLatin1Char('\n');
        else if (word == QLatin1String("tab"))
            out += QLatin1Char('\t');
        else if (word == QLatin1String("u")) {
            out += QChar(char16_t(param.toInt()));
            pendingSkip = 1;
        }
    }
    return out;
}
