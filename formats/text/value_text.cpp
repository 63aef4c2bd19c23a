/*
 * Converts the text of one field to a typed value and back, with parseValue for reading and
 * formatValue for writing, each a switch over the schema type. Whole numbers pass through
 * parseInteger, which turns to the FLOAT branch of parseValue for spellings such as 12.00; dates
 * and times are cut into digit groups by splitNumbers before their ranges are checked. Reading
 * answers an empty optional on failure, writing throws std::invalid_argument. A string written to
 * a whole-number, BOOL, date or time field is parsed by the rules for reading first, so it comes
 * out in the field's usual spelling.
 */
#include "formats/text/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "types/number_text.h"

namespace formats::text {

namespace {

struct TypeName {
    TextType type;
    const char* name;
    db::TFieldType fieldType;
};

// Ties each type to its schema name and database field type; the three lookups below scan it. A
// TextType without a row here would get "?" from textTypeName and ftUnknown from fieldTypeOf.
// NUMBER is the 16-bit integer, not a general number.
constexpr TypeName kTypes[] = {
    {TextType::Char, "CHAR", db::ftString},       {TextType::Number, "NUMBER", db::ftSmallint},
    {TextType::LongInt, "LONGINT", db::ftInteger}, {TextType::Float, "FLOAT", db::ftFloat},
    {TextType::Bool, "BOOL", db::ftBoolean},       {TextType::Date, "DATE", db::ftDate},
    {TextType::Time, "TIME", db::ftTime},          {TextType::Timestamp, "TIMESTAMP", db::ftDateTime},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Up to three numeric parts of "12/31/1999", each of 1..4 digits.
struct Parts {
    // Views into the text given to splitNumbers, so that text must outlive them.
    std::string_view part[3];
    std::size_t size = 0;
    std::string_view operator[](std::size_t i) const { return part[i]; }
};

// Answers false on an empty part, one over four characters, a non-digit or a fourth part:
// "12/31/1999" gives 12, 31 and 1999, while "12//1999" fails at its empty middle. After false,
// `parts` may be partly filled and is not to be used.
bool splitNumbers(std::string_view text, char separator, Parts& parts) {
    parts.size = 0;
    std::size_t start = 0;
    // Goes one step past the last character so that the end of the text closes the last part;
    // testing the size first keeps text[i] in bounds.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            std::string_view part = text.substr(start, i - start);
            if (part.empty() || part.size() > 4 || parts.size == 3) return false;
            for (char c : part)
                if (!isDigit(c)) return false;
            parts.part[parts.size++] = part;
            start = i + 1;
        }
    }
    return true;
}

// Expects digits alone; the four-digit cap in splitNumbers keeps the result at 9999 or less, so
// the int cannot overflow.
int toInt(std::string_view digits) {
    int v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return v;
}

// Takes the whole text or nothing: characters left over after the digits send it to the FLOAT
// rules, as does a number too large for 64 bits. The plus sign goes first because from_chars
// accepts only a minus.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && ptr == text.data() + text.size() && !text.empty()) return v;
    // "12.00" and "1e3" still name whole numbers.
    auto d = parseValue(TextType::Float, text);
    if (!d) return std::nullopt;
    if (d->kind() == db::Value::Kind::Decimal) return d->decimalValue().toInt64();
    double f = d->floatValue();
    // A double counts only without a fraction and within 9.0e15, a little under 2^53, up to which
    // a double holds each integer exactly.
    if (!std::isfinite(f) || f != std::floor(f) || std::fabs(f) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(f);
}

std::optional<db::Value> parseBool(std::string_view text) {
    for (const char* t : {"T", "TRUE", "Y", "YES", "1"})
        if (equalsNoCase(text, t)) return db::Value::boolean(true);
    for (const char* f : {"F", "FALSE", "N", "NO", "0"})
        if (equalsNoCase(text, f)) return db::Value::boolean(false);
    return std::nullopt;
}

// Splits at the first blank or T, so both "12/31/1999 10:20" and "1999-12-31T10:20" are read. A
// date alone gets a default Time, but after a gap the rest must parse as a time or the whole text
// fails.
std::optional<db::Timestamp> parseTimestamp(std::string_view text) {
    std::size_t gap = text.find_first_of(" T");
    if (gap == std::string_view::npos) {
        auto d = parseDate(text);
        if (!d) return std::nullopt;
        return db::Timestamp{*d, db::Time{}};
    }
    auto d = parseDate(text.substr(0, gap));
    std::string_view rest = text.substr(gap + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    auto t = parseTime(rest);
    if (!d || !t) return std::nullopt;
    return db::Timestamp{*d, *t};
}

std::int64_t wholeNumber(const db::Value& value, std::int64_t low, std::int64_t high, const char* typeName) {
    std::optional<std::int64_t> v;
    switch (value.kind()) {
        case db::Value::Kind::Integer: v = value.integerValue(); break;
        case db::Value::Kind::Boolean: v = value.booleanValue() ? 1 : 0; break;
        case db::Value::Kind::Float: {
            double f = value.floatValue();
            if (std::isfinite(f) && f == std::floor(f) && std::fabs(f) < 9.3e18) v = static_cast<std::int64_t>(f);
            break;
        }
        case db::Value::Kind::Decimal: v = value.decimalValue().toInt64(); break;
        case db::Value::Kind::String: v = parseInteger(value.stringValue()); break;
        default: break;
    }
    if (!v) throw std::invalid_argument("\"" + value.AsString() + "\" is not a whole number for a " + typeName + " field");
    if (*v < low || *v > high)
        throw std::invalid_argument(std::to_string(*v) + " is out of the range of a " + typeName + " field (" +
                                    std::to_string(low) + " to " + std::to_string(high) + ")");
    return *v;
}

double floatOf(const db::Value& value) {
    switch (value.kind()) {
        case db::Value::Kind::Integer: return static_cast<double>(value.integerValue());
        case db::Value::Kind::Float: return value.floatValue();
        case db::Value::Kind::Decimal: return value.decimalValue().toDouble();
        case db::Value::Kind::String: {
            auto d = parseValue(TextType::Float, value.stringValue());
            if (d) return d->AsFloat();
            break;
        }
        default: break;
    }
    throw std::invalid_argument("\"" + value.AsString() + "\" is not a number for a FLOAT field");
}

// Holds for 0 to 99 only: 7 gives "07", while 100 would yield a character that is no digit.
std::string twoDigits(int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); }

}  // namespace

