/*
 * Talks to Firebird through its object interface: an Attachment opens or creates a database and
 * keeps a cache of prepared statements keyed by their SQL text, a Transaction starts lazily on
 * first use, and a Query borrows a free cached statement for its lifetime. Named :parameters are
 * rewritten to '?' before preparing. execute packs the values into an input message, changing a
 * slot's type when a value does not fit the engine's, then runs the statement or opens a cursor.
 * Rows are fetched into one output buffer per statement and decoded on each value() call, and
 * engine failures become Error objects carrying codes, SQL text and masked parameters.
 */
#include "db/Firebird.h"
#include "db/Text.h"
#include "db/ValueText.h"

#include <firebird/Interface.h>

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

using namespace Firebird;

namespace db {

namespace {

IMaster* master()
{
    // Fetched once from the client library and shared by every call; util below is cached the same
    // way.
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* util()
{
    static IUtil* u = master()->getUtilInterface();
    return u;
}

// A status wrapper that lives for one call.
struct Status {
    IStatus* raw;
    CheckStatusWrapper st;
    // Each Status takes its own status object from master and disposes it when it goes out of
    // scope, so one Status serves one call.
    Status() : raw(master()->getStatus()), st(raw) {}
    ~Status() { raw->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    // Overloaded so the API calls' "&s" arguments receive the CheckStatusWrapper, which stores
    // errors in the status rather than throwing them.
    CheckStatusWrapper* operator&() { return &st; }
    // Only errors count; a status holding warnings alone is not failed.
    bool failed() const { return (st.getState() & IStatus::STATE_ERRORS) != 0; }
};

Error errorFromStatus(IStatus* s)
{
    // formatStatus cuts the text to this buffer's size.
    char buf[4096];
    util()->formatStatus(buf, sizeof buf, s);
    QList<qint64> codes;
    const intptr_t* v = s->getErrors();
    const intptr_t* walk = v;
    // The vector is pairs of a tag and a value, except cstring arguments, which carry a length and
    // a pointer; only the values of isc_arg_gds entries are collected, so {gds, A, string, s, gds,
    // B, end} yields codes [A, B].
    while (walk && *walk != isc_arg_end) {
        switch (walk[0]) {
        case isc_arg_gds:
            codes << walk[1];
            walk += 2;
            break;
        case isc_arg_cstring:
            walk += 3;
            break;
        default:
            walk += 2;
            break;
        }
    }
    // isc_sqlcode reduces the same vector to the SQLCODE, which isDuplicateKey compares with -803.
    int sqlCode = v ? isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(v)) : 0;
    // Decoded with fromWire, as column text is in value().
    QString text = fromWire(buf, qsizetype(std::strlen(buf)));
    return Error(text, codes, sqlCode);
}

void check(Status& s)
{
    // Throws directly, not through raise.
    if (s.failed())
        throw errorFromStatus(s.raw);
}

bool isPasswordName(const QString& name)
{
    const QString up = name.toUpper();
    return up.contains(QLatin1String("PASS")) || up.contains(QLatin1String("HASLO"));
}

// A blob or a text parameter in a log: size instead of bytes, long texts cut.
constexpr int kLogTextLimit = 200;

template <typename T>
T readAt(const unsigned char* buf, unsigned offset)
{
    T v;
    std::memcpy(&v, buf + offset, sizeof v);
    return v;
}

template <typename T>
void writeAt(unsigned char* buf, unsigned offset, T v)
{
    std::memcpy(buf + offset, &v, sizeof v);
}

qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

FieldInfo::Kind kindOf(unsigned type, int subType, int scale, unsigned charSet)
{
    // type comes with its nullable bit already cleared by layoutOf, so only the base SQL_* codes
    // are matched.
    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING:
        return charSet == 1 ? FieldInfo::Kind::Bytes : FieldInfo::Kind::Text; // 1: OCTETS
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // A negative scale marks a NUMERIC or DECIMAL stored in an integer, which value() returns
        // as Decimal.
        return scale < 0 ? FieldInfo::Kind::Numeric : FieldInfo::Kind::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FieldInfo::Kind::Double;
    case SQL_TYPE_DATE:
        return FieldInfo::Kind::Date;
    case SQL_TYPE_TIME:
        return FieldInfo::Kind::Time;
    case SQL_TIMESTAMP:
        return FieldInfo::Kind::Timestamp;
    case SQL_BLOB:
        // Sub-type 1 is a text blob; every other sub-type counts as binary.
        return subType == 1 ? FieldInfo::Kind::TextBlob : FieldInfo::Kind::BinaryBlob;
    case SQL_BOOLEAN:
        return FieldInfo::Kind::Boolean;
    default:
        return FieldInfo::Kind::Other;
    }
}

// Where each field of one message buffer lies: fields, offsets and nullOffsets run in parallel
// with one entry per field, and length is the size of the whole buffer.
struct Layout {
    std::vector<FieldInfo> fields;
    std::vector<unsigned> offsets;
    std::vector<unsigned> nullOffsets;
    unsigned length = 0;
};

Layout layoutOf(IMessageMetadata* meta)
{
    Status s;
    Layout l;
    const unsigned n = meta->getCount(&s);
    check(s);
    for (unsigned i = 0; i < n; ++i) {
        FieldInfo f;
        f.name = QString::fromUtf8(meta->getField(&s, i));
        f.alias = QString::fromUtf8(meta->getAlias(&s, i));
        f.relation = QString::fromUtf8(meta->getRelation(&s, i));
        // The type code sets its lowest bit for a nullable field; masking it gives one code for
        // nullable and non-nullable columns, and execute's setType adds it back with + 1.
        f.sqlType = meta->getType(&s, i) & ~1u;
        f.subType = meta->getSubType(&s, i);
        f.scale = meta->getScale(&s, i);
        f.length = meta->getLength(&s, i);
        f.charSet = meta->getCharSet(&s, i);
        f.nullable = meta->isNullable(&s, i);
        f.kind = kindOf(f.sqlType, f.subType, f.scale, f.charSet);
        l.offsets.push_back(meta->getOffset(&s, i));
        l.nullOffsets.push_back(meta->getNullOffset(&s, i));
        check(s);
        l.fields.push_back(f);
    }
    l.length = meta->getMessageLength(&s);
    check(s);
    return l;
}

QDate decodeDate(ISC_DATE d)
{
    unsigned y = 0, m = 0, day = 0;
    util()->decodeDate(d, &y, &m, &day);
    return QDate(int(y), int(m), int(day));
}

ISC_DATE encodeDate(const QDate& d)
{
    return util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
}

ISC_TIME encodeTime(const QTime& t)
{
    // Milliseconds times 10: the engine's time counts ten-thousandths of a second, so 12:30:05.250
    // is encoded with fraction 2500.
    return util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec()) * 10);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Decimal

QString Decimal::toString() const
{
    // Non-negative scales are multiplied out, so (7, 2) prints "700"; the usual case is a negative
    // scale below.
    if (scale >= 0) {
        return QString::number(unscaled * pow10(scale));
    }
    const int digits = -scale;
    const bool negative = unscaled < 0;
    // magnitude as unsigned so that the minimum value does not overflow
    quint64 mag = negative ? quint64(0) - quint64(unscaled) : quint64(unscaled);
    QString s = QString::number(mag);
    if (s.size() <= digits)
        s = QString(digits - s.size() + 1, QLatin1Char('0')) + s;
    // The point goes digits places from the right: -1234 at scale -2 prints "-12.34", and -5 at
    // scale -1 is padded to "05" and prints "-0.5".
    s.insert(s.size() - digits, QLatin1Char('.'));
    return negative ? QLatin1Char('-') + s : s;
}

double Decimal::toDouble() const
{
    // Divides by 10^-scale, so (1234, -2) gives 12.34 to double precision.
    return double(unscaled) / std::pow(10.0, -scale);
}

Decimal Decimal::rescaled(int newScale) const
{
    if (newScale == scale)
        return *this;
    Decimal r;
    r.scale = newScale;
    if (newScale < scale) {
        r.unscaled = unscaled * pow10(scale - newScale);
    } else {
        const qint64 div = pow10(newScale - scale);
        qint64 q = unscaled / div;
        const qint64 rem = unscaled % div;
        // Rounds half away from zero on the remainder's magnitude: (-1250, -3) to scale -2 has
        // remainder 0 and stays -125, while (-1255, -3) has remainder -5 and becomes -126.
        if (std::llabs(rem) * 2 >= div)
            q += unscaled < 0 ? -1 : 1;
        r.unscaled = q;
    }
    return r;
}

std::optional<Decimal> Decimal::fromString(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString intPart = m.captured(2);
    const QString fracPart = m.captured(3);
    if (intPart.isEmpty() && fracPart.isEmpty())
        return std::nullopt;
    const QString digits = intPart + fracPart;
    // Digit strings above 18 are refused before toLongLong, so no accepted text overflows.
    if (digits.size() > 18)
        return std::nullopt;
    bool ok = false;
    qint64 v = digits.isEmpty() ? 0 : digits.toLongLong(&ok);
    if (!digits.isEmpty() && !ok)
        return std::nullopt;
    // "-0.0" still gives value 0 at scale -1.
    if (m.captured(1) == QLatin1String("-"))
        v = -v;
    return Decimal{v, -int(fracPart.size())};
}

bool Decimal::operator==(const Decimal& o) const
{
    const int s = std::min(scale, o.scale);
    // Comparing at the finer scale never rounds, so 2.0 and 2.00 are equal while 2.005 and 2.01
    // are not.
    return rescaled(s).unscaled == o.rescaled(s).unscaled;
}

// ---------------------------------------------------------------------------------------------
// Error

Error::Error(QString message, QList<qint64> codes, int sqlCode)
    : m_message(std::move(message)), m_codes(std::move(codes)), m_sqlCode(sqlCode)
{
}

const char* Error::what() const noexcept
{
    // Cached as UTF-8 so the returned pointer stays valid while the Error lives.
    if (m_what.isEmpty())
        m_what = fullText().toUtf8();
    return m_what.constData();
}

bool Error::isLockConflict() const
{
    return hasCode(isc_lock_conflict) || hasCode(isc_deadlock) || hasCode(isc_update_conflict);
}

bool Error::isConnectionLost() const
{
    // The codes for a broken link, a shut-down database or attachment, or a handle the engine no
    // longer knows; any one of them makes the attachment count as lost.
    static const qint64 lost[] = {
        isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
        isc_conn_lost, isc_shutdown, isc_att_shutdown, isc_bad_db_handle, isc_net_connect_err,
    };
    for (qint64 c : lost)
        if (hasCode(c))
            return true;
    return false;
}

void Error::setStatement(const QString& sql, QList<Param> params)
{
    m_sql = sql;
    m_params = std::move(params);
    // Empties the text cached by what(), which would otherwise keep the message without the SQL.
    m_what.clear();
}

QString Error::fullText() const
{
    QString t = m_message;
    if (!m_sql.isEmpty())
        t += QLatin1Char('\n') + m_sql;
    // Each parameter on its own line as "NAME = value", after the SQL.
    for (const Param& p : m_params)
        t += QStringLiteral("\n%1 = %2").arg(p.name, p.value);
    return t;
}

QString paramLogText(const QString& name, const QVariant& value)
{
    // Checked in order: null, then a password name, then blobs, dates, doubles, and any other
    // value through toString, cut at kLogTextLimit characters with its full length appended.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    if (isPasswordName(name))
        return QStringLiteral("***");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("<blob %1 bajtów>").arg(value.toByteArray().size());
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == qMetaTypeId<Timestamp>())
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    QString t = value.toString();
    if (t.size() > kLogTextLimit)
        t = t.left(kLogTextLimit) + QStringLiteral("… (%1 znaków)").arg(t.size());
    return t;
}

