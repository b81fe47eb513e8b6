// The version block in a program file, its reader, and the About window that lists it.
#include "console/core/base/VerInfoRes.h"
#include "console/ui/main/MainFrm.h"

#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QtEndian>

#include <elf.h>

#include <cstring>
#include <functional>

namespace {

// A small ELF file of the given sections; ClaimExtra adds to the size the header of the last
// given section states, past its bytes.
QByteArray Elf(const QList<QPair<QByteArray, QByteArray>>& Sections, quint64 ClaimExtra = 0)
{
    // Room for the ELF header, which is filled in last, once the offset of the section header
    // table is known.
    QByteArray out(sizeof(Elf64_Ehdr), '\0');
    QList<Elf64_Shdr> headers(1); // the null section first
    // The name table starts with an empty name at offset 0, which the null section uses.
    QByteArray names(1, '\0');
    const auto add = [&](const QByteArray& name, const QByteArray& data, Elf64_Word type) {
        Elf64_Shdr h{};
        // Each name's offset is the table's size just before that name and its terminator are
        // appended.
        h.sh_name = Elf64_Word(names.size());
        names += name + '\0';
        h.sh_type = type;
        // Each section's data is appended right after everything written so far, so its offset
        // points at its own bytes.
        h.sh_offset = Elf64_Off(out.size());
        h.sh_size = Elf64_Xword(data.size());
        h.sh_addralign = 1;
        out += data;
        headers << h;
    };
    for (const auto& [name, data] : Sections)
        add(name, data, SHT_PROGBITS);
    // ClaimExtra makes the last given section state more bytes than it has. For example, 4096
    // extra bytes make the header reach past the end of the file.
    if (!Sections.isEmpty())
        headers.last().sh_size += ClaimExtra;
    // The name table comes last. Its size is set only after its own name was appended, and
    // e_shstrndx points at it as the final header.
    add(".shstrtab", QByteArray(), SHT_STRTAB);
    headers.last().sh_size = Elf64_Xword(names.size());
    out += names;
    // Padding to a multiple of 8 aligns the section header table that follows.
    while (out.size() % 8)
        out += '\0';

    Elf64_Ehdr e{};
    std::memcpy(e.e_ident, ELFMAG, SELFMAG);
    e.e_ident[EI_CLASS] = ELFCLASS64;
    e.e_ident[EI_DATA] = ELFDATA2LSB;
    e.e_ident[EI_VERSION] = EV_CURRENT;
    e.e_type = ET_EXEC;
    e.e_machine = EM_X86_64;
    e.e_version = EV_CURRENT;
    e.e_ehsize = sizeof(Elf64_Ehdr);
    e.e_shoff = Elf64_Off(out.size());
    e.e_shentsize = sizeof(Elf64_Shdr);
    e.e_shnum = Elf64_Half(headers.size());
    e.e_shstrndx = Elf64_Half(headers.size() - 1);
    // The finished header is copied into the space reserved at the start.
    std::memcpy(out.data(), &e, sizeof e);
    out +=
        QByteArray(reinterpret_cast<const char*>(headers.constData()), headers.size() * qsizetype(sizeof(Elf64_Shdr)));
    return out;
}

// The string's UTF-16 units followed by a two-byte zero terminator, in the form the test writes
// string values into a block.
QByteArray Utf16z(const QString& Text)
{
    QByteArray out(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
    return out.append(2, '\0');
}

// The block most tests start from. The file version packs 11 and 65 into its high word and gives
// 11.65.0.0. The product version packs 2, 3, 4 and 5 and gives 2.3.4.5. It also has three strings.
TVersionBlock Sample()
{
    TVersionBlock b;
    b.FileVersionMS = 11u << 16 | 65;
    b.FileVersionLS = 0;
    b.ProductVersionMS = 2u << 16 | 3;
    b.ProductVersionLS = 4u << 16 | 5;
    b.FileFlagsMask = 0x3F;
    b.FileOS = 0x40004;
    b.Strings = {{"CompanyName", "Firma Sp. z o.o."}, {"ProductName", "Zażółć"}, {"FileVersion", "11.65"}};
    return b;
}

class VerInfoResTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // A counter that gives the files names prog1, prog2 and so on, so files written within one
    // test never overwrite each other.
    int written = 0;

    QString file(const QByteArray& Bytes)
    {
        const QString path = dir.file(QStringLiteral("prog%1").arg(++written));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return path;
    }
    // Wraps a block as the version section of an ELF file that also has a .text section.
    QString program(const QByteArray& Block) { return file(Elf({{".text", "code"}, {VersionSectionName, Block}})); }
};

TEST_F(VerInfoResTest, VersionStringTakesTheHalvesHighFirst)
{
    // 11u << 16 | 65 splits into 11 and 65, and a second argument of 0 gives the last two parts 0
    // and 0.
    EXPECT_EQ(VersionString(11u << 16 | 65, 0), "11.65.0.0");
    EXPECT_EQ(VersionString(0xFFFFFFFF, 1u << 16 | 2), "65535.65535.1.2");
    EXPECT_EQ(VersionString(0, 0), "0.0.0.0");
}

TEST_F(VerInfoResTest, MissingOrBrokenBlocksRaiseTheirErrors)
{
    const QByteArray good = BuildVersionBlock(Sample());
    TVersionBlock b = Sample();
    // A single four-byte little-endian translation entry, used by the roots that include one.
    QByteArray translation(4, '\0');
    qToLittleEndian(quint32(0x0415 | 1250u << 16), translation.data());
    // Builds a root with the given fixed part and, on request, a VarFileInfo holding that
    // translation, but never a StringFileInfo.
    const auto root = [&](const QByteArray& Fixed, bool WithTranslation) {
        TVersionNode n{"VS_VERSION_INFO", Fixed, false, {}};
        if (WithTranslation)
            n.Children << TVersionNode{"VarFileInfo", {}, true, {TVersionNode{"Translation", translation, false, {}}}};
        return EncodeVersionNode(n);
    };
    // Sorts the expected errors: no version information at all, a broken block, or a missing fixed
    // part.
    enum Kind { NoInfo, Info, NoFixed };
    const struct {
        const char* name;
        std::function<QString()> path;
        Kind kind;
        QString message;
    } cases[] = {
        {"no file", [&] { return dir.file("none"); }, NoInfo, "Niedostępna informacja o wersji."},
        {"no ELF file", [&] { return file("#!/bin/sh\nexit 0\n"); }, NoInfo, "Niedostępna informacja o wersji."},
        {"no section",
         [&] {
             return file(Elf({{".text", "code"}}));
         },
         NoInfo, "Niedostępna informacja o wersji."},
        {"an empty section", [&] { return program(QByteArray()); }, NoInfo, "Niedostępna informacja o wersji."},
        {"a section of another name",
         [&] {
             // A well-formed block in a section whose name is not VersionSectionName counts as no
             // version information.
             return file(Elf({{".verinfo2", good}}));
         },
         NoInfo, "Niedostępna informacja o wersji."},
        {"a block cut short", [&] { return program(good.left(good.size() / 2)); }, Info,
         "Niedostępna informacja o wersji."},
        {"a section past the file's end",
         [&] {
             // The section header states 4096 bytes more than the file holds. The section is
             // found, so the error is the broken-block kind rather than the no-information kind.
             return file(Elf({{VersionSectionName, good}}, 4096));
         },
         Info, "Niedostępna informacja o wersji."},
        {"no translation", [&] { return program(root(FixedFileInfo(b), false)); }, Info,
         "Brak informacji o wersji językowej."},
        {"a fixed block of 48 bytes", [&] { return program(root(FixedFileInfo(b).left(48), true)); }, NoFixed,
         "Brak informacji \"Fixed File Info\""},
        {"no fixed block", [&] { return program(root(QByteArray(), true)); }, NoFixed,
         "Brak informacji \"Fixed File Info\""},
    };
    // Reading a block cut in half, or a block without a translation, also gives the broken-block
    // kind. A fixed part cut to 48 bytes is treated like a missing one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TVerInfoRes r(c.path());
            ADD_FAILURE() << "read";
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
            // The three casts together require the thrown object to be of the expected kind and of
            // neither of the other two.
            EXPECT_EQ(dynamic_cast<const ENoVerInfoError*>(&e) != nullptr, c.kind == NoInfo);
            EXPECT_EQ(dynamic_cast<const EVerInfoError*>(&e) != nullptr, c.kind == Info);
            EXPECT_EQ(dynamic_cast<const eNoFixeVerInfo*>(&e) != nullptr, c.kind == NoFixed);
        }
    }
    // the one good block of the same files reads
    EXPECT_EQ(TVerInfoRes(program(good)).GetFileVersion(), "11.65.0.0");
}

