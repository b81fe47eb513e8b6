// Inside the layer only: an attachment's state and the statements prepared on it, kept by
// statement text for the next Query of the same text. Each prepared statement holds server memory
// until it is freed, so only a bounded number of idle ones stay: the least recently used go
// first, a statement in use never.
#pragma once

#include "db/Attachment.h"
#include "db/Client.h"
#include "db/Codec.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace db {

struct Prepared {
    QString sql;
    StatementHandle stmt;
    unsigned type = 0;
    MetadataHandle inMeta;
    MetadataHandle outMeta;
    Layout in;
    Layout out;
    std::vector<unsigned char> outBuf;
    QStringList positions; // parameter name of each '?'
    QStringList names;     // each name once
    QHash<QString, int> nameIndex;
    std::vector<size_t> valueIndex; // index in values of each '?'
    std::vector<QVariant> values;   // per name
    QHash<QString, int> fieldIndex; // upper-cased alias and name
    CursorHandle cursor;            // declared last: closed before its statement is freed
    bool inUse = false;
    bool positional = false;               // '?' parameters, the text sent as it stands
    std::list<Prepared*>::iterator idleAt; // its place among the idle ones, while not in use

    bool isSelect() const;
};

std::unique_ptr<Prepared> prepare(Firebird::IAttachment* att, Firebird::ITransaction* tra, const QString& sql,
                                  bool positional = false);

class StatementCache {
public:
    explicit StatementCache(int idleBound = Attachment::MaxIdleStatements);
    // An idle statement of this text, now in use; null when none is idle.
    Prepared* take(const QString& sql, bool positional = false);
    Prepared* add(std::unique_ptr<Prepared> p); // kept, in use
    // Idle again, the most recently used; idle ones beyond the bound are freed, oldest first.
    void release(Prepared* p);
    int count() const; // in use and idle
    void clearIdle();
    void clear();

private:
    void erase(Prepared* p);

    int m_idleBound;
    std::unordered_map<QString, std::vector<std::unique_ptr<Prepared>>> m_bySql;
    std::list<Prepared*> m_idle; // most recently used first
};

struct AttachmentImpl {
    AttachmentHandle att;
    // Set for good once an error said the link is gone (one flag per link: a transaction keeps
    // it beyond its attachment object). No call is made through a lost link again.
    std::shared_ptr<std::atomic_bool> lost = std::make_shared<std::atomic_bool>(false);
    std::function<void()> commitGuard;
    std::atomic_bool keptOnAbort{false}; // AbortAttachments leaves it, and its connect, alone
    QString database;
    StatementCache cache; // declared after att: the statements go before their attachment

    // Notes e: when it means the link is gone, the link is closed on this side at once, so that
    // no later call (a rollback, a statement's free) waits on it.
    void noteFailure(const Error& e) noexcept;
    bool isLost() const { return *lost; }
};

} // namespace db