std::optional<TextType> textTypeFromName(std::string_view name) {
    for (const auto& t : kTypes)
        if (equalsNoCase(name, t.name)) return t.type;
    return std::nullopt;
}

const char* textTypeName(TextType type) {
    for (const auto& t : kTypes)
        if (t.type == type) return t.name;
    return "?";
}

db::TFieldType fieldTypeOf(TextType type) {
    for (const auto& t : kTypes)
        if (t.type == type) return t.fieldType;
    return db::ftUnknown;
}

// The first part decides the order: four digits mean year, month, day, and otherwise the text is
// month, day, year, whichever separator is used. "04/03/1994" is April 3, and "31.12.1999" fails
// because 31 is no month.
std::optional<db::Date> parseDate(std::string_view text) {
    Parts parts;
    char separator = 0;
    for (char c : {'/', '-', '.'})
        if (text.find(c) != std::string_view::npos) {
            separator = c;
            break;
        }
    if (!separator || !splitNumbers(text, separator, parts) || parts.size != 3) return std::nullopt;
    int y, m, d;
    if (parts[0].size() == 4) {  // ISO order: year first
        y = toInt(parts[0]);
        m = toInt(parts[1]);
        d = toInt(parts[2]);
    } else {
        // A year of three digits is refused, while one of four is taken as written: "1/2/0099" is
        // the year 99, "1/2/99" is 1999.
        if (parts[0].size() > 2 || parts[1].size() > 2 || parts[2].size() == 3) return std::nullopt;
        m = toInt(parts[0]);
        d = toInt(parts[1]);
        y = toInt(parts[2]);
        // Two-digit years: 00-49 are this century, 50-99 the last.
        if (parts[2].size() <= 2) y += y < 50 ? 2000 : 1900;
    }
    // Tested on the ints, before the casts below: an ISO part may have four digits, and a month of
    // 257 cast to uint8_t would turn into 1.
    if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    db::Date date{y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)};
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Works from the right end inward: AM or PM, then the fraction, then the split into hours, minutes
// and seconds. The order matters, since in "1:02:03.5 PM" the mark would otherwise stand inside
// the fraction and fail its digit test.
std::optional<db::Time> parseTime(std::string_view text) {
    // H:MM[:SS[.ffffff]] with an optional AM/PM.
    int pm = -1;
    if (text.size() >= 2) {
        std::string_view tail = text.substr(text.size() - 2);
        if (equalsNoCase(tail, "AM") || equalsNoCase(tail, "PM")) {
            pm = equalsNoCase(tail, "PM") ? 1 : 0;
            text.remove_suffix(2);
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        }
    }
    std::string_view fraction;
    std::size_t dot = text.find('.');
    if (dot != std::string_view::npos) {
        fraction = text.substr(dot + 1);
        text = text.substr(0, dot);
        if (fraction.empty() || fraction.size() > 9) return std::nullopt;
        for (char c : fraction)
            if (!isDigit(c)) return std::nullopt;
    }
    Parts parts;
    if (!splitNumbers(text, ':', parts) || parts.size < 2 || parts.size > 3) return std::nullopt;
    if (parts[0].size() > 2 || parts[1].size() != 2 || (parts.size == 3 && parts[2].size() != 2)) return std::nullopt;
    // A fraction belongs to seconds, so "10:20.5" fails.
    if (!fraction.empty() && parts.size != 3) return std::nullopt;
    int h = toInt(parts[0]), m = toInt(parts[1]), s = parts.size == 3 ? toInt(parts[2]) : 0;
    if (pm >= 0) {
        if (h < 1 || h > 12) return std::nullopt;
        // The remainder turns 12 into 0 before the afternoon's 12 is added: 12 AM is 0, 12 PM is
        // 12 and 9 PM is 21.
        h = h % 12 + (pm ? 12 : 0);
    }
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    int micros = 0;
    // Pads the fraction with zeros to six digits and drops those past the sixth without rounding:
    // "5" gives 500000, "123456789" gives 123456.
    for (std::size_t i = 0; i < 6; ++i) micros = micros * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    return db::Time::fromParts(h, m, s, micros);
}

