#include "engine/b2b2erp/ProductFile.h"

#include <QDomDocument>
#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 ChunkBytes = 64 * 1024;
// a piece is cut only where the text before the cut stays whole: never inside a character of
// several bytes or a reference; input that offers no such place soon is damaged anyway
constexpr qint64 CutSlack = 64;

bool NameIs(const QXmlStreamReader& r, const QString& name)
{
    return r.name() == name || r.qualifiedName() == name;
}

// The file as the XML reader sees it: the same bytes, except that every piece of text longer than
// MaxPieceBytes is cut short (counted in cuts). A tag longer than that ends the data (error). The
// bytes are read as an encoding in which "<", ">", quotes and the like are single ASCII bytes.
class TPieceCap : public QIODevice {
public:
    explicit TPieceCap(QFile& file) : m_file(file) {}

    qint64 cuts = 0;
    QString error;

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_outPos >= m_out.size() && (m_ended || m_file.atEnd()); }
    qint64 bytesAvailable() const override
    {
        return m_out.size() - m_outPos + (m_ended ? 0 : m_file.bytesAvailable()) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        while (m_outPos >= m_out.size() && !m_ended) {
            const QByteArray in = m_file.read(ChunkBytes);
            if (in.isEmpty()) {
                m_out.clear();
                m_outPos = 0;
                m_ended = true;
                break;
            }
            // what is written is never longer than what is read but for the closing marks of
            // one cut piece: a chunk is shorter than a piece
            m_out.resize(in.size() + 8);
            m_o = m_out.data();
            for (const char c : in) {
                Take(c);
                if (m_ended)
                    break;
            }
            m_out.truncate(m_o - m_out.constData());
            m_outPos = 0;
        }
        const qint64 n = std::min<qint64>(maxSize, m_out.size() - m_outPos);
        std::copy_n(m_out.constData() + m_outPos, n, data);
        m_outPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    enum class Lex { Text, Open, Tag, Quote, Comment, CData, Pi };

    QFile& m_file;
    QByteArray m_out;
    char* m_o = nullptr; // the next byte of m_out to write
    qsizetype m_outPos = 0;
    bool m_ended = false;

    Lex m_lex = Lex::Text;
    qint64 m_run = 0; // bytes of the current piece (of the whole tag in a tag)
    bool m_cutting = false;
    bool m_inRef = false;
    qint64 m_refLength = 0;
    char m_quote = 0;
    QByteArray m_head; // after "<", until it tells what follows
    char m_last1 = 0;  // the last two bytes read in a comment, CDATA or instruction
    char m_last2 = 0;
    char m_lastOut = 0;

    void Out(char c)
    {
        *m_o++ = c;
        m_lastOut = c;
    }

    void Begin(Lex lex)
    {
        m_lex = lex;
        m_run = 0;
        m_cutting = false;
        m_inRef = false;
        m_last1 = m_last2 = 0;
    }

    // one byte of a piece that may be cut: once cut, the rest of the piece is dropped
    void Piece(char c, bool refs)
    {
        if (m_cutting)
            return;
        const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        if (m_run >= MaxPieceBytes) {
            const bool whole = !continuation && !(refs && m_inRef) && !(m_lex == Lex::Comment && m_lastOut == '-');
            if (whole || m_run >= MaxPieceBytes + CutSlack) {
                m_cutting = true;
                ++cuts;
                return;
            }
        }
        Out(c);
        ++m_run;
        if (refs) {
            if (c == '&') {
                m_inRef = true;
                m_refLength = 0;
            } else if (c == ';') {
                m_inRef = false;
            } else if (m_inRef && ++m_refLength > CutSlack) {
                m_inRef = false;
            }
        }
    }

    void TagByte(char c)
    {
        Out(c);
        if (m_lex == Lex::Quote) {
            if (c == m_quote)
                m_lex = Lex::Tag;
        } else if (c == '>') {
            Begin(Lex::Text);
            return;
        } else if (c == '"' || c == '\'') {
            m_quote = c;
            m_lex = Lex::Quote;
        }
        if (++m_run > MaxPieceBytes) {
            error = QStringLiteral("Znacznik dłuższy niż %1 bajtów").arg(MaxPieceBytes);
            m_ended = true;
        }
    }

    // the end of a comment, CDATA or instruction: what was cut held its closing marks too
    void Close(const char* marks)
    {
        if (m_cutting) {
            for (const char* m = marks; *m; ++m)
                Out(*m);
        } else {
            Out('>');
        }
        Begin(Lex::Text);
    }

    void Take(char c)
    {
        switch (m_lex) {
        case Lex::Text:
            if (c == '<') {
                Out(c);
                Begin(Lex::Open);
                m_head.clear();
            } else {
                Piece(c, true);
            }
            return;
        case Lex::Open: {
            m_head.append(c);
            static const QByteArray comment("!--");
            static const QByteArray cdata("![CDATA[");
            if (m_head == comment) {
                Out(c);
                Begin(Lex::Comment);
            } else if (m_head == cdata) {
                Out(c);
                Begin(Lex::CData);
            } else if (m_head.size() == 1 && c == '?') {
                Out(c);
                Begin(Lex::Pi);
            } else if (comment.startsWith(m_head) || cdata.startsWith(m_head)) {
                Out(c);
            } else {
                // a tag, or a declaration, which the walk refuses once it has read it
                m_lex = Lex::Tag;
                m_run = m_head.size() - 1;
                TagByte(c);
            }
            return;
        }
        case Lex::Tag:
        case Lex::Quote:
            TagByte(c);
            return;
        case Lex::Comment:
        case Lex::CData:
        case Lex::Pi: {
            const bool end = m_lex == Lex::Comment ? (c == '>' && m_last1 == '-' && m_last2 == '-')
                             : m_lex == Lex::CData ? (c == '>' && m_last1 == ']' && m_last2 == ']')
                                                   : (c == '>' && m_last1 == '?');
            if (end) {
                Close(m_lex == Lex::Comment ? "-->" : m_lex == Lex::CData ? "]]>" : "?>");
                return;
            }
            m_last2 = m_last1;
            m_last1 = c;
            Piece(c, false);
            return;
        }
        }
    }
};

