/*
 * Turns a value into the kind that a table field stores, with the field's data type choosing the
 * target and the value's own kind choosing the route. CoerceForField lets null through, hands
 * numbers and booleans to the helpers above it, and converts dates, times, text and binary data in
 * its own switch. A value with no route ends in refuse, which throws a CoercionError. No state is
 * kept between calls.
 */
#include "db/drivers/local/value_coercion.h"

#include <cmath>

#include "types/number_text.h"

namespace db::local {

namespace {

// Being noreturn, it also ends a switch case: the callers put no break or return after it, and
// control would run into the next case if it ever came back.
[[noreturn]] void refuse(const Value& value, const TFieldDef& field, const char* what) {
    throw CoercionError("Field " + field.Name + ": '" + value.AsString() + "' is not " + what);
}

Value toInteger(const Value& v, const TFieldDef& f) {
    switch (v.kind()) {
        case Value::Kind::Integer: return v;
        case Value::Kind::Boolean: return Value::integer(v.booleanValue() ? 1 : 0);
        case Value::Kind::Float: {
            double d = v.floatValue();
            // The bound lies just under 2^63 (about 9.223e18), so the cast cannot overflow. 3.0
            // gives 3 and 3.5 is refused; NaN fails the comparison with itself, and infinity
            // passes it but fails the bound.
            if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return Value::integer(static_cast<std::int64_t>(d));
            refuse(v, f, "a whole number");
        }
        case Value::Kind::Decimal:
            if (auto i = v.decimalValue().toInt64()) return Value::integer(*i);
            refuse(v, f, "a whole number");
        case Value::Kind::String:
            try {
                // AsInteger's own exception does not know the field, so it is replaced by one that
                // does.
                return Value::integer(v.AsInteger());
            } catch (const std::exception&) {
                refuse(v, f, "a whole number");
            }
        default: refuse(v, f, "a whole number");
    }
}

// An exact decimal: a double is taken as the shortest decimal that reads back as it (1.005
// stays 1.005, so that rounding to the field's scale goes half away from zero on what was
// written), text in any notation SQL prints (1e14, 1E-5).
Value toDecimal(const Value& v, const TFieldDef& f) {
    switch (v.kind()) {
        case Value::Kind::Decimal: return v;
        case Value::Kind::Integer: return Value::decimal(Decimal::fromInteger(v.integerValue()));
        case Value::Kind::Boolean: return Value::decimal(Decimal::fromInteger(v.booleanValue() ? 1 : 0));
        case Value::Kind::Float:
            if (auto d = ParseNumberText(FormatDouble(v.floatValue()))) return Value::decimal(*d);
            refuse(v, f, "a number");
        case Value::Kind::String:
            if (auto d = ParseNumberText(v.stringValue())) return Value::decimal(*d);
            refuse(v, f, "a number");
        default: refuse(v, f, "a number");
    }
}

// Float fields hold doubles in some formats and decimal text in others: a double stays one,
// every other number becomes an exact decimal, which the format stores as it can.
Value toFloat(const Value& v, const TFieldDef& f) {
    if (v.kind() == Value::Kind::Float) return v;
    if (v.kind() == Value::Kind::String) {
        // The exact reading comes first, so "0.1" is kept as the decimal 0.1. Only text that
        // ParseNumberText does not take is tried as a double.
        if (auto d = ParseNumberText(v.stringValue())) return Value::decimal(*d);
        try {
            return Value::real(v.AsFloat());
        } catch (const std::exception&) {
            refuse(v, f, "a number");
        }
    }
    // Floats and strings have returned or thrown by now, so this sees the remaining kinds: true,
    // for example, becomes the decimal 1.
    return toDecimal(v, f);
}

Value toBoolean(const Value& v, const TFieldDef& f) {
    if (v.kind() == Value::Kind::Boolean) return v;
    try {
        return Value::boolean(v.AsBoolean());
    } catch (const std::exception&) {
        refuse(v, f, "a boolean (true or false)");
    }
}

}  // namespace

Value CoerceForField(const Value& v, const TFieldDef& f) {
    // Null is taken out before the switch, so no helper has to deal with it. Whether the field may
    // be null is not checked here.
    if (v.isNull()) return v;
    switch (f.DataType) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc: return toInteger(v, f);
        case ftBCD:
        case ftCurrency: return toDecimal(v, f);
        case ftFloat: return toFloat(v, f);
        case ftBoolean: return toBoolean(v, f);
        case ftDate:
            if (v.kind() == Value::Kind::Date) return v;
            // The time of day is dropped: 2024-05-01 13:30:00 is stored as 2024-05-01.
            if (v.kind() == Value::Kind::Timestamp) return Value::date(v.timestampValue().date);
            if (v.kind() == Value::Kind::String) {
                if (auto d = Date::parse(v.stringValue())) return Value::date(*d);
                if (auto ts = Timestamp::parse(v.stringValue())) return Value::date(ts->date);
            }
            refuse(v, f, "a date (YYYY-MM-DD)");
        case ftTime:
            if (v.kind() == Value::Kind::Time) return v;
            // Only text is converted here; a timestamp is refused, not cut down to its time.
            if (v.kind() == Value::Kind::String)
                if (auto t = Time::parse(v.stringValue())) return Value::time(*t);
            refuse(v, f, "a time (HH:MM:SS)");
        case ftDateTime:
            if (v.kind() == Value::Kind::Timestamp) return v;
            if (v.kind() == Value::Kind::Date) return Value::timestamp({v.dateValue(), Time{}});
            if (v.kind() == Value::Kind::String)
                if (auto ts = Timestamp::parse(v.stringValue())) return Value::timestamp(*ts);
            refuse(v, f, "a timestamp (YYYY-MM-DD HH:MM:SS)");
        case ftString:
        case ftMemo:
        case ftFmtMemo:
            if (v.kind() == Value::Kind::String) return v;
            // The blob's content becomes the text as it is, without going through AsString.
            if (v.kind() == Value::Kind::Blob) return Value::string(v.blobValue());
            return Value::string(v.AsString());
        case ftBlob:
        case ftGraphic:
        case ftBytes:
        case ftVarBytes:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
            if (v.kind() == Value::Kind::Blob) return v;
            // The characters are taken over as the bytes; no hex or other notation is decoded
            // here.
            if (v.kind() == Value::Kind::String) return Value::blob(v.stringValue());
            refuse(v, f, "binary data");
        // Any other field type gets the value unconverted, so a caller cannot rely on its kind
        // having been checked.
        default: return v;
    }
}

}  // namespace db::local
