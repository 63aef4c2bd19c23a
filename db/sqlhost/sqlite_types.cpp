/*
 * Translates between SQLite's storage classes and this library's field definitions and values, in
 * both directions. A declared type or a storage class first becomes a TFieldDef, and that
 * definition then steers how each stored value is read. ReadColumn and ReadValue fetch from a
 * statement or a function argument and leave the conversion to FromStorage, apart from the cases
 * ReadColumn settles itself. Going back, BindValue and BindKeptValue share one bind routine that
 * differs only in who keeps the bytes, while ResultValue hands values to SQL expressions. Stored
 * data that does not fit its field's type is passed on in the form it was stored in, not refused.
 */
#include "db/sqlhost/sqlite_types.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "db/core/config.h"
#include "types/number_text.h"

namespace db::sqlite {

namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The numbers inside "(p,s)" of a declared type; -1 when absent.
void typeArgs(const std::string& decl, int& first, int& second) {
    // Both stay -1 without a parenthesis, and second stays -1 without a comma: "VARCHAR(20)" gives
    // 20 and -1, "DECIMAL(10,2)" gives 10 and 2. atoi stops at the first character that is not a
    // digit, and gives 0 for a word such as "(MAX)".
    first = second = -1;
    std::size_t open = decl.find('(');
    if (open == std::string::npos) return;
    first = std::atoi(decl.c_str() + open + 1);
    std::size_t comma = decl.find(',', open);
    if (comma != std::string::npos) second = std::atoi(decl.c_str() + comma + 1);
}

// Sizes are 16 bits wide, so a plain cast would wrap 70000 to 4464; here it becomes 65535, and the
// -1 of an absent argument becomes 0.
std::uint16_t clampSize(int n) { return static_cast<std::uint16_t>(n < 0 ? 0 : (n > 65535 ? 65535 : n)); }

// Rounded half away from zero to the field's scale, on the exact decimal of the text.
Value decimalFromText(const std::string& text, const TFieldDef& field) {
    auto d = ParseNumberText(text);
    // Text that is no number stays a string, so the reader still sees what the column holds.
    if (!d) return Value::string(text);
    // A scale of 0 means no fixed scale: the digits are kept as written, not rounded to a whole
    // number.
    return Value::decimal(field.Size > 0 ? d->rescaled(field.Size) : *d);
}

}  // namespace

TFieldDef FieldDefForDeclaredType(const std::string& declaredType) {
    TFieldDef f;
    std::string d = AsciiUpper(declaredType);
    // Without a parenthesis find gives npos and the whole name is taken. Spaces before the
    // parenthesis go too, so "VARCHAR (20)" matches as "VARCHAR".
    std::string base = d.substr(0, d.find('('));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    int a, b;
    typeArgs(d, a, b);
    // The field-type names themselves, after an affinity word, as the local tables declare their
    // columns ("NAME TEXT String(20)", "PRICE NUMERIC BCD(10,2)").
    std::string named = base;
    // The space that ends each affinity word matters: a bare "INTEGER" is not stripped, so named
    // still equals base, which the Integer64 test below relies on. "NUMERIC BCD(10,2)" leaves
    // "BCD", with 10 and 2 already read from the full text.
    for (const char* affinity : {"TEXT ", "INTEGER ", "REAL ", "NUMERIC ", "BLOB "})
        if (named.rfind(affinity, 0) == 0) named = named.substr(std::string(affinity).size());
    // A match here returns at once, before the SQL names and the affinity rules below are tried.
    for (int t = ftString; t < kFieldTypeCount; ++t) {
        if (named == AsciiUpper(FieldTypeText[static_cast<std::size_t>(t)])) {
            f.DataType = static_cast<TFieldType>(t);
            if (f.DataType == ftBCD) {
                f.Precision = clampSize(a);
                f.Size = clampSize(b < 0 ? 0 : b);
            } else if (a > 0) {
                f.Size = clampSize(a);
            }
            // A plain INTEGER is SQLite's own, which holds 64 bits; a local table's "INTEGER
            // Integer" is a field of the file's own integer type.
            f.Integer64 = f.DataType == ftInteger && named == base;
            return f;
        }
    }
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (base == n) return true;
        return false;
    };
    // Exact names must come before the substring rules: "SMALLINT" also contains "INT" and would
    // otherwise become a 64-bit integer.
    if (is({"SMALLINT", "TINYINT", "INT2"})) f.DataType = ftSmallint;
    else if (is({"BOOLEAN", "BOOL", "BIT"})) f.DataType = ftBoolean;
    else if (is({"DATE"})) f.DataType = ftDate;
    else if (is({"TIME"})) f.DataType = ftTime;
    else if (is({"DATETIME", "TIMESTAMP"})) f.DataType = ftDateTime;
    else if (is({"MONEY", "CURRENCY"})) f.DataType = ftCurrency;
    else if (is({"UUID", "GUID"})) {
        f.DataType = ftString;
        // The usual text form of a UUID: 32 hex digits and four hyphens.
        f.Size = 36;
    } else if (is({"NUMERIC", "DECIMAL"})) {
        f.DataType = ftBCD;
        f.Precision = clampSize(a);
        f.Size = clampSize(b < 0 ? 0 : b);
    } else if (is({"CHAR", "VARCHAR", "NCHAR", "NVARCHAR", "CHARACTER", "VARYING CHARACTER", "NATIVE CHARACTER",
                   "CHARACTER VARYING"})) {
        // A missing or zero length leaves no size to give a string field, so the column becomes a
        // memo marked as unsized text.
        if (a > 0) {
            f.DataType = ftString;
            f.Size = clampSize(a);
        } else {
            f.DataType = ftMemo;
            f.UnsizedText = true;
        }
    } else if (is({"BLOB", "BINARY", "VARBINARY", "BYTEA"})) f.DataType = ftBlob;
    // SQLite's own affinity rules for everything else.
    else if (contains(base, "INT")) {
        // INT is tested first, as SQLite does, so a name that also contains "CHAR" or "FLOA" is
        // still an integer.
        f.DataType = ftInteger;
        f.Integer64 = true;
    }
    else if (contains(base, "CHAR") || contains(base, "CLOB") || contains(base, "TEXT")) {
        f.DataType = ftMemo;
        f.UnsizedText = true;
    }
    else if (base.empty() || contains(base, "BLOB")) f.DataType = ftBlob;
    else if (contains(base, "REAL") || contains(base, "FLOA") || contains(base, "DOUB")) f.DataType = ftFloat;
    else {
        // SQLite's NUMERIC affinity sets no scale; Size 0 makes FromStorage keep each value's own
        // decimals.
        f.DataType = ftBCD;
        f.Size = 0;
    }
    return f;
}

