/*
 * Keeps name/value pairs in a text file, with an in-memory variant for tests. parse turns the file
 * into entries and keeps lines that hold no value verbatim. Write rebuilds every line from those
 * entries and replaces the file through QSaveFile, so comments and unknown lines survive a write.
 * Names are matched case-insensitively, and the first match wins.
 */
#include "platform/RegistryKey.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace platform {

namespace {

struct Entry {
    QString line; // as read, for lines that are no value
    QString name; // empty for such lines
    QString value;
};

QList<Entry> parse(const QByteArray& data)
{
    QList<Entry> entries;
    QString text = QString::fromUtf8(data);
    // A leading byte-order mark is dropped so that it does not become part of the first name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // the text after the last line break is no line
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? QString() : line.left(eq).trimmed();
        // A line without '=' or with a blank name, such as "=x", is kept as text only.
        if (name.isEmpty())
            entries << Entry{line, QString(), QString()};
        else
            entries << Entry{line, name, line.mid(eq + 1).trimmed()};
    }
    return entries;
}

} // namespace

QString DefaultRegistryPath()
{
    const QString path = qEnvironmentVariable("DURAZOVA_REGISTRY");
    return path.isEmpty() ? QStringLiteral("/etc/tarnivex/durazova.reg") : path;
}

FileRegistryKey::FileRegistryKey(QString path) : m_path(std::move(path))
{
}

bool FileRegistryKey::Exists()
{
    QFile f(m_path);
    return QFileInfo(m_path).isFile() && f.open(QIODevice::ReadOnly);
}

std::optional<QString> FileRegistryKey::Read(const QString& name)
{
    QFile f(m_path);
    if (!QFileInfo(m_path).isFile() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const Entry& e : parse(f.readAll()))
        if (!e.name.isEmpty() && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.value;
    return std::nullopt;
}

bool FileRegistryKey::Write(const QString& name, const QString& value)
{
    // These characters would split or misread the line once it is parsed again.
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('=')) || name.contains(QLatin1Char('\n')) ||
        value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    QList<Entry> entries;
    QFile f(m_path);
    if (QFileInfo::exists(m_path)) {
        // An existing file that cannot be read refuses the write rather than being replaced with
        // only the new value.
        if (!f.open(QIODevice::ReadOnly))
            return false;
        entries = parse(f.readAll());
        f.close();
    }
    bool found = false;
    for (Entry& e : entries) {
        if (!e.name.isEmpty() && e.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            e.value = value;
            // The line is rebuilt, so any blanks around '=' in the old line are lost.
            e.line = e.name + QLatin1Char('=') + value;
            found = true;
            break;
        }
    }
    if (!found)
        entries << Entry{name.trimmed() + QLatin1Char('=') + value, name.trimmed(), value};
    QByteArray out;
    for (const Entry& e : entries)
        out += e.line.toUtf8() + '\n';
    QSaveFile s(m_path);
    if (!s.open(QIODevice::WriteOnly))
        return false;
    s.write(out);
    // The file is replaced only if commit succeeds, and its result is the result of Write.
    return s.commit();
}

std::optional<QString> FakeRegistryKey::Read(const QString& name)
{
    if (!exists)
        return std::nullopt;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return std::nullopt;
}

// Marks the key as existing, replaces the value of the first name matched in any case while
// keeping that name's spelling, and counts the write.
bool FakeRegistryKey::Write(const QString& name, const QString& value)
{
    if (refuseWrites)
        return false;
    exists = true;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            it.value() = value;
            ++writes;
            return true;
        }
    }
    values.insert(name, value);
    ++writes;
    return true;
}

} // namespace platform
