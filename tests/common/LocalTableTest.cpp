/*
 * Tests the in-memory table TLocalTable and the item model TLocalTableModel built over it. They
 * cover the cursor's browse, edit and insert states, and what Post, Cancel and Delete leave
 * behind. They also cover event handlers that refuse a step by throwing, the row filter, and the
 * XML data packet written and read back under a Polish default locale. Input that is no packet
 * must be rejected, and the model must follow the table it watches. The helpers build a two-column
 * K/N table, read one column over the visible rows, and switch the default locale for a scope.
 */
#include "common/LocalTable.h"
#include "common/LocalTableModel.h"
#include "support/Files.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <stdexcept>

namespace {

using Kind = db::FieldInfo::Kind;
using testsupport::readFile;
using testsupport::writeFile;

// Builds a column whose third member, DataField, is true; HandlersRunAndMayRefuse sets it false
// for a calculated column. Width is 0 unless given.
TLocalColumn col(const char* name, Kind kind = Kind::Text, int width = 0)
{
    return TLocalColumn{QString::fromLatin1(name), kind, true, width};
}

// Integer K and text N of width 20, filled by AppendRow and put on record 1 by First(), so each
// test starts in browse state on the first row.
TLocalTable keyName(const QList<QVariantList>& rows)
{
    TLocalTable t({col("K", Kind::Integer), col("N", Kind::Text, 20)});
    for (const QVariantList& r : rows)
        t.AppendRow(r);
    t.First();
    return t;
}

// Walks rows 0 to RecordCount()-1 through Value. While filtering is on, RecordCount and Value
// cover the visible rows only, so the list holds just those rows, in view order.
QList<QVariant> column(const TLocalTable& t, const QString& name)
{
    QList<QVariant> out;
    for (int r = 0; r < t.RecordCount(); ++r)
        out << t.Value(r, name);
    return out;
}

// Scope guard that saves the default QLocale and sets Polish, whose decimal separator is a comma.
// The destructor puts the saved default back, so later tests do not inherit it.
class PolishLocale {
public:
    PolishLocale() : m_saved(QLocale()) { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }
    ~PolishLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace

TEST(LocalTableTest, EditPostCancelDeleteAndEmpty)
{
    TLocalTable t = keyName({{1, "a"}, {2, "b"}, {3, "c"}});
    EXPECT_EQ(t.State(), dsBrowse);
    // In browse state SetFieldValue does not start an edit; it throws std::logic_error.
    EXPECT_THROW(t.SetFieldValue("N", "x"), std::logic_error);

    t.SetRecNo(2);
    t.Edit();
    EXPECT_EQ(t.State(), dsEdit);
    // Field names match without regard to case: "n" reaches column N.
    t.SetFieldValue("n", "B");
    EXPECT_EQ(t.FieldByName("N").toString(), "B"); // the record being edited
    EXPECT_EQ(t.Value(1, "N").toString(), "b");    // the stored row until the post
    t.Post();
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(column(t, "N"), (QList<QVariant>{"a", "B", "c"}));

    t.Edit();
    t.SetFieldValue("N", "zzz");
    t.Cancel();
    EXPECT_EQ(t.Value(1, "N").toString(), "B");

    // Append enters insert state with every field NULL. After Post the new row is the fourth, and
    // RecNo, which counts from 1, stands on it.
    t.Append();
    EXPECT_EQ(t.State(), dsInsert);
    EXPECT_TRUE(t.FieldByName("K").isNull());
    t.SetFieldValue("K", 4);
    t.Post();
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_EQ(t.RecNo(), 4);

    // a cancelled insert leaves nothing
    t.Append();
    t.SetFieldValue("K", 5);
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 4);

