/*
 * Exercises TXMLConfig, a settings store that maps backslash-separated keys onto an XML document:
 * every part but the last names an element nested under the root, and the last part names an
 * attribute of that element. The tests follow one object through loading a file, reading typed
 * values with defaults, setting values and saving. A save makes a backup, narrows permissions to
 * the owner, takes a lock file and merges only the changed keys into the file as it is on disk at
 * that moment. Values are stored as locale-free text, so several tests run under a Polish default
 * locale. Conversion failures, bad key names, document type declarations and damaged files are all
 * expected to raise ESynError.
 */
#include "common/XMLConf.h"
#include "support/Files.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <QDir>

#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::fileMode;
using testsupport::readFile;
using testsupport::writeFile;

// If the bytes are not well-formed XML, the current test fails with the raw text. The empty
// document is still returned, so the test goes on and reports each later mismatch.
QDomDocument parse(const QByteArray& data)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(data)) << data.toStdString();
    return doc;
}

// The document text as QDom writes it, to compare a document before and after an operation.
QString docText(const TXMLConfig& cfg)
{
    // An indent of -1 writes the whole document with no added whitespace, so two texts are equal
    // only when the node trees match.
    return cfg.GetDoc().toString(-1);
}

// Typed conversions must not follow the locale: a Polish default locale writes "1,5".
class PolishLocale {
public:
    // The constructor saves the current default locale before replacing it, and the destructor
    // restores it. A failing test therefore cannot leave the Polish locale in force for the tests
    // after it.
    PolishLocale() : m_saved(QLocale()) { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }
    ~PolishLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace

TEST(XMLConfTest, NestedKeyIsSavedAsElementsUnderTheRootWithTheLastPartAsAttribute)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    // The second argument is the root element's tag; a path with no file on disk yet is not an
    // error at construction.
    TXMLConfig cfg(file, "CONFIG");
    // Three parts: the first two become nested elements, and "Server" becomes an attribute of the
    // innermost one.
    cfg.SetValue("Tarnivex\\Durazova\\Server", "LINUX");
    cfg.Save();

    const QDomElement root = parse(readFile(file)).documentElement();
    EXPECT_EQ(root.tagName(), "CONFIG");
    // Exactly one child at each level: the key adds no text nodes and no extra elements.
    EXPECT_EQ(root.childNodes().count(), 1);
    const QDomElement tarnivex = root.firstChildElement();
    EXPECT_EQ(tarnivex.tagName(), "Tarnivex");
    EXPECT_EQ(tarnivex.childNodes().count(), 1);
    const QDomElement durazova = tarnivex.firstChildElement();
    EXPECT_EQ(durazova.tagName(), "Durazova");
    EXPECT_EQ(durazova.attributes().count(), 1);
    EXPECT_EQ(durazova.attribute("Server"), "LINUX");
    EXPECT_FALSE(durazova.hasChildNodes());

    // A fresh object on the same file checks that the written text survives a load.
    TXMLConfig again(file, "CONFIG");
    EXPECT_EQ(again.GetValue("Tarnivex\\Durazova\\Server", "?"), "LINUX");
}

TEST(XMLConfTest, PathFormsThatAddressTheSameValue)
{
    TXMLConfig cfg;
    cfg.SetValue("Tarnivex\\Durazova\\Server", "LINUX");
    // All three forms reduce to Tarnivex, Durazova, Server. A leading root tag is dropped, and
    // empty parts from leading, trailing or doubled separators are skipped.
    for (const char* path : {"CONFIG\\Tarnivex\\Durazova\\Server", "\\Tarnivex\\\\Durazova\\Server\\",
                             "\\CONFIG\\Tarnivex\\Durazova\\Server"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(cfg.GetValue(path, "?"), "LINUX");
    }
    // The root name is case-sensitive: "config" is an element of its own.
    EXPECT_EQ(cfg.GetValue("config\\Tarnivex\\Durazova\\Server", "?"), "?");

    // One part is an attribute of the root itself, even when it bears the root's name.
    cfg.SetValue("Flag", "1");
    // Unlike the longer forms above, a lone part equal to the root tag is not stripped: it stays
    // as the attribute name.
    cfg.SetValue("CONFIG", "2");
    const QDomElement root = cfg.GetDoc().documentElement();
    EXPECT_EQ(root.attribute("Flag"), "1");
    EXPECT_EQ(root.attribute("CONFIG"), "2");
}

TEST(XMLConfTest, SaveWritesOnlyAfterAChangeAndKeepsThePreviousFileAsBak)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    const QString bak = file + ".bak";
    TXMLConfig cfg(file, "CONFIG");

    cfg.Save(); // nothing changed
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(bak));

    cfg.SetValue("A\\B", "1");
    // A new text raises the modified flag, and a successful Save clears it; with nothing modified,
    // the Save above did not even create the file.
    EXPECT_TRUE(cfg.Modified());
    cfg.Save(); // first save: nothing to back up
    EXPECT_FALSE(cfg.Modified());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(bak));

    // A file that is rewritten would lose this text.
    writeFile(file, "<CONFIG marker=\"outside\"/>");
    // Setting the text the object already holds is no change. The following Save therefore leaves
    // the outside edit untouched and makes no backup.
    cfg.SetValue("A\\B", "1");
    EXPECT_FALSE(cfg.Modified());
    cfg.Save();
    EXPECT_EQ(readFile(file), "<CONFIG marker=\"outside\"/>");
    EXPECT_FALSE(QFileInfo::exists(bak));

    // A real change. The save backs up the file as it is on disk, outside edit included, and
    // writes the new value on top of that content, so the marker attribute also survives into the
    // new file.
    cfg.SetValue("A\\B", "2");
    cfg.Save();
    EXPECT_EQ(readFile(bak), "<CONFIG marker=\"outside\"/>");
    TXMLConfig reread(file, "CONFIG");
    EXPECT_EQ(reread.GetValue("A\\B", "?"), "2");
    EXPECT_EQ(reread.GetValue("marker", "?"), "outside");
}

