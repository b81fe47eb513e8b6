/*
 * Keeps a settings XML file as a QDomDocument, maps backslash paths to an element chain plus an
 * attribute, and records each effective SetValue as a pending change keyed by the path below the
 * root. Save takes an flock on a separate lock file, then re-reads and re-parses the file as it is
 * at that moment. It replays the pending changes onto that fresh document, copies the old bytes to
 * a .bak file, and replaces the file through a temporary file and a rename. LoadFromFile replays
 * the same changes onto a reloaded file and recomputes each change's base, so changes the file
 * already holds drop out. Parsing refuses a DOCTYPE, and every file written is readable by its
 * owner only.
 */
#include "common/XMLConf.h"

#include "db/Trace.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Fixed formats, independent of locale, are used both for reading and writing, so a value
// round-trips; a QTime of 7:05:09 is written as 07:05:09.
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString TimeFormat = QStringLiteral("HH:mm:ss");
// Set on every written document by DocumentText, replacing whatever the loaded file declared.
const QString XmlDeclaration = QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"");

// The file holds passwords.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QStringList SplitPath(const QString& Path)
{
    // Empty parts are skipped, so "\A\\b" gives [A, b]; an empty path, or one made only of
    // backslashes, throws.
    const QStringList parts = Path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        throw ESynError(QStringLiteral("Pusta ścieżka klucza \"%1\"").arg(Path));
    return parts;
}

// Names are compared with the local name first, so a prefixed element is found by either form.
bool NameMatches(const QDomNode& Node, const QString& Name)
{
    // Elements made by createElement have an empty localName, hence the nodeName fallback. A
    // parsed element "x:Opt" matches both "Opt" and "x:Opt".
    const QString local = Node.localName();
    return (!local.isEmpty() && local == Name) || Node.nodeName() == Name;
}

QDomElement FindChild(const QDomNode& Parent, const QString& Name)
{
    // The first matching child wins; later siblings with the same name are never reached.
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
    // QChar::isLetter also accepts non-ASCII letters; a colon fails the loop, which is what
    // refuses prefixed names.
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
    // Starts at First so that a leading root-name part is not checked again.
    for (qsizetype i = First; i < Parts.size(); ++i) {
        if (!IsPlainXmlName(Parts[i]))
            throw ESynError(
                QStringLiteral("Nazwa \"%1\" w kluczu \"%2\" nie jest poprawną nazwą XML").arg(Parts[i], Path));
    }
}

QByteArray ReadFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ESynError(QStringLiteral("Nie można odczytać pliku \"%1\": %2").arg(FileName, file.errorString()));
    const QByteArray data = file.readAll();
    // A read error after a successful open is reported just like a failed open, so a partial read
    // never passes as the file's content.
    if (file.error() != QFileDevice::NoError)
        throw ESynError(QStringLiteral("Nie można odczytać pliku \"%1\": %2").arg(FileName, file.errorString()));
    return data;
}

QDomDocument ParseText(const QByteArray& data, const QString& FileName)
{

    // Downloaded product files pass through here too: a DTD could pull in external entities or
    // expand entities without bound, so a document type declaration is refused before parsing.
    // It can only stand before the root element.
    QXmlStreamReader scan(data);
    // Scanning stops at the first start element, since a DTD can only come before it. Malformed
    // text is left for setContent to report with its line and column.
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
    // Namespace processing is on, which is why parsed elements carry a localName for NameMatches.
    if (!doc.setContent(data, true, &message, &line, &column))
        throw ESynError(QStringLiteral("Błąd XML w pliku \"%1\" (wiersz %2, kolumna %3): %4")
                            .arg(FileName)
                            .arg(line)
                            .arg(column)
                            .arg(message));
    return doc;
}

QDomDocument ParseFile(const QString& FileName)
{
    return ParseText(ReadFile(FileName), FileName);
}

