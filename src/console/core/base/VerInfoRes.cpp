/*
 * Reads and writes a version block laid out as a tree of nodes. Each node has a 6-byte header
 * (total length, value length, type), a zero-terminated UTF-16 key, a value at the next 4-aligned
 * offset, and children at 4-aligned offsets. TVerInfoRes takes the block from an ELF section
 * through ReadElfSection, checks the root, then uses Query to find the translation and the fixed
 * block. String values are then looked up under StringFileInfo and the translation's name.
 * BuildVersionBlock and EncodeVersionNode write the same layout, so a block they build can be read
 * back by TVerInfoRes.
 */
#include "console/core/base/VerInfoRes.h"

#include <QFile>
#include <QtEndian>

#include <elf.h>

#include <cstring>

// Indexed by TVerInfoType, so its order must follow the enum's.
const char* const VerNameArray[VerInfoTypeCount] = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments",
};

namespace {

// Thirteen little-endian 32-bit words, 13 × 4 = 52 bytes; FixedWord indexes them by word.
constexpr qsizetype FixedFileInfoSize = 52;
constexpr quint32 FixedSignature = 0xFEEF04BD;
constexpr qsizetype NodeHeaderSize = 6; // length, value length, type

const QString NoVerInfo = QStringLiteral("Niedostępna informacja o wersji.");

qsizetype Align4(qsizetype Offset)
{
    // Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16.
    return (Offset + 3) & ~qsizetype(3);
}

// Little-endian numbers of the block, read a byte at a time: the callers check the bounds.
quint16 Word(const QByteArray& Buffer, qsizetype Offset)
{
    // Low byte first, whatever the host's order: the bytes 0x34 0x12 give 0x1234.
    return quint16(uchar(Buffer.at(Offset)) | uchar(Buffer.at(Offset + 1)) << 8);
}

quint32 DWord(const QByteArray& Buffer, qsizetype Offset)
{
    // The low word comes first, then the high word shifted by 16.
    return quint32(Word(Buffer, Offset)) | quint32(Word(Buffer, Offset + 2)) << 16;
}

void PutWord(QByteArray& Buffer, qsizetype Offset, quint16 Value)
{
    // Writes in place, so Buffer must already hold Offset + 2 bytes; EncodeVersionNode reserves
    // its header for this.
    qToLittleEndian(Value, Buffer.data() + Offset);
}

void Pad4(QByteArray& Buffer)
{
    // Zero padding on the writing side, matching the Align4 steps that ReadNode and Query take
    // when reading.
    while (Buffer.size() % 4 != 0)
        Buffer.append('\0');
}

QByteArray Utf16z(const QString& Text)
{
    // Each character becomes two bytes, low first, followed by a zero character: "ab" gives 61 00
    // 62 00 00 00.
    QByteArray out;
    for (const QChar c : Text) {
        const quint16 u = c.unicode();
        out.append(char(u & 0xFF)).append(char(u >> 8));
    }
    return out.append(2, '\0');
}

// One node of RezBuffer, its bounds checked against its parent's end.
struct Node {
    // With Valid false the other fields may be partly set and must not be used.
    bool Valid = false;
    QString Key;
    // Value, Children and End are offsets into the buffer; ValueSize is in bytes.
    qsizetype Value = 0;
    qsizetype ValueSize = 0;
    qsizetype Children = 0;
    qsizetype End = 0;
};

Node ReadNode(const QByteArray& Buffer, qsizetype Offset, qsizetype Limit)
{
    Node n;
    // The header must fit before Limit, which is at most the buffer size, so every Word read stays
    // inside the buffer.
    if (Offset < 0 || Offset + NodeHeaderSize > Limit)
        return n;
    const qsizetype length = Word(Buffer, Offset);
    const qsizetype valueLength = Word(Buffer, Offset + 2);
    const bool text = Word(Buffer, Offset + 4) == 1;
    n.End = Offset + length;
    // A length shorter than the header, or one that runs past the parent's end, makes the node
    // invalid.
    if (length < NodeHeaderSize || n.End > Limit)
        return n;
    qsizetype at = Offset + NodeHeaderSize;
    // The key is read up to its zero character; reaching the node's end first makes the node
    // invalid.
    for (;; at += 2) {
        if (at + 2 > n.End)
            return n;
        const quint16 c = Word(Buffer, at);
        if (c == 0)
            break;
        n.Key.append(QChar(c));
    }
    // The value starts at the 4-aligned offset after the terminator. For the root key
    // "VS_VERSION_INFO" (15 characters) the terminator is at 6 + 30 = 36, so the value starts at
    // Align4(38) = 40.
    n.Value = Align4(at + 2);
    // For a text node the length counts UTF-16 units: a value length of 5 is 10 bytes.
    n.ValueSize = text ? valueLength * 2 : valueLength;
    if (n.Value + n.ValueSize > n.End)
        return n;
    // Children start at the next 4-aligned offset after the value.
    n.Children = Align4(n.Value + n.ValueSize);
    n.Valid = true;
    return n;
}

} // namespace

