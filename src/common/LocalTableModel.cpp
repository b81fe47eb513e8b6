/*
 * Adapts a TLocalTable to Qt's item model: counts, values and headers come straight from the rows
 * the table shows, and an edit goes through the table's cursor, Edit, SetFieldValue and Post. For
 * its whole lifetime the model is registered as an observer of the table, so the table's reset and
 * row notices turn into model resets and dataChanged signals. The destructor unregisters the
 * model, so the table must still exist when the model is destroyed.
 */
#include "common/LocalTableModel.h"

TLocalTableModel::TLocalTableModel(TLocalTable& table, QObject* parent) : QAbstractTableModel(parent), m_table(table)
{
    m_table.AddObserver(this);
}

TLocalTableModel::~TLocalTableModel()
{
    m_table.RemoveObserver(this);
}

int TLocalTableModel::rowCount(const QModelIndex& parent) const
{
    // A closed table shows no rows. Row numbers are those of the table's view, so with a filter on
    // only the accepted rows appear.
    return parent.isValid() || !m_table.Active() ? 0 : m_table.RecordCount();
}

int TLocalTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_table.Columns().size());
}

QVariant TLocalTableModel::data(const QModelIndex& index, int role) const
{
    // rowCount() is the table's RecordCount, so an index beyond the filtered view gives an empty
    // QVariant before Value is reached.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const QVariant v = m_table.Value(index.row(), index.column());
    // Decimal, timestamp and time values are displayed in their ValueText form, for instance a
    // date-time as yyyy-MM-dd HH:mm:ss.zzz. EditRole still gets the raw value.
    if (role == Qt::DisplayRole &&
        (v.typeId() == qMetaTypeId<db::Decimal>() || v.typeId() == qMetaTypeId<db::Timestamp>() ||
         v.typeId() == qMetaTypeId<db::Time>()))
        return ValueText(v);
    return v;
}

QVariant TLocalTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section < columnCount() ? m_table.Columns().at(section).Name : QVariant();
    // Vertical headers number the rows from 1, as RecNo does.
    return section + 1;
}

Qt::ItemFlags TLocalTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Calculated and lookup columns (DataField false) stay read-only.
    if (m_table.Columns().at(index.column()).DataField)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TLocalTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Edit and Post act on the current record, so the cursor is moved to the row first. RecNo is
    // 1-based.
    m_table.SetRecNo(index.row() + 1);
    try {
        m_table.Edit();
        m_table.SetFieldValue(m_table.Columns().at(index.column()).Name, value);
        m_table.Post();
    } catch (const std::exception&) {
        // Cancel drops the record buffer, so a refused value does not leave the table in edit
        // state.
        m_table.Cancel();
        return false;
    }
    return true;
}

void TLocalTableModel::TableReset()
{
    // The table reports only that something changed as a whole, so the view is reset with nothing
    // between the two calls.
    beginResetModel();
    endResetModel();
}

void TLocalTableModel::RowChanged(int row)
{
    // The notice names one row, so every column of that row is repainted.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}
