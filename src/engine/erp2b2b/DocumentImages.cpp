#include "engine/erp2b2b/DocumentImages.h"

#include "common/Clock.h"
#include "common/DBFunctions.h"
#include "common/LogActivity.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "db/Metadata.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/base/RunStop.h"
#include "engine/copy/DbSynTools.h"
#include "engine/copy/HeldRows.h"

#include <QSet>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace DbSynTools;

namespace {

const QString kTable = QStringLiteral("DOKUMENT_BLOB_FORMAT");
const QString kTrigger = QStringLiteral("DOKUMENT_BLOB_FORMAT_TRIG");

std::function<void(int)>& rowObserver()
{
    static std::function<void(int)> f;
    return f;
}

QString messageOf(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const db::Error*>(&e))
        return d->message();
    return QString::fromUtf8(e.what());
}

struct TDocumentKey {
    QString Typ;
    qint64 Klucz = 0;
    // the ERP's stamp is missing or older than its save time
    bool Unstamped = false;
};

// Replays of one batch after lost connections before the copy gives up.
constexpr int kMaxReplays = 3;

class TDocumentImageCopy {
public:
    explicit TDocumentImageCopy(const TDocumentCopyProfile& profile) : m_profile(profile) {}
    void Run();

private:
    void InitializeQueries();
    void CloseQueries();
    QString RecentCondition() const;
    qint64 CountRecentDocuments();
    void OpenRecentDocuments();
    void PrepareB2BTable();
    void Walk();
    bool DocumentNeedsCopy(const TDocumentKey& d);
    bool CopyDocument(const TDocumentKey& d);
    bool CopyFormats(const db::Query& row);
    void StampDocumentInErp(const TDocumentKey& d);
    void CommitDocumentTransactions();
    void RollbackDocumentTransactions();
    // Rolls back the batch after a lost connection and reopens what is gone; the direction ends
    // when that fails or when the batch was replayed too often.
    void RecoverConnections(const std::exception& e, int& replays);

    TDocumentCopyProfile m_profile;
    int m_days = 0;
    std::unique_ptr<db::Transaction> m_listTr;
    std::vector<TDocumentKey> m_list;
};

void TDocumentImageCopy::Run()
{
    InitializeQueries();
    try {
        if (!m_profile.Counted) {
            m_days = DocumentDaysFromSetting(GetSynServiceSettings(SynOption::PdfDay));
            OpenRecentDocuments();
            if (m_list.empty())
                LogMessage(QStringLiteral("Brak danych do synchronizacji."));
            else
                Walk();
            CloseQueries();
            return;
        }
        const qint64 count = CountRecentDocuments();
        LogMessage(QStringLiteral("Liczba możliwych pozycji do synchronizacji : %1").arg(count));
        if (count > 0) {
            OpenRecentDocuments();
            PrepareB2BTable();
            Walk();
        }
    } catch (...) {
        CloseQueries();
        throw;
    }
    CloseQueries();
}

void TDocumentImageCopy::InitializeQueries()
{
    try {
        m_listTr = CreateTransactionReadOnly(ErpDatabase().Database());
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("InitializeQueries - ") + messageOf(e));
        m_listTr.reset();
        // nothing can be read without the list's transaction: the run did not happen
        throw;
    }
}

void TDocumentImageCopy::CloseQueries()
{
    LogAndGoOn(
        [this] {
            if (m_listTr && m_listTr->isActive())
                m_listTr->commit();
        },
        [](const std::exception& e) { LogMessage(QStringLiteral("CloseQueries - ") + messageOf(e)); });
    m_listTr.reset();
}

QString TDocumentImageCopy::RecentCondition() const
{
    // a parsed number: nothing from the settings reaches the statement as text
    return QStringLiteral("WHERE date 'today' - %1 < DATA_DOKUMENTU").arg(m_days);
}

qint64 TDocumentImageCopy::CountRecentDocuments()
{
    m_days = DocumentDaysFromSetting(GetSynServiceSettings(SynOption::PdfDay));
    db::Query q(*m_listTr, QStringLiteral("SELECT Count(*) as x\nFROM DOKUMENT_BLOB_FORMAT\n") + RecentCondition());
    q.execute();
    return q.next() ? q.value(0).toLongLong() : 0;
}

