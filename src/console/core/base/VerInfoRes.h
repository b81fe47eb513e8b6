// The version information of a program: a version block (translations, the 52-byte fixed file
// information, string tables) kept in an ELF section of the program file, and its reader.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <stdexcept>

enum TVerInfoType {
    viCompanyName,
    viFileDescription,
    viFileVersion,
    viInternalName,
    viLegalCopyright,
    viLegalTrademarks,
    viOriginalFilename,
    viProductName,
    viProductVersion,
    viComments
};
inline constexpr int VerInfoTypeCount = viComments + 1;
// The key names of TVerInfoType, in its order.
extern const char* const VerNameArray[VerInfoTypeCount];

class EVerInfoError : public std::runtime_error {
public:
    explicit EVerInfoError(const QString& Message) : std::runtime_error(Message.toStdString()) {}
};
class ENoVerInfoError : public std::runtime_error {
public:
    explicit ENoVerInfoError(const QString& Message) : std::runtime_error(Message.toStdString()) {}
};
class eNoFixeVerInfo : public std::runtime_error {
public:
    explicit eNoFixeVerInfo(const QString& Message) : std::runtime_error(Message.toStdString()) {}
};

// The section of the program file that holds the block.
inline constexpr char VersionSectionName[] = ".verinfo";

// "%d.%d.%d.%d" of the high and low 16 bits of MS, then of LS.
QString VersionString(quint32 MS, quint32 LS);

// Reads everything at once; a file without the section, or with one that is short or lacks the
// translation or the fixed block, raises the matching error.
class TVerInfoRes {
public:
    explicit TVerInfoRes(const QString& FileName);

    QString GetPreDefKeyString(TVerInfoType Key) const;
    // the value of any string key of the first translation; empty when there is none
    QString GetUserDefKeyString(const QString& Key) const;
    QString GetFileVersion() const;
    QString GetProductVersion() const;
    QString GetFileOS() const;
    // texts of the file flags that are set, in a fixed order
    const QStringList& FileFlags() const { return FFileFlags; }
    const QString& FileName() const { return FFileName; }

private:
    // the value of the block at Path ("\" the root, "\VarFileInfo\Translation", ...); false
    // when there is none
    bool Query(const QString& Path, qsizetype& Offset, qsizetype& Size) const;
    quint32 FixedWord(int Index) const;

    QString FFileName;
    quint32 FHandle = 0;
    quint32 FSize = 0;
    QByteArray RezBuffer;
    qsizetype FixedFileInfoBuf = -1; // offset of the fixed block in RezBuffer
    quint32 TransTable = 0;          // language (low 16 bits) and code page (high 16 bits)
    QStringList FFileFlags;
};

// One node of a block: a key, a binary or text value and its children.
struct TVersionNode {
    QString Key;
    QByteArray Value; // a text value is UTF-16 with its terminating zero
    bool Text = false;
    QList<TVersionNode> Children;
};
QByteArray EncodeVersionNode(const TVersionNode& Node);

// What a build writes into the section.
struct TVersionBlock {
    quint32 FileVersionMS = 0;
    quint32 FileVersionLS = 0;
    quint32 ProductVersionMS = 0;
    quint32 ProductVersionLS = 0;
    quint32 FileFlagsMask = 0;
    quint32 FileFlags = 0;
    quint32 FileOS = 0;
    quint16 Language = 0x0415;
    quint16 CodePage = 1250;
    QList<QPair<QString, QString>> Strings; // key and value
};
// The fixed block of Block, 52 bytes.
QByteArray FixedFileInfo(const TVersionBlock& Block);
QByteArray BuildVersionBlock(const TVersionBlock& Block);

// The contents of the named section of an ELF file; empty when the file is no ELF file or has
// no such section with contents. Size receives the section's size as its header gives it.
QByteArray ReadElfSection(const QString& FileName, const QString& Section, quint64& Size);
