// PostgreSQL's types mapped onto the 23 field types, and values moved between the server's text
// forms and db::Value. The connection sets DateStyle ISO, bytea_output hex, lc_monetary C and
// extra_float_digits 3, so that the text forms read here are the same on every server.
//
// | PostgreSQL type                             | Field type | Size                 | Value            |
// |---------------------------------------------|------------|----------------------|------------------|
// | smallint                                    | Smallint   | 0                    | integer          |
// | integer; bigint, oid (Integer64)            | Integer    | 0 (values 64-bit)    | integer          |
// | integer/bigint of an identity or serial column of a live table | AutoInc | 0  | integer          |
// | numeric(p,s)                                | BCD        | s (precision p)      | exact decimal    |
// | numeric                                     | BCD        | 0 (own scale)        | exact decimal    |
// | real, double precision                      | Float      | 0                    | double           |
// | money                                       | Currency   | 0                    | exact decimal    |
// | boolean                                     | Boolean    | 0                    | boolean          |
// | character(n), character varying(n)          | String     | n                    | text             |
// | character varying, text (no length)         | Memo       | 0                    | text             |
// | name                                        | String     | 63                   | text             |
// | "char"                                      | String     | 1                    | text             |
// | uuid                                        | String     | 36                   | text             |
// | date                                        | Date       | 0                    | date             |
// | time                                        | Time       | 0                    | time             |
// | timestamp                                   | DateTime   | 0                    | timestamp        |
// | timestamp with time zone                    | DateTime   | 0                    | the session time zone's wall-clock time |
// | bytea                                       | Blob       | 0                    | bytes            |
// | json, jsonb, xml, arrays                    | Memo       | 0                    | text             |
// | anything else (interval, inet, enums, ...)  | String     | 255                  | text             |
//
// Values the field type cannot hold (infinity dates, BC dates, 24:00:00, numeric NaN) are read
// as their text. Created tables use: String(n) varchar(n) (text without a size), Smallint
// smallint, Integer bigint, Word integer, AutoInc bigint identity primary key, Boolean boolean,
// Float double precision, Currency money, BCD numeric(p,s), Date date, Time time, DateTime
// timestamp, Memo text, the binary types bytea.
#pragma once

#include <libpq-fe.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "types/field_type.h"
#include "types/value.h"

namespace db::postgres {

namespace oid {
inline constexpr Oid kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
                     kJson = 114, kXml = 142, kFloat4 = 700, kFloat8 = 701, kMoney = 790, kBpchar = 1042, kVarchar = 1043,
                     kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700, kUuid = 2950,
                     kJsonb = 3802;
}

// The field definition of a type with its modifier (as PQfmod or atttypmod give it);
// `category` is pg_type.typcategory, looked at only for types the table above does not name.
TFieldDef FieldDefForType(Oid type, int typmod, char category = 'U');
// Whether FieldDefForType needs the category of this type.
bool NeedsCategory(Oid type);

// A value from the server's text form of a column of this type and field.
Value ReadText(std::string_view text, Oid type, const TFieldDef& field);

// The text form of a value as a parameter or a COPY field, for a column of type `target` when
// it is known (0 otherwise): whole decimals and doubles go to integer columns as integers,
// booleans as 1/0, and integers to boolean columns as true/false. Throws EDatabaseError for
// text with a NUL character, which PostgreSQL cannot hold. Blobs answer their bytes.
std::string ParameterText(const Value& value, Oid target = 0);

// One field of a COPY ... FROM STDIN text row: \N for null, the text with backslash, tab,
// newline and carriage return escaped, bytea in its hex form.
void AppendCopyField(std::string& line, const Value& value, Oid target);
// The rows as COPY text lines, value i of a row to a column of types[i] (a short row gives
// nulls); throws as AppendCopyField does.
void AppendCopyLines(std::string& out, std::span<const Row> rows, const std::vector<Oid>& types);

// The column type to create a field as.
std::string ColumnTypeFor(const TFieldDef& field);

}  // namespace db::postgres