void TDocumentImageCopy::OpenRecentDocuments()
{
    m_list.clear();
    {
        // only the keys are kept: each image is read when its row is copied, so memory stays
        // small and the walk can go back after a reconnection
        db::Query q(*m_listTr, m_profile.Counted
                                   ? QStringLiteral("SELECT * \nFROM DOKUMENT_BLOB_FORMAT\n") + RecentCondition()
                                   : QStringLiteral("SELECT * FROM DOKUMENT_BLOB_FORMAT  ") + RecentCondition());
        q.execute();
        const int typ = q.fieldIndex(QStringLiteral("DOKUMENT_TYP"));
        const int klucz = q.fieldIndex(QStringLiteral("DOKUMENT_KLUCZ"));
        if (typ < 0 || klucz < 0)
            throw db::Error(QStringLiteral("Brak kolumn DOKUMENT_TYP i DOKUMENT_KLUCZ w tabeli DOKUMENT_BLOB_FORMAT"));
        while (q.next())
            m_list.push_back({q.value(typ).toString(), q.value(klucz).toLongLong()});
    }
    {
        // A copy whose ERP commit failed after its B2B commit is current but unstamped; the
        // comparison of save times alone would never stamp it.
        db::Query q(*m_listTr, QStringLiteral("SELECT DOKUMENT_TYP, DOKUMENT_KLUCZ FROM DOKUMENT_BLOB_FORMAT\n") +
                                   RecentCondition() +
                                   QStringLiteral("\nAND (DATA_ZAPISU_B2B IS NULL OR DATA_ZAPISU_B2B < DATA_ZAPISU)"));
        q.execute();
        QSet<QPair<QString, qint64>> unstamped;
        while (q.next())
            unstamped.insert({q.value(0).toString(), q.value(1).toLongLong()});
        for (TDocumentKey& d : m_list)
            d.Unstamped = unstamped.contains({d.Typ, d.Klucz});
    }
    // the list's transaction must not outlive a reconnection of the ERP database
    m_listTr->commit();
    m_listTr.reset();
}

void TDocumentImageCopy::PrepareB2BTable()
{
    if (!m_profile.PrepareB2BTable)
        return;
    TDatabaseRole& b2b = B2BDatabase();
    auto tr = CreateTransactionReadOnly(b2b.Database());
    const bool triggerThere = db::IsTriggerExists(*tr, kTrigger);
    tr->commit();
    if (!triggerThere)
        return;
    if (TryExecSQLCommend(QStringLiteral("DROP TRIGGER ") + kTrigger, b2b.Transaction(), true))
        DropPrimaryKey(kTable, b2b);
}

bool TDocumentImageCopy::DocumentNeedsCopy(const TDocumentKey& d)
{
    auto saveTime = [&d](db::Transaction& tr) -> std::optional<QVariant> {
        db::Query q(tr, QStringLiteral("select data_zapisu\nfrom dokument_blob_format\n"
                                       "where dokument_typ =:DocType\nand dokument_klucz =:DocID"));
        q.setParam(QStringLiteral("DocType"), d.Typ);
        q.setParam(QStringLiteral("DocID"), d.Klucz);
        q.execute();
        if (!q.next())
            return std::nullopt;
        return q.value(0);
    };
    const std::optional<QVariant> erp = saveTime(ErpDatabase().Transaction());
    if (!erp)
        return false; // gone from the ERP since the list was read
    const std::optional<QVariant> b2b = saveTime(B2BDatabase().Transaction());
    // a missing B2B row is copied even when the ERP never stamped a save time
    if (!b2b)
        return true;
    if (erp->isNull() || b2b->isNull())
        return erp->isNull() != b2b->isNull();
    // to the engine's last decimal: a save that changed only the fourth one is a change
    return ValueText(*erp) != ValueText(*b2b);
}

bool TDocumentImageCopy::CopyDocument(const TDocumentKey& d)
{
    db::Query q(ErpDatabase().Transaction(), QStringLiteral("SELECT *\nFROM DOKUMENT_BLOB_FORMAT\n"
                                                            "WHERE DOKUMENT_TYP = :DOKUMENT_TYP\n"
                                                            "AND DOKUMENT_KLUCZ = :DOKUMENT_KLUCZ"));
    q.setParam(QStringLiteral("DOKUMENT_TYP"), d.Typ);
    q.setParam(QStringLiteral("DOKUMENT_KLUCZ"), d.Klucz);
    q.execute();
    if (!q.next())
        return false;
    if (m_profile.PerFormat)
        return CopyFormats(q);
    return UpdateOrInsertRecord(TQueryRow(q), kTable,
                                {QStringLiteral("DOKUMENT_KLUCZ"), QStringLiteral("DOKUMENT_TYP")},
                                B2BDatabase().Transaction());
}

