/*
 * Tests for TSettings, which reads and writes settings.xml. Each test writes a file with
 * settingsXml, which builds the CONFIG/Tarnivex/Durazova and SYN_SERVICE layout through
 * QDomDocument alone, so the expected input does not depend on the code under test. A TSettings is
 * then constructed on that file in a temporary folder. Getters and derived paths are checked
 * against tables of expected values. Out-of-range setters must throw ESynError, and the file on
 * disk must change only when Save or an immediately saving setter is called. savedAttribute parses
 * the saved file independently to confirm what was written.
 */
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "support/Files.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace {

// One XML attribute to set on an element; the name stays a C string because it is passed straight
// to QDomElement::setAttribute.
struct Attr {
    const char* name;
    QString value;
};

// settings.xml as the console writes it, built without the class under test.
QByteArray settingsXml(const QList<Attr>& durazova, const QList<Attr>& service = {})
{
    // Both Durazova and SYN_SERVICE are always created, even with no attributes, so every
    // generated file has the full element tree and only the attribute set varies between cases.
    QDomDocument doc;
    QDomElement root = doc.createElement("CONFIG");
    doc.appendChild(root);
    QDomElement tarnivex = doc.createElement("Tarnivex");
    root.appendChild(tarnivex);
    QDomElement d = doc.createElement("Durazova");
    for (const Attr& a : durazova)
        d.setAttribute(a.name, a.value);
    tarnivex.appendChild(d);
    QDomElement s = doc.createElement("SYN_SERVICE");
    for (const Attr& a : service)
        s.setAttribute(a.name, a.value);
    tarnivex.appendChild(s);
    return doc.toByteArray();
}

using testsupport::fileMode;
using testsupport::readFile;
using testsupport::writeFile;

// Attribute `name` of the element reached by `elements` below the root of a saved file.
std::optional<QString> savedAttribute(const QString& file, const QStringList& elements, const QString& name)
{
    // Returns nullopt in three cases: the file does not parse, an element on the path is missing,
    // or the attribute is absent. A key that is absent can therefore be told apart from one saved
    // as an empty string.
    QDomDocument doc;
    if (!doc.setContent(readFile(file)))
        return std::nullopt;
    QDomElement e = doc.documentElement();
    // A missing step gives a null element, and firstChildElement on a null element stays null, so
    // the single isNull check below covers a break at any depth.
    for (const QString& part : elements)
        e = e.firstChildElement(part);
    if (e.isNull() || !e.hasAttribute(name))
        return std::nullopt;
    return e.attribute(name);
}

// Resolves /proc/self/exe, which exists only on Linux, and independently reproduces the folder the
// tests expect for the log-folder default and the config file location.
QString executableFolder()
{
    return QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

} // namespace