TEST_F(VerInfoResTest, FlagsInTheirOrderWithinTheMask)
{
    // The texts come in one fixed order, not in bit order. With mask 1 only bit 1 survives and
    // gives Wersja testowa, so bit 2 is Pre-release. Bits 4 and 16 give no text even when the mask
    // lets them through.
    const struct {
        quint32 flags;
        quint32 mask;
        QStringList texts;
    } cases[] = {
        {1 | 2, 0x3F, {"Pre-release", "Wersja testowa"}},
        {1 | 2 | 8 | 32, 0x3F, {"Pre-release", "Wersja prywatna", "Wersja specjalna", "Wersja testowa"}},
        {1 | 2, 1, {"Wersja testowa"}},
        {4 | 16, 0xFF, {}},
        {0, 0xFF, {}},
    };
    // Each case builds its own file, so the flags are read back through the whole encode-and-read
    // path.
    for (const auto& c : cases) {
        TVersionBlock b = Sample();
        b.FileFlags = c.flags;
        b.FileFlagsMask = c.mask;
        EXPECT_EQ(TVerInfoRes(program(BuildVersionBlock(b))).FileFlags(), c.texts) << c.flags << " " << c.mask;
    }
}

TEST_F(VerInfoResTest, TargetSystemTexts)
{
    // Only the listed whole values have texts. 0x40001 has the same high part as 0x40004, yet it
    // is reported as unknown.
    const struct {
        quint32 os;
        QString text;
    } cases[] = {
        {1, "Przeznaczony dla 16-bitowych Windows"},
        {4, "Przeznaczony dla 32-bitowych Windows"},
        {0x10004, "Aplikacja DOSowa Win32 API"},
        {0x20002, "Przeznaczona dla 16-bit Protected Mode na 16-bitowym OS/2"},
        {0x40004, "Przeznaczona dla Win32 API w Windows NT"},
        {0, "Nieznana platforma systemowa"},
        {0x40001, "Nieznana platforma systemowa"},
    };
    for (const auto& c : cases) {
        TVersionBlock b = Sample();
        b.FileOS = c.os;
        EXPECT_EQ(TVerInfoRes(program(BuildVersionBlock(b))).GetFileOS(), c.text) << c.os;
    }
}

