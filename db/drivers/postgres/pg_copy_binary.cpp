/*
 * Builds a binary COPY stream in a caller's string, mostly as big-endian fields that each follow a
 * 32-bit length. BinaryCopyTypes judges the column types alone; the tuple writer then passes each
 * value through putField, which can still refuse it because of its kind or range. A refusal cuts
 * the string back to its length at entry, so a caller can switch to another format. For a stream
 * sent in batches, the header goes first and once, then any number of tuple batches, then the
 * trailer.
 */
#include "db/drivers/postgres/pg_copy_binary.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "db/drivers/postgres/pg_types.h"

namespace db::postgres {

namespace {

// 2000-01-01, the server's epoch for dates and timestamps, as a Julian day number.
constexpr std::int64_t kEpochJulianDay = 2451545;
constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;

// Shifts put the high byte first whatever the host's byte order, as the format requires.
void put16(std::string& out, std::uint16_t v) {
    const char bytes[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(bytes, 2);
}

void put32(std::string& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    out.append(bytes, 4);
}

void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v >> 32));
    put32(out, static_cast<std::uint32_t>(v));
}

// The casts keep only the low bits, so the value must have passed fitsInteger for the same type.
// Types other than the two narrower ones are written as eight bytes.
void putInteger(std::string& out, std::int64_t v, Oid type) {
    switch (type) {
        case oid::kInt2:
            put32(out, 2);
            put16(out, static_cast<std::uint16_t>(v));
            return;
        case oid::kInt4:
            put32(out, 4);
            put32(out, static_cast<std::uint32_t>(v));
            return;
        default: put32(out, 8); put64(out, static_cast<std::uint64_t>(v));
    }
}

bool fitsInteger(std::int64_t v, Oid type) {
    if (type == oid::kInt2) return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
    if (type == oid::kInt4) return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    return true;
}

// numeric's binary form of ±magnitude / 10^scale: its base-10000 digits from the most
// significant, the weight of the first (the power of 10000 it counts), the sign and the
// display scale.
void putNumeric(std::string& out, bool negative, std::uint64_t magnitude, int scale) {
    // Scaled up to whole groups of four decimal digits after the point.
    const int pad = (4 - scale % 4) % 4;
    // 128 bits are needed because up to three more decimal digits can push a 64-bit magnitude past
    // its range. For 123.45 (magnitude 12345, scale 2) pad is 2, giving 1234500 and one fraction
    // group; the loop below then yields the groups 4500 and 123.
    unsigned __int128 scaled = magnitude;
    for (int i = 0; i < pad; ++i) scaled *= 10;
    const int fractionGroups = (scale + pad) / 4;
    std::uint16_t groups[12];  // least significant first; 10^22 needs six
    int count = 0;
    while (scaled != 0) {
        groups[count++] = static_cast<std::uint16_t>(scaled % 10000);
        scaled /= 10000;
    }
    int low = 0;  // trailing zero groups say nothing
    while (low < count && groups[low] == 0) ++low;
    const int digits = count - low;
    // Counted from all groups, including the trailing zeros dropped above, so dropping them
    // doesn't shift the value. 123.45 gives 2 - 1 - 1 = 0, 10000 gives 2 - 0 - 1 = 1 with a single
    // digit sent, and 0.0005 gives 1 - 1 - 1 = -1.
    const int weight = digits == 0 ? 0 : count - fractionGroups - 1;
    // Four 16-bit header fields make the 8 bytes, and each digit adds two more.
    put32(out, static_cast<std::uint32_t>(8 + 2 * digits));
    put16(out, static_cast<std::uint16_t>(digits));
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(weight)));
    put16(out, negative && digits != 0 ? 0x4000 : 0x0000);
    // The scale as given, not the padded one, so 1.50 keeps its two decimals.
    put16(out, static_cast<std::uint16_t>(scale));
    for (int i = count - 1; i >= low; --i) put16(out, groups[i]);
}

bool isTextType(Oid type) { return type == oid::kText || type == oid::kVarchar || type == oid::kBpchar; }

