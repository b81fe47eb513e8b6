#include "common/MiscTools.h"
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
    EXPECT_EQ(name, QSysInfo::machineHostName().toUpper());
}
