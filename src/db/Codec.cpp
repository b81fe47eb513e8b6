/*
 * Moves values between QVariant and the engine's message buffers. layoutOf reads a statement's
 * metadata into a Layout of field descriptions with their value and null offsets. encodeInput
 * decides per parameter whether the engine's slot type can hold the value or the slot must be
 * retyped so the engine converts it, rebuilds metadata and layout when any slot changes, then
 * writes null indicators and values; blob parameters become new blobs in the given transaction
 * first. decodeValue reads one field back, turning scaled integers into Decimal, dates and times
 * into the layer's types, and reading blobs whole through the attachment.
 */
#include "db/Codec.h"
#include "db/Decimal.h"
#include "db/Text.h"
#include "db/Timestamp.h"

#include <QDateTime>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Firebird;

namespace db {

namespace {

// Character data in charset 1 is raw bytes, integers with a negative scale are fixed-point (e.g.
// NUMERIC(9,2) stored as SQL_LONG with scale -2), and blob sub type 1 is text.
FieldInfo::Kind kindOf(unsigned type, int subType, int scale, unsigned charSet)
{
    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING:
        return charSet == 1 ? FieldInfo::Kind::Bytes : FieldInfo::Kind::Text; // 1: OCTETS
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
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
        return subType == 1 ? FieldInfo::Kind::TextBlob : FieldInfo::Kind::BinaryBlob;
    case SQL_BOOLEAN:
        return FieldInfo::Kind::Boolean;
    default:
        return FieldInfo::Kind::Other;
    }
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
    // The engine's time counts tenths of a millisecond, so 250 ms becomes 2500.
    return util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec()) * 10);
}

// Largest piece sent per putSegment and the size of the stack buffer each getSegment fills.
constexpr qsizetype kSegment = 32 * 1024;

// Writes the pieces next() gives, up to an empty one, as one new blob.
template <typename Next>
void writeBlobPieces(IAttachment* att, ITransaction* tra, ISC_QUAD* id, Next next)
{
    Status s;
    BlobHandle blob(att->createBlob(&s, tra, id, 0, nullptr));
    check(s);
    // Each piece is split into segments of at most kSegment bytes, e.g. a 70000-byte piece goes as
    // 32768, 32768 and 4464; an empty first piece leaves an empty blob, still created and closed.
    for (QByteArray piece = next(); !piece.isEmpty(); piece = next()) {
        for (qsizetype off = 0; off < piece.size(); off += kSegment) {
            const qsizetype len = std::min(kSegment, piece.size() - off);
            blob->putSegment(&s, unsigned(len), piece.constData() + off);
            check(s); // the handle cancels the unfinished blob
        }
    }
    // A successful close gives the reference back itself, so forget() keeps the handle from ending
    // it again; on failure the error is taken from s before the handle is let go.
    blob->close(&s);
    if (s.failed()) {
        Error e = errorFromStatus(s.raw());
        blob.drop();
        raise(e);
    }
    blob.forget();
}

void writeBlob(IAttachment* att, ITransaction* tra, const QByteArray& bytes, ISC_QUAD* id)
{
    bool sent = false;
    // The first call hands over all the bytes and each later one an empty array, so the data goes
    // as one piece.
    writeBlobPieces(att, tra, id, [&] { return std::exchange(sent, true) ? QByteArray() : bytes; });
}

// A text converted a piece at a time, so that no whole converted copy of a long text is held.
void writeTextBlob(IAttachment* att, ITransaction* tra, const QString& text, ISC_QUAD* id)
{
    qsizetype off = 0;
    writeBlobPieces(att, tra, id, [&] {
        // Pieces are kSegment UTF-16 units, e.g. 40000 units with a high surrogate at index 32767
        // give pieces of 32767 and 7233 units; the last piece is never shortened, a converted
        // piece longer than kSegment bytes is split again by writeBlobPieces, and off reaching the
        // end yields the empty piece that stops writing.
        qsizetype len = std::min(kSegment, text.size() - off);
        // a character of two UTF-16 units is converted whole
        if (len > 0 && off + len < text.size() && text.at(off + len - 1).isHighSurrogate())
            --len;
        const QByteArray piece = toWire(text.mid(off, len));
        off += len;
        return piece;
    });
}