QString VersionString(quint32 MS, quint32 LS)
{
    return QStringLiteral("%1.%2.%3.%4").arg(MS >> 16).arg(MS & 0xFFFF).arg(LS >> 16).arg(LS & 0xFFFF);
}

TVerInfoRes::TVerInfoRes(const QString& FileName) : FFileName(FileName)
{
    quint64 size = 0;
    // Size stays 0 when no section of that name exists, which raises ENoVerInfoError. A section
    // that is named but unreadable leaves Size set and the buffer empty, which raises
    // EVerInfoError instead.
    RezBuffer = ReadElfSection(FFileName, QString::fromLatin1(VersionSectionName), size);
    // Clamped so a section larger than 32 bits does not wrap around to 0.
    FSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : quint32(size);
    if (FSize == 0)
        throw ENoVerInfoError(NoVerInfo);
    if (RezBuffer.isEmpty() || !ReadNode(RezBuffer, 0, RezBuffer.size()).Valid)
        throw EVerInfoError(NoVerInfo);

    qsizetype at = 0, length = 0;
    // Only the first 4 bytes of the Translation value are used: the language in the low 16 bits
    // and the code page in the high 16 bits.
    if (!Query(QStringLiteral("\\VarFileInfo\\Translation"), at, length) || length < 4)
        throw EVerInfoError(QStringLiteral("Brak informacji o wersji językowej."));
    TransTable = DWord(RezBuffer, at);

    // "\" splits into no parts, so Query returns the root's own value, which is the fixed block;
    // it needs all 52 bytes.
    if (!Query(QStringLiteral("\\"), at, length) || length < FixedFileInfoSize)
        throw eNoFixeVerInfo(QStringLiteral("Brak informacji \"Fixed File Info\""));
    // Set only after the length check, so every FixedWord index from 0 to 12 lies inside the
    // buffer.
    FixedFileInfoBuf = at;

    // Word 6 is the mask and word 7 the flags, as FixedFileInfo writes them; a bit counts only
    // when it is set in both.
    const quint32 flags = FixedWord(7) & FixedWord(6);
    const struct {
        quint32 bit;
        const char* text;
    } names[] = {{2, "Pre-release"}, {8, "Wersja prywatna"}, {32, "Wersja specjalna"}, {1, "Wersja testowa"}};
    for (const auto& n : names)
        if (flags & n.bit)
            FFileFlags << QString::fromUtf8(n.text);
}

bool TVerInfoRes::Query(const QString& Path, qsizetype& Offset, qsizetype& Size) const
{
    // Every query starts at the root. Each part of the path is looked for only among the current
    // node's children, within that node's End. Keys compare without regard to case, and the first
    // match wins.
    Node n = ReadNode(RezBuffer, 0, RezBuffer.size());
    for (const QString& part : Path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        qsizetype at = n.Children;
        const qsizetype end = n.End;
        bool found = false;
        while (at < end) {
            const Node child = ReadNode(RezBuffer, at, end);
            // A malformed child ends the search as not found; the search does not skip past it.
            if (!child.Valid)
                return false;
            if (child.Key.compare(part, Qt::CaseInsensitive) == 0) {
                n = child;
                found = true;
                break;
            }
            // The next sibling starts at the 4-aligned end of this one.
            at = Align4(child.End);
        }
        if (!found)
            return false;
    }
    Offset = n.Value;
    Size = n.ValueSize;
    // A node with an empty value, such as StringFileInfo itself, gives false even when it exists.
    return n.ValueSize > 0;
}

