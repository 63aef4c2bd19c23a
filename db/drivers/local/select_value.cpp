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

}  // namespace

// Each case follows the table module's xColumn (sqlite::ResultValue for all but decimal text)
// and then sqlite::ReadColumn.
// The shortcuts give what the text would: a decimal's text parses back to the same digits and
// scale, an integer's to the decimal of that integer, and a valid date's text to the same date.
Value AsSelectGivesIt(Value value, bool decimalColumn, const TFieldDef& result) {
    using Kind = Value::Kind;
    const Kind kind = value.kind();
    if (decimalColumn && kind == Kind::Decimal) {
        if (result.DataType == ftFloat || result.DataType == ftCurrency) return value;
        if (result.DataType == ftBCD) {
            const Decimal& d = value.decimalValue();
            if (result.Size == 0 || d.scale() == result.Size) return value;
            return Value::decimal(d.rescaled(result.Size));
        }
    }
    if (decimalColumn && kind == Kind::Integer) {
        // An integer's text parses back to the decimal of the same integer.
        const Decimal d = Decimal::fromInteger(value.integerValue());
        if (result.DataType == ftFloat || result.DataType == ftCurrency) return Value::decimal(d);
        if (result.DataType == ftBCD) return Value::decimal(result.Size == 0 ? d : d.rescaled(result.Size));
    }
    if (kind == Kind::Date && result.DataType == ftDate && value.dateValue().isValid()) return value;
    if (decimalColumn && (kind == Kind::Decimal || kind == Kind::Integer || kind == Kind::Float))
        return fromText(value.AsString(), result);
    switch (kind) {
        case Kind::Null: return Value();
        case Kind::Integer:
            if (isIntegerField(result.DataType)) return value;
            return sqlite::FromStorage(SQLITE_INTEGER, value.integerValue(), 0, {}, {}, result);
        case Kind::Boolean: return sqlite::FromStorage(SQLITE_INTEGER, value.booleanValue() ? 1 : 0, 0, {}, {}, result);
        case Kind::Float:
            // SQLite takes a NaN as NULL.
            if (std::isnan(value.floatValue())) return Value();
            if (result.DataType == ftFloat) return value;
            return sqlite::FromStorage(SQLITE_FLOAT, 0, value.floatValue(), {}, {}, result);
        case Kind::Decimal: {
            const Decimal& d = value.decimalValue();
            if (auto i = d.toInt64(); i && d.scale() == 0) return sqlite::FromStorage(SQLITE_INTEGER, *i, 0, {}, {}, result);
            const double r = d.toDouble();
            if (std::isnan(r)) return Value();
            return sqlite::FromStorage(SQLITE_FLOAT, 0, r, {}, {}, result);
        }
        case Kind::Blob: return value;
        case Kind::String:
            if (result.DataType == ftString || result.DataType == ftMemo) return value;
            return fromText(value.stringValue(), result);
        default: return fromText(value.AsString(), result);
    }
}

}  // namespace db::local