QString SystemError(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

// Another program may read the file at any moment: it sees the old or the new text, never a part,
// and after a crash the one or the other survives whole. The temporary file is owner-only from its
// creation, since the file holds passwords.
void WriteFileAtomically(const QString& FileName, const QByteArray& Data)
{
    // a link stays a link: its target is replaced
    const QFileInfo info(FileName);
    // A dangling link has an empty canonical path; the link name itself is then used, and the
    // rename replaces the link.
    const QString target =
        info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : FileName;
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    const auto fail = [&](int Error) {
        throw ESynError(QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(FileName, SystemError(Error)));
    };

    // The temporary file sits in the target's folder so the rename stays on one file system and
    // replaces the file in one step. mkostemp fills in the six X characters and creates the file
    // with mode 0600.
    QByteArray temporary =
        QFile::encodeName(folder + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    const auto discard = [&](int Error) {
        ::close(fd);
        ::unlink(temporary.constData());
        fail(Error);
    };
    // Loops over short writes and retries on EINTR. A write of zero bytes is turned into EIO so
    // the loop cannot spin forever.
    for (qsizetype done = 0; done < Data.size();) {
        const ssize_t n = ::write(fd, Data.constData() + done, size_t(Data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            discard(n < 0 ? errno : EIO);
        done += n;
    }
    // fsync before the rename ensures the new name can never point at data that is not yet on disk
    // after a crash.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::fsync(fd) != 0)
        discard(errno);
    // A failing close can report a deferred write error, so it is checked, and the temporary file
    // is removed.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail(error);
    }
    // On failure the target is untouched and only the temporary file is removed.
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail(error);
    }
    // the rename itself reaches the disk with the folder
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure to sync the folder is ignored: the file has already been replaced.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// An advisory lock on a file of its own beside the settings: the settings file itself is replaced
// by every save, so a lock on it would lock a file that is no longer there. The lock file stays.
class TFileLock {
public:
    TFileLock(const QString& LockFile, const QString& FileName, std::chrono::milliseconds Wait)
    {
        // Read-only access is enough for flock; O_CREAT makes the lock file on first use with
        // owner-only mode.
        m_fd = ::open(QFile::encodeName(LockFile).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (m_fd < 0)
            throw ESynError(QStringLiteral("Nie zapisano pliku \"%1\": nie można otworzyć pliku blokady \"%2\": %3")
                                .arg(FileName, LockFile, SystemError(errno)));
        const auto deadline = std::chrono::steady_clock::now() + Wait;
        for (;;) {
            // Non-blocking attempts are polled until the deadline, so a lock held by a stuck
            // program ends in an error instead of a hang.
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return;
            const int error = errno;
            if (error == EINTR)
                continue;
            // Any error other than EWOULDBLOCK fails at once. EWOULDBLOCK fails only once the
            // deadline has passed, and the message then gives the wait in seconds: 5000 ms prints
            // as 5.
            if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                ::close(m_fd);
                if (error != EWOULDBLOCK)
                    throw ESynError(QStringLiteral("Nie zapisano pliku \"%1\": blokada \"%2\": %3")
                                        .arg(FileName, LockFile, SystemError(error)));
                throw ESynError(QStringLiteral("Nie zapisano pliku \"%1\": zapisuje go inny program (blokada \"%2\" "
                                               "zajęta dłużej niż %3 s). Plik pozostał bez zmian, można zapisać "
                                               "ponownie.")
                                    .arg(FileName, LockFile, QString::number(double(Wait.count()) / 1000.0)));
            }
            // a save holds the lock for a few milliseconds
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(10), deadline - std::chrono::steady_clock::now()));
        }
    }
    // Closing the descriptor releases the flock, including when the save throws during unwinding.
    ~TFileLock() { ::close(m_fd); }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    int m_fd = -1;
};

QDomDocument EmptyDocument(const QString& RootName)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), XmlDeclaration));
    doc.appendChild(doc.createElement(RootName));
    return doc;
}

// The text is always written as UTF-8, so the declaration must say so, whatever the loaded file
// declared.
QByteArray DocumentText(QDomDocument& Doc)
{
    // An existing xml declaration is overwritten in place; otherwise a new one is put before the
    // first node.
    const QDomNode first = Doc.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml"))
        first.toProcessingInstruction().setData(XmlDeclaration);
    else
        Doc.insertBefore(Doc.createProcessingInstruction(QStringLiteral("xml"), XmlDeclaration), first);
    return Doc.toByteArray(2);
}

void WriteDocument(QDomDocument& Doc, const QString& FileName)
{
    WriteFileAtomically(FileName, DocumentText(Doc));
    // Also tighten a backup that another program created with a wider mode.
    const QString backup = FileName + QStringLiteral(".bak");
    // Only the permissions are changed; the backup's contents stay as they are.
    if (QFileInfo::exists(backup))
        QFile::setPermissions(backup, OwnerOnly);
}