quint32 TVerInfoRes::FixedWord(int Index) const
{
    // Index × 4 bytes into the fixed block located by the constructor.
    return DWord(RezBuffer, FixedFileInfoBuf + Index * 4);
}

QString TVerInfoRes::GetPreDefKeyString(TVerInfoType Key) const
{
    return GetUserDefKeyString(QString::fromLatin1(VerNameArray[Key]));
}

QString TVerInfoRes::GetUserDefKeyString(const QString& Key) const
{
    // The table name is the language then the code page, each as 4 lower-case hex digits. Language
    // 0x0415 with code page 1250 (0x04e2) gives "041504e2"; Query's case-insensitive comparison
    // also matches upper-case names.
    const QString path = QString::asprintf("\\StringFileInfo\\%.4x%.4x\\", TransTable & 0xFFFF, TransTable >> 16) + Key;
    qsizetype at = 0, size = 0;
    if (!Query(path, at, size))
        return QString();
    QString value;
    // Reads UTF-16 units until a zero or the end of the value, so a value without a terminator is
    // still read whole.
    for (qsizetype i = at; i + 2 <= at + size; i += 2) {
        const quint16 c = Word(RezBuffer, i);
        if (c == 0)
            break;
        value.append(QChar(c));
    }
    return value;
}

QString TVerInfoRes::GetFileVersion() const
{
    return VersionString(FixedWord(2), FixedWord(3));
}

QString TVerInfoRes::GetProductVersion() const
{
    return VersionString(FixedWord(4), FixedWord(5));
}

QString TVerInfoRes::GetFileOS() const
{
    // Word 8 is the FileOS that FixedFileInfo writes; a value not listed here gives the generic
    // text.
    switch (FixedWord(8)) {
    case 1:
        return QStringLiteral("Przeznaczony dla 16-bitowych Windows");
    case 2:
        return QStringLiteral("Przeznaczony dla 16-bit Protected Mode");
    case 3:
        return QStringLiteral("Przeznaczony dla 32-bit Protected Mode");
    case 4:
        return QStringLiteral("Przeznaczony dla 32-bitowych Windows");
    case 0x10000:
        return QStringLiteral("Przeznaczony dla MS-DOS");
    case 0x10001:
        return QStringLiteral("Aplikacja DOSowa 16-bitowych Windows");
    case 0x10004:
        return QStringLiteral("Aplikacja DOSowa Win32 API");
    case 0x20000:
        return QStringLiteral("Przeznaczony dla 16-bitowego OS/2");
    case 0x20002:
        return QStringLiteral("Przeznaczona dla 16-bit Protected Mode na 16-bitowym OS/2");
    case 0x30000:
        return QStringLiteral("Przeznaczony dla 32-bitowego OS/2");
    case 0x30003:
        return QStringLiteral("Przeznaczona dla 32-bit Protected Mode na 32-bitowym OS/2");
    case 0x40000:
        return QStringLiteral("Przeznaczony dla Windows NT");
    case 0x40004:
        return QStringLiteral("Przeznaczona dla Win32 API w Windows NT");
    default:
        return QStringLiteral("Nieznana platforma systemowa");
    }
}

QByteArray EncodeVersionNode(const TVersionNode& Node)
{
    // The header is reserved as zeros and filled at the end, once the node's total size, children
    // included, is known.
    QByteArray out(NodeHeaderSize, '\0');
    out += Utf16z(Node.Key);
    // Padding comes before the value even when the value is empty, matching ReadNode's Align4(at +
    // 2).
    Pad4(out);
    out += Node.Value;
    for (const TVersionNode& child : Node.Children) {
        // Each child is padded to 4 first, matching Align4(child.End) in Query.
        Pad4(out);
        out += EncodeVersionNode(child);
    }
    // A text value's length is in UTF-16 units and includes the terminator: Utf16z("1.0") is 8
    // bytes, which gives 4.
    const qsizetype valueLength = Node.Text ? Node.Value.size() / 2 : Node.Value.size();
    PutWord(out, 0, quint16(out.size()));
    PutWord(out, 2, quint16(valueLength));
    PutWord(out, 4, Node.Text ? 1 : 0);
    return out;
}