// The blob's length in bytes as the server tells it; -1 when it does not.
qint64 blobLength(IBlob* blob)
{
    Status s;
    const unsigned char items[] = {isc_info_blob_total_length};
    unsigned char info[16] = {};
    blob->getInfo(&s, sizeof items, items, sizeof info, info);
    if (s.failed() || info[0] != isc_info_blob_total_length)
        return -1;
    // The reply is the item tag, a two-byte little-endian length, then the value in that many
    // little-endian bytes; e.g. length 4 with bytes 0x10 0x27 0 0 reads as 10000.
    const int len = info[1] | (info[2] << 8);
    // A length of 0 or over eight bytes cannot form a qint64 and is treated as unknown.
    if (len < 1 || len > 8)
        return -1;
    qint64 total = 0;
    for (int i = 0; i < len; ++i)
        total |= qint64(info[3 + i]) << (8 * i);
    return total;
}

// Reads a blob: reserve(its length, when the server tells it), then append(piece) per segment.
template <typename Reserve, typename Append>
void readBlobPieces(IAttachment* att, ITransaction* tra, ISC_QUAD id, Reserve reserve, Append append)
{
    Status s;
    BlobHandle blob(att->openBlob(&s, tra, &id, 0, nullptr));
    check(s);
    // Only a known positive length is reserved; 0 or -1 leaves the output to grow as it goes.
    if (const qint64 total = blobLength(blob.get()); total > 0)
        reserve(total);
    char buf[kSegment];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(&s, sizeof buf, buf, &got);
        // RESULT_SEGMENT means the segment was larger than the buffer and its rest comes on the
        // next call; both results leave data in got.
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
            append(buf, got);
            continue;
        }
        if (rc == IStatus::RESULT_NO_DATA)
            break;
        Error e = errorFromStatus(s.raw());
        blob.drop();
        raise(e);
    }
    // All data has been read by now, so a failed close is not raised; the handle is only let go.
    blob->close(&s);
    if (s.failed())
        blob.drop();
    else
        blob.forget();
}

// The bytes of a blob, held once: read into a buffer of its length.
QByteArray readBlob(IAttachment* att, ITransaction* tra, ISC_QUAD id)
{
    QByteArray out;
    readBlobPieces(
        att, tra, id, [&](qint64 total) { out.reserve(total); },
        [&](const char* data, unsigned size) { out.append(data, size); });
    return out;
}

// A text blob converted a segment at a time: the text alone is held, not its bytes beside it.
QString readTextBlob(IAttachment* att, ITransaction* tra, ISC_QUAD id)
{
    QString out;
    readBlobPieces(
        att, tra, id, [&](qint64 total) { out.reserve(total); },
        [&](const char* data, unsigned size) { out += fromWire(data, size); });
    return out;
}

