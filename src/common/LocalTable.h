// The current row of a dataset as copy and statement builders read it, and a small in-memory
// table with a cursor and key lookups.
#pragma once

#include "db/Firebird.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The current row of a dataset, as the upsert reads it.
class TRowSource {
public:
    virtual ~TRowSource() = default;
    virtual int FieldCount() const = 0;
    // the column name as the database stores it (metadata), not quoted
    virtual QString FieldName(int index) const = 0;
    // false for a calculated or lookup column: never copied
    virtual bool IsDataField(int index) const;
    virtual QVariant FieldValue(int index) const = 0; // null QVariant for NULL
};

// The current row of an executed db::Query (after next()).
class TQueryRow : public TRowSource {
public:
    explicit TQueryRow(const db::Query& query) : m_q(query) {}
    int FieldCount() const override;
    QString FieldName(int index) const override;
    QVariant FieldValue(int index) const override;

private:
    const db::Query& m_q;
};

struct TLocalColumn {
    QString Name;
    db::FieldInfo::Kind Kind = db::FieldInfo::Kind::Other;
    bool DataField = true;
};

// A small in-memory table: rows of QVariant with a cursor, and key lookups through a hash index
// per column set (built at first use, kept up to date by AppendRow/SetValue). As a TRowSource it
// gives its current row.
class TLocalTable : public TRowSource {
public:
    TLocalTable() = default;
    explicit TLocalTable(QList<TLocalColumn> columns);

    // new column definitions; rows and indexes are dropped
    void SetColumns(QList<TLocalColumn> columns);
    // the output columns of an executed query
    void SetColumnsFrom(const db::Query& query);
    const QList<TLocalColumn>& Columns() const { return m_columns; }
    int ColumnIndex(const QString& name) const; // without regard to case; -1 when none
    void Clear();                               // rows only

    // missing trailing values are NULL; the cursor moves to the new row
    void AppendRow(QList<QVariant> values);
    int RecordCount() const { return int(m_rows.size()); }
    QVariant Value(int row, int column) const;
    QVariant Value(int row, const QString& column) const; // throws std::out_of_range for an unknown column
    void SetValue(int row, int column, const QVariant& value);

    // Cursor. RecNo is 1-based (0 when the table is empty). Next past the last row sets Eof,
    // Prior before the first sets Bof; MoveBy stops at the ends.
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int delta);
    bool Eof() const;
    bool Bof() const;
    int RecNo() const;
    void SetRecNo(int recNo);
    int CurrentRow() const { return m_cur; } // 0-based; -1 when none
    QVariant FieldByName(const QString& column) const; // of the current row

    // The first row whose columns hold these values; values are compared as text (ValueText,
    // trailing blanks ignored, as the engine compares strings), NULL only matches NULL.
    // Returns the 0-based row or -1.
    int Find(const QStringList& columns, const QVariantList& values) const;
    // Find, and on success move the cursor there.
    bool Locate(const QStringList& columns, const QVariantList& values);

    // TRowSource: the current row
    int FieldCount() const override { return int(m_columns.size()); }
    QString FieldName(int index) const override;
    bool IsDataField(int index) const override;
    QVariant FieldValue(int index) const override;

private:
    QString keyOf(const QList<int>& cols, int row) const;
    QList<TLocalColumn> m_columns;
    QList<QList<QVariant>> m_rows;
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;
    // column-set signature -> (key text -> first row)
    mutable QHash<QString, QHash<QString, int>> m_indexes;
    mutable QHash<QString, QList<int>> m_indexColumns;
};

// The text form of a value for comparisons and lookups: numbers without locale, dates as
// yyyy-MM-dd, date-times as yyyy-MM-dd HH:mm:ss.zzz, exact decimals as written.
QString ValueText(const QVariant& value);
