/*
 * Works out what a value would become if it went through SQLite and came back as the result
 * field's type, without running a statement. Values the trip leaves alone are picked out first.
 * The others take the form SQLite would be given, an integer, a float or text, and are converted
 * back by sqlite::FromStorage, with direct routes for decimals and plain text. In a decimal column
 * numbers travel as text, which is why the flag decides so many cases.
 */
#include "db/drivers/local/select_value.h"

#include <sqlite3.h>

#include <cmath>

#include "db/sqlhost/sqlite_types.h"

namespace db::local {

bool IsDecimalColumn(TFieldType type) { return type == ftFloat || type == ftCurrency || type == ftBCD; }

namespace {

bool isIntegerField(TFieldType type) { return type == ftInteger || type == ftSmallint || type == ftAutoInc || type == ftWord; }

Value fromText(std::string text, const TFieldDef& result) {
    if (result.DataType == ftString || result.DataType == ftMemo) return Value::string(std::move(text));
    return sqlite::FromStorage(SQLITE_TEXT, 0, 0, std::move(text), {}, result);
}

// Whether the value comes back from SQL as it is. A decimal's text parses back to the same digits
// and scale, and a valid date's text to the same date.
bool comesBackAsIs(const Value& value, bool decimalColumn, const TFieldDef& result) {
    using Kind = Value::Kind;
    switch (value.kind()) {
        case Kind::Null:
        case Kind::Blob: return true;
        case Kind::String: return result.DataType == ftString || result.DataType == ftMemo;
        // In a decimal column an integer comes back as a decimal, so it is not left alone there.
        case Kind::Integer: return !decimalColumn && isIntegerField(result.DataType);
        case Kind::Boolean: return result.DataType == ftBoolean;
        case Kind::Float: return !decimalColumn && result.DataType == ftFloat && !std::isnan(value.floatValue());
        case Kind::Decimal:
            // A BCD field of Size 0 takes any scale; with Size 2, 1.50 stays as it is but 1.5 has
            // to be rescaled.
            return decimalColumn && (result.DataType == ftFloat || result.DataType == ftCurrency ||
                                     (result.DataType == ftBCD &&
                                      (result.Size == 0 || value.decimalValue().scale() == result.Size)));
        case Kind::Date: return result.DataType == ftDate && value.dateValue().isValid();
        default: return false;
    }
}

}  // namespace

// Each case follows the table module's xColumn (sqlite::ResultValue for all but decimal text)
// and then sqlite::ReadColumn.
Value AsSelectGivesIt(Value value, bool decimalColumn, const TFieldDef& result) {
    using Kind = Value::Kind;
    if (comesBackAsIs(value, decimalColumn, result)) return value;
    const Kind kind = value.kind();
    // Only a scale that differs from a nonzero Size gets this far: 1.5 with Size 2 becomes 1.50.
    if (decimalColumn && kind == Kind::Decimal && result.DataType == ftBCD)
        return Value::decimal(value.decimalValue().rescaled(result.Size));
    if (decimalColumn && kind == Kind::Integer) {
        // An integer's text parses back to the decimal of the same integer.
        const Decimal d = Decimal::fromInteger(value.integerValue());
        if (result.DataType == ftFloat || result.DataType == ftCurrency) return Value::decimal(d);
        // With Size 2 the integer 7 becomes 7.00.
        if (result.DataType == ftBCD) return Value::decimal(result.Size == 0 ? d : d.rescaled(result.Size));
    }
    // Left here are floats, and decimals or integers whose result field is not a float, currency
    // or BCD field.
    if (decimalColumn && (kind == Kind::Decimal || kind == Kind::Integer || kind == Kind::Float))
        return fromText(value.AsString(), result);
    switch (kind) {
        case Kind::Integer: return sqlite::FromStorage(SQLITE_INTEGER, value.integerValue(), 0, {}, {}, result);
        case Kind::Boolean: return sqlite::FromStorage(SQLITE_INTEGER, value.booleanValue() ? 1 : 0, 0, {}, {}, result);
        case Kind::Float:
            // SQLite takes a NaN as NULL.
            if (std::isnan(value.floatValue())) return Value();
            return sqlite::FromStorage(SQLITE_FLOAT, 0, value.floatValue(), {}, {}, result);
        case Kind::Decimal: {
            const Decimal& d = value.decimalValue();
            // Both tests are needed: 5 with scale 0 goes as an integer, while 5.0 with scale 1, or
            // a number too large for 64 bits, goes as a double.
            if (auto i = d.toInt64(); i && d.scale() == 0) return sqlite::FromStorage(SQLITE_INTEGER, *i, 0, {}, {}, result);
            const double r = d.toDouble();
            if (std::isnan(r)) return Value();
            return sqlite::FromStorage(SQLITE_FLOAT, 0, r, {}, {}, result);
        }
        case Kind::String: return fromText(value.stringValue(), result);
        // Times, timestamps and invalid dates go by their text; nulls and blobs were returned at
        // the top.
        default: return fromText(value.AsString(), result);
    }
}

// Gives the same result in place, so that a value that needs no change is not moved out and back.
void MakeAsSelectGivesIt(Value& value, bool decimalColumn, const TFieldDef& result) {
    if (!comesBackAsIs(value, decimalColumn, result)) value = AsSelectGivesIt(std::move(value), decimalColumn, result);
}

}  // namespace db::local
