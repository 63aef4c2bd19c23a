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

namespace {

// Qt counts rows in int; a result longer than that shows its first INT_MAX rows.
int clampRows(qint64 n) { return static_cast<int>(std::min<qint64>(n, std::numeric_limits<int>::max())); }

}  // namespace

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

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
        row = DataSet()->RowAt(index.row());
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
    if (!ds || !ds->Active() || section != ds->CurrentIndex()) return QString();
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
    if (!FieldDef(index.column()) || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return;
    source_->RunAction([&] { writeCell(index.row(), index.column(), db::Value()); });
}

void TDBGridModel::writeCell(int row, int column, const db::Value& value) {
    db::TDataSet& ds = *DataSet();
    // An unchanged value leaves the record alone, so that opening and leaving an editor does
    // not put the dataset in edit state.
    const db::Row* current = ds.RowAt(row);  // throws to the runner: nothing is written
    if (current && (*current)[static_cast<std::size_t>(column)] == value) return;
    if (row != ds.CurrentIndex()) ds.MoveTo(row);
    if (ds.State() == db::dsBrowse) ds.Edit();
    ds.Fields(column).SetValue(value);
}

bool TDBGridModel::canFetchMore(const QModelIndex& parent) const {
    db::TDataSet* ds = DataSet();
    return !parent.isValid() && ds && ds->Active() && !ds->AllFetched();
}

void TDBGridModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    source_->RunAction([&] { DataSet()->FetchUpTo(static_cast<qint64>(shownRows_) + kFetchRows); });
    syncRowCount();
}

void TDBGridModel::reset() {
    beginResetModel();
    db::TDataSet* ds = DataSet();
    const bool open = ds && ds->Active();
    shownColumns_ = open ? static_cast<int>(ds->FieldDefs().size()) : 0;
    shownRows_ = open ? clampRows(ds->FetchedCount()) : 0;
    markedRow_ = open ? ds->CurrentIndex() : -1;
    endResetModel();
    if (open) emit currentRecordChanged(static_cast<int>(ds->CurrentIndex()));
}

void TDBGridModel::syncRowCount() {
    db::TDataSet* ds = DataSet();
    const int want = ds && ds->Active() ? clampRows(ds->FetchedCount()) : 0;
    if (want > shownRows_) {
        beginInsertRows({}, shownRows_, want - 1);
        shownRows_ = want;
        endInsertRows();
    } else if (want < shownRows_) {
        beginRemoveRows({}, want, shownRows_ - 1);
        shownRows_ = want;
        endRemoveRows();
    }
}

void TDBGridModel::repaintRow(qint64 row) {
    if (row < 0 || row >= shownRows_ || shownColumns_ == 0) return;
    const int r = static_cast<int>(row);
    emit dataChanged(index(r, 0), index(r, shownColumns_ - 1));
    emit headerDataChanged(Qt::Vertical, r, r);
}

void TDBGridModel::onDataEvent(db::DataEvent event) {
    db::TDataSet* ds = DataSet();
    if (!ds) return;
    switch (event) {
        case db::DataEvent::Opened:
        case db::DataEvent::Closed:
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
    if (markedRow_ != current) repaintRow(markedRow_);
    repaintRow(current);
    markedRow_ = current;
    emit currentRecordChanged(static_cast<int>(std::min<qint64>(current, std::numeric_limits<int>::max())));
}

}  // namespace widgets
