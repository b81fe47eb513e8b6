// One connection to a database, with the prepared statements it keeps for reuse.
#pragma once

#include <QString>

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
    const QString& database() const;

    // statement text run as it stands: no parameters, no caching (DDL, PSQL bodies with ':')
    void executeImmediate(Transaction& tr, const QString& sql);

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

} // namespace db