// ---------------------------------------------------------------------------------------------
// Parameters in statement text

ParsedSql parseParams(const QString& sql)
{
    // Copies sql into out.sql in one pass, turning each :name outside quotes and comments into '?'
    // and recording the upper-cased name in positions, one entry per '?', so a name used twice
    // appears twice. Example: "where a = :id and b = ':x' -- :y" becomes "where a = ? and b = ':x'
    // -- :y" with positions [ID].
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    while (i < n) {
        const QChar c = sql[i];
        // Quotes of either kind are copied whole, so a colon inside a string literal or quoted
        // identifier is never a parameter; an unclosed quote copies to the end of the text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // literal or quoted identifier; a doubled quote stays inside
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote, as in 'it''s', is part of the text, not its end.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.sql += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // A line comment runs up to, not including, the newline, which the last branch copies
            // next.
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment takes the rest of the text.
            j = j < 0 ? n : j + 2;
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // Upper-cased so setParam and hasParam match names in any case.
            out.positions << sql.mid(i + 1, j - i - 1).toUpper();
            out.sql += QLatin1Char('?');
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

QString quoteIdentifier(const QString& name)
{
    // Doubles each inner double quote and wraps the result: a"b becomes "a""b".
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

bool isPlainIdentifier(const QString& name)
{
    // An ASCII letter first, then ASCII letters, digits, '_' or '$', at most 63 characters in all.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return name.size() <= 63 && re.match(name).hasMatch();
}

// ---------------------------------------------------------------------------------------------
// Prepared statements and the attachment

struct Prepared {
    QString sql;
    IStatement* stmt = nullptr;
    // The statement type from getType; execute chooses between a cursor and a plain execute by it.
    unsigned type = 0;
    IMessageMetadata* inMeta = nullptr;
    IMessageMetadata* outMeta = nullptr;
    Layout in;
    Layout out;
    // The output message, overwritten by each fetch and read by value().
    std::vector<unsigned char> outBuf;
    QStringList positions;            // parameter name of each '?'
    QStringList names;                // each name once
    // Upper-cased name to its index in names and values.
    QHash<QString, int> nameIndex;
    std::vector<QVariant> values;     // per name
    QHash<QString, int> fieldIndex;   // upper-cased alias and name
    // The open result set of a select, or null.
    IResultSet* cursor = nullptr;
    // Set while a Query holds this statement; the cache hands a Prepared to one Query at a time,
    // and clearStatementCache keeps held ones.
    bool inUse = false;

    // Frees the statement on the engine; when free fails, release still drops the local reference.
    ~Prepared()
    {
        if (cursor) {
            cursor->release();
        }
        if (inMeta)
            inMeta->release();
        if (outMeta)
            outMeta->release();
        if (stmt) {
            Status s;
            stmt->free(&s);
            if (s.failed())
                stmt->release();
        }
    }
};

// One live attachment; cache maps SQL text to every statement prepared for it, more than one when
// several Queries with the same text are open at once.
struct AttachmentImpl {
    IAttachment* att = nullptr;
    QString database;
    std::unordered_map<QString, std::vector<std::unique_ptr<Prepared>>> cache;

    // Destroying the Prepared objects frees their statements; detach and dropDatabase call this
    // before the attachment goes.
    void dropCache() { cache.clear(); }
};

namespace {

IXpbBuilder* makeDpb(const QString& user, const QString& password)
{
    Status s;
    // The caller owns the returned builder and disposes it; both callers hand it to an XpbGuard.
    IXpbBuilder* dpb = util()->getXpbBuilder(&s, IXpbBuilder::DPB, nullptr, 0);
    check(s);
    dpb->insertString(&s, isc_dpb_user_name, user.toUtf8().constData());
    dpb->insertString(&s, isc_dpb_password, password.toUtf8().constData());
    // Every attachment opened here uses WIN1250 as its connection character set.
    dpb->insertString(&s, isc_dpb_lc_ctype, "WIN1250");
    check(s);
    return dpb;
}

// Disposes a parameter-block builder when the enclosing call ends, whether it returns or throws.
struct XpbGuard {
    IXpbBuilder* b;
    ~XpbGuard()
    {
        if (b)
            b->dispose();
    }
};

} // namespace

Attachment::Attachment() : d(std::make_unique<AttachmentImpl>()) { registerValueConverters(); }

Attachment::~Attachment()
{
    // Errors of the detach are swallowed, since a destructor must not throw.
    try {
        detach();
    } catch (...) {
    }
}

void Attachment::connect(const QString& database, const QString& user, const QString& password)
{
    // Any current attachment is closed first, with its cached statements.
    detach();
    IXpbBuilder* dpb = makeDpb(user, password);
    XpbGuard g{dpb};
    Status s;
    IProvider* prov = master()->getDispatcher();
    IAttachment* att = prov->attachDatabase(&s, database.toUtf8().constData(), dpb->getBufferLength(&s), dpb->getBuffer(&s));
    // The provider is released before the status is checked, so it is let go on failure too;
    // d->att changes only after a successful attach.
    prov->release();
    check(s);
    d->att = att;
    d->database = database;
}

void Attachment::create(const QString& database, const QString& user, const QString& password,
                        const QString& defaultCharset, int pageSize)
{
    detach();
    IXpbBuilder* dpb = makeDpb(user, password);
    XpbGuard g{dpb};
    Status s;
    // Page size and SQL dialect 3 go into the same block as the credentials; an empty
    // defaultCharset leaves the database's default character set to the engine.
    dpb->insertInt(&s, isc_dpb_page_size, pageSize);
    dpb->insertInt(&s, isc_dpb_sql_dialect, 3);
    if (!defaultCharset.isEmpty())
        dpb->insertString(&s, isc_dpb_set_db_charset, defaultCharset.toUtf8().constData());
    check(s);
    IProvider* prov = master()->getDispatcher();
    IAttachment* att = prov->createDatabase(&s, database.toUtf8().constData(), dpb->getBufferLength(&s), dpb->getBuffer(&s));
    prov->release();
    check(s);
    d->att = att;
    d->database = database;
}

void Attachment::detach()
{
    if (!d->att)
        return;
    d->dropCache();
    Status s;
    // A failed detach still ends with a null handle, because the handle is released instead, so
    // isConnected turns false either way.
    d->att->detach(&s);
    if (s.failed())
        d->att->release(); // a broken link: drop it quietly
    d->att = nullptr;
}

void Attachment::dropDatabase()
{
    if (!d->att)
        return;
    d->dropCache();
    Status s;
    d->att->dropDatabase(&s);
    // On failure the error is thrown and d->att stays set; on success the handle is gone with the
    // database.
    if (s.failed()) {
        Error e = errorFromStatus(s.raw);
        throw e;
    }
    d->att = nullptr;
}

bool Attachment::isConnected() const
{
    return d->att != nullptr;
}

const QString& Attachment::database() const
{
    return d->database;
}

void Attachment::executeImmediate(Transaction& tr, const QString& sql)
{
    if (!d->att)
        throw Error(QStringLiteral("Brak połączenia z bazą danych"));
    // Starts the transaction if it is not active yet; the statement runs without parameters or
    // output, and on failure the error carries its SQL text.
    tr.start();
    Status s;
    ITransaction* tra = static_cast<ITransaction*>(tr.handle());
    d->att->execute(&s, tra, 0, toWire(sql).constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
    if (s.failed()) {
        Error e = errorFromStatus(s.raw);
        e.setStatement(sql, {});
        throw e;
    }
}

int Attachment::cachedStatementCount() const
{
    int n = 0;
    // Counts statements held by a Query as well as free ones.
    for (const auto& [sql, list] : d->cache)
        n += int(list.size());
    return n;
}

void Attachment::clearStatementCache()
{
    for (auto it = d->cache.begin(); it != d->cache.end();) {
        auto& list = it->second;
        // Only statements no Query holds are freed, since a live Query keeps a raw pointer to its
        // Prepared; texts left with no statements lose their entry.
        std::erase_if(list, [](const std::unique_ptr<Prepared>& p) { return !p->inUse; });
        it = list.empty() ? d->cache.erase(it) : std::next(it);
    }
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Attachment& att, bool readOnly) : m_att(att), m_readOnly(readOnly) {}

Transaction::~Transaction()
{
    // A transaction still active when the object goes is rolled back; a failed rollback releases
    // the handle instead.
    if (m_tra) {
        Status s;
        auto* tra = static_cast<ITransaction*>(m_tra);
        tra->rollback(&s);
        if (s.failed())
            tra->release();
    }
}

void* Transaction::handle() const
{
    return m_tra;
}

bool Transaction::isActive() const
{
    return m_tra != nullptr;
}

void Transaction::start()
{
    // Starts lazily: a second call while active does nothing.
    if (m_tra)
        return;
    if (!m_att.d->att)
        throw Error(QStringLiteral("Brak połączenia z bazą danych"));
    Status s;
    IXpbBuilder* tpb = util()->getXpbBuilder(&s, IXpbBuilder::TPB, nullptr, 0);
    check(s);
    XpbGuard g{tpb};
    // Read committed with record versions; nowait makes a lock conflict fail at once instead of
    // waiting for the other transaction, so isLockConflict sees it.
    tpb->insertTag(&s, isc_tpb_read_committed);
    tpb->insertTag(&s, isc_tpb_rec_version);
    tpb->insertTag(&s, isc_tpb_nowait);
    // readOnly from the constructor chooses a read or a write transaction.
    tpb->insertTag(&s, m_readOnly ? isc_tpb_read : isc_tpb_write);
    check(s);
    ITransaction* tra = m_att.d->att->startTransaction(&s, tpb->getBufferLength(&s), tpb->getBuffer(&s));
    check(s);
    m_tra = tra;
}

void Transaction::commit()
{
    if (!m_tra)
        return;
    Status s;
    static_cast<ITransaction*>(m_tra)->commit(&s);
    // On failure check throws before m_tra is cleared, so the transaction stays active for a
    // rollback or the destructor.
    check(s);
    m_tra = nullptr;
}

void Transaction::commitRetaining()
{
    if (!m_tra)
        return;
    Status s;
    // The handle stays, and the transaction goes on after the commit.
    static_cast<ITransaction*>(m_tra)->commitRetaining(&s);
    check(s);
}

void Transaction::rollback()
{
    if (!m_tra)
        return;
    Status s;
    auto* tra = static_cast<ITransaction*>(m_tra);
    tra->rollback(&s);
    // Unlike commit, a failed rollback still leaves the object with no transaction, so the
    // destructor does not try again.
    if (s.failed()) {
        // the transaction is gone with its attachment either way
        Error e = errorFromStatus(s.raw);
        tra->release();
        m_tra = nullptr;
        throw e;
    }
    m_tra = nullptr;
}

void Transaction::rollbackRetaining()
{
    if (!m_tra)
        return;
    Status s;
    // Like commitRetaining, keeps the handle.
    static_cast<ITransaction*>(m_tra)->rollbackRetaining(&s);
    check(s);
}

// ---------------------------------------------------------------------------------------------
// Query

namespace {

// Builds one Prepared: parses the named parameters, prepares the '?' form of the text in tra,
// reads both messages' metadata and layouts, and maps column names to indexes. The statement is
// owned by the returned object, so a throw in any later step frees it with p.
std::unique_ptr<Prepared> prepare(AttachmentImpl& a, ITransaction* tra, const QString& sql)
{
    auto p = std::make_unique<Prepared>();
    p->sql = sql;
    ParsedSql parsed = parseParams(sql);
    p->positions = parsed.positions;
    // names keeps each name once in order of first use, so ":a, :b, :a" gives positions [A, B, A],
    // names [A, B], and two value slots.
    for (const QString& n : parsed.positions) {
        if (!p->nameIndex.contains(n)) {
            p->nameIndex.insert(n, int(p->names.size()));
            p->names << n;
        }
    }
    p->values.resize(size_t(p->names.size()));
    Status s;
    p->stmt = a.att->prepare(&s, tra, 0, toWire(parsed.sql).constData(), SQL_DIALECT_V6,
                             IStatement::PREPARE_PREFETCH_METADATA);
    if (s.failed()) {
        Error e = errorFromStatus(s.raw);
        e.setStatement(sql, {});
        throw e;
    }
    p->type = p->stmt->getType(&s);
    p->inMeta = p->stmt->getInputMetadata(&s);
    check(s);
    p->outMeta = p->stmt->getOutputMetadata(&s);
    check(s);
    p->in = layoutOf(p->inMeta);
    p->out = layoutOf(p->outMeta);
    // Each input field takes the name of its '?' by position.
    for (size_t i = 0; i < p->in.fields.size() && i < size_t(p->positions.size()); ++i)
        p->in.fields[i].name = p->positions[qsizetype(i)];
    // Sized once to the output message; every execute and fetch reuses it.
    p->outBuf.assign(p->out.length, 0);
    // Aliases are indexed before names, so a column's alias wins over another column's field name;
    // a name is added only where no alias took it.
    for (size_t i = 0; i < p->out.fields.size(); ++i) {
        const FieldInfo& f = p->out.fields[i];
        // the first column of a name wins, as when a select names two of the same
        if (!f.alias.isEmpty() && !p->fieldIndex.contains(f.alias.toUpper()))
            p->fieldIndex.insert(f.alias.toUpper(), int(i));
    }
    for (size_t i = 0; i < p->out.fields.size(); ++i) {
        const FieldInfo& f = p->out.fields[i];
        if (!f.name.isEmpty() && !p->fieldIndex.contains(f.name.toUpper()))
            p->fieldIndex.insert(f.name.toUpper(), int(i));
    }
    // A '?' written directly into the text, for example, gives the engine a parameter that
    // positions lacks; such a statement is refused.
    if (p->positions.size() != qsizetype(p->in.fields.size())) {
        Error e(QStringLiteral("Liczba parametrów nie zgadza się z treścią polecenia"));
        e.setStatement(sql, {});
        throw e;
    }
    return p;
}

void writeBlob(IAttachment* att, ITransaction* tra, const QByteArray& bytes, ISC_QUAD* id)
{
    Status s;
    // createBlob fills id, which the caller then stores in the message.
    IBlob* blob = att->createBlob(&s, tra, id, 0, nullptr);
    check(s);
    // Written in segments of at most 32 KiB; an empty value writes no segment and leaves an empty
    // blob.
    constexpr qsizetype chunk = 32 * 1024;
    for (qsizetype off = 0; off < bytes.size(); off += chunk) {
        const qsizetype len = std::min(chunk, bytes.size() - off);
        blob->putSegment(&s, unsigned(len), bytes.constData() + off);
        if (s.failed()) {
            Error e = errorFromStatus(s.raw);
            Status s2;
            // cancel discards the half-written blob; if that also fails, release drops the
            // reference.
            blob->cancel(&s2);
            if (s2.failed())
                blob->release();
            throw e;
        }
    }
    blob->close(&s);
    if (s.failed()) {
        Error e = errorFromStatus(s.raw);
        blob->release();
        throw e;
    }
}

QByteArray readBlob(IAttachment* att, ITransaction* tra, ISC_QUAD id)
{
    Status s;
    IBlob* blob = att->openBlob(&s, tra, &id, 0, nullptr);
    check(s);
    QByteArray out;
    char buf[32 * 1024];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(&s, sizeof buf, buf, &got);
        // RESULT_SEGMENT means only part of a segment fit the buffer and the rest comes with the
        // next call, so both results are appended.
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
            out.append(buf, got);
            continue;
        }
        if (rc == IStatus::RESULT_NO_DATA)
            break;
        Error e = errorFromStatus(s.raw);
        blob->release();
        throw e;
    }
    // A failed close after a full read is not an error here; the bytes are returned.
    blob->close(&s);
    if (s.failed())
        blob->release();
    return out;
}

// How one parameter travels when its value does not fit the type the engine asked for:
// the message slot is changed and the engine converts.
struct Override {
    // The slot's SQL_* type without the nullable bit; execute adds that bit when it builds the
    // metadata.
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    // Set on the metadata only for text slots.
    unsigned charSet = 0;
};

bool isIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    // Bool counts as integral, so it fills integer and boolean slots directly.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool isDecimal(const QVariant& v)
{
    return v.typeId() == qMetaTypeId<Decimal>();
}

bool isTimestamp(const QVariant& v)
{
    return v.typeId() == qMetaTypeId<Timestamp>();
}

bool isTime(const QVariant& v)
{
    return v.typeId() == qMetaTypeId<Time>();
}

// Renders a value as the bytes of a text slot: byte arrays as they are, Decimal exactly, doubles
// with 17 significant digits, dates and times in fixed formats, booleans as "1" or "0".
QByteArray textBytes(const QVariant& v, unsigned charSet)
{
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (isDecimal(v))
        return v.value<Decimal>().toString().toLatin1();
    if (isFloating(v))
        return QByteArray::number(v.toDouble(), 'g', 17);
    if (isTimestamp(v))
        return v.value<Timestamp>().toString().toLatin1();
    if (isTime(v))
        return v.value<Time>().toString().toLatin1();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QByteArray("1") : QByteArray("0");
    const QString t = v.toString();
    // Any other value goes through toString, then to UTF-8 for a UTF8 slot or through toWire for
    // the rest.
    return charSet == 4 ? t.toUtf8() : toWire(t); // 4: UTF8
}

// Decide the slot of one parameter: nullopt keeps the engine's own type.
std::optional<Override> overrideFor(const FieldInfo& f, const QVariant& v)
{
    // Null needs no slot change: execute writes only its null indicator.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    auto asText = [&](unsigned charSet) {
        const QByteArray b = textBytes(v, charSet);
        // The length is never 0, even for an empty value.
        return Override{SQL_VARYING, 0, unsigned(std::max<qsizetype>(b.size(), 1)), charSet};
    };
    switch (f.kind) {
    case FieldInfo::Kind::Text:
    case FieldInfo::Kind::Bytes: {
        const QByteArray b = textBytes(v, f.charSet);
        // A text longer than the declared length travels as VARYING of its own length, so a 3-byte
        // CHAR given "abcd" gets a 4-byte VARYING slot instead of being cut by writeValue.
        if (unsigned(b.size()) > f.length)
            return Override{SQL_VARYING, 0, unsigned(b.size()), f.charSet};
        return std::nullopt;
    }
    case FieldInfo::Kind::Integer:
        if (isIntegral(v))
            return std::nullopt;
        // A Decimal keeps its own scale and the engine converts: 2.50 for an INTEGER column
        // travels as INT64 250 at scale -2.
        if (isDecimal(v))
            return Override{SQL_INT64, v.value<Decimal>().scale, 8, 0};
        if (isFloating(v))
            return Override{SQL_DOUBLE, 0, 8, 0};
        return asText(0);
    case FieldInfo::Kind::Numeric:
        // Only an INT64 slot at exactly the value's scale takes a Decimal as it is: NUMERIC(18,2)
        // given 1.25 keeps its slot, while NUMERIC(9,2) gets an INT64 override.
        if (isDecimal(v)) {
            if (v.value<Decimal>().scale == f.scale && f.sqlType == SQL_INT64)
                return std::nullopt;
            return Override{SQL_INT64, v.value<Decimal>().scale, 8, 0};
        }
        // An integer goes as INT64 at scale 0, so 5 reaches a NUMERIC(9,2) column as 5.00 through
        // the engine's conversion.
        if (isIntegral(v))
            return Override{SQL_INT64, 0, 8, 0};
        if (isFloating(v))
            return Override{SQL_DOUBLE, 0, 8, 0};
        return asText(0);
    case FieldInfo::Kind::Double:
        if (isIntegral(v) || isFloating(v) || isDecimal(v))
            return std::nullopt;
        return asText(0);
    case FieldInfo::Kind::Date:
    case FieldInfo::Kind::Time:
    case FieldInfo::Kind::Timestamp:
        // Dates and times of any of these kinds fill any of the three slots; writeValue takes the
        // part each slot needs.
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QTime ||
            isTimestamp(v) || isTime(v))
            return std::nullopt;
        return asText(0);
    case FieldInfo::Kind::Boolean:
        if (v.typeId() == QMetaType::Bool || isIntegral(v))
            return std::nullopt;
        return asText(0);
    case FieldInfo::Kind::TextBlob:
    case FieldInfo::Kind::BinaryBlob:
        // Blob slots keep their type: writeValue writes any value into a new blob.
        return std::nullopt;
    case FieldInfo::Kind::Other:
        return asText(0);
    }
    return std::nullopt;
}

void writeValue(unsigned char* buf, unsigned off, const FieldInfo& f, const QVariant& v, IAttachment* att,
                ITransaction* tra)
{
    // Switches on the slot's type, which after an override is the override's, so each value is
    // written in the form the message expects.
    switch (f.sqlType) {
    case SQL_TEXT: {
        const QByteArray b = textBytes(v, f.charSet);
        // CHAR is padded with spaces to its full length, and text beyond it is cut.
        std::memset(buf + off, ' ', f.length);
        std::memcpy(buf + off, b.constData(), std::min<size_t>(size_t(b.size()), f.length));
        break;
    }
    case SQL_VARYING: {
        const QByteArray b = textBytes(v, f.charSet);
        // VARYING stores a 2-byte length, at most the declared length, then the bytes.
        const auto len = ISC_USHORT(std::min<size_t>(size_t(b.size()), f.length));
        writeAt<ISC_USHORT>(buf, off, len);
        std::memcpy(buf + off + sizeof(ISC_USHORT), b.constData(), len);
        break;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        // Plain numbers are scaled by multiplying, so 7 into NUMERIC(9,2) is stored as 700; a
        // Decimal is rescaled to the slot's scale, rounding half away from zero.
        qint64 raw;
        if (isDecimal(v))
            raw = v.value<Decimal>().rescaled(f.scale).unscaled;
        else
            raw = v.toLongLong() * pow10(-f.scale);
        if (f.sqlType == SQL_SHORT)
            writeAt<ISC_SHORT>(buf, off, ISC_SHORT(raw));
        else if (f.sqlType == SQL_LONG)
            writeAt<ISC_LONG>(buf, off, ISC_LONG(raw));
        else
            writeAt<ISC_INT64>(buf, off, raw);
        break;
    }
    case SQL_FLOAT:
        writeAt<float>(buf, off, float(isDecimal(v) ? v.value<Decimal>().toDouble() : v.toDouble()));
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        writeAt<double>(buf, off, isDecimal(v) ? v.value<Decimal>().toDouble() : v.toDouble());
        break;
    case SQL_TYPE_DATE:
        // A Timestamp's day number goes in unchanged; a QDateTime gives its date.
        if (isTimestamp(v))
            writeAt<ISC_DATE>(buf, off, v.value<Timestamp>().days);
        else
            writeAt<ISC_DATE>(buf, off, encodeDate(v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate()));
        break;
    case SQL_TYPE_TIME:
        // Time and Timestamp pass their raw fractions; QTime and QDateTime are encoded from hours
        // down to milliseconds.
        if (isTime(v) || isTimestamp(v))
            writeAt<ISC_TIME>(buf, off, isTime(v) ? v.value<Time>().fractions : v.value<Timestamp>().fractions);
        else
            writeAt<ISC_TIME>(buf, off, encodeTime(v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime()));
        break;
    case SQL_TIMESTAMP: {
        if (isTimestamp(v) || isTime(v)) {
            // a time alone lands on the engine's day 0, as a QTime does
            const Timestamp t = isTimestamp(v) ? v.value<Timestamp>() : Timestamp{0, v.value<Time>().fractions};
            writeAt<ISC_TIMESTAMP>(buf, off, ISC_TIMESTAMP{t.days, t.fractions});
            break;
        }
        // A QDate lands at midnight; a QTime lands on the same day 0 as a lone Time above.
        QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0))
                       : v.typeId() == QMetaType::QTime ? QDateTime(QDate(1858, 11, 17), v.toTime())
                                                         : v.toDateTime();
        ISC_TIMESTAMP ts{encodeDate(dt.date()), encodeTime(dt.time())};
        writeAt<ISC_TIMESTAMP>(buf, off, ts);
        break;
    }
    case SQL_BOOLEAN:
        // Any value is taken by its toBool.
        writeAt<FB_BOOLEAN>(buf, off, v.toBool() ? FB_TRUE : FB_FALSE);
        break;
    case SQL_BLOB: {
        // Text for a blob is rendered by textBytes with charSet 0, so it goes through toWire.
        QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : textBytes(v, 0);
        ISC_QUAD id{};
        // The blob is created and filled now, inside tra, before the statement runs.
        writeBlob(att, tra, bytes, &id);
        writeAt<ISC_QUAD>(buf, off, id);
        break;
    }
    default:
        // A slot type with no case here fails with its code in the message.
        throw Error(QStringLiteral("Nieobsługiwany typ parametru %1").arg(f.sqlType));
    }
}

} // namespace

