/*
 * Completes the ERP's stock cards with sale prices taken from the initial-price template table.
 * The card list is read in full first, from a query that picks cards lacking a matching price row.
 * Each card then gets its own transaction, in which the template rows are read and one price row
 * is inserted per template row, with zero amounts and the template's margin rounded to two places
 * for both MARZA and NARZUT. A refused insert is reported and the card's other rows still go in,
 * while a failure of the card as a whole rolls it back and the walk moves to the next card. A run
 * cut short rolls back the open card and passes on.
 */
#include "engine/b2b2erp/InitialSalePrices.h"

#include "common/DBFunctions.h"
#include "common/LogActivity.h"
#include "engine/base/DatabaseActivity.h"
#include "engine/base/RunStop.h"
#include "engine/copy/DbSynTools.h"
#include "engine/copy/HeldRows.h"

namespace {

// Reports a failed step of card n and reopens a lost connection; the queries are gone by now.
void Report(const TInitialPricesProfile& profile, const QString& prefix, int n, const std::exception& e)
{
    // With engine lines off, the failure is only an ERROR line: it carries no prefix, no card
    // number and no reconnect.
    if (!profile.EngineLines) {
        LogError(e);
        return;
    }
    // An empty prefix, as the outer catch passes, leaves the error's text alone; otherwise the
    // third card's failure reads as "prefix (3): text".
    LogMessage(prefix.isEmpty() ? ErrorText(e) : QStringLiteral("%1 (%2): %3").arg(prefix).arg(n).arg(ErrorText(e)));
    // Runs after the log line, so the failure is recorded before the reconnect is tried.
    DbSynTools::DatabaseErrorReconnect(ErpDatabase(), &e);
}

struct TemplateRow {
    QVariant lp, waluta, marza, opis;
};

// Rounds a template margin to a decimal of two places. Null becomes 0.00 and a db::Decimal is
// rescaled. Anything else goes through its double text, so 7.5 becomes "7.50"; a text that
// fromString refuses falls back to 0.00.
db::Decimal TwoDecimals(const QVariant& v)
{
    if (v.isNull())
        return db::Decimal{0, -2};
    if (v.typeId() == qMetaTypeId<db::Decimal>())
        return v.value<db::Decimal>().rescaled(-2);
    return db::Decimal::fromString(QString::number(v.toDouble(), 'f', 2)).value_or(db::Decimal{0, -2});
}

} // namespace

void SyncInitialSalePrices(int kind, const TInitialPricesProfile& profile)
{
    // Any other kind does nothing.
    if (kind != 0)
        return;
    if (profile.EngineLines) {
        LogMessage(QStringLiteral("Przygotwuję się do wstępnej walidacji kartotek magazynowych"));
        LogMessage(QStringLiteral("Poprawnie utworzono obiekt klasy : TQueryERP : "));
    } else {
        LogMessage(QStringLiteral("Przygotwuję się do wstępnej walidacji kartotek"));
    }

    // read whole before the walk: the commits of the walk would close the list
    QList<QVariant> cards;
    {
        // Picks each card for which no price row carries both its index and its own price number
        // (cena_sprzedazy).
        db::Query list(ErpDatabase().Transaction(),
                       QStringLiteral("select a.indeks from kartoteki_magazynowe a\n"
                                      "where not exists (select b.kartoteka from ceny_sprzedazy b\n"
                                      "where (a.indeks = b.kartoteka and a.cena_sprzedazy=b.lp))"));
        list.execute();
        // Engine lines load the list through LoadLocalData, which brings the load lines the
        // profile's header speaks of; the service reads the rows directly.
        if (profile.EngineLines) {
            DbSynTools::TLocalTable local;
            DbSynTools::LoadLocalData(list, local, false);
            for (int row = 0; row < local.RecordCount(); ++row)
                cards << local.Value(row, 0);
        } else {
            while (list.next())
                cards << list.value(0);
        }
    }

    // n numbers the cards from 1 for the report lines.
    for (int row = 0; row < cards.size(); ++row) {
        const int n = row + 1;
        const QVariant& indeks = cards[row];
        try {
            db::Transaction& tr = ErpDatabase().Transaction();
            // Each card runs in its own transaction, committed at the end of its pass.
            tr.start();
            QList<TemplateRow> rows;
            try {
                // The template is read again for every card, inside that card's transaction.
                db::Query tpl(tr, QStringLiteral("select lp, waluta, marza, opis\nfrom poczatkowe_ceny_sprzedazy"));
                tpl.execute();
                while (tpl.next())
                    rows << TemplateRow{tpl.value(0), tpl.value(1), tpl.value(2), tpl.value(3)};
            } catch (const ERunCutShort&) {
                throw;
            } catch (const std::exception& e) {
                // A failed template read drops the card's transaction and skips to the next card,
                // so no price is inserted for it.
                ErpDatabase().Transaction().rollbackQuietly(db::End::ForGood);
                Report(profile, QStringLiteral("Wyjątek podczas pobierania początkowych cen sprzedaży"), n, e);
                continue;
            }
            for (const TemplateRow& t : rows) {
                // a refused row undoes only itself: the card's other prices still arrive
                try {
                    db::Query ins(
                        ErpDatabase().Transaction(),
                        QStringLiteral("INSERT INTO CENY_SPRZEDAZY\n"
                                       "(kartoteka, lp, cena, cena_brutto, waluta, marza, opis, narzut) Values (\n"
                                       ":KARTOTEKA, :LP, 0, 0, :WALUTA, :MARZA, :OPIS, :NARZUT)"));
                    ins.setParam(QStringLiteral("KARTOTEKA"), indeks);
                    ins.setParam(QStringLiteral("LP"), t.lp);
                    ins.setParam(QStringLiteral("WALUTA"), t.waluta);
                    ins.setParam(QStringLiteral("MARZA"), QVariant::fromValue(TwoDecimals(t.marza)));
                    ins.setParam(QStringLiteral("OPIS"), t.opis);
                    // NARZUT takes the same rounded template margin as MARZA.
                    ins.setParam(QStringLiteral("NARZUT"), QVariant::fromValue(TwoDecimals(t.marza)));
                    ins.execute();
                } catch (const ERunCutShort&) {
                    throw;
                } catch (const std::exception& e) {
                    // A row held by another transaction gets its own line from
                    // NoteStatementHeldByOtherTransaction and no second report; the loop goes on
                    // with the next template row.
                    if (!NoteStatementHeldByOtherTransaction(
                            e, ErpDatabase().Transaction(),
                            QStringLiteral("KARTOTEKA = %1, LP = %2").arg(indeks.toString(), t.lp.toString())))
                        Report(profile, QStringLiteral("Wyjątek podczas synchronizacji cen sprzedaży"), n, e);
                }
            }
            // Commits the rows that went in, even when some template rows were refused.
            ErpDatabase().Transaction().commit();
        } catch (const ERunCutShort&) {
            // The card's uncommitted rows are discarded before the stop passes up.
            ErpDatabase().Transaction().rollbackQuietly(db::End::ForGood);
            throw;
        } catch (const std::exception& e) {
            // Any other failure, the commit's included, costs only this card.
            ErpDatabase().Transaction().rollbackQuietly(db::End::ForGood);
            Report(profile, QString(), n, e);
        }
    }
}