TEST(XMLConfTest, WrittenFileAndBakAreOwnerOnlyEvenWhenTheyWereWider)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    const QString bak = file + ".bak";

    // A newly created file gets mode 0600: read and write for the owner only.
    TXMLConfig fresh(file, "CONFIG");
    fresh.SetValue("A", "1");
    fresh.Save();
    EXPECT_EQ(fileMode(file), 0600u);

    // Files left at 0644 before the load are narrowed to 0600 by the save. The backup receives the
    // file's content from just before the save, replacing the older backup's text.
    writeFile(file, "<CONFIG A=\"1\"/>", 0644);
    writeFile(bak, "<CONFIG/>", 0644);
    TXMLConfig cfg(file, "CONFIG");
    cfg.SetValue("A", "2");
    cfg.Save();
    EXPECT_EQ(fileMode(file), 0600u);
    EXPECT_EQ(fileMode(bak), 0600u);
    EXPECT_EQ(readFile(bak), "<CONFIG A=\"1\"/>");

    const QString other = dir.file("other.xml");
    // SaveAs to a new path gets the same owner-only mode.
    cfg.SaveAs(other);
    EXPECT_EQ(fileMode(other), 0600u);
}

TEST(XMLConfTest, ReadingAMissingKeyAddsEmptyElementsInMemoryOnly)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    const QByteArray original = "<CONFIG a=\"1\"/>";
    writeFile(file, original);
    TXMLConfig cfg(file, "CONFIG");

    // A read of a missing key returns the default but creates the elements X and Y in the
    // in-memory document. It adds no attribute Z and does not mark the object modified.
    EXPECT_EQ(cfg.GetValue("X\\Y\\Z", "default"), "default");
    const QDomElement x = cfg.GetDoc().documentElement().firstChildElement("X");
    ASSERT_FALSE(x.isNull());
    const QDomElement y = x.firstChildElement("Y");
    ASSERT_FALSE(y.isNull());
    EXPECT_EQ(y.attributes().count(), 0);
    EXPECT_FALSE(y.hasChildNodes());
    EXPECT_FALSE(cfg.Modified());

    // Nothing is modified, so the file keeps its exact original bytes and no backup is made.
    cfg.Save();
    EXPECT_EQ(readFile(file), original);
    EXPECT_FALSE(QFileInfo::exists(file + ".bak"));

    // A save writes the changed keys alone: what a read added never reaches the file.
    cfg.SetValue("a", "2");
    cfg.Save();
    // The saved file is parsed rather than compared as text, since the save may lay the file out
    // differently from the hand-written original.
    const QDomElement saved = parse(readFile(file)).documentElement();
    EXPECT_EQ(saved.attribute("a"), "2");
    EXPECT_TRUE(saved.firstChildElement("X").isNull());
}

TEST(XMLConfTest, WritingTheStoredTextOrAnEmptyTextToAMissingKeyChangesNothing)
{
    TXMLConfig cfg;
    // An empty text for a key with no attribute counts as no change. Comparing the whole document
    // text proves that not even the intermediate A and B elements are created.
    const QString before = docText(cfg);
    cfg.SetValue("A\\B\\C", "");
    EXPECT_EQ(docText(cfg), before);
    EXPECT_FALSE(cfg.Modified());

    // An integer is stored as its decimal text, so the document equals one given the string "5".
    cfg.SetValue("A\\B\\C", 5);
    const QString after = docText(cfg);
    TXMLConfig other;
    other.SetValue("A\\B\\C", "5");
    EXPECT_EQ(after, docText(other));
}

