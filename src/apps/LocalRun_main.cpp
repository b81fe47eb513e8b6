// run.sh's helper around one run of the local default:
//   rows SETTINGS_XML erp|b2b|dest      the target database of a direction and its rows per table
//   sample-erp SETTINGS_XML             succeeds when B2B-2-ERP imports into the sample ERP database
//                                       that the preparation made beside the user database
//   point-b2b SETTINGS_XML HOST USER PASSWORD
//                                       points B2B-2-ERP at a B2B service for the coming run
//   console-user SETTINGS_XML LOGIN_FILE
//                                       a user database without UZYTKOWNICY gets the table and
//                                       one user of a random password; prints login and password
//                                       and writes them to LOGIN_FILE, readable by its owner only
//   console-images SETTINGS_XML CHECKOUT_FOLDER
//                                       a user database without the suite's picture store gets it
//                                       with pictures of the built-in menu buttons and the login
#include "common/OptionRecords.h"
#include "common/PasswordDigest.h"
#include "common/SettingsXml.h"
#include "db/Firebird.h"
#include "db/Metadata.h"
#include "db/Script.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void say(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
}

struct TRole {
    const char* role;
    TRoleKeys keys;
};

// the keys the directions connect with: B2B-2-ERP's ERP, ERP-2-B2B's B2B, B2B-2-B2B's target
const TRole kRoles[] = {
    {"erp", SynOption::B2B2ErpErp},
    {"b2b", SynOption::Erp2B2BB2B},
    {"dest", SynOption::B2B2B2BDest},
};

int Rows(const QString& role)
{
    for (const TRole& k : kRoles) {
        if (role != QLatin1String(k.role))
            continue;
        const TRoleConnection c = ReadRoleConnection(AppSettings(), k.keys);
        const QString database = c.DatabaseName();
        db::Attachment att;
        att.connect(database, c.User, c.Password);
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
    return ReadRoleConnection(s, SynOption::B2B2ErpErp).DatabaseName() == sample ? 0 : 1;
}

int PointB2B(const QString& host, const QString& user, const QString& password)
{
    TSettings& s = AppSettings();
    s.SaveSynServiceSettings(SynOption::B2BHost, host);
    s.SaveSynServiceSettings(SynOption::B2BUser, user);
    s.SaveSynServiceSettings(SynOption::B2BPass, password);
    s.Save();
    return 0;
}

// Owner-only from its creation on: never a moment in which others may read the password.
void WriteOwnerOnly(const QString& path, const QByteArray& text)
{
    const QByteArray name = QFile::encodeName(path);
    const auto fail = [&name](int error) {
        ::unlink(name.constData());
        throw ESynError(QStringLiteral("cannot write ") + QString::fromUtf8(name) + QStringLiteral(": ") +
                        QString::fromUtf8(std::strerror(error)));
    };
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(errno);
    // a file left by an earlier installation keeps its mode on O_CREAT
    int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    for (qsizetype at = 0; error == 0 && at < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + at, static_cast<size_t>(text.size() - at));
        if (n < 0)
            error = errno;
        else
            at += n;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        fail(error);
}

// The console's first user of the local default; an existing table is someone's users: left alone.
// The login file is written before the database changes: a user whose password got lost cannot
// come about.
int ConsoleUser(const QString& loginFile)
{
    TSettings& s = AppSettings();
    db::Attachment att;
    att.connect(s.FullPathToUsers(), s.AdminUser(), s.AdminPassword());
    db::Transaction tr(att);
    if (db::IsTableExists(tr, QStringLiteral("UZYTKOWNICY"))) {
        tr.rollback();
        return 0;
    }
    // letters and digits that cannot be mistaken for each other when read off the screen
    const QString alphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 12; ++i)
        password += alphabet[QRandomGenerator::system()->bounded(static_cast<int>(alphabet.size()))];
    const QString login = QStringLiteral("admin");
    WriteOwnerOnly(loginFile, QStringLiteral("Durazova.syn user of this installation\nlogin: %1\npassword: %2\n")
                                  .arg(login, password)
                                  .toUtf8());
    try {
        att.executeImmediate(tr, QStringLiteral("CREATE TABLE UZYTKOWNICY (KLUCZ INTEGER NOT NULL PRIMARY KEY, "
                                                "IDENTYFIKATOR VARCHAR(10), PASS BLOB SUB_TYPE TEXT)"));
        tr.commit();
        tr.start();
        db::Query q(tr,
                    QStringLiteral("INSERT INTO UZYTKOWNICY (KLUCZ, IDENTYFIKATOR, PASS) VALUES (1, :LOGIN, :PASS)"));
        q.setParam(QStringLiteral("LOGIN"), login);
        q.setParam(QStringLiteral("PASS"), MD5EncryptString(password));
        q.execute();
        tr.commit();
    } catch (...) {
        QFile::remove(loginFile);
        throw;
    }
    say(QStringLiteral("Console user created: login %1, password %2").arg(login, password));
    say(QStringLiteral("The login and password are also in %1 (readable by its owner only).").arg(loginFile));
    return 0;
}

