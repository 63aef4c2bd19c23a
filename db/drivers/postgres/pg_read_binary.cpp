/*
 * Decodes single field values from PostgreSQL's binary format, in which numbers are big-endian.
 * BinaryReadTypes is the question to ask first, for a whole list of column types; ReadBinary then
 * picks the decoder for one value by its type. Numerics and dates that their own value types
 * cannot hold come back as strings in the server's spelling. No state is kept between calls, and
 * NULL has no form here: an empty view of a text type is an empty string.
 */
#include "db/drivers/postgres/pg_read_binary.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "db/drivers/postgres/pg_types.h"

namespace db::postgres {

namespace {

constexpr std::int64_t kEpochJulianDay = 2451545;  // 2000-01-01

// Reading stops at the end of the view, so short input gives the number formed by the bytes that
// are there. The bytes 01 02 give 258.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size && at + i < bytes.size(); ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Extends the sign of a value of 1 to 8 bytes. For FF FE, v is 65534; flipping the sign bit gives
// 32766, and taking off 32768 leaves -2.
std::int64_t signedBigEndian(std::string_view bytes, std::size_t size) {
    const std::uint64_t v = bigEndian(bytes, 0, size);
    const unsigned bits = static_cast<unsigned>(size * 8);
    if (bits == 64) return static_cast<std::int64_t>(v);
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    return static_cast<std::int64_t>((v ^ sign) - sign);
}

// numeric's text as the server writes it: sign, the integral digits (0 when there are none),
// and dscale digits after the point.
Value numeric(std::string_view bytes) {
    // Four 16-bit fields come first, then ndigits groups, each worth four decimal digits; weight
    // is the power of 10000 of the first group. 1234567.89 has the groups 123, 4567 and 8900,
    // weight 1 and dscale 2.
    const auto ndigits = static_cast<int>(bigEndian(bytes, 0, 2));
    const auto weight = static_cast<int>(static_cast<std::int16_t>(bigEndian(bytes, 2, 2)));
    const auto sign = static_cast<unsigned>(bigEndian(bytes, 4, 2));
    const auto dscale = static_cast<int>(bigEndian(bytes, 6, 2));
    if (sign == 0xC000) return Value::string("NaN");
    if (sign == 0xD000) return Value::string("Infinity");
    if (sign == 0xF000) return Value::string("-Infinity");
    // Groups outside the stored ones count as zero, since the server leaves out zero groups at
    // either end. 10000 is the single group 1 with weight 1, and its second group is supplied
    // here.
    const auto digit = [&](int i) {
        return i >= 0 && i < ndigits ? static_cast<int>(bigEndian(bytes, 8 + 2 * static_cast<std::size_t>(i), 2)) : 0;
    };
    std::string text;
    if (sign == 0x4000) text += '-';
    if (weight < 0) {
        text += '0';
    } else {
        for (int i = 0; i <= weight; ++i) {
            char group[8];
            // Only the leading group goes without padding: the groups 1 and 5 must give 10005, not
            // 15.
            std::snprintf(group, sizeof group, i == 0 ? "%d" : "%04d", digit(i));
            text += group;
        }
    }
    if (dscale > 0) {
        text += '.';
        std::string fraction;
        // With a weight below -1 this starts at a negative index, which yields the zeros after the
        // point: 0.00001234 is the group 1234 with weight -2, so i = -1 adds 0000 before it. The
        // last group may overshoot dscale and is cut below.
        for (int i = weight + 1; static_cast<int>(fraction.size()) < dscale; ++i) {
            char group[8];
            std::snprintf(group, sizeof group, "%04d", digit(i));
            fraction += group;
        }
        text.append(fraction, 0, static_cast<std::size_t>(dscale));
    }
    // A number that Decimal does not take stays as text, so its digits are not lost.
    if (auto d = Decimal::parse(text)) return Value::decimal(*d);
    return Value::string(std::move(text));
}

Value date(std::string_view bytes) {
    // The count is in days from 2000-01-01, negative before it; 366 is 2001-01-01. The two ends of
    // the 32-bit range stand for the infinities and must be caught before the epoch is added.
    const std::int64_t days = signedBigEndian(bytes, 4);
    if (days == std::numeric_limits<std::int32_t>::max()) return Value::string("infinity");
    if (days == std::numeric_limits<std::int32_t>::min()) return Value::string("-infinity");
    const Date d = Date::fromJulianDay(days + kEpochJulianDay);
    if (d.isValid()) return Value::date(d);
    // The server's ISO text of a date ReadText does not read as one.
    char text[40];
    // Years are counted through zero here, while the server's text has no year 0: year 0 is
    // written as 0001 BC and -43 as 0044 BC.
    if (d.year <= 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d BC", 1 - d.year, d.month, d.day);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return Value::string(text);
}

}  // namespace

// One type outside the list turns down all of them, and an empty list passes. A type added here
// also needs a case in ReadBinary, unless its binary form is simply its text.
bool BinaryReadTypes(const std::vector<Oid>& types) {
    for (Oid type : types) {
        switch (type) {
            case oid::kInt2:
            case oid::kInt4:
            case oid::kInt8:
            case oid::kBool:
            case oid::kFloat8:
            case oid::kNumeric:
            case oid::kDate:
            case oid::kText:
            case oid::kVarchar:
            case oid::kBpchar:
            case oid::kBytea:
                break;
            default:
                return false;
        }
    }
    return true;
}

Value ReadBinary(std::string_view bytes, Oid type) {
    switch (type) {
        case oid::kInt2:
            return Value::integer(signedBigEndian(bytes, 2));
        case oid::kInt4:
            return Value::integer(signedBigEndian(bytes, 4));
        case oid::kInt8:
            return Value::integer(signedBigEndian(bytes, 8));
        case oid::kBool:
            return Value::boolean(!bytes.empty() && bytes[0] != 0);
        case oid::kFloat8: {
            // The bits are put together as a number first, so the copy does not depend on the byte
            // order of the machine. 0x3FF0000000000000 becomes 1.0.
            const std::uint64_t bits = bigEndian(bytes, 0, 8);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            return Value::real(v);
        }
        case oid::kNumeric:
            return numeric(bytes);
        case oid::kDate:
            return date(bytes);
        case oid::kBytea:
            return Value::blob(std::string(bytes));
        // Text, varchar and bpchar land here, their binary form being the characters themselves. A
        // type that BinaryReadTypes refuses would also pass through as raw bytes, without an
        // error.
        default:
            return Value::string(std::string(bytes));
    }
}

}  // namespace db::postgres
