#include "db/drivers/local/scan_filter.h"

#include <cmath>
#include <optional>

namespace db::local {

namespace {

// A number as an exact decimal, when it is one.
std::optional<Decimal> asNumber(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Integer: return Decimal::fromInteger(v.integerValue());
        case Value::Kind::Boolean: return Decimal::fromInteger(v.booleanValue() ? 1 : 0);
        case Value::Kind::Decimal: return v.decimalValue();
        case Value::Kind::Float:
            if (!std::isfinite(v.floatValue())) return std::nullopt;
            return Decimal::parse(FormatDouble(v.floatValue()));
        default: return std::nullopt;
    }
}

// Text as SQL sees it: dates and times travel as their ISO text.
std::optional<std::string> asText(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::String: return v.stringValue();
        case Value::Kind::Date:
        case Value::Kind::Time:
        case Value::Kind::Timestamp: return v.AsString();
        default: return std::nullopt;
    }
}

bool holds(int order, CompareOp op) {
    switch (op) {
        case CompareOp::Equal: return order == 0;
        case CompareOp::Greater: return order > 0;
        case CompareOp::GreaterOrEqual: return order >= 0;
        case CompareOp::Less: return order < 0;
        case CompareOp::LessOrEqual: return order <= 0;
    }
    return true;
}

}  // namespace

bool MayMatch(const Value& value, const ScanFilter& filter) {
    // A comparison with NULL is never true.
    if (value.isNull() || filter.constant.isNull()) return false;
    auto a = asNumber(value), b = asNumber(filter.constant);
    if (a && b) return holds(compare(*a, *b), filter.op);
    auto x = asText(value), y = asText(filter.constant);
    if (x && y) return holds(x->compare(*y) < 0 ? -1 : (*x == *y ? 0 : 1), filter.op);
    return true;  // kinds SQL would convert between: SQLite decides
}

}  // namespace db::local
