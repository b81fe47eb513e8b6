/*
 * Turns one product element of a part file into ERP rows. It reads the codes, texts and prices by
 * child position and fetches the picture, either from a TPictureFetcher that prefetches on its own
 * thread and REST login or directly. It then writes a picture row, a text row and a price row per
 * language, and a stock card. Each statement write goes through Guarded and Reconnecting, so a
 * refused statement is reported and skipped, while a lost connection is reopened and the
 * uncommitted batch is held again on it. Unless every statement is committed on its own, rows wait
 * in HeldWrites and go out in groups at the batch commit: pictures, texts and cards first, then
 * the prices of the cards the server took.
 */
#include "engine/b2b2erp/Product.h"

#include "common/Clock.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "db/GroupWriter.h"
#include "db/Metadata.h"
#include "db/Text.h"
#include "engine/b2b2erp/PictureBudget.h"
#include "engine/b2b2erp/RtfWriter.h"
#include "engine/b2b2erp/UnitMaps.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/base/RunStop.h"
#include "engine/copy/DbSynTools.h"
#include "engine/copy/HeldRows.h"
#include "rest/RestConnection.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

const QString Dashes(122, QLatin1Char('-'));

// The child element at a zero-based position, or a null element when there are fewer children; a
// null parent yields a null element too.
QDomElement ChildAt(const QDomNode& parent, std::size_t position)
{
    std::size_t i = 0;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++i)
        if (i == position)
            return e;
    return QDomElement();
}

db::Transaction& ErpTransaction()
{
    db::Transaction& tr = ErpDatabase().Transaction();
    tr.start();
    return tr;
}

// One row statement run at once.
void Execute(db::Transaction& tr, const QString& sql, const QStringList& names, const QList<QVariant>& values)
{
    // Each name takes the value at its position; a missing value becomes a null QVariant through
    // QList::value.
    db::Query q(tr, sql);
    for (qsizetype i = 0; i < names.size(); ++i)
        q.setParam(names[i], values.value(i));
    q.execute();
}

// The rows of a commit batch, held back and sent with its commit in groups (many rows per round
// trip). Stock cards and pictures go first, then the prices of the cards the server took. A row
// the server refuses is written again alone and reported as the writer reports it; a rollback
// drops what is held, as it would drop the rows written. The rows sent stay kept until their
// commit is through: a lost connection takes them, and the rows held, to be written again on the
// new one.
class HeldWrites {
public:
    enum class Kind { Photo, Text, Card, Price };

    // product is the number of the card the row belongs to, and cardCounter is lowered when that
    // card is refused or lost. The row's tag becomes its index in m_sent when the row is sent.
    struct Held {
        Kind kind;
        qint64 product;
        bool serviceTexts;
        QString indeks;
        int* cardCounter;
        db::GroupWriter::Row row;
    };

    // a row of the transaction's batch; a price row belongs to the card added last, and the card's
    // counter loses the card when the server refuses it
    void add(db::Transaction& tr, Kind kind, const QString& sql, const QStringList& names, QList<QVariant> values,
             const TProductImportProfile& profile, const QString& indeks, int* cardCounter = nullptr)
    {
        // rows sent with a commit that went through
        if (!m_sent.empty())
            committed();
        // Binding again on every add puts the end hook on whatever transaction is current, so the
        // rows ride its commit.
        bind(tr);
        // A card starts a new product number, and the price rows added after it share that number.
        // Only card and price numbers are compared against refused cards.
        if (kind == Kind::Card)
            ++m_product;
        m_rows.push_back(Held{kind, m_product, profile.ServiceTexts, indeks, cardCounter,
                              db::GroupWriter::Row{sql, names, std::move(values), 0}});
    }

    // the held rows go with the commit of tr
    void bind(db::Transaction& tr)
    {
        // At the transaction's end, a commit first sends the held rows, while a rollback forgets
        // them.
        tr.setEndHook([this, &tr](bool commit) {
            if (commit)
                send(tr);
            else
                drop();
        });
    }

    // Called once a commit is known to have gone through: lazily by the next add, or directly
    // after CommitBatch and after a per-statement commit. The replay count starts over here.
    void committed()
    {
        m_sent.clear();
        m_refusedCards.clear();
        m_replays = 0;
    }

    // The rows of the products not yet committed, sent or held, in their order; a card refused
    // in a send that did not commit counts again until it is refused again.
    std::vector<Held> take()
    {
        // A card refused in a send that never committed had its counter lowered; it is raised
        // again because the card will be sent once more.
        for (const Held& h : m_sent)
            if (h.kind == Kind::Card && h.cardCounter && m_refusedCards.contains(h.product))
                ++*h.cardCounter;
        m_refusedCards.clear();
        std::vector<Held> rows = std::move(m_sent);
        m_sent.clear();
        // Sent rows come first, then the rows held since, which keeps the product order for the
        // replay.
        for (Held& h : m_rows)
            rows.push_back(std::move(h));
        m_rows.clear();
        return rows;
    }

    // rows of take() held again, for the next commit of tr
    void restore(db::Transaction& tr, std::vector<Held> rows)
    {
        m_rows = std::move(rows);
        bind(tr);
    }

    // what the large values (pictures, texts) of the rows held for the next commit take in memory
    qint64 bytes() const
    {
        // Counts only byte arrays and strings, at two bytes per QChar; numbers and nulls count 0.
        // E.g. a 3 MB picture and 1000 characters of text give 3 MB plus 2000 bytes.
        qint64 total = 0;
        for (const Held& h : m_rows)
            for (const QVariant& v : h.row.values) {
                if (v.typeId() == QMetaType::QByteArray)
                    total += v.toByteArray().size();
                else if (v.typeId() == QMetaType::QString)
                    total += v.toString().size() * qint64(sizeof(QChar));
            }
        return total;
    }

    // connections lost since the last commit that went through
    int replays() const { return m_replays; }
    void noteReplay() { ++m_replays; }

private:
    // Clears held rows, sent rows and refusals; the replay count is left as it is.
    void drop()
    {
        m_rows.clear();
        m_sent.clear();
        m_refusedCards.clear();
    }