Query::Query(Transaction& tr, const QString& sql) : m_tr(tr)
{
    AttachmentImpl& a = *tr.m_att.d;
    if (!a.att)
        throw Error(QStringLiteral("Brak połączenia z bazą danych"));
    // operator[] adds an empty list for a text seen for the first time.
    auto& list = a.cache[sql];
    // The first free statement for this text is reused; if all are held, or none exist, a new one
    // is prepared and cached.
    for (auto& p : list) {
        if (!p->inUse) {
            m_p = p.get();
            break;
        }
    }
    if (!m_p) {
        // Preparing needs a transaction, so one is started here if none is active.
        tr.start();
        list.push_back(prepare(a, static_cast<ITransaction*>(tr.handle()), sql));
        m_p = list.back().get();
    }
    m_p->inUse = true;
    // A reused statement may hold values from its last Query; every parameter starts out null.
    std::fill(m_p->values.begin(), m_p->values.end(), QVariant());
}

Query::~Query()
{
    if (!m_p)
        return;
    // Closes any cursor and clears the values before handing the statement back to the cache.
    close();
    std::fill(m_p->values.begin(), m_p->values.end(), QVariant());
    m_p->inUse = false;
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
    // Matched on the upper-cased name, so "id" sets a parameter written :Id; an unknown name
    // throws through fail and the assignment is not reached.
    auto it = m_p->nameIndex.constFind(name.toUpper());
    if (it == m_p->nameIndex.constEnd()) {
        Error e(QStringLiteral("Nieznany parametr %1").arg(name));
        fail(e);
    }
    m_p->values[size_t(*it)] = value;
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
    // One entry per distinct name, in order of first use, with values masked by paramLogText.
    for (qsizetype i = 0; i < m_p->names.size(); ++i)
        out << Error::Param{m_p->names[i], paramLogText(m_p->names[i], m_p->values[size_t(i)])};
    return out;
}

