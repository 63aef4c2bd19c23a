/*
 * Keeps the view's current cell and the dataset's current record in step, while the model holds
 * only a window of the records. A cell change moves the dataset in currentChanged, and a move of
 * the dataset comes back through followRecord; following_ marks the grid's own cell changes so
 * that they are not sent on as moves. Reaching either end of the scroll bar queues a slide of the
 * window, with slidePending_ carrying its direction. Rows count within the window and records
 * within the dataset, so RowOf and RecordOf translate between them.
 */
#include "widgets/db_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include "widgets/db_grid_delegate.h"
#include "widgets/db_grid_model.h"

namespace widgets {

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), model_(new TDBGridModel(this)), delegate_(new TDBGridDelegate(this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Every row is as high as the font: the view never measures rows it has not read.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("MM")));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    connect(model_, &TDBGridModel::currentRecordChanged, this, &TDBGrid::followRecord);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TDBGrid::slideAtEdges);
}

void TDBGrid::slideAtEdges(int value) {
    QScrollBar* bar = verticalScrollBar();
    // A window that has just grown by a fetch is not full yet at this end.
    const bool grew = model_->rowCount() != rowsSeen_;
    // Updated before any return, so growth holds back a slide only once: the next scroll to the
    // bottom finds the count unchanged.
    rowsSeen_ = model_->rowCount();
    // A slide scrolls the view itself and must not start another, and one queued slide is enough.
    // With maximum 0 all rows fit, and the bar would seem to stand at both ends.
    if (sliding_ || slidePending_ != 0 || bar->maximum() == 0) return;
    if (value == bar->maximum() && !grew && model_->rowCount() >= model_->WindowRows() && model_->HasRecordsAfter())
        slidePending_ = 1;
    else if (value == bar->minimum() && model_->HasRecordsBefore())
        slidePending_ = -1;
    else
        return;
    // Not inside the view's own scrolling (a click that scrolls, a fetch): once it is done.
    QMetaObject::invokeMethod(this, &TDBGrid::slideWindow, Qt::QueuedConnection);
}

void TDBGrid::slideWindow() {
    const int direction = slidePending_;
    // Cleared before the early return: left set, it would keep slideAtEdges from ever queuing
    // another slide.
    slidePending_ = 0;
    // The call was queued, so the data may have gone since.
    if (!model_->HasData() || model_->rowCount() == 0) return;
    // The anchor is the record at the edge that was reached. Going down with 200 window rows and
    // record 499 in the last one, SlideTo is asked for 499 - 100 = 399, which leaves room for
    // further records below the anchor.
    const qint64 anchor = direction > 0 ? model_->RecordOf(model_->rowCount() - 1) : model_->Offset();
    const QAbstractItemView::ScrollHint hint =
        direction > 0 ? QAbstractItemView::PositionAtBottom : QAbstractItemView::PositionAtTop;
    // The records that were at the edge stay in sight; the window moves half its length.
    sliding_ = true;
    const QModelIndex current = currentIndex();
    // The slide gives records new rows, so the current cell is remembered by its record.
    const qint64 currentRecord = current.isValid() ? model_->RecordOf(current.row()) : -1;
    const int column = current.isValid() ? current.column() : 0;
    model_->SlideTo(anchor - model_->WindowRows() / 2);
    // Keeps the slide's own change in row count from passing for a fetch at the next scroll.
    rowsSeen_ = model_->rowCount();
    following_ = true;
    // A current record that has left the window gets no cell; the dataset is not moved to make up
    // for it.
    if (currentRecord >= 0 && model_->RowOf(currentRecord) >= 0)
        setCurrentIndex(model_->index(model_->RowOf(currentRecord), column));
    following_ = false;
    if (model_->RowOf(anchor) >= 0) scrollTo(model_->index(model_->RowOf(anchor), column), hint);
    // Reset only after scrollTo, whose scrolling calls slideAtEdges.
    sliding_ = false;
}

TDataSource* TDBGrid::DataSource() const { return model_->DataSource(); }

void TDBGrid::SetDataSource(TDataSource* source) {
    // Drops the old source's connections to this grid, so its events no longer arrive here, and
    // setting the same source twice does not run each slot twice.
    if (TDataSource* old = model_->DataSource()) disconnect(old, nullptr, this, nullptr);
    model_->SetDataSource(source);
    if (source) {
        connect(source, &TDataSource::updateRecordRequested, this, &TDBGrid::commitOpenEditor);
        connect(source, &TDataSource::dataEvent, this, &TDBGrid::onDataEvent);
        connect(source, &TDataSource::dataSetChanged, this, &TDBGrid::FitColumns);
    }
    FitColumns();
}