TEST(XMLConfTest, TypedValuesAreWrittenInLocaleFreeTextForms)
{
    // Every case writes under this locale, then reads the raw text back as a string and again in
    // the written type.
    PolishLocale polish;
    TXMLConfig cfg;
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));

    // write stores one value in key v, text is the stored attribute text, and readsBack reads it
    // in the written type. Each read passes a default that differs from the value, so a silent
    // fallback to the default would fail.
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* text;
        std::function<bool()> readsBack;
    };
    // true is stored as "-1" and false as "0". 0.1 + 0.2 is stored with 17 significant digits, so
    // the read gives back the identical double. A date-time is stored as year-month-day, a space,
    // then a 24-hour time with seconds.
    const Case cases[] = {
        {"negative integer", [&] { cfg.SetValue("v", -5); }, "-5", [&] { return cfg.GetValue("v", 0) == -5; }},
        {"true", [&] { cfg.SetValue("v", true); }, "-1", [&] { return cfg.GetValue("v", false); }},
        {"false", [&] { cfg.SetValue("v", false); }, "0", [&] { return !cfg.GetValue("v", true); }},
        {"double", [&] { cfg.SetValue("v", 1.5); }, "1.5", [&] { return cfg.GetValue("v", 0.0) == 1.5; }},
        {"double, many digits", [&] { cfg.SetValue("v", 0.1 + 0.2); }, "0.30000000000000004",
         [&] { return cfg.GetValue("v", 0.0) == 0.1 + 0.2; }},
        {"date and time", [&] { cfg.SetValue("v", when); }, "2024-03-05 07:08:09",
         [&] { return cfg.GetValue("v", QDateTime()) == when; }},
        {"time", [&] { cfg.SetValue("v", QTime(23, 0, 1)); }, "23:00:01",
         [&] { return cfg.GetValue("v", QTime()) == QTime(23, 0, 1); }},
    };
    // All cases share key v, each overwriting the previous case's text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        EXPECT_EQ(cfg.GetValue("v", "?"), c.text);
        EXPECT_TRUE(c.readsBack());
    }
}

