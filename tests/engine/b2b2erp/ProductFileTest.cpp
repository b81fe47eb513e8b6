/*
 * Checks WalkProductFile, which reads a part file of products and hands each product element, with
 * its zero-based position, to one callback. It passes the position and index of each product found
 * too large to a second callback, and returns the count of products met and an error text for the
 * file. The helpers build part files from fake products, optionally altered by text inserted after
 * a tag. They read a product element through the same functions the import uses, so the element
 * the walk keeps can be compared line by line with what a QDomDocument of the whole file gives.
 * The hostile cases push each limit the walk keeps (nesting depth, piece size, tag length and kept
 * text length) and check which products survive and which error ends the walk. The fixture writes
 * every file to one path in its temporary folder, overwriting the file before.
 */
#include "engine/b2b2erp/ProductFile.h"

#include "engine/b2b2erp/Product.h"
#include "support/FakeB2BServer.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>

#include <functional>

using testsupport::FakeLanguage;
using testsupport::FakeProduct;

namespace {

// Counts only element children, skipping text, comments and instructions; position 0 is the first
// child element, and a parent with fewer than position + 1 of them yields a null element.
QDomElement ChildElement(const QDomNode& parent, int position)
{
    QDomElement e = parent.firstChildElement();
    // The null check stops at the last sibling, so a position past the end returns a null element
    // instead of stepping on.
    for (int i = 0; i < position && !e.isNull(); ++i)
        e = e.nextSiblingElement();
    return e;
}

// Everything the import reads of a product element, one line per value.
QStringList ReadAsTheImportDoes(const QDomElement& product)
{
    // Some children are read by position, not by tag: descriptions from the 17th child element,
    // prices from the 20th, availability from the 7th and unit from the 8th, so a child added
    // before them makes these read other values.
    const TProductCodes codes = ReadProductCodes(product, 0);
    TProduct rec;
    const bool descriptions = ReadProductDescriptions(rec, ChildElement(product, 16));
    const bool names = ReadProductNames(rec, product);
    ReadProductPrices(rec, ChildElement(product, 19));
    // One line per value makes a failed EXPECT_EQ show exactly which value differs between the two
    // readings.
    QStringList out{
        "indeks=" + codes.indeks,
        "ean=" + codes.ean,
        "picture=" + codes.picture,
        QStringLiteral("passes=%1").arg(codes.Passes()),
        "availability=" + NodeText(ChildElement(product, 6)),
        "unit=" + NodeText(ChildElement(product, 7)),
        QStringLiteral("descriptions=%1 names=%2 count=%3").arg(descriptions).arg(names).arg(rec.countryCount)};
    // countryCount bounds the loop, so only the languages the record took are listed; for the
    // 40-language product just those are compared.
    for (std::size_t i = 0; i < rec.countryCount; ++i) {
        const TLanguage& l = rec.country[i];
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                   .arg(l.code)
                   .arg(l.id)
                   .arg(l.description, l.name1, l.name2, l.price, l.gross, l.currency);
    }
    return out;
}

// returnedRecords is written as given and not counted from the products, so callers pass the
// number of products they put in; the default 1 fits one product.
QByteArray PartFile(const QByteArray& productsXml, int returnedRecords = 1)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<durazova>\n<returnedRecords>" +
           QByteArray::number(returnedRecords) + "</returnedRecords>\n<products>\n" + productsXml +
           "</products>\n</durazova>\n";
}

// Every product gets the same EAN and two languages, PL and GB, whose names carry the index; the
// trailing newline puts each product on its own line when several are joined.
QByteArray Product(const QString& indeks, const QString& description = QStringLiteral("opis"))
{
    FakeProduct p;
    p.indeks = indeks;
    p.ean = QStringLiteral("5901234123457");
    p.picture = QStringLiteral("http://127.0.0.1:1/") + indeks + QStringLiteral(".png");
    p.languages = {FakeLanguage{"PL", description, "nazwa " + indeks, "druga", "10.50", "12.92", "PLN"},
                   FakeLanguage{"GB", "text", "name " + indeks, "second", "2.50", "3.08", "GBP"}};
    return testsupport::ProductElementXml(p).toUtf8() + '\n';
}