void Query::fail(const Error& e) const
{
    Error copy = e;
    // The copy gets the statement's SQL and its current parameters, so errors thrown through fail
    // show what ran.
    copy.setStatement(m_p->sql, paramsForLog());
    throw copy;
}

void Query::execute()
{
    // Any open cursor from a previous execute is closed first.
    close();
    m_onRow = false;
    m_tr.start();
    AttachmentImpl& a = *m_tr.m_att.d;
    auto* tra = static_cast<ITransaction*>(m_tr.handle());
    Prepared& p = *m_p;

    // Input message: the engine's layout unless a value asks for another slot type.
    IMessageMetadata* inMeta = p.inMeta;
    IMessageMetadata* ownMeta = nullptr;
    const Layout* inLayout = &p.in;
    Layout ownLayout;
    std::vector<unsigned char> inBuf;
    try {
        // One decision per '?': the value comes from its name's slot, so a name used twice is
        // checked against each field it fills.
        std::vector<std::optional<Override>> overrides(p.in.fields.size());
        bool any = false;
        for (size_t i = 0; i < p.in.fields.size(); ++i) {
            const QVariant& v = p.values[size_t(p.nameIndex.value(p.positions[qsizetype(i)]))];
            overrides[i] = overrideFor(p.in.fields[i], v);
            any = any || overrides[i].has_value();
        }
        if (any) {
            Status s;
            // The builder starts from the engine's input metadata, so only overridden fields
            // change.
            IMetadataBuilder* b = p.inMeta->getBuilder(&s);
            check(s);
            for (unsigned i = 0; i < overrides.size(); ++i) {
                if (!overrides[i])
                    continue;
                // + 1 sets the nullable bit, so each overridden slot still carries a null
                // indicator.
                b->setType(&s, i, overrides[i]->type + 1);
                b->setSubType(&s, i, 0);
                b->setLength(&s, i, overrides[i]->length);
                b->setScale(&s, i, overrides[i]->scale);
                if (overrides[i]->type == SQL_VARYING || overrides[i]->type == SQL_TEXT)
                    b->setCharSet(&s, i, overrides[i]->charSet);
            }
            ownMeta = b->getMetadata(&s);
            // The builder is released before the check, so it is not kept when getMetadata fails.
            b->release();
            check(s);
            inMeta = ownMeta;
            // Offsets come from the new metadata, since a longer VARYING can move the fields after
            // it.
            ownLayout = layoutOf(ownMeta);
            for (size_t i = 0; i < ownLayout.fields.size(); ++i)
                ownLayout.fields[i].name = p.positions[qsizetype(i)];
            inLayout = &ownLayout;
        }
        // The buffer starts zeroed; each field then gets a null indicator of -1 for null or 0
        // otherwise, and only non-null fields get a value.
        inBuf.assign(inLayout->length, 0);
        for (size_t i = 0; i < inLayout->fields.size(); ++i) {
            const QVariant& v = p.values[size_t(p.nameIndex.value(p.positions[qsizetype(i)]))];
            const bool null = !v.isValid() || v.isNull();
            writeAt<short>(inBuf.data(), inLayout->nullOffsets[i], null ? -1 : 0);
            if (!null)
                writeValue(inBuf.data(), inLayout->offsets[i], inLayout->fields[i], v, a.att, tra);
        }
    } catch (const Error& e) {
        // The built metadata is released before the error is thrown through fail.
        if (ownMeta)
            ownMeta->release();
        fail(e);
    }

    Status s;
    // Select and select-for-update open a cursor whose rows next() fetches; any other statement
    // runs at once.
    const bool isSelect = p.type == isc_info_sql_stmt_select || p.type == isc_info_sql_stmt_select_for_upd;
    if (isSelect) {
        p.cursor = p.stmt->openCursor(&s, tra, inMeta, inBuf.empty() ? nullptr : inBuf.data(), p.outMeta, 0);
    } else {
        const bool hasOut = !p.out.fields.empty();
        // A non-select statement with output fields fills outBuf with its one row at execute time.
        p.stmt->execute(&s, tra, inMeta, inBuf.empty() ? nullptr : inBuf.data(), hasOut ? p.outMeta : nullptr,
                        hasOut ? p.outBuf.data() : nullptr);
    }
    // Released on both paths, after the engine has used it.
    if (ownMeta)
        ownMeta->release();
    if (s.failed()) {
        p.cursor = nullptr;
        fail(errorFromStatus(s.raw));
    }
    if (isSelect) {
        m_open = true;
        m_rows = 0;
    } else {
        // m_singleton makes the next call of next() report that row without fetching.
        m_rows = qint64(p.stmt->getAffectedRecords(&s));
        m_singleton = !p.out.fields.empty();
    }
}