    void send(db::Transaction& tr)
    {
        // An earlier send's rows and refusals are forgotten before this one starts.
        m_sent.clear();
        m_refusedCards.clear();
        if (m_rows.empty())
            return;
        // The swap moves the held rows into m_sent and leaves m_rows empty for rows added after
        // this commit.
        m_sent.swap(m_rows);
        // The tag is each row's index in m_sent, so the fallback can find its Held again.
        for (size_t i = 0; i < m_sent.size(); ++i)
            m_sent[i].row.tag = qint64(i);
        // The writer's fallback for a refused row: the row is written alone, and the result tells
        // whether it went in.
        db::GroupWriter writer([&](const db::GroupWriter::Row& r) { return writeAlone(tr, m_sent[size_t(r.tag)]); });
        try {
            // a group holds consecutive rows of one statement: the rows go table by table, each
            // table's in their order
            for (const Kind kind : {Kind::Photo, Kind::Text, Kind::Card})
                for (const Held& h : m_sent)
                    if (h.kind == kind)
                        writer.add(h.row.sql, h.row.names, h.row.values, h.row.tag);
            // The first flush sends every picture, text and card, so the refused cards are known
            // before any price is queued.
            writer.flush(tr);
            // a card that was refused gets no prices
            for (const Held& h : m_sent)
                if (h.kind == Kind::Price && !m_refusedCards.contains(h.product))
                    writer.add(h.row.sql, h.row.names, h.row.values, h.row.tag);
            writer.flush(tr);
        } catch (const std::exception& e) {
            // without the connection the rows stay for take(); otherwise the batch is gone
            if (!DbSynTools::IsConnectionLost(e))
                drop();
            throw;
        }
    }

    // True when the row went in alone; false when it was refused and reported.
    bool writeAlone(db::Transaction& tr, const Held& h)
    {
        try {
            Execute(tr, h.row.sql, h.row.names, h.row.values);
            return true;
        } catch (const db::Error& e) {
            // the batch is gone with the connection: the commit reports it
            if (DbSynTools::IsConnectionLost(e))
                throw;
            // a row another transaction holds has its own line and is not counted as refused
            report(h, e, !NoteStatementHeldByOtherTransaction(e, tr, QStringLiteral("INDEKS = ") + h.indeks));
        } catch (const ERunCutShort&) {
            throw;
        } catch (const std::exception& e) {
            report(h, e);
        }
        return false;
    }

    // A row that was not written; log: with its refusal's lines.
    void report(const Held& h, const std::exception& e, bool log = true)
    {
        // With log false, the row was held by another transaction and has already been noted. A
        // card still counts as refused, so its prices are skipped and its counter lowered.
        if (!log) {
            if (h.kind == Kind::Card) {
                m_refusedCards.insert(h.product);
                if (h.cardCounter)
                    --*h.cardCounter;
            }
            return;
        }
        // The lines match what the Guarded callers log when each statement is sent at once.
        switch (h.kind) {
        case Kind::Photo:
        case Kind::Text:
            if (h.serviceTexts)
                LogError(e);
            else
                LogMessage(ErrorText(e));
            break;
        case Kind::Card:
            m_refusedCards.insert(h.product);
            if (h.cardCounter)
                --*h.cardCounter;
            if (!h.serviceTexts) {
                LogMessage(QStringLiteral("Błąd synchronizacji kartoteki : ") + h.indeks + ErrorText(e));
            } else {
                LogMessage(QStringLiteral("Błąd synchronizacji produktu ") + h.indeks);
                LogError(e);
            }
            break;
        case Kind::Price:
            LogError(e);
            break;
        }
    }

    std::vector<Held> m_rows; // held for the next commit
    std::vector<Held> m_sent; // sent with a commit not known to have gone through
    // The number of the last card added; it only grows over the run and is reset by none of the
    // clearing methods.
    qint64 m_product = 0;
    // Product numbers of the cards refused in the current send; their price rows are skipped.
    QSet<qint64> m_refusedCards;
    // Reconnections since the last commit that went through, compared against ProductBatchReplays.
    int m_replays = 0;
};

// lives as long as the transactions whose end it follows
HeldWrites& Held()
{
    // A heap object that is never deleted, so no destructor runs at program exit while
    // transactions may still hold its hooks.
    static auto* held = new HeldWrites;
    return *held;
}

// The rows of the import are held for their batch's commit; committing every statement, each is
// sent alone.
bool HoldsRows(const TProductImportProfile& profile)
{
    return !profile.CommitEachStatement;
}

// The ERP connection of the import was lost: it is reopened and the rows of the products not yet
// committed are held again on it. When it cannot be reopened, or keeps dropping within one batch,
// those products (and current, the product being written) are lost: EConnectionLost.
void RecoverLostConnection(const std::exception& error, const QString& current)
{
    // take() comes first, so the rows are gathered and the refused cards' counters restored before
    // the decision.
    std::vector<HeldWrites::Held> pending = Held().take();
    const bool again = Held().replays() < ProductBatchReplays;
    // A reconnect is tried only while under the limit. A successful one counts a replay and holds
    // the rows again on the new transaction, and the caller then repeats its write.
    if (again && DbSynTools::DatabaseErrorReconnect(ErpDatabase(), &error)) {
        Held().noteReplay();
        Held().restore(ErpDatabase().Transaction(), std::move(pending));
        return;
    }
    QSet<QString> lost;
    // Rows are counted per distinct index, so a product's picture, texts, card and prices count as
    // one. Each lost card lowers its counter.
    for (const HeldWrites::Held& h : pending) {
        lost.insert(h.indeks);
        if (h.kind == HeldWrites::Kind::Card && h.cardCounter)
            --*h.cardCounter;
    }
    // The product being written is lost too, even when none of its rows was held yet; an empty
    // current, as CommitProducts passes, adds none.
    if (!current.isEmpty())
        lost.insert(current);
    const QString name = ErpDatabase().DatabaseName();
    // a link this unsteady is let go: nothing more of the run goes through it
    if (!again)
        ErpDatabase().Close();
    // E.g. with replays() at 3 the note reads "(zerwane 4 razy w jednej partii)"; a failed
    // reconnect under the limit adds no note.
    throw DbSynTools::EConnectionLost(
        QStringLiteral("Utracono produkty niezapisane w bazie ERP: %1 - brak połączenia z bazą : %2%3")
                .arg(lost.size())
                .arg(name, again ? QString()
                                 : QStringLiteral(" (zerwane %1 razy w jednej partii)").arg(Held().replays() + 1)) +
            DbSynTools::TimeoutNote(error),
        name);
}

