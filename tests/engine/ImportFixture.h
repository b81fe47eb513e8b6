// An ERP database of the B2B-2-ERP direction (embedded engine), the fake B2B platform and the
// settings that join them, for the tests of the product import.
#pragma once

#include "common/SettingsXml.h"
#include "engine/EngineFixture.h"
#include "engine/b2b2erp/B2B2ErpImport.h"
#include "rest/RestConnection.h"
#include "support/FakeB2BServer.h"

#include <QDir>
#include <QDomDocument>

class ImportFixture : public EngineFixture {
protected:
    testsupport::TempDir erpDir;
    QString erpPath;
    QString platform = dir.file("platform");
    bool platformMade = QDir().mkpath(platform + QStringLiteral("/img"));
    testsupport::FakeB2BServer server{platform};
    QString xmlFolder = dir.file("xml");
    QString syncKm = QStringLiteral("1");
    QString syncPhoto = QStringLiteral("1");
    QString www = QStringLiteral("1");
    QString languages = QStringLiteral("8 38 ");
    QList<int> sleeps;

    QMap<QString, QString> options() const override
    {
        return {{"B2B2ERP_B2B_HOST", server.host()},
                {"B2B2ERP_B2B_USER", "b2b"},
                {"B2B2ERP_B2B_PASS", "secret"},
                {"B2B2ERP_XML_FILES", xmlFolder},
                {"LANGUAGES", languages},
                {"SYNC_KM", syncKm},
                {"SYNC_PHOTO", syncPhoto},
                {"B2B_WWW", www},
                {"B2B2ERP_ERP_DB", erpPath},
                {"B2B2ERP_ERP_USER", "SYSDBA"},
                {"B2B2ERP_ERP_PASS", "x"}};
    }

    void SetUp() override
    {
        if (erpPath.isEmpty())
            erpPath = testsupport::makeDatabase(erpDir.file("ERP.FDB"), QStringLiteral("erp.sql,erp_products.sql"));
        EngineFixture::SetUp();
        SetSleepFunction([this](int ms) { sleeps << ms; });
        ConnectB2B2ErpErpDatabase();
    }

    void TearDown() override
    {
        SetRestConnection(nullptr);
        EngineFixture::TearDown();
    }

    // the settings as they are now, the same ERP database
    void reset()
    {
        TearDown();
        SetUp();
    }

    // a connection for the import's own steps outside RunB2B2ErpImport
    void connectRest()
    {
        SetRestConnection(std::make_unique<TRestConnection>(ReadRestLogin(AppSettings())));
        ImportLogIn(*RestConnection());
    }

    QString picture(const QString& name, const QByteArray& bytes)
    {
        QFile f(platform + QStringLiteral("/img/") + name);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a picture");
        f.write(bytes);
        return server.url(QStringLiteral("img/") + name);
    }

    // one statement on a separate connection, committed; rows as maps of upper-case names
    QList<QVariantMap> erp(const QString& sql, const QVariantMap& params = {})
    {
        db::Attachment att;
        att.connect(erpPath, testsupport::adminUser(), testsupport::adminPassword());
        db::Transaction tr(att);
        db::Query q(tr, sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.setParam(it.key(), it.value());
        q.execute();
        QList<QVariantMap> rows;
        if (q.fieldCount() > 0) {
            while (q.next()) {
                QVariantMap row;
                for (int i = 0; i < q.fieldCount(); ++i)
                    row.insert(q.field(i).alias.isEmpty() ? q.field(i).name : q.field(i).alias, q.value(i));
                rows << row;
            }
        }
        q.close();
        tr.commit();
        return rows;
    }

    QVariant erpValue(const QString& sql, const QVariantMap& params = {})
    {
        const auto rows = erp(sql, params);
        return rows.isEmpty() ? QVariant() : rows.first().first();
    }

    // the product element of the fake platform's product, parsed as the import reads it
    QDomElement productElement(const testsupport::FakeProduct& p)
    {
        static QList<QDomDocument> keep; // elements live as long as their document
        QDomDocument doc;
        doc.setContent(testsupport::PartFileXml({p}, 1));
        keep << doc;
        return doc.documentElement().firstChildElement(QStringLiteral("products")).firstChildElement();
    }
};

inline QString DecimalText(const QVariant& v)
{
    return v.typeId() == qMetaTypeId<db::Decimal>() ? v.value<db::Decimal>().toString() : v.toString();
}
