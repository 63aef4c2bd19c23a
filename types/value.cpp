/*
 * Converts a Value to plain types and to text by switching on its kind. Null gives 0, false or
 * empty text, not an error. The numeric and boolean conversions throw std::invalid_argument for
 * kinds they cannot convert and for text that does not parse whole. AsString has a text for every
 * kind, so the others use it to name a value they refuse.
 */
#include "types/value.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace db {

// std::to_chars would spell NaN and the infinities its own way, so they are answered first. The
// shortest form of a double takes at most 24 characters, so the buffer cannot run out and the
// result's error code needs no check.
std::string FormatDouble(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string HexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes must be read as unsigned: a negative char would shift to a negative index. 0xAF
    // gives digits 10 and 15, "af".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::int64_t Value::AsInteger() const {
    switch (kind()) {
        case Kind::Null: return 0;
        case Kind::Integer: return integerValue();
        case Kind::Float: return static_cast<std::int64_t>(floatValue());
        case Kind::Decimal: {
            // toInt64 answers nothing for a value with a fractional part, so the value is brought
            // to scale 0 first; what still fails is too large for 64 bits.
            auto v = decimalValue().rescaled(0).toInt64();
            if (!v) throw std::invalid_argument("'" + decimalValue().toString() + "' is not a valid integer value");
            return *v;
        }
        case Kind::Boolean: return booleanValue() ? 1 : 0;
        case Kind::String: {
            const std::string& s = stringValue();
            std::int64_t v = 0;
            // from_chars stops quietly at the first character it cannot use: "12a" reads 12
            // without an error, and only the test of the end pointer refuses it. Leading blanks
            // and a "+" are refused too, as is "12.5", which AsFloat accepts.
            auto res = std::from_chars(s.data(), s.data() + s.size(), v);
            if (res.ec != std::errc() || res.ptr != s.data() + s.size())
                throw std::invalid_argument("'" + s + "' is not a valid integer value");
            return v;
        }
        default:
            throw std::invalid_argument("'" + AsString() + "' is not a valid integer value");
    }
}

double Value::AsFloat() const {
    switch (kind()) {
        case Kind::Null: return 0;
        case Kind::Integer: return static_cast<double>(integerValue());
        case Kind::Float: return floatValue();
        case Kind::Decimal: return decimalValue().toDouble();
        case Kind::Boolean: return booleanValue() ? 1 : 0;
        case Kind::String: {
            const std::string& s = stringValue();
            double v = 0;
            // The point is the decimal separator whatever the locale, and FormatDouble's "NaN" and
            // "Infinity" read back here.
            auto res = std::from_chars(s.data(), s.data() + s.size(), v);
            if (res.ec != std::errc() || res.ptr != s.data() + s.size())
                throw std::invalid_argument("'" + s + "' is not a valid floating point value");
            return v;
        }
        default:
            throw std::invalid_argument("'" + AsString() + "' is not a valid floating point value");
    }
}

bool Value::AsBoolean() const {
    switch (kind()) {
        case Kind::Null: return false;
        case Kind::Boolean: return booleanValue();
        case Kind::Integer: return integerValue() != 0;
        case Kind::Float: return floatValue() != 0;
        case Kind::Decimal: return !decimalValue().isZero();
        case Kind::String: {
            const std::string& s = stringValue();
            // Only these spellings count: the text "2" is refused, though the integer 2 is true.
            if (s == "true" || s == "TRUE" || s == "True" || s == "T" || s == "t" || s == "1") return true;
            if (s == "false" || s == "FALSE" || s == "False" || s == "F" || s == "f" || s == "0") return false;
            throw std::invalid_argument("'" + s + "' is not a valid boolean value");
        }
        default:
            throw std::invalid_argument("'" + AsString() + "' is not a valid boolean value");
    }
}

std::string Value::AsString() const {
    switch (kind()) {
        case Kind::Null: return {};
        case Kind::Integer: return std::to_string(integerValue());
        case Kind::Float: return FormatDouble(floatValue());
        case Kind::Decimal: return decimalValue().toString();
        case Kind::String: return stringValue();
        case Kind::Boolean: return booleanValue() ? "true" : "false";
        case Kind::Date: return dateValue().toString();
        case Kind::Time: return timeValue().toString();
        case Kind::Timestamp: return timestampValue().toString();
        case Kind::Blob: return HexBytes(blobValue());
    }
    // The switch has no default, so a compiler that checks enum switches can report a new kind
    // without a case; without one it would come out as empty text.
    return {};
}

}  // namespace db