TEST(XMLConfTest, IntegerAndBooleanReads)
{
    TXMLConfig cfg;
    // Each text is read both as int and as bool; nullopt means that read must throw ESynError.
    struct Case {
        const char* text;
        std::optional<int> integer; // nullopt: conversion error
        std::optional<bool> boolean;
    };
    // Worked numbers: 256 is 0x100, whose lowest byte is 0, so it reads false; 257 is 0x101 and
    // reads true. 99999999999 is beyond the int maximum of 2147483647 and fails like a fraction or
    // the empty text.
    const Case cases[] = {
        {"42", 42, true},
        {"-1", -1, true},
        {"1", 1, true},
        {"0", 0, false},
        {"256", 256, false}, // only the lowest byte counts
        {"257", 257, true},
        {"x", std::nullopt, std::nullopt},
        {"12x", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The placeholder makes the next SetValue replace an existing attribute. Writing the empty
        // text to a missing attribute would be no change, so the read would just give the default.
        cfg.SetValue("K\\v", "placeholder");
        cfg.SetValue("K\\v", c.text);
        // The default 7 matches no expected integer, and the bool default is the opposite of the
        // expected value, so a returned default cannot pass.
        if (c.integer)
            EXPECT_EQ(cfg.GetValue("K\\v", 7), *c.integer);
        else
            EXPECT_THROW(cfg.GetValue("K\\v", 7), ESynError);
        if (c.boolean)
            EXPECT_EQ(cfg.GetValue("K\\v", !*c.boolean), *c.boolean);
        else
            EXPECT_THROW(cfg.GetValue("K\\v", true), ESynError);
    }
}

TEST(XMLConfTest, DoubleDateAndTimeReadsRefuseOtherForms)
{
    // Under a Polish locale a comma decimal would be accepted by a locale-following read; the
    // table expects it refused.
    PolishLocale polish;
    TXMLConfig cfg;
    struct Case {
        const char* text;
        std::function<void()> read;
        bool converts;
    };
    const auto asDouble = [&] { return cfg.GetValue("v", 0.0); };
    const auto asDateTime = [&] { return cfg.GetValue("v", QDateTime()); };
    const auto asTime = [&] { return cfg.GetValue("v", QTime()); };
    // Refused forms: a comma decimal, letters, the 29th of February in a non-leap year, day-first
    // order, a date with no time, hour 24, and single-digit time fields.
    const Case cases[] = {
        {"-2.25", asDouble, true},
        {"2,25", asDouble, false},
        {"abc", asDouble, false},
        {"2024-02-29 23:59:58", asDateTime, true},
        {"2023-02-29 10:00:00", asDateTime, false},
        {"29.02.2024 10:00:00", asDateTime, false},
        {"2024-02-29", asDateTime, false},
        {"23:59:59", asTime, true},
        {"24:00:00", asTime, false},
        {"7:5", asTime, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cfg.SetValue("v", c.text);
        if (c.converts)
            EXPECT_NO_THROW(c.read());
        else
            EXPECT_THROW(c.read(), ESynError);
    }
    // The table only checks whether a read throws; these two reads also check the converted
    // values.
    cfg.SetValue("v", "2024-02-29 23:59:58");
    EXPECT_EQ(asDateTime(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    cfg.SetValue("v", "-2.25");
    EXPECT_EQ(asDouble(), -2.25);
}

TEST(XMLConfTest, ConversionErrorNamesTheTextAndTheKey)
{
    TXMLConfig cfg;
    // The expected message quotes the bad text in double quotes and gives the key as written,
    // backslash included.
    cfg.SetValue("SYN_SERVICE\\INTERVAL", "abc");
    try {
        cfg.GetValue("SYN_SERVICE\\INTERVAL", 60);
        FAIL() << "no conversion error";
    } catch (const ESynError& e) {
        EXPECT_TRUE(e.message().contains("\"abc\"")) << e.what();
        EXPECT_TRUE(e.message().contains("SYN_SERVICE\\INTERVAL")) << e.what();
    }
}

TEST(XMLConfTest, MissingAttributeGivesTheDefaultOfEveryType)
{
    // Every read targets a missing attribute. Each default, including a time with milliseconds,
    // must come back exactly, and the object stays unmodified even though the reads create the M
    // element.
    TXMLConfig cfg;
    const QDateTime when(QDate(2020, 1, 2), QTime(3, 4, 5, 678));
    EXPECT_EQ(cfg.GetValue("M\\s", "def"), "def");
    EXPECT_EQ(cfg.GetValue("M\\i", -3), -3);
    EXPECT_TRUE(cfg.GetValue("M\\b", true));
    EXPECT_FALSE(cfg.GetValue("M\\b", false));
    EXPECT_EQ(cfg.GetValue("M\\d", 2.5), 2.5);
    EXPECT_EQ(cfg.GetValue("M\\dt", when), when);
    EXPECT_EQ(cfg.GetValue("M\\t", QTime(1, 2, 3)), QTime(1, 2, 3));
    EXPECT_FALSE(cfg.Modified());
}

TEST(XMLConfTest, EmptyPathIsAnError)
{
    TXMLConfig cfg;
    // These paths have no part left once empty parts are skipped. Each one throws for both reads
    // and the write, and the document text stays unchanged.
    const QString before = docText(cfg);
    for (const char* path : {"", "\\", "\\\\\\"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(cfg.GetValue(path, "x"), ESynError);
        EXPECT_THROW(cfg.GetValue(path, 1), ESynError);
        EXPECT_THROW(cfg.SetValue(path, "x"), ESynError);
    }
    EXPECT_EQ(docText(cfg), before);
    EXPECT_FALSE(cfg.Modified());
}

TEST(XMLConfTest, KeyNamesThatCannotBeStoredAreRefusedBeforeAnythingIsCreated)
{
    TXMLConfig cfg;
    const QString before = docText(cfg);
    // A space, a leading digit, a '<' and a colon each make an invalid element or attribute name.
    // The throw must come before anything is created, so even the valid Tarnivex must not appear.
    for (const char* path : {"Tarnivex\\bad name\\X", "Tarnivex\\1st", "Tarnivex\\a<b", "ns:elem\\X"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(cfg.SetValue(path, "v"), ESynError);
    }
    EXPECT_EQ(docText(cfg), before);
    // Underscore, hyphen, dot and digits after the first character are accepted in names.
    cfg.SetValue("Tarnivex\\Durazova_2.x-y\\Key", "ok");
    EXPECT_EQ(cfg.GetValue("Tarnivex\\Durazova_2.x-y\\Key", "?"), "ok");
}

TEST(XMLConfTest, DocumentTypeDeclarationsAreRefused)
{
    testsupport::TempDir dir;
    const QString file = dir.file("product.xml");
    // The documents hold an external DTD, a system entity, entities that expand into other
    // entities, and a bare declaration with no entity at all.
    const QByteArray documents[] = {
        "<?xml version=\"1.0\"?>\n<!DOCTYPE durazova SYSTEM \"http://127.0.0.1:1/x.dtd\">\n<durazova/>",
        "<!DOCTYPE CONFIG [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]><CONFIG a=\"&secret;\"/>",
        "<!DOCTYPE CONFIG [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><CONFIG v=\"&b;\"/>",
        "<!DOCTYPE CONFIG><CONFIG/>",
    };
    for (const QByteArray& text : documents) {
        SCOPED_TRACE(text.toStdString());
        writeFile(file, text);
        EXPECT_THROW(TXMLConfig(file, "CONFIG"), ESynError);

        // LoadFromFile on an object with unsaved data throws as the constructor does, and the
        // in-memory value stays in place.
        TXMLConfig cfg;
        cfg.SetValue("kept", "yes");
        EXPECT_THROW(cfg.LoadFromFile(file), ESynError);
        EXPECT_EQ(cfg.GetValue("kept", "?"), "yes");
    }
}

TEST(XMLConfTest, MalformedFileIsAnError)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    // An empty file, an unclosed root and an unquoted attribute value are not well-formed XML.
    for (const QByteArray& text : {QByteArray(""), QByteArray("<CONFIG>"), QByteArray("<CONFIG a=1/>")}) {
        SCOPED_TRACE(text.toStdString());
        writeFile(file, text);
        EXPECT_THROW(TXMLConfig(file, "CONFIG"), ESynError);
    }
}

TEST(XMLConfTest, LoadFromFileAdoptsTheNameAndKeepsTheDocumentWhenTheFileIsMissing)
{
    testsupport::TempDir dir;
    const QString existing = dir.file("a.xml");
    const QString missing = dir.file("missing.xml");

    TXMLConfig cfg;
    cfg.SetValue("from", "memory");
    // Loading a missing file is not an error: the object takes the new name and keeps its
    // document.
    cfg.LoadFromFile(missing);
    EXPECT_EQ(cfg.FileName(), missing);
    EXPECT_EQ(cfg.GetValue("from", "?"), "memory");

    writeFile(existing, "<CONFIG from=\"file\" other=\"file\"/>");
    cfg.LoadFromFile(existing);
    // the change not saved yet stays on top of what the file holds
    EXPECT_EQ(cfg.GetValue("from", "?"), "memory");
    EXPECT_EQ(cfg.GetValue("other", "?"), "file");
    EXPECT_TRUE(cfg.Modified()); // left as it was
    // The save backs up the loaded file and writes the change merged into it.
    cfg.Save();
    EXPECT_EQ(readFile(existing + ".bak"), "<CONFIG from=\"file\" other=\"file\"/>");
    TXMLConfig reread(existing, "CONFIG");
    EXPECT_EQ(reread.GetValue("from", "?"), "memory");
    EXPECT_EQ(reread.GetValue("other", "?"), "file");
}

TEST(XMLConfTest, SaveAsWritesAtOnceWithoutBackupAndBecomesTheFileOfLaterSaves)
{
    testsupport::TempDir dir;
    const QString first = dir.file("first.xml");
    const QString second = dir.file("second.xml");
    writeFile(second, "<CONFIG old=\"1\"/>");

    TXMLConfig cfg(first, "CONFIG");
    cfg.SaveAs(second); // unchanged, written anyway
    EXPECT_FALSE(QFileInfo::exists(second + ".bak"));
    // SaveAs writes the object's own document over the target, so the target's old attribute is
    // gone, unlike with a Save, which merges. The constructor's path stays unwritten.
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(parse(readFile(second)).documentElement().attribute("old", "gone"), "gone");

    cfg.SetValue("v", "2");
    EXPECT_TRUE(cfg.Modified());
    // SaveAs clears the modified flag and switches the object's file, so the following Save goes
    // to second and first is never created.
    cfg.SaveAs(second);
    EXPECT_FALSE(cfg.Modified());
    cfg.SetValue("v", "3");
    cfg.Save();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(TXMLConfig(second, "CONFIG").GetValue("v", "?"), "3");
}

TEST(XMLConfTest, WriteErrorReachesTheCallerAndTheChangeStaysPending)
{
    testsupport::TempDir dir;
    // The folder does not exist, so the write fails, and the pending change survives for a later
    // retry.
    TXMLConfig cfg(dir.file("no-such-folder/settings.xml"), "CONFIG");
    cfg.SetValue("v", "1");
    EXPECT_THROW(cfg.Save(), ESynError);
    EXPECT_TRUE(cfg.Modified());
}

TEST(XMLConfTest, FileInAnotherEncodingIsReadAndRewrittenAsUtf8)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    // The declaration names a single-byte encoding. The byte in the attribute must read as the
    // same string that the UTF-8 literal gives.
    writeFile(file, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<CONFIG name=\"Kr\xF3l\"/>");
    TXMLConfig cfg(file, "CONFIG");
    EXPECT_EQ(cfg.GetValue("name", "?"), QString::fromUtf8("Kr\xC3\xB3l"));

    cfg.SetValue("other", QString::fromUtf8("\xC5\x81\xC3\xB3\x64\xC5\xBA"));
    // The save writes UTF-8, and both the converted old value and a new non-ASCII value read back
    // unchanged.
    cfg.Save();
    TXMLConfig reread(file, "CONFIG");
    EXPECT_EQ(reread.GetValue("name", "?"), QString::fromUtf8("Kr\xC3\xB3l"));
    EXPECT_EQ(reread.GetValue("other", "?"), QString::fromUtf8("\xC5\x81\xC3\xB3\x64\xC5\xBA"));
}

TEST(XMLConfTest, GetValueInTagReadsElementTextFromTheDocumentNode)
{
    testsupport::TempDir dir;
    const QString file = dir.file("init.xml");
    // GetValueInTag reads the text inside elements, not attributes. Its path starts at the
    // document node, so the first part must be the root tag.
    writeFile(file, "<durazova><totalRecords>250</totalRecords><empty/><item><name>Śruba</name></item></durazova>");
    TXMLConfig cfg(file, "durazova");
    const QString before = docText(cfg);

    struct Case {
        const char* path;
        QString expected;
    };
    // A missing element, an element with no text, a path that skips the root, a path below a
    // missing element and an empty path all give the default.
    const Case cases[] = {
        {"\\durazova\\totalRecords", "250"},
        {"durazova\\item\\name", QString::fromUtf8("Śruba")},
        {"\\durazova\\missing", "def"},
        {"\\durazova\\empty", "def"},
        {"\\totalRecords", "def"}, // the first part is the root element
        {"\\durazova\\missing\\deeper", "def"},
        {"", "def"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(cfg.GetValueInTag(c.path, "def"), c.expected);
    }
    // Unlike GetValue, these reads create no elements, so the document text is unchanged.
    EXPECT_EQ(docText(cfg), before);
}

TEST(XMLConfTest, DocumentWithAnotherRootReadsDefaultsAndRefusesWrites)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    // The file's root is OTHER, not the CONFIG the object was made for.
    writeFile(file, "<OTHER><Tarnivex Server=\"LINUX\"/></OTHER>");
    TXMLConfig cfg(file, "CONFIG");
    const QString before = docText(cfg);
    // The read gives the default without adding elements under the foreign root. The write throws
    // and leaves the flag clear.
    EXPECT_EQ(cfg.GetValue("Tarnivex\\Server", "def"), "def");
    EXPECT_EQ(docText(cfg), before);
    EXPECT_THROW(cfg.SetValue("Tarnivex\\Server", "WINDOWS"), ESynError);
    EXPECT_FALSE(cfg.Modified());
}

TEST(XMLConfTest, BackupSwitchAndVersion)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    writeFile(file, "<CONFIG/>");
    TXMLConfig cfg(file, "CONFIG");
    // Backups are on by default, and the version text is "1.00".
    EXPECT_TRUE(cfg.Backup());
    EXPECT_EQ(cfg.Version(), "1.00");
    // With backups off, a save over an existing file leaves no .bak.
    cfg.SetBackup(false);
    cfg.SetValue("v", "1");
    cfg.Save();
    EXPECT_FALSE(QFileInfo::exists(file + ".bak"));
}

// Several programs write one settings file: each save puts only its own changes on the file as it is.
TEST(XMLConfTest, TwoWritersOfOneFileKeepEachOthersKeysAndTheLaterSaveOfAKeyWins)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    writeFile(file, "<CONFIG><Tarnivex><SYN_SERVICE INTERVAL=\"60\"><REST USER=\"old\" SYNC_KM=\"1\"/>"
                    "</SYN_SERVICE></Tarnivex></CONFIG>");
    // Both objects load the same starting file.
    TXMLConfig a(file, "CONFIG");
    TXMLConfig b(file, "CONFIG");

    a.SetValue("Tarnivex\\SYN_SERVICE\\REST\\USER", "new");
    a.SetValue("Tarnivex\\SYN_SERVICE\\REST\\SHARED", "from a");
    // a's save puts USER="new" and SHARED="from a" on the file.
    a.Save();
    // b still holds the file as it was at its start, and writes every key its screen shows
    b.SetValue("Tarnivex\\SYN_SERVICE\\REST\\USER", "old");
    b.SetValue("Tarnivex\\SYN_SERVICE\\REST\\SYNC_KM", "0");
    b.SetValue("Tarnivex\\SYN_SERVICE\\REST\\SHARED", "from b");
    b.SetValue("CONFIG\\Tarnivex\\SYN_SERVICE\\INTERVAL", "30");
    // b's save merges only keys whose text differs from what b loaded. USER is back at its loaded
    // text, so a's "new" stays, while b's SYNC_KM, SHARED and INTERVAL win. INTERVAL, written with
    // the root prefix, lands on the same attribute.
    b.Save();

    TXMLConfig reread(file, "CONFIG");
    EXPECT_EQ(reread.GetValue("Tarnivex\\SYN_SERVICE\\REST\\USER", "?"), "new");
    EXPECT_EQ(reread.GetValue("Tarnivex\\SYN_SERVICE\\REST\\SYNC_KM", "?"), "0");
    EXPECT_EQ(reread.GetValue("Tarnivex\\SYN_SERVICE\\REST\\SHARED", "?"), "from b");
    EXPECT_EQ(reread.GetValue("Tarnivex\\SYN_SERVICE\\INTERVAL", "?"), "30");
    // after its save b shows what the file holds
    EXPECT_EQ(b.GetValue("Tarnivex\\SYN_SERVICE\\REST\\USER", "?"), "new");
    EXPECT_FALSE(b.Modified());

    // a's next save of the shared key wins again, and keeps b's keys
    a.SetValue("Tarnivex\\SYN_SERVICE\\REST\\SHARED", "from a again");
    a.Save();
    TXMLConfig last(file, "CONFIG");
    EXPECT_EQ(last.GetValue("Tarnivex\\SYN_SERVICE\\REST\\SHARED", "?"), "from a again");
    EXPECT_EQ(last.GetValue("Tarnivex\\SYN_SERVICE\\REST\\SYNC_KM", "?"), "0");
    // a's read of INTERVAL shows b's 30, so a's own save also took in the file's current content.
    EXPECT_EQ(a.GetValue("Tarnivex\\SYN_SERVICE\\INTERVAL", "?"), "30");
}

TEST(XMLConfTest, AnOutsideEditBetweenTheLoadAndTheSaveIsKept)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    const QString bak = file + ".bak";
    // The file starts at 0644 so that the save must narrow it.
    writeFile(file, "<CONFIG><Tarnivex><Durazova Server=\"WINDOWS\"/></Tarnivex></CONFIG>", 0644);
    TXMLConfig cfg(file, "CONFIG");
    // The pending change is a section the file does not have.
    cfg.SetValue("Tarnivex\\SYN_SERVICE\\INTERVAL", "30");

    // an administrator's editor: another element, a new section and a comment
    const QByteArray edited = "<?xml version=\"1.0\"?>\n<!-- by hand -->\n<CONFIG><Tarnivex>"
                              "<Durazova Server=\"LINUX\" HostName=\"erpsrv\"/><Extra k=\"v\"/></Tarnivex></CONFIG>";
    writeFile(file, edited, 0644);
    // The save reads the edited file, applies only INTERVAL and writes the result. The whole edit
    // survives, comment included, and the object then shows the edited Server.
    cfg.Save();

    TXMLConfig reread(file, "CONFIG");
    EXPECT_EQ(reread.GetValue("Tarnivex\\Durazova\\Server", "?"), "LINUX");
    EXPECT_EQ(reread.GetValue("Tarnivex\\Durazova\\HostName", "?"), "erpsrv");
    EXPECT_EQ(reread.GetValue("Tarnivex\\Extra\\k", "?"), "v");
    EXPECT_EQ(reread.GetValue("Tarnivex\\SYN_SERVICE\\INTERVAL", "?"), "30");
    EXPECT_TRUE(readFile(file).contains("<!-- by hand -->"));
    EXPECT_EQ(cfg.GetValue("Tarnivex\\Durazova\\Server", "?"), "LINUX");
    // the backup is the file the save was made on; every file is the owner's alone
    EXPECT_EQ(readFile(bak), edited);
    EXPECT_EQ(fileMode(file), 0600u);
    EXPECT_EQ(fileMode(bak), 0600u);
    // The lock file next to the settings file is owner-only as well.
    EXPECT_EQ(fileMode(cfg.LockFileName()), 0600u);
    // nothing of the temporary file is left behind
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"settings.xml", "settings.xml.bak", "settings.xml.lock"}));
}

