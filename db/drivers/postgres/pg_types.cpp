/*
 * Translates between PostgreSQL's column types and the program's fields and values, in both
 * directions. Coming in, FieldDefForType() turns a type's OID, modifier and category into a field
 * definition, and ReadText() turns the server's text into a value. Going out, ParameterText()
 * writes a value as parameter text, AppendCopyLines() writes rows as COPY text, and
 * ColumnTypeFor() names a column type for a field. The COPY path writes common kinds in place and
 * leaves the rest to ParameterText(), so a change to one text form has to be made in both.
 */
#include "db/drivers/postgres/pg_types.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "db/core/errors.h"

namespace db::postgres {

namespace {

// Out-of-range sizes are pinned rather than wrapped: -2 gives 0 and 70000 gives 65535, where a
// bare cast would give 4464.
std::uint16_t clampSize(long n) { return static_cast<std::uint16_t>(n < 0 ? 0 : (n > 65535 ? 65535 : n)); }

bool isIntegerType(Oid type) { return type == oid::kInt2 || type == oid::kInt4 || type == oid::kInt8 || type == oid::kOid; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// bytea's hex output: \x followed by two digits a byte.
std::optional<std::string> decodeHex(std::string_view text) {
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve((text.size() - 2) / 2);
    for (std::size_t i = 2; i < text.size(); i += 2) {
        // Reading i + 1 stays inside the text because the length was found to be even.
        int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// money in the C locale: "$1,234.56", "-$0.50".
std::optional<Decimal> parseMoney(std::string_view text) {
    // Dropping the currency sign and the thousands separators leaves a plain number: "1234.56" and
    // "-0.50" for the examples above.
    std::string digits;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') digits += c;
    return Decimal::parse(digits);
}

// A timestamp with time zone without its offset ("2024-01-02 03:04:05.5+01:30").
std::string_view withoutOffset(std::string_view text) {
    // In the example the last sign is at 21, behind the date, and the text is cut there. Without
    // an offset the last sign is the date's own hyphen at 7, hence the test against 10. The clock
    // time is kept as sent, with no conversion.
    std::size_t at = text.find_last_of("+-");
    return at != std::string_view::npos && at > 10 ? text.substr(0, at) : text;
}

std::string integralText(const Value& value) {
    if (value.kind() == Value::Kind::Decimal) {
        // Only a decimal that stays equal without its fraction has an integral form: 12.00 does,
        // 12.5 does not.
        if (auto i = value.decimalValue().rescaled(0); i == value.decimalValue()) return i.toString();
    } else if (value.kind() == Value::Kind::Float) {
        double d = value.floatValue();
        // The bound lies just under 2^63 (about 9.22e18), beyond which the cast to long long would
        // be undefined.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return std::to_string(static_cast<long long>(d));
    } else if (value.kind() == Value::Kind::Boolean) {
        // The server does not accept "true" as integer input, so a boolean goes to an integer
        // column as a digit.
        return value.booleanValue() ? "1" : "0";
    }
    // Empty means no integral form; ParameterText() then goes on with the value's ordinary text.
    return {};
}

}  // namespace

// False for the types that FieldDefForType() handles by their OID alone, which spares the caller a
// catalog lookup. The two lists must agree: a type named here without a case there would be
// described by its default branch with no real category.
bool NeedsCategory(Oid type) {
    switch (type) {
        case oid::kBool:
        case oid::kBytea:
        case oid::kChar:
        case oid::kName:
        case oid::kInt8:
        case oid::kInt2:
        case oid::kInt4:
        case oid::kText:
        case oid::kOid:
        case oid::kJson:
        case oid::kXml:
        case oid::kFloat4:
        case oid::kFloat8:
        case oid::kMoney:
        case oid::kBpchar:
        case oid::kVarchar:
        case oid::kDate:
        case oid::kTime:
        case oid::kTimestamp:
        case oid::kTimestampTz:
        case oid::kNumeric:
        case oid::kUuid:
        case oid::kJsonb:
            return false;
        default:
            return true;
    }
}

// The modifier is -1 for a column declared without one. For numeric, varchar and bpchar it
// otherwise carries an offset of 4, hence the tests and subtractions below.
TFieldDef FieldDefForType(Oid type, int typmod, char category) {
    TFieldDef f;
    switch (type) {
        case oid::kInt2:
            f.DataType = ftSmallint;
            break;
        case oid::kInt4:
            f.DataType = ftInteger;
            break;
        case oid::kInt8:
        case oid::kOid:  // unsigned 32-bit: beyond a signed 32-bit integer
            f.DataType = ftInteger;
            f.Integer64 = true;
            break;
        case oid::kNumeric:
            f.DataType = ftBCD;
            if (typmod >= 4) {
                // (precision << 16 | scale) + 4, the scale an 11-bit signed number.
                int packed = typmod - 4;
                // Flipping and subtracting 1024 extends the sign of the 11 bits: 2 stays 2, while
                // 2046 becomes 1022 and then -2, which clampSize() turns into 0. For numeric(10,2)
                // the packed value is 655362, giving precision 10 and scale 2.
                int scale = ((packed & 0x7ff) ^ 1024) - 1024;
                f.Precision = clampSize((packed >> 16) & 0xffff);
                f.Size = clampSize(scale);
            }
            break;
        case oid::kFloat4:
        case oid::kFloat8:
            f.DataType = ftFloat;
            break;
        case oid::kMoney:
            f.DataType = ftCurrency;
            break;
        case oid::kBool:
            f.DataType = ftBoolean;
            break;
        case oid::kBpchar:
        case oid::kVarchar:
            if (typmod >= 4) {
                f.DataType = ftString;
                // varchar(20) arrives with modifier 24.
                f.Size = clampSize(typmod - 4);
            } else {
                f.DataType = ftMemo;
                f.UnsizedText = true;
            }
            break;
        case oid::kText:
            f.DataType = ftMemo;
            f.UnsizedText = true;
            break;
        case oid::kJson:
        case oid::kJsonb:
        case oid::kXml:
            f.DataType = ftMemo;
            break;
        case oid::kName:
            f.DataType = ftString;
            // A name holds at most 63 bytes in a standard server build.
            f.Size = 63;
            break;
        case oid::kChar:
            f.DataType = ftString;
            f.Size = 1;
            break;
        case oid::kUuid:
            f.DataType = ftString;
            // 32 hexadecimal digits and 4 hyphens.
            f.Size = 36;
            break;
        case oid::kDate:
            f.DataType = ftDate;
            break;
        case oid::kTime:
            f.DataType = ftTime;
            break;
        case oid::kTimestamp:
        case oid::kTimestampTz:
            f.DataType = ftDateTime;
            break;
        case oid::kBytea:
            f.DataType = ftBlob;
            break;
        default:
            // Category 'A' marks array types, whose text can grow long, so they become memos.
            // Other types without a case above are shown as strings of 255.
            if (category == 'A') {
                f.DataType = ftMemo;
            } else {
                f.DataType = ftString;
                f.Size = 255;
            }
            break;
    }
    return f;
}

// A text that its type's parser refuses leaves the switch and is returned as a string, so a value
// such as an infinite date is kept as the server wrote it. A null has no text to tell it from an
// empty one here, so the caller has to sort nulls out first.
Value ReadText(std::string_view text, Oid type, const TFieldDef& field) {
    switch (type) {
        case oid::kInt2:
        case oid::kInt4:
        case oid::kInt8:
        case oid::kOid:
            // The view need not end in a NUL, which strtoll() relies on, so it gets a copy.
            return Value::integer(std::strtoll(std::string(text).c_str(), nullptr, 10));
        case oid::kFloat4:
        case oid::kFloat8:
            // strtod() also reads "NaN", "Infinity" and "-Infinity", so these remain
            // floating-point values.
            return Value::real(std::strtod(std::string(text).c_str(), nullptr));
        case oid::kNumeric:
            if (auto d = Decimal::parse(text)) return Value::decimal(*d);
            break;
        case oid::kMoney:
            if (auto d = parseMoney(text)) return Value::decimal(*d);
            break;
        case oid::kBool:
            if (text == "t") return Value::boolean(true);
            if (text == "f") return Value::boolean(false);
            break;
        case oid::kDate:
            if (auto d = Date::parse(text)) return Value::date(*d);
            break;
        case oid::kTime:
            if (auto t = Time::parse(text)) return Value::time(*t);
            break;
        case oid::kTimestamp:
            if (auto ts = Timestamp::parse(text)) return Value::timestamp(*ts);
            break;
        case oid::kTimestampTz:
            if (auto ts = Timestamp::parse(withoutOffset(text))) return Value::timestamp(*ts);
            break;
        case oid::kBytea:
            if (auto bytes = decodeHex(text)) return Value::blob(std::move(*bytes));
            break;
        default:
            break;
    }
    (void)field;
    return Value::string(std::string(text));
}

std::string ParameterText(const Value& value, Oid target) {
    // The target is looked at before the value's kind: a float 12.0 bound for an integer column
    // goes as "12", while 12.5 has no integral form and goes on as ordinary text.
    if (isIntegerType(target)) {
        std::string integral = integralText(value);
        if (!integral.empty()) return integral;
    }
    // As text the server takes only 1 and 0 among numbers for a boolean, so a value such as 5 is
    // sent as "true".
    if (target == oid::kBool && value.kind() == Value::Kind::Integer) return value.integerValue() ? "true" : "false";
    switch (value.kind()) {
        case Value::Kind::Null:
            // Empty text alone would read as an empty string; the callers mark a null separately,
            // Params::add() with a null pointer and AppendCopyField() with \N.
            return {};
        case Value::Kind::Float: {
            double d = value.floatValue();
            // These are spelled out the way PostgreSQL reads them; only finite numbers reach
            // FormatDouble().
            if (std::isnan(d)) return "NaN";
            if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
            return FormatDouble(d);
        }
        case Value::Kind::String: {
            const std::string& s = value.stringValue();
            // A text parameter is passed to libpq as a C string and would be cut at the NUL, so
            // the value is refused instead.
            if (s.find('\0') != std::string::npos)
                throw EDatabaseError("A text value holds a NUL character, which PostgreSQL text cannot store",
                                     ErrorKind::BadValue);
            return s;
        }
        case Value::Kind::Blob:
            return value.blobValue();
        default:
            return value.AsString();
    }
}

namespace {

// Text into a COPY field: backslash, tab, newline and carriage return escaped, the runs between
// them appended whole.
void appendCopyText(std::string& line, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' && c != '\t' && c != '\n' && c != '\r') continue;
        // For a, tab, b this appends "a", then a backslash and "t"; the "b" is left to the append
        // after the loop.
        line.append(text, from, i - from);
        line += '\\';
        line += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        from = i + 1;
    }
    line.append(text, from, std::string_view::npos);
}

}  // namespace

void AppendCopyField(std::string& line, const Value& value, Oid target) {
    if (value.isNull()) {
        // A string holding these same two characters cannot be mistaken for a null, because
        // appendCopyText() doubles its backslash.
        line += "\\N";
        return;
    }
    switch (value.kind()) {
        case Value::Kind::Blob: {
            static const char* kHex = "0123456789abcdef";
            // This writes two backslashes and an x. COPY reads the pair as one backslash, which
            // leaves the \x that opens bytea's hex form; a byte 0x4a follows as "4a".
            line += "\\\\x";
            for (unsigned char c : value.blobValue()) {
                line += kHex[c >> 4];
                line += kHex[c & 15];
            }
            return;
        }
        case Value::Kind::Integer:
            // Its digits, as ParameterText gives them to every column but a boolean one.
            if (target != oid::kBool) {
                // The longest 64-bit integer takes 20 characters with its sign, so the buffer is
                // large enough and the conversion cannot fail.
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, value.integerValue()).ptr;
                line.append(digits, end);
                return;
            }
            break;
        case Value::Kind::String: {
            const std::string& text = value.stringValue();
            if (text.find('\0') != std::string::npos) break;  // refused by ParameterText
            appendCopyText(line, text);
            return;
        }
        // The texts ParameterText gives to a column that is not an integer one, written in
        // place; none holds a character that COPY escapes.
        case Value::Kind::Decimal:
            // An integer column needs the integral form (12.00 as "12", true as "1"), so for one
            // these kinds leave the switch and go through ParameterText().
            if (!isIntegerType(target)) {
                value.decimalValue().appendTo(line);
                return;
            }
            break;
        case Value::Kind::Date:
            if (!isIntegerType(target)) {
                line += value.dateValue().toString();
                return;
            }
            break;
        case Value::Kind::Boolean:
            if (!isIntegerType(target)) {
                line += value.booleanValue() ? "true" : "false";
                return;
            }
            break;
        default:
            break;
    }
    // Reached by the kinds and targets not written above, and by a string with a NUL, for which
    // ParameterText() throws before this field adds anything to the line.
    appendCopyText(line, ParameterText(value, target));
}

// Writes one line per row with exactly as many fields as there are types: a shorter row is filled
// up with nulls, and values beyond the types are left out. If a field throws, the rows and fields
// before it are already in `out`.
void AppendCopyLines(std::string& out, std::span<const Row> rows, const std::vector<Oid>& types) {
    static const Value kNull;
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < types.size(); ++i) {
            if (i) out += '\t';
            AppendCopyField(out, i < row.size() ? row[i] : kNull, types[i]);
        }
        out += '\n';
    }
}

