/*
 * Checks that GetFileDateTime gives a file's modification time whether the file is named by full
 * path, by bare name or by a ./ name, and one fixed fallback moment for a missing file or an empty
 * name.
 */
#include "console/core/base/DateTimeTools.h"

#include "support/Files.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(DateTimeToolsTest, AFilesTimeOrTheNoTimeMomentWhenThereIsNoFile)
{
    testsupport::TempDir dir;
    const QDateTime stamp(QDate(2024, 5, 6), QTime(7, 8, 9));
    testsupport::writeFile(dir.file("synexe_0_20240506.txt"), "x\r\n");
    ASSERT_NO_FATAL_FAILURE(testsupport::setModificationTime(dir.file("synexe_0_20240506.txt"), stamp));
    // a name without a folder is one in the current folder
    const QString previous = QDir::currentPath();
    // The current folder is switched so that the bare and ./ names resolve inside the temporary
    // folder. It is restored before the last check, which uses the full path only.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Case {
        QString name;
        QString shown;
    };
    const Case cases[] = {
        {dir.file("synexe_0_20240506.txt"), "2024-05-06 07:08:09"},
        {"synexe_0_20240506.txt", "2024-05-06 07:08:09"},
        {"./synexe_0_20240506.txt", "2024-05-06 07:08:09"},
        {dir.file("brak.txt"), "1899-12-29 00:00:00"},
        {"brak.txt", "1899-12-29 00:00:00"},
        {"", "1899-12-29 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(GetFileDateTime(c.name).toString("yyyy-MM-dd HH:mm:ss"), c.shown);
    }
    QDir::setCurrent(previous);
    EXPECT_EQ(GetFileDateTime(dir.file("synexe_0_20240506.txt")), stamp);
}
