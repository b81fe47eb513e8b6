/*
 * A read-only table model over a TLocalTable. The columns come from a fixed static list, the rows
 * are the table's records while it is active, and each cell is the scheduler's display text for
 * the column's field at the current time. The model registers as the table's observer, so the
 * table's reset and row-change notices become model resets and dataChanged signals.
 */
#include "console/ui/main/ScheduleGridModel.h"

#include "common/Clock.h"
#include "console/core/schedule/Scheduler.h"

const QList<TScheduleGridModel::TColumn>& TScheduleGridModel::Columns()
{
    // Column 0 has no field and is 1 pixel wide, so its cells are empty; the KLUCZ column is also
    // only 1 pixel wide.
    static const QList<TColumn> columns = {
        {QString(), QString(), 1, Qt::AlignLeft},
        {QStringLiteral("HARMONOGRAM"), QStringLiteral("HARMONOGRAM"), 300, Qt::AlignLeft},
        {QStringLiteral("NASTEPNE_URUCHOMIENIE"), QStringLiteral("DATA ROZPOCZĘCIA ZADANIA"), 180, Qt::AlignHCenter},
        {QStringLiteral("TWORCA"), QStringLiteral("ZADANIE UTWORZONE"), 140, Qt::AlignLeft},
        {QStringLiteral("KLUCZ"), QStringLiteral("Klucz"), 1, Qt::AlignLeft},
    };
    return columns;
}

void TScheduleGridModel::SetTable(TLocalTable* Table)
{
    // Setting the same table again does nothing: no reset and no second observer registration.
    if (Table == m_table)
        return;
    beginResetModel();
    if (m_table)
        m_table->RemoveObserver(this);
    m_table = Table;
    if (m_table)
        m_table->AddObserver(this);
    endResetModel();
}

int TScheduleGridModel::rowCount(const QModelIndex& parent) const
{
    // A null or inactive table gives zero rows.
    return parent.isValid() || !m_table || !m_table->Active() ? 0 : m_table->RecordCount();
}

int TScheduleGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(Columns().size());
}

QVariant TScheduleGridModel::data(const QModelIndex& index, int role) const
{
    // Checked against rowCount(), so an index past the table's records, or any index once the
    // table goes inactive, yields nothing.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const TColumn& column = Columns().at(index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.Alignment | Qt::AlignVCenter);
    if (role != Qt::DisplayRole || column.Field.isEmpty())
        return QVariant();
    // Now() is read on every call, so the same cell can show a different text at a later repaint.
    return SchedulerDisplayText(*m_table, index.row(), column.Field, Now());
}

QVariant TScheduleGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return Columns().at(section).Title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    return QVariant();
}

void TScheduleGridModel::TableReset()
{
    beginResetModel();
    endResetModel();
}

void TScheduleGridModel::RowChanged(int Row)
{
    // Every column of the row is reported as changed.
    emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
}