// How one parameter travels when its value does not fit the type the engine asked for:
// the message slot is changed and the engine converts.
struct Override {
    // SQL type without the nullable bit, as layoutOf stores it; encodeInput adds the bit back.
    unsigned type = 0;
    int scale = 0;
    // Byte length of the new slot; for text, the encoded value's size.
    unsigned length = 0;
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
    // bool counts as integral, so it can fill integer slots as 0 or 1 and boolean slots directly.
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

QByteArray textBytes(const QVariant& v, unsigned charSet)
{
    // Raw bytes go untouched whatever the target charset.
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (isDecimal(v))
        return v.value<Decimal>().toString().toLatin1();
    // Seventeen significant digits let a double be read back exactly, e.g. 0.1 goes as
    // 0.10000000000000001.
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
    return charSet == 4 ? t.toUtf8() : toWire(t); // 4: UTF8
}

// Decide the slot of one parameter: nullopt keeps the engine's own type.
std::optional<Override> overrideFor(const FieldInfo& f, const QVariant& v)
{
    // A null keeps the engine's type; encodeInput writes only its null indicator.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    auto asText = [&](unsigned charSet) {
        const QByteArray b = textBytes(v, charSet);
        // Text slots here use charset 0, and the length is at least 1, so an empty text still gets
        // a one-byte slot.
        return Override{SQL_VARYING, 0, unsigned(std::max<qsizetype>(b.size(), 1)), charSet};
    };
    switch (f.kind) {
    case FieldInfo::Kind::Text:
    case FieldInfo::Kind::Bytes: {
        const QByteArray b = textBytes(v, f.charSet);
        // A value longer than the column's declared length gets a VARYING slot of exactly its
        // size, so the engine decides instead of writeValue cutting it; e.g. 7 bytes for a CHAR(5)
        // column go as VARYING(7).
        if (unsigned(b.size()) > f.length)
            return Override{SQL_VARYING, 0, unsigned(b.size()), f.charSet};
        return std::nullopt;
    }
    case FieldInfo::Kind::Integer:
        if (isIntegral(v)) {
            // a value the column's width cannot hold goes as BIGINT, so the engine refuses it
            // instead of the message cutting it
            const qint64 n = v.toLongLong();
            // E.g. 70000 for a SMALLINT column fails this test and goes as BIGINT.
            const bool fits = f.sqlType == SQL_SHORT  ? n >= INT16_MIN && n <= INT16_MAX
                              : f.sqlType == SQL_LONG ? n >= INT32_MIN && n <= INT32_MAX
                                                      : true;
            if (fits)
                return std::nullopt;
            return Override{SQL_INT64, 0, 8, 0};
        }
        if (isDecimal(v))
            return Override{SQL_INT64, v.value<Decimal>().scale, 8, 0};
        if (isFloating(v))
            return Override{SQL_DOUBLE, 0, 8, 0};
        return asText(0);
    case FieldInfo::Kind::Numeric:
        if (isDecimal(v)) {
            // Kept only when the scales match and the slot is already BIGINT, so writeValue stores
            // the unscaled value directly; e.g. a Decimal with scale -2 for a NUMERIC(9,2) on
            // SQL_LONG still goes as BIGINT with scale -2.
            if (v.value<Decimal>().scale == f.scale && f.sqlType == SQL_INT64)
                return std::nullopt;
            return Override{SQL_INT64, v.value<Decimal>().scale, 8, 0};
        }
        if (isIntegral(v))
            return Override{SQL_INT64, 0, 8, 0};
        if (isFloating(v))
            return Override{SQL_DOUBLE, 0, 8, 0};
        return asText(0);
    case FieldInfo::Kind::Double:
        // Numbers keep the floating slot; writeValue converts them to float or double itself.
        if (isIntegral(v) || isFloating(v) || isDecimal(v))
            return std::nullopt;
        return asText(0);
    case FieldInfo::Kind::Date:
    case FieldInfo::Kind::Time:
    case FieldInfo::Kind::Timestamp:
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
        // Any value fills a blob slot, since writeValue writes it as a new blob.
        return std::nullopt;
    case FieldInfo::Kind::Other:
        // Types the layer does not handle receive the value as text in charset 0.
        return asText(0);
    }
    return std::nullopt;
}

