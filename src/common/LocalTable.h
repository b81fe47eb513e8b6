// The current row of a dataset as copy and statement builders read it, and a small in-memory
// table with a cursor, key lookups, editing, a filter and its file form (the XML data packet of
// boot.xml and message.log).
#pragma once

#include "common/SynError.h"
#include "db/Firebird.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>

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
    int Width = 0; // characters of a text column; 0 when it has none
    // The data packet's field type ("i2", "string", "dateTime", ...); empty: the one of Kind.
    QString PacketType = QString();
    // further attributes of the packet's FIELD element, written back as read
    QList<QPair<QString, QString>> PacketAttributes = {};
};

// A data packet that cannot be read (or written); apart, because a missing boot file is told
// from a broken one by it.
class EDataPacketError : public ESynError {
public:
    using ESynError::ESynError;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TLocalTable;

// One row as a filter sees it.
class TLocalRecord {
public:
    TLocalRecord(const TLocalTable& table, const QList<QVariant>& values) : m_table(table), m_values(values) {}
    QVariant Value(int column) const { return m_values.at(column); }
    QVariant Value(const QString& column) const; // throws std::out_of_range for an unknown column

private:
    const TLocalTable& m_table;
    const QList<QVariant>& m_values;
};

// The handlers of a table; a handler may throw to refuse (BeforePost, BeforeEdit).
struct TLocalTableEvents {
    std::function<void(TLocalTable&)> OnNewRecord; // after Append/Insert made the empty record
    std::function<void(TLocalTable&)> BeforeEdit;
    std::function<void(TLocalTable&)> BeforePost;
    std::function<void(TLocalTable&)> OnCalcFields; // after a post, on the posted row: fills the calculated columns
};

// Told of changes, for views of the table (TLocalTableModel).
class TLocalTableObserver {
public:
    virtual ~TLocalTableObserver() = default;
    virtual void TableReset() = 0;        // rows, columns, filter or state changed as a whole
    virtual void RowChanged(int row) = 0; // values of one row (a row of the view)
};

// A small in-memory table: rows of QVariant with a cursor, and key lookups through a hash index
// per column set (built at first use, kept up to date by AppendRow/SetValue). As a TRowSource it
// gives its current row.
//
// With a filter on, the table shows only the rows the filter accepts: row numbers, RecordCount,
// the cursor and the lookups all refer to those rows.
class TLocalTable : public TRowSource {
public:
    TLocalTable() = default;
    explicit TLocalTable(QList<TLocalColumn> columns);
    TLocalTable(const TLocalTable& other);
    TLocalTable& operator=(const TLocalTable& other);
    TLocalTable(TLocalTable&& other) noexcept;
    TLocalTable& operator=(TLocalTable&& other) noexcept;
    ~TLocalTable() override = default;

    // new column definitions; rows and indexes are dropped, the table is open
    void SetColumns(QList<TLocalColumn> columns);
    // the output columns of an executed query
    void SetColumnsFrom(const db::Query& query);
    const QList<TLocalColumn>& Columns() const { return m_columns; }
    int ColumnIndex(const QString& name) const; // without regard to case; -1 when none
    void Clear();                               // rows only
    void EmptyDataSet() { Clear(); }

    // Open (a new table with columns is open) and closed: closing drops the rows.
    bool Active() const { return m_active; }
    void Open();
    void Close();
    // opens the table empty with its columns
    void CreateDataSet();
    TDataSetState State() const;

    // missing trailing values are NULL; the cursor moves to the new row; no handler runs
    void AppendRow(QList<QVariant> values);
    int RecordCount() const { return int(m_view.size()); }
    QVariant Value(int row, int column) const;
    QVariant Value(int row, const QString& column) const; // throws std::out_of_range for an unknown column
    // a plain store, no handler runs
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
    // of the current row, or of the record being edited or inserted
    QVariant FieldByName(const QString& column) const;