QByteArray FixedFileInfo(const TVersionBlock& Block)
{
    // The order follows the FixedWord indexes: 2 and 3 the file version, 4 and 5 the product
    // version, 6 the mask, 7 the flags, 8 the OS.
    const quint32 words[13] = {FixedSignature,
                               0x00010000, // structure version 1.0
                               Block.FileVersionMS,
                               Block.FileVersionLS,
                               Block.ProductVersionMS,
                               Block.ProductVersionLS,
                               Block.FileFlagsMask,
                               Block.FileFlags,
                               Block.FileOS,
                               1, // an application
                               0,
                               0,
                               0};
    QByteArray out(FixedFileInfoSize, '\0');
    for (int i = 0; i < 13; ++i)
        qToLittleEndian(words[i], out.data() + i * 4);
    return out;
}

QByteArray BuildVersionBlock(const TVersionBlock& Block)
{
    // The table is named as GetUserDefKeyString rebuilds the name from TransTable; with no Strings
    // it has no children.
    TVersionNode table{QString::asprintf("%.4x%.4x", Block.Language, Block.CodePage), {}, true, {}};
    for (const auto& [key, value] : Block.Strings)
        table.Children << TVersionNode{key, Utf16z(value), true, {}};
    QByteArray translation(4, '\0');
    // The language goes in the low half and the code page in the high half, the order the reader
    // takes TransTable apart in.
    qToLittleEndian(quint32(Block.Language) | quint32(Block.CodePage) << 16, translation.data());
    // The root's binary value is the fixed block, which Query("\") returns; the 4-byte Translation
    // meets the reader's length check.
    const TVersionNode root{QStringLiteral("VS_VERSION_INFO"),
                            FixedFileInfo(Block),
                            false,
                            {TVersionNode{QStringLiteral("StringFileInfo"), {}, true, {table}},
                             TVersionNode{QStringLiteral("VarFileInfo"),
                                          {},
                                          true,
                                          {TVersionNode{QStringLiteral("Translation"), translation, false, {}}}}}};
    return EncodeVersionNode(root);
}

QByteArray ReadElfSection(const QString& FileName, const QString& Section, quint64& Size)
{
    // Reset first, so every early return reports a size of 0.
    Size = 0;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const quint64 fileSize = quint64(file.size());
    Elf64_Ehdr header;
    // Accepts only 64-bit little-endian ELF files with the standard section-header size and a
    // string-table index within the section count.
    if (file.read(reinterpret_cast<char*>(&header), sizeof header) != qint64(sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx >= header.e_shnum)
        return {};
    const quint64 tableSize = quint64(header.e_shnum) * sizeof(Elf64_Shdr);
    // Comparing against fileSize minus the offset, rather than adding, keeps e_shoff plus
    // tableSize from overflowing.
    if (header.e_shoff > fileSize || tableSize > fileSize - header.e_shoff || !file.seek(qint64(header.e_shoff)))
        return {};
    QList<Elf64_Shdr> sections(header.e_shnum);
    if (file.read(reinterpret_cast<char*>(sections.data()), qint64(tableSize)) != qint64(tableSize))
        return {};
    // Sections of type NOBITS have no bytes in the file; a short read also gives empty.
    const auto contents = [&](const Elf64_Shdr& s) -> QByteArray {
        if (s.sh_type == SHT_NOBITS || s.sh_offset > fileSize || s.sh_size > fileSize - s.sh_offset ||
            !file.seek(qint64(s.sh_offset)))
            return {};
        const QByteArray data = file.read(qint64(s.sh_size));
        return quint64(data.size()) == s.sh_size ? data : QByteArray();
    };
    // When the name table cannot be read it is empty, so every section is skipped and the result
    // is empty.
    const QByteArray names = contents(sections[header.e_shstrndx]);
    const QByteArray wanted = Section.toLatin1();
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= quint64(names.size()) || s.sh_type == SHT_NOBITS)
            continue;
        const char* name = names.constData() + s.sh_name;
        // strnlen is limited to the bytes left in the name table, so an unterminated name cannot
        // be read past its end.
        const auto room = size_t(names.size() - qsizetype(s.sh_name));
        if (QByteArray(name, qsizetype(strnlen(name, room))) != wanted)
            continue;
        // Set before the contents are read, so an unreadable section returns empty with a nonzero
        // Size.
        Size = s.sh_size;
        return contents(s);
    }
    return {};
}