// The XML reader over the capped file, with the depth of the elements open.
class TReader {
public:
    explicit TReader(QFile& file) : cap(file)
    {
        cap.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        r.setDevice(&cap);
    }

    TPieceCap cap;
    QXmlStreamReader r;
    qint64 cutsBeforeToken = 0; // the cuts made before the reader started on the last token

    QXmlStreamReader::TokenType Next()
    {
        cutsBeforeToken = cap.cuts;
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::StartElement && ++m_depth > MaxElementDepth) {
            r.raiseError(QStringLiteral("Zagnieżdżenie elementów przekracza %1 poziomów").arg(MaxElementDepth));
            return QXmlStreamReader::Invalid;
        }
        if (t == QXmlStreamReader::EndElement)
            --m_depth;
        return t;
    }

    // as QXmlStreamReader::readNextStartElement
    bool NextStartElement()
    {
        for (;;) {
            switch (Next()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::Invalid:
                return false;
            default:
                if (r.atEnd())
                    return false;
            }
        }
    }

    void SkipElement()
    {
        int depth = 1;
        while (depth > 0 && !r.atEnd()) {
            const QXmlStreamReader::TokenType t = Next();
            if (t == QXmlStreamReader::StartElement)
                ++depth;
            else if (t == QXmlStreamReader::EndElement)
                --depth;
            else if (t == QXmlStreamReader::Invalid)
                return;
        }
    }

    QString Error(const QString& path) const
    {
        // the cap's reason is the true one: the reader only saw the data end
        return QStringLiteral("Błąd XML w pliku \"%1\" (wiersz %2, kolumna %3): %4")
            .arg(path)
            .arg(r.lineNumber())
            .arg(r.columnNumber())
            .arg(cap.error.isEmpty() ? r.errorString() : cap.error);
    }

private:
    int m_depth = 0;
};