TEST(XMLConfTest, AKeyChangedBackIsNoChangeAndWritesNothingOverAnotherWriter)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    writeFile(file, "<CONFIG k=\"1\"/>");
    TXMLConfig cfg(file, "CONFIG");
    TXMLConfig other(file, "CONFIG");

    // Changed and then changed back to the loaded text, the key counts as unchanged.
    cfg.SetValue("k", "2");
    cfg.SetValue("k", "1");
    other.SetValue("k", "3");
    other.Save();
    const QByteArray written = readFile(file);
    // This save has nothing to write and leaves other's 3 on disk, and the object now shows 3.
    cfg.Save();
    EXPECT_EQ(readFile(file), written);
    EXPECT_EQ(cfg.GetValue("k", "?"), "3");

    // a reload moves the text a change is measured against: going back to the old text is a change
    cfg.SetValue("k", "4");
    other.SetValue("k", "5");
    other.Save();
    // The reload makes 5 the base text while keeping the pending 4. Setting 3 then differs from
    // that base, so it is a change and the save writes it.
    cfg.LoadFromFile(file);
    EXPECT_EQ(cfg.GetValue("k", "?"), "4");
    cfg.SetValue("k", "3");
    cfg.Save();
    EXPECT_EQ(TXMLConfig(file, "CONFIG").GetValue("k", "?"), "3");

    // a file that already holds the text is not written again
    cfg.SetValue("k", "6");
    other.SetValue("k", "6");
    other.Save();
    const QByteArray same = readFile(file);
    const QByteArray bak = readFile(file + ".bak");
    // The pending 6 equals the file's text, so the save rewrites neither the file nor the backup.
    cfg.Save();
    EXPECT_EQ(readFile(file), same);
    EXPECT_EQ(readFile(file + ".bak"), bak);
}