    // Editing the current record. Edit and Append (Insert is the same: new rows go at the end)
    // make a record buffer, SetFieldValue changes it, Post stores it, Cancel drops it. Edit of an
    // empty table appends. Post and Cancel do nothing in browse state.
    void Edit();
    void Append();
    void Insert() { Append(); }
    void SetFieldValue(const QString& column, const QVariant& value); // throws std::logic_error in browse state
    void Post();
    void Cancel();
    // Deletes the current row (an inserted record is cancelled); the cursor stays at that place.
    void Delete();

    // The filter: while Filtered is set and a filter is given, only the rows it accepts are seen.
    // A posted row that the filter refuses leaves the view.
    using TFilterRecord = std::function<bool(const TLocalRecord&)>;
    void SetFilter(TFilterRecord filter);
    void SetFiltered(bool filtered);
    bool Filtered() const { return m_filtered; }

    TLocalTableEvents& Events() { return m_events; }

    // Views are not told of changes in between; the last EnableControls resets them.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disabled > 0; }
    void AddObserver(TLocalTableObserver* observer);
    void RemoveObserver(TLocalTableObserver* observer);

    // The first row whose columns hold these values; values are compared as text (ValueText,
    // trailing blanks ignored, as the engine compares strings), NULL only matches NULL.
    // Returns the 0-based row or -1.
    int Find(const QStringList& columns, const QVariantList& values) const;
    // Find, and on success move the cursor there.
    bool Locate(const QStringList& columns, const QVariantList& values);

    // The XML data packet (UTF-8): the columns from METADATA (fields of unknown types are kept
    // as text), every ROW a row, also rows a change log marks; the table ends open on its first
    // row. A file that is no data packet throws EDataPacketError and leaves the table as it was.
    void LoadFromFile(const QString& fileName);
    void LoadFromXml(const QByteArray& xml, const QString& source = QString());
    // Written without a change log, through a temporary file; failure throws EDataPacketError.
    void SaveToFile(const QString& fileName) const;
    QByteArray SaveToXml() const;

    // TRowSource: the current row
    int FieldCount() const override { return int(m_columns.size()); }
    QString FieldName(int index) const override;
    bool IsDataField(int index) const override;
    QVariant FieldValue(int index) const override;

private:
    // Observers belong to one table object: a copy starts without any.
    struct TObservers {
        QList<TLocalTableObserver*> list;
        TObservers() = default;
        TObservers(const TObservers&) {}
        TObservers& operator=(const TObservers&) { return *this; }
    };

    QString keyOf(const QList<int>& cols, int rawRow) const;
    bool accepts(int rawRow) const;
    void rebuildView();
    void invalidateIndexes();
    void notifyReset();
    void notifyRow(int row);
    void requireEditing(const char* operation) const;
    int checkedColumn(const QString& name) const;

    QList<TLocalColumn> m_columns;
    QList<QList<QVariant>> m_rows;
    QList<int> m_view; // the rows seen (all, or those the filter accepts), as raw row numbers
    int m_cur = -1;    // position in m_view
    bool m_eof = true;
    bool m_bof = true;
    bool m_active = true;
    TDataSetState m_state = dsBrowse;
    QList<QVariant> m_buffer;
    TFilterRecord m_filter;
    bool m_filtered = false;
    TLocalTableEvents m_events;
    // attributes of the packet's PARAMS element but its change log, written back as read
    QList<QPair<QString, QString>> m_packetParams;
    int m_disabled = 0;
    TObservers m_observers;
    // column-set signature -> (key text -> first raw row)
    mutable QHash<QString, QHash<QString, int>> m_indexes;
    mutable QHash<QString, QList<int>> m_indexColumns;
};

// The text form of a value for comparisons and lookups: numbers without locale, dates as
// yyyy-MM-dd, date-times as yyyy-MM-dd HH:mm:ss.zzz, exact decimals as written.
QString ValueText(const QVariant& value);
