// run.sh's helper around one run of the local default:
//   rows SETTINGS_XML erp|b2b|dest      the target database of a direction and its rows per table
//   sample-erp SETTINGS_XML             succeeds when B2B-2-ERP imports into the sample ERP database
//                                       that the preparation made beside the user database
//   point-b2b SETTINGS_XML HOST USER PASSWORD
//                                       points B2B-2-ERP at a B2B service for the coming run
//   console-user SETTINGS_XML           a user database without UZYTKOWNICY gets the table and
//                                       one user of a random password; prints login and password
#include "common/PasswordDigest.h"
#include "common/SettingsXml.h"
#include "db/Firebird.h"
#include "db/Metadata.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace {

void say(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
}

struct TRoleKeys {
    const char* role;
    const char* host;
    const char* database;
    const char* user;
    const char* password;
};

// the keys the directions connect with: B2B-2-ERP's ERP, ERP-2-B2B's B2B, B2B-2-B2B's target
const TRoleKeys kRoles[] = {
    {"erp", "B2B2ERP_HOST_ERP", "B2B2ERP_ERP_DB", "B2B2ERP_ERP_USER", "B2B2ERP_ERP_PASS"},
    {"b2b", "ERP2B2B_B2B_HOST", "ERP2B2B_B2B_DB", "ERP2B2B_B2B_USER", "ERP2B2B_B2B_PASS"},
    {"dest", "B2B2B2B_DEST_HOST", "B2B2B2B_DEST_DB", "B2B2B2B_DEST_USER", "B2B2B2B_DEST_PASS"},
};

QString option(const char* key)
{
    return GetSynServiceSettings(QString::fromLatin1(key));
}

int Rows(const QString& role)
{
    for (const TRoleKeys& k : kRoles) {
        if (role != QLatin1String(k.role))
            continue;
        const QString database = option(k.host) + option(k.database);
        db::Attachment att;
        att.connect(database, option(k.user), option(k.password));
        db::Transaction tr(att, true);
        QStringList tables;
        {
            db::Query q(tr, QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS\n"
                                           "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL\n"
                                           "ORDER BY RDB$RELATION_NAME"));
            q.execute();
            while (q.next())
                tables << q.value(0).toString().trimmed();
        }
        say(database);
        for (const QString& t : tables) {
            db::Query q(tr, QStringLiteral("SELECT COUNT(*) FROM ") + db::quoteIdentifier(t));
            q.execute();
            q.next();
            say(t + QLatin1Char(' ') + q.value(0).toString());
        }
        return 0;
    }
    std::fprintf(stderr, "unknown role %s\n", role.toUtf8().constData());
    return 2;
}

int SampleErp()
{
    TSettings& s = AppSettings();
    const QString sample = QStringLiteral("localhost:") + s.PathToUsers() + QStringLiteral("/ERP.FDB");
    return option("B2B2ERP_HOST_ERP") + option("B2B2ERP_ERP_DB") == sample ? 0 : 1;
}

int PointB2B(const QString& host, const QString& user, const QString& password)
{
    TSettings& s = AppSettings();
    s.SaveSynServiceSettings(QStringLiteral("B2B2ERP_B2B_HOST"), host);
    s.SaveSynServiceSettings(QStringLiteral("B2B2ERP_B2B_USER"), user);
    s.SaveSynServiceSettings(QStringLiteral("B2B2ERP_B2B_PASS"), password);
    s.Save();
    return 0;
}

// The console's first user of the local default; an existing table is someone's users: left alone.
int ConsoleUser()
{
    TSettings& s = AppSettings();
    db::Attachment att;
    att.connect(s.FullPathToUsers(), s.AdminUser(), s.AdminPassword());
    db::Transaction tr(att);
    tr.start();
    if (db::IsTableExists(tr, QStringLiteral("UZYTKOWNICY"))) {
        tr.rollback();
        return 0;
    }
    att.executeImmediate(tr, QStringLiteral("CREATE TABLE UZYTKOWNICY (KLUCZ INTEGER NOT NULL PRIMARY KEY, "
                                            "IDENTYFIKATOR VARCHAR(10), PASS BLOB SUB_TYPE TEXT)"));
    tr.commit();

    // letters and digits that cannot be mistaken for each other when read off the screen
    const QString alphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 12; ++i)
        password += alphabet[QRandomGenerator::system()->bounded(static_cast<int>(alphabet.size()))];
    const QString login = QStringLiteral("admin");
    tr.start();
    db::Query q(tr, QStringLiteral("INSERT INTO UZYTKOWNICY (KLUCZ, IDENTYFIKATOR, PASS) VALUES (1, :LOGIN, :PASS)"));
    q.setParam(QStringLiteral("LOGIN"), login);
    q.setParam(QStringLiteral("PASS"), MD5EncryptString(password));
    q.execute();
    tr.commit();
    say(QStringLiteral("Console user created (shown only this once): login %1, password %2").arg(login, password));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString command = args.value(1);
    const bool known = (command == QLatin1String("rows") && args.size() == 4) ||
                       (command == QLatin1String("sample-erp") && args.size() == 3) ||
                       (command == QLatin1String("point-b2b") && args.size() == 6) ||
                       (command == QLatin1String("console-user") && args.size() == 3);
    if (!known) {
        std::fprintf(stderr,
                     "usage: %s rows SETTINGS_XML erp|b2b|dest\n"
                     "       %s sample-erp SETTINGS_XML\n"
                     "       %s point-b2b SETTINGS_XML HOST USER PASSWORD\n"
                     "       %s console-user SETTINGS_XML\n",
                     argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    const QString settingsFile = QFileInfo(args[2]).absoluteFilePath();
    if (!QFileInfo::exists(settingsFile)) {
        std::fprintf(stderr, "no settings file %s\n", settingsFile.toUtf8().constData());
        return 2;
    }
    try {
        SetAppSettingsFile(settingsFile);
        if (command == QLatin1String("rows"))
            return Rows(args[3]);
        if (command == QLatin1String("sample-erp"))
            return SampleErp();
        if (command == QLatin1String("console-user"))
            return ConsoleUser();
        return PointB2B(args[3], args[4], args[5]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