// Runs one write of a product; a lost connection is reopened, the batch held again, and the
// write repeated.
template <typename Body>
void Reconnecting(const QString& indeks, Body body)
{
    // Repeats the body after each recovered connection; it ends on success, or when
    // RecoverLostConnection or the body throws something that passes.
    for (;;) {
        try {
            body();
            return;
        } catch (const DbSynTools::EConnectionLost&) {
            throw;
        } catch (const ERunCutShort&) {
            throw;
        } catch (const std::exception& e) {
            // Errors other than a lost ERP connection go to the caller, in most uses Guarded.
            if (!DbSynTools::IsConnectionLost(e, ErpDatabase().Database()))
                throw;
            RecoverLostConnection(e, indeks);
        }
    }
}

// One write of a product. A refused statement undoes only itself (the engine's statement
// savepoint), so the products written before it in the batch stay; a lost connection costs no
// product (Reconnecting). Committing every statement, the profile rolls back what the statement
// left instead.
template <typename Body, typename Report>
bool Guarded(const TProductImportProfile& profile, const QString& indeks, Body body, Report report)
{
    try {
        // True only when the body ran to its end, possibly after reconnections.
        Reconnecting(indeks, body);
        return true;
    } catch (const DbSynTools::EConnectionLost&) {
        throw;
    } catch (const ERunCutShort&) {
        throw;
    } catch (const std::exception& e) {
        // a row another transaction holds has its own line and is not counted as refused
        if (!NoteStatementHeldByOtherTransaction(e, ErpDatabase().Transaction(), QStringLiteral("INDEKS = ") + indeks))
            report(e);
        // Undoes what the statement left while keeping the transaction open.
        if (profile.CommitEachStatement)
            ErpDatabase().Transaction().rollbackRetaining();
    }
    return false;
}

// The commit of the batch, its held rows sent first (also those held again after a reconnection).
void CommitBatch()
{
    // Started first, so a commit is possible even on the fresh transaction a reconnection leaves.
    db::Transaction& tr = ErpTransaction();
    // The hook is put on this transaction, which after a reconnection is a new one.
    Held().bind(tr);
    tr.commit();
    // Reached only when the commit did not throw; the sent rows are then settled.
    Held().committed();
}

// The batch's commit within a product's writing; a refused commit is logged and the batch is gone.
void CommitBatchOf(const TProductImportProfile& profile, const QString& indeks)
{
    // A refused commit only logs its text. send has already dropped the batch, and the import goes
    // on with the next product.
    Guarded(profile, indeks, CommitBatch, [](const std::exception& e) { LogMessage(ErrorText(e)); });
}

// The end of one statement: committed alone, or with the batch when it is due.
void Finish(db::Transaction& tr, bool commit, const TProductImportProfile& profile)
{
    // Each statement commits and keeps its transaction, and nothing is held, so the bookkeeping is
    // settled at once.
    if (profile.CommitEachStatement) {
        tr.commitRetaining();
        Held().committed();
    } else if (commit) {
        // With held rows and commit false nothing is sent yet; the rows wait for a later
        // CommitBatch.
        CommitBatch();
    }
}

// Converts through a four-decimal text, so 2.5 becomes 2.5000. A text that db::Decimal::fromString
// refuses raises an ESynError, which the guarded write reports as a refused statement.
db::Decimal Fixed4(double value)
{
    const auto d = db::Decimal::fromString(FormatDecimal(value, 4));
    if (!d)
        throw ESynError(QStringLiteral("Wartość %1 jest poza zakresem").arg(FormatDecimal(value, 4)));
    return *d;
}

// A refused picture or text row: its text alone, or the service's ERROR line.
void ReportStatementError(const std::exception& e, const TProductImportProfile& profile)
{
    if (profile.ServiceTexts)
        LogError(e);
    else
        LogMessage(ErrorText(e));
}

// Base 10 after trimming: " 23 " gives 23, while "23a" or an empty text gives the fallback.
int WholeNumber(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : fallback;
}

// URL-safe base64 without padding, so the name holds no '/', '+' or '='; e.g. "ab" gives "YWI".
QString FileSafeBase64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

void CommitProducts()
{
    // Commits what is held, e.g. at the end of a file. A lost connection is recovered and the
    // commit repeated, with no product named as current.
    Reconnecting(QString(), CommitBatch);
}

QString NodeText(const QDomNode& node)
{
    // Only the first child is read and its value trimmed. An element whose first child is another
    // element gives an empty text, since an element's nodeValue is empty.
    const QDomNode first = node.firstChild();
    return first.isNull() ? QString() : first.nodeValue().trimmed();
}

QString NodeNameText(const QDomNode& node)
{
    // A null node gives an empty name.
    return node.isNull() ? QString() : node.nodeName().trimmed();
}

int LanguageCodeToId(const QString& code)
{
    // Upper-cased first, so "gb" maps like "GB"; any other code gives -1.
    const QString c = code.toUpper();
    if (c == QLatin1String("GB"))
        return 38;
    if (c == QLatin1String("PL"))
        return 8;
    return -1;
}

// A language element with a child element takes that child's text, possibly empty; otherwise it
// takes its own text, which is absent when empty.
std::optional<QString> LanguageText(const QDomElement& language)
{
    const QDomElement inner = language.firstChildElement();
    if (!inner.isNull())
        return NodeText(inner);
    const QString own = NodeText(language);
    if (own.isEmpty())
        return std::nullopt;
    return own;
}

// Languages are the child elements in order, each named by its code, and a child with an empty
// name ends the list. countryCount holds how many were read.
bool ReadProductDescriptions(TProduct& product, const QDomElement& descriptions)
{
    product.countryCount = 0;
    bool whole = true;
    std::size_t n = 0;
    for (QDomElement e = descriptions.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++n) {
        const QString code = NodeNameText(e);
        if (code.isEmpty())
            break;
        // the record holds 33 languages; the rest is reported, not guessed at
        if (n >= TProduct::MaxLanguages)
            return false;
        TLanguage& l = product.country[n];
        l.code = code;
        l.id = LanguageCodeToId(code);
        const std::optional<QString> text = LanguageText(e);
        l.description = text.value_or(QString());
        // A language without text keeps an empty description and makes the result false, but
        // reading goes on.
        whole = whole && text.has_value();
        product.countryCount = n + 1;
    }
    return whole;
}