    // the cursor keeps its place after a delete, on the last row when the last one went
    t.SetRecNo(2);
    t.Delete();
    EXPECT_EQ(column(t, "K"), (QList<QVariant>{1, 3, 4}));
    // Deleting record 2 (K=2) leaves the cursor at position 2, now K=3. Deleting the last row
    // (K=4) then moves it to the new last row, again K=3.
    EXPECT_EQ(t.FieldByName("K").toInt(), 3);
    t.Last();
    t.Delete();
    EXPECT_EQ(t.FieldByName("K").toInt(), 3);
    // Find returns a 0-based row index or -1: after the deletes K=3 sits at index 1.
    EXPECT_EQ(t.Find({"K"}, {4}), -1); // lookups follow the deletes
    EXPECT_EQ(t.Find({"K"}, {3}), 1);

    // EmptyDataSet drops every row but keeps the table open; with no rows RecNo is 0.
    t.EmptyDataSet();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.RecNo(), 0);
    EXPECT_TRUE(t.Active());
    t.Delete(); // nothing to delete
    // editing an empty table appends
    t.Edit();
    EXPECT_EQ(t.State(), dsInsert);
    t.SetFieldValue("K", 9);
    t.Post();
    EXPECT_EQ(column(t, "K"), (QList<QVariant>{9}));

    // Close drops the rows and makes the table inactive, where Append throws logic_error; Open
    // brings back browse state.
    t.Close();
    EXPECT_EQ(t.State(), dsInactive);
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_THROW(t.Append(), std::logic_error);
    t.Open();
    EXPECT_EQ(t.State(), dsBrowse);
}

TEST(LocalTableTest, HandlersRunAndMayRefuse)
{
    // NN is not a data field; its value is computed by OnCalcFields rather than typed.
    QList<TLocalColumn> cols = {col("K", Kind::Integer), col("N"), col("NN")};
    cols[2].DataField = false; // calculated
    TLocalTable t(cols);
    QStringList calls;
    t.Events().OnNewRecord = [&](TLocalTable& d) {
        calls << "new";
        d.SetFieldValue("N", "nowy");
    };
    t.Events().BeforeEdit = [&](TLocalTable& d) {
        calls << "edit";
        if (d.FieldByName("K").toInt() == 13)
            throw std::runtime_error("nie wolno");
    };
    t.Events().BeforePost = [&](TLocalTable& d) {
        calls << "post";
        if (d.FieldByName("K").isNull())
            throw std::runtime_error("brak klucza");
    };
    t.Events().OnCalcFields = [&](TLocalTable& d) {
        calls << "calc";
        d.SetValue(d.CurrentRow(), 2, d.FieldByName("N").toString().toUpper());
    };

    // Append runs OnNewRecord, which may already set fields of the new record.
    t.Append();
    EXPECT_EQ(t.FieldByName("N").toString(), "nowy");
    // BeforePost throws while K is NULL; the exception reaches the caller, the insert stays open
    // and nothing is stored.
    EXPECT_THROW(t.Post(), std::runtime_error);
    EXPECT_EQ(t.State(), dsInsert); // refused: still being inserted, nothing stored
    EXPECT_EQ(t.RecordCount(), 0);
    t.SetFieldValue("K", 13);
    // With K=13 the post is stored, and OnCalcFields then writes the upper-cased N into column 2
    // of the current row.
    t.Post();
    EXPECT_EQ(t.Value(0, "NN").toString(), "NOWY");
    // BeforeEdit refuses K=13 by throwing, and the table stays in browse state.
    EXPECT_THROW(t.Edit(), std::runtime_error);
    EXPECT_EQ(t.State(), dsBrowse);
    // One "new", two "post" (refused, then accepted), one "calc" after the stored post, and one
    // "edit".
    EXPECT_EQ(calls, (QStringList{"new", "post", "post", "calc", "edit"}));

    // AppendRow and SetValue are plain stores
    calls.clear();
    t.AppendRow({1, "x"});
    t.SetValue(1, 1, "y");
    EXPECT_TRUE(calls.isEmpty());
}