TEST_F(VerInfoResTest, StringsOfTheFirstTranslation)
{
    const TVerInfoRes r(program(BuildVersionBlock(Sample())));
    EXPECT_EQ(r.GetPreDefKeyString(viCompanyName), "Firma Sp. z o.o.");
    EXPECT_EQ(r.GetPreDefKeyString(viProductName), "Zażółć");
    // A key that is absent from the strings gives an empty string, not an error.
    EXPECT_EQ(r.GetPreDefKeyString(viComments), "");
    EXPECT_EQ(r.GetUserDefKeyString("FileVersion"), "11.65");
    EXPECT_EQ(r.GetUserDefKeyString("Autor"), "");
    // GetFileVersion is built from the fixed part, not from the FileVersion string, which reads
    // only 11.65.
    EXPECT_EQ(r.GetFileVersion(), "11.65.0.0");
    EXPECT_EQ(r.GetProductVersion(), "2.3.4.5");

    // two translations, tables keyed in upper case as other tools write them: the first
    // translation's table answers, whatever the order of the tables
    TVersionBlock b = Sample();
    // Two four-byte translation entries. The first one written decides which string table answers.
    QByteArray translations(8, '\0');
    qToLittleEndian(quint32(0x0409 | 1252u << 16), translations.data());
    qToLittleEndian(quint32(0x0415 | 1250u << 16), translations.data() + 4);
    const TVersionNode root{
        "VS_VERSION_INFO",
        FixedFileInfo(b),
        false,
        {TVersionNode{"StringFileInfo",
                      {},
                      true,
                      {TVersionNode{"041504E2", {}, true, {TVersionNode{"Comments", Utf16z("polski"), true, {}}}},
                       TVersionNode{"040904E4", {}, true, {TVersionNode{"Comments", Utf16z("english"), true, {}}}}}},
         TVersionNode{"VarFileInfo", {}, true, {TVersionNode{"Translation", translations, false, {}}}}}};
    // The answer is english because the translation listed first points at that table, even though
    // the table comes second in StringFileInfo.
    EXPECT_EQ(TVerInfoRes(program(EncodeVersionNode(root))).GetPreDefKeyString(viComments), "english");
}

