/*
 * Translates between ODBC's types and the program's field types, in both directions, for column
 * definitions and for values. FieldDefFor turns a column's SQL type into a TFieldDef, and
 * ReadColumn then uses that field's DataType to choose the C type it asks the driver for.
 * Parameters::bind goes the other way, from a Value to a bound parameter shaped by the target
 * column. ColumnTypeFor picks a type name for a new column from the list that Session::types()
 * caches, with a portable name where the source lists nothing suitable.
 */
#include "db/drivers/odbc/odbc_types.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <optional>

namespace db::odbc {

namespace {

constexpr std::int64_t kMaxSize = 65535;

// Clamps instead of wrapping, since the field sizes are 16 bits wide: 70000 becomes 65535 and -1
// becomes 0, where a plain cast would give 4464 and 65535.
std::uint16_t sizeOf(std::int64_t size) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(size, 0, kMaxSize)); }

// The column's data as text (SQL_C_CHAR) or bytes (SQL_C_BINARY), in pieces as long as it is;
// false for null.
bool readLong(Statement& st, SQLUSMALLINT column, SQLSMALLINT cType, std::string& out) {
    out.clear();
    // The driver ends each piece of text with a zero byte inside the buffer, so a full buffer
    // carries 8191 characters of text but 8192 bytes of binary data.
    const std::size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
    char buffer[8192];
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(st.get(), column, cType, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) return true;
        st.check(rc, "Cannot read a column");
        if (indicator == SQL_NULL_DATA) return false;
        // The indicator tells what was left before this call, not what was copied. Text of 20000
        // characters reports 20000, 11809 and 3618 over three calls, which add 8191, 8191 and
        // 3618. With SQL_NO_TOTAL the length is unknown and the piece is taken as a full buffer.
        std::size_t piece = sizeof buffer - terminator;
        if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) <= piece)
            piece = static_cast<std::size_t>(indicator);
        out.append(buffer, piece);
        // SQL_SUCCESS: that was the last piece; with info (01004): more follows.
        if (rc == SQL_SUCCESS) return true;
        std::string state;
        DiagnosticText(SQL_HANDLE_STMT, st.get(), &state);
        if (state != "01004") return true;
    }
}

// Reports failure by returning false instead of throwing, so that ReadColumn can try the column
// again as text. `isNull` is set only on success, and `out` means something only when it is false.
template <class T>
bool readFixed(Statement& st, SQLUSMALLINT column, SQLSMALLINT cType, T& out, bool& isNull) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(st.get(), column, cType, &out, sizeof out, &indicator);
    if (!SQL_SUCCEEDED(rc)) return false;
    isNull = indicator == SQL_NULL_DATA;
    return true;
}

Value textValue(Statement& st, SQLUSMALLINT column) {
    std::string text;
    if (!readLong(st, column, SQL_C_CHAR, text)) return Value();
    return Value::string(std::move(text));
}

bool isChar(SQLSMALLINT t) {
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
           t == SQL_WLONGVARCHAR;
}

bool isBinary(SQLSMALLINT t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }

}  // namespace