// The pictures of the local default: a rounded square in the colour of the button's section with
// a white sign. Drawn without text, so no font is needed.
enum class TSign { Database, Rules, ToErp, ToB2B, Add, Edit, Remove, Gear, Log, User };

QByteArray Picture(QColor colour, TSign sign)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (sign) {
    case TSign::Database:
        p.drawEllipse(QRectF(13, 10, 22, 8));
        p.drawLine(QPointF(13, 14), QPointF(13, 34));
        p.drawLine(QPointF(35, 14), QPointF(35, 34));
        p.drawArc(QRectF(13, 30, 22, 8), 180 * 16, 180 * 16);
        break;
    case TSign::Rules:
        for (int y : {15, 24, 33}) {
            p.drawPoint(QPointF(14, y));
            p.drawLine(QPointF(21, y), QPointF(35, y));
        }
        break;
    case TSign::ToErp:
    case TSign::ToB2B: {
        const bool right = sign == TSign::ToErp;
        const qreal tip = right ? 36 : 12, tail = right ? 12 : 36, back = right ? 28 : 20;
        p.drawLine(QPointF(tail, 24), QPointF(tip, 24));
        p.drawPolyline(QPolygonF({QPointF(back, 15), QPointF(tip, 24), QPointF(back, 33)}));
        break;
    }
    case TSign::Add:
        p.drawLine(QPointF(24, 12), QPointF(24, 36));
        p.drawLine(QPointF(12, 24), QPointF(36, 24));
        break;
    case TSign::Edit:
        // a pencil: the shaft, then its point
        p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(19, 29), QPointF(33, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(12, 36), QPointF(14.5, 28.5), QPointF(19.5, 33.5)}));
        break;
    case TSign::Remove:
        p.drawLine(QPointF(15, 15), QPointF(33, 33));
        p.drawLine(QPointF(33, 15), QPointF(15, 33));
        break;
    case TSign::Gear:
        p.drawEllipse(QPointF(24, 24), 8, 8);
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(24, 24);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, 9), QPointF(0, 14));
            p.restore();
        }
        break;
    case TSign::Log:
        p.drawRect(QRectF(14, 10, 20, 28));
        for (int y : {18, 24, 30})
            p.drawLine(QPointF(19, y), QPointF(29, y));
        break;
    case TSign::User: {
        p.drawEllipse(QPointF(24, 17), 6, 6);
        QPainterPath shoulders;
        shoulders.moveTo(12, 38);
        shoulders.cubicTo(12, 26, 36, 26, 36, 38);
        p.drawPath(shoulders);
        break;
    }
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The suite's picture store is someone else's table: made only where the user database has none.
int ConsoleImages(const QString& checkout)
{
    TSettings& s = AppSettings();
    db::Attachment att;
    att.connect(s.FullPathToUsers(), s.AdminUser(), s.AdminPassword());
    {
        db::Transaction tr(att, true);
        if (db::IsTableExists(tr, QStringLiteral("APP_IMAGE")))
            return 0;
    }
    QFile ddl(checkout + QStringLiteral("/tests/fixtures/app_image.sql"));
    if (!ddl.open(QIODevice::ReadOnly))
        throw ESynError(QStringLiteral("cannot read ") + ddl.fileName());
    db::runScript(att, QString::fromUtf8(ddl.readAll()));

    const QColor database(0x2f, 0x6f, 0xb5), data(0x3a, 0x9a, 0x5b), schedule(0xe0, 0x8a, 0x1e),
        tools(0x6d, 0x5c, 0x9e);
    const struct {
        int id;
        QColor colour;
        TSign sign;
    } buttons[] = {
        {393, database, TSign::Database}, {394, database, TSign::Database}, {390, data, TSign::Rules},
        {391, data, TSign::ToErp},        {392, data, TSign::ToB2B},        {303, schedule, TSign::Add},
        {304, schedule, TSign::Edit},     {305, schedule, TSign::Remove},   {363, tools, TSign::Gear},
        {446, tools, TSign::Log},
    };
    db::Transaction tr(att);
    db::Query q(tr, QStringLiteral("INSERT INTO APP_IMAGE (KLUCZ, UZYTKOWNIK, ITEM_CAPTION, APP_IMAGE, IMAGE_ID, "
                                   "ITEM_IMAGE) VALUES (:KLUCZ, NULL, :CAPTION, :PICTURE, :IMAGE_ID, :ITEM_IMAGE)"));
    int key = 0;
    for (const auto& b : buttons) {
        q.clearParams();
        q.setParam(QStringLiteral("KLUCZ"), ++key);
        q.setParam(QStringLiteral("IMAGE_ID"), b.id);
        q.setParam(QStringLiteral("ITEM_IMAGE"), Picture(b.colour, b.sign));
        q.execute();
    }
    q.clearParams();
    q.setParam(QStringLiteral("KLUCZ"), ++key);
    q.setParam(QStringLiteral("CAPTION"), QStringLiteral("USER_LOGIN_IMAGE"));
    q.setParam(QStringLiteral("PICTURE"), Picture(database, TSign::User));
    q.execute();
    tr.commit();
    say(QStringLiteral("Picture store APP_IMAGE made with %1 pictures").arg(key));
    return 0;
}