// For columns with no declared type to go by, such as expressions. NULL shares the default with
// text, since a null says nothing about the type.
TFieldDef FieldDefForStorageClass(int storageClass) {
    TFieldDef f;
    switch (storageClass) {
        case SQLITE_INTEGER:
            f.DataType = ftInteger;
            f.Integer64 = true;
            break;
        case SQLITE_FLOAT: f.DataType = ftFloat; break;
        case SQLITE_BLOB: f.DataType = ftBlob; break;
        default:
            f.DataType = ftString;
            f.Size = 255;
            break;
    }
    return f;
}

// Only the argument that belongs to `type` is read, so callers may pass zeros or empty strings for
// the others. NULL and BLOB are settled before the field type is looked at.
Value FromStorage(int type, long long i, double r, std::string text, const std::string& blob, const TFieldDef& field) {
    switch (type) {
        case SQLITE_NULL: return Value();
        case SQLITE_BLOB: return Value::blob(blob);
        default: break;
    }
    switch (field.DataType) {
        case ftBoolean:
            if (type == SQLITE_INTEGER) return Value::boolean(i != 0);
            if (type == SQLITE_FLOAT) return Value::boolean(r != 0);
            {
                std::string u = AsciiUpper(text);
                if (u == "TRUE" || u == "T" || u == "1") return Value::boolean(true);
                if (u == "FALSE" || u == "F" || u == "0") return Value::boolean(false);
            }
            // Other words, such as "yes", are not guessed at and stay text.
            return Value::string(text);
        case ftBCD:
            if (type == SQLITE_INTEGER) {
                Decimal d = Decimal::fromInteger(i);
                // An integer takes on the field's scale: 5 in a field of Size 2 becomes 5.00.
                return Value::decimal(field.Size > 0 ? d.rescaled(field.Size) : d);
            }
            // A double is taken as the shortest decimal that reads back as it (1.005, not
            // 1.00499999999999989...).
            if (type == SQLITE_FLOAT) return decimalFromText(FormatDouble(r), field);
            return decimalFromText(text, field);
        case ftFloat:
        case ftCurrency:
            if (type == SQLITE_INTEGER) return Value::real(static_cast<double>(i));
            if (type == SQLITE_FLOAT) return Value::real(r);
            // The exact text of a decimal number (a table file's Currency or F field); the exponent
            // form is a double's.
            if (auto d = ParseNumberText(text))
                return text.find_first_of("eE") == std::string::npos ? Value::decimal(std::move(*d))
                                                                     : Value::real(std::strtod(text.c_str(), nullptr));
            return Value::string(text);
        case ftDate:
            if (type == SQLITE_TEXT) {
                // A plain date is tried first; a full timestamp in a date column then gives its
                // day and loses its time.
                if (auto d = Date::parse(text)) return Value::date(*d);
                if (auto ts = Timestamp::parse(text)) return Value::date(ts->date);
            }
            break;
        case ftTime:
            if (type == SQLITE_TEXT)
                if (auto t = Time::parse(text)) return Value::time(*t);
            break;
        case ftDateTime:
            if (type == SQLITE_TEXT)
                if (auto ts = Timestamp::parse(text)) return Value::timestamp(*ts);
            break;
        default: break;
    }
    // Reached by fields with no conversion of their own and by date or time fields whose value did
    // not parse or is not text. An integer in a DATE column therefore arrives as an integer.
    if (type == SQLITE_INTEGER) return Value::integer(i);
    if (type == SQLITE_FLOAT) return Value::real(r);
    return Value::string(std::move(text));
}

