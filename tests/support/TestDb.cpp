#include "support/TestDb.h"

#include "common/GUI_TABLES.h"
#include "db/Firebird.h"
#include "db/Script.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

QString scratch()
{
    const QString dir = QStringLiteral(SYN_TEST_SCRATCH);
    QDir().mkpath(dir);
    return dir;
}

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read fixture " + path.toStdString());
    return QString::fromUtf8(f.readAll());
}

} // namespace

TempDir::TempDir() : m_dir(scratch() + QStringLiteral("/t-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
}

QString fixturePath(const QString& name)
{
    return QStringLiteral(SYN_FIXTURES_DIR) + QLatin1Char('/') + name;
}

QString adminUser()
{
    return QStringLiteral("SYSDBA");
}

QString adminPassword()
{
    return QStringLiteral("quillbank");
}

namespace {

QString copyTemplate(const QString& tpl, const QString& path)
{
    QFile::remove(path);
    if (!QFile::copy(tpl, path))
        throw std::runtime_error("cannot copy the template database to " + path.toStdString());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    return path;
}

TempDir& templateDir()
{
    static TempDir templates;
    return templates;
}

} // namespace

QString makeUsersDatabase(const QString& path)
{
    static QString tpl;
    if (tpl.isEmpty()) {
        const QString file = templateDir().file(QStringLiteral("users-template.fdb"));
        db::Attachment att;
        att.create(file, adminUser(), adminPassword(), QStringLiteral("WIN1250"));
        UpdateUsersDatabase(att);
        att.detach();
        tpl = file;
    }
    return copyTemplate(tpl, path);
}

QString makeDatabase(const QString& path, const QString& fixture, const QString& defaultCharset)
{
    // one template per fixture and process; later calls copy it
    TempDir& templates = templateDir();
    static QHash<QString, QString> made;
    const QString key = fixture + QLatin1Char('|') + defaultCharset;
    auto it = made.constFind(key);
    if (it == made.constEnd()) {
        const QString tpl = templates.file(QStringLiteral("tpl-%1.fdb").arg(made.size()));
        db::Attachment att;
        att.create(tpl, adminUser(), adminPassword(), defaultCharset);
        // "a.sql,b.sql": each script in turn
        for (const QString& name : fixture.split(QLatin1Char(','), Qt::SkipEmptyParts))
            db::runScript(att, readText(fixturePath(name.trimmed())));
        att.detach();
        it = made.insert(key, tpl);
    }
    return copyTemplate(*it, path);
}

ServerDir::ServerDir()
{
    QByteArray tmpl = QByteArrayLiteral("/tmp/syn-test-XXXXXX");
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make a folder for the server");
    m_path = QString::fromLocal8Bit(tmpl);
    // the server runs as its own user
    ::chmod(tmpl.constData(), 0777);
}

ServerDir::~ServerDir()
{
    QDir(m_path).removeRecursively();
}

} // namespace testsupport