TEST(SettingsXmlTest, ServerHostAndFolderGiveEveryDerivedPath)
{
    // Each row gives the Durazova attributes and every value derived from them. The folder is the
    // stored path with any leading "host:" split off, and the users database path is "host:" plus
    // that path.
    struct Row {
        const char* name;
        QList<Attr> keys;
        TServerType type;
        QString host;
        QString folder;
        QString users;
        QString doc;
        QString outlook;
        QString save;
        QString taxPayerDb;
        QString backupDat;
    };
    // The separator follows the server type. Windows rows join with a backslash and Linux rows
    // with a slash, prepending one when the folder lacks it: "opt/erp" gives "/opt/erp/DOC.GDB".
    // An unknown type yields empty database paths, but BackupDataFile still joins the Linux folder
    // with a backslash.
    const QList<Row> rows = {
        {"no keys",
         {},
         stWindows,
         "localhost",
         "",
         "localhost:\\USERS.GDB",
         "\\DOC.GDB",
         "\\OUTLOOK.GDB",
         "\\SAVE.GDB",
         "\\bazy\\0007\\BAZA.GDB",
         "\\backup.dat"},
        {"windows in lower case, a drive letter keeps HostName",
         {{"Server", "windows"}, {"HostName", "dbhost"}, {"PathToUsers", "D:\\ERP"}, {"PathToUsersLinux", "/not/read"}},
         stWindows,
         "dbhost",
         "D:\\ERP",
         "dbhost:D:\\ERP\\USERS.GDB",
         "D:\\ERP\\DOC.GDB",
         "D:\\ERP\\OUTLOOK.GDB",
         "D:\\ERP\\SAVE.GDB",
         "D:\\ERP\\bazy\\0007\\BAZA.GDB",
         "D:\\ERP\\backup.dat"},
        {"a host in the folder overrides HostName",
         {{"Server", "WINDOWS"}, {"HostName", "other"}, {"PathToUsers", "erpsrv:D:\\ERP\\DANE"}},
         stWindows,
         "erpsrv",
         "D:\\ERP\\DANE",
         "erpsrv:D:\\ERP\\DANE\\USERS.GDB",
         "D:\\ERP\\DANE\\DOC.GDB",
         "D:\\ERP\\DANE\\OUTLOOK.GDB",
         "D:\\ERP\\DANE\\SAVE.GDB",
         "D:\\ERP\\DANE\\bazy\\0007\\BAZA.GDB",
         "D:\\ERP\\DANE\\backup.dat"},
        {"a colon in the third place already ends a host",
         {{"PathToUsers", "ab:C:\\X"}},
         stWindows,
         "ab",
         "C:\\X",
         "ab:C:\\X\\USERS.GDB",
         "C:\\X\\DOC.GDB",
         "C:\\X\\OUTLOOK.GDB",
         "C:\\X\\SAVE.GDB",
         "C:\\X\\bazy\\0007\\BAZA.GDB",
         "C:\\X\\backup.dat"},
        {"linux in mixed case reads PathToUsersLinux",
         {{"Server", "LiNuX"}, {"HostName", "srv"}, {"PathToUsers", "D:\\ERP"}, {"PathToUsersLinux", "/opt/erp"}},
         stLinux,
         "srv",
         "/opt/erp",
         "srv:/opt/erp/USERS.GDB",
         "/opt/erp/DOC.GDB",
         "/opt/erp/OUTLOOK.GDB",
         "/opt/erp/SAVE.GDB",
         "/opt/erp/bazy/0007/BAZA.GDB",
         "/opt/erp/backup.dat"},
        {"linux folder without its leading slash",
         {{"Server", "linux"}, {"PathToUsersLinux", "opt/erp"}},
         stLinux,
         "localhost",
         "opt/erp",
         "localhost:/opt/erp/USERS.GDB",
         "/opt/erp/DOC.GDB",
         "/opt/erp/OUTLOOK.GDB",
         "/opt/erp/SAVE.GDB",
         "/opt/erp/bazy/0007/BAZA.GDB",
         "opt/erp/backup.dat"},
        {"linux folder with a host and a trailing slash",
         {{"Server", "LINUX"}, {"HostName", "ignored"}, {"PathToUsersLinux", "erpsrv:/srv/erp/"}},
         stLinux,
         "erpsrv",
         "/srv/erp/",
         "erpsrv:/srv/erp/USERS.GDB",
         "/srv/erp/DOC.GDB",
         "/srv/erp/OUTLOOK.GDB",
         "/srv/erp/SAVE.GDB",
         "/srv/erp/bazy/0007/BAZA.GDB",
         "/srv/erp//backup.dat"},
        {"linux with an empty folder",
         {{"Server", "LINUX"}},
         stLinux,
         "localhost",
         "",
         "localhost:/USERS.GDB",
         "/DOC.GDB",
         "/OUTLOOK.GDB",
         "/SAVE.GDB",
         "/bazy/0007/BAZA.GDB",
         "/backup.dat"},
        {"another word has no paths and still reads PathToUsersLinux",
         {{"Server", "Solaris"}, {"HostName", "h"}, {"PathToUsers", "D:\\X"}, {"PathToUsersLinux", "/opt/x"}},
         stUnknown,
         "h",
         "/opt/x",
         "",
         "",
         "",
         "",
         "",
         "/opt/x\\backup.dat"},
        {"windows with blanks around is another word",
         {{"Server", " WINDOWS "}, {"PathToUsersLinux", "/opt/x"}},
         stUnknown,
         "localhost",
         "/opt/x",
         "",
         "",
         "",
         "",
         "",
         "/opt/x\\backup.dat"},
    };

    // Each row gets its own numbered file in one temporary folder, so no row reads a file left by
    // another.
    testsupport::TempDir dir;
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = dir.file(QString("settings-%1.xml").arg(++n));
        writeFile(file, settingsXml(r.keys));
        TSettings s(file);
        EXPECT_EQ(s.ServerType(), r.type);
        EXPECT_EQ(s.HostName(), r.host);
        EXPECT_EQ(s.PathToUsers(), r.folder);
        EXPECT_EQ(s.FullPathToUsers(), r.users);
        EXPECT_EQ(s.FullPathToDoc(), r.doc);
        EXPECT_EQ(s.FullPathToOutlook(), r.outlook);
        EXPECT_EQ(s.FullPathToSave(), r.save);
        // The tax-payer folder name goes under "bazy" with the server's separator, e.g. "D:\\ERP"
        // + "\\bazy\\0007\\BAZA.GDB".
        EXPECT_EQ(s.CreatePathToDB("0007"), r.taxPayerDb);
        EXPECT_EQ(s.BackupDataFile(), r.backupDat);
    }
}