bool ReadProductNames(TProduct& product, const QDomElement& productElement)
{
    // Names are read by position: the product's children at positions 17 and 18 from 0 hold each
    // language's first and second name, matched by order to the descriptions.
    const QDomElement first = ChildAt(productElement, 17);
    const QDomElement second = ChildAt(productElement, 18);
    bool whole = true;
    for (std::size_t i = 0; i < product.countryCount; ++i) {
        const std::optional<QString> name1 = LanguageText(ChildAt(first, i));
        const std::optional<QString> name2 = LanguageText(ChildAt(second, i));
        product.country[i].name1 = name1.value_or(QString());
        product.country[i].name2 = name2.value_or(QString());
        whole = whole && name1 && name2;
    }
    return whole;
}

// For each language, the price element's first three children give the net price, gross price and
// currency as texts; a missing one gives an empty text.
void ReadProductPrices(TProduct& product, const QDomElement& prices)
{
    for (std::size_t i = 0; i < product.countryCount; ++i) {
        const QDomElement p = ChildAt(prices, i);
        product.country[i].price = NodeText(ChildAt(p, 0));
        product.country[i].gross = NodeText(ChildAt(p, 1));
        product.country[i].currency = NodeText(ChildAt(p, 2));
    }
}

QString PictureFileName(const QString& ean, const QString& index)
{
    // E.g. an EAN of plain digits stays as it is, while "../x" or "a b" becomes its base64 form;
    // an empty EAN uses the index in base64.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (ean.isEmpty())
        return FileSafeBase64(index) + QStringLiteral(".png");
    // the EAN comes from outside: only a plain name may become a file of the download folder
    if (plain.match(ean).hasMatch() && ean != QLatin1String(".") && ean != QLatin1String(".."))
        return ean + QStringLiteral(".png");
    return FileSafeBase64(ean) + QStringLiteral(".png");
}

// Settings read anew on each call; the folder is made to end with '/'.
TProductImportSettings TProductImportSettings::Read(const TProductImportProfile& profile)
{
    TProductImportSettings s;
    s.profile = profile;
    s.folder = GetSynServiceSettings(SynOption::XmlFiles);
    if (!s.folder.endsWith(QLatin1Char('/')))
        s.folder += QLatin1Char('/');
    s.syncPhoto = SynOptionOn(SynOption::SyncPhoto);
    s.syncKm = SynOptionOn(SynOption::SyncKm);
    // A www setting that is not a whole number becomes 0.
    s.www = WholeNumber(GetSynServiceSettings(SynOption::B2BWww), 0);
    // an index is written into each of these; the shortest decides which index fits
    const std::pair<QString, QString> indexColumns[] = {
        {QStringLiteral("KARTOTEKI_MAGAZYNOWE"), QStringLiteral("INDEKS")},
        {QStringLiteral("KARTOTEKI_MAGAZYNOWE"), QStringLiteral("B2B_INDEKS")},
        {QStringLiteral("B2B_TEXT"), QStringLiteral("INDEKS")},
        {QStringLiteral("B2B_FOTO"), QStringLiteral("INDEKS")},
        {QStringLiteral("CENY_SPRZEDAZY"), QStringLiteral("KARTOTEKA")},
    };
    // Each table's columns are fetched once and reused for the later columns of the same table.
    QHash<QString, QHash<QString, db::ColumnInfo>> tables;
    for (const auto& [table, column] : indexColumns) {
        auto t = tables.constFind(table);
        if (t == tables.cend())
            t = tables.insert(table, db::TableColumns(ErpDatabase().Transaction(), table));
        const auto c = t->constFind(column);
        // Only text columns with a known length count: a missing, blob or unsized column is
        // skipped. If none qualifies, indexChars stays 0 and no length is checked.
        if (c == t->cend() || !c->text || c->blob || c->chars <= 0)
            continue;
        // E.g. an INDEKS of 20 characters and a B2B_TEXT.INDEKS of 15 give indexChars 15 and
        // indexColumn "B2B_TEXT.INDEKS".
        if (s.indexChars == 0 || c->chars < s.indexChars) {
            s.indexChars = c->chars;
            s.indexColumn = table + QLatin1Char('.') + column;
        }
    }
    return s;
}

TProductCodes ReadProductCodes(const QDomElement& product, int indexChars)
{
    TProductCodes c;
    int i = 0;
    // Only the first six children are visited: position 0 is the index, 4 the EAN and 5 the
    // picture URL.
    for (QDomElement e = product.firstChildElement(); !e.isNull() && i <= 5; e = e.nextSiblingElement(), ++i) {
        if (i == 0)
            c.indeks = NodeText(e).normalized(QString::NormalizationForm_C);
        else if (i == 4)
            c.ean = NodeText(e);
        else if (i == 5)
            c.picture = NodeText(e);
    }
    // E.g. a 12-digit EAN is damaged; an empty one is not, and the index then names the picture
    // file.
    c.eanDamaged = !c.ean.isEmpty() && c.ean.size() < 13;
    c.codesMissing = c.ean.isEmpty() && c.indeks.isEmpty();
    // Non-empty when db::outsideWire finds characters of the index it reports; the caller logs
    // them.
    c.indexOutside = db::outsideWire(c.indeks);
    // No length is checked when indexChars is 0.
    c.indexTooLong = indexChars > 0 && c.indeks.size() > indexChars;
    return c;
}

void ImportProduct(const QDomElement& product, int& productCounter, int& stockCardCounter, int productNo)
{
    ImportProduct(product, productCounter, stockCardCounter, productNo, TProductImportSettings::Read());
}

