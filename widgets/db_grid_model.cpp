/*
 * Presents a sliding window of a dataset's records as table rows. offset_ and shownRows_ describe
 * the window, and RecordOf and RowOf translate between model rows and record numbers; both fields
 * change only between the begin and end calls Qt requires. Dataset events arrive in onDataEvent,
 * which adjusts the window, repaints and announces the current row. Edits go the other way,
 * through setData or SetNull to writeCell, inside the data source's RunAction.
 */
#include "widgets/db_grid_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QGuiApplication>
#include <algorithm>
#include <limits>

#include "widgets/value_text.h"

namespace widgets {

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// Setting the same source again does nothing, so no signal is connected twice. A null source is
// accepted and leaves the model without rows or columns.
void TDBGridModel::SetDataSource(TDataSource* source) {
    if (source_ == source) return;
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &TDataSource::dataEvent, this, &TDBGridModel::onDataEvent);
        connect(source_, &TDataSource::dataSetChanged, this, &TDBGridModel::reset);
    }
    reset();
}

db::TDataSet* TDBGridModel::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

bool TDBGridModel::HasData() const {
    db::TDataSet* ds = DataSet();
    return ds && ds->Active();
}

// The common guard of this class: a non-null result also proves that there is a source with an
// open dataset, which data, flags and setData rely on when they use DataSet() or source_
// unchecked. The pointer leads into the dataset's own list, so look it up again for each call
// rather than keeping it.
const db::TFieldDef* TDBGridModel::FieldDef(int column) const {
    db::TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || column < 0 || column >= static_cast<int>(ds->FieldDefs().size())) return nullptr;
    return &ds->FieldDefs()[static_cast<std::size_t>(column)];
}

int TDBGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int TDBGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownColumns_; }

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    const db::TFieldDef* def = FieldDef(index.column());
    if (!def || index.row() >= shownRows_) return {};
    const db::Row* row = nullptr;
    try {
        row = DataSet()->RowAt(RecordOf(index.row()));
    } catch (const std::exception&) {
        // Painting cannot report; the failure shows at the next action on the dataset.
        return {};
    }
    if (!row || static_cast<std::size_t>(index.column()) >= row->size()) return {};
    const db::Value& value = (*row)[static_cast<std::size_t>(index.column())];
    const bool isBoolean = def->DataType == db::ftBoolean;
    switch (role) {
        case Qt::DisplayRole:
            if (isBoolean && !value.isNull()) return {};  // the check box says it
            return DisplayText(value, *def);
        case Qt::EditRole:
            return EditValue(value, *def);
        case Qt::CheckStateRole:
            if (!isBoolean) return {};
            // NULL takes the third state of the check box, and so does a value that cannot be read
            // as a boolean.
            if (value.isNull()) return Qt::PartiallyChecked;
            try {
                return value.AsBoolean() ? Qt::Checked : Qt::Unchecked;
            } catch (const std::exception&) {
                return Qt::PartiallyChecked;
            }
        case Qt::ForegroundRole:
            if (value.isNull()) return QBrush(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
            return {};
        case Qt::FontRole:
            if (value.isNull()) {
                QFont italic;
                italic.setItalic(true);
                return italic;
            }
            return {};
        case Qt::TextAlignmentRole:
            if (IsNumericField(*def)) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ToolTipRole:
            if ((def->DataType == db::ftMemo || def->DataType == db::ftFmtMemo) && value.kind() == db::Value::Kind::String)
                return QString::fromStdString(value.stringValue().substr(0, 4000));
            return {};
        default:
            return {};
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        const db::TFieldDef* def = FieldDef(section);
        if (!def) return {};
        if (role == Qt::DisplayRole) return QString::fromStdString(def->Name);
        if (role == Qt::ToolTipRole)
            return QStringLiteral("%1 (%2)").arg(QString::fromStdString(def->Name),
                                                 QString::fromLatin1(db::FieldTypeText[def->DataType]));
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    db::TDataSet* ds = DataSet();
    // Rows other than the current one get an empty string, so no row numbers appear. With no
    // current record the index is -1, which matches no row.
    if (!ds || !ds->Active() || RecordOf(section) != ds->CurrentIndex()) return QString();
    // The record indicator: the current row, and whether it is being edited or inserted.
    switch (ds->State()) {
        case db::dsEdit: return QStringLiteral("I");
        case db::dsInsert: return QStringLiteral("*");
        default: return QStringLiteral("\u25B6");
    }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const db::TFieldDef* def = FieldDef(index.column());
    if (!def) return f;
    if (DataSet()->CanModify() && !IsReadOnlyInGrid(*def)) {
        // A boolean is checkable instead of editable: no editor opens on it, and a click reaches
        // setData with CheckStateRole.
        if (def->DataType == db::ftBoolean)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const db::TFieldDef* def = FieldDef(index.column());
    if (!def || (role != Qt::EditRole && role != Qt::CheckStateRole)) return false;
    bool written = false;
    // If parsing or writing throws, the last statement is not reached and the result stays false.
    // An unchanged value counts as written.
    source_->RunAction([&] {
        db::Value v = role == Qt::CheckStateRole
                          ? db::Value::boolean(value.toInt() == Qt::Checked)
                          : ParseValue(value, *def);
        writeCell(index.row(), index.column(), v);
        written = true;
    });
    return written;
}

void TDBGridModel::SetNull(const QModelIndex& index) {
    // writeCell does not look at read-only fields itself, so the flags are checked here.
    if (!FieldDef(index.column()) || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return;
    source_->RunAction([&] { writeCell(index.row(), index.column(), db::Value()); });
}

void TDBGridModel::writeCell(int modelRow, int column, const db::Value& value) {
    db::TDataSet& ds = *DataSet();
    // Taken before MoveTo, because the events of a move can shift the window and modelRow would
    // then mean another record.
    const qint64 row = RecordOf(modelRow);
    // An unchanged value leaves the record alone, so that opening and leaving an editor does
    // not put the dataset in edit state.
    const db::Row* current = ds.RowAt(row);  // throws to the runner: nothing is written
    if (current && (*current)[static_cast<std::size_t>(column)] == value) return;
    if (row != ds.CurrentIndex()) ds.MoveTo(row);
    // A record already being edited or inserted keeps its state and its other changes; only
    // browsing needs Edit() first.
    if (ds.State() == db::dsBrowse) ds.Edit();
    ds.Fields(column).SetValue(value);
}

bool TDBGridModel::canFetchMore(const QModelIndex& parent) const {
    db::TDataSet* ds = DataSet();
    return !parent.isValid() && ds && ds->Active() && !ds->AllFetched();
}

void TDBGridModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    if (shownRows_ >= windowRows_) return;  // the grid slides the window instead
    // With offset 0 and 256 rows shown this asks for 512 records; syncRowCount then adds as many
    // rows as were really fetched.
    source_->RunAction([&] { DataSet()->FetchUpTo(offset_ + shownRows_ + kFetchRows); });
    syncRowCount();
}

void TDBGridModel::SetWindowRows(int rows) {
    // At least 512 rows (2 * 256), so a request for 100 still leaves a window larger than one
    // fetch.
    windowRows_ = std::max(rows, 2 * kFetchRows);
    reset();
}

int TDBGridModel::RowOf(qint64 record) const {
    if (record < offset_ || record >= offset_ + shownRows_) return -1;
    return static_cast<int>(record - offset_);
}

bool TDBGridModel::HasRecordsAfter() const {
    db::TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return false;
    return !ds->AllFetched() || offset_ + shownRows_ < ds->FetchedCount();
}

// A record already shown keeps the window where it is. Otherwise, with a window of 50000, record
// 300 gives offset 0 and record 60000 gives 35000, which puts it in model row 25000.
qint64 TDBGridModel::offsetFor(qint64 record) const {
    if (record < offset_ + shownRows_ && record >= offset_ && shownRows_ > 0) return offset_;
    if (record < windowRows_) return 0;
    // The current record in the middle of the window, so that both directions show.
    return record - windowRows_ / 2;
}

qint64 TDBGridModel::availableRows() const {
    db::TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return 0;
    // With 60000 records fetched and offset 35000 this is 25000. It is 0 when the dataset has
    // shrunk to below the offset.
    return std::clamp<qint64>(ds->FetchedCount() - offset_, 0, windowRows_);
}

void TDBGridModel::SlideTo(qint64 offset) {
    db::TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    // Fetching comes first because the clamp below uses the fetched count: with 60000 records in
    // all and a window of 50000, a request for offset 20000 ends at 10000.
    source_->RunAction([&] { ds->FetchUpTo(std::max<qint64>(offset, 0) + windowRows_); });
    offset = std::clamp<qint64>(offset, 0, std::max<qint64>(ds->FetchedCount() - windowRows_, 0));
    // A model reset makes the view drop its selection and current cell, so it is avoided when the
    // window stays put.
    if (offset == offset_) return;
    beginResetModel();
    offset_ = offset;
    shownRows_ = static_cast<int>(availableRows());
    endResetModel();
}

void TDBGridModel::reset() {
    beginResetModel();
    db::TDataSet* ds = DataSet();
    const bool open = ds && ds->Active();
    shownColumns_ = open ? static_cast<int>(ds->FieldDefs().size()) : 0;
    // Emptying the window first makes offsetFor choose a fresh position instead of keeping the old
    // one. The offset must then be set before availableRows, which counts from it.
    offset_ = 0;
    shownRows_ = 0;
    if (open) offset_ = offsetFor(std::max<qint64>(ds->CurrentIndex(), 0));
    shownRows_ = static_cast<int>(availableRows());
    markedRow_ = open ? ds->CurrentIndex() : -1;
    endResetModel();
    // Sent after the reset has ended, since the view has lost its current cell by then; the row is
    // -1 when no record is current.
    if (open) emit currentRecordChanged(RowOf(ds->CurrentIndex()));
}

void TDBGridModel::syncRowCount() {
    db::TDataSet* ds = DataSet();
    // Being outside the shown rows is not enough to move the window: with offset 0, 256 rows shown
    // and current record 300, offsetFor also gives 0, and the missing rows are simply added below.
    if (ds && ds->Active() && ds->CurrentIndex() >= 0 && offsetFor(ds->CurrentIndex()) != offset_) {
        // The current record went outside the window: the window goes with it.
        beginResetModel();
        offset_ = offsetFor(ds->CurrentIndex());
        shownRows_ = static_cast<int>(availableRows());
        endResetModel();
        return;
    }
    const int want = static_cast<int>(availableRows());
    if (want > shownRows_) {
        // Both ends are inclusive: going from 256 to 512 rows inserts 256 to 511. Rows are added
        // and removed at the end only, even if the record changed in the middle, because a row is
        // just a position.
        beginInsertRows({}, shownRows_, want - 1);
        shownRows_ = want;
        endInsertRows();
    } else if (want < shownRows_) {
        beginRemoveRows({}, want, shownRows_ - 1);
        shownRows_ = want;
        endRemoveRows();
    }
}

// Takes a record number, not a model row. A record outside the window, or -1, is ignored, so
// callers need not check.
void TDBGridModel::repaintRow(qint64 record) {
    const int r = RowOf(record);
    if (r < 0 || shownColumns_ == 0) return;
    emit dataChanged(index(r, 0), index(r, shownColumns_ - 1));
    emit headerDataChanged(Qt::Vertical, r, r);
}

void TDBGridModel::onDataEvent(db::DataEvent event) {
    db::TDataSet* ds = DataSet();
    if (!ds) return;
    switch (event) {
        case db::DataEvent::Opened:
        case db::DataEvent::Closed:
            // reset() announces the current row itself, so the common end of this method is
            // skipped.
            reset();
            return;
        case db::DataEvent::FieldChanged:
            repaintRow(ds->CurrentIndex());
            return;
        case db::DataEvent::DataChanged:
            // Rows are kept by position: the count follows the dataset and every shown row is
            // read again when painted.
            syncRowCount();
            if (shownRows_ > 0 && shownColumns_ > 0) {
                emit dataChanged(index(0, 0), index(shownRows_ - 1, shownColumns_ - 1));
                emit headerDataChanged(Qt::Vertical, 0, shownRows_ - 1);
            }
            break;
        case db::DataEvent::StateChanged:
        case db::DataEvent::Scrolled:
            syncRowCount();
            break;
    }
    const qint64 current = ds->CurrentIndex();
    // markedRow_ holds a record number and so stays right when the window moves. The old row is
    // repainted to clear its indicator; the current one is repainted even if unmoved, as its state
    // may have changed.
    if (markedRow_ != current) repaintRow(markedRow_);
    repaintRow(current);
    markedRow_ = current;
    emit currentRecordChanged(RowOf(current));
}

}  // namespace widgets