Value ReadColumn(sqlite3_stmt* stmt, int i, const TFieldDef& field) {
    // The type is asked for before any value is fetched, because SQLite leaves it undefined once a
    // fetch has converted the column.
    int type = sqlite3_column_type(stmt, i);
    switch (type) {
        case SQLITE_NULL: return Value();
        case SQLITE_INTEGER:
            // These shortcuts give the same value FromStorage would, without the detour; a change
            // to its handling of these fields must be made here as well.
            if (field.DataType == ftInteger || field.DataType == ftSmallint || field.DataType == ftAutoInc ||
                field.DataType == ftWord)
                return Value::integer(sqlite3_column_int64(stmt, i));
            return FromStorage(type, sqlite3_column_int64(stmt, i), 0, {}, {}, field);
        case SQLITE_FLOAT:
            if (field.DataType == ftFloat) return Value::real(sqlite3_column_double(stmt, i));
            return FromStorage(type, 0, sqlite3_column_double(stmt, i), {}, {}, field);
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(stmt, i);
            int n = sqlite3_column_bytes(stmt, i);
            return Value::blob(std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)));
        }
        default: {
            const unsigned char* p = sqlite3_column_text(stmt, i);
            // The length is asked for after the text: fetching the text may convert it to UTF-8,
            // and the byte count has to be that of the converted form.
            int n = sqlite3_column_bytes(stmt, i);
            std::string text(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            if (field.DataType == ftString || field.DataType == ftMemo) return Value::string(std::move(text));
            return FromStorage(type, 0, 0, std::move(text), {}, field);
        }
    }
}

Value ReadValue(sqlite3_value* v, const TFieldDef& field) {
    int type = sqlite3_value_type(v);
    std::string text, blob;
    if (type == SQLITE_TEXT)
        text.assign(reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<std::size_t>(sqlite3_value_bytes(v)));
    if (type == SQLITE_BLOB) {
        const void* p = sqlite3_value_blob(v);
        blob.assign(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_value_bytes(v)));
    }
    // Text and bytes are already copied into strings of their own, so these numeric reads cannot
    // disturb them. Both are made whatever the type is, and FromStorage ignores the one that does
    // not apply.
    return FromStorage(type, sqlite3_value_int64(v), sqlite3_value_double(v), std::move(text), blob, field);
}

static std::string textOf(const Value& value) { return value.AsString(); }