void writeValue(unsigned char* buf, unsigned off, const FieldInfo& f, const QVariant& v, IAttachment* att,
                ITransaction* tra)
{
    switch (f.sqlType) {
    case SQL_TEXT: {
        const QByteArray b = textBytes(v, f.charSet);
        // CHAR is padded with spaces to its full length and longer input is cut; overrideFor
        // retypes such values as VARYING first.
        std::memset(buf + off, ' ', f.length);
        std::memcpy(buf + off, b.constData(), std::min<size_t>(size_t(b.size()), f.length));
        break;
    }
    case SQL_VARYING: {
        const QByteArray b = textBytes(v, f.charSet);
        // VARYING holds a two-byte length, then the bytes.
        const auto len = ISC_USHORT(std::min<size_t>(size_t(b.size()), f.length));
        writeAt<ISC_USHORT>(buf, off, len);
        std::memcpy(buf + off + sizeof(ISC_USHORT), b.constData(), len);
        break;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        qint64 raw;
        // Each integer slot gets the value rescaled by Decimal::rescaled to the slot's scale; the
        // narrowing casts below only see values overrideFor let through for SMALLINT or INTEGER
        // slots.
        if (isDecimal(v))
            raw = v.value<Decimal>().rescaled(f.scale).unscaled;
        else
            raw = Decimal{v.toLongLong(), 0}.rescaled(f.scale).unscaled;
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
        if (isTimestamp(v))
            writeAt<ISC_DATE>(buf, off, v.value<Timestamp>().days);
        else
            writeAt<ISC_DATE>(buf, off,
                              encodeDate(v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate()));
        break;
    case SQL_TYPE_TIME:
        if (isTime(v) || isTimestamp(v))
            writeAt<ISC_TIME>(buf, off, isTime(v) ? v.value<Time>().fractions : v.value<Timestamp>().fractions);
        else
            writeAt<ISC_TIME>(buf, off,
                              encodeTime(v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime()));
        break;
    case SQL_TIMESTAMP: {
        if (isTimestamp(v) || isTime(v)) {
            // a time alone lands on the engine's day 0, as a QTime does
            const Timestamp t = isTimestamp(v) ? v.value<Timestamp>() : Timestamp{0, v.value<Time>().fractions};
            writeAt<ISC_TIMESTAMP>(buf, off, ISC_TIMESTAMP{t.days, t.fractions});
            break;
        }
        // A QDate is taken at midnight, a QTime on 1858-11-17, anything else through toDateTime.
        QDateTime dt = v.typeId() == QMetaType::QDate   ? QDateTime(v.toDate(), QTime(0, 0))
                       : v.typeId() == QMetaType::QTime ? QDateTime(QDate(1858, 11, 17), v.toTime())
                                                        : v.toDateTime();
        ISC_TIMESTAMP ts{encodeDate(dt.date()), encodeTime(dt.time())};
        writeAt<ISC_TIMESTAMP>(buf, off, ts);
        break;
    }
    case SQL_BOOLEAN:
        writeAt<FB_BOOLEAN>(buf, off, v.toBool() ? FB_TRUE : FB_FALSE);
        break;
    case SQL_BLOB: {
        ISC_QUAD id{};
        // A QString goes piecewise through writeTextBlob, a QByteArray as bytes, any other value
        // as its textBytes in charset 0; the blob is written in tra before the statement runs, and
        // its id fills the slot.
        if (v.typeId() == QMetaType::QString)
            writeTextBlob(att, tra, v.toString(), &id);
        else
            writeBlob(att, tra, v.typeId() == QMetaType::QByteArray ? v.toByteArray() : textBytes(v, 0), &id);
        writeAt<ISC_QUAD>(buf, off, id);
        break;
    }
    default:
        // Any other wire type is refused, named by its number.
        throw Error(QStringLiteral("Nieobsługiwany typ parametru %1").arg(f.sqlType));
    }
}

} // namespace

// One Status serves all getters of a field; check(s) after them raises before the field is added.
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
        // The low bit of the type marks a nullable column; stripping it lets comparisons with the
        // SQL_ constants hold.
        f.sqlType = meta->getType(&s, i) & ~1u;
        f.subType = meta->getSubType(&s, i);
        f.scale = meta->getScale(&s, i);
        f.length = meta->getLength(&s, i);
        // a column with an explicit collation carries the collation's id in the high byte
        f.charSet = meta->getCharSet(&s, i) & 0xFFu;
        f.nullable = meta->isNullable(&s, i);
        f.kind = kindOf(f.sqlType, f.subType, f.scale, f.charSet);
        // offsets, nullOffsets and fields grow together, so index i means the same field in all
        // three.
        l.offsets.push_back(meta->getOffset(&s, i));
        l.nullOffsets.push_back(meta->getNullOffset(&s, i));
        check(s);
        l.fields.push_back(f);
    }
    l.length = meta->getMessageLength(&s);
    check(s);
    return l;
}