namespace {

// The field a type's own name says it is, where the name says more than the SQL type.
std::optional<TFieldDef> byTypeName(const std::string& typeName, SQLSMALLINT dataType) {
    // Only the part before the parenthesis is compared, in lower case and without trailing blanks:
    // "NUMERIC (10,2)" gives "numeric".
    std::string base;
    for (char c : typeName) {
        if (c == '(') break;
        base += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    while (!base.empty() && base.back() == ' ') base.pop_back();
    TFieldDef f;
    // Applies when the driver reports some other SQL type for a column declared decimal. A true
    // SQL_DECIMAL or SQL_NUMERIC goes on to FieldDefFor, which takes precision and scale from the
    // driver's numbers.
    if ((base == "decimal" || base == "numeric") && dataType != SQL_DECIMAL && dataType != SQL_NUMERIC) {
        f.DataType = ftBCD;
        int precision = 0, scale = 0;
        const std::size_t open = typeName.find('(');
        // "(10,2)" sets precision 10 and scale 2. "(10)" matches one number, which is enough, and
        // leaves the scale at 0; without a readable number the field keeps its default sizes.
        if (open != std::string::npos && std::sscanf(typeName.c_str() + open, "(%d,%d)", &precision, &scale) >= 1) {
            f.Precision = sizeOf(precision);
            f.Size = sizeOf(scale);
        }
        return f;
    }
    for (const char* blob : {"blob", "longblob", "mediumblob", "image", "bytea"})
        if (base == blob) {
            f.DataType = ftBlob;
            return f;
        }
    for (const char* memo : {"text", "clob", "longtext", "mediumtext", "ntext"})
        if (base == memo) {
            f.DataType = ftMemo;
            f.UnsizedText = true;
            return f;
        }
    return std::nullopt;
}

}  // namespace

TFieldDef FieldDefFor(const SqlType& type) {
    // The declared name goes first because it overrides the SQL type: a column named "text"
    // becomes a memo even where the driver reports SQL_VARCHAR.
    if (auto named = byTypeName(type.typeName, type.dataType)) return *named;
    TFieldDef f;
    // A size of 0 or less, or one past 65535, cannot be kept in the field. Such character columns
    // become memos below and such binary ones blobs, so that no false limit is recorded.
    const bool sized = type.size > 0 && type.size <= kMaxSize;
    switch (type.dataType) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
            f.DataType = ftSmallint;
            break;
        case SQL_INTEGER:
        case SQL_BIGINT:
            f.DataType = type.autoUnique ? ftAutoInc : ftInteger;
            // Runs after DataType is chosen, because the flag marks only a plain ftInteger: an
            // auto-unique SQL_BIGINT becomes ftAutoInc without it.
            f.Integer64 = f.DataType == ftInteger && type.dataType == SQL_BIGINT;
            break;
        case SQL_BIT:
            f.DataType = ftBoolean;
            break;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            f.DataType = ftFloat;
            break;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            f.DataType = ftBCD;
            f.Size = sizeOf(type.digits);
            f.Precision = sizeOf(type.size);
            break;
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
            f.DataType = sized ? ftString : ftMemo;
            f.Size = sized ? sizeOf(type.size) : 0;
            f.UnsizedText = !sized;
            break;
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR:
            f.DataType = ftMemo;
            f.UnsizedText = true;
            break;
        // Both the ODBC 3 code and the older ODBC 2 code are accepted here, as for times and
        // timestamps below.
        case SQL_TYPE_DATE:
        case SQL_DATE:
            f.DataType = ftDate;
            break;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            f.DataType = ftTime;
            break;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            f.DataType = ftDateTime;
            break;
        case SQL_BINARY:
            f.DataType = sized ? ftBytes : ftBlob;
            f.Size = sized ? sizeOf(type.size) : 0;
            break;
        case SQL_VARBINARY:
            f.DataType = sized ? ftVarBytes : ftBlob;
            f.Size = sized ? sizeOf(type.size) : 0;
            break;
        case SQL_LONGVARBINARY:
            f.DataType = ftBlob;
            break;
        case SQL_GUID:
            f.DataType = ftString;
            // A GUID as text has 32 hexadecimal digits and 4 hyphens.
            f.Size = 36;
            break;
        default:
            f.DataType = ftString;
            f.Size = 255;
            break;
    }
    return f;
}

// A `break` out of the switch means that the driver could not deliver the C type asked for, and
// leads to the text read at the end. Null gives an empty Value. The long reads throw through
// Statement::check when they fail, so they have no second attempt.
Value ReadColumn(Statement& st, SQLUSMALLINT column, const TFieldDef& field) {
    bool isNull = false;
    switch (field.DataType) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc: {
            SQLBIGINT v = 0;
            if (!readFixed(st, column, SQL_C_SBIGINT, v, isNull)) break;
            return isNull ? Value() : Value::integer(v);
        }
        case ftBoolean: {
            unsigned char v = 0;
            if (!readFixed(st, column, SQL_C_BIT, v, isNull)) break;
            return isNull ? Value() : Value::boolean(v != 0);
        }
        case ftFloat: {
            double v = 0;
            if (!readFixed(st, column, SQL_C_DOUBLE, v, isNull)) break;
            return isNull ? Value() : Value::real(v);
        }
        case ftBCD:
        case ftCurrency: {
            // Read as text so that the digits stay exact; a double would round them. Text that
            // Decimal cannot parse is returned as a string, not dropped.
            std::string text;
            if (!readLong(st, column, SQL_C_CHAR, text)) return Value();
            if (auto d = Decimal::parse(text)) return Value::decimal(*d);
            return Value::string(std::move(text));
        }
        case ftDate: {
            SQL_DATE_STRUCT v{};
            if (!readFixed(st, column, SQL_C_TYPE_DATE, v, isNull)) break;
            if (isNull) return Value();
            Date d{v.year, static_cast<std::uint8_t>(v.month), static_cast<std::uint8_t>(v.day)};
            // A date the Date type rejects is kept as text built from its parts without padding:
            // year 2024, month 2, day 30 gives "2024-2-30".
            return d.isValid()
                       ? Value::date(d)
                       : Value::string(std::to_string(v.year) + "-" + std::to_string(v.month) + "-" + std::to_string(v.day));
        }
        case ftTime: {
            // Text keeps a fraction of a second that SQL_TIME_STRUCT has no room for.
            std::string text;
            if (!readLong(st, column, SQL_C_CHAR, text)) return Value();
            if (auto t = Time::parse(text)) return Value::time(*t);
            return Value::string(std::move(text));
        }
        case ftDateTime: {
            SQL_TIMESTAMP_STRUCT v{};
            if (!readFixed(st, column, SQL_C_TYPE_TIMESTAMP, v, isNull)) break;
            if (isNull) return Value();
            Timestamp ts;
            ts.date = Date{v.year, static_cast<std::uint8_t>(v.month), static_cast<std::uint8_t>(v.day)};
            // ODBC counts the fraction in nanoseconds and Time takes microseconds: 123456789
            // becomes 123456, and the last three digits are lost.
            ts.time = Time::fromParts(v.hour, v.minute, v.second, static_cast<int>(v.fraction / 1000));
            return Value::timestamp(ts);
        }
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary: {
            std::string bytes;
            if (!readLong(st, column, SQL_C_BINARY, bytes)) return Value();
            return Value::blob(std::move(bytes));
        }
        default:
            return textValue(st, column);
    }
    // The source cannot give this value in the column's C type: its text, then.
    return textValue(st, column);
}

