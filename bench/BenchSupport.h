// What the benchmarks share: where their databases live and how they are reached, the server's
// own copy of the same rows as a yardstick, and the peak memory.
#pragma once

#include "db/Firebird.h"
#include "db/Script.h"
#include "support/TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bench {

// By default every database goes through the server on 127.0.0.1, as installations run;
// "--embedded" opens them in this process instead. What is left of the arguments stays in order.
struct Options {
    bool embedded = false;
    QStringList rest;
};

inline Options parseOptions(int argc, char* argv[])
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--embedded") == 0)
            o.embedded = true;
        else
            o.rest << QString::fromLocal8Bit(argv[i]);
    }
    return o;
}

// The embedded engine of this process (it makes the databases from the fixtures, and runs them
// all with --embedded) keeps its lock files apart from the server's, as in the tests.
inline void keepEngineLocksApart()
{
    const QByteArray scratch = SYN_TEST_SCRATCH;
    for (const char* var : {"FIREBIRD_LOCK", "FIREBIRD_TMP"}) {
        if (!qEnvironmentVariableIsEmpty(var))
            continue;
        const QByteArray dir = scratch + '/' + QByteArray(var).toLower().replace("firebird_", "fb-");
        QDir().mkpath(QString::fromUtf8(dir));
        qputenv(var, dir);
    }
}

// The benchmark's database files, in a folder the server's user can open.
class Databases {
public:
    explicit Databases(bool embedded) : m_embedded(embedded) {}