// The console fills the standard menu only when started with "-u"; a store still empty needs that once.
int ConsoleMenu()
{
    TSettings& s = AppSettings();
    db::Attachment att;
    att.connect(s.FullPathToUsers(), s.AdminUser(), s.AdminPassword());
    db::Transaction tr(att, true);
    bool empty = true;
    if (db::IsTableExists(tr, QStringLiteral("SYN_GUI_IMAGE"))) {
        db::Query q(tr, QStringLiteral("SELECT FIRST 1 ITEM_TAG FROM SYN_GUI_IMAGE"));
        q.execute();
        empty = !q.next();
    }
    if (empty)
        std::printf("-u\n");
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
                       (command == QLatin1String("console-user") && args.size() == 4) ||
                       (command == QLatin1String("console-menu") && args.size() == 3) ||
                       (command == QLatin1String("console-images") && args.size() == 4);
    if (!known) {
        std::fprintf(stderr,
                     "usage: %s rows SETTINGS_XML erp|b2b|dest\n"
                     "       %s sample-erp SETTINGS_XML\n"
                     "       %s point-b2b SETTINGS_XML HOST USER PASSWORD\n"
                     "       %s console-user SETTINGS_XML LOGIN_FILE\n"
                     "       %s console-menu SETTINGS_XML\n"
                     "       %s console-images SETTINGS_XML CHECKOUT_FOLDER\n",
                     argv[0], argv[0], argv[0], argv[0], argv[0], argv[0]);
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
            return ConsoleUser(QFileInfo(args[3]).absoluteFilePath());
        if (command == QLatin1String("console-menu"))
            return ConsoleMenu();
        if (command == QLatin1String("console-images"))
            return ConsoleImages(QFileInfo(args[3]).absoluteFilePath());
        return PointB2B(args[3], args[4], args[5]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