// A product with extra text put into one of its children: "<tag>" in it becomes "<tag>" + text.
QByteArray ProductWith(const QString& indeks, const QByteArray& tag, const QByteArray& text)
{
    // Text goes right after the first occurrence of the tag, and a missing tag throws, so a case
    // never runs silently with the product unchanged; "<descriptions><PL>" targets the PL element
    // under descriptions, not one under the names.
    QByteArray xml = Product(indeks);
    const qsizetype at = xml.indexOf(tag);
    if (at < 0)
        throw std::runtime_error("no such tag in the product");
    return xml.insert(at + tag.size(), text);
}

QByteArray Nested(int depth, const QByteArray& inner = {})
{
    // Nested(2, "t") gives "<a><a>t</a></a>"; depth 300000 gives 2100000 bytes of tags.
    return QByteArray("<a>").repeated(depth) + inner + QByteArray("</a>").repeated(depth);
}

// Both lists hold "position:index" strings, for example "1:B" for the second product, whose index
// is B.
struct Walked {
    TProductFileWalk walk;
    QStringList products;  // the index of each product passed on, with its position
    QStringList oversized; // the same of each oversized one
};

class ProductFileTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;

    // Every call truncates and rewrites 0.xml, so a walk reads the file of its own case; a short
    // write throws rather than leaving a partial file to walk.
    QString write(const QByteArray& data)
    {
        const QString path = dir.file(QStringLiteral("0.xml"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
            throw std::runtime_error("cannot write the part file");
        return path;
    }

    // The product callback takes the index through ReadProductCodes as the import does; both
    // callbacks return true whatever they get.
    Walked walk(const QByteArray& data, const QString& valueName = QStringLiteral("returnedRecords"))
    {
        Walked w;
        w.walk = WalkProductFile(
            write(data), QStringLiteral("durazova"), valueName,
            [&w](qint64 position, const QDomElement& product) {
                w.products << QStringLiteral("%1:%2").arg(position).arg(ReadProductCodes(product, 0).indeks);
                return true;
            },
            [&w](qint64 position, const QString& index) {
                w.oversized << QStringLiteral("%1:%2").arg(position).arg(index);
                return true;
            });
        return w;
    }
};

} // namespace

// The walk keeps only the children the import reads; what it reads of them must be what a
// document of the whole file gives, whatever the XML around the values.
TEST_F(ProductFileTest, TheKeptPartsReadAsTheWholeDocument)
{
    // Two shapes the plain product lacks: language texts placed directly in the language element,
    // and more languages than the record holds.
    FakeProduct direct;
    direct.indeks = "DIRECT";
    direct.directLanguageTexts = true;
    direct.languages = {FakeLanguage{"PL", "opis", "nazwa", "druga"}, FakeLanguage{"de", "Text", "Name", "Zweite"}};
    FakeProduct many;
    many.indeks = "MANY";
    for (int i = 0; i < 40; ++i)
        many.languages << FakeLanguage{QStringLiteral("L%1").arg(i), QStringLiteral("opis %1").arg(i),
                                       QStringLiteral("nazwa %1").arg(i), QStringLiteral("druga %1").arg(i)};
    // 5000 copies of "<x>1</x>" make 40000 bytes of children the import never reads.
    const QByteArray manyChildren = QByteArray("<x>1</x>").repeated(5000);

    const std::pair<const char*, QByteArray> cases[] = {
        {"plain", Product("P1")},
        {"direct language texts", testsupport::ProductElementXml(direct).toUtf8()},
        {"more languages than the record holds", testsupport::ProductElementXml(many).toUtf8()},
        {"a comment before the index", ProductWith("C", "<index>", "<!--uwaga-->")},
        {"CDATA and references", ProductWith("R", "<index>", "<![CDATA[ a<b ]]>x&amp;y &#x17C;")},
        {"references split a text", ProductWith("S", "<stock>", "1&#32;&lt;2")},
        {"a text around a comment", ProductWith("T", "<ean>", "12<!--x-->34")},
        {"whitespace before an element", ProductWith("W", "<unit>", " \r\n <b>x</b>kg")},
        {"an instruction first", ProductWith("I", "<photo>", "<?p dane?>")},
        {"a language text after an element", ProductWith("E", "<descriptions><PL>", "  tekst <b>x</b>")},
        {"a price nested deeper", ProductWith("D", "<PL><price>", "<v>1</v>")},
        {"attributes and empty elements", ProductWith("A", "<product>", "")
                                              .replace("<group>G1</group>", "<group a=\"1\"/>")
                                              .replace("<index>A</index>", "<index kind=\"x\">A</index>")},
        {"children past the last one read", ProductWith("X", "</prices>", "<extra>1</extra><more><a>2</a></more>")},
        {"many children that are not read", ProductWith("M", "<weight>", manyChildren)},
        {"many children in a list", ProductWith("L", "<names1>", manyChildren)},
        {"whitespace-only texts", ProductWith("O", "<index>", "   ").replace("<vat>23</vat>", "<vat>  </vat>")},
    };
    for (const auto& [name, product] : cases) {
        SCOPED_TRACE(name);
        const QByteArray file = PartFile(product);
        QDomDocument whole;
        ASSERT_TRUE(bool(whole.setContent(file)));
        // The expected lines come from a DOM of the whole file, taken at the first product under
        // products.
        const QStringList expected =
            ReadAsTheImportDoes(whole.documentElement().firstChildElement("products").firstChildElement());

        QStringList got;
        // No oversized callback is passed: with one product, a count of 1 and no error, the
        // product must have reached the product callback.
        const TProductFileWalk w =
            WalkProductFile(write(file), QStringLiteral("durazova"), QStringLiteral("returnedRecords"),
                            [&got](qint64, const QDomElement& p) {
                                got = ReadAsTheImportDoes(p);
                                return true;
                            });
        EXPECT_EQ(w.error, QString());
        EXPECT_EQ(w.products, 1);
        EXPECT_EQ(got, expected);
    }
}

