/*
 * Creates and fills the JM_REST_PARSER mapping table and gives the mapping window its own
 * connection to it. connectTob2bDB attaches to the database named in the service settings and
 * creates the table on first use. loadData copies the rows into Data and records each JM_REST by
 * KLUCZ in FLoaded. CheckData and SaveData compare Data with that record, so only rows edited
 * since the last load or save are checked and written. Disconnect ends the connection, and
 * loadData has to run before SaveData, since a row whose KLUCZ FLoaded lacks always counts as
 * changed.
 */
#include "console/core/settings/Jm.h"

#include "common/DBFunctions.h"
#include "common/SettingsXml.h"
#include "common/SynError.h"
#include "console/core/base/DBFunctions.h"
#include "console/core/base/ExceptionHandler.h"
#include "console/core/dialogs/ConsoleDialogs.h"
#include "db/Metadata.h"
#include "db/Trace.h"

#include <QList>
#include <QPair>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString TableName = QStringLiteral("JM_REST_PARSER");
const QString GeneratorName = QStringLiteral("JM_REST_PARSER_GEN");
const QString TriggerName = QStringLiteral("JM_REST_PARSER_TRIG");

// Joins the prefix, CR LF and the exception's message. When calls are nested, each adds its own
// prefix in front.
ESynError Wrapped(const QString& Prefix, const std::exception& E)
{
    return ESynError(Prefix + CrLf + ExceptionMessage(E));
}

} // namespace

namespace Jm {

// Thirteen rows: ten of TYP 0 and three of TYP 1. The list is static, so the span over its data
// stays valid for the program's life.
std::span<const TDefaultRow> DefaultRows()
{
    static const QList<TDefaultRow> rows{
        {0, QStringLiteral("szt"), QStringLiteral("szt")},   {0, QStringLiteral("m"), QStringLiteral("m")},
        {0, QStringLiteral("kg"), QStringLiteral("kg")},     {0, QStringLiteral("kpl"), QStringLiteral("kpl")},
        {0, QStringLiteral("opak"), QStringLiteral("opak")}, {0, QStringLiteral("l."), QStringLiteral("l.")},
        {0, QStringLiteral("m3"), QStringLiteral("m3")},     {0, QStringLiteral("km"), QStringLiteral("km")},
        {0, QStringLiteral("seg."), QStringLiteral("seg.")}, {0, QStringLiteral("t"), QStringLiteral("t")},
        {1, QStringLiteral("15"), QStringLiteral("vat_pl")}, {1, QStringLiteral("15"), QStringLiteral("vat_ue")},
        {1, QStringLiteral("0"), QStringLiteral("vat_ex")},
    };
    return {rows.constData(), std::size_t(rows.size())};
}

void CreateTABLE_JM_REST_PARSER(db::Transaction& Transaction)
{
    // When the table already exists the method returns here, so the default rows are inserted only
    // by the call that creates the table.
    if (db::IsTableExists(Transaction, TableName))
        return;
    db::Attachment& database = Transaction.attachment();
    try {
        // A generator that already exists is reused rather than created again.
        if (!db::IsGeneratorExists(Transaction, GeneratorName))
            CreateGenerator(GeneratorName, Transaction);
        database.executeImmediate(
            Transaction,
            QStringLiteral("CREATE TABLE JM_REST_PARSER (KLUCZ INTEGER,TYP INTEGER,JM_DURAZOVA VARCHAR(20) CHARACTER "
                           "SET WIN1250,JM_REST VARCHAR(20) CHARACTER SET WIN1250,PRIMARY KEY(KLUCZ))"));
        // The trigger fills KLUCZ from the generator before each insert, which is why the inserts
        // below leave KLUCZ out.
        if (!db::IsTriggerExists(Transaction, TriggerName))
            database.executeImmediate(
                Transaction,
                QStringLiteral("CREATE TRIGGER JM_REST_PARSER_TRIG FOR JM_REST_PARSER ACTIVE BEFORE INSERT POSITION 0 "
                               "AS BEGIN NEW.KLUCZ = GEN_ID(JM_REST_PARSER_GEN, 1); END "));
        // Commits the new table before any row is inserted into it, while keeping the transaction
        // usable for the inserts.
        Transaction.commitRetaining();
    } catch (const std::exception&) {
        db::TraceError("Jm::CreateTABLE_JM_REST_PARSER");
        // When creation fails, nothing reaches the caller and no default row is tried.
        Transaction.rollbackQuietly(db::End::Retaining);
        return;
    }
    // one prepared statement for every row; a refused row leaves the others in
    db::Query insert(
        Transaction,
        QStringLiteral("INSERT INTO JM_REST_PARSER (TYP,JM_DURAZOVA,JM_REST) VALUES (:TYP,:JM_DURAZOVA,:JM_REST)"));
    for (const TDefaultRow& row : DefaultRows()) {
        try {
            insert.setParam(QStringLiteral("TYP"), row.TYP);
            insert.setParam(QStringLiteral("JM_DURAZOVA"), row.JM_DURAZOVA);
            insert.setParam(QStringLiteral("JM_REST"), row.JM_REST);
            insert.execute();
            Transaction.commitRetaining();
        } catch (const std::exception&) {
            db::TraceError("Jm::CreateTABLE_JM_REST_PARSER");
            Transaction.rollbackQuietly(db::End::Retaining);
        }
    }
}

} // namespace Jm

