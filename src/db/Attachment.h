// One connection to a database, with the prepared statements it keeps for reuse.
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace db {

class Transaction;
class Query;
struct AttachmentImpl;

class Attachment {
public:
    Attachment();
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // database: "host:path" (server) or a plain path (embedded engine); lc_ctype is always WIN1250
    void connect(const QString& database, const QString& user, const QString& password);
    // creates the database file; defaultCharset empty leaves the engine's default (NONE)
    void create(const QString& database, const QString& user, const QString& password,
                const QString& defaultCharset = QString(), int pageSize = 8192);
    void detach(); // quiet when not connected; a broken link is dropped without error
    void dropDatabase();
    bool isConnected() const;
    // An error on this connection said the link is gone; nothing more goes through it (a
    // rollback or a statement ends without a call), until it connects again.
    bool isLost() const;
    // Runs before every commit of a read-write transaction on this connection: an error it
    // raises stops the commit. Empty: none.
    void setCommitGuard(std::function<void()> guard);
    const QString& database() const;
    // AbortAttachments leaves this connection alone, a connect of it under way included: for the
    // work that must still be done after a stop.
    void setKeptOnAbort(bool kept);

    // A round trip to the server without a statement: raises the server's reason when the
    // connection is gone.
    void ping();

    // statement text run as it stands: no parameters, no caching (DDL, PSQL bodies with ':')
    void executeImmediate(Transaction& tr, const QString& sql);

    // How long a link that died without a word keeps a call waiting, at most: an idle link is
    // probed after KeepIdleS, then every KeepIntervalS, and given up after KeepCount probes
    // unanswered; data sent and not acknowledged fails the call after UserTimeoutMs.
    static constexpr int KeepIdleS = 10;
    static constexpr int KeepIntervalS = 5;
    static constexpr int KeepCount = 4;
    static constexpr unsigned UserTimeoutMs = 30000;
    // A connect (a first one or a reopen) that has no answer within this gives up, the TCP
    // handshake with the server included.
    static constexpr int ConnectTimeoutS = 15;

    // Idle prepared statements an attachment keeps for reuse (each holds server memory); the least
    // recently used beyond it are freed, those in use never.
    static constexpr int MaxIdleStatements = 256;

    int cachedStatementCount() const; // prepared statements held for reuse, and those in use
    void clearStatementCache();

private:
    friend class Transaction;
    friend class Query;
    std::unique_ptr<AttachmentImpl> d;
};

// The answer bound of every server call of the process (statements, fetches, blobs, commits,
// rollbacks, detaches), in seconds; 0 or less: none, the start. A call with no answer by then is
// cancelled, and fails as EConnectionLost naming the database and the bound; its connection counts
// as lost. A call that answers within it is not touched.
void SetRequestTimeoutSeconds(int seconds);
int RequestTimeoutSeconds();

// Ends the link of every attachment of the process at once (the client's abort): a call under
// way fails at once, the attachments count as lost, and the server rolls back what their
// transactions left. A connect under way fails too, at once while it waits for the server's TCP
// handshake, else as soon as the server has answered. Those kept (setKeptOnAbort) stay. Safe
// from any thread.
void AbortAttachments();

// On SIGINT or SIGTERM the client library shuts every attachment of the process down at once,
// so that the program's own orderly end then fails with "connection shutdown". A program that
// ends itself in order on those signals calls this once: its attachments last until it detaches.
void KeepAttachmentsOnStopSignals();

} // namespace db
