/*
 * Tests the lookups behind the users-database path: GetPathToUsers, the boot-file readers and
 * writers, ConverStringToUNC, FileExists and TSettingsReg. Each SettingsDurazovaTest points
 * ConfigDir at a temporary app folder, whose boot.xml is a one-record TLocalTable data packet. It
 * also replaces the registry key with a FileRegistryKey over a text file of Name=Value lines. A
 * share folder holds the files whose existence decides which paths count as reachable. Cases check
 * which source wins, what is written back to boot.xml, which messages appear, and that
 * GetPathToUsers never writes the key; SettingsRegTest reads the same key through TSettingsReg,
 * including the B2B values from the current ERP database.
 */
#include "console/core/start/SettingsDurazova.h"
#include "console/core/base/SettingsReg.h"
#include "console/support/ConsoleFixture.h"
#include "support/Files.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <unistd.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

using Fields = std::map<QString, QVariant>;

// A boot.xml of the fields this system knows, one record.
void writeBoot(const QString& file, const Fields& fields)
{
    // Starts from the columns CreateLocalBootTable defines, appends a single record and sets only
    // the given fields, then saves that record as the whole file.
    TLocalTable boot;
    ASSERT_TRUE(CreateLocalBootTable(boot));
    boot.Append();
    for (const auto& [name, value] : fields)
        boot.SetFieldValue(name, value);
    boot.Post();
    boot.SaveToFile(file);
}

} // namespace

// SetUp creates both folders and installs a FileRegistryKey over a file that need not exist yet;
// TearDown clears ConfigDir and the key so later tests see neither.
class SettingsDurazovaTest : public ConsoleTest {
protected:
    QString app;      // ConfigDir
    QString share;    // the suite's share, mounted
    QString registry; // the registry key's file

    void SetUp() override
    {
        ConsoleTest::SetUp();
        app = dir.file("app");
        share = dir.file("share");
        QDir().mkpath(app);
        QDir().mkpath(share);
        registry = dir.file("durazova.reg");
        SetConfigDir(app);
        SetDurazovaRegistry(std::make_shared<platform::FileRegistryKey>(registry));
    }
    void TearDown() override
    {
        SetConfigDir(QString());
        SetDurazovaRegistry(nullptr);
        ConsoleTest::TearDown();
    }
    QString boot() const { return app + "/boot.xml"; }
    // Parent folders are made first; the content doesn't matter, only that the file exists below
    // the share.
    void shareFile(const QString& relative)
    {
        QDir().mkpath(QFileInfo(share + "/" + relative).absolutePath());
        writeFile(share + "/" + relative, "baza");
    }
};

