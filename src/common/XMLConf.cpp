#include "common/XMLConf.h"

#include "db/Trace.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace {

const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString TimeFormat = QStringLiteral("HH:mm:ss");
const QString XmlDeclaration = QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"");

// The file holds passwords.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QStringList SplitPath(const QString& Path)
{
    const QStringList parts = Path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        throw ESynError(QStringLiteral("Pusta ścieżka klucza \"%1\"").arg(Path));
    return parts;
}

// Names are compared with the local name first, so a prefixed element is found by either form.
bool NameMatches(const QDomNode& Node, const QString& Name)
{
    const QString local = Node.localName();
    return (!local.isEmpty() && local == Name) || Node.nodeName() == Name;
}

QDomElement FindChild(const QDomNode& Parent, const QString& Name)
{
    for (QDomElement e = Parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (NameMatches(e, Name))
            return e;
    }
    return QDomElement();
}

// A name the document would write but no reader could load back must never get into the file.
// Prefixed names are refused as well: nothing would declare their namespace.
bool IsPlainXmlName(const QString& Name)
{
    if (Name.isEmpty() || !(Name.front().isLetter() || Name.front() == QLatin1Char('_')))
        return false;
    for (const QChar c : Name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

void CheckNames(const QStringList& Parts, qsizetype First, const QString& Path)
{
    for (qsizetype i = First; i < Parts.size(); ++i) {
        if (!IsPlainXmlName(Parts[i]))
            throw ESynError(
                QStringLiteral("Nazwa \"%1\" w kluczu \"%2\" nie jest poprawną nazwą XML").arg(Parts[i], Path));
    }
}

QDomDocument ParseFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ESynError(QStringLiteral("Nie można odczytać pliku \"%1\": %2").arg(FileName, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ESynError(QStringLiteral("Nie można odczytać pliku \"%1\": %2").arg(FileName, file.errorString()));

    // Downloaded product files pass through here too: a DTD could pull in external entities or
    // expand entities without bound, so a document type declaration is refused before parsing.
    // It can only stand before the root element.
    QXmlStreamReader scan(data);
    while (!scan.atEnd()) {
        const QXmlStreamReader::TokenType token = scan.readNext();
        if (token == QXmlStreamReader::DTD)
            throw ESynError(
                QStringLiteral("Plik \"%1\" zawiera deklarację DOCTYPE, która nie jest dozwolona").arg(FileName));
        if (token == QXmlStreamReader::StartElement)
            break;
    }

    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(data, true, &message, &line, &column))
        throw ESynError(QStringLiteral("Błąd XML w pliku \"%1\" (wiersz %2, kolumna %3): %4")
                            .arg(FileName)
                            .arg(line)
                            .arg(column)
                            .arg(message));
    return doc;
}

// Another program may read the file at any moment: it sees the old or the new text, never a part.
void WriteFileAtomically(const QString& FileName, const QByteArray& Data)
{
    QSaveFile file(FileName);
    const auto fail = [&]() {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw ESynError(QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(FileName, reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    if (!file.setPermissions(OwnerOnly))
        fail();
    if (file.write(Data) != Data.size())
        fail();
    if (!file.commit())
        fail();
}

QString NotConvertible(const QString& Text, const QString& Path, const QString& What)
{
    return QStringLiteral("Wartość \"%1\" klucza \"%2\" nie jest %3").arg(Text, Path, What);
}

} // namespace

TXMLConfig::TXMLConfig() : FRootName(QStringLiteral("CONFIG"))
{
    NewDocument(FRootName);
}

TXMLConfig::TXMLConfig(const QString& FileName, const QString& RootName) : FFileName(FileName), FRootName(RootName)
{
    if (QFileInfo::exists(FileName))
        Doc = ParseFile(FileName);
    else
        NewDocument(RootName);
}

void TXMLConfig::NewDocument(const QString& RootName)
{
    Doc = QDomDocument();
    Doc.appendChild(Doc.createProcessingInstruction(QStringLiteral("xml"), XmlDeclaration));
    Doc.appendChild(Doc.createElement(RootName));
}

void TXMLConfig::LoadFromFile(const QString& FileName)
{
    FFileName = FileName;
    if (QFileInfo::exists(FileName))
        Doc = ParseFile(FileName);
}

QDomElement TXMLConfig::FindRoot() const
{
    return FindChild(Doc, FRootName);
}

QDomElement TXMLConfig::ResolveParent(const QString& Path, bool Create, QString& Attribute)
{
    const QStringList parts = SplitPath(Path);
    QDomElement node = FindRoot();
    if (node.isNull())
        return node;

    const QString rootName = node.localName().isEmpty() ? node.nodeName() : node.localName();
    const qsizetype first = (parts.size() > 1 && parts.first() == rootName) ? 1 : 0;
    if (Create)
        CheckNames(parts, first, Path);

    for (qsizetype i = first; i < parts.size() - 1; ++i) {
        QDomElement child = FindChild(node, parts[i]);
        if (child.isNull()) {
            if (!Create)
                return child;
            child = Doc.createElement(parts[i]);
            node.appendChild(child);
        }
        node = child;
    }
    Attribute = parts.last();
    return node;
}

bool TXMLConfig::ReadText(const QString& Path, QString& Text)
{
    QString attribute;
    const QDomElement element = ResolveParent(Path, true, attribute);
    if (element.isNull() || !element.hasAttribute(attribute))
        return false;
    Text = element.attribute(attribute);
    return true;
}

QString TXMLConfig::GetValue(const QString& Path, const QString& Default)
{
    QString text;
    return ReadText(Path, text) ? text : Default;
}

QString TXMLConfig::GetValue(const QString& Path, const char* Default)
{
    return GetValue(Path, QString::fromUtf8(Default));
}

int TXMLConfig::GetValue(const QString& Path, int Default)
{
    QString text;
    if (!ReadText(Path, text))
        return Default;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw ESynError(NotConvertible(text, Path, QStringLiteral("liczbą całkowitą")));
    return value;
}

bool TXMLConfig::GetValue(const QString& Path, bool Default)
{
    // Only the lowest byte decides, as the programs that wrote older files did.
    return (GetValue(Path, Default ? 1 : 0) & 0xFF) != 0;
}

double TXMLConfig::GetValue(const QString& Path, double Default)
{
    QString text;
    if (!ReadText(Path, text))
        return Default;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw ESynError(NotConvertible(text, Path, QStringLiteral("liczbą")));
    return value;
}

QDateTime TXMLConfig::GetValue(const QString& Path, const QDateTime& Default)
{
    QString text;
    if (!ReadText(Path, text))
        return Default;
    const QDateTime value = QDateTime::fromString(text, DateTimeFormat);
    if (!value.isValid())
        throw ESynError(NotConvertible(text, Path, QStringLiteral("datą i czasem (%1)").arg(DateTimeFormat)));
    return value;
}

QTime TXMLConfig::GetValue(const QString& Path, const QTime& Default)
{
    QString text;
    if (!ReadText(Path, text))
        return Default;
    const QTime value = QTime::fromString(text, TimeFormat);
    if (!value.isValid())
        throw ESynError(NotConvertible(text, Path, QStringLiteral("czasem (%1)").arg(TimeFormat)));
    return value;
}

void TXMLConfig::SetValue(const QString& Path, const QString& Value)
{
    // Look without creating: an unchanged value must leave the document as it is.
    QString attribute;
    QDomElement element = ResolveParent(Path, false, attribute);
    const QString current =
        (!element.isNull() && element.hasAttribute(attribute)) ? element.attribute(attribute) : QString();
    if (current == Value)
        return;

    element = ResolveParent(Path, true, attribute);
    if (element.isNull())
        throw ESynError(QStringLiteral("Dokument nie ma elementu głównego \"%1\", nie można zapisać klucza \"%2\"")
                            .arg(FRootName, Path));
    element.setAttribute(attribute, Value);
    FModified = true;
}

void TXMLConfig::SetValue(const QString& Path, const char* Value)
{
    SetValue(Path, QString::fromUtf8(Value));
}

void TXMLConfig::SetValue(const QString& Path, int Value)
{
    SetValue(Path, QString::number(Value));
}

void TXMLConfig::SetValue(const QString& Path, bool Value)
{
    SetValue(Path, Value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void TXMLConfig::SetValue(const QString& Path, double Value)
{
    SetValue(Path, DoubleToText(Value));
}

void TXMLConfig::SetValue(const QString& Path, const QDateTime& Value)
{
    SetValue(Path, DateTimeToText(Value));
}

void TXMLConfig::SetValue(const QString& Path, const QTime& Value)
{
    SetValue(Path, TimeToText(Value));
}

QString TXMLConfig::DoubleToText(double Value)
{
    return QString::number(Value, 'g', QLocale::FloatingPointShortest);
}

QString TXMLConfig::DateTimeToText(const QDateTime& Value)
{
    return Value.toString(DateTimeFormat);
}

QString TXMLConfig::TimeToText(const QTime& Value)
{
    return Value.toString(TimeFormat);
}

QString TXMLConfig::GetValueInTag(const QString& Path, const QString& Default) const
{
    const QStringList parts = Path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return Default;
    QDomNode node = Doc;
    for (const QString& part : parts) {
        const QDomElement child = FindChild(node, part);
        if (child.isNull())
            return Default;
        node = child;
    }
    const QDomNode first = node.firstChild();
    return first.isNull() ? Default : first.nodeValue();
}

void TXMLConfig::Save()
{
    if (!FModified)
        return;
    if (FBackup) {
        // A missing or unreadable old file simply has no backup.
        QFile old(FFileName);
        if (old.open(QIODevice::ReadOnly)) {
            const QByteArray data = old.readAll();
            if (old.error() == QFileDevice::NoError) {
                try {
                    WriteFileAtomically(FFileName + QStringLiteral(".bak"), data);
                } catch (const ESynError&) {
                    // the settings are written all the same, without a backup
                    db::TraceError("TXMLConfig::Save");
                }
            }
        }
    }
    WriteDocument(FFileName);
    FModified = false;
}

void TXMLConfig::SaveAs(const QString& FileName)
{
    WriteDocument(FileName);
    FFileName = FileName;
    FModified = false;
}

void TXMLConfig::WriteDocument(const QString& FileName)
{
    // The text is always written as UTF-8, so the declaration must say so, whatever the loaded
    // file declared.
    const QDomNode first = Doc.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml"))
        first.toProcessingInstruction().setData(XmlDeclaration);
    else
        Doc.insertBefore(Doc.createProcessingInstruction(QStringLiteral("xml"), XmlDeclaration), first);

    WriteFileAtomically(FileName, Doc.toByteArray(2));
    // Also tighten files that another program created with a wider mode.
    QFile::setPermissions(FileName, OwnerOnly);
    const QString backup = FileName + QStringLiteral(".bak");
    if (QFileInfo::exists(backup))
        QFile::setPermissions(backup, OwnerOnly);
}
