// What a value of a table file becomes on its way through SQL: the storage class the table module
// hands SQLite for it, read back as the result's field. A read that bypasses SQL gives the same.
#pragma once

#include "types/field_type.h"
#include "types/value.h"

namespace db::local {

// Fields of decimal numbers (Float, Currency, BCD) reach SQL as their exact text.
bool IsDecimalColumn(TFieldType type);

// The value as a result of the statement gives it back: handed to SQLite as the table module
// does for a field of the file (as text when `decimalColumn`), then read as the result's field.
Value AsSelectGivesIt(Value value, bool decimalColumn, const TFieldDef& result);
// The same in place, touching only a value that changes.
void MakeAsSelectGivesIt(Value& value, bool decimalColumn, const TFieldDef& result);

}  // namespace db::local