// The element below Root reached through Inner (elements only), created on the way when Create.
QDomElement WalkFrom(QDomDocument& Doc, QDomElement Root, const QStringList& Inner, bool Create)
{
    // Returns a null element as soon as a part is missing and Create is false. Created elements
    // are appended after any existing children.
    QDomElement node = Root;
    for (const QString& part : Inner) {
        QDomElement child = FindChild(node, part);
        if (child.isNull()) {
            if (!Create)
                return child;
            child = Doc.createElement(part);
            node.appendChild(child);
        }
        node = child;
    }
    return node;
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
    // An existing file is loaded whatever its root is. When that root differs from RootName,
    // FindRoot finds nothing and lookups return defaults.
    if (QFileInfo::exists(FileName))
        Doc = ParseFile(FileName);
    else
        NewDocument(RootName);
}

void TXMLConfig::NewDocument(const QString& RootName)
{
    Doc = EmptyDocument(RootName);
}

void TXMLConfig::LoadFromFile(const QString& FileName)
{
    // The name is adopted even when the file is missing; the document and the pending changes then
    // stay as they were.
    FFileName = FileName;
    if (!QFileInfo::exists(FileName))
        return;
    QDomDocument loaded = ParseFile(FileName);
    const QDomElement root = FindChild(loaded, FRootName);
    // A file without the expected root is refused only when there are changes to place on it.
    if (root.isNull() && !FChanges.empty())
        throw ESynError(QStringLiteral("Plik \"%1\" nie ma elementu głównego \"%2\"").arg(FileName, FRootName));
    // what the file holds now is the base a change is measured against
    for (auto it = FChanges.begin(); it != FChanges.end();) {
        TChange& change = it->second;
        const QDomElement element = WalkFrom(loaded, root, change.Parts.mid(0, change.Parts.size() - 1), false);
        const QString& attribute = change.Parts.last();
        change.Base = element.isNull() ? QString() : element.attribute(attribute);
        it = change.Base == change.Value ? FChanges.erase(it) : std::next(it);
    }
    // Puts the surviving changes onto the reloaded document so that reads still see them.
    ApplyChanges(loaded, FileName);
    Doc = loaded;
}

QDomElement TXMLConfig::FindRoot() const
{
    return FindChild(Doc, FRootName);
}

QDomElement TXMLConfig::ResolveParent(const QString& Path, bool Create, QString& Attribute, QStringList* Below)
{
    const QStringList parts = SplitPath(Path);
    const QDomElement root = FindRoot();
    if (root.isNull())
        return root;

    const QString rootName = root.localName().isEmpty() ? root.nodeName() : root.localName();
    // The leading root name is optional: with root CONFIG, "CONFIG\Db\Host" and "Db\Host" resolve
    // alike. A one-part path "CONFIG" names an attribute on the root, because the check needs at
    // least two parts.
    const qsizetype first = (parts.size() > 1 && parts.first() == rootName) ? 1 : 0;
    // Names are checked only when creating; a read with an odd name still goes through here with
    // Create true.
    if (Create)
        CheckNames(parts, first, Path);
    if (Below)
        *Below = parts.mid(first);
    Attribute = parts.last();
    // For "Db\Host": first is 0, the inner part is [Db], and the attribute is Host.
    return WalkFrom(Doc, root, parts.mid(first, parts.size() - 1 - first), Create);
}

