/*
 * Tests small helpers from MiscTools: splitting and trimming text, int/bool conversion, yes/no
 * text, the computer name, field lookup on a TLocalTable, and LocalTableCommit over a list of
 * tables. Most cases are one lambda each whose text result is compared with the expected text.
 */
#include "common/MiscTools.h"
#include "common/LocalTable.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QSysInfo>

#include <functional>

TEST(MiscToolsTest, TextAndFlagHelpers)
{
    struct Case {
        const char* name;
        std::function<QString()> call;
        QString expected;
    };
    const auto flag = [](bool b) { return QString(b ? "true" : "false"); };
    // BeforeFirst and AfterFirst split at the first occurrence only: "erpsrv:D:\ERP" gives
    // "erpsrv" and "D:\ERP". Without the character, BeforeFirst returns the whole text and
    // AfterFirst an empty one.
    const Case cases[] = {
        {"BeforeFirst host:folder", [] { return BeforeFirst("erpsrv:D:\\ERP", ':'); }, "erpsrv"},
        {"BeforeFirst without the character", [] { return BeforeFirst("D\\ERP", ':'); }, "D\\ERP"},
        {"BeforeFirst of an empty text", [] { return BeforeFirst("", ':'); }, ""},
        {"BeforeFirst at the first place", [] { return BeforeFirst(":x", ':'); }, ""},
        {"AfterFirst host:folder", [] { return AfterFirst("erpsrv:D:\\ERP", ':'); }, "D:\\ERP"},
        {"AfterFirst without the character", [] { return AfterFirst("D\\ERP", ':'); }, ""},
        {"AfterFirst at the end", [] { return AfterFirst("host:", ':'); }, ""},
        {"CutSpaceCharOnEndString of blanks keeps one", [] { return CutSpaceCharOnEndString("   "); }, " "},
        {"CutSpaceCharOnEndString of two letters and two blanks", [] { return CutSpaceCharOnEndString("ab  "); }, "ab"},
        {"CutSpaceCharOnEndString of an empty text", [] { return CutSpaceCharOnEndString(""); }, ""},
        {"CutSpaceCharOnEndString keeps leading blanks", [] { return CutSpaceCharOnEndString(" a b "); }, " a b"},
        {"CutSpaceCharOnEndString cuts blanks only", [] { return CutSpaceCharOnEndString("a\t "); }, "a\t"},
        {"IntToBoolean 1", [&] { return flag(IntToBoolean(1)); }, "true"},
        {"IntToBoolean -1", [&] { return flag(IntToBoolean(-1)); }, "false"},
        {"IntToBoolean 2", [&] { return flag(IntToBoolean(2)); }, "false"},
        {"IntToBoolean 0", [&] { return flag(IntToBoolean(0)); }, "false"},
        {"BoolToInt true", [] { return QString::number(BoolToInt(true)); }, "1"},
        {"BoolToInt false", [] { return QString::number(BoolToInt(false)); }, "0"},
        {"SetTextYesNo 0", [] { return SetTextYesNo(0); }, "NIE"},
        {"SetTextYesNo 1", [] { return SetTextYesNo(1); }, "TAK"},
        {"SetTextYesNo 2", [] { return SetTextYesNo(2); }, ""},
        {"SetTextYesNo -1", [] { return SetTextYesNo(-1); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
}

TEST(MiscToolsTest, ComputerNameIsTheHostNameInUpperCase)
{
    const QString name = GetComputerNetName();
    EXPECT_FALSE(name.isEmpty());
    // The name equals the host name in upper case.
    EXPECT_EQ(name, QSysInfo::machineHostName().toUpper());
}

TEST(MiscToolsTest, FieldExistsInATable)
{
    TLocalTable t({TLocalColumn{"KLUCZ", db::FieldInfo::Kind::Integer, true}});
    // The name is matched without regard to case, and a null table gives false.
    EXPECT_TRUE(IsFieldExists(&t, "KLUCZ"));
    EXPECT_TRUE(IsFieldExists(&t, "klucz"));
    EXPECT_FALSE(IsFieldExists(&t, "NAZWA"));
    EXPECT_FALSE(IsFieldExists(nullptr, "KLUCZ"));
}

TEST(MiscToolsTest, LocalTableCommitPostsAndLeavesEveryTableInEdit)
{
    const QList<TLocalColumn> cols = {TLocalColumn{"K", db::FieldInfo::Kind::Integer, true}};
    TLocalTable editing(cols), refusing(cols), empty(cols), closed(cols);
    editing.AppendRow({1});
    editing.Edit();
    editing.SetFieldValue("K", 2);
    refusing.AppendRow({1});
    refusing.Events().BeforePost = [](TLocalTable& t) {
        if (t.FieldByName("K").toInt() > 5)
            throw std::runtime_error("za duży");
    };
    refusing.Edit();
    refusing.SetFieldValue("K", 9);
    closed.Close();

    // Each table with a current record in edit is posted and put back in edit. A refused post
    // throws no further and keeps both the stored row and the typed value. Tables with no rows,
    // closed tables and null pointers are left alone.
    LocalTableCommit({&editing, &refusing, &empty, &closed, nullptr});
    EXPECT_EQ(editing.Value(0, "K").toInt(), 2);  // posted
    EXPECT_EQ(editing.State(), dsEdit);           // and in edit again
    EXPECT_EQ(refusing.Value(0, "K").toInt(), 1); // refused: the stored row as it was,
    EXPECT_EQ(refusing.State(), dsEdit);          // the typed value still in the record
    EXPECT_EQ(refusing.FieldByName("K").toInt(), 9);
    EXPECT_EQ(empty.State(), dsBrowse); // no current record: untouched
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_EQ(closed.State(), dsInactive);
}
