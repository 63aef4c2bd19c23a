// How a field value looks in the grid and how typed text becomes a value again. NULL shows as a
// greyed "(null)", told apart from an empty string, which shows as a blank cell.
#pragma once

#include <QString>
#include <QVariant>

#include "types/field_type.h"
#include "types/value.h"

namespace widgets {

// What a NULL cell shows (the grid paints it grey and italic).
QString NullText();

// The cell's text. Memos show their first line (with " ..." when more follows); blobs show
// their kind and size; dates and times are ISO; numbers keep their exact digits.
QString DisplayText(const db::Value& value, const db::TFieldDef& field);

// Fields the grid cannot edit in a cell: blobs and pictures, and the database's own counters.
bool IsReadOnlyInGrid(const db::TFieldDef& field);
// Numbers are right-aligned.
bool IsNumericField(const db::TFieldDef& field);

// The value an editor starts from: QDate, QTime or QDateTime for calendar fields (invalid for
// NULL), the text otherwise.
QVariant EditValue(const db::Value& value, const db::TFieldDef& field);

// The value typed (or picked) for a field. Empty text is NULL, except for text fields, where it
// is an empty string. Fails with db::EDatabaseError naming the field and the text when the
// text is not a value of the field's type.
db::Value ParseValue(const QVariant& input, const db::TFieldDef& field);

}  // namespace widgets