bool TXMLConfig::ReadText(const QString& Path, QString& Text)
{
    QString attribute;
    // Create is true, so a read builds the missing elements in memory and may throw on an invalid
    // name. It neither sets FModified nor records a change, so those elements are not saved.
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
    // A strict base-10 parse: "12abc", or an attribute that exists but is empty, throws instead of
    // giving the default.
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
    // A missing attribute reads as empty text, so setting "" on a missing key returns without
    // creating anything.
    QDomElement element = ResolveParent(Path, false, attribute);
    const QString current = element.isNull() ? QString() : element.attribute(attribute);
    if (current == Value)
        return;

    QStringList below;
    // Called a second time with Create, so elements are built only for a real change; Below
    // receives the parts below the root.
    element = ResolveParent(Path, true, attribute, &below);
    if (element.isNull())
        throw ESynError(QStringLiteral("Dokument nie ma elementu głównego \"%1\", nie można zapisać klucza \"%2\"")
                            .arg(FRootName, Path));
    element.setAttribute(attribute, Value);
    FModified = true;

    // "CONFIG\Db\Host" and "Db\Host" both give the key "Db\Host" and share one entry.
    const QString key = below.join(QLatin1Char('\\'));
    auto it = FChanges.find(key);
    if (it == FChanges.end())
        it = FChanges.emplace(key, TChange{below, current, Value}).first;
    it->second.Value = Value;
    // changed back (a missing attribute reads as empty text): saving it would put this text over
    // what another program wrote since
    if (it->second.Base == Value)
        FChanges.erase(it);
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
    // "-1" is read back as true by the low-byte rule of the bool GetValue.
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
    // The shortest text that reads back as the same double, always with '.' as the decimal point.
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
    // Unlike the attribute paths, the root part here is required and names are not checked.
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
    // Gives the first child's node value: the text when that child is text, and not Default when
    // it is an element.
    return first.isNull() ? Default : first.nodeValue();
}

bool TXMLConfig::ApplyChanges(QDomDocument& Target, const QString& FileName) const
{
    QDomElement root = FindChild(Target, FRootName);
    if (root.isNull() && !FChanges.empty())
        throw ESynError(QStringLiteral("Plik \"%1\" nie ma elementu głównego \"%2\"").arg(FileName, FRootName));
    bool changed = false;
    // Missing elements are created on the target along the way. A matching value is skipped so an
    // unchanged file is not rewritten.
    for (const auto& [key, change] : FChanges) {
        QDomElement element = WalkFrom(Target, root, change.Parts.mid(0, change.Parts.size() - 1), true);
        const QString& attribute = change.Parts.last();
        // hasAttribute is checked because a missing attribute also reads as "": an empty Value
        // must still create the attribute.
        if (element.hasAttribute(attribute) && element.attribute(attribute) == change.Value)
            continue;
        element.setAttribute(attribute, change.Value);
        changed = true;
    }
    return changed;
}

void TXMLConfig::Save()
{
    if (!FModified)
        return;
    // The lock covers the whole read, merge and write, so two saves cannot interleave. It is
    // released at scope end, including on throw.
    const TFileLock lock(LockFileName(), FFileName, FLockWait);

    // a file that cannot be read as a whole settings document is never replaced by a part of one
    std::optional<QByteArray> old;
    QDomDocument current;
    try {
        if (QFileInfo::exists(FFileName)) {
            old = ReadFile(FFileName);
            current = ParseText(*old, FFileName);
        } else {
            current = EmptyDocument(FRootName);
        }
        if (FindChild(current, FRootName).isNull())
            throw ESynError(QStringLiteral("Plik \"%1\" nie ma elementu głównego \"%2\"").arg(FFileName, FRootName));
    } catch (const ESynError& e) {
        // Any read or parse failure is wrapped in one message. The file is untouched, and FChanges
        // and FModified stay as they were.
        throw ESynError(QStringLiteral("Nie zapisano ustawień: plik \"%1\" jest uszkodzony lub nieczytelny i pozostał "
                                       "bez zmian. %2")
                            .arg(FFileName, e.message()));
    }

    // When the file already holds every change, nothing is written, but Doc is still refreshed
    // below.
    if (ApplyChanges(current, FFileName)) {
        // A backup is made only when a file existed. A failed backup is logged through
        // db::TraceError and the save goes on.
        if (FBackup && old) {
            try {
                WriteFileAtomically(FFileName + QStringLiteral(".bak"), *old);
            } catch (const ESynError&) {
                // the settings are written all the same, without a backup
                db::TraceError("TXMLConfig::Save");
            }
        }
        WriteDocument(current, FFileName);
    }
    // Doc adopts the merged file, so later reads also see the keys other programs wrote.
    Doc = current;
    FChanges.clear();
    FModified = false;
}

void TXMLConfig::SaveAs(const QString& FileName)
{
    {
        // The lock is on the new name's own lock file and is scoped to end before the state
        // changes. The whole in-memory document is written, not merged with that file.
        const TFileLock lock(FileName + QStringLiteral(".lock"), FileName, FLockWait);
        WriteDocument(Doc, FileName);
    }
    // State changes only after a successful write, since WriteDocument throws on failure.
    FFileName = FileName;
    FChanges.clear();
    FModified = false;
}