// Each switched-on format of the document's kind by its own statement; the B2B row's other image
// is left as it is. False when the document is not to be stamped: a kind that does not fit, or a
// statement the B2B database refused (so that the next run tries it again).
bool TDocumentImageCopy::CopyFormats(const db::Query& row)
{
    const QString kind = row.value(row.fieldIndex(QStringLiteral("DOKUMENT_TYP"))).toString();
    if (kind.size() != 2) {
        LogError(QStringLiteral("DOKUMENT_TYP niezgodny z formatem!"));
        return false;
    }
    struct TFormat {
        QString (*Switch)(const QString& Kind);
        const char* Column;
        const char* LogName;
    };
    bool copied = true;
    for (const TFormat& f :
         {TFormat{SynOption::DocumentPdf, "PDF", "PDF"}, TFormat{SynOption::DocumentJpk, "JPK_XML", "XML"}}) {
        if (!IsSwitchedDocumentKind(kind) || !SynOptionOn(f.Switch(kind)))
            continue;
        const QString column = QString::fromLatin1(f.Column);
        LogMessage(QStringLiteral("Zapis obrazu dokumentu w formacie : ") + QString::fromLatin1(f.LogName) +
                   QStringLiteral(" : ") + row.value(row.fieldIndex(QStringLiteral("DOKUMENT_NUMER"))).toString());
        const QVariant image = row.value(row.fieldIndex(column));
        if (image.isNull()) {
            LogError(QStringLiteral("Brak danych dla formatu : ") + column);
            continue;
        }
        try {
            db::Query q(B2BDatabase().Transaction(),
                        QStringLiteral("UPDATE or INSERT INTO DOKUMENT_BLOB_FORMAT\n"
                                       "(DOKUMENT_TYP,DOKUMENT_KLUCZ,DATA_DOKUMENTU,\n"
                                       "DATA_PLATNOSCI,KWOTA_DOKUMENTU,KWOTA_ZAPLACONO,\n"
                                       "WALUTA,KLIENT,DOKUMENT_NUMER,") +
                            column +
                            QStringLiteral(",\nDATA_ZAPISU, DATA_ZAPISU_B2B\n"
                                           ") VALUES (:DOKUMENT_TYP,:DOKUMENT_KLUCZ,\n"
                                           ":DATA_DOKUMENTU,:DATA_PLATNOSCI,:KWOTA_DOKUMENTU,\n"
                                           ":KWOTA_ZAPLACONO,:WALUTA,:KLIENT,:DOKUMENT_NUMER,\n:") +
                            column +
                            QStringLiteral(", :DATA_ZAPISU, :DATA_ZAPISU_B2B\n"
                                           ") MATCHING (DOKUMENT_KLUCZ,DOKUMENT_TYP)"));
            for (const char* name :
                 {"DOKUMENT_TYP", "DOKUMENT_KLUCZ", "DATA_DOKUMENTU", "DATA_PLATNOSCI", "KWOTA_DOKUMENTU",
                  "KWOTA_ZAPLACONO", "WALUTA", "KLIENT", "DOKUMENT_NUMER", "DATA_ZAPISU"}) {
                const QVariant v = row.value(row.fieldIndex(QString::fromLatin1(name)));
                if (v.isNull())
                    q.setNull(QString::fromLatin1(name));
                else
                    q.setParam(QString::fromLatin1(name), v);
            }
            q.setParam(column, image);
            q.setParam(QStringLiteral("DATA_ZAPISU_B2B"), Now());
            q.execute();
        } catch (const db::Error& e) {
            if (IsConnectionLost(e, B2BDatabase().Database()))
                throw;
            // the engine undid this statement alone
            if (!NoteStatementHeldByOtherTransaction(
                    e, B2BDatabase().Transaction(),
                    QStringLiteral("DOKUMENT_KLUCZ = %1, DOKUMENT_TYP = %2")
                        .arg(row.value(row.fieldIndex(QStringLiteral("DOKUMENT_KLUCZ"))).toString(), kind)))
                LogError(e.message());
            copied = false;
        }
    }
    return copied;
}