// SQLBindParameter stores addresses, and the driver reads them only when the statement runs. The
// value is therefore copied into a slot of this object, and both the object and the slot's address
// have to last until the execution is over. The switch first describes the value by its own kind;
// a known target type then adjusts that description.
void Parameters::bind(Statement& st, SQLUSMALLINT index, const Value& value, const SqlType& target) {
    Slot& s = slots_.emplace_back();
    SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR, digits = 0;
    SQLULEN size = 1;
    SQLPOINTER data = nullptr;
    SQLLEN bufferLength = 0;
    // The bytes are moved into the slot before their address is taken, so `data` points at memory
    // that the slot owns. An empty string still declares a column size of 1, because drivers may
    // refuse a size of 0.
    const auto text = [&](std::string bytes, SQLSMALLINT natural) {
        s.bytes = std::move(bytes);
        s.indicator = static_cast<SQLLEN>(s.bytes.size());
        cType = SQL_C_CHAR;
        sqlType = natural;
        size = std::max<SQLULEN>(1, s.bytes.size());
        data = s.bytes.data();
        bufferLength = static_cast<SQLLEN>(s.bytes.size());
    };
    switch (value.kind()) {
        case Value::Kind::Null:
            s.indicator = SQL_NULL_DATA;
            data = &s.indicator;  // never read
            break;
        case Value::Kind::Integer:
            s.integer = value.integerValue();
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            size = 19;
            data = &s.integer;
            break;
        case Value::Kind::Float:
            s.real = value.floatValue();
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            size = 15;
            data = &s.real;
            break;
        case Value::Kind::Decimal:
            text(value.decimalValue().toString(), SQL_DECIMAL);
            // Replaces the byte count that `text` set: a decimal's column size counts digits,
            // while the text also has a point and perhaps a sign.
            size = static_cast<SQLULEN>(value.decimalValue().precision());
            digits = static_cast<SQLSMALLINT>(value.decimalValue().scale());
            break;
        case Value::Kind::String:
            text(value.stringValue(), value.stringValue().size() > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR);
            break;
        case Value::Kind::Boolean:
            s.bit = value.booleanValue() ? 1 : 0;
            cType = SQL_C_BIT;
            sqlType = SQL_BIT;
            data = &s.bit;
            break;
        case Value::Kind::Date: {
            const Date& d = value.dateValue();
            s.date = {static_cast<SQLSMALLINT>(d.year), d.month, d.day};
            cType = SQL_C_TYPE_DATE;
            sqlType = SQL_TYPE_DATE;
            size = 10;
            data = &s.date;
            break;
        }
        case Value::Kind::Time: {
            const Time& t = value.timeValue();
            // SQL_TIME_STRUCT holds whole seconds, so a time with microseconds goes as text
            // instead. "12:30:00.250000" has 15 characters, 6 of them decimals.
            if (t.microsecond() != 0) {
                text(t.toString(), SQL_TYPE_TIME);
                size = 15;
                digits = 6;
                break;
            }
            s.time = {static_cast<SQLUSMALLINT>(t.hour()), static_cast<SQLUSMALLINT>(t.minute()),
                      static_cast<SQLUSMALLINT>(t.second())};
            cType = SQL_C_TYPE_TIME;
            sqlType = SQL_TYPE_TIME;
            size = 8;
            data = &s.time;
            break;
        }
        case Value::Kind::Timestamp: {
            const Timestamp& ts = value.timestampValue();
            s.timestamp = {static_cast<SQLSMALLINT>(ts.date.year),
                           ts.date.month,
                           ts.date.day,
                           static_cast<SQLUSMALLINT>(ts.time.hour()),
                           static_cast<SQLUSMALLINT>(ts.time.minute()),
                           static_cast<SQLUSMALLINT>(ts.time.second()),
                           static_cast<SQLUINTEGER>(ts.time.microsecond()) * 1000};
            cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            // "2024-01-31 12:30:00" has 19 characters; a point and six decimals make 26.
            size = ts.time.microsecond() ? 26 : 19;
            digits = ts.time.microsecond() ? 6 : 0;
            data = &s.timestamp;
            break;
        }
        case Value::Kind::Blob:
            s.bytes = value.blobValue();
            s.indicator = static_cast<SQLLEN>(s.bytes.size());
            cType = SQL_C_BINARY;
            sqlType = s.bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
            size = std::max<SQLULEN>(1, s.bytes.size());
            data = s.bytes.data();
            bufferLength = static_cast<SQLLEN>(s.bytes.size());
            break;
    }
    if (target.dataType != 0) {
        // The driver converts the value to the column's own type.
        sqlType = target.dataType;
        // The larger size wins, so a value is not declared shorter than it is: "abcde" for a
        // VARCHAR(3) is bound with size 5, and "ab" with size 3.
        if (isChar(sqlType) || isBinary(sqlType)) {
            size = std::max<SQLULEN>(size, target.size > 0 ? static_cast<SQLULEN>(target.size) : 1);
        } else if (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC) {
            if (target.size > 0) size = static_cast<SQLULEN>(target.size);
            digits = target.digits;
        } else if (sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TYPE_TIME) {
            // Keeps the finer of the two precisions: a value with microseconds keeps its 6 digits
            // for a target that has 3.
            digits = std::max(digits, target.digits);
        }
    }
    if (value.isNull() && sqlType == SQL_VARCHAR && target.dataType == 0) size = 1;
    st.check(SQLBindParameter(st.get(), index, SQL_PARAM_INPUT, cType, sqlType, size, digits, data, bufferLength, &s.indicator),
             "Cannot bind a parameter");
}

