// Two B2B databases, the source and target roles open on them, and helpers to fill and read them.
#pragma once

#include "engine/EngineFixture.h"

#include "engine/b2b2b2b/B2B2B2BSync.h"
#include "engine/copy/DbSynTools.h"

#include <QVariant>

class B2B2B2BFixture : public EngineFixture {
protected:
    QString sourcePath;
    QString targetPath;
    int databases = 0;

    void SetUp() override
    {
        EngineFixture::SetUp();
        newDatabases();
        DbSynTools::SetReconnectFunction(
            [this](TDatabaseRole& r) { open(r, &r == &SrcDatabase() ? sourcePath : targetPath); });
    }

    void TearDown() override
    {
        DbSynTools::SetReconnectFunction({});
        EngineFixture::TearDown();
    }

    // a fresh pair of databases, the roles moved to them
    void newDatabases()
    {
        ++databases;
        sourcePath = testsupport::makeDatabase(dir.file(QStringLiteral("source%1.fdb").arg(databases)),
                                               QStringLiteral("b2b.sql,b2b_tables.sql"));
        targetPath = testsupport::makeDatabase(dir.file(QStringLiteral("target%1.fdb").arg(databases)),
                                               QStringLiteral("b2b.sql,b2b_tables.sql"));
        open(SrcDatabase(), sourcePath);
        open(DestDatabase(), targetPath);
    }

    static void open(TDatabaseRole& role, const QString& path)
    {
        role.Close();
        role.Renew();
        role.Database().connect(path, testsupport::adminUser(), testsupport::adminPassword());
    }

    // the five switches of the run; a key missing from the map is written empty
    static void setOptions(const QMap<QString, QString>& on)
    {
        for (const char* key : {"BB_KM", "BB_SM", "BB_CENY", "BB_FOTO", "BB_GRUPY", "BB_FULL"})
            SaveSynServiceSettings(QString::fromLatin1(key), on.value(QString::fromLatin1(key)));
    }

    // statements on a connection of their own, committed together (DDL at once); each statement
    // may carry positional values for its :P1, :P2, ... parameters
    struct Statement {
        QString sql;
        QVariantList values = {};
    };
    static void exec(const QString& path, const QList<Statement>& statements)
    {
        db::Attachment att;
        att.connect(path, testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att);
        for (const Statement& s : statements) {
            const QString verb = s.sql.section(QLatin1Char(' '), 0, 0).toUpper();
            if (verb != QLatin1String("INSERT") && verb != QLatin1String("UPDATE") && verb != QLatin1String("DELETE")) {
                att.executeImmediate(tr, s.sql);
                tr.commit();
                continue;
            }
            db::Query q(tr, s.sql);
            for (int i = 0; i < s.values.size(); ++i)
                q.setParam(QStringLiteral("P%1").arg(i + 1), s.values[i]);
            q.execute();
        }
        tr.commit();
    }

    // the rows of a select as "a|b|c" texts, read on a connection of its own (committed work only)
    static QStringList rows(const QString& path, const QString& sql)
    {
        db::Attachment att;
        att.connect(path, testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att, true);
        QStringList out;
        {
            db::Query q(tr, sql);
            q.execute();
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.fieldCount(); ++i)
                    cells << text(q.value(i));
                out << cells.join(QLatin1Char('|'));
            }
        }
        tr.commit();
        return out;
    }

    static QString text(const QVariant& v)
    {
        if (v.isNull())
            return QStringLiteral("<null>");
        if (v.typeId() == qMetaTypeId<db::Decimal>())
            return v.value<db::Decimal>().toString();
        if (v.typeId() == QMetaType::QByteArray)
            return QString::fromLatin1(v.toByteArray());
        return v.toString();
    }

    // the day log without the line ends' ";"
    QStringList log() const
    {
        QStringList lines = logLines();
        for (QString& l : lines)
            if (l.endsWith(QLatin1Char(';')))
                l.chop(1);
        return lines;
    }

    QStringList logStartingWith(const QStringList& prefixes) const
    {
        QStringList out;
        for (const QString& l : log())
            for (const QString& p : prefixes)
                if (l.startsWith(p)) {
                    out << l;
                    break;
                }
        return out;
    }

    // kills every other connection to the database, as a server restart or a cut cable would
    static void dropConnections(const QString& path)
    {
        exec(path, {{QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION")}});
    }
};
