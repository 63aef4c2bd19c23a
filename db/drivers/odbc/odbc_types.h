// ODBC's SQL data types mapped onto the 23 field types, values read from a result's columns,
// values bound as statement parameters, and the column types a created table gets.
//
// | SQL data type (SQLDescribeCol, SQLColumns)     | Field type | Size              | Value          |
// |------------------------------------------------|------------|-------------------|----------------|
// | SQL_TINYINT, SQL_SMALLINT                      | Smallint   | 0                 | integer        |
// | SQL_INTEGER; SQL_BIGINT (Integer64)            | Integer    | 0 (values 64-bit) | integer        |
// |   (on SQLite every integer is Integer64: the cursor marks SQL_INTEGER too)                        |
// | SQL_INTEGER, SQL_BIGINT, auto-unique column    | AutoInc    | 0                 | integer        |
// | SQL_BIT                                        | Boolean    | 0                 | boolean        |
// | SQL_REAL, SQL_FLOAT, SQL_DOUBLE                | Float      | 0                 | double         |
// | SQL_DECIMAL(p,s), SQL_NUMERIC(p,s)             | BCD        | s (precision p)   | exact decimal  |
// | SQL_CHAR(n), SQL_VARCHAR(n), SQL_WCHAR(n), SQL_WVARCHAR(n), n 1..65535 | String | n | text     |
// | the same without a length or longer            | Memo       | 0                 | text           |
// | SQL_LONGVARCHAR, SQL_WLONGVARCHAR              | Memo       | 0                 | text           |
// | SQL_TYPE_DATE                                  | Date       | 0                 | date           |
// | SQL_TYPE_TIME                                  | Time       | 0                 | time           |
// | SQL_TYPE_TIMESTAMP                             | DateTime   | 0                 | timestamp      |
// | SQL_BINARY(n)                                  | Bytes      | n                 | bytes          |
// | SQL_VARBINARY(n), n 1..65535                   | VarBytes   | n                 | bytes          |
// | SQL_VARBINARY without a length or longer, SQL_LONGVARBINARY | Blob | 0        | bytes          |
// | SQL_GUID                                       | String     | 36                | text           |
// | anything else (intervals, vendor types)        | String     | 255               | text           |
//
// The source's own type name goes first where a driver describes a column by its storage
// rather than its declaration (SQLite's driver gives numeric(12,2) as SQL_DOUBLE, decimal(10,3)
// as SQL_VARCHAR(10) and blob as SQL_BINARY(255)): a type named decimal or numeric is a BCD
// field with the precision and scale the name gives; blob, longblob, mediumblob, image and bytea
// are Blob; text, clob, longtext, mediumtext and ntext are Memo.
//
// Text travels as UTF-8 through the ODBC character (SQL_C_CHAR) interface. A value the source
// cannot give in the column's C type (text an SQLite column holds in an integer column) is read
// as its text. Times go as ODBC time structures, or as text when they have a fraction, which
// those structures cannot hold.
//
// Created tables take, for each field type, the first type that SQLGetTypeInfo lists for the
// SQL type below, with its create parameters (length; precision and scale), else the portable
// name after it: String(n) SQL_VARCHAR(n) (SQL_LONGVARCHAR past the type's longest) VARCHAR(n),
// Smallint SQL_SMALLINT SMALLINT, Integer SQL_BIGINT BIGINT, Word SQL_INTEGER INTEGER, AutoInc
// an auto-unique integer type, else SQL_INTEGER, and PRIMARY KEY, Boolean SQL_BIT SMALLINT,
// Float SQL_DOUBLE DOUBLE PRECISION, Currency and BCD SQL_NUMERIC/SQL_DECIMAL NUMERIC(p,s)
// (Currency 19,4), Date, Time and DateTime SQL_TYPE_DATE/TIME/TIMESTAMP, Memo and FmtMemo
// SQL_LONGVARCHAR, Bytes(n) SQL_BINARY(n), VarBytes(n) SQL_VARBINARY(n), and the other binary
// types SQL_LONGVARBINARY.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <deque>
#include <string>

#include "db/drivers/odbc/odbc_session.h"
#include "types/field_type.h"
#include "types/value.h"

namespace db::odbc {

// What the data source says of a column or parameter.
struct SqlType {
    SQLSMALLINT dataType = 0;  // 0: not known
    std::int64_t size = 0;     // SQLDescribeCol's column size, SQLColumns' COLUMN_SIZE
    SQLSMALLINT digits = 0;    // decimal digits: the scale of numbers, the fraction of times
    bool autoUnique = false;
    std::string typeName;  // the source's own name of the type ("numeric(12,2)", "blob")
};

TFieldDef FieldDefFor(const SqlType& type);

// Reads column `column` (1-based) of the statement's current row as `field` says; a null is
// Value(). Columns must be read in increasing order.
Value ReadColumn(Statement& statement, SQLUSMALLINT column, const TFieldDef& field);

// The values bound to one statement's parameters. Keeps them where the driver can read them
// until the statement runs (the object must outlive SQLExecute).
class Parameters {
public:
    // Binds `value` as parameter `index` (1-based), converted by the driver to `target` where
    // the destination column's type is known (dataType 0 otherwise).
    void bind(Statement& statement, SQLUSMALLINT index, const Value& value, const SqlType& target = {});
    void clear() { slots_.clear(); }

private:
    struct Slot {
        std::string bytes;
        SQLBIGINT integer = 0;
        double real = 0;
        unsigned char bit = 0;
        SQL_DATE_STRUCT date{};
        SQL_TIME_STRUCT time{};
        SQL_TIMESTAMP_STRUCT timestamp{};
        SQLLEN indicator = 0;
    };
    std::deque<Slot> slots_;  // a deque keeps each slot where it is as more are added
};

// The column type a created table gives the field.
std::string ColumnTypeFor(Session& session, const TFieldDef& field);

}  // namespace db::odbc