void ImportProduct(const QDomElement& product, int& productCounter, int& stockCardCounter, int productNo,
                   const TProductImportSettings& settings, TPictureFetcher* fetcher)
{
    const TProductImportProfile& profile = settings.profile;
    const TProductCodes codes = ReadProductCodes(product, settings.indexChars);
    // The checks run in order: damaged EAN, no codes at all, an index outside the encoding, an
    // index too long. The first one met skips the product before productCounter counts it.
    if (codes.eanDamaged) {
        LogMessage(QStringLiteral("Uszkodzony produkt : ") + QuoteAnswer(codes.indeks) +
                   QStringLiteral(", kod EAN niezgodny ze standardem !"));
        if (!profile.ServiceTexts)
            LogMessage(Dashes);
        return;
    }
    if (codes.codesMissing) {
        LogMessage(QStringLiteral("Brak kodu EAN oraz Indeksu"));
        return;
    }
    if (!codes.indexOutside.isEmpty()) {
        LogError(QStringLiteral("Produkt nr %1 (indeks \"%2\") został pominięty: indeksu nie można zapisać w "
                                "kodowaniu bazy ERP (WIN1250), brak w nim znaków \"%3\"")
                     .arg(productNo)
                     .arg(QuoteAnswer(codes.indeks), QuoteAnswer(codes.indexOutside)));
        return;
    }
    if (codes.indexTooLong) {
        LogError(QStringLiteral("Produkt nr %1 (indeks \"%2\") został pominięty: indeks jest dłuższy niż kolumna %3 "
                                "bazy ERP (znaków: %4, mieści: %5)")
                     .arg(QString::number(productNo), codes.indeks, settings.indexColumn,
                          QString::number(codes.indeks.size()), QString::number(settings.indexChars)));
        return;
    }
    QList<QDomElement> children;
    for (QDomElement e = product.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children << e;
    // Out-of-range positions yield a null element, which reads as empty text.
    auto child = [&children](int i) { return i < children.size() ? children[i] : QDomElement(); };

    TProduct rec;
    rec.ean = codes.ean;
    rec.indeks = codes.indeks;
    const TVatMap& vat = VatMap();
    // The tax groups come from VatMap, not from the product element.
    rec.vat_pl = vat.Values[0];
    rec.vat_eu = vat.Values[1];
    rec.vat_ex = vat.Values[2];
    rec.availability = NodeText(child(6));
    rec.unitName = MapUnitName(NodeText(child(7)));
    const bool descriptionsRead = ReadProductDescriptions(rec, child(16));
    const bool namesRead = ReadProductNames(rec, product);
    if (!descriptionsRead || !namesRead) {
        // a name left empty would pass unnoticed into the stock card and the texts
        const QString message = QStringLiteral("Błąd parsowania deskrypcji dla produktu: ") + rec.indeks;
        // One line covers both failures; with DescriptionErrorEndsFile the product ends the file
        // instead.
        if (profile.DescriptionErrorEndsFile)
            throw ESynError(message);
        LogMessage(message);
    }
    ReadProductPrices(rec, child(19));

    // Counted before the picture test, so a product skipped for lacking a picture still advances
    // the batch count.
    ++productCounter;
    if (codes.picture.isEmpty() && !profile.WriteWithoutPicture)
        return;

    const QString pictureFile = PictureFileName(rec.ean, rec.indeks);
    const QString picturePath = settings.folder + pictureFile;
    // a picture that did not arrive has no row; the rest of the product is still written
    bool pictureReady = false;
    // Fetcher positions are zero-based, while productNo counts from 1.
    const int position = productNo - 1;
    if (!codes.picture.isEmpty()) {
        TRestConnection* rest = RestConnection();
        if (!rest)
            throw ERestError(QStringLiteral("Brak połączenia z usługą REST"));
        QString error;
        // A prefetched picture is awaited; any other picture is downloaded here on the import's
        // own REST connection.
        if (fetcher && fetcher->Has(position))
            pictureReady = fetcher->Wait(position, error);
        else
            pictureReady = FetchPicture(*rest, codes.picture, settings.folder, pictureFile, RunPictureBudget(), error);
        if (!pictureReady) {
            // a download a stop ended is no missing picture
            RaiseIfRunStopRequested();
            if (TPictureBudget* budget = RunPictureBudget())
                budget->PictureMissing();
            // pictures the budget left out are counted in one line of the run
            if (!error.isEmpty())
                LogMessage(error);
        }
    }
    // one commit per product when the batch is due: every row of the product shares it
    const bool due = !profile.CommitEachStatement && IsCommitDue(productCounter);
    // photoWritten keeps the stock-card branch from writing the same picture a second time.
    bool photoWritten = false;
    if (pictureReady && settings.syncPhoto) {
        WriteProductPhoto(rec.indeks, picturePath, false, profile);
        photoWritten = true;
    }
    // With stock cards on, texts go first, then the card, whose write also commits the batch when
    // due. Without them only the picture row is written, committed in batches below.
    if (settings.syncKm) {
        WriteProductTexts(rec, false, profile);
        // the row matches on index and content: a second write of the same picture changes nothing
        if (pictureReady && !photoWritten && profile.PhotoWithStockCard)
            WriteProductPhoto(rec.indeks, picturePath, false, profile);
        UpsertStockCard(rec, due, stockCardCounter, productNo, productCounter, settings.www, profile);
    } else if (due) {
        // pictures alone are committed in batches too
        CommitBatchOf(profile, rec.indeks);
        // The batch count starts over after the commit; UpsertStockCard does the same in the other
        // branch.
        productCounter = 0;
    }
    // large pictures: what waits for the commit is bounded by bytes too, a product at a time
    if (HoldsRows(profile) && Held().bytes() >= ProductBatchBytes)
        CommitBatchOf(profile, rec.indeks);
}

// ---------------------------------------------------------------------------------------------

struct TPictureFetcher::State {
    // One picture to fetch, kept in the order Add was called.
    struct Item {
        int position = 0;
        QString url;
        QString fileName;
        int previousUse = -1; // the earlier item with the same file name
        bool done = false;
        bool ok = false;
        // Set by Release once the product thread is done with the file, so a later item of the
        // same name may overwrite it.
        bool released = false;
        QString error;
    };
    std::unique_ptr<TRestConnection> connection;
    TPictureBudget* budget = nullptr;
    QString folder;
    std::vector<Item> items;
    // Product position from 0, mapped to the item's index.
    QHash<int, int> byPosition;
    // File name mapped to the index of its last item, used to chain items that share a name.
    QHash<QString, int> lastUse;
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the destructor; it ends Run's wait and Wait's wait.
    bool stop = false;
    std::thread worker;

    // Fetches items in order on the worker thread. Each item first waits until the earlier item
    // with its file name is released, so a file is not overwritten while its product still reads
    // it. A stop ends the wait and the loop.
    void Run()
    {
        for (size_t i = 0; i < items.size(); ++i) {
            Item* item = nullptr;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    return stop || items[i].previousUse < 0 || items[size_t(items[i].previousUse)].released;
                });
                if (stop)
                    return;
                item = &items[i];
            }
            QString error;
            // Fetched outside the lock, so Wait and Release are not held up by a download.
            const bool ok = FetchPicture(*connection, item->url, folder, item->fileName, budget, error);
            std::lock_guard lock(mutex);
            item->ok = ok;
            item->error = error;
            item->done = true;
            changed.notify_all();
        }
    }
};