void TDocumentImageCopy::StampDocumentInErp(const TDocumentKey& d)
{
    try {
        db::Query q(ErpDatabase().Transaction(), QStringLiteral("update DOKUMENT_BLOB_FORMAT a\n"
                                                                "set a.DATA_ZAPISU_B2B = CURRENT_TIMESTAMP\n"
                                                                "where a.DOKUMENT_TYP =:DOC_TYP\n"
                                                                "and a.DOKUMENT_KLUCZ =:DOC_KLUCZ"));
        q.setParam(QStringLiteral("DOC_TYP"), d.Typ);
        q.setParam(QStringLiteral("DOC_KLUCZ"), d.Klucz);
        q.execute();
        if (m_profile.PerFormat)
            LogMessage(QStringLiteral("Update / data zapisu w ERP : ") +
                       Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    } catch (const db::Error& e) {
        if (IsConnectionLost(e, ErpDatabase().Database()))
            throw;
        // the engine undid this update alone; the stamps of the batch before it stay
        if (!NoteStatementHeldByOtherTransaction(
                e, ErpDatabase().Transaction(),
                QStringLiteral("DOKUMENT_KLUCZ = %1, DOKUMENT_TYP = %2").arg(d.Klucz).arg(d.Typ)))
            LogError(e.message());
    }
}

void TDocumentImageCopy::CommitDocumentTransactions()
{
    B2BDatabase().Transaction().commit();
    ErpDatabase().Transaction().commit();
}

void TDocumentImageCopy::RollbackDocumentTransactions()
{
    B2BDatabase().Transaction().rollbackQuietly(db::End::ForGood);
    ErpDatabase().Transaction().rollbackQuietly(db::End::ForGood);
}

void TDocumentImageCopy::RecoverConnections(const std::exception& e, int& replays)
{
    if (replays >= kMaxReplays) {
        QStringList names;
        for (TDatabaseRole* role : LostConnections({&ErpDatabase(), &B2BDatabase()}, e)) {
            names << role->DatabaseName();
            // a link this unsteady is let go: nothing more of the run goes through it
            role->Close();
        }
        throw EConnectionLost(QStringLiteral("Przerwano synchronizację dokumentów : połączenie z bazą %1 zerwane %2 "
                                             "razy w jednej partii")
                                  .arg(names.join(QStringLiteral(", ")))
                                  .arg(replays + 1),
                              names.join(QStringLiteral(", ")));
    }
    ++replays;
    ReopenLostConnections({&ErpDatabase(), &B2BDatabase()}, e);
}

void TDocumentImageCopy::Walk()
{
    int batch = 1;
    int copied = 0;
    // where the walk resumes after a lost connection: the first row after the last commit
    size_t committedIndex = 0;
    int committedCopies = 0;
    int replays = 0; // of the batch under way
    size_t i = 0;
    for (;;) {
        try {
            for (; i < m_list.size(); ++i) {
                const int recNo = int(i) + 1;
                if (rowObserver())
                    rowObserver()(recNo);
                const TDocumentKey& d = m_list[i];
                if (DocumentNeedsCopy(d)) {
                    // a refused copy was logged by the upsert; the document stays unstamped for the next run
                    if (!CopyDocument(d))
                        continue;
                } else if (!d.Unstamped) {
                    continue;
                }
                StampDocumentInErp(d);
                ++batch;
                if (batch > m_profile.BatchSize) {
                    batch = 1;
                    CommitDocumentTransactions();
                    if (m_profile.ProgressLines)
                        LogMessage(QStringLiteral("Przetworzono : %1 pozycji").arg(copied));
                    committedIndex = i + 1;
                    committedCopies = copied + 1;
                    replays = 0;
                }
                ++copied;
            }
            CommitDocumentTransactions();
            if (m_profile.ProgressLines)
                LogMessage(QStringLiteral("Przetworzono : %1 pozycji").arg(copied));
            return;
        } catch (const ERunCutShort&) {
            // another run may be writing the same documents now, or the run was stopped: nothing
            // more is written
            RollbackDocumentTransactions();
            throw;
        } catch (const std::exception& e) {
            const bool finalCommit = i >= m_list.size();
            if (finalCommit)
                LogMessage(messageOf(e));
            else
                LogMessage(
                    QStringLiteral("Wyjątek podczas synchronizacji pozycji (%1): %2").arg(i + 1).arg(messageOf(e)));
            RollbackDocumentTransactions();
            // the batch since the last commit is gone in both databases
            batch = 1;
            copied = committedCopies;
            if (IsConnectionLost(e) || !ErpDatabase().Connected() || !B2BDatabase().Connected()) {
                RecoverConnections(e, replays);
                i = committedIndex;
            } else if (finalCommit) {
                return;
            } else {
                ++i;
            }
        }
    }
}

} // namespace

int DocumentDaysFromSetting(const QString& text)
{
    bool ok = false;
    const int days = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw ESynError(QStringLiteral("Wartość PDF_DAY \"%1\" nie jest liczbą całkowitą dni").arg(text));
    // a window that ends before today would quietly copy nothing
    if (days < 0)
        throw ESynError(QStringLiteral("Wartość PDF_DAY \"%1\" nie może być ujemna").arg(text));
    return days;
}

void SetDocumentRowObserver(std::function<void(int recNo)> f)
{
    rowObserver() = std::move(f);
}

void SyncDocumentImages()
{
    SyncDocumentImages(TDocumentCopyProfile());
}

void SyncDocumentImages(const TDocumentCopyProfile& profile)
{
    TDocumentImageCopy(profile).Run();
}

bool IsSwitchedDocumentKind(const QString& kind)
{
    static const QStringList kinds = {QStringLiteral("FA"), QStringLiteral("PA"), QStringLiteral("EX"),
                                      QStringLiteral("WZ"), QStringLiteral("ZF"), QStringLiteral("EK"),
                                      QStringLiteral("FK"), QStringLiteral("ZE")};
    return kinds.contains(kind);
}
