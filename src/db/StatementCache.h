// Inside the layer only: an attachment's state and the statements prepared on it, kept by
// statement text for the next Query of the same text.
#pragma once

#include "db/Client.h"
#include "db/Codec.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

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
    bool positional = false; // '?' parameters, the text sent as it stands

    bool isSelect() const;
};

std::unique_ptr<Prepared> prepare(Firebird::IAttachment* att, Firebird::ITransaction* tra, const QString& sql,
                                  bool positional = false);

class StatementCache {
public:
    Prepared* idle(const QString& sql, bool positional = false) const; // one not in use, or null
    Prepared* add(std::unique_ptr<Prepared> p);
    int count() const;
    void clearIdle();
    void clear() { m_bySql.clear(); }

private:
    std::unordered_map<QString, std::vector<std::unique_ptr<Prepared>>> m_bySql;
};

struct AttachmentImpl {
    AttachmentHandle att;
    QString database;
    // the login of the connection, for a twin only (connectTwinOf)
    QString user;
    QString password;
    StatementCache cache; // declared after att: the statements go before their attachment
};

} // namespace db