TEST(XMLConfTest, ASaveThatCannotTakeTheLockInItsBoundLeavesTheFileAndKeepsItsChanges)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.xml");
    writeFile(file, "<CONFIG k=\"1\"/>");
    TXMLConfig cfg(file, "CONFIG");
    // A 50 ms bound on waiting for the lock keeps the test short.
    cfg.SetLockWait(std::chrono::milliseconds(50));
    cfg.SetValue("k", "2");

    // another program in the middle of its save
    const int holder = ::open(QFile::encodeName(cfg.LockFileName()).constData(), O_RDONLY | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    try {
        cfg.Save();
        ADD_FAILURE() << "saved without the lock";
    } catch (const ESynError& e) {
        // The message is expected to contain a fixed phrase and the file path.
        EXPECT_TRUE(e.message().contains("zapisuje go inny program")) << e.what();
        EXPECT_TRUE(e.message().contains(file)) << e.what();
    }
    // The file, the absent backup and the modified flag are all as they were before the failed
    // save.
    EXPECT_EQ(readFile(file), "<CONFIG k=\"1\"/>");
    EXPECT_FALSE(QFileInfo::exists(file + ".bak"));
    EXPECT_TRUE(cfg.Modified());

    ::close(holder);
    // Once the lock is released, the same pending change saves.
    cfg.Save();
    EXPECT_EQ(TXMLConfig(file, "CONFIG").GetValue("k", "?"), "2");
}