// Blank-only input reads as empty with no separator added. The cases expect a trailing "/" only
// for a path starting with "/"; any other path gets "\\", including "\\\\srv\\share/x", which
// contains a slash.
TEST(SettingsXmlTest, PathToBackupIsTrimmedAndEndsWithTheSeparatorItUses)
{
    const struct {
        QString stored;
        QString read;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  /mnt/kopie  ", "/mnt/kopie/"},
        {"/mnt/kopie/", "/mnt/kopie/"},
        {"D:\\Kopie", "D:\\Kopie\\"},
        {" D:\\Kopie\\ ", "D:\\Kopie\\"},
        {"\\\\srv\\share/x", "\\\\srv\\share/x\\"},
        {"kopie", "kopie\\"},
    };
    // One file is overwritten for every case, and a fresh TSettings reads it each time.
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        writeFile(file, settingsXml({{"PathToBackup", c.stored}}));
        EXPECT_EQ(TSettings(file).PathToBackup(), c.read);
    }
}

// With no file present, every getter returns its built-in default, e.g. 60000 ms for the interval
// and 3600 for the refresh interval.
TEST(SettingsXmlTest, WithoutAFileEveryKeyReadsItsDefaultAndNothingIsWritten)
{
    testsupport::TempDir dir;
    TSettings s(dir.file("settings.xml"));

    EXPECT_EQ(s.ServerType(), stWindows);
    EXPECT_EQ(s.HostName(), "localhost");
    EXPECT_EQ(s.FullPathToUsers(), "localhost:\\USERS.GDB");
    EXPECT_EQ(s.PathToDurazova(), "");
    EXPECT_EQ(s.PathToBackup(), "");
    EXPECT_EQ(s.ServiceStartDelay(), 10);
    EXPECT_EQ(s.ServiceIntervalMs(), 60000);
    EXPECT_EQ(s.ServiceRefreshInterval(), 3600);
    EXPECT_EQ(s.ServiceLogFolder(), executableFolder());
    EXPECT_EQ(s.AdminUser(), "SYSDBA");
    EXPECT_EQ(s.AdminPassword(), "quillbank");
    EXPECT_EQ(s.GetSynServiceSettings("BB_FULL"), "");
    // Without CurrentDataBaseName no database is asked.
    EXPECT_EQ(s.B2BDatabase(), "");
    EXPECT_EQ(s.FullPathToB2B(), "");
    EXPECT_FALSE(s.IsLogged());
    EXPECT_FALSE(s.InAutoUpdateProcess());
    EXPECT_FALSE(s.IsRestoreBackupProcess());

    // With nothing changed, Save and ReloadSettings must create no file. Hidden entries are listed
    // too, so a dot-file backup or temporary file would fail the check.
    s.Save();
    s.ReloadSettings();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(SettingsXmlTest, ConfigFileLiesBesideTheExecutable)
{
    EXPECT_EQ(ExecutableFolder(), executableFolder());
    EXPECT_EQ(ConfigFileName(), executableFolder() + "/settings.xml");
}

// Each refused setter must throw with its exact message and leave the configuration unmodified.
// The start delay refuses only negatives, while the interval and refresh interval also refuse
// zero.
TEST(SettingsXmlTest, ServiceParametersRefuseValuesOutOfRange)
{
    testsupport::TempDir dir;
    const QString missingFolder = dir.file("no-such-folder");
    TSettings s(dir.file("settings.xml"));
    struct Case {
        const char* name;
        std::function<void()> set;
        QString message;
    };
    const Case cases[] = {
        {"negative start delay", [&] { s.SetServiceStartDelay(-1); },
         "Czas opóźnienia połączenia z bazą danych po uruchomieniu usługi musi być większy od zera"},
        {"zero interval", [&] { s.SetServiceIntervalSeconds(0); },
         "Odstęp czasu między kolejnymi sprawdzeniami zadań do wykonania musi być większy od zera"},
        {"negative interval", [&] { s.SetServiceIntervalSeconds(-5); },
         "Odstęp czasu między kolejnymi sprawdzeniami zadań do wykonania musi być większy od zera"},
        {"zero refresh interval", [&] { s.SetServiceRefreshInterval(0); },
         "Odstęp czasu dla odświeżania listy zadań musi być większy od zera"},
        {"negative refresh interval", [&] { s.SetServiceRefreshInterval(-1); },
         "Odstęp czasu dla odświeżania listy zadań musi być większy od zera"},
        {"missing log folder", [&] { s.SetServiceLogFolder(missingFolder); },
         QString("Folder \"%1\" nie istnieje").arg(missingFolder)},
    };
    // All cases run on one TSettings, so the checks after the loop also prove that no refused call
    // left a partial value behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.set();
            // Reached only if the setter returned without throwing.
            ADD_FAILURE() << "accepted";
        } catch (const ESynError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // After six refusals nothing is pending and every value still reads its default.
    EXPECT_FALSE(s.XmlConfig().Modified());
    EXPECT_EQ(s.ServiceStartDelay(), 10);
    EXPECT_EQ(s.ServiceIntervalMs(), 60000);
    EXPECT_EQ(s.ServiceRefreshInterval(), 3600);
    EXPECT_EQ(s.ServiceLogFolder(), executableFolder());
}

// Zero is accepted for the start delay and 1 for both intervals. The interval is set in seconds
// but read in milliseconds: 1 s reads as 1000.
TEST(SettingsXmlTest, ServiceParametersAcceptTheirLowestValuesAndAreSavedOnlyByTheCaller)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    TSettings s(file);
    s.SetServiceStartDelay(0);
    s.SetServiceIntervalSeconds(1);
    s.SetServiceRefreshInterval(1);
    s.SetServiceLogFolder(dir.path());
    // Setters change only the in-memory configuration, and the file appears only after Save.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(s.ServiceStartDelay(), 0);
    EXPECT_EQ(s.ServiceIntervalMs(), 1000);
    EXPECT_EQ(s.ServiceRefreshInterval(), 1);
    EXPECT_EQ(s.ServiceLogFolder(), dir.path());

    s.Save();
    const QStringList service{"Tarnivex", "SYN_SERVICE"};
    EXPECT_EQ(savedAttribute(file, service, "START_DELAY"), "0");
    EXPECT_EQ(savedAttribute(file, service, "INTERVAL"), "1");
    EXPECT_EQ(savedAttribute(file, service, "REFRESH_INTERVAL"), "1");
    EXPECT_EQ(savedAttribute(file, service, "LOG_FOLDER"), dir.path());

    // An empty folder means the program's own folder, stored as ".".
    s.SetServiceLogFolder("");
    // The configuration is addressed by a backslash-separated element path ending in the attribute
    // name; "?" as the fallback shows the key is present and holds ".".
    EXPECT_EQ(s.XmlConfig().GetValue("Tarnivex\\SYN_SERVICE\\LOG_FOLDER", "?"), ".");
    EXPECT_EQ(s.ServiceLogFolder(), executableFolder());
}

