/*
 * Runs statements over the Firebird interfaces. The constructor takes a matching idle Prepared
 * from the attachment's StatementCache, or prepares and adds one; the destructor closes the
 * cursor, clears the values and releases it. Parameter values wait in the shared Prepared until
 * execute encodes them. A select then opens a cursor read by next, and any other statement runs at
 * once, leaving any output row in the same buffer that value decodes. Server calls run under a
 * CallWatch of the transaction. Every failure goes through fail, which adds the statement text and
 * parameter values, lets the attachment note a lost link, and throws.
 */
#include "db/Query.h"
#include "db/Attachment.h"
#include "db/CallWatch.h"
#include "db/Client.h"
#include "db/Codec.h"
#include "db/Decimal.h"
#include "db/StatementCache.h"
#include "db/Transaction.h"

using namespace Firebird;

namespace db {

Query::Query(Transaction& tr, const QString& sql, Params params) : m_tr(tr)
{
    // With no attachment handle it throws before touching the cache.
    AttachmentImpl& a = *tr.m_att.d;
    if (!a.att)
        throw Error(QStringLiteral("Brak połączenia z bazą danych"));
    const bool positional = params == Params::Positional;
    m_p = a.cache.take(sql, positional);
    // Nothing idle matches, so the text is prepared; the transaction is started first because
    // preparing needs its handle.
    if (!m_p) {
        tr.start();
        try {
            CallWatch watch(&a);
            std::unique_ptr<Prepared> p = watch.run([&] { return prepare(a.att.get(), tr.handle(), sql, positional); });
            // A prepare that timed out is thrown even if it returned a statement, which is then
            // freed with p rather than cached.
            if (watch.finish())
                raise(watch.timeoutError());
            m_p = a.cache.add(std::move(p));
        } catch (const Error& e) {
            a.noteFailure(e);
            throw;
        }
    }
    // A reused statement may still hold values from its last user, so every parameter starts as
    // NULL.
    std::fill(m_p->values.begin(), m_p->values.end(), QVariant());
}

Query::~Query()
{
    if (!m_p)
        return;
    close();
    // Values are cleared before release, so an idle cached statement keeps no parameter data.
    std::fill(m_p->values.begin(), m_p->values.end(), QVariant());
    m_tr.m_att.d->cache.release(m_p);
}

const QString& Query::sql() const
{
    return m_p->sql;
}

QStringList Query::paramNames() const
{
    return m_p->names;
}

bool Query::hasParam(const QString& name) const
{
    return m_p->nameIndex.contains(name.toUpper());
}

void Query::setParam(const QString& name, const QVariant& value)
{
    auto it = m_p->nameIndex.constFind(name.toUpper());
    if (it == m_p->nameIndex.constEnd()) {
        Error e(QStringLiteral("Nieznany parametr %1").arg(name));
        fail(e);
    }
    // Values are kept per name, so a name used twice in the text feeds both of its '?' from this
    // one slot.
    m_p->values[size_t(*it)] = value;
}

void Query::setParam(int position, const QVariant& value)
{
    // Positions are 0-based and accepted only for a Positional statement; the message counts from
    // 1, so position 0 is reported as parameter 1.
    if (position < 0 || size_t(position) >= m_p->values.size() || !m_p->positional)
        fail(Error(QStringLiteral("Nieznany parametr %1").arg(position + 1)));
    m_p->values[size_t(position)] = value;
}

void Query::setNull(const QString& name)
{
    setParam(name, QVariant());
}

void Query::clearParams()
{
    std::fill(m_p->values.begin(), m_p->values.end(), QVariant());
}

QList<Error::Param> Query::paramsForLog() const
{
    QList<Error::Param> out;
    for (qsizetype i = 0; i < m_p->names.size(); ++i)
        out << Error::Param{m_p->names[i], paramLogText(m_p->names[i], m_p->values[size_t(i)])};
    return out;
}

void Query::fail(const Error& e) const
{
    // Works on a copy so the error passed in stays as it was.
    Error copy = e;
    copy.setStatement(m_p->sql, paramsForLog());
    m_tr.m_att.d->noteFailure(copy);
    raise(copy);
}

void Query::execute()
{
    // Drops any cursor still open from an earlier execute of the same Prepared before it is
    // reused.
    close();
    m_onRow = false;
    // A link already marked lost is refused without any server call.
    if (m_tr.m_att.d->isLost())
        fail(Error(QStringLiteral("Połączenie z bazą danych zostało zerwane"), {isc_lost_db_connection}));
    m_tr.start();
    IAttachment* att = m_tr.m_att.d->att.get();
    ITransaction* tra = m_tr.handle();
    Prepared& p = *m_p;

    // blob parameters are sent before the statement, under the same watch
    CallWatch watch(m_tr.watched());
    InputMessage in;
    try {
        in = watch.run([&] { return encodeInput(p.inMeta.get(), p.in, p.values, p.valueIndex, att, tra); });
    } catch (const Error& e) {
        fail(e);
    }

    Status s;
    if (p.isSelect()) {
        // A select opens a cursor that is read row by row into outBuf by next().
        p.cursor.reset(p.stmt->openCursor(&s, tra, in.meta, in.data(), p.outMeta.get(), 0));
    } else {
        const bool hasOut = !p.out.fields.empty();
        // A non-select gets output metadata and a buffer only when it returns columns; otherwise
        // both are null.
        p.stmt->execute(&s, tra, in.meta, in.data(), hasOut ? p.outMeta.get() : nullptr,
                        hasOut ? p.outBuf.data() : nullptr);
    }
    // The input metadata built for this one call is freed whether or not the call failed.
    in.ownMeta.reset();
    if (watch.failed(s)) {
        p.cursor.reset();
        fail(watch.error(s));
    }
    m_rows = 0;
    // For a select the count is never asked of the server and stays 0; for other statements
    // rowsAffected asks for it on first use.
    m_rowsAsked = p.isSelect();
    if (p.isSelect())
        m_open = true;
    else
        m_singleton = !p.out.fields.empty();
}

bool Query::next()
{
    m_onRow = false;
    if (m_singleton) {
        m_singleton = false;
        m_onRow = true;
        return true;
    }
    if (!m_open || !m_p->cursor)
        return false;
    Status s;
    CallWatch watch(m_tr.watched());
    const int rc = m_p->cursor->fetchNext(&s, m_p->outBuf.data());
    // Any result other than OK or NO_DATA counts as a failure, even when the status carries no
    // error.
    if (watch.failed(s) || (rc != IStatus::RESULT_OK && rc != IStatus::RESULT_NO_DATA)) {
        Error e = watch.error(s);
        close();
        fail(e);
    }
    if (rc == IStatus::RESULT_OK) {
        m_onRow = true;
        return true;
    }
    // At the end of the rows the cursor is closed at once, so isOpen() turns false.
    close();
    return false;
}

void Query::close()
{
    m_singleton = false;
    m_onRow = false;
    if (m_p && m_p->cursor) {
        // closing a cursor is a call too: a frozen link would keep it for ever
        CallWatch watch(m_tr.watched());
        m_p->cursor.reset();
        watch.finish();
    }
    m_open = false;
}

bool Query::isOpen() const
{
    return m_open;
}

qint64 Query::rowsAffected() const
{
    if (!m_rowsAsked) {
        m_rowsAsked = true;
        Status s;
        CallWatch watch(m_tr.watched());
        m_rows = qint64(m_p->stmt->getAffectedRecords(&s));
        // A timed-out count is thrown, but m_rowsAsked stays set, so a later call returns the
        // stale 0.
        if (watch.finish())
            fail(watch.timeoutError());
    }
    return m_rows;
}

int Query::fieldCount() const
{
    return int(m_p->out.fields.size());
}

const FieldInfo& Query::field(int index) const
{
    return m_p->out.fields.at(size_t(index));
}

int Query::fieldIndex(const QString& name) const
{
    // The index holds aliases first, so an alias wins over another column's plain name.
    return m_p->fieldIndex.value(name.toUpper(), -1);
}

int Query::paramCount() const
{
    return int(m_p->in.fields.size());
}

const FieldInfo& Query::param(int position) const
{
    return m_p->in.fields.at(size_t(position));
}

QVariant Query::value(int index) const
{
    try {
        // a blob is read from the server, under the bound
        const FieldInfo::Kind kind = field(index).kind;
        const bool blob = kind == FieldInfo::Kind::TextBlob || kind == FieldInfo::Kind::BinaryBlob;
        // Values other than blobs decode from outBuf without a server call, so their watch is
        // given no target.
        CallWatch watch(blob ? m_tr.watched() : nullptr);
        QVariant v = watch.run([&] {
            return decodeValue(m_p->outBuf.data(), m_p->out, size_t(index), m_tr.m_att.d->att.get(), m_tr.handle());
        });
        if (watch.finish())
            raise(watch.timeoutError());
        return v;
    } catch (const Error& e) {
        // Decoding errors get the statement text and parameters before being thrown.
        fail(e);
    }
}

QVariant Query::value(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        fail(Error(QStringLiteral("Nie znaleziono pola %1").arg(name)));
    return value(i);
}

bool Query::isNull(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        fail(Error(QStringLiteral("Nie znaleziono pola %1").arg(name)));
    // Reads the null indicator directly from outBuf without decoding the value.
    return isNullAt(m_p->outBuf.data(), m_p->out, size_t(i));
}

QString Query::text(const QString& name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return QString();
    return v.toString(); // Decimal as written, Timestamp and Time with all four decimals
}

} // namespace db