TEST(LocalTableTest, FilterShowsOnlyTheRowsItAccepts)
{
    TLocalTable t = keyName({{1, "a"}, {2, "b"}, {3, "a"}, {4, "b"}});
    // SetFilter only installs the predicate; rows are hidden once SetFiltered(true) is called.
    t.SetFilter([](const TLocalRecord& r) { return r.Value("N").toString() == "b"; });
    EXPECT_EQ(t.RecordCount(), 4); // not yet filtered
    t.SetFiltered(true);
    EXPECT_EQ(column(t, "K"), (QList<QVariant>{2, 4}));
    // With the filter on, K=2 and K=4 are visible and the cursor is on the first of them.
    EXPECT_EQ(t.RecNo(), 1);
    // From the first of two visible rows, the first Next reaches K=4 and the second sets Eof while
    // the cursor stays on K=4.
    t.Next();
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName("K").toInt(), 4);

    // a lookup sees the filtered rows only, also past the first row of its key
    EXPECT_EQ(t.Find({"N"}, {"a"}), -1);
    // Find indexes the visible rows: K=4 is visible index 1, not stored index 3. Locate returns
    // false for K=3, which the filter hides.
    EXPECT_EQ(t.Find({"K"}, {4}), 1);
    EXPECT_FALSE(t.Locate({"K"}, {3}));

    // a row changed so that the filter refuses it leaves the view; a new accepted one joins it
    t.First();
    // Posting N="a" on K=2 takes that row out of the view. Of the two appended rows, only K=5 with
    // N="b" joins it.
    t.Edit();
    t.SetFieldValue("N", "a");
    t.Post();
    EXPECT_EQ(column(t, "K"), (QList<QVariant>{4}));
    t.Append();
    t.SetFieldValue("K", 5);
    t.SetFieldValue("N", "b");
    t.Post();
    t.Append();
    t.SetFieldValue("K", 6);
    t.SetFieldValue("N", "a");
    t.Post();
    EXPECT_EQ(column(t, "K"), (QList<QVariant>{4, 5}));
    t.First();
    t.Delete(); // 4
    EXPECT_EQ(column(t, "K"), (QList<QVariant>{5}));

    // With the filter off, every stored row shows in storage order, K=6 included though it was
    // never visible, and K=2 with its changed N.
    t.SetFiltered(false);
    EXPECT_EQ(column(t, "K"), (QList<QVariant>{1, 2, 3, 5, 6}));
    EXPECT_EQ(column(t, "N"), (QList<QVariant>{"a", "a", "a", "b", "a"}));
}