struct TKeep {
    bool create = false;  // the element is in the small document
    bool content = false; // with its first child node and its element children as the shape says
};
// level of the new element (1: a child of the element read), its position among the element
// children of its parent, and whether it is the parent's first child node
using TShape = TKeep (*)(int level, int position, bool firstNode);

TKeep ProductShape(int level, int position, bool firstNode)
{
    switch (level) {
    case 1:
        if (position > ProductChildrenRead.back())
            return {};
        return {true, std::find(ProductChildrenRead.begin(), ProductChildrenRead.end(), position) !=
                          ProductChildrenRead.end()};
    case 2:
    case 3:
        return position < ProductListLimit ? TKeep{true, true} : TKeep{};
    case 4:
        return firstNode ? TKeep{true, false} : TKeep{};
    default:
        return {};
    }
}

TKeep ValueShape(int level, int, bool firstNode)
{
    return level == 1 && firstNode ? TKeep{true, false} : TKeep{};
}

// The element the reader stands on, up to its end tag, as the only element of doc, with what the
// shape keeps of it; each kept node as a document of the whole file holds it, so that a text the
// reader hands over in pieces is one node and whitespace-only text is dropped where a whole
// document drops it. oversized is set when the kept texts pass MaxProductTextChars.
QDomElement ReadElement(TReader& reader, QDomDocument& doc, TShape shape, bool& oversized)
{
    QXmlStreamReader& r = reader.r;
    struct Frame {
        QDomElement element;
        int level = 0;
        bool content = false;
        int elements = 0;      // element children met
        int nodes = 0;         // child nodes a whole document would hold so far
        bool lastText = false; // the last of them is a text node
        bool firstOpen = false;
        QString firstText; // the first child node while it is a text that may still grow
    };
    qint64 chars = 0;
    auto keep = [&](QString& into, QStringView text) {
        chars += text.size();
        if (chars > MaxProductTextChars)
            oversized = true;
        else
            into.append(text);
    };
    auto closeFirst = [&](Frame& f) {
        if (!f.firstOpen)
            return;
        f.element.appendChild(doc.createTextNode(f.firstText));
        f.firstOpen = false;
        f.firstText.clear();
    };
    auto appendText = [&](Frame& f, QStringView text) {
        if (f.lastText) {
            if (f.firstOpen)
                keep(f.firstText, text);
            return;
        }
        f.lastText = true;
        if (++f.nodes == 1 && f.content) {
            f.firstOpen = true;
            keep(f.firstText, text);
        }
    };
    // a node that stands alone: a comment, an instruction, CDATA
    auto appendNode = [&](Frame& f, const std::function<QDomNode()>& make, QStringView text) {
        closeFirst(f);
        f.lastText = false;
        if (++f.nodes == 1 && f.content) {
            QString unused;
            keep(unused, text);
            if (!oversized)
                f.element.appendChild(make());
        }
    };

    QDomElement top = doc.createElement(r.qualifiedName().toString());
    doc.appendChild(top);
    std::vector<Frame> stack;
    stack.push_back(Frame{top, 0, true, 0, 0, false, false, {}});
    int skipped = 0; // depth inside an element that is not kept
    while (!stack.empty() && !r.atEnd()) {
        const QXmlStreamReader::TokenType t = reader.Next();
        if (t == QXmlStreamReader::Invalid)
            break;
        if (skipped > 0) {
            if (t == QXmlStreamReader::StartElement)
                ++skipped;
            else if (t == QXmlStreamReader::EndElement)
                --skipped;
            continue;
        }
        Frame& f = stack.back();
        switch (t) {
        case QXmlStreamReader::StartElement: {
            closeFirst(f);
            const bool first = f.nodes == 0;
            const int position = f.elements++;
            ++f.nodes;
            f.lastText = false;
            const TKeep k = f.content ? shape(f.level + 1, position, first) : TKeep{};
            if (!k.create) {
                skipped = 1;
                break;
            }
            QDomElement e = doc.createElement(r.qualifiedName().toString());
            f.element.appendChild(e);
            const int level = f.level + 1;
            stack.push_back(Frame{e, level, k.content, 0, 0, false, false, {}});
            break;
        }
        case QXmlStreamReader::EndElement:
            closeFirst(f);
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (r.isCDATA())
                appendNode(
                    f, [&] { return doc.createCDATASection(r.text().toString()); }, r.text());
            else if (!r.isWhitespace() || f.lastText)
                appendText(f, r.text());
            break;
        case QXmlStreamReader::EntityReference:
            appendText(f, r.text());
            break;
        case QXmlStreamReader::Comment:
            appendNode(
                f, [&] { return doc.createComment(r.text().toString()); }, r.text());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            appendNode(
                f,
                [&] {
                    return doc.createProcessingInstruction(r.processingInstructionTarget().toString(),
                                                           r.processingInstructionData().toString());
                },
                r.processingInstructionData());
            break;
        default:
            break;
        }
    }
    return top;
}

} // namespace