TPictureFetcher::TPictureFetcher(const TRestConnection& session, const QString& folder) : d(std::make_unique<State>())
{
    // A login of its own: the worker does not share the product thread's connection.
    d->connection = std::make_unique<TRestConnection>(session.Login());
    d->connection->sessionId = session.sessionId; // for masking only
    // The run's budget as it stands at construction; the worker's silent requests count in it.
    d->budget = RunPictureBudget();
    d->folder = folder;
}

// Stops the worker before the state goes. A worker waiting for a release wakes and returns, and
// one in the middle of a download returns once it ends.
TPictureFetcher::~TPictureFetcher()
{
    {
        std::lock_guard lock(d->mutex);
        d->stop = true;
    }
    d->changed.notify_all();
    if (d->worker.joinable())
        d->worker.join();
}

// E.g. positions 0 and 3 both naming "x.png": the second item gets previousUse 0 and is fetched
// only after Release(0).
void TPictureFetcher::Add(int position, const QString& url, const QString& fileName)
{
    State::Item item;
    item.position = position;
    item.url = url;
    item.fileName = fileName;
    item.previousUse = d->lastUse.value(fileName, -1);
    d->lastUse.insert(fileName, int(d->items.size()));
    d->byPosition.insert(position, int(d->items.size()));
    d->items.push_back(item);
}

void TPictureFetcher::Start()
{
    // The worker uses this object's state; the destructor joins it before that state is freed.
    d->worker = std::thread([this] { d->Run(); });
}

bool TPictureFetcher::Has(int position) const
{
    return d->byPosition.contains(position);
}

// A position never added fails at once with its own error text. Otherwise it waits for the item or
// a stop, and a stop before the download ends gives false with an empty error.
bool TPictureFetcher::Wait(int position, QString& error)
{
    const int index = d->byPosition.value(position, -1);
    if (index < 0) {
        error = QStringLiteral("brak pobrania dla pozycji %1").arg(position);
        return false;
    }
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [&] { return d->items[size_t(index)].done || d->stop; });
    const State::Item& item = d->items[size_t(index)];
    error = item.error;
    return item.done && item.ok;
}

// Unknown positions are ignored; a release wakes the worker in case it waits for this file.
void TPictureFetcher::Release(int position)
{
    const int index = d->byPosition.value(position, -1);
    if (index < 0)
        return;
    {
        std::lock_guard lock(d->mutex);
        d->items[size_t(index)].released = true;
    }
    d->changed.notify_all();
}

// The file is read whole outside the guarded write, so a missing file raises an ESynError that
// reaches ImportProduct's caller instead of being reported as a refused statement.
void WriteProductPhoto(const QString& index, const QString& picturePath, bool commit,
                       const TProductImportProfile& profile)
{
    const QString& path = picturePath;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ESynError(index + QStringLiteral(" Plik ze zdjeciem produktu nie istnieje! ") + path);
    const QByteArray bytes = file.readAll();
    file.close();
    // The format comes from the file's first bytes, not from its .png name.
    const QString format = DetectPictureFormat(path);
    static const QString byContent = QStringLiteral("UPDATE OR INSERT INTO B2B_FOTO\n(INDEKS,FOTO, FORMAT)\n"
                                                    "VALUES (:INDEKS,:FOTO,:FORMAT)\nMATCHING (INDEKS, FOTO)");
    static const QString byIndex = QStringLiteral("UPDATE OR INSERT INTO B2B_FOTO (INDEKS,FOTO, FORMAT)\n"
                                                  "VALUES  (:INDEKS,:FOTO,:FORMAT) MATCHING (INDEKS)");
    Guarded(
        profile, index,
        [&] {
            db::Transaction& tr = ErpTransaction();
            // OnePictureRow keeps one picture per index; otherwise each distinct picture of the
            // index gets its own row.
            const QString& sql = profile.OnePictureRow ? byIndex : byContent;
            static const QStringList names{QStringLiteral("INDEKS"), QStringLiteral("FOTO"), QStringLiteral("FORMAT")};
            const QList<QVariant> values{index, bytes, format};
            if (HoldsRows(profile))
                Held().add(tr, HeldWrites::Kind::Photo, sql, names, values, profile, index);
            else
                Execute(tr, sql, names, values);
            // ImportProduct passes commit false, so the picture row waits for the product's batch
            // commit.
            Finish(tr, commit, profile);
        },
        [&](const std::exception& e) { ReportStatementError(e, profile); });
}

// Writes one row per language read, matched on index and language id, with the description and
// both names converted to RTF. The two statements differ only in layout and in the table name's
// case.
void WriteProductTexts(const TProduct& product, bool commit, const TProductImportProfile& profile)
{
    static const QString engineSql =
        QStringLiteral("UPDATE or INSERT INTO B2B_TEXT\n(INDEKS,OPIS,JEZYK,NAZWA_1,NAZWA_2)\n"
                       "VALUES (:INDEKS,:OPIS,:JEZYK,:NAZWA_1,:NAZWA_2)\nMATCHING (INDEKS,JEZYK)");
    static const QString serviceSql =
        QStringLiteral("UPDATE or INSERT INTO b2b_text (INDEKS,OPIS,JEZYK,NAZWA_1,NAZWA_2) VALUES "
                       "(:INDEKS,:OPIS,:JEZYK,:NAZWA_1,:NAZWA_2) MATCHING (INDEKS,JEZYK)");
    for (std::size_t i = 0; i < product.countryCount; ++i) {
        const TLanguage& l = product.country[i];
        // Each language has its own guarded write, so a refused language leaves the others.
        Guarded(
            profile, product.indeks,
            [&] {
                db::Transaction& tr = ErpTransaction();
                const QString& sql = profile.ServiceTexts ? serviceSql : engineSql;
                static const QStringList names{QStringLiteral("INDEKS"), QStringLiteral("OPIS"),
                                               QStringLiteral("JEZYK"), QStringLiteral("NAZWA_1"),
                                               QStringLiteral("NAZWA_2")};
                // JEZYK is the id from LanguageCodeToId, which is -1 for a code it does not know.
                const QList<QVariant> values{product.indeks, RtfFromText(l.description), l.id, RtfFromText(l.name1),
                                             RtfFromText(l.name2)};
                if (HoldsRows(profile))
                    Held().add(tr, HeldWrites::Kind::Text, sql, names, values, profile, product.indeks);
                else
                    Execute(tr, sql, names, values);
                Finish(tr, commit, profile);
            },
            [&](const std::exception& e) { ReportStatementError(e, profile); });
    }
}