// Gives the type for a new column. It is not an exact inverse of FieldDefForType(): an int4 column
// is read as ftInteger and would be created as bigint.
std::string ColumnTypeFor(const TFieldDef& field) {
    switch (field.DataType) {
        case ftString:
            return field.Size > 0 ? "varchar(" + std::to_string(field.Size) + ")" : "text";
        case ftSmallint:
            return "smallint";
        case ftInteger:
            // Used whether or not Integer64 is set, so 64-bit values fit as well.
            return "bigint";
        case ftWord:
            // smallint is signed and ends at 32767, too low for an unsigned 16-bit word.
            return "integer";
        case ftAutoInc:
            return "bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
        case ftBoolean:
            return "boolean";
        case ftFloat:
            return "double precision";
        case ftCurrency:
            return "money";
        case ftBCD: {
            if (field.Precision == 0 && field.Size == 0) return "numeric";
            int scale = field.Size;
            // Only the scale may be known: Size 4 without a precision gives numeric(32,4). A
            // precision below the scale is raised to it, so 2 and 5 give numeric(5,5), and 1000 is
            // the highest precision PostgreSQL lets a column declare.
            int precision = field.Precision > 0 ? field.Precision : 32;
            if (precision < scale) precision = scale;
            if (precision > 1000) precision = 1000;
            return "numeric(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
        }
        case ftDate:
            return "date";
        case ftTime:
            return "time";
        case ftDateTime:
            return "timestamp";
        case ftMemo:
        case ftFmtMemo:
        case ftUnknown:
        case ftCursor:
            return "text";
        default:
            // Field types without a case above, ftBlob among them, are stored as raw bytes.
            return "bytea";
    }
}

}  // namespace db::postgres
