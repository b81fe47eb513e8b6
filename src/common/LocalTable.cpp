#include "common/LocalTable.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <stdexcept>

namespace {

const QString kNullKey = QStringLiteral("\x1e");
const QChar kKeySeparator = QChar(0x1f);

QString columnLabel(const db::FieldInfo& f)
{
    return f.alias.isEmpty() ? f.name : f.alias;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Row sources

bool TRowSource::IsDataField(int) const
{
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

// ---------------------------------------------------------------------------------------------
// TLocalTable

TLocalTable::TLocalTable(QList<TLocalColumn> columns)
{
    SetColumns(std::move(columns));
}

void TLocalTable::SetColumns(QList<TLocalColumn> columns)
{
    m_columns = std::move(columns);
    Clear();
}

void TLocalTable::SetColumnsFrom(const db::Query& query)
{
    QList<TLocalColumn> cols;
    for (int i = 0; i < query.fieldCount(); ++i)
        cols << TLocalColumn{columnLabel(query.field(i)), query.field(i).kind, true};
    SetColumns(std::move(cols));
}

int TLocalTable::ColumnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TLocalTable::Clear()
{
    m_rows.clear();
    m_indexes.clear();
    m_indexColumns.clear();
    m_cur = -1;
    m_eof = m_bof = true;
}

void TLocalTable::AppendRow(QList<QVariant> values)
{
    values.resize(m_columns.size());
    m_rows.push_back(std::move(values));
    const int row = int(m_rows.size()) - 1;
    for (auto it = m_indexes.begin(); it != m_indexes.end(); ++it) {
        const QString key = keyOf(m_indexColumns.value(it.key()), row);
        if (!it->contains(key))
            it->insert(key, row);
    }
    m_cur = row;
    m_eof = m_bof = false;
}

QVariant TLocalTable::Value(int row, int column) const
{
    return m_rows.at(row).at(column);
}

QVariant TLocalTable::Value(int row, const QString& column) const
{
    const int c = ColumnIndex(column);
    if (c < 0)
        throw std::out_of_range(QStringLiteral("Nie znaleziono pola %1").arg(column).toStdString());
    return Value(row, c);
}

void TLocalTable::SetValue(int row, int column, const QVariant& value)
{
    m_rows[row][column] = value;
    // a changed key value can move any row in any index: rebuild at the next lookup
    m_indexes.clear();
    m_indexColumns.clear();
}

void TLocalTable::First()
{
    m_cur = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_bof = m_rows.isEmpty();
}

void TLocalTable::Last()
{
    m_cur = int(m_rows.size()) - 1;
    m_eof = m_bof = m_rows.isEmpty();
}

void TLocalTable::Next()
{
    if (m_rows.isEmpty())
        return;
    if (m_cur + 1 < m_rows.size()) {
        ++m_cur;
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void TLocalTable::Prior()
{
    if (m_rows.isEmpty())
        return;
    if (m_cur > 0) {
        --m_cur;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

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
    return m_cur + 1;
}

void TLocalTable::SetRecNo(int recNo)
{
    if (m_rows.isEmpty())
        return;
    m_cur = qBound(0, recNo - 1, int(m_rows.size()) - 1);
    m_eof = m_bof = false;
}

QVariant TLocalTable::FieldByName(const QString& column) const
{
    if (m_cur < 0)
        throw std::out_of_range("no current row");
    return Value(m_cur, column);
}

QString TLocalTable::keyOf(const QList<int>& cols, int row) const
{
    QString key;
    for (int c : cols) {
        const QVariant& v = m_rows.at(row).at(c);
        key += (v.isNull() ? kNullKey : ValueText(v)) + kKeySeparator;
    }
    return key;
}

int TLocalTable::Find(const QStringList& columns, const QVariantList& values) const
{
    if (columns.size() != values.size())
        throw std::invalid_argument("Find: columns and values differ in number");
    QList<int> cols;
    QString signature;
    for (const QString& name : columns) {
        const int c = ColumnIndex(name);
        if (c < 0)
            throw std::out_of_range(QStringLiteral("Nie znaleziono pola %1").arg(name).toStdString());
        cols << c;
        signature += QString::number(c) + QLatin1Char(',');
    }
    auto it = m_indexes.find(signature);
    if (it == m_indexes.end()) {
        QHash<QString, int> index;
        index.reserve(m_rows.size());
        for (int r = 0; r < m_rows.size(); ++r) {
            const QString key = keyOf(cols, r);
            if (!index.contains(key))
                index.insert(key, r);
        }
        it = m_indexes.insert(signature, std::move(index));
        m_indexColumns.insert(signature, cols);
    }
    QString key;
    for (const QVariant& v : values)
        key += (v.isNull() ? kNullKey : ValueText(v)) + kKeySeparator;
    return it->value(key, -1);
}

bool TLocalTable::Locate(const QStringList& columns, const QVariantList& values)
{
    const int row = Find(columns, values);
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
    if (m_cur < 0)
        return QVariant();
    return m_rows.at(m_cur).at(index);
}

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
