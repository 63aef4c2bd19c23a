// The data-aware grid: a table view over a data source. The current row follows the dataset's
// current record and moving in the grid moves the dataset (posting an edited row first, as the
// dataset does; a new row left untouched is dropped). Keys: Insert inserts a record, Down on the
// last row appends one, Ctrl+Delete deletes it after the question "Delete record?", Shift+Delete
// sets the cell to NULL, Escape cancels the edit.
#pragma once

#include <QTableView>

#include "widgets/data_source.h"

namespace widgets {

class TDBGridModel;
class TDBGridDelegate;

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDBGridModel* GridModel() const { return model_; }
    // The widest a column is made by fitting (about forty characters of the grid's font); the
    // user may still drag it wider.
    int MaxColumnWidth() const;
    // Each column as wide as its title and the values of the first screen of rows, within
    // MaxColumnWidth(). Runs by itself when a data set opens or the grid gets a new one.
    void FitColumns();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Shows the dataset's current record as the grid's current row.
    void followRecord(int row);
    // Writes the open editor's text into the record.
    void commitOpenEditor();
    // Closes the open editor without writing it (the record was posted or cancelled).
    void dropOpenEditor();
    // Whether Down adds a row: on the last row, or on an empty result, of a dataset that can change.
    static bool downAppends(db::TDataSet& ds);
    void onDataEvent(db::DataEvent event);
    // Moves the model's window on when the scroll bar reaches an end of it.
    void slideAtEdges(int value);
    void slideWindow();

    TDBGridModel* model_;
    TDBGridDelegate* delegate_;
    bool following_ = false;  // the grid moves because the dataset did
    bool sliding_ = false;
    int slidePending_ = 0;  // +1 forward, -1 back
    int rowsSeen_ = 0;
};

}  // namespace widgets