    QString path(const QString& file) const { return m_dir.path() + QLatin1Char('/') + file; }
    // the host part of a connection string, as a program's settings name it
    QString host() const { return m_embedded ? QString() : QStringLiteral("localhost:"); }
    QString connection(const QString& file) const { return host() + path(file); }
    // a fresh database from the fixtures (see testsupport::makeDatabase); its connection string
    QString make(const QString& file, const QString& fixture) const
    {
        testsupport::makeDatabase(path(file), fixture);
        // the server runs as its own user
        QFile::setPermissions(path(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                              QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteOther);
        return connection(file);
    }
    void remove(const QString& file) const { QFile::remove(path(file)); }
    bool embedded() const { return m_embedded; }
    const char* mode() const { return m_embedded ? "embedded" : "through the server (localhost:)"; }

private:
    bool m_embedded;
    testsupport::ServerDir m_dir;
};

inline double seconds(const QElapsedTimer& t)
{
    return std::chrono::duration<double>(std::chrono::nanoseconds(t.nsecsElapsed())).count();
}

inline QString sqlText(const QString& s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// The server's own copy of `tables` from the database `source` (a connection string as this
// process names it) into the same, empty tables of `target`, in one transaction: per table an
// EXECUTE BLOCK that reads the source through an external connection, as a client reads, and
// inserts each row. With inlineText the external select reads each text blob up to 8,000 bytes
// as VARCHAR in the row (a longer one as a blob beside it), as the program reads its sources.
// Returns the seconds it took.
inline double serverCopy(const QString& source, const QString& target, const QStringList& tables,
                         bool inlineText = false)
{
    constexpr int n = 8000;
    db::Attachment att;
    att.connect(target, testsupport::adminUser(), testsupport::adminPassword());
    db::Transaction tr(att);
    QStringList blocks;
    for (const QString& table : tables) {
        QList<db::FieldInfo> fields;
        {
            db::Query meta(tr, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0"));
            meta.execute();
            for (int i = 0; i < meta.fieldCount(); ++i)
                fields << meta.field(i);
        }
        QString declare;
        QStringList columns, selected, into, values;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QString c = fields[i].name;
            columns << c;
            declare += QStringLiteral("DECLARE V%1 TYPE OF COLUMN %2.%3;\n").arg(i).arg(table, c);
            if (inlineText && fields[i].kind == db::FieldInfo::Kind::TextBlob) {
                declare += QStringLiteral("DECLARE S%1 VARCHAR(%2) CHARACTER SET WIN1250;\n").arg(i).arg(n);
                selected << QStringLiteral("IIF(OCTET_LENGTH(%1) <= %2, CAST(%1 AS VARCHAR(%2) CHARACTER SET WIN1250), "
                                           "NULL), IIF(OCTET_LENGTH(%1) > %2, %1, NULL)")
                                .arg(c)
                                .arg(n);
                into << QStringLiteral(":S%1, :V%1").arg(i);
                values << QStringLiteral("COALESCE(:S%1, :V%1)").arg(i);
            } else {
                selected << c;
                into << QStringLiteral(":V%1").arg(i);
                values << QStringLiteral(":V%1").arg(i);
            }
        }
        blocks << QStringLiteral("EXECUTE BLOCK AS\n%1BEGIN\n"
                                 "  FOR EXECUTE STATEMENT %2 ON EXTERNAL %3 AS USER %4 PASSWORD %5 INTO %6 DO\n"
                                 "    INSERT INTO %7 (%8) VALUES (%9);\nEND")
                      .arg(declare,
                           sqlText(QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) +
                                   QStringLiteral(" FROM ") + table),
                           sqlText(source), sqlText(testsupport::adminUser()), sqlText(testsupport::adminPassword()),
                           into.join(QStringLiteral(", ")), table, columns.join(QStringLiteral(", ")),
                           values.join(QStringLiteral(", ")));
    }
    QElapsedTimer t;
    t.start();
    for (const QString& block : blocks)
        att.executeImmediate(tr, block);
    tr.commit();
    const double s = seconds(t);
    att.detach();
    return s;
}

// The floor: the same rows copied inside one database. `database` gets a twin of each table
// (made from the fixture's CREATE TABLE, named with the prefix "S_", with a row number N_ beside
// the columns), filled from `source` by the server's copy; then the twins are copied into the empty
// tables with INSERT ... SELECT and timed. With commitEvery 0 that is one statement per table in one
// transaction; otherwise one statement and one commit per commitEvery rows of a table, as a copy
// that commits every so many rows must write its pages. Returns its seconds.
inline double inDatabaseFloor(const QString& source, const QString& database, const QString& fixture,
                              const QStringList& tables, int commitEvery = 0)
{
    QFile f(testsupport::fixturePath(fixture));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the fixture " + fixture.toStdString());
    QString twins;
    for (const QString& statement : db::splitScript(QString::fromUtf8(f.readAll())))
        for (const QString& table : tables) {
            const QString head = QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (");
            if (statement.startsWith(head))
                twins += QStringLiteral("CREATE TABLE S_") + table + QStringLiteral(" (N_ INTEGER NOT NULL, ") +
                         statement.mid(head.size()) +
                         QStringLiteral(";\nCREATE INDEX S_%1_N ON S_%1 (N_);\n").arg(table);
        }
    {
        db::Attachment att;
        att.connect(database, testsupport::adminUser(), testsupport::adminPassword());
        db::runScript(att, twins);
    }
    // the twins filled as the plain copy fills a table: read the source's tables under their names
    QHash<QString, QString> lists; // the columns of each table
    {
        db::Attachment att;
        att.connect(database, testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att);
        for (const QString& table : tables) {
            QStringList columns;
            {
                db::Query meta(tr, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0"));
                meta.execute();
                for (int i = 0; i < meta.fieldCount(); ++i)
                    columns << meta.field(i).name;
            }
            QString declare = QStringLiteral("DECLARE N INTEGER = 0;\n");
            QStringList vars;
            for (qsizetype i = 0; i < columns.size(); ++i) {
                vars << QStringLiteral(":V%1").arg(i);
                declare += QStringLiteral("DECLARE V%1 TYPE OF COLUMN %2.%3;\n").arg(i).arg(table, columns[i]);
            }
            const QString list = columns.join(QStringLiteral(", "));
            lists.insert(table, list);
            att.executeImmediate(
                tr,
                QStringLiteral("EXECUTE BLOCK AS\n%1BEGIN\n"
                               "  FOR EXECUTE STATEMENT %2 ON EXTERNAL %3 AS USER %4 PASSWORD %5 INTO %6 DO\n"
                               "  BEGIN\n    N = N + 1;\n    INSERT INTO S_%7 (N_, %8) VALUES (:N, %6);\n  END\nEND")
                    .arg(declare, sqlText(QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ") + table),
                         sqlText(source), sqlText(testsupport::adminUser()), sqlText(testsupport::adminPassword()),
                         vars.join(QStringLiteral(", ")), table, list));
        }
        tr.commit();
    }
    db::Attachment att;
    att.connect(database, testsupport::adminUser(), testsupport::adminPassword());
    db::Transaction tr(att);
    QHash<QString, int> counts;
    for (const QString& table : tables) {
        db::Query q(tr, QStringLiteral("SELECT COUNT(*) FROM S_") + table);
        q.execute();
        q.next();
        counts.insert(table, q.value(0).toInt());
    }
    tr.commit();
    QElapsedTimer t;
    t.start();
    for (const QString& table : tables) {
        const QString copy = QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM S_%1").arg(table, lists.value(table));
        if (commitEvery <= 0) {
            att.executeImmediate(tr, copy);
            continue;
        }
        for (int first = 1; first <= counts.value(table); first += commitEvery) {
            {
                db::Query q(tr, copy + QStringLiteral(" WHERE N_ BETWEEN :FIRST AND :LAST"));
                q.setParam(QStringLiteral("FIRST"), first);
                q.setParam(QStringLiteral("LAST"), first + commitEvery - 1);
                q.execute();
            }
            tr.commit();
        }
    }
    tr.commit();
    const double s = seconds(t);
    att.detach();
    return s;
}

// The process's peak resident memory (VmHWM), bytes; -1 where the kernel does not tell.
inline qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024; // given in KiB
    return -1;
}

// the same in MiB
inline double peakMiB()
{
    const qint64 bytes = peakResident();
    return bytes < 0 ? -1 : double(bytes) / (1024.0 * 1024.0);
}

// Sets the peak (VmHWM) back to the present resident size, so that the next peak is that of one
// step alone; false where the kernel does not allow it.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

inline void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// settings.xml of an import from the fake B2B service into the ERP database erp
inline void writeImportSettings(const QString& folder, const QString& host, const QString& erpHost, const QString& erp,
                                const QString& xml)
{
    const QMap<QString, QString> options = {{"B2B2ERP_B2B_HOST", host},
                                            {"B2B2ERP_HOST_ERP", erpHost},
                                            {"B2B2ERP_B2B_USER", "b2b"},
                                            {"B2B2ERP_B2B_PASS", "secret"},
                                            {"B2B2ERP_XML_FILES", xml},
                                            {"LANGUAGES", "8 38 "},
                                            {"SYNC_KM", "1"},
                                            {"SYNC_PHOTO", "1"},
                                            {"B2B_WWW", "1"},
                                            {"B2B2ERP_ERP_DB", erp},
                                            {"B2B2ERP_ERP_USER", testsupport::adminUser()},
                                            {"B2B2ERP_ERP_PASS", testsupport::adminPassword()}};
    QString rest;
    for (auto it = options.begin(); it != options.end(); ++it)
        rest += QStringLiteral(" %1=\"%2\"").arg(it.key(), it.value().toHtmlEscaped());
    writeFile(folder + "/settings.xml",
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG><Tarnivex>"
                             "<SYN_SERVICE LOG_FOLDER=\"%1\"><REST%2/></SYN_SERVICE></Tarnivex></CONFIG>\n")
                  .arg(folder, rest)
                  .toUtf8());
}

} // namespace bench