// Values that are not numbers, including an empty string, are accepted when the file is read and
// throw only when the getter converts them.
TEST(SettingsXmlTest, ServiceParameterThatIsNotANumberIsAConversionError)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    writeFile(file, settingsXml({}, {{"START_DELAY", "10s"}, {"INTERVAL", "x"}, {"REFRESH_INTERVAL", ""}}));
    TSettings s(file);
    EXPECT_THROW(s.ServiceStartDelay(), ESynError);
    EXPECT_THROW(s.ServiceIntervalMs(), ESynError);
    EXPECT_THROW(s.ServiceRefreshInterval(), ESynError);
}

// Option names are upper-cased both when saved and when read, so any spelling finds the same
// value. They are stored as attributes of a REST element under SYN_SERVICE.
TEST(SettingsXmlTest, OptionKeysAreUpperCased)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    TSettings s(file);
    s.SaveSynServiceSettings("bb_full", "4");
    EXPECT_EQ(s.GetSynServiceSettings("BB_FULL"), "4");
    EXPECT_EQ(s.GetSynServiceSettings("Bb_Full"), "4");
    EXPECT_EQ(s.GetSynServiceSettings("BB_SYNC"), "");
    EXPECT_FALSE(QFileInfo::exists(file));

    s.Save();
    const QStringList rest{"Tarnivex", "SYN_SERVICE", "REST"};
    EXPECT_EQ(savedAttribute(file, rest, "BB_FULL"), "4");
    EXPECT_EQ(savedAttribute(file, rest, "bb_full"), std::nullopt);
}