bool Query::next()
{
    m_onRow = false;
    // A non-select statement's output row is reported once, then next() returns false.
    if (m_singleton) {
        m_singleton = false;
        m_onRow = true;
        return true;
    }
    if (!m_open || !m_p->cursor)
        return false;
    Status s;
    // Each fetch overwrites outBuf, so value() always reads the current row.
    const int rc = m_p->cursor->fetchNext(&s, m_p->outBuf.data());
    if (rc == IStatus::RESULT_OK) {
        m_onRow = true;
        return true;
    }
    if (rc == IStatus::RESULT_NO_DATA) {
        // The end of the rows closes the cursor, so isOpen turns false.
        close();
        return false;
    }
    Error e = errorFromStatus(s.raw);
    // The cursor is closed before the error is thrown.
    close();
    fail(e);
    return false;
}

void Query::close()
{
    m_singleton = false;
    m_onRow = false;
    // With no cursor open, a call only resets the flags.
    if (m_p && m_p->cursor) {
        Status s;
        m_p->cursor->close(&s);
        if (s.failed())
            m_p->cursor->release();
        m_p->cursor = nullptr;
    }
    m_open = false;
}

bool Query::isOpen() const
{
    return m_open;
}

qint64 Query::rowsAffected() const
{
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
    const Prepared& p = *m_p;
    const FieldInfo& f = p.out.fields.at(size_t(index));
    const unsigned char* buf = p.outBuf.data();
    // A nonzero null indicator gives an invalid QVariant for every type.
    if (readAt<short>(buf, p.out.nullOffsets[size_t(index)]) != 0)
        return QVariant();
    const unsigned off = p.out.offsets[size_t(index)];
    switch (f.sqlType) {
    case SQL_TEXT: {
        // CHAR is read at its full declared byte length; octet columns stay bytes.
        if (f.kind == FieldInfo::Kind::Bytes)
            return QByteArray(reinterpret_cast<const char*>(buf + off), f.length);
        return fromWire(reinterpret_cast<const char*>(buf + off), f.length);
    }
    case SQL_VARYING: {
        const auto len = readAt<ISC_USHORT>(buf, off);
        const char* data = reinterpret_cast<const char*>(buf + off + sizeof(ISC_USHORT));
        if (f.kind == FieldInfo::Kind::Bytes)
            return QByteArray(data, len);
        return fromWire(data, len);
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 raw = f.sqlType == SQL_SHORT  ? readAt<ISC_SHORT>(buf, off)
                           : f.sqlType == SQL_LONG ? readAt<ISC_LONG>(buf, off)
                                                   : readAt<ISC_INT64>(buf, off);
        // A negative scale returns Decimal, so raw 12345 at scale -2 is 123.45; INT64 without
        // scale gives qlonglong, SHORT and LONG give int.
        if (f.scale < 0)
            return QVariant::fromValue(Decimal{raw, f.scale});
        if (f.sqlType == SQL_INT64)
            return QVariant(qlonglong(raw));
        return QVariant(int(raw));
    }
    case SQL_FLOAT:
        return QVariant(double(readAt<float>(buf, off)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QVariant(readAt<double>(buf, off));
    case SQL_TYPE_DATE:
        return QVariant(decodeDate(readAt<ISC_DATE>(buf, off)));
    case SQL_TYPE_TIME:
        // Time and Timestamp keep the engine's raw day and fraction values; DATE alone is decoded
        // to QDate.
        return QVariant::fromValue(Time{readAt<ISC_TIME>(buf, off)});
    case SQL_TIMESTAMP: {
        const auto ts = readAt<ISC_TIMESTAMP>(buf, off);
        return QVariant::fromValue(Timestamp{ts.timestamp_date, ts.timestamp_time});
    }
    case SQL_BOOLEAN:
        return QVariant(readAt<FB_BOOLEAN>(buf, off) != FB_FALSE);
    case SQL_BLOB: {
        try {
            // The blob is read on every call, through the query's transaction, so value() on the
            // same blob column twice reads it twice.
            const QByteArray bytes = readBlob(m_tr.m_att.d->att, static_cast<ITransaction*>(m_tr.handle()),
                                              readAt<ISC_QUAD>(buf, off));
            if (f.subType == 1)
                return f.charSet == 1 ? QVariant(bytes) : QVariant(fromWire(bytes));
            return QVariant(bytes);
        } catch (const Error& e) {
            fail(e);
        }
        return QVariant();
    }
    default:
        fail(Error(QStringLiteral("Nieobsługiwany typ pola %1").arg(f.name)));
    }
    return QVariant();
}

QVariant Query::value(const QString& name) const
{
    const int i = fieldIndex(name);
    // fail throws, so an unknown name never reaches value(-1).
    if (i < 0)
        fail(Error(QStringLiteral("Nie znaleziono pola %1").arg(name)));
    return value(i);
}

bool Query::isNull(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        fail(Error(QStringLiteral("Nie znaleziono pola %1").arg(name)));
    // Reads only the null indicator, so a blob column is not fetched.
    return readAt<short>(m_p->outBuf.data(), m_p->out.nullOffsets[size_t(i)]) != 0;
}

QString Query::text(const QString& name) const
{
    const QVariant v = value(name);
    // NULL gives an empty QString rather than the text of a null QVariant.
    if (v.isNull())
        return QString();
    return v.toString(); // Decimal as written, Timestamp and Time with all four decimals
}

} // namespace db
