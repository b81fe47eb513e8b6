// Databases for tests: made through the embedded engine from DDL under tests/fixtures/, each
// fixture built once per test process and copied for every test that asks for it.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace testsupport {

// A folder below the build's scratch area, removed with the object.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Full path of a file under tests/fixtures.
QString fixturePath(const QString& name);

// A fresh database file at `path`, made from the DDL fixture (empty name: no DDL; several names
// separated by ',' run in that order) with the given default character set. Returns `path`.
QString makeDatabase(const QString& path, const QString& fixture = QString(),
                     const QString& defaultCharset = QStringLiteral("WIN1250"));

// A user database with the system's tables, made once per process and copied.
QString makeUsersDatabase(const QString& path);

// Runs one statement on a database (a path or "host:path") in a transaction of its own, committed;
// the rows it returned, if any.
QList<QVariantList> runSql(const QString& database, const QString& sql, const QVariantMap& params = {});

// The login that tests use: the settings' defaults.
QString adminUser();
QString adminPassword();

// For tests that go through the server on 127.0.0.1: a folder the server's user can write.
class ServerDir {
public:
    ServerDir();
    ~ServerDir();
    QString path() const { return m_path; }
    QString connectionString(const QString& file) const
    {
        return QStringLiteral("localhost:") + m_path + QLatin1Char('/') + file;
    }

private:
    QString m_path;
};

} // namespace testsupport

// Readable QString values in test failures.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