TEST_F(SettingsDurazovaTest, PathToUsersFromTheRegistryOrTheBootFile)
{
    struct Case {
        const char* name;
        QString registry;  // empty: no key
        Fields bootBefore; // empty: no boot file
        QString reachable; // a file below the share
        QString expected;
        Fields bootAfter; // empty: no boot file left
        QStringList messageKinds;
    };
    // S is a marker that is replaced by the real share folder before the key or boot file is
    // written and before boot values are compared.
    const QString S = QStringLiteral("%SHARE%");
    // Worked case: the key says Windows with PathToUsers D:\Durazova\Dane, and
    // share/Dane/USERS.GDB exists, so the folder is reachable under the share; the result is that
    // folder plus \USERS.GDB, and boot.xml is created with the Windows flag and both paths. If
    // USERS.GDB is made a folder instead, or the folder is Brak, nothing is returned and no boot
    // file is left.
    const QList<Case> cases = {
        {"no boot file and no registry key", "", {}, "", "", {}, {}},
        {"Windows with a reachable USERS.GDB",
         "Server=Windows\nPathToUsers=D:\\Durazova\\Dane\nUncPathToUsers=%SHARE%\n",
         {},
         "Dane/USERS.GDB",
         "D:\\Durazova\\Dane\\USERS.GDB",
         {{"SERVER_WINDOWS_ON", 1},
          {"SERVER_LINUX_ON", 0},
          {"PATH_TO_USERS_WINDOWS", "D:\\Durazova\\Dane"},
          {"UNC_PATH_TO_USERS", S}},
         {}},
        {"WINDOWS in capitals",
         "SERVER=WINDOWS\nPathToUsers=D:\\DURAZOVA\\Dane\nUNCpathToUsers=%SHARE%",
         {},
         "Dane/USERS.GDB",
         "D:\\DURAZOVA\\Dane\\USERS.GDB",
         {{"SERVER_WINDOWS_ON", 1},
          {"SERVER_LINUX_ON", 0},
          {"PATH_TO_USERS_WINDOWS", "D:\\DURAZOVA\\Dane"},
          {"UNC_PATH_TO_USERS", S}},
         {}},
        {"Linux, names in any case, no last line break",
         "server=Linux\npathtouserslinux=/opt/durazova/dane\nuncpathtousers=%SHARE%",
         {},
         "dane/USERS.GDB",
         "/opt/durazova/dane/USERS.GDB",
         {{"SERVER_WINDOWS_ON", 0},
          {"SERVER_LINUX_ON", 1},
          {"PATH_TO_USERS_LINUX", "/opt/durazova/dane"},
          {"UNC_PATH_TO_USERS", S}},
         {}},
        {"an unreachable folder leaves no boot file",
         "Server=Windows\nPathToUsers=D:\\Durazova\\Brak\nUncPathToUsers=%SHARE%\n",
         {},
         "Dane/USERS.GDB",
         "",
         {},
         {}},
        {"a folder, not a file, is not reachable",
         "Server=Windows\nPathToUsers=D:\\Durazova\\Dane\nUncPathToUsers=%SHARE%\n",
         {},
         "Dane/USERS.GDB/inny",
         "",
         {},
         {}},
        {"a Windows boot file with an unreachable folder tells so",
         "",
         {{"SERVER_WINDOWS_ON", 1}, {"PATH_TO_USERS_WINDOWS", "D:\\Durazova\\Brak"}, {"UNC_PATH_TO_USERS", S}},
         "Dane/USERS.GDB",
         "",
         {{"SERVER_WINDOWS_ON", 1}, {"PATH_TO_USERS_WINDOWS", "D:\\Durazova\\Brak"}, {"UNC_PATH_TO_USERS", S}},
         {"I"}},
        {"a Windows boot file without a folder tells nothing",
         "",
         {{"SERVER_WINDOWS_ON", 1}, {"UNC_PATH_TO_USERS", S}},
         "USERS.GDB",
         "",
         {{"SERVER_WINDOWS_ON", 1}, {"UNC_PATH_TO_USERS", S}},
         {}},
        {"a Linux boot file with a reachable folder, the registry not asked",
         "Server=Windows\nPathToUsers=D:\\Durazova\\Dane\n",
         {{"SERVER_LINUX_ON", 1}, {"PATH_TO_USERS_LINUX", "/srv/durazova/dane"}, {"UNC_PATH_TO_USERS", S}},
         "dane/USERS.GDB",
         "/srv/durazova/dane/USERS.GDB",
         {{"SERVER_LINUX_ON", 1}, {"PATH_TO_USERS_LINUX", "/srv/durazova/dane"}, {"UNC_PATH_TO_USERS", S}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(boot());
        QFile::remove(registry);
        // Emptied and recreated for each case, so a file made for an earlier case can't make this
        // one reachable.
        QDir(share).removeRecursively();
        QDir().mkpath(share);
        dialogs.calls.clear();
        if (!c.registry.isEmpty())
            writeFile(registry, QString(c.registry).replace(S, share).toUtf8());
        if (!c.bootBefore.empty()) {
            Fields f = c.bootBefore;
            // Written into the boot file with the share's real path in place of the marker.
            if (f.count("UNC_PATH_TO_USERS"))
                f["UNC_PATH_TO_USERS"] = share;
            writeBoot(boot(), f);
        }
        if (!c.reachable.isEmpty())
            shareFile(c.reachable);
        // Empty when no key file exists; compared afterwards to show the lookup wrote nothing to
        // the key.
        const QByteArray registryBefore = readFile(registry);

        EXPECT_EQ(GetPathToUsers(true), c.expected);

        if (c.bootAfter.empty()) {
            EXPECT_FALSE(QFileInfo::exists(boot()));
        } else {
            ASSERT_TRUE(QFileInfo::exists(boot()));
            TLocalTable b;
            b.LoadFromFile(boot());
            ASSERT_EQ(b.RecordCount(), 1);
            for (const auto& [name, value] : c.bootAfter) {
                SCOPED_TRACE(name.toStdString());
                // A marker in the expected values means the real share path, matching what was
                // written.
                const QVariant expected = value == QVariant(S) ? QVariant(share) : value;
                EXPECT_EQ(b.Value(0, name).toString(), expected.toString());
            }
        }
        QStringList kinds;
        for (const auto& call : dialogs.calls)
            kinds << call.Kind;
        EXPECT_EQ(kinds, c.messageKinds);
        if (!c.messageKinds.isEmpty()) {
            EXPECT_EQ(dialogs.calls[0].Text, " Podana ścieżka w formacie UNC do folderu z bazą users.gdb : "
                                             "D:\\Durazova\\Brak, jest błędna lub brak praw dostępu do tego zasobu !");
        }
        EXPECT_EQ(readFile(registry), registryBefore); // nothing written to the key
        // The key file exists afterwards only when the case wrote one, so no lookup creates it.
        EXPECT_EQ(QFileInfo::exists(registry), !c.registry.isEmpty());
    }
}

TEST_F(SettingsDurazovaTest, RegistryWithoutServerGetsWindows)
{
    // No Server line in the key: the path is found as for Windows, ReadFromRegistry then gives
    // Windows for SERVER, and BootSettings carry the Windows flag set and the Linux flag clear.
    writeFile(registry, "PathToUsers=D:\\Durazova\\Dane\nUncPathToUsers=" + share.toUtf8() + "\n");
    shareFile("Dane/USERS.GDB");
    EXPECT_EQ(GetPathToUsers(false), "D:\\Durazova\\Dane\\USERS.GDB");
    EXPECT_EQ(ReadFromRegistry("SERVER"), "Windows");
    EXPECT_EQ(BootSettings().SERVER_WINDOWS_ON, 1);
    EXPECT_EQ(BootSettings().SERVER_LINUX_ON, 0);

    // a key whose writes are refused: nothing found, nothing raised
    QFile::remove(boot());
    // Same values as the file key above, but held in the fake's map, with the key marked as
    // existing and writes refused; the boot file was removed first, so it can't supply the path.
    auto fake = std::make_shared<platform::FakeRegistryKey>();
    fake->exists = true;
    fake->refuseWrites = true;
    fake->values = {{"PathToUsers", "D:\\Durazova\\Dane"}, {"UncPathToUsers", share}};
    SetDurazovaRegistry(fake);
    EXPECT_EQ(GetPathToUsers(true), "");
    EXPECT_FALSE(QFileInfo::exists(boot()));
}

TEST_F(SettingsDurazovaTest, ABootFileThatIsNoDataPacketIsAnErrorAndLeftAsItIs)
{
    // Well-formed XML but not a data packet: GetPathToUsers throws EDataPacketError, reading a
    // field gives an empty string, writing one returns false, and the file keeps its bytes
    // throughout.
    writeFile(boot(), "<CONFIG/>");
    writeFile(registry, "Server=Windows\n");
    EXPECT_THROW(GetPathToUsers(true), EDataPacketError);
    EXPECT_EQ(readFile(boot()), "<CONFIG/>");
    EXPECT_EQ(GetSettingsBootFile("APP_FOLDER"), "");
    EXPECT_FALSE(FixedSettingsBootFile("APP_FOLDER", "x"));
    EXPECT_EQ(readFile(boot()), "<CONFIG/>");
}

TEST_F(SettingsDurazovaTest, OneFieldOfABootFileOfFifteenIsWrittenAndTheRestKept)
{
    // the suite's own file: fields 10 to 14 under names this system does not know
    const QByteArray packet =
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"SERVER_WINDOWS_ON\" fieldtype=\"i2\"/><FIELD attrname=\"SERVER_LINUX_ON\" fieldtype=\"i2\"/>"
        "<FIELD attrname=\"SERVER_TYPE\" fieldtype=\"string\" WIDTH=\"20\"/>"
        "<FIELD attrname=\"APP_FOLDER\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"CURRENT_DATABASE_NAME\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"PATH_TO_BACKUP\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"UNC_PATH_TO_USERS\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"PATH_TO_USERS_WINDOWS\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"PATH_TO_USERS_LINUX\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"PATH_TO_KADRY\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"PATH_TO_MAGAZYN\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"PATH_TO_KSIEGI\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"PATH_TO_SRODKI\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"PATH_TO_PLACE\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"PATH_TO_FIREBIRD_GBAK\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW SERVER_WINDOWS_ON=\"1\" SERVER_LINUX_ON=\"0\" SERVER_TYPE=\"W\" "
        "APP_FOLDER=\"\\\\serwer\\Durazova\" CURRENT_DATABASE_NAME=\"erp:D:\\Durazova\\bazy\\0001\\BAZA.GDB\" "
        "PATH_TO_USERS_WINDOWS=\"D:\\Durazova\\Dane\" PATH_TO_KADRY=\"D:\\Kadry &amp; Płace\" "
        "PATH_TO_MAGAZYN=\"D:\\Magazyn\" PATH_TO_KSIEGI=\"D:\\Księgi\" PATH_TO_SRODKI=\"D:\\Środki\" "
        "PATH_TO_PLACE=\"D:\\Płace\" PATH_TO_FIREBIRD_GBAK=\"C:\\Firebird\\gbak.exe\"/></ROWDATA></DATAPACKET>";
    writeFile(boot(), packet);
    TLocalTable before;
    before.LoadFromFile(boot());
    ASSERT_EQ(before.Columns().size(), 15);

    // Writes go into the packet as loaded, so the loop can demand that all 15 columns keep their
    // names, order, widths and packet types, and that only the two set values change.
    EXPECT_TRUE(FixedSettingsBootFile("UNC_PATH_TO_USERS", "/mnt/durazova"));
    EXPECT_TRUE(FixedSettingsBootFile("SERVER_LINUX_ON", "1"));
    TLocalTable after;
    after.LoadFromFile(boot());
    ASSERT_EQ(after.Columns().size(), 15);
    ASSERT_EQ(after.RecordCount(), 1);
    for (int c = 0; c < 15; ++c) {
        const QString name = before.Columns()[c].Name;
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(after.Columns()[c].Name, name);
        EXPECT_EQ(after.Columns()[c].Width, before.Columns()[c].Width);
        EXPECT_EQ(after.Columns()[c].PacketType, before.Columns()[c].PacketType);
        if (name == "UNC_PATH_TO_USERS")
            EXPECT_EQ(after.Value(0, c).toString(), "/mnt/durazova");
        else if (name == "SERVER_LINUX_ON")
            EXPECT_EQ(after.Value(0, c), QVariant(1));
        else
            EXPECT_EQ(after.Value(0, c), before.Value(0, c));
    }
    // The packet's &amp; reads back as a plain ampersand.
    EXPECT_EQ(GetSettingsBootFile("PATH_TO_KADRY"), "D:\\Kadry & Płace");
    EXPECT_EQ(GetSettingsBootFile("SERVER_WINDOWS_ON"), "1"); // setting one flag leaves the other
    EXPECT_TRUE(LoadBootSettings());
    EXPECT_EQ(BootSettings().APP_FOLDER, "\\\\serwer\\Durazova");
    EXPECT_EQ(BootSettings().CURRENT_DATABASE_NAME, "erp:D:\\Durazova\\bazy\\0001\\BAZA.GDB");
    EXPECT_EQ(BootSettings().SERVER_LINUX_ON, 1);

    // Refused: a column name the packet lacks, a non-numeric text for an i2 column, and a missing
    // boot file, which is not created by the attempt.
    EXPECT_FALSE(FixedSettingsBootFile("NIE_MA_TAKIEGO", "x"));
    EXPECT_FALSE(FixedSettingsBootFile("SERVER_WINDOWS_ON", "tak"));
    QFile::remove(boot());
    EXPECT_FALSE(FixedSettingsBootFile("APP_FOLDER", "x"));
    EXPECT_FALSE(QFileInfo::exists(boot()));
}

TEST_F(SettingsDurazovaTest, TheBootFileOfConfigDirIsReadAndWritten)
{
    writeBoot(boot(), {{"APP_FOLDER", "/mnt/app"}});
    // the console's own folder has none: what is read is the one of ConfigDir
    EXPECT_EQ(GetSettingsBootFile("APP_FOLDER"), "/mnt/app");
    // While a boot file exists, both setters write into it and not into the key; the key file
    // still doesn't exist afterwards.
    SetUNCToUsers("/mnt/users");
    EXPECT_EQ(GetSettingsBootFile("UNC_PATH_TO_USERS"), "/mnt/users");
    EXPECT_EQ(UNCToUsers(), "/mnt/users");
    // Lower-case linux still sets SERVER_LINUX_ON to 1.
    SetServer("linux");
    EXPECT_EQ(GetSettingsBootFile("SERVER_LINUX_ON"), "1");
    EXPECT_FALSE(QFileInfo::exists(registry));

    // without a boot file both go to the registry
    QFile::remove(boot());
    SetUNCToUsers("/mnt/inny");
    SetServer("Linux");
    EXPECT_EQ(ReadFromRegistry("UNCpathToUsers"), "/mnt/inny");
    EXPECT_EQ(ReadFromRegistry("Server"), "Linux");
    // UNCToUsers falls back to the key once the boot file is gone.
    EXPECT_EQ(UNCToUsers(), "/mnt/inny");
}

TEST_F(SettingsDurazovaTest, PathsBelowTheShare)
{
    writeBoot(boot(), {{"UNC_PATH_TO_USERS", "/mnt/share"}});
    struct Case {
        const char* path;
        const char* unc;
    };
    // The part after the last folder with the suite's name, compared without case, is appended to
    // the share. D:\Durazova\Dane\USERS.GDB drops "D:\Durazova\" and gives
    // /mnt/share/Dane/USERS.GDB; the Kopia case keeps only what follows the second such folder.
    // With nothing after that folder, with no such folder, or with an empty path, the result is
    // the share and a slash.
    const Case cases[] = {
        {"D:\\Durazova\\Dane\\USERS.GDB", "/mnt/share/Dane/USERS.GDB"},
        {"d:\\durazova\\dane", "/mnt/share/dane"},
        {"/opt/DURAZOVA/dane/x", "/mnt/share/dane/x"},
        {"D:\\Durazova\\Kopia\\DuraZova\\Dane", "/mnt/share/Dane"},
        {"D:\\Durazova", "/mnt/share/"},
        {"D:\\ERP\\Dane\\USERS.GDB", "/mnt/share/"},
        {"", "/mnt/share/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ConverStringToUNC(c.path), c.unc);
    }

    // the share from the registry
    QFile::remove(boot());
    // With no boot file, the share comes from UncPathToUsers in the key.
    writeFile(registry, "UncPathToUsers=/mnt/reg\n");
    EXPECT_EQ(ConverStringToUNC("D:\\Durazova\\Dane"), "/mnt/reg/Dane");

    // the suite's folder instead, recorded as the share of the user database
    writeFile(registry, "AppFolder=/mnt/app\n");
    EXPECT_EQ(ConverStringToUNC("D:\\Durazova\\Dane"), "/mnt/app/Dane");
    // A key holding only AppFolder uses that folder as the share and records it in the key as
    // UNCpathToUsers; a boot file's APP_FOLDER is likewise copied into its UNC_PATH_TO_USERS.
    EXPECT_EQ(ReadFromRegistry("UNCpathToUsers"), "/mnt/app");
    QFile::remove(registry);
    writeBoot(boot(), {{"APP_FOLDER", "/mnt/boot-app"}});
    EXPECT_EQ(ConverStringToUNC("D:\\Durazova\\Dane"), "/mnt/boot-app/Dane");
    EXPECT_EQ(GetSettingsBootFile("UNC_PATH_TO_USERS"), "/mnt/boot-app");

    // no share at all
    QFile::remove(boot());
    QFile::remove(registry);
    // Without any share, the conversion gives an empty string, not a lone slash, so no users file
    // can be found.
    EXPECT_EQ(ConverStringToUNC("D:\\Durazova\\Dane"), "");
    EXPECT_FALSE(IFFileGDBExists("D:\\Durazova\\Dane\\USERS.GDB"));
}

TEST_F(SettingsDurazovaTest, FileExistsCountsWhatCannotBeExaminedAsExisting)
{
    const QString file = dir.file("plik");
    writeFile(file, "x");
    // Two links pointing at each other form a loop; by the cases below, such a path counts as
    // existing, while a folder, a missing name, a path below a file, a name too long and an empty
    // path count as missing.
    ASSERT_EQ(::symlink(qPrintable(dir.file("petla2")), qPrintable(dir.file("petla1"))), 0);
    ASSERT_EQ(::symlink(qPrintable(dir.file("petla1")), qPrintable(dir.file("petla2"))), 0);
    struct Case {
        const char* name;
        QString path;
        bool exists;
    };
    const QList<Case> cases = {
        {"a file", file, true},
        {"a folder", dir.path(), false},
        {"missing", dir.file("brak"), false},
        {"below a file", file + "/dalej", false},
        {"a name too long", dir.file(QString(300, 'a')), false},
        {"a link loop cannot be examined", dir.file("petla1"), true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(c.path), c.exists);
    }
}

// ---------------------------------------------------------------------------------------------

class SettingsRegTest : public ConsoleTest {
protected:
    QString registry;
    void SetUp() override
    {
        ConsoleTest::SetUp();
        registry = dir.file("durazova.reg");
        // The key file is only named here; each test writes it before reading.
        SetDurazovaRegistry(std::make_shared<platform::FileRegistryKey>(registry));
    }
    void TearDown() override
    {
        SetDurazovaRegistry(nullptr);
        ConsoleTest::TearDown();
    }
};

TEST_F(SettingsRegTest, ReadsTheKeyAndTheB2BDatabaseOfTheCurrentErpDatabase)
{
    const QString erp = testsupport::makeDatabase(dir.file("ERP.FDB"));
    testsupport::runSql(erp, "CREATE TABLE B2B_KONFIG (SERVER VARCHAR(50), BAZA VARCHAR(200), UZYTKOWNIK VARCHAR(30), "
                             "HASLO VARCHAR(30))");
    testsupport::runSql(erp, "INSERT INTO B2B_KONFIG VALUES ('b2bsrv:', '/dane/B2B.FDB', 'SYSDBA', 'tajne')");
    // Names match in any case; the CRLF ending is stripped; spaces around PathToBackup are trimmed
    // and a backslash is appended; the "erpsrv:" prefix of the users path becomes the host and
    // wins over the HostName line.
    writeFile(registry, ("server=windows\npathtousers=erpsrv:D:\\ERP\\DANE\r\nPathToBackup=  D:\\Kopie  \n"
                         "HOSTNAME=inny\ncurrentdatabasename=" +
                         erp)
                            .toUtf8());
    TSettingsReg reg;
    EXPECT_EQ(reg.ServerType(), stWindows);
    EXPECT_EQ(reg.HostName(), "erpsrv");
    EXPECT_EQ(reg.PathToUsers(), "D:\\ERP\\DANE");
    EXPECT_EQ(reg.PathToBackup(), "D:\\Kopie\\");
    EXPECT_EQ(reg.PathCurrentDatabase(), erp);
    // The B2B values come from the B2B_KONFIG row of the database named by currentdatabasename;
    // the host keeps its colon as stored.
    EXPECT_EQ(reg.B2BHostName(), "b2bsrv:");
    EXPECT_EQ(reg.B2BDatabase(), "/dane/B2B.FDB");
    EXPECT_EQ(reg.B2BUserName(), "SYSDBA");
    EXPECT_EQ(reg.B2BPassword(), "tajne");

    // a current database without the table
    const QString other = testsupport::makeDatabase(dir.file("INNA.FDB"));
    writeFile(registry, ("Server=Windows\nCurrentDataBaseName=" + other + "\n").toUtf8());
    // A current database without B2B_KONFIG makes the constructor throw db::Error.
    EXPECT_THROW(TSettingsReg(), db::Error);
}

TEST_F(SettingsRegTest, ServerKindPicksTheFolder)
{
    struct Case {
        const char* name;
        QByteArray key;
        TServerType type;
        QString host;
        QString folder;
    };
    // An unknown server kind still reads PathToUsersLinux as Linux does. For Windows, "D:" is a
    // drive letter and not a host, so the host comes from HostName; otherwise it defaults to
    // localhost. B2BDatabase stays empty when no current database is named.
    const QList<Case> cases = {
        {"Linux in any case", "Server=LiNuX\nPathToUsers=D:\\X\nPathToUsersLinux=/srv/dane\n", stLinux, "localhost",
         "/srv/dane"},
        {"unknown kind reads the Linux folder", "Server=Solaris\nPathToUsers=D:\\X\nPathToUsersLinux=/srv/dane\n",
         stUnknown, "localhost", "/srv/dane"},
        {"a drive letter is no host", "Server=Windows\nPathToUsers=D:\\X\nHostName=erp\n", stWindows, "erp", "D:\\X"},
        {"no key", "", stUnknown, "localhost", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(registry);
        if (!c.key.isEmpty())
            writeFile(registry, c.key);
        TSettingsReg reg;
        EXPECT_EQ(reg.ServerType(), c.type);
        EXPECT_EQ(reg.HostName(), c.host);
        EXPECT_EQ(reg.PathToUsers(), c.folder);
        EXPECT_EQ(reg.B2BDatabase(), "");
    }
}