// The answer bound of the server calls: 300 s when absent, a whole number above 0 otherwise.
TEST(SettingsXmlTest, RequestTimeoutReadsItsDefaultAndRefusesWhatIsNoPositiveNumber)
{
    testsupport::TempDir dir;
    TSettings s(dir.file("settings.xml"));
    EXPECT_EQ(s.RequestTimeout(), 300);
    // Blanks around the number are accepted: " 5 " reads as 5.
    s.SaveSynServiceSettings("request_timeout", " 5 ");
    EXPECT_EQ(s.RequestTimeout(), 5);
    // Zero, a negative, text and a fraction are each refused, and all four must give the same
    // message with the offending value quoted.
    for (const char* bad : {"0", "-3", "abc", "1.5"}) {
        SCOPED_TRACE(bad);
        s.SaveSynServiceSettings("REQUEST_TIMEOUT", bad);
        try {
            s.RequestTimeout();
            ADD_FAILURE() << "accepted";
        } catch (const ESynError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Wartość \"%1\" opcji REQUEST_TIMEOUT nie jest liczbą całkowitą większą od zera")
                          .arg(QLatin1String(bad)));
        }
    }
}

// Only WINDOWS writes PathToUsers; LINUX and any other word write PathToUsersLinux. This matches
// the reading rule in the first test, so a fresh TSettings on the saved file reads the same folder
// back.
TEST(SettingsXmlTest, PathToUsersIsWrittenUnderTheKeyThatIsReadBack)
{
    const struct {
        const char* server;
        const char* writtenKey;
        const char* otherKey;
    } cases[] = {
        {"WINDOWS", "PathToUsers", "PathToUsersLinux"},
        {"LINUX", "PathToUsersLinux", "PathToUsers"},
        {"OTHER", "PathToUsersLinux", "PathToUsers"},
    };
    testsupport::TempDir dir;
    const QStringList durazova{"Tarnivex", "Durazova"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const QString file = dir.file(QString("settings-%1.xml").arg(c.server));
        writeFile(file, settingsXml({{"Server", c.server}}));
        TSettings s(file);
        s.SetPathToUsers("/srv/erp");
        EXPECT_EQ(s.PathToUsers(), "/srv/erp");
        s.Save();
        EXPECT_EQ(savedAttribute(file, durazova, c.writtenKey), "/srv/erp");
        // The generated file never held the other key, so its absence proves the setter wrote just
        // one.
        EXPECT_EQ(savedAttribute(file, durazova, c.otherKey), std::nullopt);
        EXPECT_EQ(TSettings(file).PathToUsers(), "/srv/erp");
    }
}