// The year is padded to four digits because parseDate would read a bare 99 as 1999.
std::string formatDate(const db::Date& date) {
    std::string year = std::to_string(date.year);
    while (year.size() < 4) year.insert(0, "0");
    return twoDigits(date.month) + "/" + twoDigits(date.day) + "/" + year;
}

std::optional<db::Value> parseValue(TextType type, std::string_view text) {
    switch (type) {
        case TextType::Char: return db::Value::string(std::string(text));
        case TextType::Number:
        case TextType::LongInt: {
            auto v = parseInteger(text);
            // Negative numbers reach one further than positive ones: NUMBER takes -32768 to 32767.
            std::int64_t limit = type == TextType::Number ? 32767 : 2147483647;
            if (!v || *v > limit || *v < -limit - 1) return std::nullopt;
            return db::Value::integer(*v);
        }
        case TextType::Float: {
            // Plain decimal text is an exact decimal; only the exponent form is a double.
            double v = 0;
            if (!text.empty() && text[0] != '+' && text.find(',') == std::string_view::npos) {
                if (auto d = db::Decimal::parse(text)) return db::Value::decimal(std::move(*d));
                auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
                if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
                return db::Value::real(v);
            }
            std::string copy(text);
            if (!copy.empty() && copy[0] == '+') copy.erase(0, 1);
            // A decimal comma is read when there is no point.
            if (copy.find('.') == std::string::npos && copy.find(',') == copy.rfind(',')) {
                // A single comma without a point becomes the point: "1,5" is 1.5 and "1,234" is
                // 1.234, not a thousand. With two commas, or a comma and a point, the text stays
                // as it is, and from_chars stops at the comma.
                std::size_t comma = copy.find(',');
                if (comma != std::string::npos) copy[comma] = '.';
            }
            if (auto d = db::Decimal::parse(copy)) return db::Value::decimal(std::move(*d));
            auto [ptr, ec] = std::from_chars(copy.data(), copy.data() + copy.size(), v);
            if (ec != std::errc() || ptr != copy.data() + copy.size() || copy.empty()) return std::nullopt;
            return db::Value::real(v);
        }
        case TextType::Bool: return parseBool(text);
        case TextType::Date: {
            auto d = parseDate(text);
            if (!d) return std::nullopt;
            return db::Value::date(*d);
        }
        case TextType::Time: {
            auto t = parseTime(text);
            if (!t) return std::nullopt;
            return db::Value::time(*t);
        }
        case TextType::Timestamp: {
            auto ts = parseTimestamp(text);
            if (!ts) return std::nullopt;
            return db::Value::timestamp(*ts);
        }
    }
    return std::nullopt;
}

