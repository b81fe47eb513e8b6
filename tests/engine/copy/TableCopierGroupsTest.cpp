// The copier's writes in groups: whatever a group holds, the target gets the rows and the day log
// the lines that a copy writing every row alone gives.
#include "engine/B2B2B2BFixture.h"

#include "db/GroupWriter.h"
#include "db/InlineSelect.h"
#include "engine/b2b2b2b/B2B2B2BTables.h"

#include <QRegularExpression>

#include <algorithm>

using namespace B2B2B2BTables;
using TableCopier::TTableCopier;

namespace {

// A copier of its own class: it writes every row alone through UpsertRow.
class TRowByRowCopier : public TTableCopier {
public:
    TRowByRowCopier() : TTableCopier(SrcDatabase(), DestDatabase()) {}
};

struct TextRow {
    QVariant jezyk;
    QVariant opis, nazwa1, nazwa2;
};

class TableCopierGroupsTest : public B2B2B2BFixture {
protected:
    // fresh databases with the given default character set, and the texts in the source
    void prepare(const QString& charset, const QList<TextRow>& source)
    {
        ++databases;
        sourcePath = testsupport::makeDatabase(dir.file(QStringLiteral("gsource%1.fdb").arg(databases)),
                                               QStringLiteral("b2b.sql,b2b_tables.sql"), charset);
        targetPath = testsupport::makeDatabase(dir.file(QStringLiteral("gtarget%1.fdb").arg(databases)),
                                               QStringLiteral("b2b.sql,b2b_tables.sql"), charset);
        open(SrcDatabase(), sourcePath);
        open(DestDatabase(), targetPath);
        // the target refuses negative languages
        exec(targetPath, {{"ALTER TABLE B2B_TEXT ADD CONSTRAINT JEZYK_OK CHECK (JEZYK >= 0)"}});
        QList<Statement> s;
        for (int i = 0; i < source.size(); ++i)
            s << Statement{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, NAZWA_1, NAZWA_2) VALUES (:P1, :P2, :P3, :P4, "
                           ":P5)",
                           {QStringLiteral("K%1").arg(i + 1, 4, 10, QLatin1Char('0')), source[i].jezyk, source[i].opis,
                            source[i].nazwa1, source[i].nazwa2}};
        exec(sourcePath, s);
    }

    // every update of a target text leaves its key in UPDATES: what a copy wrote again
    void noteTargetUpdates()
    {
        exec(targetPath, {{"CREATE TABLE UPDATES (INDEKS VARCHAR(25))"}});
        exec(targetPath, {{"CREATE TRIGGER B2B_TEXT_UPDATES FOR B2B_TEXT BEFORE UPDATE AS BEGIN "
                           "INSERT INTO UPDATES (INDEKS) VALUES (NEW.INDEKS); END"}});
    }

    QStringList target()
    {
        return rows(targetPath, "SELECT INDEKS, JEZYK, OPIS, NAZWA_1, NAZWA_2 FROM B2B_TEXT ORDER BY INDEKS");
    }

    // the lines of the copy: refusals with their statements and parameters, progress and closing
    QStringList copyLines(int from)
    {
        QStringList out;
        for (const QString& l : log().mid(from))
            if (l.startsWith("Wystąpił błąd") || l.startsWith("SQL=") || l.startsWith("parametr") ||
                l.startsWith("Przetworzono") || l.startsWith("Liczba") || l.startsWith("Coś") ||
                l.startsWith("Wyjątek"))
                out << l;
        return out;
    }
};

} // namespace

