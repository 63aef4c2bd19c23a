// Cell editors by field type: a calendar for dates, a date-and-time editor for timestamps, a
// multi-line editor for memos that hold several lines, a line edit otherwise. It remembers the
// editor that is open, so that the grid can close it when the record is posted or cancelled.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace widgets {

class TDBGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* OpenEditor() const { return editor_; }

    // The earliest date the calendar editors offer; picking it means NULL.
    static QDate NullDate();

private:
    mutable QPointer<QWidget> editor_;
};

}  // namespace widgets
