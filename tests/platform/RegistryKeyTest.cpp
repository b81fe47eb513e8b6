/*
 * Tests the file-backed registry key. It reads name=value lines with case-insensitive names,
 * rewrites the file while keeping the other lines and the stored spelling of names, and refuses
 * writes without side effects. Its path comes from the DURAZOVA_REGISTRY environment variable or a
 * fixed default. Each test uses its own temporary folder.
 */
#include "platform/RegistryKey.h"
#include "support/Files.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

using testsupport::readFile;
using testsupport::writeFile;

// The written text has a byte order mark, CRLF, a comment, a blank line, spaces around '=' and no
// final line break. Each must still read cleanly, e.g. "Windows" and not "Windows\r".
TEST(RegistryKeyTest, NamesIgnoreCaseAndTheLastLineNeedsNoLineBreak)
{
    testsupport::TempDir dir;
    const QString path = dir.file("durazova.reg");
    platform::FileRegistryKey key(path);
    EXPECT_FALSE(key.Exists());
    EXPECT_FALSE(key.Read("Server").has_value());

    writeFile(path, "\xEF\xBB\xBFSERVER=Windows\r\n# uwaga\n\npathtousers = "
                    "erpsrv:D:\\Durazova\\Dane\nUncPathToUsers=/mnt/share=1");
    EXPECT_TRUE(key.Exists());
    EXPECT_EQ(key.Read("Server"), QString("Windows"));
    EXPECT_EQ(key.Read("PathToUsers"), QString("erpsrv:D:\\Durazova\\Dane"));
    // Only the first '=' separates name from value, so "/mnt/share=1" comes back whole.
    EXPECT_EQ(key.Read("UNCpathToUsers"), QString("/mnt/share=1"));
    EXPECT_FALSE(key.Read("HostName").has_value());
    EXPECT_FALSE(key.Read("# uwaga").has_value());
}

TEST(RegistryKeyTest, WritesKeepTheOtherLinesAndTheSpellingOfNames)
{
    testsupport::TempDir dir;
    const QString path = dir.file("durazova.reg");
    writeFile(path, "# klucz\nSERVER=Windows\nUncPathToUsers=/mnt/a");
    platform::FileRegistryKey key(path);
    EXPECT_TRUE(key.Write("UNCpathToUsers", "/mnt/zażółć"));
    EXPECT_TRUE(key.Write("AppFolder", "/mnt/app"));
    // The changed line keeps its stored spelling "UncPathToUsers". The new name is appended, and
    // the rewritten file ends with a line break.
    EXPECT_EQ(QString::fromUtf8(readFile(path)),
              "# klucz\nSERVER=Windows\nUncPathToUsers=/mnt/zażółć\nAppFolder=/mnt/app\n");
    // a value that cannot be one line is refused
    EXPECT_FALSE(key.Write("Server", "a\nb=c"));
    // The refused value leaves the earlier value readable.
    EXPECT_EQ(key.Read("server"), QString("Windows"));

    // a missing key is created
    platform::FileRegistryKey fresh(dir.file("nowy.reg"));
    // The file did not exist before this write.
    EXPECT_TRUE(fresh.Write("Server", "Linux"));
    EXPECT_EQ(fresh.Read("SERVER"), QString("Linux"));
}

TEST(RegistryKeyTest, RefusedWritesChangeNothing)
{
    testsupport::TempDir dir;
    platform::FileRegistryKey inMissingFolder(dir.file("brak/durazova.reg"));
    EXPECT_FALSE(inMissingFolder.Write("Server", "Windows"));
    // A refused write does not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(dir.file("brak")));

    // Skipped for root, which is not stopped by folder permissions.
    if (::geteuid() != 0) {
        // a folder the user may not write: the file stays as it was
        const QString ro = dir.file("ro");
        QDir().mkpath(ro);
        writeFile(ro + "/durazova.reg", "Server=Windows\n");
        QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner);
        platform::FileRegistryKey key(ro + "/durazova.reg");
        EXPECT_FALSE(key.Write("Server", "Linux"));
        EXPECT_EQ(key.Read("Server"), QString("Windows"));
        // Restores write permission so the temporary folder can be deleted.
        QFile::setPermissions(ro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // With refuseWrites set, a fake write fails and leaves the key absent.
    platform::FakeRegistryKey fake;
    fake.refuseWrites = true;
    EXPECT_FALSE(fake.Write("Server", "Windows"));
    EXPECT_FALSE(fake.Exists());
}

TEST(RegistryKeyTest, PathComesFromTheEnvironment)
{
    // The variable is saved and restored so later tests see it unchanged; isNull tells an unset
    // variable from an empty one.
    const QByteArray saved = qgetenv("DURAZOVA_REGISTRY");
    qunsetenv("DURAZOVA_REGISTRY");
    EXPECT_EQ(platform::DefaultRegistryPath(), "/etc/tarnivex/durazova.reg");
    qputenv("DURAZOVA_REGISTRY", "/tmp/inny.reg");
    EXPECT_EQ(platform::DefaultRegistryPath(), "/tmp/inny.reg");
    // A default-constructed key takes its path from the environment at that point.
    EXPECT_EQ(platform::FileRegistryKey().Path(), "/tmp/inny.reg");
    if (saved.isNull())
        qunsetenv("DURAZOVA_REGISTRY");
    else
        qputenv("DURAZOVA_REGISTRY", saved);
}
