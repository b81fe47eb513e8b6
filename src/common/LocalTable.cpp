/*
 * Keeps a table of rows in memory behind a dataset-style cursor. m_rows holds the raw rows, and
 * m_view lists the raw indexes that pass the filter. m_cur is a position in that view, and
 * m_buffer holds an edit that Edit or Append opens and Post writes back. Observers hear of changes
 * through notifyReset and notifyRow unless DisableControls holds them off. Find builds hash
 * indexes per set of columns on demand, keyed by ValueText, and edits that may move keys drop
 * them. LoadFromXml and SaveToXml read and write an XML data packet of FIELDS, PARAMS and ROWDATA,
 * converting each value by its column's kind.
 */
#include "common/LocalTable.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace {

// Marks a null value in a lookup key, so that a null and an empty string, both empty under
// ValueText, give different keys.
const QString kNullKey = QStringLiteral("\x1e");
// Closes each column's part of a key, so that the values ("a","bc") and ("ab","c") do not give the
// same key.
const QChar kKeySeparator = QChar(0x1f);

// The alias when the query gives one, else the field name; both TQueryRow and SetColumnsFrom use
// it, so the two name columns alike.
QString columnLabel(const db::FieldInfo& f)
{
    return f.alias.isEmpty() ? f.name : f.alias;
}

