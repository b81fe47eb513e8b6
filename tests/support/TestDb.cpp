/*
 * Builds test databases by running fixture scripts through the embedded engine into template files
 * in the scratch folder, then copies a template to each path a test asks for. sharedTemplate names
 * each template by a hash of its recipe, so an unchanged recipe reuses the stored file while any
 * change to it yields a new one. makeDatabase and makeUsersDatabase also remember template paths
 * in statics, so later calls in a process skip hashing. runSql opens its own attachment and
 * transaction for each statement.
 */
#include "support/TestDb.h"

#include "common/GUI_TABLES.h"
#include "db/Firebird.h"
#include "db/Script.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

QString scratch()
{
    // mkpath also succeeds when the folder already exists, so every call can make sure of it.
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

// QTemporaryDir fills in the XXXXXX, and the folder goes when the object does.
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
    // QFile::copy does not overwrite an existing file, so a leftover at path is removed first.
    QFile::remove(path);
    if (!QFile::copy(tpl, path))
        throw std::runtime_error("cannot copy the template database to " + path.toStdString());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    return path;
}

// Templates live in the build's scratch folder, named by a hash of what made them, so that the
// many test processes of one run (and later runs) build each one once.
QString sharedTemplate(const QString& name, const QByteArray& recipe, const std::function<void(const QString&)>& make)
{
    const QString dir = scratch() + QStringLiteral("/templates");
    QDir().mkpath(dir);
    // The first 16 hex digits of the SHA-1 of the recipe, giving e.g. templates/db-<16 hex
    // digits>.fdb.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(recipe, QCryptographicHash::Sha1).toHex().left(16));
    const QString file = dir + QStringLiteral("/%1-%2.fdb").arg(name, hash);
    if (QFileInfo::exists(file))
        return file;
    // made under a name of this process, then renamed: a reader never sees half a database
    const QString part = file + QStringLiteral(".%1.part").arg(::getpid());
    QFile::remove(part);
    make(part);
    // The rename fails when another process stored the same template first; its file is then used,
    // and only a missing file is an error.
    if (!QFile::rename(part, file)) {
        QFile::remove(part);
        if (!QFileInfo::exists(file))
            throw std::runtime_error("cannot store the template " + file.toStdString());
    }
    return file;
}

} // namespace

QString makeUsersDatabase(const QString& path)
{
    // Stays empty if building throws, so a later call tries again.
    static QString tpl;
    if (tpl.isEmpty()) {
        // The recipe holds every system table's DDL, triggers, indexes and generator, so a change
        // to any of them makes a new template.
        QByteArray recipe = HarmonogramCzasZmianyText;
        for (const TTableDef& t : SystemTableCatalogue())
            recipe += (t.TableText() + t.TriggerText() + t.IndexText() + t.GeneratorName()).toUtf8();
        tpl = sharedTemplate(QStringLiteral("users"), recipe, [](const QString& file) {
            db::Attachment att;
            att.create(file, adminUser(), adminPassword(), QStringLiteral("WIN1250"));
            UpdateUsersDatabase(att);
            att.detach();
        });
    }
    return copyTemplate(tpl, path);
}

QString makeDatabase(const QString& path, const QString& fixture, const QString& defaultCharset)
{
    static QHash<QString, QString> made;
    // E.g. "a.sql,b.sql|WIN1250": the same scripts in another order or with another charset get
    // their own entry.
    const QString key = fixture + QLatin1Char('|') + defaultCharset;
    auto it = made.constFind(key);
    if (it == made.constEnd()) {
        // "a.sql,b.sql": each script in turn
        const QStringList names = fixture.split(QLatin1Char(','), Qt::SkipEmptyParts);
        QStringList scripts;
        for (const QString& name : names)
            scripts << readText(fixturePath(name.trimmed()));
        const QByteArray recipe =
            (defaultCharset + QLatin1Char('\n') + scripts.join(QStringLiteral("\n--\n"))).toUtf8();
        const QString tpl = sharedTemplate(QStringLiteral("db"), recipe, [&](const QString& file) {
            db::Attachment att;
            att.create(file, adminUser(), adminPassword(), defaultCharset);
            for (const QString& script : scripts)
                db::runScript(att, script);
            att.detach();
        });
        it = made.insert(key, tpl);
    }
    return copyTemplate(*it, path);
}

QList<QVariantList> runSql(const QString& database, const QString& sql, const QVariantMap& params)
{
    db::Attachment att;
    att.connect(database, adminUser(), adminPassword());
    db::Transaction tr(att);
    QList<QVariantList> out;
    {
        db::Query q(tr, sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.setParam(it.key(), it.value());
        q.execute();
        // fieldCount() is 0 for statements that return no columns, so next() is never called on
        // them.
        while (q.fieldCount() > 0 && q.next()) {
            QVariantList r;
            for (int i = 0; i < q.fieldCount(); ++i)
                r << q.value(i);
            out << r;
        }
    }
    tr.commit();
    return out;
}

ServerDir::ServerDir()
{
    // mkdtemp rewrites XXXXXX in place, so the buffer must be writable.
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