namespace {

// The first type the source lists for one of `wanted` (in that order), optionally auto-unique.
const TypeInfo* findType(Session& session, std::initializer_list<SQLSMALLINT> wanted, bool autoUnique = false) {
    // The order of `wanted` decides before the order of the source's list. Auto-unique types match
    // only when asked for, so an ordinary integer column does not become self-numbering. Names
    // with a blank or parenthesis are passed over, since withParams appends its parameters to the
    // end of the name. The pointer leads into the session's cached list and is not the caller's to
    // free.
    for (SQLSMALLINT w : wanted)
        for (const TypeInfo& t : session.types())
            if (t.dataType == w && t.autoUnique == autoUnique && t.name.find_first_of("() ") == std::string::npos) return &t;
    return nullptr;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The type's name with its create parameters filled in.
std::string withParams(const TypeInfo& t, std::int64_t length, int precision, int scale) {
    const std::string params = lower(t.createParams);
    // Both words are tested before "precision" alone, which would match here too and lose the
    // scale. With "precision,scale", 10 and 2, NUMERIC becomes NUMERIC(10,2).
    if (params.find("precision") != std::string::npos && params.find("scale") != std::string::npos)
        return t.name + "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    if (params.find("precision") != std::string::npos) return t.name + "(" + std::to_string(precision) + ")";
    // Matches wordings such as "max length" as well. A length of 0 is raised to 1.
    if (params.find("length") != std::string::npos) return t.name + "(" + std::to_string(std::max<std::int64_t>(length, 1)) + ")";
    return t.name;
}

std::string sized(Session& session, std::initializer_list<SQLSMALLINT> wanted, std::int64_t length, const char* portable,
                  std::initializer_list<SQLSMALLINT> longer) {
    const TypeInfo* t = findType(session, wanted);
    // A column size of 0 or less means that the limit is unknown, and the length is then taken to
    // fit. With a limit of 255, a length of 50 gives VARCHAR(50), while 1000 goes on to the long
    // type.
    if (t && (t->columnSize <= 0 || length <= t->columnSize)) return withParams(*t, length, 0, 0);
    // Past the longest the type holds: the source's long text type, else the type as it is.
    if (const TypeInfo* l = findType(session, longer)) return l->name;
    if (t) return withParams(*t, length, 0, 0);
    return std::string(portable) + "(" + std::to_string(std::max<std::int64_t>(length, 1)) + ")";
}

}  // namespace

// The first call for a session may run SQLGetTypeInfo, which opens a statement and can park open
// cursors.
std::string ColumnTypeFor(Session& session, const TFieldDef& field) {
    const auto named = [&](std::initializer_list<SQLSMALLINT> wanted, const char* portable) -> std::string {
        const TypeInfo* t = findType(session, wanted);
        return t ? t->name : portable;
    };
    const auto numeric = [&](int precision, int scale) -> std::string {
        if (const TypeInfo* t = findType(session, {SQL_NUMERIC, SQL_DECIMAL})) return withParams(*t, 0, precision, scale);
        return "NUMERIC(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    };
    switch (field.DataType) {
        case ftString:
            // A string field without a size has no length to declare, so the long text types are
            // tried first.
            if (field.Size == 0) return named({SQL_LONGVARCHAR, SQL_WLONGVARCHAR}, "VARCHAR(255)");
            return sized(session, {SQL_VARCHAR, SQL_WVARCHAR}, field.Size, "VARCHAR", {SQL_LONGVARCHAR, SQL_WLONGVARCHAR});
        case ftSmallint:
            return named({SQL_SMALLINT}, "SMALLINT");
        case ftInteger:
            // BIGINT comes first because a field of this type may hold 64-bit values (Integer64 in
            // FieldDefFor).
            return named({SQL_BIGINT, SQL_INTEGER}, "BIGINT");
        case ftWord:
            // An unsigned 16-bit value reaches 65535, past the 32767 of a SMALLINT, hence the next
            // wider type.
            return named({SQL_INTEGER, SQL_BIGINT}, "INTEGER");
        case ftAutoInc:
            // Prefers a type that the source marks as numbering itself; otherwise the column is a
            // plain integer key. SQLite numbers the rows of an INTEGER PRIMARY KEY by itself.
            if (const TypeInfo* t = findType(session, {SQL_INTEGER, SQL_BIGINT}, true)) return t->name + " PRIMARY KEY";
            return named({SQL_INTEGER}, "INTEGER") + " PRIMARY KEY";
        case ftBoolean:
            return named({SQL_BIT}, "SMALLINT");
        case ftFloat:
            return named({SQL_DOUBLE, SQL_FLOAT}, "DOUBLE PRECISION");
        case ftCurrency:
            return numeric(19, 4);
        case ftBCD: {
            const int scale = field.Size;
            // Without a precision, 18 digits are left before the point, up to 38 in total: scale 4
            // gives NUMERIC(22,4), scale 25 gives NUMERIC(38,25). The max() below keeps the
            // precision from falling under the scale, so scale 40 gives NUMERIC(40,40).
            const int precision = field.Precision ? field.Precision : std::min(38, 18 + scale);
            return numeric(std::max(precision, scale), scale);
        }
        case ftDate:
            return named({SQL_TYPE_DATE}, "DATE");
        case ftTime:
            return named({SQL_TYPE_TIME}, "TIME");
        case ftDateTime:
            return named({SQL_TYPE_TIMESTAMP}, "TIMESTAMP");
        case ftMemo:
        case ftFmtMemo:
            return named({SQL_LONGVARCHAR, SQL_WLONGVARCHAR}, "VARCHAR(4000)");
        case ftBytes:
            // Without a listed fixed-length type, or without a size, the field is treated as
            // variable-length bytes below.
            if (const TypeInfo* t = findType(session, {SQL_BINARY}); t && field.Size > 0) return withParams(*t, field.Size, 0, 0);
            [[fallthrough]];
        case ftVarBytes:
            // A size of 0 or one past the type's limit goes to the long binary type, which is
            // named without a length.
            if (const TypeInfo* t = findType(session, {SQL_VARBINARY});
                t && field.Size > 0 && (t->columnSize <= 0 || field.Size <= t->columnSize))
                return withParams(*t, field.Size, 0, 0);
            return named({SQL_LONGVARBINARY, SQL_VARBINARY}, "BLOB");
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
            return named({SQL_LONGVARBINARY, SQL_VARBINARY}, "BLOB");
        default:
            return sized(session, {SQL_VARCHAR, SQL_WVARCHAR}, 255, "VARCHAR", {SQL_LONGVARCHAR});
    }
}

}  // namespace db::odbc
