// ERP-2-B2B: the images of recent documents copied from the ERP database into the B2B database,
// each copied row stamped in the ERP database.
#pragma once

#include <QString>

#include <functional>

// Copies the DOKUMENT_BLOB_FORMAT rows of the last PDF_DAY days whose save time differs between
// the ERP role and the B2B role, committing both every 10 copies; a current copy whose ERP stamp
// is missing or older than its save time is stamped. Errors before the walk (a PDF_DAY that is
// not a whole number or is negative, a failing count or list) are raised; errors of single rows are logged and
// the walk goes on. A lost connection replays the batch since the last commit, at most 3 times;
// then, or when a connection cannot be reopened, DbSynTools::EConnectionLost is raised.
void SyncDocumentImages();

// How a document copy runs; the synchronisation program's is the default.
struct TDocumentCopyProfile {
    bool Counted = true;         // a count statement and its line before the list
    bool PrepareB2BTable = true; // the B2B table's trigger and key dropped first
    int BatchSize = 10;          // copied documents per commit of both databases
    bool ProgressLines = true;   // "Przetworzono : " after each commit
    // The kind's switches (kind + "PDF", kind + "JPK") decide which image columns are copied,
    // each by its own statement, and each stamp is logged. Off: the whole row in one statement.
    bool PerFormat = false;
};
void SyncDocumentImages(const TDocumentCopyProfile& profile);

// The document kinds that have format switches.
bool IsSwitchedDocumentKind(const QString& kind);

// PDF_DAY as a whole number of days, 0 or more; raises for any other text.
int DocumentDaysFromSetting(const QString& text);

// Called before each row of the walk with its 1-based number in the list; a test breaks a
// connection from here. An empty function removes it.
void SetDocumentRowObserver(std::function<void(int recNo)> f);
