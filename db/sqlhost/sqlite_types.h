// SQLite's declared column types mapped onto the 23 field types, and values moved between
// SQLite's storage classes and db::Value.
//
// | Declared type                              | Field type  | Size                    |
// |--------------------------------------------|-------------|-------------------------|
// | SMALLINT, TINYINT, INT2                    | Smallint    | 0                       |
// | INT, INTEGER, MEDIUMINT, BIGINT, INT8, ... | Integer     | 0 (values stay 64-bit; Integer64) |
// | INTEGER PRIMARY KEY AUTOINCREMENT          | AutoInc     | 0                       |
// | CHAR(n), VARCHAR(n), NCHAR(n), ...         | String      | n                       |
// | CHAR, VARCHAR without a length, TEXT, CLOB | Memo        | 0                       |
// | REAL, DOUBLE, DOUBLE PRECISION, FLOAT      | Float       | 0                       |
// | NUMERIC(p,s), DECIMAL(p,s)                 | BCD         | s (precision p beside)  |
// | NUMERIC, DECIMAL without (p,s)             | BCD         | 0 (values keep their own scale) |
// | MONEY, CURRENCY                            | Currency    | 0                       |
// | BOOLEAN, BOOL, BIT                         | Boolean     | 0                       |
// | DATE / TIME / DATETIME, TIMESTAMP          | Date / Time / DateTime | 0            |
// | BLOB, BINARY, VARBINARY, BYTEA             | Blob        | 0                       |
// | UUID, GUID                                 | String      | 36                      |
// | none (an expression, an untyped column)    | by the first row's storage class: Integer (Integer64), Float, String (255), Blob |
// | a field-type name, after an affinity word  | that type ("TEXT String(20)" String(20), "NUMERIC BCD(10,2)"; "INTEGER Integer" without Integer64) |
// | anything else                              | by SQLite's affinity rules: Integer, Memo, Blob, Float, BCD |
#pragma once

#include <sqlite3.h>

#include <string>

#include "types/field_type.h"
#include "types/value.h"

namespace db::sqlite {

// The field definition for a declared type (name and number are the caller's).
TFieldDef FieldDefForDeclaredType(const std::string& declaredType);
// For a column with no declared type, from the storage class of its first value.
TFieldDef FieldDefForStorageClass(int storageClass);

// The value of column `i` of the current row, read as the field's type where the stored value
// allows (ISO text to dates, 0/1 to booleans, numbers to exact decimals); otherwise as stored.
Value ReadColumn(sqlite3_stmt* stmt, int i, const TFieldDef& field);
// A value stored in SQLite's storage class `type` (its integer `i`, real `r`, text or blob), read
// as ReadColumn() reads it for the field.
Value FromStorage(int type, long long i, double r, std::string text, const std::string& blob, const TFieldDef& field);
// Binds a value to parameter `i` (1-based): decimals and dates as text, booleans as 0/1.
int BindValue(sqlite3_stmt* stmt, int i, const Value& value);
// Binds as BindValue() does a value that stays as it is until the statement has stepped: its
// text and bytes are not copied.
int BindKeptValue(sqlite3_stmt* stmt, int i, const Value& value);
// The result of a function or virtual-table column.
void ResultValue(sqlite3_context* context, const Value& value);
// A value handed to a function or virtual-table method, read as the field's type.
Value ReadValue(sqlite3_value* value, const TFieldDef& field);

// The declared type to create a column of this field type with.
std::string DeclaredTypeFor(const TFieldDef& field);

}  // namespace db::sqlite