TEST(LocalTableTest, DataPacketKeepsEveryValueAndWidthWhateverTheLocale)
{
    // The guard lives for the whole test, so both SaveToXml and LoadFromXml run with the Polish
    // default locale.
    PolishLocale polish;
    // MALA passes a fifth member, "i2", which the packet writes as that field's fieldtype.
    TLocalTable t({
        TLocalColumn{"MALA", Kind::Integer, true, 0, "i2"},
        col("LICZBA", Kind::Integer),
        col("KWOTA", Kind::Numeric),
        col("UL", Kind::Double),
        col("TEKST", Kind::Text, 255),
        col("DZIEN", Kind::Date),
        col("CZAS", Kind::Timestamp),
        col("GODZ", Kind::Time),
        col("TAK", Kind::Boolean),
        col("OBRAZ", Kind::BinaryBlob),
        col("OPIS", Kind::TextBlob),
    });
    // One value per column in column order; full[c] is compared with column c after the reload.
    const QVariantList full = {
        7,
        -2147483647,
        QVariant::fromValue(db::Decimal{123400, -4}),
        0.1,
        QString("Zażółć \"gęślą\" <jaźń> & 'x'\r\nnowa linia"),
        QDate(2024, 2, 29),
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123)),
        QTime(7, 5, 3, 40),
        true,
        QByteArray("\x00\x01\xff", 3),
        QString("długi opis"),
    };
    t.AppendRow(full);
    t.AppendRow({}); // every value NULL
    const QByteArray xml = t.SaveToXml();
    // Values are written without the locale: a dot in 0.1, and the timestamp as 20240229T23:59:58
    // with the milliseconds 123 appended directly. Text widths appear as WIDTH, and the all-NULL
    // row as an empty ROW element.
    EXPECT_TRUE(xml.contains("UL=\"0.1\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("KWOTA=\"12.3400\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("CZAS=\"20240229T23:59:58123\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("attrname=\"TEKST\" fieldtype=\"string\" WIDTH=\"255\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("attrname=\"MALA\" fieldtype=\"i2\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<ROW/>")) << xml.toStdString();

    // A default-constructed table takes its columns from the packet's metadata when loading.
    TLocalTable back;
    back.LoadFromXml(xml);
    ASSERT_EQ(back.Columns().size(), t.Columns().size());
    for (int c = 0; c < t.Columns().size(); ++c) {
        SCOPED_TRACE(t.Columns()[c].Name.toStdString());
        EXPECT_EQ(back.Columns()[c].Name, t.Columns()[c].Name);
        EXPECT_EQ(back.Columns()[c].Kind, t.Columns()[c].Kind);
        EXPECT_EQ(back.Columns()[c].Width, t.Columns()[c].Width);
        // Each value is compared through ValueText; the bytes with a zero and 0xff, and the text
        // with quotes, markup characters and CR LF, are then checked directly.
        EXPECT_EQ(ValueText(back.Value(0, c)), ValueText(full[c]));
        EXPECT_TRUE(back.Value(1, c).isNull());
    }
    EXPECT_EQ(back.Value(0, "OBRAZ").toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(back.Value(0, "TEKST").toString(), full[4].toString());
    // After a load the cursor stands on the first record.
    EXPECT_EQ(back.RecNo(), 1);
}

TEST(LocalTableTest, DataPacketOfAnotherProgramIsReadAndWrittenBackWithoutItsChangeLog)
{
    // fields of types and names this system does not know, rows a change log marks
    const QByteArray packet =
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"SERVER_WINDOWS_ON\" fieldtype=\"i2\"/>"
        "<FIELD attrname=\"INNY_PROGRAM\" fieldtype=\"string\" WIDTH=\"500\"/>"
        "<FIELD attrname=\"DZIWNE\" fieldtype=\"wunderbar\" SUBTYPE=\"X\"/>"
        "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4 2 1 8\" LCID=\"1045\"/></METADATA>"
        "<ROWDATA><ROW RowState=\"4\" SERVER_WINDOWS_ON=\"1\" INNY_PROGRAM=\"\\\\srv\\app\" DZIWNE=\"?!\"/>"
        "<ROW RowState=\"8\" INNY_PROGRAM=\"drugi\"/></ROWDATA></DATAPACKET>";
    TLocalTable t;
    // The unknown field type and the SUBTYPE attribute are kept with the column, so SaveToXml
    // writes them back as they were read.
    t.LoadFromXml(packet);
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.Value(0, "SERVER_WINDOWS_ON").toInt(), 1);
    EXPECT_EQ(t.Value(0, "INNY_PROGRAM").toString(), "\\\\srv\\app");
    EXPECT_EQ(t.Value(0, "DZIWNE").toString(), "?!");
    // A ROW that lacks an attribute loads that field as NULL.
    EXPECT_TRUE(t.Value(1, "SERVER_WINDOWS_ON").isNull());

    const QByteArray out = t.SaveToXml();
    // Saving drops the RowState attributes and the CHANGE_LOG parameter but keeps the other PARAMS
    // attribute, LCID.
    EXPECT_FALSE(out.contains("RowState")) << out.toStdString();
    EXPECT_FALSE(out.contains("CHANGE_LOG")) << out.toStdString();
    EXPECT_TRUE(out.contains("LCID=\"1045\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("attrname=\"DZIWNE\" fieldtype=\"wunderbar\" SUBTYPE=\"X\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("attrname=\"INNY_PROGRAM\" fieldtype=\"string\" WIDTH=\"500\"")) << out.toStdString();
    TLocalTable again;
    again.LoadFromXml(out);
    // Loading the saved packet and saving it again gives the same bytes.
    EXPECT_EQ(again.SaveToXml(), out);
}