bool TJm::connectTob2bDB(const std::function<void()>& OpenConnectionSettings)
{
    try {
        const QString file = GetSynServiceSettings(SynOption::DbFile);
        // An empty DB_FILE returns before any attach is tried.
        if (file.isEmpty()) {
            Komunikat(QStringLiteral("DURAZOVA"), QStringLiteral("Brak wskazanej bazy programu Durazova"),
                      QStringLiteral("E"), 1);
            if (OpenConnectionSettings)
                OpenConnectionSettings();
            return false;
        }
        try {
            Database.connect(file, GetSynServiceSettings(SynOption::DbUser),
                             GetSynServiceSettings(SynOption::DbPassword));
            // An error that CreateTABLE_JM_REST_PARSER lets out is wrapped in the same way as an
            // attach error.
            Jm::CreateTABLE_JM_REST_PARSER(Transaction);
        } catch (const std::exception& e) {
            throw Wrapped(QStringLiteral("Błąd bazy B2B: "), e);
        }
        return true;
    } catch (const std::exception& e) {
        throw Wrapped(QStringLiteral("Nieokreślony błąd łączenia z bazą "), e);
    }
}

void TJm::loadData()
{
    try {
        db::Query query(Transaction, QStringLiteral("SELECT * FROM JM_REST_PARSER;"));
        CopyData(Data, query);
        query.close();
        // the read needs nothing held open: the rows live in Data now
        Transaction.commit();
    } catch (const std::exception& e) {
        // A failed read rolls back and raises, leaving FLoaded from the previous load untouched,
        // because FLoaded is rebuilt only below.
        Transaction.rollbackQuietly(db::End::Retaining);
        throw Wrapped(QStringLiteral("Błąd bazy: "), e);
    }
    FLoaded.clear();
    // KLUCZ is turned into text for the hash key; Changed looks rows up the same way.
    for (int row = 0; row < Data.RecordCount(); ++row)
        FLoaded.insert(ValueText(Data.Value(row, QStringLiteral("KLUCZ"))), Data.Value(row, QStringLiteral("JM_REST")));
}

// A row counts as changed when loadData never read its KLUCZ, or when its JM_REST differs from the
// value read, for example "szt" edited to "szt.".
bool TJm::Changed(int Row) const
{
    const auto loaded = FLoaded.constFind(ValueText(Data.Value(Row, QStringLiteral("KLUCZ"))));
    return loaded == FLoaded.constEnd() || *loaded != Data.Value(Row, QStringLiteral("JM_REST"));
}

// Stops at the first changed row whose JM_REST is empty after trimming, for example "  ".
// Unchanged blank rows pass, and the message names the row by its JM_DURAZOVA.
QString TJm::CheckData() const
{
    // a mapping without the platform's unit would match nothing
    for (int row = 0; row < Data.RecordCount(); ++row)
        if (Changed(row) && Data.Value(row, QStringLiteral("JM_REST")).toString().trimmed().isEmpty())
            return QStringLiteral("Pole JM_REST dla JM_DURAZOVA \"%1\" nie może być puste.")
                .arg(Data.Value(row, QStringLiteral("JM_DURAZOVA")).toString());
    return QString();
}

void TJm::SaveData()
{
    if (const QString refused = CheckData(); !refused.isEmpty())
        throw ESynError(refused);
    // The pairs are collected before writing, so nothing is opened when nothing changed, and after
    // the commit the same list refreshes FLoaded.
    QList<QPair<QVariant, QVariant>> changed; // KLUCZ, JM_REST
    for (int row = 0; row < Data.RecordCount(); ++row)
        if (Changed(row))
            changed.append({Data.Value(row, QStringLiteral("KLUCZ")), Data.Value(row, QStringLiteral("JM_REST"))});
    if (changed.isEmpty())
        return;
    try {
        db::Query update(Transaction,
                         QStringLiteral("UPDATE JM_REST_PARSER SET JM_REST = :JM_REST WHERE KLUCZ = :KLUCZ"));
        for (const auto& [key, value] : changed) {
            update.setParam(QStringLiteral("JM_REST"), value);
            update.setParam(QStringLiteral("KLUCZ"), key);
            update.execute();
        }
        Transaction.commit();
    } catch (const std::exception&) {
        // ForGood ends the transaction. FLoaded keeps the old values, so the same rows still count
        // as changed and a retry writes them again.
        Transaction.rollbackQuietly(db::End::ForGood);
        throw;
    }
    // FLoaded takes the written values only after the commit, so a second SaveData without edits
    // writes nothing.
    for (const auto& [key, value] : changed)
        FLoaded.insert(ValueText(key), value);
}

void TJm::Disconnect()
{
    // Rolls back before detaching, so no open transaction is left on the attachment.
    Transaction.rollbackQuietly(db::End::ForGood);
    Database.detach();
}