namespace {

// `keep` is how SQLite holds text and bytes: SQLITE_TRANSIENT copies them, SQLITE_STATIC uses
// them where they are.
int bind(sqlite3_stmt* stmt, int i, const Value& value, sqlite3_destructor_type keep) {
    // Parameters count from 1, unlike the columns of ReadColumn. SQLite's result code goes back to
    // the caller unexamined.
    switch (value.kind()) {
        case Value::Kind::Null: return sqlite3_bind_null(stmt, i);
        case Value::Kind::Integer: return sqlite3_bind_int64(stmt, i, value.integerValue());
        case Value::Kind::Float: return sqlite3_bind_double(stmt, i, value.floatValue());
        case Value::Kind::Boolean: return sqlite3_bind_int(stmt, i, value.booleanValue() ? 1 : 0);
        case Value::Kind::Blob: {
            const std::string& b = value.blobValue();
            // data() of an empty string is not null, so an empty blob is bound as a zero-length
            // blob; a null pointer would bind NULL.
            return sqlite3_bind_blob64(stmt, i, b.data(), b.size(), keep);
        }
        case Value::Kind::String: {
            const std::string& s = value.stringValue();
            return sqlite3_bind_text64(stmt, i, s.data(), s.size(), keep, SQLITE_UTF8);
        }
        case Value::Kind::Date: {
            // Exactly the ten characters of YYYY-MM-DD with no terminator, hence the explicit
            // length. The buffer dies with this block, so SQLite must copy it whatever `keep`
            // says. A date that toChars refuses goes on to the general text form below.
            char text[10];
            if (!value.dateValue().toChars(text)) break;
            return sqlite3_bind_text64(stmt, i, text, sizeof text, SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        case Value::Kind::Decimal: {
            char text[Decimal::kShortTextSize];
            // Decimals are bound as text to keep every digit. A result of 0 means the short buffer
            // was not used, and the text is then built as a string.
            if (std::size_t n = value.decimalValue().toChars(text))
                return sqlite3_bind_text64(stmt, i, text, n, SQLITE_TRANSIENT, SQLITE_UTF8);
            std::string s = textOf(value);
            return sqlite3_bind_text64(stmt, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        default: break;
    }
    std::string s = textOf(value);
    return sqlite3_bind_text64(stmt, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

// SQLite takes its own copy, so the value may change or go away as soon as this returns.
int BindValue(sqlite3_stmt* stmt, int i, const Value& value) { return bind(stmt, i, value, SQLITE_TRANSIENT); }

// Strings and blobs are not copied: the value must stay alive and unchanged until the statement
// has finished with the binding, as writeByKey arranges for its rows. Passing a temporary would
// leave SQLite reading freed memory.
int BindKeptValue(sqlite3_stmt* stmt, int i, const Value& value) { return bind(stmt, i, value, SQLITE_STATIC); }

void ResultValue(sqlite3_context* ctx, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null: sqlite3_result_null(ctx); break;
        case Value::Kind::Integer: sqlite3_result_int64(ctx, value.integerValue()); break;
        case Value::Kind::Float: sqlite3_result_double(ctx, value.floatValue()); break;
        case Value::Kind::Boolean: sqlite3_result_int(ctx, value.booleanValue() ? 1 : 0); break;
        case Value::Kind::Blob: {
            const std::string& b = value.blobValue();
            sqlite3_result_blob64(ctx, b.data(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        case Value::Kind::String: {
            const std::string& s = value.stringValue();
            sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case Value::Kind::Decimal: {
            // Exact when it fits an integer; otherwise the nearest double keeps SQL arithmetic
            // and comparisons numeric.
            const Decimal& d = value.decimalValue();
            // Unlike bind, which sends decimals as text, this gives SQL a number: 42 becomes an
            // integer, while 1.5 and 42.00, having a scale, become doubles.
            if (auto i = d.toInt64(); i && d.scale() == 0) sqlite3_result_int64(ctx, *i);
            else sqlite3_result_double(ctx, d.toDouble());
            break;
        }
        default: {
            std::string s = textOf(value);
            sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
    }
}

// Names are chosen so that FieldDefForDeclaredType reads back a matching field where SQL has one:
// a string of Size 20 becomes VARCHAR(20) and returns as the same. Some kinds merge, as a word or
// an auto-increment field comes back as a plain integer.
std::string DeclaredTypeFor(const TFieldDef& field) {
    switch (field.DataType) {
        case ftString: return field.Size > 0 ? "VARCHAR(" + std::to_string(field.Size) + ")" : "TEXT";
        case ftSmallint: return "SMALLINT";
        case ftInteger:
        case ftWord: return "INTEGER";
        // SQLite makes a primary key an alias of the rowid only when its declared type is exactly
        // INTEGER.
        case ftAutoInc: return "INTEGER";
        case ftBoolean: return "BOOLEAN";
        case ftFloat: return "DOUBLE";
        case ftCurrency: return "MONEY";
        case ftBCD: {
            // A field without a precision still needs one to be written before its scale, so 32
            // stands in: Size 4 gives DECIMAL(32,4).
            int precision = field.Precision > 0 ? field.Precision : 32;
            return "DECIMAL(" + std::to_string(precision) + "," + std::to_string(field.Size) + ")";
        }
        case ftDate: return "DATE";
        case ftTime: return "TIME";
        case ftDateTime: return "DATETIME";
        case ftMemo:
        case ftFmtMemo: return "TEXT";
        default: return "BLOB";
    }
}

}  // namespace db::sqlite
