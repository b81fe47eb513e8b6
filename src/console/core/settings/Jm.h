// The unit and VAT mapping table JM_REST_PARSER: its creation with the default rows, and the
// mapping window's own connection to the database named by DB_FILE, its rows and their storing.
#pragma once

#include "common/LocalTable.h"
#include "db/Firebird.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <span>

namespace Jm {

// One default row. TYP 0: an ERP unit and the platform's unit name; 1: an ERP tax group and
// the label of the VAT row.
struct TDefaultRow {
    int TYP = 0;
    QString JM_DURAZOVA;
    QString JM_REST;
};
// in the order they are inserted
std::span<const TDefaultRow> DefaultRows();

// The width of JM_DURAZOVA and JM_REST in the table.
constexpr int ColumnWidth = 20;

// When the database has no JM_REST_PARSER: generator, table and trigger in one step, then the
// default rows, each in a step of its own. A refused creation (the default rows then stay out)
// and a refused row are rolled back and not reported. An existing table is left as it is.
void CreateTABLE_JM_REST_PARSER(db::Transaction& Transaction);

} // namespace Jm

// The mapping window's connection, made when the window opens and closed with it.
class TJm {
public:
    db::Attachment Database;
    db::Transaction Transaction{Database, false, db::Transaction::Start::AtFirstStatement};
    // the rows of JM_REST_PARSER as the window shows and edits them
    TLocalTable Data;

    // Connects to DB_FILE with DB_USER and DB_PASSWORD and creates the table when it is missing.
    // An empty DB_FILE shows its message, runs OpenConnectionSettings and gives false. Errors
    // are raised as "Nieokreślony błąd łączenia z bazą " + CR LF + "Błąd bazy B2B: " + CR LF
    // + the database's message.
    bool connectTob2bDB(const std::function<void()>& OpenConnectionSettings);
    // Reads the table into Data; errors raised as "Błąd bazy: " + CR LF + the message.
    void loadData();
    // The refusal of a JM_REST changed since loadData to an empty or blank text, naming its row;
    // empty when there is none.
    QString CheckData() const;
    // Writes every JM_REST changed since loadData by its KLUCZ, in one transaction. A refusal of
    // CheckData is raised before anything is written; a failure is rolled back and raised; Data
    // keeps the edits.
    void SaveData();
    // Rolls back what is open and detaches; quiet when not connected.
    void Disconnect();

private:
    bool Changed(int Row) const;
    QHash<QString, QVariant> FLoaded; // JM_REST as read, by KLUCZ
};
