// Writes many rows per round trip: the rows of one row statement (a text with :NAME parameters)
// go to the server in groups, each group one EXECUTE BLOCK whose body repeats the statement once
// per row with that row's values as the block's parameters.
//
// How to use it:
//     db::GroupWriter w([&](const db::GroupWriter::Row& r) { return writeAlone(r); });
//     w.add(sql, names, values, tag);   // as many rows as wanted, of one or more statements
//     w.add(sql, names, values, tag, body); // a row whose block runs body in place of sql
//     w.flush(tr);                      // before a commit, and wherever the order must hold
//     tr.commit();
// - `names` are the statement's parameter names, `values` one value per name.
// - Rows reach the server in the order added, whatever their statements: a group holds
//   consecutive rows of one statement (and body, below) only, so a row of another statement ends
//   the group before it.
// - A group the server refuses is undone by the server as a whole (a statement is atomic) and its
//   rows are written again one by one, in their order: a row of a plain statement through the
//   replay function, which is the caller's own single-row write, so that a refused row is
//   reported exactly as without groups, and the good rows of its group are kept. A row whose blob
//   value is too long to travel inline is written alone the same way. Without a replay function
//   the row statement runs alone and a refusal is kept in refusals().
// - A lost connection is raised out of flush(); the queued rows are dropped (the caller writes
//   its uncommitted rows again on the new connection).
// - A row may carry a body: PSQL with the same :NAME parameters as sql, which the group's block
//   runs for that row in place of sql (several statements are fine), for example
//       UPDATE T SET A = :A, B = COALESCE(:B, B) WHERE K IS NOT DISTINCT FROM :K;
//       IF (ROW_COUNT = 0) THEN INSERT INTO T (K, A, B) VALUES (:K, :A, :B)
//   sql is still prepared for the parameters' types, so it must name every parameter the body
//   uses. A row with a body that goes alone is sent as a block of one row (its blobs as blobs, of
//   any length); a block the server does not take goes to the replay function (its tag tells the
//   caller which row it is), or without one is a refusal in refusals(), reported with the body and
//   the row's parameters.
// - Blob values travel inline as VARCHAR parameters (OCTETS for binary blobs); the server makes
//   the blobs, which saves the client's create/write/close round trips per blob.
#pragma once

#include "db/Error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace db {

class Transaction;

class GroupWriter {
public:
    // Firebird 3 limits one message (the input parameters of one execution) to 64 KB: its length
    // travels as 16 bits. A slot of VARCHAR holds at most 32765 bytes. The parameters of a message
    // are counted in 16 bits with two message items each (value and null flag): at most 32767.
    // A request may use at most 256 contexts (each table reference of each statement of the block
    // takes one, UPDATE OR INSERT three): a group refused for that is halved, once per statement.
    static constexpr int MaxMessageBytes = 65535;
    static constexpr int MaxParams = 32767;
    static constexpr int MaxInlineBytes = 32000; // of one blob value sent inline
    static constexpr int MaxRows = 64;           // rows per group

    struct Row {
        QString sql;
        QStringList names;
        QList<QVariant> values;
        qint64 tag = 0;
    };
    struct Refusal {
        qint64 tag = 0;
        Error error; // with the row statement and its parameters
    };
    // Writes one row alone; false when the server refused it (and the function reported it).
    using Replay = std::function<bool(const Row&)>;

    explicit GroupWriter(Replay replay = {});
    ~GroupWriter();
    GroupWriter(const GroupWriter&) = delete;
    GroupWriter& operator=(const GroupWriter&) = delete;

    void add(const QString& sql, const QStringList& names, QList<QVariant> values, qint64 tag = 0,
             const QString& body = {});
    int pending() const;
    // Sends every queued row on tr; the tags of the rows refused, in the order they were written.
    QList<qint64> flush(Transaction& tr);
    void clear(); // drops the queued rows

    // refusals of the built-in single-row write since the last flush began
    const QList<Refusal>& refusals() const { return m_refusals; }
    int groupsSent() const { return m_groups; } // for tests and benchmarks

private:
    struct Shape;
    // a statement (and body) of the rows added
    struct Queue {
        QString key; // sql, and body when there is one
        QString sql;
        QString body;
    };
    bool writeAlone(Transaction& tr, const Queue& q, Shape& shape, const Row& row);
    bool writeBlockOfOne(Transaction& tr, const Queue& q, Shape& shape, const Row& row, bool keepRefusal);
    // consecutive rows of one statement
    void flushRun(Transaction& tr, const Queue& q, std::vector<Row>& rows, QList<qint64>& refused);
    Shape* shapeOf(Transaction& tr, const Queue& q);
    const QString& blockText(const Queue& q, const Shape& shape, size_t rows, const std::vector<int>& blobChars);
    void loadCharsets(Transaction& tr);
    static void mapNames(Shape& shape, const Row& row);
    static QVariant valueOf(const Shape& shape, const Row& row, size_t k);

    Replay m_replay;
    std::vector<Queue> m_queues; // in order of first use
    QHash<QString, size_t> m_queueIndex;
    std::vector<std::pair<size_t, Row>> m_pending;   // queue index and row, in the order added
    QHash<QString, std::shared_ptr<Shape>> m_shapes; // by queue key
    QHash<QString, QString> m_texts;                 // group texts by their shape key
    QHash<unsigned, QPair<QString, int>> m_charsets; // id -> name, bytes per character
    QList<Refusal> m_refusals;
    int m_groups = 0;
};

} // namespace db