TEST(LocalTableTest, WhatIsNoDataPacketIsAnErrorAndChangesNothing)
{
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", ""},
        {"garbage", "to nie jest XML \x01"},
        {"another document", "<?xml version=\"1.0\"?><CONFIG><Tarnivex/></CONFIG>"},
        {"no fields", "<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>"},
        {"cut short", "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"},
        {"a value of the wrong type",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
         "<ROWDATA><ROW A=\"dwa\"/></ROWDATA></DATAPACKET>"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh one-row, two-column table; a failed load must leave its
        // rows and columns as they were.
        TLocalTable t = keyName({{1, "a"}});
        const QString file = dir.file("packet.xml");
        writeFile(file, c.data);
        try {
            t.LoadFromFile(file);
            ADD_FAILURE() << "no error";
        } catch (const EDataPacketError& e) {
            // The error message includes the file's path.
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
        }
        EXPECT_EQ(t.RecordCount(), 1);
        EXPECT_EQ(t.Columns().size(), 2);
        // The file is only read, never rewritten.
        EXPECT_EQ(readFile(file), c.data);
    }
    TLocalTable t;
    // A file that does not exist and a save into a missing folder both raise EDataPacketError as
    // well.
    EXPECT_THROW(t.LoadFromFile(dir.file("brak.xml")), EDataPacketError);
    EXPECT_THROW(keyName({}).SaveToFile(dir.file("brak/folder.xml")), EDataPacketError);
}

TEST(LocalTableTest, ModelShowsTheRowsTheTableShowsAndEditsThroughPost)
{
    TLocalTable t = keyName({{1, "a"}, {2, "b"}});
    // The model follows the table t it was built on; its reset and dataChanged signals are counted
    // here.
    TLocalTableModel model(t);
    int resets = 0;
    QList<int> changedRows;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&) { changedRows << from.row(); });

    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "N");
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "b");
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    // setData goes through the table's Edit and Post, so the value lands in the stored row when
    // Post succeeds.
    EXPECT_TRUE(model.setData(model.index(1, 1), "B"));
    EXPECT_EQ(t.Value(1, "N").toString(), "B");
    t.Events().BeforePost = [](TLocalTable&) { throw std::runtime_error("nie"); };
    // When BeforePost throws, setData returns false instead of passing the exception on, and the
    // table ends in browse state with the old value.
    EXPECT_FALSE(model.setData(model.index(0, 1), "X"));
    EXPECT_EQ(t.Value(0, "N").toString(), "a");
    EXPECT_EQ(t.State(), dsBrowse);
    t.Events().BeforePost = nullptr;

    // SetValue runs no handlers but still makes the model emit dataChanged for that row.
    t.SetValue(0, 1, "A");
    EXPECT_TRUE(changedRows.contains(0));

    resets = 0;
    // Between DisableControls and EnableControls the model sends no reset; EnableControls then
    // sends a single reset covering both appends.
    t.DisableControls();
    t.AppendRow({3, "c"});
    t.AppendRow({4, "d"});
    EXPECT_EQ(resets, 0);
    t.EnableControls();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.rowCount(), 4);

    // The model's row count follows the filtered view, and Close empties it.
    t.SetFilter([](const TLocalRecord& r) { return r.Value("K").toInt() % 2 == 0; });
    t.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0)).toInt(), 4);
    t.Close();
    EXPECT_EQ(model.rowCount(), 0);

    // a copy of the table is not watched by the model
    resets = 0;
    {
        TLocalTable other = t;
        other.AppendRow({5, "e"});
    }
    EXPECT_EQ(resets, 0);
}
