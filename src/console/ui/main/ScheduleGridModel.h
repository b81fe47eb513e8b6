// The model of the main window's schedule grid.
#pragma once

#include "common/LocalTable.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The schedule grid's five columns over the data module's schedule list, with the list's
// display texts.
class TScheduleGridModel : public QAbstractTableModel, private TLocalTableObserver {
public:
    struct TColumn {
        QString Field; // empty: the narrow first column
        QString Title;
        int Width;
        Qt::Alignment Alignment;
    };
    static const QList<TColumn>& Columns();

    explicit TScheduleGridModel(QObject* parent) : QAbstractTableModel(parent) {}
    ~TScheduleGridModel() override { SetTable(nullptr); }

    TLocalTable* Table() const { return m_table; }
    void SetTable(TLocalTable* Table);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void TableReset() override;
    void RowChanged(int Row) override;

    TLocalTable* m_table = nullptr;
};
