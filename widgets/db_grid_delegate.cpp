/*
 * Creates, fills, reads back and sizes the editors opened inside grid cells. The field definition,
 * found through the model, decides which widget createEditor makes; loading and storing then go by
 * the widget's class alone, so a new kind of editor needs a branch in both setEditorData and
 * setModelData. NULL passes through the calendar editors as one reserved date, NullDate().
 */
#include "widgets/db_grid_delegate.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "widgets/db_grid_model.h"
#include "widgets/nullable_date_edit.h"
#include "widgets/value_text.h"

namespace widgets {

namespace {

// Null when the index belongs to another kind of model or the dataset is not open; createEditor
// then falls back to a plain line edit.
const db::TFieldDef* fieldOf(const QModelIndex& index) {
    auto* model = qobject_cast<const TDBGridModel*>(index.model());
    return model ? model->FieldDef(index.column()) : nullptr;
}

// A calendar editor whose first day stands for NULL and says so.
template <class Edit>
Edit* calendarEditor(QWidget* parent, const QString& format) {
    auto* e = new TNullableDateEdit<Edit>(parent, TDBGridDelegate::NullDate());
    e->setDisplayFormat(format);
    e->setCalendarPopup(true);
    e->WatchCalendar();
    e->setSpecialValueText(NullText());
    return e;
}

}  // namespace

// This day is reserved: setEditorData shows it for an invalid date, and setModelData turns it back
// into one.
QDate TDBGridDelegate::NullDate() { return QDate(100, 1, 1); }

QWidget* TDBGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const db::TFieldDef* def = fieldOf(index);
    QWidget* editor = nullptr;
    if (def && def->DataType == db::ftDate) {
        editor = calendarEditor<QDateEdit>(parent, QStringLiteral("yyyy-MM-dd"));
    } else if (def && def->DataType == db::ftDateTime) {
        editor = calendarEditor<QDateTimeEdit>(parent, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    } else if (def && (def->DataType == db::ftMemo || def->DataType == db::ftFmtMemo) &&
               index.data(Qt::EditRole).toString().contains(QLatin1Char('\n'))) {
        // Chosen by the current text, not by the field type alone: a memo without a line break
        // gets the line edit below.
        auto* memo = new QPlainTextEdit(parent);
        memo->setTabChangesFocus(true);
        editor = memo;
    } else {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        if (def && IsNumericField(*def)) line->setAlignment(Qt::AlignRight);
        if (def && def->DataType == db::ftTime) line->setPlaceholderText(QStringLiteral("HH:MM:SS"));
        if (def && def->DataType == db::ftString && def->Size > 0) line->setMaxLength(def->Size);
        editor = line;
    }
    Q_UNUSED(option);
    // The view owns the editor and deletes it; the QPointer then becomes null by itself, so
    // OpenEditor() never returns a dead widget.
    editor_ = editor;
    return editor;
}

void TDBGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QVariant value = index.data(Qt::EditRole);
    if (auto* dt = qobject_cast<QDateTimeEdit*>(editor)) {
        // QDateEdit is a QDateTimeEdit too.
        if (value.typeId() == QMetaType::QDate) {
            const QDate d = value.toDate();
            dt->setDate(d.isValid() ? d : NullDate());
        } else {
            const QDateTime v = value.toDateTime();
            dt->setDateTime(v.isValid() ? v : QDateTime(NullDate(), QTime(0, 0)));
        }
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        memo->setPlainText(value.toString());
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(value.toString());
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void TDBGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* dt = qobject_cast<QDateTimeEdit*>(editor)) {
        // Only the date is compared, so with NullDate() showing, any time of day still means NULL.
        const bool isNull = dt->date() == NullDate();
        // NULL goes out as an invalid value of the editor's own type, QDate or QDateTime.
        if (qobject_cast<QDateEdit*>(editor))
            model->setData(index, isNull ? QVariant(QDate()) : QVariant(dt->date()), Qt::EditRole);
        else
            model->setData(index, isNull ? QVariant(QDateTime()) : QVariant(dt->dateTime()), Qt::EditRole);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        model->setData(index, memo->toPlainText(), Qt::EditRole);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // The text is passed on unparsed; TDBGridModel::setData parses it by the field's
        // definition.
        model->setData(index, line->text(), Qt::EditRole);
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

void TDBGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (qobject_cast<QPlainTextEdit*>(editor)) {
        // Several lines need room below the cell.
        QRect r = editor->geometry();
        // A 20 pixel cell gives a 100 pixel editor; a 15 pixel cell would give 75, so the minimum
        // of 80 applies.
        r.setHeight(std::max(r.height() * 5, 80));
        editor->setGeometry(r);
    }
}

}  // namespace widgets
