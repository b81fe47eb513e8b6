// Prepares the local default installation: settings.xml pointing at a user database on this
// machine's server, the database itself, and the system's tables in it. A settings.xml written
// anew also gets sample databases beside the user database, and the directions' connections
// pointed at them, so that a first run has something to synchronise.
#include "common/GUI_TABLES.h"
#include "common/SettingsXml.h"
#include "db/Firebird.h"
#include "db/Metadata.h"
#include "db/Script.h"
#include "db/Trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

namespace {

void say(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ESynError(QStringLiteral("cannot read ") + path);
    return QString::fromUtf8(f.readAll());
}

struct TSampleDatabase {
    QString file;
    QStringList ddl; // scripts below the checkout
    QString rows;    // sample rows below the checkout; empty for none
};

// The ERP database serves both ERP directions; B2B.FDB receives the documents and is the source
// of the B2B-2-B2B copy into B2B_DEST.FDB.
const QList<TSampleDatabase>& SampleDatabases()
{
    static const QStringList b2b = {QStringLiteral("tests/fixtures/b2b.sql"),
                                    QStringLiteral("tests/fixtures/b2b_tables.sql")};
    static const QList<TSampleDatabase> list = {
        {QStringLiteral("ERP.FDB"),
         {QStringLiteral("tests/fixtures/erp.sql"), QStringLiteral("tests/fixtures/erp_products.sql")},
         QStringLiteral("scripts/sample/erp_documents.sql")},
        {QStringLiteral("B2B.FDB"), b2b, QStringLiteral("scripts/sample/b2b_products.sql")},
        {QStringLiteral("B2B_DEST.FDB"), b2b, QString()},
    };
    return list;
}

void MakeSampleDatabase(const TSampleDatabase& sample, const QString& dataFolder, const QString& checkout,
                        const QString& user, const QString& password)
{
    const QString path = dataFolder + QLatin1Char('/') + sample.file;
    const QString database = QStringLiteral("localhost:") + path;
    if (QFileInfo::exists(path)) {
        say(QStringLiteral("sample database kept as it is: %1").arg(database));
        return;
    }
    db::Attachment att;
    att.create(database, user, password, QStringLiteral("WIN1250"));
    try {
        for (const QString& script : sample.ddl)
            db::runScript(att, readText(checkout + QLatin1Char('/') + script));
        int rows = 0;
        if (!sample.rows.isEmpty()) {
            db::Transaction tr(att);
            for (const QString& stmt : db::splitScript(readText(checkout + QLatin1Char('/') + sample.rows))) {
                att.executeImmediate(tr, stmt);
                ++rows;
            }
            tr.commit();
        }
        att.detach();
        say(QStringLiteral("sample database created: %1 (%2 sample rows)").arg(database).arg(rows));
    } catch (...) {
        // a half-made database would be taken as made by the next run
        try {
            att.dropDatabase();
        } catch (const std::exception&) {
            db::TraceError("MakeSampleDatabase");
        }
        throw;
    }
}

// The connections of every direction, on the sample databases of dataFolder.
void PointAtSamples(TSettings& s, const QString& dataFolder, const QString& settingsFolder)
{
    const QString user = s.AdminUser();
    const QString password = s.AdminPassword();
    const QString erp = dataFolder + QStringLiteral("/ERP.FDB");
    const QString b2b = dataFolder + QStringLiteral("/B2B.FDB");
    const QString dest = dataFolder + QStringLiteral("/B2B_DEST.FDB");
    const QList<QPair<TSynOption, QString>> options = {
        {SynOption::B2B2ErpErp.Host, QStringLiteral("localhost:")},
        {SynOption::B2B2ErpErp.Database, erp},
        {SynOption::B2B2ErpErp.User, user},
        {SynOption::B2B2ErpErp.Password, password},
        {SynOption::XmlFiles, settingsFolder + QStringLiteral("/b2b-xml")},
        // the unit and VAT mapping works on the database the import reads its maps from
        {SynOption::DbFile, QStringLiteral("localhost:") + erp},
        {SynOption::DbUser, user},
        {SynOption::DbPassword, password},
        {SynOption::Languages, QStringLiteral("8 38 ")},
        {SynOption::SyncKm, QStringLiteral("1")},
        {SynOption::SyncPhoto, QStringLiteral("1")},
        {SynOption::B2BWww, QStringLiteral("1")},
        {SynOption::Erp2B2BErp.Host, QStringLiteral("localhost:")},
        {SynOption::Erp2B2BErp.Database, erp},
        {SynOption::Erp2B2BErp.User, user},
        {SynOption::Erp2B2BErp.Password, password},
        {SynOption::Erp2B2BB2B.Host, QStringLiteral("localhost:")},
        {SynOption::Erp2B2BB2B.Database, b2b},
        {SynOption::Erp2B2BB2B.User, user},
        {SynOption::Erp2B2BB2B.Password, password},
        // the sample documents are of the last days; a month keeps them in reach for a while
        {SynOption::PdfDay, QStringLiteral("30")},
        {SynOption::B2B2B2BSrc.Host, QStringLiteral("localhost:")},
        {SynOption::B2B2B2BSrc.Database, b2b},
        {SynOption::B2B2B2BSrc.User, user},
        {SynOption::B2B2B2BSrc.Password, password},
        {SynOption::B2B2B2BDest.Host, QStringLiteral("localhost:")},
        {SynOption::B2B2B2BDest.Database, dest},
        {SynOption::B2B2B2BDest.User, user},
        {SynOption::B2B2B2BDest.Password, password},
        {SynOption::BbKm, QStringLiteral("1")},
        {SynOption::BbSm, QStringLiteral("1")},
        {SynOption::BbCeny, QStringLiteral("1")},
        {SynOption::BbFoto, QStringLiteral("1")},
    };
    for (const auto& [key, value] : options)
        s.SaveSynServiceSettings(key, value);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: %s SETTINGS_XML DATA_FOLDER CHECKOUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString settingsFile = QFileInfo(args[1]).absoluteFilePath();
    const QString dataFolder = QDir(args[2]).absolutePath();
    const QString checkout = QDir(args[3]).absolutePath();
    try {
        const bool existed = QFileInfo::exists(settingsFile);
        SetAppSettingsFile(settingsFile);
        TSettings& s = AppSettings();
        if (!existed) {
            // the databases first: a failure leaves no settings.xml, and the next run tries again
            for (const TSampleDatabase& sample : SampleDatabases())
                MakeSampleDatabase(sample, dataFolder, checkout, s.AdminUser(), s.AdminPassword());
            s.SetServerType(stLinux);
            s.SetHostName(QStringLiteral("localhost"));
            s.SetPathToUsers(dataFolder);
            PointAtSamples(s, dataFolder, QFileInfo(settingsFile).absolutePath());
            s.Save();
            SetAppSettingsFile(settingsFile);
            say(QStringLiteral("settings.xml written: %1").arg(settingsFile));
        } else {
            say(QStringLiteral("settings.xml kept as it is: %1").arg(settingsFile));
        }
        TSettings& settings = AppSettings();
        const QString database = settings.FullPathToUsers();
        db::Attachment att;
        const QString localFile = settings.PathToUsers() + QStringLiteral("/USERS.GDB");
        if (settings.HostName() == QLatin1String("localhost") && !QFileInfo::exists(localFile)) {
            att.create(database, settings.AdminUser(), settings.AdminPassword(), QStringLiteral("WIN1250"));
            say(QStringLiteral("user database created: %1").arg(database));
        } else {
            att.connect(database, settings.AdminUser(), settings.AdminPassword());
            say(QStringLiteral("user database found: %1").arg(database));
        }
        UpdateUsersDatabase(att);
        db::Transaction tr(att, true);
        QStringList missing;
        for (const TTableDef& t : SystemTableCatalogue())
            if (!db::IsTableExists(tr, t.name))
                missing << t.name;
        if (!missing.isEmpty()) {
            say(QStringLiteral("tables that could not be created: %1").arg(missing.join(QStringLiteral(", "))));
            return 1;
        }
        say(QStringLiteral("system tables ready (%1)").arg(SystemTableCatalogue().size()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
