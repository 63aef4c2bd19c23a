// The grid's model: a window onto a dataset by row position. It never reads the whole result:
// rows are counted as the dataset fetches them (canFetchMore/fetchMore as rows scroll into view)
// and each cell is read from the dataset's row cache when it is painted. The view keeps a few
// bytes for every row it is told of, so the model shows at most WindowRows() records at a time,
// starting at Offset(); the window moves to wherever the current record goes, and the grid
// slides it when it is scrolled past either end.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "widgets/data_source.h"

namespace widgets {

class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDBGridModel(QObject* parent = nullptr);

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    db::TDataSet* DataSet() const;
    // Open, with fields: what the grid can show.
    bool HasData() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Puts the dataset in edit state (after moving to the row) and sets the field; a value that
    // does not parse is reported and nothing changes.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Sets one cell to NULL, as setData does.
    void SetNull(const QModelIndex& index);
    const db::TFieldDef* FieldDef(int column) const;

    // How many rows one fetchMore reads ahead.
    static constexpr int kFetchRows = 256;
    static constexpr int kDefaultWindowRows = 50000;

    // The record shown in model row 0, and the most records shown at once.
    qint64 Offset() const { return offset_; }
    int WindowRows() const { return windowRows_; }
    void SetWindowRows(int rows);
    // Model row <-> dataset record (0-based); -1 when the record is outside the window.
    qint64 RecordOf(int row) const { return offset_ + row; }
    int RowOf(qint64 record) const;
    // Whether records lie before or past the window.
    bool HasRecordsBefore() const { return offset_ > 0; }
    bool HasRecordsAfter() const;
    // Moves the window to start at `offset` (clamped to what exists).
    void SlideTo(qint64 offset);

signals:
    // The dataset's current record moved (or the rows were reloaded).
    void currentRecordChanged(int row);

private:
    void onDataEvent(db::DataEvent event);
    void reset();
    // Brings the row count in line with what the dataset has fetched.
    void syncRowCount();
    void repaintRow(qint64 row);
    void writeCell(int row, int column, const db::Value& value);

    // Where the window starts when the current record must show.
    qint64 offsetFor(qint64 record) const;
    qint64 availableRows() const;  // records known from the offset on, at most one window

    QPointer<TDataSource> source_;
    qint64 offset_ = 0;
    int windowRows_ = kDefaultWindowRows;
    int shownRows_ = 0;
    int shownColumns_ = 0;
    qint64 markedRow_ = -1;  // the row whose header shows the record indicator
};

}  // namespace widgets