InputMessage encodeInput(IMessageMetadata* meta, const Layout& layout, const std::vector<QVariant>& values,
                         const std::vector<size_t>& valueIndex, IAttachment* att, ITransaction* tra)
{
    InputMessage msg;
    msg.meta = meta;
    // valueIndex[i] names the value for slot i, so one value may fill several slots; every index
    // must be within values.
    std::vector<std::optional<Override>> overrides(layout.fields.size());
    bool any = false;
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        overrides[i] = overrideFor(layout.fields[i], values[valueIndex[i]]);
        any = any || overrides[i].has_value();
    }
    const Layout* slotLayout = &layout;
    Layout ownLayout;
    // Any retyped slot needs new metadata from the engine's builder; slots without an override
    // keep their types.
    if (any) {
        Status s;
        Handle<IMetadataBuilder> b(meta->getBuilder(&s));
        check(s);
        for (unsigned i = 0; i < overrides.size(); ++i) {
            if (!overrides[i])
                continue;
            // Adding 1 sets the nullable bit, so the engine reads this slot's null indicator.
            b->setType(&s, i, overrides[i]->type + 1);
            b->setSubType(&s, i, 0);
            b->setLength(&s, i, overrides[i]->length);
            b->setScale(&s, i, overrides[i]->scale);
            if (overrides[i]->type == SQL_VARYING || overrides[i]->type == SQL_TEXT)
                b->setCharSet(&s, i, overrides[i]->charSet);
        }
        msg.ownMeta.reset(b->getMetadata(&s));
        // The builder is released before the status is checked.
        b.reset();
        check(s);
        msg.meta = msg.ownMeta.get();
        // New types shift offsets and the message length, so the layout is recomputed from the new
        // metadata.
        ownLayout = layoutOf(msg.meta);
        slotLayout = &ownLayout;
    }
    // The buffer starts zeroed; each indicator is -1 for null and 0 otherwise, and a null's value
    // bytes stay zero.
    msg.buffer.assign(slotLayout->length, 0);
    for (size_t i = 0; i < slotLayout->fields.size(); ++i) {
        const QVariant& v = values[valueIndex[i]];
        const bool null = !v.isValid() || v.isNull();
        writeAt<short>(msg.buffer.data(), slotLayout->nullOffsets[i], null ? -1 : 0);
        if (!null)
            writeValue(msg.buffer.data(), slotLayout->offsets[i], slotLayout->fields[i], v, att, tra);
    }
    return msg;
}

bool isNullAt(const unsigned char* buf, const Layout& layout, size_t index)
{
    // Any nonzero indicator counts as null.
    return readAt<short>(buf, layout.nullOffsets[index]) != 0;
}

QVariant decodeValue(const unsigned char* buf, const Layout& layout, size_t index, IAttachment* att, ITransaction* tra)
{
    const FieldInfo& f = layout.fields.at(index);
    if (isNullAt(buf, layout, index))
        return QVariant();
    const unsigned off = layout.offsets[index];
    switch (f.sqlType) {
    case SQL_TEXT: {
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
        // A negative scale gives a Decimal of the raw value, e.g. raw 12345 with scale -2 is
        // Decimal{12345, -2}; otherwise BIGINT gives a qlonglong and SMALLINT or INTEGER an int.
        if (f.scale < 0)
            return QVariant::fromValue(Decimal{raw, f.scale});
        if (f.sqlType == SQL_INT64)
            return QVariant(qlonglong(raw));
        return QVariant(int(raw));
    }
    case SQL_FLOAT:
        // FLOAT is widened to double.
        return QVariant(double(readAt<float>(buf, off)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QVariant(readAt<double>(buf, off));
    case SQL_TYPE_DATE:
        return QVariant(decodeDate(readAt<ISC_DATE>(buf, off)));
    case SQL_TYPE_TIME:
        // TIME and TIMESTAMP keep the engine's raw fractions and day count in the layer's types;
        // only DATE becomes a QDate.
        return QVariant::fromValue(Time{readAt<ISC_TIME>(buf, off)});
    case SQL_TIMESTAMP: {
        const auto ts = readAt<ISC_TIMESTAMP>(buf, off);
        return QVariant::fromValue(Timestamp{ts.timestamp_date, ts.timestamp_time});
    }
    case SQL_BOOLEAN:
        return QVariant(readAt<FB_BOOLEAN>(buf, off) != FB_FALSE);
    case SQL_BLOB: {
        const ISC_QUAD id = readAt<ISC_QUAD>(buf, off);
        // Sub type 1 outside charset 1 is read as text, every other blob as bytes; the whole blob
        // is read now, in tra.
        if (f.subType == 1 && f.charSet != 1)
            return QVariant(readTextBlob(att, tra, id));
        return QVariant(readBlob(att, tra, id));
    }
    default:
        // Any other type is refused, naming the field.
        throw Error(QStringLiteral("Nieobsługiwany typ pola %1").arg(f.name));
    }
}

} // namespace db