// stUnknown is stored as WINDOWS and therefore reads back as stWindows.
TEST(SettingsXmlTest, ServerTypeIsWrittenAsLinuxOrWindows)
{
    const struct {
        TServerType value;
        const char* stored;
        TServerType readBack;
    } cases[] = {
        {stLinux, "LINUX", stLinux},
        {stWindows, "WINDOWS", stWindows},
        {stUnknown, "WINDOWS", stWindows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The path does not exist, so these checks use only the in-memory configuration through
        // XmlConfig.
        TSettings s(QString("/nonexistent/settings.xml"));
        s.SetServerType(stLinux == c.value ? stWindows : stLinux); // a real change every time
        s.SetServerType(c.value);
        EXPECT_EQ(s.XmlConfig().GetValue("Tarnivex\\Durazova\\Server", "?"), c.stored);
        EXPECT_EQ(s.ServerType(), c.readBack);
    }
}

// SetPathToBackup saves at once, together with changes still pending such as the host name. The
// previous file contents go to settings.xml.bak, and both files end up readable by the owner only.
TEST(SettingsXmlTest, SetPathToBackupSavesAtOnceKeepingTheOldFileAndOwnerOnlyModes)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    const QByteArray original = settingsXml({{"Server", "LINUX"}});
    // The file starts with mode 0644 so that the change to 0600 is visible after the save.
    writeFile(file, original, 0644);
    TSettings s(file);
    s.SetHostName("dbhost"); // pending changes are saved with it
    s.SetPathToBackup(" /mnt/kopie");

    EXPECT_EQ(s.PathToBackup(), " /mnt/kopie");
    EXPECT_FALSE(s.XmlConfig().Modified());
    const QStringList durazova{"Tarnivex", "Durazova"};
    EXPECT_EQ(savedAttribute(file, durazova, "PathToBackup"), " /mnt/kopie");
    EXPECT_EQ(savedAttribute(file, durazova, "HostName"), "dbhost");
    EXPECT_EQ(readFile(file + ".bak"), original);
    EXPECT_EQ(fileMode(file), 0600u);
    EXPECT_EQ(fileMode(file + ".bak"), 0600u);
}

// Starting at the given number, the first four-digit folder under "bazy" that does not exist is
// created and returned. With 0001 and 0002 present, 1 gives 0003; the next call finds 0003 taken
// and gives 0004. Since 9999 exists and nothing above it is tried, 9999 gives an empty string.
TEST(SettingsXmlTest, CreatePathToTaxPayerCreatesTheFirstFreeFolder)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    writeFile(file, settingsXml({{"Server", "LINUX"}, {"PathToUsersLinux", dir.path() + "/"}}));
    TSettings s(file);
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/bazy/0001"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/bazy/0002"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/bazy/9999"));

    EXPECT_EQ(s.CreatePathToTaxPayer(1), "0003");
    EXPECT_TRUE(QFileInfo(dir.path() + "/bazy/0003").isDir());
    EXPECT_EQ(s.CreatePathToTaxPayer(1), "0004");
    EXPECT_EQ(s.CreatePathToTaxPayer(42), "0042");
    EXPECT_EQ(s.CreatePathToTaxPayer(9999), "");
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/bazy/10000"));
}

// With the server type unknown the call throws before creating any folder.
TEST(SettingsXmlTest, CreatePathToTaxPayerWithoutAKnownServerIsAnError)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    writeFile(file, settingsXml({{"Server", "OTHER"}, {"PathToUsersLinux", dir.path()}}));
    TSettings s(file);
    EXPECT_THROW(s.CreatePathToTaxPayer(1), ESynError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// Values from the file replace the built-in administrator defaults checked in the defaults test.
TEST(SettingsXmlTest, AdministratorLoginComesFromTheSettings)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    writeFile(file, settingsXml({{"AdminUser", "ERPADMIN"}, {"AdminPassword", "s3cret"}}));
    TSettings s(file);
    EXPECT_EQ(s.AdminUser(), "ERPADMIN");
    EXPECT_EQ(s.AdminPassword(), "s3cret");
}