void UpsertStockCard(const TProduct& product, bool commit, int& stockCardCounter, int productNo, int& productCounter,
                     int www, const TProductImportProfile& profile)
{
    static const QString serviceSql = QStringLiteral(
        "UPDATE or INSERT INTO KARTOTEKI_MAGAZYNOWE  (INDEKS,B2B_INDEKS,OPIS,NAZWA_1,NAZWA_2,JEDNOSTKA_MIARY, "
        "EAN,WALUTA_ZAKUPU,GRUPA_PODATKOWA_ZAKUPU,GRUPA_PODATKOWA_SPRZEDAZY, CENNIK,PRODUKT, TYP_NARZUTU, B2B_KLUCZ, "
        "KLASA_PROWIZJI, PRZELICZANIE, RODZAJ_CENY_ZAKUPU, STAN_AKTUALNY,B2B,WWW, WWW_CENA,WWW_FOTO,B2B_FOTO,"
        "B2B_PKWIU,B2B_EAN, B2B_GABARYTY, B2B_JM_ALTER, B2B_STAN,WWW_STAN,  DURAZOVA_SYN, DATA_UTWORZENIA) VALUES "
        "(:INDEKS,:B2B_INDEKS,:OPIS,:NAZWA_1, :NAZWA_2,:JEDNOSTKA_MIARY,:EAN,:WALUTA_ZAKUPU, "
        ":GRUPA_PODATKOWA_ZAKUPU,:GRUPA_PODATKOWA_SPRZEDAZY, :CENNIK,:PRODUKT,:typ_narzutu,:b2b_klucz, "
        ":klasa_prowizji,:przeliczanie,:rodzaj_ceny_zakupu, :STAN_AKTUALNY,:B2B,:WWW,:WWW_CENA,:WWW_FOTO,:B2B_FOTO,"
        ":B2B_PKWIU, :B2B_EAN,:B2B_GABARYTY,:B2B_JM_ALTER,:B2B_STAN,:WWW_STAN, :DURAZOVA_SYN,:DATA_UTWORZENIA) "
        "MATCHING (INDEKS)");
    static const QString sql = QStringLiteral("UPDATE or INSERT INTO KARTOTEKI_MAGAZYNOWE \n"
                                              "(INDEKS,B2B_INDEKS,OPIS,NAZWA_1,NAZWA_2,JEDNOSTKA_MIARY,\n"
                                              "EAN,WALUTA_ZAKUPU,GRUPA_PODATKOWA_ZAKUPU,GRUPA_PODATKOWA_SPRZEDAZY,\n"
                                              "CENNIK,PRODUKT, TYP_NARZUTU, B2B_KLUCZ, KLASA_PROWIZJI, PRZELICZANIE,\n"
                                              "RODZAJ_CENY_ZAKUPU, STAN_AKTUALNY,B2B,WWW,\n"
                                              "WWW_CENA,WWW_FOTO,B2B_FOTO,B2B_PKWIU,B2B_EAN,\n"
                                              "B2B_GABARYTY, B2B_JM_ALTER, B2B_STAN,WWW_STAN,\n"
                                              "DURAZOVA_SYN, DATA_UTWORZENIA)\n"
                                              "VALUES (:INDEKS,:B2B_INDEKS,:OPIS,:NAZWA_1,\n"
                                              ":NAZWA_2,:JEDNOSTKA_MIARY,:EAN,:WALUTA_ZAKUPU,\n"
                                              ":GRUPA_PODATKOWA_ZAKUPU,:GRUPA_PODATKOWA_SPRZEDAZY,\n"
                                              ":CENNIK,:PRODUKT,:typ_narzutu,:b2b_klucz,\n"
                                              ":klasa_prowizji,:przeliczanie,:rodzaj_ceny_zakupu,\n"
                                              ":STAN_AKTUALNY,:B2B,:WWW,:WWW_CENA,:WWW_FOTO,:B2B_FOTO,:B2B_PKWIU,\n"
                                              ":B2B_EAN,:B2B_GABARYTY,:B2B_JM_ALTER,:B2B_STAN,:WWW_STAN,\n"
                                              ":DURAZOVA_SYN,:DATA_UTWORZENIA)\n"
                                              "MATCHING (INDEKS)");
    const bool written = Guarded(
        profile, product.indeks,
        [&] {
            // Inside the guarded body, so a stock out of range is reported as the card's refusal.
            // An unparsable stock text is taken as 0: "12,5" fails the number pattern and becomes
            // 0.0000.
            const std::optional<double> stock = ParseDecimal(product.availability);
            const db::Decimal stan = Fixed4(stock.value_or(0.0));
            db::Transaction& tr = ErpTransaction();
            QStringList names;
            QList<QVariant> values;
            auto set = [&](const QString& name, const QVariant& value) {
                names << name;
                values << value;
            };
            set(QStringLiteral("INDEKS"), product.indeks);
            set(QStringLiteral("B2B_INDEKS"), product.indeks);
            set(QStringLiteral("OPIS"), QVariant());
            set(QStringLiteral("NAZWA_1"), product.country[0].name1.left(39));
            set(QStringLiteral("NAZWA_2"), product.country[0].name2.left(39));
            set(QStringLiteral("JEDNOSTKA_MIARY"), WholeNumber(product.unitName, 0));
            set(QStringLiteral("EAN"), product.ean);
            set(QStringLiteral("WALUTA_ZAKUPU"), 8);
            set(QStringLiteral("GRUPA_PODATKOWA_ZAKUPU"), 1);
            set(QStringLiteral("GRUPA_PODATKOWA_SPRZEDAZY"), WholeNumber(product.vat_pl, 1));
            for (const char* zero : {"CENNIK", "PRODUKT", "typ_narzutu", "klasa_prowizji"})
                set(QString::fromLatin1(zero), 0);
            set(QStringLiteral("b2b_klucz"), DecimalBytes(product.indeks));
            set(QStringLiteral("przeliczanie"), 1);
            set(QStringLiteral("rodzaj_ceny_zakupu"), 3);
            set(QStringLiteral("STAN_AKTUALNY"), QVariant::fromValue(stan));
            // Every flag in this list takes the www setting, while WWW_FOTO and OPIS are null.
            for (const char* flag : {"B2B", "WWW", "WWW_CENA", "B2B_FOTO", "B2B_PKWIU", "B2B_EAN", "B2B_GABARYTY",
                                     "B2B_JM_ALTER", "B2B_STAN", "WWW_STAN"})
                set(QString::fromLatin1(flag), www);
            set(QStringLiteral("WWW_FOTO"), QVariant());
            set(QStringLiteral("DURAZOVA_SYN"), 1);
            set(QStringLiteral("DATA_UTWORZENIA"), Now());
            // The two statements differ only in layout.
            const QString& text = profile.ServiceTexts ? serviceSql : sql;
            if (HoldsRows(profile))
                Held().add(tr, HeldWrites::Kind::Card, text, names, std::move(values), profile, product.indeks,
                           &stockCardCounter);
            else
                Execute(tr, text, names, values);
            // No commit here: the batch commit follows the prices, below.
            Finish(tr, false, profile);
            // Counted once the write was handed on; a held card refused or lost later lowers the
            // counter again.
            ++stockCardCounter;
        },
        [&](const std::exception& e) {
            if (!profile.ServiceTexts) {
                LogMessage(QStringLiteral("Błąd synchronizacji kartoteki : ") + product.indeks + ErrorText(e));
                return;
            }
            LogMessage(QStringLiteral("Błąd synchronizacji produktu ") + product.indeks);
            LogError(e);
        });
    // a card that was refused gets no prices
    if (written)
        WriteProductPrices(product, false, profile);
    if (!commit)
        return;
    // The product's commit comes first, then the progress lines with productNo and the cards
    // counted so far.
    CommitBatchOf(profile, product.indeks);
    LogMessage(Dashes);
    LogMessage(QStringLiteral("Przetworzono :") + QString::number(productNo) +
               QStringLiteral(" pozycji kartotek magazynowych"));
    LogMessage(QStringLiteral("Przetworzono kartoteki magazynowe :") + QString::number(stockCardCounter) +
               QStringLiteral(" pozycji"));
    // productCounter counts the products since the last batch commit, so the commit resets it.
    productCounter = 0;
}

