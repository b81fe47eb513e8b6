#include "engine/b2b2erp/ProductFile.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

namespace {

bool NameIs(const QXmlStreamReader& r, const QString& name)
{
    return r.name() == name || r.qualifiedName() == name;
}

QString XmlError(const QXmlStreamReader& r, const QString& path)
{
    return QStringLiteral("Błąd XML w pliku \"%1\" (wiersz %2, kolumna %3): %4")
        .arg(path)
        .arg(r.lineNumber())
        .arg(r.columnNumber())
        .arg(r.errorString());
}

QDomElement NewElement(const QXmlStreamReader& r, QDomDocument& doc)
{
    QDomElement e = doc.createElement(r.qualifiedName().toString());
    for (const QXmlStreamAttribute& a : r.attributes())
        e.setAttribute(a.qualifiedName().toString(), a.value().toString());
    return e;
}

// Text the reader may hand over in pieces is one node, as in a document read whole.
void AppendText(QDomDocument& doc, QDomNode& parent, QStringView text)
{
    QDomNode last = parent.lastChild();
    if (last.nodeType() == QDomNode::TextNode)
        last.toText().appendData(text.toString());
    else
        parent.appendChild(doc.createTextNode(text.toString()));
}

// The element the reader stands on, up to its end tag, as the only element of doc.
QDomElement ReadElement(QXmlStreamReader& r, QDomDocument& doc)
{
    QDomElement top = NewElement(r, doc);
    doc.appendChild(top);
    QDomNode current = top;
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            QDomElement e = NewElement(r, doc);
            current.appendChild(e);
            current = e;
            ++depth;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = current.parentNode();
            break;
        case QXmlStreamReader::Characters:
            if (r.isCDATA())
                current.appendChild(doc.createCDATASection(r.text().toString()));
            else if (!r.isWhitespace() || current.lastChild().nodeType() == QDomNode::TextNode)
                AppendText(doc, current, r.text());
            break;
        case QXmlStreamReader::EntityReference:
            AppendText(doc, current, r.text());
            break;
        case QXmlStreamReader::Comment:
            current.appendChild(doc.createComment(r.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            current.appendChild(doc.createProcessingInstruction(r.processingInstructionTarget().toString(),
                                                                r.processingInstructionData().toString()));
            break;
        default:
            break;
        }
    }
    return top;
}

} // namespace

TProductFileWalk WalkProductFile(const QString& path, const QString& rootName, const QString& valueName,
                                 const std::function<bool(qint64, const QDomElement&)>& onProduct)
{
    TProductFileWalk walk;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        walk.error = QStringLiteral("Nie można odczytać pliku \"%1\": %2").arg(path, file.errorString());
        return walk;
    }
    QXmlStreamReader r(&file);
    // a DTD could pull in external entities or expand entities without bound
    while (!r.atEnd() && r.readNext() != QXmlStreamReader::StartElement) {
        if (r.tokenType() == QXmlStreamReader::DTD) {
            walk.error = QStringLiteral("Plik \"%1\" zawiera deklarację DOCTYPE, która nie jest dozwolona").arg(path);
            return walk;
        }
    }
    if (r.isStartElement() && !NameIs(r, rootName)) {
        r.skipCurrentElement();
    } else if (r.isStartElement()) {
        bool valueSeen = false;
        bool productsSeen = false;
        while (!r.hasError() && r.readNextStartElement()) {
            if (!valueSeen && NameIs(r, valueName)) {
                valueSeen = true;
                QDomDocument doc;
                const QDomNode first = ReadElement(r, doc).firstChild();
                if (!first.isNull())
                    walk.value = first.nodeValue();
                continue;
            }
            if (productsSeen || !onProduct || r.qualifiedName() != QLatin1String("products")) {
                r.skipCurrentElement();
                continue;
            }
            productsSeen = true;
            while (!r.hasError() && r.readNextStartElement()) {
                // counted when it starts: a product cut short is still a product met
                const qint64 position = walk.products++;
                QDomDocument doc;
                const QDomElement product = ReadElement(r, doc);
                if (r.hasError())
                    break;
                if (!onProduct(position, product))
                    return walk;
            }
        }
    }
    // the rest must be well-formed too: a file cut short is damaged, whatever it held
    while (!r.atEnd())
        r.readNext();
    if (r.hasError())
        walk.error = XmlError(r, path);
    return walk;
}