TEST_F(TableCopierGroupsTest, GroupedCopiesGiveTheRowsAndLinesOfRowByRowCopies)
{
    const QString polish = QStringLiteral("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ");
    const QString longText = QStringLiteral("długi opis ").repeated(4000); // over what travels inline
    struct Case {
        const char* name;
        QString charset;
        QList<int> refused; // 1-based source rows with a negative language
        int rows = 250;
        std::function<void(int, TextRow&)> shape = {};
    };
    const QList<Case> cases = {
        {"a refused row first in a group, and first after a commit", "WIN1250", {1, 101}},
        {"a refused row in the middle", "WIN1250", {50}},
        {"a refused row last before a commit, and last of all", "WIN1250", {100, 250}},
        {"every row of a group refused", "WIN1250", {1, 2, 3, 4, 5, 6, 7, 8}, 8},
        {"a text longer than the inline limit beside a refused row",
         "WIN1250",
         {41},
         120,
         [&](int i, TextRow& r) {
             if (i % 40 == 0)
                 r.opis = longText;
         }},
        {"NULL patterns mixed in the groups",
         "WIN1250",
         {7},
         130,
         [](int i, TextRow& r) {
             if (i % 2)
                 r.nazwa1 = QVariant();
             if (i % 3)
                 r.nazwa2 = QVariant();
             if (i % 5 == 0)
                 r.opis = QVariant();
         }},
        {"Polish text in a WIN1250 database", "WIN1250", {3}, 40, [&](int, TextRow& r) { r.opis = r.nazwa1 = polish; }},
        {"Polish text in a UTF8 database", "UTF8", {3}, 40, [&](int, TextRow& r) { r.opis = r.nazwa1 = polish; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<TextRow> source;
        QStringList expected;
        for (int i = 1; i <= c.rows; ++i) {
            TextRow r{c.refused.contains(i) ? -1 : i % 3, QStringLiteral("opis %1").arg(i),
                      QStringLiteral("nazwa %1").arg(i), QStringLiteral("druga %1").arg(i)};
            if (c.shape)
                c.shape(i, r);
            source << r;
            if (!c.refused.contains(i))
                expected << QStringList{QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0')), r.jezyk.toString(),
                                        text(r.opis), text(r.nazwa1), text(r.nazwa2)}
                                .join('|');
        }

        prepare(c.charset, source);
        int from = int(log().size());
        {
            TRowByRowCopier copier;
            SyncB2BText(copier, smB2B2B2BAddUpdate);
        }
        const QStringList aloneRows = target();
        const QStringList aloneLines = copyLines(from);

        prepare(c.charset, source);
        from = int(log().size());
        {
            TTableCopier copier(SrcDatabase(), DestDatabase());
            SyncB2BText(copier, smB2B2B2BAddUpdate);
        }
        const QStringList groupedRows = target();
        EXPECT_EQ(groupedRows, expected);
        EXPECT_EQ(groupedRows, aloneRows);
        const QStringList lines = copyLines(from);
        EXPECT_EQ(lines, aloneLines);
        EXPECT_EQ(lines.filter(QRegularExpression("^Wystąpił błąd")).size(), c.refused.size());
    }
}

// Rows whose NULL columns differ travel together, and still end as rows written alone with their
// own statements: a NULL leaves the target's value as it is, an inserted row without the column
// gets its default, and a NULL in a column with a default keeps it as well.
TEST_F(TableCopierGroupsTest, NullsOfEveryPatternEndAsTheStatementThatLeavesTheColumnOut)
{
    QList<TextRow> source;
    for (int i = 1; i <= 240; ++i) {
        TextRow r{i % 3, QStringLiteral("opis %1").arg(i), QStringLiteral("nazwa %1").arg(i),
                  QStringLiteral("druga %1").arg(i)};
        if (i % 2)
            r.nazwa1 = QVariant();
        if (i % 3)
            r.nazwa2 = QVariant();
        if (i % 7 == 0)
            r.opis = QVariant();
        source << r;
    }
    const auto copy = [&](bool grouped) {
        prepare(QStringLiteral("WIN1250"), source);
        // the first half of the keys is in the target already, every text set
        exec(targetPath, {{"ALTER TABLE B2B_TEXT ALTER NAZWA_2 SET DEFAULT 'domyślna'"}});
        QList<Statement> held;
        for (int i = 1; i <= 120; ++i)
            held << Statement{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, NAZWA_1, NAZWA_2) VALUES (:P1, :P2, 'stary', "
                              "'stara', 'stara druga')",
                              {QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0')), i % 3}};
        exec(targetPath, held);
        open(DestDatabase(), targetPath);
        const int from = int(log().size());
        if (grouped) {
            TTableCopier copier(SrcDatabase(), DestDatabase());
            SyncB2BText(copier, smB2B2B2BAddUpdate);
        } else {
            TRowByRowCopier copier;
            SyncB2BText(copier, smB2B2B2BAddUpdate);
        }
        return std::pair{target(), copyLines(from)};
    };
    const auto [aloneRows, aloneLines] = copy(false);
    const auto [rows, lines] = copy(true);
    EXPECT_EQ(rows, aloneRows);
    EXPECT_EQ(lines, aloneLines);
    ASSERT_EQ(rows.size(), 240);
    // held before: row 7 with every text NULL in the source, row 8 with NAZWA_2 NULL; new: row 127
    // with NAZWA_1 and NAZWA_2 NULL, row 126 with OPIS NULL
    EXPECT_EQ(rows[6], "K0007|1|stary|stara|stara druga");
    EXPECT_EQ(rows[7], "K0008|2|opis 8|nazwa 8|stara druga");
    EXPECT_EQ(rows[126], "K0127|1|opis 127|<null>|domyślna");
    EXPECT_EQ(rows[125], "K0126|0|<null>|nazwa 126|druga 126");
}

// Rows of one key within one batch keep their order even when their statements differ.
TEST_F(TableCopierGroupsTest, RowsOfOneKeyKeepTheirOrder)
{
    newDatabases();
    // no key in the target: the source holds the same INDEKS and JEZYK twice, the second with
    // NAZWA_1 NULL (another statement), which must not overwrite the first's
    exec(sourcePath, {{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, NAZWA_1) VALUES ('A', 1, 'pierwszy', 'n')"},
                      {"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, NAZWA_1) VALUES ('A', 1, 'drugi', NULL)"},
                      {"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, NAZWA_1) VALUES ('B', 1, 'b', 'nb')"}});
    // the later of the two in the copy's own order wins
    const QStringList read = rows(sourcePath, B2B2B2BTables::B2BTexts().Source);
    ASSERT_EQ(read.size(), 3);
    const QString last = read[1].section('|', 2, 2);
    TTableCopier copier(SrcDatabase(), DestDatabase());
    SyncB2BText(copier, smB2B2B2BAddUpdate);
    EXPECT_EQ(rows(targetPath, "SELECT INDEKS, OPIS, NAZWA_1 FROM B2B_TEXT ORDER BY INDEKS"),
              (QStringList{"A|" + last + "|n", "B|b|nb"}));
}

// The select of a copy reads its text blobs in the row: a long one by handle beside it.
TEST_F(TableCopierGroupsTest, SourceSelectsReadTextBlobsInline)
{
    const QString longText = QStringLiteral("ż").repeated(db::InlineSelect::PerColumnBytes + 1);
    exec(sourcePath, {{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS, NAZWA_1) VALUES (:P1, 1, :P2, '')",
                       {"A", QStringLiteral("krótki")}},
                      {"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P1, 2, :P2)", {"B", longText}}});
    db::Transaction tr(SrcDatabase().Database(), true);
    db::InlineSelect s(tr, B2B2B2BTables::B2BTexts().Source);
    EXPECT_TRUE(s.inlined());
    ASSERT_EQ(s.fieldCount(), 5);
    EXPECT_EQ(s.name(2), "OPIS");
    s.query().execute();
    ASSERT_TRUE(s.query().next());
    EXPECT_EQ(s.values(), (QList<QVariant>{"A", 1, QStringLiteral("krótki"), QString(""), QVariant()}));
    ASSERT_TRUE(s.query().next());
    EXPECT_EQ(s.value(0).toString(), "B");
    EXPECT_EQ(s.value(2).toString(), longText);
    EXPECT_FALSE(s.query().next());
}

// A key that comes twice is written in the copy's order whatever the target held before it: the
// second row is compared with what the first wrote, where it is written.
TEST_F(TableCopierGroupsTest, ARepeatedKeyEndsAsItsLastRowWhereverItFalls)
{
    struct Case {
        const char* name;
        int first, second; // 1-based positions of the key's two rows in the copy's order
        int batch;
    };
    const Case cases[] = {
        {"both in one chunk", 50, 60, 100},
        {"the second late in the next chunk, a commit between", 30, 180, 100},
        {"the second late in the next chunk, one commit at the end", 30, 180, 0},
        {"two chunks apart, one commit at the end", 150, 240, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newDatabases();
        // 251 rows in the order of REZERWACJA, each with a key of its own but the second of the pair
        QList<Statement> source, target;
        QString twice, last;
        int fresh = 0;
        for (int pos = 1; pos <= 251; ++pos) {
            const QString key = pos == c.second ? twice : QStringLiteral("T%1").arg(++fresh, 4, 10, QLatin1Char('0'));
            if (pos == c.first)
                twice = key;
            const QVariantList values{key, pos, pos * 10};
            source << Statement{
                "INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, REZERWACJA, STAN) VALUES (:P1, 1, :P2, :P3)", values};
            // the target holds every row as the copy ends it, so that only a stale read skips one
            if (pos != c.first)
                target << Statement{
                    "INSERT INTO STAN_MAGAZYNOW (TOWAR, MAGAZYN, REZERWACJA, STAN) VALUES (:P1, 1, :P2, :P3)", values};
            if (pos == c.second)
                last = QStringLiteral("%1|%2.0000").arg(pos).arg(pos * 10);
        }
        exec(sourcePath, source);
        exec(targetPath, target);

        TableCopier::TTableCopy d = B2B2B2BTables::Stocks();
        d.Source = QStringLiteral("SELECT * FROM STAN_MAGAZYNOW ORDER BY REZERWACJA");
        d.BatchSize = c.batch;
        TTableCopier copier(SrcDatabase(), DestDatabase());
        copier.Copy(d);
        EXPECT_EQ(rows(targetPath, QStringLiteral("SELECT CAST(REZERWACJA AS INTEGER), STAN FROM STAN_MAGAZYNOW "
                                                  "WHERE TOWAR = '%1'")
                                       .arg(twice)),
                  QStringList{last});
        EXPECT_EQ(rows(targetPath, "SELECT COUNT(*) FROM STAN_MAGAZYNOW"), QStringList{"250"});
    }
}

// The target's rows are compared with the source's where they are written, whatever their
// length, trailing blanks included: a row that holds the source's values already is left alone.
TEST_F(TableCopierGroupsTest, TargetTextsLongerThanTheRowAreComparedToo)
{
    const QString longText = QStringLiteral("długi opis ").repeated(800);
    // B2B_TEXT's three texts share the row's inline bytes; one byte a character in WIN1250
    const QString inlineText =
        QStringLiteral("ż").repeated(std::min(db::InlineSelect::PerColumnBytes, db::InlineSelect::RowInlineBytes / 3));
    struct Case {
        const char* name;
        QString source, target; // OPIS of the one changing row
        int updates;
    };
    const Case cases[] = {
        {"a long target text, a short source text", "krótki", longText, 1},
        {"the same long text in both", longText, longText, 0},
        {"a short target text, a long source text", longText, "krótki", 1},
        {"a target text of the inline length and trailing blanks", inlineText, inlineText + "   ", 1},
        {"a short target text and trailing blanks", "krótki", "krótki ", 1},
        {"the same text of the inline length in both", inlineText, inlineText, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newDatabases();
        QList<Statement> source, target;
        for (int i = 1; i <= 60; ++i) {
            const QString key = QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'));
            source << Statement{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P1, 1, :P2)",
                                {key, i == 45 ? c.source : key}};
            target << Statement{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P1, 1, :P2)",
                                {key, i == 45 ? c.target : key}};
        }
        exec(sourcePath, source);
        exec(targetPath, target);
        noteTargetUpdates();
        TTableCopier copier(SrcDatabase(), DestDatabase());
        SyncB2BText(copier, smB2B2B2BAddUpdate);
        EXPECT_EQ(rows(targetPath, "SELECT OPIS FROM B2B_TEXT WHERE INDEKS = 'K0045'"), QStringList{c.source});
        EXPECT_EQ(rows(targetPath, "SELECT COUNT(*) FROM UPDATES"), QStringList{QString::number(c.updates)});
    }
}

// Whatever the order of the source's keys, and however many target rows lie between them, the
// unchanged rows are left alone and the changed ones written.
TEST_F(TableCopierGroupsTest, ChangedRowsAreWrittenWhateverTheOrderOfTheKeys)
{
    struct Case {
        const char* name;
        QString order; // of the source select
        int between;   // target rows the source lacks, between its 20th and 21st key, stored first
    };
    const Case cases[] = {
        {"keys that rise", "ORDER BY INDEKS, JEZYK", 0},
        {"keys that rise around many rows the source lacks", "ORDER BY INDEKS, JEZYK", 1000},
        {"keys that fall", "ORDER BY INDEKS DESC, JEZYK", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newDatabases();
        QList<Statement> source, target;
        QStringList expected;
        for (int i = 0; i < c.between; ++i)
            target << Statement{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P1, 1, 'obcy')",
                                {QStringLiteral("K0020-%1").arg(i, 5, 10, QLatin1Char('0'))}};
        for (int i = 1; i <= 150; ++i) {
            const QString key = QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'));
            const QString text = i == 10 || i == 120 ? QStringLiteral("zmieniony ") + key : key;
            source << Statement{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P1, 1, :P2)", {key, text}};
            target << Statement{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P1, 1, :P2)", {key, key}};
            expected << key + "|" + text;
        }
        exec(sourcePath, source);
        exec(targetPath, target);
        noteTargetUpdates();
        TableCopier::TTableCopy d = B2B2B2BTables::B2BTexts();
        d.Source = QStringLiteral("SELECT * FROM B2B_TEXT ") + c.order;
        TTableCopier copier(SrcDatabase(), DestDatabase());
        copier.Copy(d);
        EXPECT_EQ(rows(targetPath, "SELECT INDEKS, OPIS FROM B2B_TEXT WHERE OPIS <> 'obcy' ORDER BY INDEKS"), expected);
        EXPECT_EQ(rows(targetPath, "SELECT INDEKS FROM UPDATES ORDER BY INDEKS"), (QStringList{"K0010", "K0120"}));
    }
}

// A long table's chunks are read ahead of the writes: the changed rows of every chunk are
// written, first and last ones too, and no unchanged one.
TEST_F(TableCopierGroupsTest, TheChangedRowsOfEveryChunkAreWrittenAndNoOther)
{
    const QStringList changed{"K0001", "K0400", "K0401", "K0799", "K0801", "K1300", "K2000"};
    for (const QString order : {"ORDER BY INDEKS, JEZYK", "ORDER BY INDEKS DESC, JEZYK"}) {
        SCOPED_TRACE(order.toStdString());
        newDatabases();
        QList<Statement> source, target;
        for (int i = 1; i <= 2000; ++i) {
            const QString key = QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'));
            const QString text = changed.contains(key) ? QStringLiteral("zmieniony ") + key : key;
            source << Statement{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P1, 1, :P2)", {key, text}};
            target << Statement{"INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P1, 1, :P2)", {key, key}};
        }
        exec(sourcePath, source);
        exec(targetPath, target);
        noteTargetUpdates();
        TableCopier::TTableCopy d = B2B2B2BTables::B2BTexts();
        d.Source = QStringLiteral("SELECT * FROM B2B_TEXT ") + order;
        TTableCopier copier(SrcDatabase(), DestDatabase());
        copier.Copy(d);
        EXPECT_EQ(rows(targetPath, "SELECT INDEKS FROM UPDATES ORDER BY INDEKS"), changed);
        EXPECT_EQ(rows(targetPath, "SELECT COUNT(*) FROM B2B_TEXT WHERE OPIS STARTING WITH 'zmieniony'"),
                  QStringList{"7"});
        EXPECT_EQ(rows(targetPath, "SELECT COUNT(*) FROM B2B_TEXT"), QStringList{"2000"});
    }
}

// Grouped batches end as a row-by-row copy's: a commit the engine refuses loses its batch alone,
// with the same lines, and rows whose triggers share one counter row are all written.
TEST_F(TableCopierGroupsTest, ARefusedCommitLosesItsBatchAloneAsInARowByRowCopy)
{
    const auto copyOnce = [this](bool alone) {
        newDatabases();
        QList<Statement> source;
        for (int i = 1; i <= 350; ++i)
            source << Statement{
                "INSERT INTO B2B_TEXT (INDEKS, JEZYK, OPIS) VALUES (:P1, 1, :P2)",
                {QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("opis %1").arg(i)}};
        exec(sourcePath, source);
        // every row takes the lock of one counter row; the commit of the batch that wrote K0150 is refused
        exec(targetPath, {{"CREATE TABLE LICZNIK (N INTEGER)"}, {"CREATE EXCEPTION ODMOWA 'odmowa zatwierdzenia'"}});
        exec(targetPath, {{"INSERT INTO LICZNIK (N) VALUES (0)"}});
        exec(targetPath, {{"CREATE TRIGGER B2B_TEXT_LICZNIK FOR B2B_TEXT AFTER INSERT OR UPDATE AS BEGIN "
                           "UPDATE LICZNIK SET N = N + 1; RDB$SET_CONTEXT('USER_TRANSACTION', 'PISZE', '1'); "
                           "IF (NEW.INDEKS = 'K0150') THEN RDB$SET_CONTEXT('USER_TRANSACTION', 'ODMOWA', '1'); END"}});
        // a commit that writes takes long enough for the next batch to meet its locks
        exec(targetPath, {{"CREATE TRIGGER ODMOWA_ZATWIERDZENIA ON TRANSACTION COMMIT AS DECLARE I INTEGER = 0; BEGIN "
                           "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'ODMOWA') = '1') THEN EXCEPTION ODMOWA; "
                           "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'PISZE') = '1') THEN "
                           "WHILE (I < 300000) DO I = I + 1; END"}});
        // a connection sees the database's triggers of its start
        open(DestDatabase(), targetPath);
        const int from = int(log().size());
        if (alone) {
            TRowByRowCopier copier;
            copier.Copy(B2B2B2BTables::B2BTexts());
        } else {
            TTableCopier copier(SrcDatabase(), DestDatabase());
            copier.Copy(B2B2B2BTables::B2BTexts());
        }
        QStringList lines;
        for (const QString& l : log().mid(from))
            if (!l.startsWith(QLatin1String("Czas")))
                lines << l;
        return std::pair{rows(targetPath, "SELECT INDEKS FROM B2B_TEXT ORDER BY INDEKS"), lines};
    };
    const auto [aloneRows, aloneLines] = copyOnce(true);
    const auto [rows, lines] = copyOnce(false);
    ASSERT_EQ(aloneRows.size(), 250);
    EXPECT_EQ(this->rows(targetPath, "SELECT N FROM LICZNIK"), QStringList{"250"});
    EXPECT_FALSE(aloneRows.contains("K0150"));
    EXPECT_EQ(rows, aloneRows);
    EXPECT_EQ(lines, aloneLines);
    EXPECT_TRUE(lines.filter(QStringLiteral("Wycofano niezatwierdzone pozycje tabeli B2B_TEXT : 100 pozycji")).size() ==
                1)
        << lines.join('\n').toStdString();
}