// Moves the current cell to the dataset's record without moving the dataset again. The column is
// kept, a row outside the window is ignored, and a cell already in that row causes no scrolling.
void TDBGrid::followRecord(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    if (currentIndex().row() == row && currentIndex().isValid()) return;
    following_ = true;
    setCurrentIndex(model_->index(row, column));
    following_ = false;
    scrollTo(currentIndex());
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Read before the base call, since the commit made there may change which record a row stands
    // for.
    const qint64 record = current.isValid() ? model_->RecordOf(current.row()) : -1;
    // The base commits and closes an editor left on the previous cell first.
    QTableView::currentChanged(current, previous);
    // A step to another column of the same row is no move of the dataset, nor is a change the grid
    // made itself.
    if (following_ || !current.isValid() || current.row() == previous.row()) return;
    db::TDataSet* ds = model_->DataSet();
    if (!ds || !ds->Active() || ds->CurrentIndex() == record) return;
    // RunAction may report a failure and return normally, so this flag, set only after MoveTo has
    // returned, tells whether the move took place.
    bool moved = false;
    model_->DataSource()->RunAction([&] {
        ds->MoveTo(record);
        moved = true;
    });
    // A post that failed keeps the dataset where it was; so does the grid.
    if (!moved) followRecord(model_->RowOf(ds->CurrentIndex()));
}

// Writes the typed value through the delegate to the model, then closes the editor; NoHint keeps
// the view from opening another cell.
void TDBGrid::commitOpenEditor() {
    if (state() != QAbstractItemView::EditingState) return;
    if (QWidget* editor = delegate_->OpenEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Closes the editor without commitData, so what was typed is discarded.
void TDBGrid::dropOpenEditor() {
    if (state() != QAbstractItemView::EditingState) return;
    if (QWidget* editor = delegate_->OpenEditor()) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TDBGrid::onDataEvent(db::DataEvent event) {
    db::TDataSet* ds = model_->DataSet();
    if (event == db::DataEvent::Opened) FitColumns();
    // Once the dataset has left edit and insert state, by a post or a cancel, an editor still open
    // belongs to no edit in progress and is dropped.
    if (event == db::DataEvent::StateChanged && ds && ds->State() != db::dsEdit && ds->State() != db::dsInsert)
        dropOpenEditor();
}

// True where Down has no next record to go to: in an empty dataset or on the last record, found by
// asking for the row after the current one.
bool TDBGrid::downAppends(db::TDataSet& ds) { return ds.CanModify() && (ds.IsEmpty() || !ds.RowAt(ds.CurrentIndex() + 1)); }

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    db::TDataSet* ds = model_->DataSet();
    TDataSource* source = model_->DataSource();
    // Only these three modifiers are looked at, so Down on the keypad, which Qt marks with a
    // modifier of its own, counts as plain too.
    const bool plainDown = event->key() == Qt::Key_Down &&
                           (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::NoModifier;
    if (ds && ds->Active() && source && plainDown && downAppends(*ds)) {
        // A value typed into the last row counts: it is posted before the new row starts.
        commitOpenEditor();
        // The commit above comes first so that Modified() already takes the typed value into
        // account.
        source->RunAction([&] {
            // An untouched new row at the end stays as it is: Down adds one row, not more.
            if (ds->State() != db::dsInsert || ds->Modified()) ds->Append();
        });
        return;
    }
    // With an editor open these keys are not record commands and fall through to the base class.
    if (ds && ds->Active() && source && state() != QAbstractItemView::EditingState) {
        const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        if (event->key() == Qt::Key_Insert && mods == Qt::NoModifier && ds->CanModify()) {
            source->RunAction([&] { ds->Insert(); });
            return;
        }
        if (event->key() == Qt::Key_Delete && mods == Qt::ControlModifier && ds->CanModify()) {
            // The question is asked inside the action, so a failure in the asking is reported in
            // the same way as one in the deletion.
            source->RunAction([&] {
                if (!ds->IsEmpty() && source->Ask(tr("Delete record?"))) ds->Delete();
            });
            return;
        }
        if (event->key() == Qt::Key_Delete && mods == Qt::ShiftModifier) {
            model_->SetNull(currentIndex());
            return;
        }
        // Escape is taken only while there is an edit to cancel; otherwise the base class gets it.
        if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier &&
            (ds->State() == db::dsEdit || ds->State() == db::dsInsert)) {
            source->RunAction([&] { ds->Cancel(); });
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

}  // namespace widgets