std::string formatValue(TextType type, const db::Value& value, int width, int decimals) {
    using Kind = db::Value::Kind;
    switch (type) {
        case TextType::Char:
            if (value.kind() == Kind::Blob) throw std::invalid_argument("raw bytes cannot be stored in a CHAR field");
            return value.AsString();
        case TextType::Number: return std::to_string(wholeNumber(value, -32768, 32767, "NUMBER"));
        case TextType::LongInt: return std::to_string(wholeNumber(value, -2147483648LL, 2147483647LL, "LONGINT"));
        case TextType::Float: {
            // Whole and exact numbers are written as they are (at the schema's decimals, when it
            // has some), so that a long one keeps every digit; only other values go through a double.
            if (value.kind() == Kind::Integer)
                return db::Decimal::fromInteger(value.integerValue()).rescaled(std::max(decimals, 0)).toString();
            if (value.kind() == Kind::Decimal)
                return decimals > 0 ? value.decimalValue().rescaled(decimals).toString() : value.decimalValue().toString();
            // Text in any notation, and doubles as their shortest decimal, rounded half away
            // from zero to the decimals on that exact decimal (1.005 is 1.01).
            if (value.kind() == Kind::String)
                if (auto d = db::ParseNumberText(value.stringValue()); d && decimals > 0) return d->rescaled(decimals).toString();
            // Strings get here when the schema fixes no decimals or ParseNumberText declines them;
            // floatOf then reads them by the rules of parseValue, or throws.
            double v = floatOf(value);
            if (decimals > 0 && std::isfinite(v))
                if (auto d = db::ParseNumberText(db::FormatDouble(v))) return d->rescaled(decimals).toString();
            return db::FormatDouble(v);
        }
        case TextType::Bool: {
            bool b;
            if (value.kind() == Kind::Boolean) b = value.booleanValue();
            else if (value.kind() == Kind::Integer && (value.integerValue() == 0 || value.integerValue() == 1))
                b = value.integerValue() == 1;
            else if (value.kind() == Kind::String && parseBool(value.stringValue()))
                b = parseBool(value.stringValue())->booleanValue();
            else
                throw std::invalid_argument("\"" + value.AsString() + "\" is not a boolean for a BOOL field");
            // The word False needs five characters, so a width of 1 to 4 gets one letter; 0 or
            // less sets no limit and gives the word.
            if (width > 0 && width < 5) return b ? "T" : "F";
            return b ? "True" : "False";
        }
        case TextType::Date:
            if (value.kind() == Kind::Date) return formatDate(value.dateValue());
            // A timestamp fits a DATE field only at midnight, since its time of day would be lost;
            // 10:20 falls through to the throw.
            if (value.kind() == Kind::Timestamp && value.timestampValue().time.micros == 0)
                return formatDate(value.timestampValue().date);
            if (value.kind() == Kind::String && parseDate(value.stringValue()))
                return formatDate(*parseDate(value.stringValue()));
            throw std::invalid_argument("\"" + value.AsString() + "\" is not a date for a DATE field");
        case TextType::Time:
            if (value.kind() == Kind::Time) return value.timeValue().toString();
            if (value.kind() == Kind::String && parseTime(value.stringValue()))
                return parseTime(value.stringValue())->toString();
            throw std::invalid_argument("\"" + value.AsString() + "\" is not a time for a TIME field");
        case TextType::Timestamp: {
            std::optional<db::Timestamp> ts;
            if (value.kind() == Kind::Timestamp) ts = value.timestampValue();
            else if (value.kind() == Kind::Date) ts = db::Timestamp{value.dateValue(), db::Time{}};
            else if (value.kind() == Kind::String) ts = parseTimestamp(value.stringValue());
            if (!ts) throw std::invalid_argument("\"" + value.AsString() + "\" is not a timestamp for a TIMESTAMP field");
            return formatDate(ts->date) + " " + ts->time.toString();
        }
    }
    return {};
}

}  // namespace formats::text