// Reads the About window's two-column list row by row, as key and value.
QList<QPair<QString, QString>> Rows(const TExe_info_form& Form)
{
    QList<QPair<QString, QString>> rows;
    for (int i = 0; i < Form.lvVersionInfo->rowCount(); ++i)
        rows << qMakePair(Form.lvVersionInfo->item(i, 0)->text(), Form.lvVersionInfo->item(i, 1)->text());
    return rows;
}

TEST_F(VerInfoResTest, AboutWindowListsTheKeysThatHaveValues)
{
    TVersionBlock b = Sample();
    b.FileFlags = 1 | 2;
    // LegalTrademarks is empty, so it gets no row.
    b.Strings = {{"Comments", "Uwagi"}, {"Autor", "Jan"}, {"CompanyName", "Firma"}, {"LegalTrademarks", ""}};
    TExe_info_form form(program(BuildVersionBlock(b)));
    form.show();
    // The rows do not follow the strings' order: CompanyName comes before Comments, the
    // non-predefined Autor comes after them, and the rows built from the fixed part come last.
    const QList<QPair<QString, QString>> expected{{"CompanyName", "Firma"},
                                                  {"Comments", "Uwagi"},
                                                  {"Autor", "Jan"},
                                                  {"Wersja pliku", "11.65.0.0"},
                                                  {"Wersja produktu", "2.3.4.5"},
                                                  {"Znaczniki", "Pre-release, Wersja testowa"},
                                                  {"System operacyjny", "Przeznaczona dla Win32 API w Windows NT"}};
    EXPECT_EQ(Rows(form), expected);
    EXPECT_EQ(form.windowTitle(), "O PROGRAMIE");
    // shown again, listed once
    form.hide();
    form.show();
    EXPECT_EQ(Rows(form), expected);
    // Escape pressed in the list closes the window.
    QTest::keyClick(form.lvVersionInfo, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(VerInfoResTest, AboutWindowOpensCentredOnTheMainWindowWithOrWithoutAnOwnerAndWholeOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    main.setGeometry(screen.left() + 60, screen.top() + 40, 640, 480);
    main.show();
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned);
        TExe_info_form form(program(BuildVersionBlock(Sample())), owned ? &main : nullptr);
        form.show();
        // Up to 2 pixels of rounding are allowed between the two centres.
        EXPECT_LE((form.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
    }
    // a main window half off the screen: the window stays whole on it
    main.move(screen.right() - 100, screen.bottom() - 100);
    TExe_info_form form(program(BuildVersionBlock(Sample())));
    form.show();
    EXPECT_TRUE(screen.contains(form.frameGeometry()));
    // The main window's top-left corner is 100 pixels inside the screen's bottom-right corner.
    // Centring on it would put the About window partly off the screen, so the window is pushed
    // back until it ends exactly at that corner.
    EXPECT_EQ(form.frameGeometry().bottomRight(), screen.bottomRight());
}

TEST_F(VerInfoResTest, TheConsolesOwnBlock)
{
    // The built console program has its own version block, with no Comments or Autor strings and
    // no flags set.
    TExe_info_form form(QStringLiteral(SYN_BIN_DIR "/Durazova.syn"));
    form.show();
    QStringList keys;
    QString version, flags;
    for (const auto& [key, value] : Rows(form)) {
        keys << key;
        if (key == "Wersja pliku")
            version = value;
        if (key == "Znaczniki")
            flags = value;
    }
    EXPECT_EQ(version, "11.65.0.0");
    EXPECT_EQ(flags, "");
    EXPECT_FALSE(keys.contains("Comments"));
    EXPECT_FALSE(keys.contains("Autor"));
    EXPECT_EQ(keys.first(), "CompanyName");
    EXPECT_EQ(keys.last(), "System operacyjny");

    // this test program carries no block
    try {
        // Built without a path, the form throws ENoVerInfoError here.
        TExe_info_form own;
        ADD_FAILURE() << "opened";
    } catch (const ENoVerInfoError& e) {
        EXPECT_STREQ(e.what(), "Niedostępna informacja o wersji.");
    }
}

} // namespace