// Hostile files end with an error of the file, or cost the one product they are in, and the walk
// ends soon (the runner's time limit stands for "soon": nesting this deep took minutes).
TEST_F(ProductFileTest, HostileFiles)
{
    // huge is one byte over MaxPieceBytes; three copies of third exceed MaxProductTextChars while
    // each alone stays under it, for example with a limit of 9 third is 4 and three give 12.
    const QByteArray huge(MaxPieceBytes + 1, 'x');
    const QByteArray third(MaxProductTextChars / 3 + 1, 'y');
    const QByteArray good = Product("A") + Product("B");
    // met is the walk's own count of products, which includes oversized ones and the one an error
    // stops in; products and oversized are what the callbacks saw.
    struct Case {
        const char* name;
        QByteArray file;
        QString error; // what the file's error holds; empty: no error
        qint64 met;
        QStringList products;
        QStringList oversized = {};
    };
    // Subtracting 4 leaves room for the four enclosing levels, so the deepest element sits exactly
    // at MaxElementDepth and both products pass. Deeper nesting inside B ends the walk in B, with
    // A passed and C never met. Before the products it ends the walk with none met, and after them
    // it still errors once both were passed.
    const Case cases[] = {
        {"nesting just at the limit",
         PartFile(Product("A") + ProductWith("B", "<weight>", Nested(MaxElementDepth - 4)), 2),
         {},
         2,
         {"0:A", "1:B"}},
        {"deep nesting inside a product",
         PartFile(Product("A") + ProductWith("B", "<weight>", Nested(300000)) + Product("C"), 3),
         "Zagnieżdżenie elementów przekracza 256 poziomów",
         2,
         {"0:A"}},
        {"deep nesting before the products",
         "<durazova><returnedRecords>1</returnedRecords>" + Nested(300000) + "<products>" + good +
             "</products></durazova>",
         "Zagnieżdżenie elementów przekracza 256 poziomów",
         0,
         {}},
        {"deep nesting after the products",
         "<durazova><returnedRecords>2</returnedRecords><products>" + good + "</products>" + Nested(300000) +
             "</durazova>",
         "Zagnieżdżenie elementów przekracza 256 poziomów",
         2,
         {"0:A", "1:B"}},
        {"a description too long",
         PartFile(Product("A") + Product("HUGE", QString::fromLatin1(huge)) + Product("C"), 3),
         {},
         3,
         {"0:A", "2:C"},
         {"1:HUGE"}},
        {"a long text in a child that is not read",
         PartFile(ProductWith("HUGE", "<weight>", huge) + Product("B"), 2),
         {},
         2,
         {"1:B"},
         {"0:HUGE"}},
        {"an index too long: its start names the product",
         PartFile(ProductWith("I", "<index>", huge) + Product("B"), 2),
         {},
         2,
         {"1:B"},
         {"0:" + QString(100, QLatin1Char('x'))}},
        {"kept texts too long together",
         PartFile(ProductWith("SUM", "<descriptions><PL><description>", third)
                      .replace("<name>nazwa SUM", "<name>" + third)
                      .replace("<GB><description>", "<GB><description>" + third) +
                  Product("B")),
         {},
         2,
         {"1:B"},
         {"0:SUM"}},
        {"a long comment, CDATA and instruction",
         PartFile(ProductWith("CM", "<weight>", "<!--" + huge + "-->") +
                  ProductWith("CD", "<weight>", "<![CDATA[" + huge + "]]]]>") +
                  ProductWith("PI", "<weight>",
                              "<?p " + huge +
                                  "?"
                                  "?>") +
                  Product("D")),
         {},
         4,
         {"3:D"},
         {"0:CM", "1:CD", "2:PI"}},
        {"a long text between products costs no product",
         PartFile(Product("A") + huge + Product("B"), 2),
         {},
         2,
         {"0:A", "1:B"}},
        {"many small children that are not read",
         PartFile(ProductWith("MANY", "<weight>", QByteArray("<x>1234567890</x>").repeated(1000000)) + Product("B")),
         {},
         2,
         {"0:MANY", "1:B"}},
        {"a tag too long",
         PartFile(ProductWith("T", "<weight", " a=\"" + huge + "\"") + Product("B")),
         "Znacznik dłuższy niż 8388608 bajtów",
         1,
         {}},
        {"a count too long",
         PartFile(Product("A")).replace("<returnedRecords>1", "<returnedRecords>" + huge),
         "Element returnedRecords w pliku",
         0,
         {}},
        {"a document type",
         "<!DOCTYPE durazova [<!ENTITY e \"x\">]>" + PartFile(Product("A")).mid(39),
         "zawiera deklarację DOCTYPE, która nie jest dozwolona",
         0,
         {}},
        {"UTF-16",
         QByteArray("\xFF\xFE", 2) + QByteArray::fromRawData(reinterpret_cast<const char*>(u"<durazova/>"), 22),
         "jest zapisany w UTF-16 lub UTF-32",
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w = walk(c.file);
        // Errors are matched by a part of their text; left(300) keeps a long error short in the
        // failure output.
        if (c.error.isEmpty())
            EXPECT_EQ(w.walk.error, QString());
        else
            EXPECT_TRUE(w.walk.error.contains(c.error)) << w.walk.error.left(300).toStdString();
        EXPECT_EQ(w.walk.products, c.met);
        EXPECT_EQ(w.products, c.products);
        EXPECT_EQ(w.oversized, c.oversized);
    }
}

TEST_F(ProductFileTest, AProductNextToACutPieceKeepsItsValues)
{
    // the cut keeps the file well-formed: the products after it read as they would alone
    const QByteArray after = Product("AFTER", QStringLiteral("opis żółty &amp; <b>"));
    // The expected values are those of the AFTER product parsed as the only product of its file.
    QDomDocument alone;
    ASSERT_TRUE(bool(alone.setContent(PartFile(after))));
    const QStringList expected =
        ReadAsTheImportDoes(alone.documentElement().firstChildElement("products").firstChildElement());
    // the cut falls where it must not split a character or a reference
    for (const QByteArray& filler :
         {QByteArray(MaxPieceBytes - 1, 'x') + "żółw", QByteArray(MaxPieceBytes - 2, 'x') + "&amp;&amp;"}) {
        // ż, ó and ł take two bytes each in UTF-8 and &amp; five, so a cut made at a plain byte
        // count near the end of each filler would land inside a letter or a reference.
        QStringList got;
        // got is overwritten on each call, so after the walk it holds the last product passed,
        // AFTER; the count of 2 includes HUGE, which is met even if it does not reach the
        // callback.
        const TProductFileWalk w = WalkProductFile(
            write(PartFile(Product("HUGE", QString::fromUtf8(filler)) + after, 2)), QStringLiteral("durazova"),
            QStringLiteral("returnedRecords"), [&got](qint64, const QDomElement& p) {
                got = ReadAsTheImportDoes(p);
                return true;
            });
        EXPECT_EQ(w.error, QString());
        EXPECT_EQ(w.products, 2);
        EXPECT_EQ(got, expected);
    }
}