// Appends the field (its length and bytes); false when it has no sure binary form.
bool putField(std::string& out, const Value& value, Oid type) {
    switch (value.kind()) {
        // A length of -1 marks null and no bytes follow; it holds for a column of any type.
        case Value::Kind::Null: put32(out, 0xFFFFFFFFu); return true;
        case Value::Kind::Integer: {
            const std::int64_t v = value.integerValue();
            if (type == oid::kNumeric) {
                // Negated as unsigned, because the lowest 64-bit integer has no positive signed
                // counterpart; it becomes 2^63 here.
                const std::uint64_t magnitude = v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
                putNumeric(out, v < 0, magnitude, 0);
                return true;
            }
            if (type != oid::kInt2 && type != oid::kInt4 && type != oid::kInt8) return false;
            if (!fitsInteger(v, type)) return false;
            putInteger(out, v, type);
            return true;
        }
        case Value::Kind::Decimal: {
            const Decimal& d = value.decimalValue();
            if (type == oid::kNumeric) {
                std::uint64_t magnitude = 0;
                if (!d.smallMagnitude(magnitude) || d.scale() > 1000) return false;
                putNumeric(out, d.isNegative(), magnitude, d.scale());
                return true;
            }
            if (type != oid::kInt2 && type != oid::kInt4 && type != oid::kInt8) return false;
            const std::optional<std::int64_t> whole = d.toInt64();
            // An empty result is refused before it is dereferenced, and the range is checked
            // before putInteger narrows it.
            if (!whole || !fitsInteger(*whole, type)) return false;
            putInteger(out, *whole, type);
            return true;
        }
        case Value::Kind::Float: {
            if (type != oid::kFloat8) return false;
            std::uint64_t bits;
            const double v = value.floatValue();
            // Copies the bit pattern, so the double arrives exactly, with no rounding through
            // decimal text.
            std::memcpy(&bits, &v, sizeof bits);
            put32(out, 8);
            put64(out, bits);
            return true;
        }
        case Value::Kind::String: {
            const std::string& s = value.stringValue();
            // The server's text types can't hold a NUL byte, so such a string is refused here
            // instead of failing the COPY. The size limit also keeps the length within its 32-bit
            // field.
            if (!isTextType(type) || s.size() > 0x3FFFFFFF || std::memchr(s.data(), '\0', s.size())) return false;
            put32(out, static_cast<std::uint32_t>(s.size()));
            out += s;
            return true;
        }
        case Value::Kind::Boolean:
            if (type != oid::kBool) return false;
            put32(out, 1);
            out += value.booleanValue() ? '\1' : '\0';
            return true;
        case Value::Kind::Date: {
            const Date& d = value.dateValue();
            if (type != oid::kDate || !d.isValid()) return false;
            put32(out, 4);
            // Days before the epoch are negative and go out in two's complement: 1999-12-31 is -1,
            // sent as 0xFFFFFFFF.
            put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(d.toJulianDay() - kEpochJulianDay)));
            return true;
        }
        case Value::Kind::Time:
            if (type != oid::kTime) return false;
            put32(out, 8);
            put64(out, static_cast<std::uint64_t>(value.timeValue().micros));
            return true;
        case Value::Kind::Timestamp: {
            const Timestamp& t = value.timestampValue();
            if (type != oid::kTimestamp || !t.date.isValid()) return false;
            put32(out, 8);
            // Whole days and the time of day join in one count of microseconds: 2000-01-02
            // 00:00:01 gives 86,400,000,000 + 1,000,000.
            put64(out, static_cast<std::uint64_t>((t.date.toJulianDay() - kEpochJulianDay) * kMicrosPerDay + t.time.micros));
            return true;
        }
        case Value::Kind::Blob: {
            const std::string& bytes = value.blobValue();
            if (type != oid::kBytea || bytes.size() > 0x3FFFFFFF) return false;
            put32(out, static_cast<std::uint32_t>(bytes.size()));
            out += bytes;
            return true;
        }
    }
    return false;
}

}  // namespace

// Must stay in step with the types putField accepts: one listed here but not handled there would
// have all its non-null values refused.
bool BinaryCopyTypes(const std::vector<Oid>& types) {
    for (Oid type : types) {
        switch (type) {
            case oid::kInt2:
            case oid::kInt4:
            case oid::kInt8:
            case oid::kNumeric:
            case oid::kFloat8:
            case oid::kText:
            case oid::kVarchar:
            case oid::kBpchar:
            case oid::kBool:
            case oid::kDate:
            case oid::kTime:
            case oid::kTimestamp:
            case oid::kBytea: break;
            default: return false;
        }
    }
    // Each tuple starts with its field count as a signed 16-bit number, and AppendCopyBinaryTuples
    // narrows the count without checking it.
    return types.size() <= 0x7FFF;
}

void AppendCopyBinaryHeader(std::string& out) {
    // The length is explicit because the signature ends in a NUL byte, which an append of a plain
    // C string would leave out.
    out.append("PGCOPY\n\377\r\n\0", 11);
    put32(out, 0);  // flags: no OIDs
    put32(out, 0);  // no header extension
}

bool AppendCopyBinaryTuples(std::string& out, const std::vector<Row>& rows, const std::vector<Oid>& types) {
    static const Value kNull;
    const std::size_t start = out.size();
    const std::size_t fieldCount = types.size();
    for (const Row& row : rows) {
        put16(out, static_cast<std::uint16_t>(fieldCount));
        for (std::size_t i = 0; i < fieldCount; ++i) {
            if (!putField(out, i < row.size() ? row[i] : kNull, types[i])) {
                // Drops the earlier rows of this batch too, not just the row that failed.
                out.resize(start);
                return false;
            }
        }
    }
    return true;
}

// A field count of -1 in place of a tuple's marks the end of the data.
void AppendCopyBinaryTrailer(std::string& out) { put16(out, 0xFFFF); }

bool AppendCopyBinary(std::string& out, const std::vector<Row>& rows, const std::vector<Oid>& types) {
    // Taken before the header, since the tuple writer's own rollback would leave the header in
    // place.
    const std::size_t start = out.size();
    AppendCopyBinaryHeader(out);
    if (!AppendCopyBinaryTuples(out, rows, types)) {
        out.resize(start);
        return false;
    }
    AppendCopyBinaryTrailer(out);
    return true;
}

}  // namespace db::postgres