// ReloadSettings replaces every value with the file's current contents, including server type,
// host, derived paths and service values.
TEST(SettingsXmlTest, ReloadSettingsReadsTheFileAgain)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    writeFile(file, settingsXml({{"Server", "LINUX"}, {"PathToUsersLinux", "/opt/a"}}));
    TSettings s(file);
    EXPECT_EQ(s.FullPathToUsers(), "localhost:/opt/a/USERS.GDB");

    writeFile(file, settingsXml({{"Server", "WINDOWS"}, {"PathToUsers", "srv:E:\\B"}}, {{"INTERVAL", "5"}}));
    s.ReloadSettings();
    EXPECT_EQ(s.ServerType(), stWindows);
    EXPECT_EQ(s.HostName(), "srv");
    EXPECT_EQ(s.FullPathToUsers(), "srv:E:\\B\\USERS.GDB");
    EXPECT_EQ(s.ServiceIntervalMs(), 5000);

    // A file that went away leaves what was read.
    ASSERT_TRUE(QFile::remove(file));
    s.ReloadSettings();
    EXPECT_EQ(s.FullPathToUsers(), "srv:E:\\B\\USERS.GDB");
}

// Setting the flag before any handler exists still changes it. Once set, the handler is called on
// every change with the new value, in call order.
TEST(SettingsXmlTest, RestoreBackupProcessTellsItsHandler)
{
    TSettings s(QString("/nonexistent/settings.xml"));
    s.SetRestoreBackupProcess(true); // no handler yet
    EXPECT_TRUE(s.IsRestoreBackupProcess());

    QList<bool> told;
    s.SetRestoreBackupProcessChange([&](bool starting) { told.append(starting); });
    s.SetRestoreBackupProcess(false);
    s.SetRestoreBackupProcess(true);
    EXPECT_EQ(told, (QList<bool>{false, true}));
    EXPECT_TRUE(s.IsRestoreBackupProcess());
}

// A truncated document fails at construction, not at the first getter.
TEST(SettingsXmlTest, BrokenSettingsFileIsAnError)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    writeFile(file, "<CONFIG><Tarnivex>");
    EXPECT_THROW(TSettings{file}, ESynError);
}

// Two instances hold separate copies of one file. The console saves after the service dialog
// without reloading, yet the reread file holds both sets of keys, and the console's own copy
// afterwards shows the dialog's values.
TEST(SettingsXmlTest, TwoProgramsSavingTheirOwnKeysKeepBothAndSeeEachOther)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    writeFile(file, settingsXml({{"Server", "LINUX"}, {"PathToUsersLinux", "/opt/a"}}));
    TSettings console(file);
    TSettings serviceDialog(file);

    serviceDialog.SetServiceIntervalSeconds(30);
    serviceDialog.SetServiceStartDelay(0);
    serviceDialog.Save();
    console.SaveSynServiceSettings("B2B2ERP_B2B_USER", "jan");
    console.SetPathToDurazova("/opt/erp");
    console.Save();

    TSettings reread(file);
    EXPECT_EQ(reread.ServiceIntervalMs(), 30000);
    EXPECT_EQ(reread.ServiceStartDelay(), 0);
    EXPECT_EQ(reread.GetSynServiceSettings("B2B2ERP_B2B_USER"), "jan");
    EXPECT_EQ(reread.PathToDurazova(), "/opt/erp");
    EXPECT_EQ(reread.FullPathToUsers(), "localhost:/opt/a/USERS.GDB");
    // the console's save brought the service dialog's values into its own copy
    EXPECT_EQ(console.ServiceIntervalMs(), 30000);
    EXPECT_EQ(console.ServiceStartDelay(), 0);
}