TProductFileWalk WalkProductFile(const QString& path, const QString& rootName, const QString& valueName,
                                 const std::function<bool(qint64, const QDomElement&)>& onProduct,
                                 const std::function<bool(qint64, const QString&)>& onOversized)
{
    TProductFileWalk walk;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        walk.error = QStringLiteral("Nie można odczytać pliku \"%1\": %2").arg(path, file.errorString());
        return walk;
    }
    // the pieces are found byte by byte: "<" must be one byte, as in UTF-8
    if (file.peek(4).contains('\0')) {
        walk.error = QStringLiteral("Plik \"%1\" jest zapisany w UTF-16 lub UTF-32, a tylko kodowania zgodne z ASCII "
                                    "(np. UTF-8) są dozwolone")
                         .arg(path);
        return walk;
    }
    TReader reader(file);
    QXmlStreamReader& r = reader.r;
    // a DTD could pull in external entities or expand entities without bound
    while (!r.atEnd() && reader.Next() != QXmlStreamReader::StartElement) {
        if (r.tokenType() == QXmlStreamReader::DTD) {
            walk.error = QStringLiteral("Plik \"%1\" zawiera deklarację DOCTYPE, która nie jest dozwolona").arg(path);
            return walk;
        }
    }
    if (r.isStartElement() && !NameIs(r, rootName)) {
        reader.SkipElement();
    } else if (r.isStartElement()) {
        bool valueSeen = false;
        bool productsSeen = false;
        while (!r.hasError() && reader.NextStartElement()) {
            if (!valueSeen && NameIs(r, valueName)) {
                valueSeen = true;
                const qint64 cuts = reader.cutsBeforeToken;
                QDomDocument doc;
                bool oversized = false;
                const QDomNode first = ReadElement(reader, doc, ValueShape, oversized).firstChild();
                if (oversized || reader.cap.cuts > cuts) {
                    walk.error = QStringLiteral("Element %1 w pliku \"%2\" przekracza dopuszczalny rozmiar")
                                     .arg(valueName, path);
                    return walk;
                }
                if (!first.isNull())
                    walk.value = first.nodeValue();
                continue;
            }
            if (productsSeen || !onProduct || r.qualifiedName() != QLatin1String("products")) {
                reader.SkipElement();
                continue;
            }
            productsSeen = true;
            while (!r.hasError() && reader.NextStartElement()) {
                // counted when it starts: a product cut short is still a product met
                const qint64 position = walk.products++;
                const qint64 cuts = reader.cutsBeforeToken;
                QDomDocument doc;
                bool oversized = false;
                const QDomElement product = ReadElement(reader, doc, ProductShape, oversized);
                if (r.hasError())
                    break;
                if (oversized || reader.cap.cuts > cuts) {
                    // the index may be the oversized piece itself: its start names the product
                    const QDomNode index = product.firstChildElement().firstChild();
                    if (onOversized &&
                        !onOversized(position, index.isNull() ? QString() : index.nodeValue().trimmed().left(100)))
                        return walk;
                    continue;
                }
                if (!onProduct(position, product))
                    return walk;
            }
        }
    }
    // the rest must be well-formed too: a file cut short is damaged, whatever it held
    while (!r.atEnd() && reader.Next() != QXmlStreamReader::Invalid) {
    }
    if (r.hasError())
        walk.error = reader.Error(path);
    return walk;
}