TEST(XMLConfTest, AFileDamagedSinceTheLoadIsNeverReplacedByASave)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
    };
    // A truncated document, an empty file, another root element, and a directory in place of the
    // file.
    const Case cases[] = {
        {"cut short", [](const QString& f) { writeFile(f, "<CONFIG><Tarnivex><Durazova Server=\"LIN"); }},
        {"empty", [](const QString& f) { writeFile(f, ""); }},
        {"another root", [](const QString& f) { writeFile(f, "<OTHER k=\"1\"/>"); }},
        {"not a file", [](const QString& f) { ASSERT_TRUE(QFile::remove(f) && QDir().mkdir(f)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const QString file = dir.file("settings.xml");
        writeFile(file, "<CONFIG k=\"1\"/>");
        TXMLConfig cfg(file, "CONFIG");
        cfg.SetValue("k", "2");
        // The damage happens after the load, so only the save's fresh read of the file can notice
        // it.
        c.damage(file);
        const QByteArray damaged = readFile(file);
        try {
            cfg.Save();
            ADD_FAILURE() << "saved over a damaged file";
        } catch (const ESynError& e) {
            // The message must begin with the fixed text that names the file in double quotes.
            EXPECT_TRUE(e.message().startsWith("Nie zapisano ustawień: plik \"" + file + "\" jest uszkodzony"))
                << e.what();
        }
        // The damaged content stays as it is, no backup is made, and the pending change remains in
        // memory.
        EXPECT_EQ(readFile(file), damaged);
        EXPECT_FALSE(QFileInfo::exists(file + ".bak"));
        EXPECT_TRUE(cfg.Modified());
        EXPECT_EQ(cfg.GetValue("k", "?"), "2");
    }
}