// Returned rather than thrown, so callers write "throw unknownField(name)".
ESynError unknownField(const QString& name)
{
    return ESynError(QStringLiteral("Nie znaleziono pola %1").arg(name));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Row sources

bool TRowSource::IsDataField(int) const
{
    // Every field counts as data unless a source overrides this.
    return true;
}

int TQueryRow::FieldCount() const
{
    return m_q.fieldCount();
}

QString TQueryRow::FieldName(int index) const
{
    return columnLabel(m_q.field(index));
}

QVariant TQueryRow::FieldValue(int index) const
{
    return m_q.value(index);
}

// Looks the column up in the owning table, case-insensitively; an unknown name throws ESynError.
QVariant TLocalRecord::Value(const QString& column) const
{
    const int c = m_table.ColumnIndex(column);
    if (c < 0)
        throw unknownField(column);
    return m_values.at(c);
}

// ---------------------------------------------------------------------------------------------
// TLocalTable: columns, rows, state

TLocalTable::TLocalTable(QList<TLocalColumn> columns)
{
    SetColumns(std::move(columns));
}

TLocalTable::TLocalTable(const TLocalTable& other) = default;
TLocalTable::TLocalTable(TLocalTable&& other) noexcept = default;

// Copies data, cursor, state, filter, events and indexes, but keeps this table's own observers and
// m_disabled count; those observers are then told the whole table changed.
TLocalTable& TLocalTable::operator=(const TLocalTable& other)
{
    if (this != &other) {
        m_columns = other.m_columns;
        m_rows = other.m_rows;
        m_view = other.m_view;
        m_cur = other.m_cur;
        m_eof = other.m_eof;
        m_bof = other.m_bof;
        m_active = other.m_active;
        m_state = other.m_state;
        m_buffer = other.m_buffer;
        m_filter = other.m_filter;
        m_filtered = other.m_filtered;
        m_events = other.m_events;
        m_packetParams = other.m_packetParams;
        m_indexes = other.m_indexes;
        m_indexColumns = other.m_indexColumns;
        notifyReset();
    }
    return *this;
}

TLocalTable& TLocalTable::operator=(TLocalTable&& other) noexcept
{
    // Goes through the copy assignment, so the source is left as it was.
    return *this = static_cast<const TLocalTable&>(other);
}

// Replacing the columns drops the packet parameters and every row, and leaves the table open in
// browse state.
void TLocalTable::SetColumns(QList<TLocalColumn> columns)
{
    m_columns = std::move(columns);
    m_packetParams.clear();
    m_active = true;
    Clear();
}

// One data column per query field, with the field's kind.
void TLocalTable::SetColumnsFrom(const db::Query& query)
{
    QList<TLocalColumn> cols;
    for (int i = 0; i < query.fieldCount(); ++i)
        cols << TLocalColumn{columnLabel(query.field(i)), query.field(i).kind, true};
    SetColumns(std::move(cols));
}

// Linear and case-insensitive; the first match wins, and -1 means no such column.
int TLocalTable::ColumnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TLocalTable::checkedColumn(const QString& name) const
{
    const int c = ColumnIndex(name);
    if (c < 0)
        throw unknownField(name);
    return c;
}

// Keeps the columns and the open flag. Any pending edit is discarded, and with no rows the cursor
// is -1 with both Eof and Bof true.
void TLocalTable::Clear()
{
    m_rows.clear();
    m_view.clear();
    invalidateIndexes();
    m_cur = -1;
    m_eof = m_bof = true;
    m_state = dsBrowse;
    m_buffer.clear();
    notifyReset();
}

// Does nothing on an open table. It reloads nothing, and Close cleared the rows, so a reopened
// table is empty.
void TLocalTable::Open()
{
    if (m_active)
        return;
    m_active = true;
    m_state = dsBrowse;
    First();
    notifyReset();
}

void TLocalTable::Close()
{
    m_active = false;
    Clear();
}

void TLocalTable::CreateDataSet()
{
    m_active = true;
    Clear();
}

TDataSetState TLocalTable::State() const
{
    // While closed this reports dsInactive whatever m_state holds.
    return m_active ? m_state : dsInactive;
}

void TLocalTable::invalidateIndexes()
{
    m_indexes.clear();
    m_indexColumns.clear();
}

bool TLocalTable::accepts(int rawRow) const
{
    // A row passes when filtering is off, when no filter is set, or when the filter accepts a
    // record over its raw values.
    return !m_filtered || !m_filter || m_filter(TLocalRecord(*this, m_rows.at(rawRow)));
}

// The view keeps raw order. Example: with four rows and a filter accepting rows 1 and 3, the view
// is [1,3], so view position 1 means raw row 3.
void TLocalTable::rebuildView()
{
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (int r = 0; r < m_rows.size(); ++r)
        if (accepts(r))
            m_view << r;
}

void TLocalTable::notifyReset()
{
    // While m_disabled is above zero nothing is sent; EnableControls makes up for it with one
    // reset.
    if (m_disabled > 0)
        return;
    for (TLocalTableObserver* o : m_observers.list)
        o->TableReset();
}

void TLocalTable::notifyRow(int row)
{
    if (m_disabled > 0)
        return;
    for (TLocalTableObserver* o : m_observers.list)
        o->RowChanged(row);
}

void TLocalTable::DisableControls()
{
    ++m_disabled;
}

void TLocalTable::EnableControls()
{
    // Calls nest: two DisableControls need two EnableControls, the last of which sends a single
    // reset. An extra call at zero does nothing.
    if (m_disabled > 0 && --m_disabled == 0)
        notifyReset();
}

void TLocalTable::AddObserver(TLocalTableObserver* observer)
{
    // A second add of the same observer is ignored, so it is never notified twice.
    if (!m_observers.list.contains(observer))
        m_observers.list << observer;
}

void TLocalTable::RemoveObserver(TLocalTableObserver* observer)
{
    m_observers.list.removeAll(observer);
}

// Bypasses the edit buffer and the events. Values are padded with nulls or cut to the column
// count.
void TLocalTable::AppendRow(QList<QVariant> values)
{
    values.resize(m_columns.size());
    m_rows.push_back(std::move(values));
    const int row = int(m_rows.size()) - 1;
    for (auto it = m_indexes.begin(); it != m_indexes.end(); ++it) {
        const QString key = keyOf(m_indexColumns.value(it.key()), row);
        // An existing index keeps the first raw row for a key, as when it is built in Find.
        if (!it->contains(key))
            it->insert(key, row);
    }
    // A visible row becomes current; a row the filter refuses leaves the cursor where it was.
    if (accepts(row)) {
        m_view << row;
        m_cur = int(m_view.size()) - 1;
        m_eof = m_bof = false;
    }
    notifyReset();
}

QVariant TLocalTable::Value(int row, int column) const
{
    // row is a position in the view, not a raw index.
    return m_rows.at(m_view.at(row)).at(column);
}

QVariant TLocalTable::Value(int row, const QString& column) const
{
    return Value(row, checkedColumn(column));
}

void TLocalTable::SetValue(int row, int column, const QVariant& value)
{
    // Writes the row directly, bypassing the edit buffer and the BeforePost and OnCalcFields
    // events.
    m_rows[m_view.at(row)][column] = value;
    // a changed key value can move any row in any index: rebuild at the next lookup
    invalidateIndexes();
    notifyRow(row);
}

// ---------------------------------------------------------------------------------------------
// Cursor

void TLocalTable::First()
{
    // An empty view gives cursor -1 with Eof and Bof both set; otherwise the cursor is on the
    // first row with both clear.
    m_cur = m_view.isEmpty() ? -1 : 0;
    m_eof = m_bof = m_view.isEmpty();
}

void TLocalTable::Last()
{
    m_cur = int(m_view.size()) - 1;
    m_eof = m_bof = m_view.isEmpty();
}

// At the last row only Eof is set and the cursor stays. Example: two rows at position 0, Next
// gives 1, and a second Next keeps 1 with Eof true.
void TLocalTable::Next()
{
    if (m_view.isEmpty())
        return;
    if (m_cur + 1 < m_view.size()) {
        ++m_cur;
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void TLocalTable::Prior()
{
    if (m_view.isEmpty())
        return;
    if (m_cur > 0) {
        --m_cur;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

// Steps one row at a time, so a large delta stops at either end with Eof or Bof set.
void TLocalTable::MoveBy(int delta)
{
    for (; delta > 0; --delta)
        Next();
    for (; delta < 0; ++delta)
        Prior();
}

bool TLocalTable::Eof() const
{
    return m_eof;
}

bool TLocalTable::Bof() const
{
    return m_bof;
}

int TLocalTable::RecNo() const
{
    // One-based, so 0 means there is no current row.
    return m_cur + 1;
}

void TLocalTable::SetRecNo(int recNo)
{
    if (m_view.isEmpty())
        return;
    // Clamped to the view. Example: SetRecNo(10) on three rows gives m_cur 2, and SetRecNo(0)
    // gives the first row.
    m_cur = qBound(0, recNo - 1, int(m_view.size()) - 1);
    m_eof = m_bof = false;
}

QVariant TLocalTable::FieldByName(const QString& column) const
{
    // During an edit or insert the pending buffer is read, so values set but not yet posted are
    // seen.
    if (m_state == dsEdit || m_state == dsInsert)
        return m_buffer.at(checkedColumn(column));
    if (m_cur < 0)
        throw std::out_of_range("no current row");
    return Value(m_cur, column);
}

// ---------------------------------------------------------------------------------------------
// Editing

void TLocalTable::requireEditing(const char* operation) const
{
    // Throws logic_error naming the operation when the table is closed or no edit is open.
    if (!m_active)
        throw std::logic_error(std::string(operation) + ": the table is closed");
    if (m_state != dsEdit && m_state != dsInsert)
        throw std::logic_error(std::string(operation) + ": the table is not in edit or insert state");
}

void TLocalTable::Edit()
{
    if (!m_active)
        throw std::logic_error("Edit: the table is closed");
    // An open edit or insert is left as it stands.
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (m_cur < 0) {
        // With no current row, Edit starts an insert instead.
        Append();
        return;
    }
    // BeforeEdit runs before the buffer is filled; if it throws, the table stays in browse state.
    if (m_events.BeforeEdit)
        m_events.BeforeEdit(*this);
    m_buffer = m_rows.at(m_view.at(m_cur));
    m_state = dsEdit;
}

void TLocalTable::Append()
{
    if (!m_active)
        throw std::logic_error("Append: the table is closed");
    // A pending edit is posted first, so starting a new row never loses one.
    if (m_state == dsEdit || m_state == dsInsert)
        Post();
    // A buffer of nulls, one per column, that OnNewRecord may fill with defaults through
    // SetFieldValue.
    m_buffer = QList<QVariant>(m_columns.size());
    m_state = dsInsert;
    if (m_events.OnNewRecord)
        m_events.OnNewRecord(*this);
}

void TLocalTable::SetFieldValue(const QString& column, const QVariant& value)
{
    requireEditing("SetFieldValue");
    // Only the buffer changes; the row itself waits for Post.
    m_buffer[checkedColumn(column)] = value;
}

void TLocalTable::Post()
{
    // Outside edit or insert, Post does nothing. BeforePost runs before any row changes.
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    if (m_events.BeforePost)
        m_events.BeforePost(*this);
    int raw;
    // An insert goes to the end of the raw rows and into every cached index. An edit overwrites
    // the row and drops the indexes, because its keys may have changed.
    if (m_state == dsInsert) {
        m_rows.push_back(m_buffer);
        raw = int(m_rows.size()) - 1;
        for (auto it = m_indexes.begin(); it != m_indexes.end(); ++it) {
            const QString key = keyOf(m_indexColumns.value(it.key()), raw);
            if (!it->contains(key))
                it->insert(key, raw);
        }
        if (accepts(raw)) {
            m_view << raw;
            m_cur = int(m_view.size()) - 1;
        }
    } else {
        raw = m_view.at(m_cur);
        m_rows[raw] = m_buffer;
        invalidateIndexes();
    }
    m_state = dsBrowse;
    m_buffer.clear();
    // Checked again after the write, because an edit can make a row fail the filter it passed
    // before.
    const bool visible = accepts(raw);
    if (!visible) {
        // refused by the filter: gone from the view, the cursor keeps its place
        const qsizetype at = m_view.indexOf(raw);
        if (at >= 0)
            m_view.removeAt(at);
        // Example: view [0,2,5] with the cursor at 2 on raw row 5; if the edited row is refused,
        // the view becomes [0,2] and the cursor min(2,1)=1.
        m_cur = m_view.isEmpty() ? -1 : qMin(m_cur, int(m_view.size()) - 1);
    } else if (m_events.OnCalcFields) {
        // OnCalcFields sees the posted row as the current one.
        m_cur = int(m_view.indexOf(raw));
        m_events.OnCalcFields(*this);
    }
    m_eof = m_bof = m_view.isEmpty();
    notifyReset();
}

void TLocalTable::Cancel()
{
    // Drops the buffer; an inserted row that was never posted leaves no trace.
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    m_state = dsBrowse;
    m_buffer.clear();
}

// During an insert only the new row is cancelled. During an edit the edit is discarded and the
// current row is deleted.
void TLocalTable::Delete()
{
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (m_cur < 0)
        return;
    const int raw = m_view.at(m_cur);
    m_rows.removeAt(raw);
    m_view.removeAt(m_cur);
    // Raw indexes above the removed row shift down by one. Example: view [1,3,4] with raw row 3
    // deleted becomes [1,3], and position 1 is now on what was row 4.
    for (int& r : m_view)
        if (r > raw)
            --r;
    invalidateIndexes();
    // Deleting the last visible row moves the cursor back one row.
    if (m_cur >= m_view.size())
        m_cur = int(m_view.size()) - 1;
    m_eof = m_bof = m_view.isEmpty();
    notifyReset();
}

void TLocalTable::SetFilter(TFilterRecord filter)
{
    // With filtering off, the filter is only stored and takes effect on SetFiltered(true).
    m_filter = std::move(filter);
    if (m_filtered) {
        rebuildView();
        First();
        notifyReset();
    }
}

void TLocalTable::SetFiltered(bool filtered)
{
    // Setting the same value again does nothing; otherwise the view is rebuilt and the cursor goes
    // to the first row.
    if (m_filtered == filtered)
        return;
    m_filtered = filtered;
    rebuildView();
    First();
    notifyReset();
}

// ---------------------------------------------------------------------------------------------
// Lookups

QString TLocalTable::keyOf(const QList<int>& cols, int rawRow) const
{
    // Example: values 12 and null in the chosen columns give "12", a separator, the null mark and
    // a separator.
    QString key;
    for (int c : cols) {
        const QVariant& v = m_rows.at(rawRow).at(c);
        key += (v.isNull() ? kNullKey : ValueText(v)) + kKeySeparator;
    }
    return key;
}

// Filtered, this returns a view position found by a linear scan. Otherwise it returns the raw row
// from a cached hash; with every row passing accepts the view lists raw rows in order, so that
// index is also the view position Locate needs.
int TLocalTable::Find(const QStringList& columns, const QVariantList& values) const
{
    if (columns.size() != values.size())
        throw std::invalid_argument("Find: columns and values differ in number");
    QList<int> cols;
    QString signature;
    for (const QString& name : columns) {
        const int c = checkedColumn(name);
        cols << c;
        // The column indexes in the order given, e.g. "2,0,". ("A","B") and ("B","A") therefore
        // get separate indexes.
        signature += QString::number(c) + QLatin1Char(',');
    }
    QString key;
    // The searched values go through ValueText like the row values, so a decimal 12.50 finds 12.5
    // and a padded CHAR value finds the trimmed one.
    for (const QVariant& v : values)
        key += (v.isNull() ? kNullKey : ValueText(v)) + kKeySeparator;
    if (m_filtered && m_filter) {
        // the index knows the first row of a key, which the filter may hide
        for (int i = 0; i < m_view.size(); ++i)
            if (keyOf(cols, m_view.at(i)) == key)
                return i;
        return -1;
    }
    auto it = m_indexes.find(signature);
    // Built on the first lookup for this column set and cached until SetValue, an edit or a delete
    // drops it. Each key keeps its first raw row.
    if (it == m_indexes.end()) {
        QHash<QString, int> index;
        index.reserve(m_rows.size());
        for (int r = 0; r < m_rows.size(); ++r) {
            const QString k = keyOf(cols, r);
            if (!index.contains(k))
                index.insert(k, r);
        }
        it = m_indexes.insert(signature, std::move(index));
        m_indexColumns.insert(signature, cols);
    }
    return it->value(key, -1);
}

bool TLocalTable::Locate(const QStringList& columns, const QVariantList& values)
{
    const int row = Find(columns, values);
    // On failure the cursor stays where it was.
    if (row < 0)
        return false;
    m_cur = row;
    m_eof = m_bof = false;
    return true;
}

QString TLocalTable::FieldName(int index) const
{
    return m_columns.at(index).Name;
}

bool TLocalTable::IsDataField(int index) const
{
    return m_columns.at(index).DataField;
}

QVariant TLocalTable::FieldValue(int index) const
{
    // Like FieldByName, but with no current row it gives a null rather than throwing.
    if (m_state == dsEdit || m_state == dsInsert)
        return m_buffer.at(index);
    if (m_cur < 0)
        return QVariant();
    return m_rows.at(m_view.at(m_cur)).at(index);
}

// ---------------------------------------------------------------------------------------------
// The data packet

namespace {

using Kind = db::FieldInfo::Kind;

// A date as eight digits: year, month, day.
const QString kDateFormat = QStringLiteral("yyyyMMdd");
// Milliseconds follow the seconds with no separator, the form parseTime reads back.
const QString kTimeFormat = QStringLiteral("HH:mm:sszzz");
const QString kDateTimeFormat = QStringLiteral("yyyyMMddTHH:mm:sszzz");

QString packetTypeOf(const TLocalColumn& c)
{
    // A type read from a loaded packet wins, so a file is saved back with its own types; otherwise
    // the column's kind decides, and any kind not listed becomes a string.
    if (!c.PacketType.isEmpty())
        return c.PacketType;
    switch (c.Kind) {
    case Kind::Integer:
        return QStringLiteral("i4");
    case Kind::Numeric:
        return QStringLiteral("fixed");
    case Kind::Double:
        return QStringLiteral("r8");
    case Kind::Date:
        return QStringLiteral("date");
    case Kind::Time:
        return QStringLiteral("time");
    case Kind::Timestamp:
        return QStringLiteral("dateTime");
    case Kind::Boolean:
        return QStringLiteral("boolean");
    case Kind::TextBlob:
    case Kind::BinaryBlob:
    case Kind::Bytes:
        return QStringLiteral("bin.hex");
    default:
        return QStringLiteral("string");
    }
}

Kind kindOfPacketType(const QString& type, const QString& subType)
{
    // Compared case-insensitively. bin.hex is a text blob only when SUBTYPE says Text, and a
    // binary blob otherwise.
    const QString t = type.toLower();
    if (t == QLatin1String("i1") || t == QLatin1String("i2") || t == QLatin1String("i4") || t == QLatin1String("i8") ||
        t == QLatin1String("ui1") || t == QLatin1String("ui2") || t == QLatin1String("ui4") ||
        t == QLatin1String("ui8"))
        return Kind::Integer;
    if (t == QLatin1String("r8") || t == QLatin1String("r4"))
        return Kind::Double;
    if (t == QLatin1String("fixed") || t == QLatin1String("fixedfmt"))
        return Kind::Numeric;
    if (t == QLatin1String("date"))
        return Kind::Date;
    if (t == QLatin1String("time"))
        return Kind::Time;
    if (t == QLatin1String("datetime") || t == QLatin1String("sqldatetime"))
        return Kind::Timestamp;
    if (t == QLatin1String("boolean"))
        return Kind::Boolean;
    if (t == QLatin1String("bin.hex"))
        return subType.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0 ? Kind::TextBlob : Kind::BinaryBlob;
    return Kind::Text; // strings and anything unknown, kept as written
}

// Encodes by the column's kind, not the value's type. A numeric db::Decimal keeps its exact text,
// and a text blob is stored as base64 of its UTF-8 bytes.
QString encodeValue(const TLocalColumn& c, const QVariant& v)
{
    const int type = v.typeId();
    switch (c.Kind) {
    case Kind::Integer:
        return QString::number(v.toLongLong());
    case Kind::Numeric:
        if (type == qMetaTypeId<db::Decimal>())
            return v.value<db::Decimal>().toString();
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Kind::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Kind::Date:
        return v.toDate().toString(kDateFormat);
    case Kind::Time:
        if (type == qMetaTypeId<db::Time>())
            return v.value<db::Time>().toTime().toString(kTimeFormat);
        return v.toTime().toString(kTimeFormat);
    case Kind::Timestamp:
        if (type == qMetaTypeId<db::Timestamp>())
            return v.value<db::Timestamp>().toDateTime().toString(kDateTimeFormat);
        return v.toDateTime().toString(kDateTimeFormat);
    case Kind::Boolean:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::TextBlob:
        return QString::fromLatin1(v.toString().toUtf8().toBase64());
    case Kind::BinaryBlob:
    case Kind::Bytes:
        return QString::fromLatin1(v.toByteArray().toBase64());
    default:
        return v.toString();
    }
}

// fractions of a second after the seconds, as many digits as written
QTime parseTime(const QString& text, bool* ok)
{
    *ok = false;
    // Hours, minutes and seconds must sit at fixed places, HH:mm:ss.
    if (text.size() < 8 || text[2] != QLatin1Char(':') || text[5] != QLatin1Char(':'))
        return QTime();
    bool a = false, b = false, c = false;
    const int h = text.mid(0, 2).toInt(&a);
    const int m = text.mid(3, 2).toInt(&b);
    const int s = text.mid(6, 2).toInt(&c);
    int ms = 0;
    const QString frac = text.mid(8);
    if (!frac.isEmpty()) {
        bool d = false;
        // Padded and cut to three digits: "5" gives 500 ms, "25" gives 250 and "123456" gives 123.
        ms = (frac + QStringLiteral("00")).left(3).toInt(&d);
        if (!d)
            return QTime();
    }
    const QTime t(h, m, s, ms);
    *ok = a && b && c && t.isValid();
    return t;
}

// ok reports whether the text fitted the column's kind; LoadFromXml rejects the packet when it did
// not.
QVariant decodeValue(const TLocalColumn& c, const QString& text, bool* ok)
{
    *ok = true;
    switch (c.Kind) {
    case Kind::Integer: {
        const qlonglong n = text.toLongLong(ok);
        const QString t = c.PacketType.toLower();
        // i8, ui8 and ui4 stay 64-bit; other integer types become int.
        if (t == QLatin1String("i8") || t == QLatin1String("ui8") || t == QLatin1String("ui4"))
            return QVariant(n);
        return QVariant(int(n));
    }
    case Kind::Numeric: {
        const auto d = db::Decimal::fromString(text);
        *ok = d.has_value();
        return d ? QVariant::fromValue(*d) : QVariant();
    }
    case Kind::Double:
        return QVariant(text.toDouble(ok));
    case Kind::Date: {
        const QDate d = QDate::fromString(text, kDateFormat);
        *ok = d.isValid();
        return QVariant(d);
    }
    case Kind::Time: {
        const QTime t = parseTime(text, ok);
        return QVariant(t);
    }
    case Kind::Timestamp: {
        const QDate d = QDate::fromString(text.left(8), kDateFormat);
        QTime t(0, 0);
        bool tok = true;
        // Eight characters alone mean a date at midnight; anything longer needs a 'T' and then a
        // time.
        if (text.size() > 8) {
            tok = text[8] == QLatin1Char('T');
            if (tok)
                t = parseTime(text.mid(9), &tok);
        }
        *ok = d.isValid() && tok;
        return QVariant(QDateTime(d, t));
    }
    case Kind::Boolean: {
        const QString t = text.toLower();
        // true, false, 1 and 0 are accepted in any case; anything else fails.
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            return QVariant(true);
        if (t == QLatin1String("false") || t == QLatin1String("0"))
            return QVariant(false);
        *ok = false;
        return QVariant();
    }
    case Kind::TextBlob:
        // Base64 decoding reports no error here, so a blob never fails the row.
        return QVariant(QString::fromUtf8(QByteArray::fromBase64(text.toLatin1())));
    case Kind::BinaryBlob:
    case Kind::Bytes:
        return QVariant(QByteArray::fromBase64(text.toLatin1()));
    default:
        return QVariant(text);
    }
}

} // namespace

void TLocalTable::LoadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EDataPacketError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(fileName, f.errorString()));
    LoadFromXml(f.readAll(), fileName);
}

// Parses into locals and replaces the table only after the whole packet has been read, so a packet
// that throws leaves the table as it was.
void TLocalTable::LoadFromXml(const QByteArray& xml, const QString& source)
{
    const QString where = source.isEmpty() ? QStringLiteral("danych") : source;
    auto bad = [&](const QString& why) {
        return EDataPacketError(QStringLiteral("Plik %1 nie jest prawidłowym pakietem danych: %2").arg(where, why));
    };

    QXmlStreamReader r(xml);
    QList<TLocalColumn> columns;
    QList<QPair<QString, QString>> params;
    QList<QList<QVariant>> rows;
    bool sawPacket = false, sawFields = false;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = r.name();
        // The first start element must be DATAPACKET.
        if (!sawPacket) {
            if (name != QLatin1String("DATAPACKET"))
                throw bad(QStringLiteral("brak elementu DATAPACKET"));
            sawPacket = true;
        } else if (name == QLatin1String("FIELDS")) {
            sawFields = true;
        } else if (name == QLatin1String("FIELD")) {
            TLocalColumn c;
            QString subType;
            // Name, type and width go into their own fields. Every other attribute, SUBTYPE
            // included, is kept in order so that SaveToXml can write it back.
            for (const QXmlStreamAttribute& a : r.attributes()) {
                const QString an = a.name().toString();
                if (an == QLatin1String("attrname"))
                    c.Name = a.value().toString();
                else if (an == QLatin1String("fieldtype"))
                    c.PacketType = a.value().toString();
                else if (an == QLatin1String("WIDTH"))
                    c.Width = a.value().toInt();
                else
                    c.PacketAttributes << qMakePair(an, a.value().toString());
                if (an == QLatin1String("SUBTYPE"))
                    subType = a.value().toString();
            }
            if (c.Name.isEmpty())
                throw bad(QStringLiteral("pole bez nazwy"));
            c.Kind = kindOfPacketType(c.PacketType, subType);
            columns << c;
        } else if (name == QLatin1String("PARAMS")) {
            for (const QXmlStreamAttribute& a : r.attributes())
                if (a.name() != QLatin1String("CHANGE_LOG") && a.name() != QLatin1String("DATASET_DELTA"))
                    params << qMakePair(a.name().toString(), a.value().toString());
        } else if (name == QLatin1String("ROW")) {
            QList<QVariant> values(columns.size());
            // a change log's RowState mark is no value: the row counts as it stands
            for (int i = 0; i < columns.size(); ++i) {
                // A column with no attribute in the row stays null, and attributes naming no
                // column are ignored.
                if (!r.attributes().hasAttribute(columns[i].Name))
                    continue;
                const QString text = r.attributes().value(columns[i].Name).toString();
                bool ok = false;
                values[i] = decodeValue(columns[i], text, &ok);
                if (!ok)
                    throw bad(QStringLiteral("wartość \"%1\" pola %2 w wierszu %3")
                                  .arg(text, columns[i].Name)
                                  .arg(rows.size() + 1));
            }
            rows << values;
        }
    }
    if (r.hasError())
        throw bad(r.errorString());
    if (!sawPacket)
        throw bad(QStringLiteral("brak elementu DATAPACKET"));
    if (!sawFields)
        throw bad(QStringLiteral("brak opisu pól"));

    // Observers, filter and events are kept; rebuildView applies the filter to the new rows.
    m_columns = columns;
    m_packetParams = params;
    m_rows = rows;
    m_active = true;
    m_state = dsBrowse;
    m_buffer.clear();
    invalidateIndexes();
    rebuildView();
    First();
    notifyReset();
}

// Writes only data columns, and leaves out null values; on load an absent attribute becomes null
// again.
QByteArray TLocalTable::SaveToXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    for (const TLocalColumn& c : m_columns) {
        if (!c.DataField)
            continue;
        w.writeStartElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), c.Name);
        w.writeAttribute(QStringLiteral("fieldtype"), packetTypeOf(c));
        if (c.Width > 0)
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(c.Width));
        bool subType = false;
        for (const auto& a : c.PacketAttributes) {
            w.writeAttribute(a.first, a.second);
            subType = subType || a.first == QLatin1String("SUBTYPE");
        }
        // A blob column that brought no SUBTYPE of its own gets one from its kind, so a text blob
        // loads back as text.
        if (!subType && packetTypeOf(c) == QLatin1String("bin.hex"))
            w.writeAttribute(QStringLiteral("SUBTYPE"),
                             c.Kind == Kind::TextBlob ? QStringLiteral("Text") : QStringLiteral("Binary"));
        w.writeEndElement();
    }
    w.writeEndElement(); // FIELDS
    w.writeStartElement(QStringLiteral("PARAMS"));
    for (const auto& a : m_packetParams)
        w.writeAttribute(a.first, a.second);
    w.writeEndElement();
    w.writeEndElement(); // METADATA
    w.writeStartElement(QStringLiteral("ROWDATA"));
    // Every raw row is written, including rows the filter hides.
    for (const QList<QVariant>& row : m_rows) {
        w.writeStartElement(QStringLiteral("ROW"));
        for (int i = 0; i < m_columns.size(); ++i) {
            const TLocalColumn& c = m_columns[i];
            if (c.DataField && !row.at(i).isNull())
                w.writeAttribute(c.Name, encodeValue(c, row.at(i)));
        }
        w.writeEndElement();
    }
    w.writeEndElement(); // ROWDATA
    w.writeEndElement(); // DATAPACKET
    w.writeEndDocument();
    return out;
}

void TLocalTable::SaveToFile(const QString& fileName) const
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
    // leaves the old file in place.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EDataPacketError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(fileName, f.errorString()));
    f.write(SaveToXml());
    if (!f.commit())
        throw EDataPacketError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(fileName, f.errorString()));
}

// Canonical text for comparing values in lookup keys; a null gives an empty string.
QString ValueText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    // to the engine's 1/10,000 s, so that a value read and one built from a clock compare alike
    case QMetaType::QDateTime:
        return value.value<db::Timestamp>().toString();
    case QMetaType::QTime:
        return value.value<db::Time>().toString();
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits, so a double read back from the engine and one computed here
        // compare alike.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toHex());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        break;
    }
    // the layer's exact values through their converters
    QString t = value.toString();
    if (value.typeId() == qMetaTypeId<db::Decimal>() && t.contains(QLatin1Char('.'))) {
        // 12.50 and 12.5 are the same number whatever the column's scale
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
        return t;
    }
    // CHAR columns come padded; the engine ignores trailing blanks when it compares strings
    qsizetype end = t.size();
    while (end > 0 && t[end - 1] == QLatin1Char(' '))
        --end;
    t.truncate(end);
    return t;
}
