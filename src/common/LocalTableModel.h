// An item model over a TLocalTable, for the console's table views: a row per row the table
// shows, a column per column, edits through the table's Edit and Post.
#pragma once

#include "common/LocalTable.h"

#include <QAbstractTableModel>

class TLocalTableModel : public QAbstractTableModel, private TLocalTableObserver {
public:
    explicit TLocalTableModel(TLocalTable& table, QObject* parent = nullptr);
    ~TLocalTableModel() override;

    TLocalTable& Table() { return m_table; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the table's cursor to the row, edits, sets and posts; a refused post is cancelled
    // and gives false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void TableReset() override;
    void RowChanged(int row) override;

    TLocalTable& m_table;
};