// One price row per language, with price number 1, matched on card, price number and currency, and
// a fixed MARZA of 100.00; WALUTA takes the language id.
void WriteProductPrices(const TProduct& product, bool commit, const TProductImportProfile& profile)
{
    for (std::size_t i = 0; i < product.countryCount; ++i) {
        const TLanguage& l = product.country[i];
        Guarded(
            profile, product.indeks,
            [&] {
                // An empty or unreadable net price is taken as 1.0, while an unreadable gross
                // price refuses the row with its own message.
                const db::Decimal price = Fixed4(ParseDecimal(l.price).value_or(1.0));
                const std::optional<double> gross = ParseDecimal(l.gross);
                if (!gross)
                    throw ESynError(
                        QStringLiteral("'%1' nie jest poprawną wartością liczbową (cena brutto %2, język %3)")
                            .arg(l.gross, product.indeks, l.code));
                const db::Decimal grossValue = Fixed4(*gross);
                db::Transaction& tr = ErpTransaction();
                static const QString sql =
                    QStringLiteral("UPDATE or INSERT INTO CENY_SPRZEDAZY (KARTOTEKA,LP,CENA,CENA_BRUTTO,"
                                   "MARZA,WALUTA) VALUES (:KARTOTEKA,:LP,:CENA,:CENA_BRUTTO,100.00,"
                                   ":WALUTA) MATCHING (KARTOTEKA,LP,WALUTA)");
                static const QStringList names{QStringLiteral("KARTOTEKA"), QStringLiteral("LP"),
                                               QStringLiteral("CENA"), QStringLiteral("CENA_BRUTTO"),
                                               QStringLiteral("WALUTA")};
                const QList<QVariant> values{product.indeks, 1, QVariant::fromValue(price),
                                             QVariant::fromValue(grossValue), l.id};
                if (HoldsRows(profile))
                    Held().add(tr, HeldWrites::Kind::Price, sql, names, values, profile, product.indeks);
                else
                    Execute(tr, sql, names, values);
                Finish(tr, commit, profile);
            },
            [](const std::exception& e) { LogError(e); });
    }
}

// From the first eight bytes, the BMP, PNG, GIF and JPEG signatures give their names. An
// unreadable file is taken as JPG, and an unknown signature gives an empty format.
QString DetectPictureFormat(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("JPG");
    const QByteArray head = f.read(8);
    if (f.error() != QFileDevice::NoError)
        return QStringLiteral("JPG");
    if (head.startsWith("BM"))
        return QStringLiteral("BMP");
    if (head == QByteArray("\x89PNG\r\n\x1a\n", 8))
        return QStringLiteral("PNG");
    if (head.startsWith("GIF"))
        return QStringLiteral("GIF");
    if (head.startsWith(QByteArray("\xFF\xD8", 2)))
        return QStringLiteral("JPG");
    return QString();
}

// Keeps at most 15 significant digits and pads with zeros to decimals places. E.g.
// 123456789012.34567 at 4 decimals has 12 integer digits, so 3 decimals are kept, giving
// "123456789012.346" and then "123456789012.3460". At 1e16 no decimal is kept and "." with four
// zeros is appended.
QString FormatDecimal(double value, int decimals)
{
    // beyond 15 significant digits a double only adds noise
    const double magnitude = std::fabs(value);
    const int intDigits = magnitude < 1.0 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
    const int keep = std::max(0, std::min(decimals, 15 - intDigits));
    QString text = QString::number(value, 'f', keep);
    if (keep < decimals)
        text += (keep == 0 ? QStringLiteral(".") : QString()) + QString(decimals - keep, QLatin1Char('0'));
    // A value that rounds to zero loses its minus sign: -0.00001 at 4 decimals gives "-0.0000",
    // which becomes "0.0000".
    if (text == QLatin1String("-0") || text.startsWith(QLatin1String("-0."))) {
        bool allZero = true;
        for (QChar c : text.mid(1))
            if (c != QLatin1Char('0') && c != QLatin1Char('.'))
                allZero = false;
        if (allZero)
            text.remove(0, 1);
    }
    return text.replace(QLatin1Char(','), QLatin1Char('.'));
}

// Each byte of the text in db::toWire's encoding as an unsigned decimal number, with no separator:
// bytes 65 and 66 give "6566".
QString DecimalBytes(const QString& text)
{
    const QByteArray bytes = db::toWire(text);
    QString out;
    for (char b : bytes)
        out += QString::number(uchar(b));
    return out;
}

// Accepts plain decimals with an optional sign, dot and exponent, such as "1.5", ".5", "3." and
// "-2e3". Commas, inner spaces, "inf", "nan" and an empty text are rejected, and an overflowing
// "1e400" gives nullopt as well.
std::optional<double> ParseDecimal(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}
