/*
 * Converts record fields between stored bytes and engine values, and field definitions between the
 * two type systems. decodeFixed and encodeFixed are the entry points for data: each switches on
 * the stored type and hands over to the integer, double or BCD helpers. Numbers are kept
 * big-endian with the sign bit inverted, and negative doubles and BCD digits are complemented as
 * well, so comparing the bytes as unsigned follows numeric order. All-zero bytes mean NULL, which
 * is why the encoders must keep real values away from that pattern. Decoding problems are thrown
 * as BadValue, encoding problems as UnfitValue.
 */
#include "formats/paradox/px_values.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "formats/common/format_error.h"

namespace formats::paradox {

namespace {

// Detects the NULL pattern. Zero itself is never mistaken for it: the number 0 is stored with its
// top bit set, as 80 00 for a Short.
bool allZero(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

constexpr std::int64_t kMsPerDay = 86'400'000;

// Undoes encodeDouble. A set top bit marks a value that was positive, so only that bit is cleared;
// otherwise all eight bytes were complemented. For example BF F0 followed by zeros becomes 3F F0
// followed by zeros, which is 1.0.
double decodeDouble(const unsigned char* p) {
    unsigned char tmp[8];
    std::memcpy(tmp, p, 8);
    if (tmp[0] & 0x80) {
        tmp[0] &= 0x7F;
    } else {
        for (auto& c : tmp) c = static_cast<unsigned char>(~c);
    }
    // The bits are assembled by shifting, not by copying the bytes straight into the double, so
    // the result does not depend on the byte order of the machine.
    std::uint64_t bits = 0;
    for (unsigned char c : tmp) bits = (bits << 8) | c;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

void encodeDouble(double d, unsigned char* out) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(bits);
        bits >>= 8;
    }
    if (out[0] & 0x80) {
        for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(~out[i]);
    } else {
        out[0] |= 0x80;
    }
}

std::string kindName(const db::Value& v) {
    switch (v.kind()) {
        case db::Value::Kind::Null: return "null";
        case db::Value::Kind::Integer: return "an integer";
        case db::Value::Kind::Float: return "a number";
        case db::Value::Kind::Decimal: return "a decimal";
        case db::Value::Kind::String: return "text";
        case db::Value::Kind::Boolean: return "a boolean";
        case db::Value::Kind::Date: return "a date";
        case db::Value::Kind::Time: return "a time";
        case db::Value::Kind::Timestamp: return "a timestamp";
        case db::Value::Kind::Blob: return "bytes";
    }
    return "a value";
}

// Being noreturn, this can end a switch branch in a function that returns a value, as the
// converters below do in their default case.
[[noreturn]] void wrongKind(const char* expected, const db::Value& v) {
    throw UnfitValue(std::string("expects ") + expected + ", not " + kindName(v));
}

// Converts without rounding: a fraction or an unreadable text throws instead of being cut off. The
// result may still be too wide for the field, so the caller has to apply checkRange afterwards.
std::int64_t integerOf(const db::Value& v) {
    switch (v.kind()) {
        case db::Value::Kind::Integer: return v.integerValue();
        case db::Value::Kind::Boolean: return v.booleanValue() ? 1 : 0;
        case db::Value::Kind::Float: {
            double d = v.floatValue();
            // The limit 9.2e18 lies just under 2^63 (about 9.223e18), because casting a double
            // outside the int64 range is undefined behaviour. The finite test also keeps NaN and
            // infinity away from the cast.
            if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.2e18)
                throw UnfitValue("expects a whole number, not " + db::FormatDouble(d));
            return static_cast<std::int64_t>(d);
        }
        case db::Value::Kind::Decimal: {
            auto i = v.decimalValue().toInt64();
            if (!i) throw UnfitValue("expects a whole number, not " + v.decimalValue().toString());
            return *i;
        }
        case db::Value::Kind::String: {
            auto d = db::Decimal::parse(v.stringValue());
            auto i = d ? d->toInt64() : std::nullopt;
            if (!i) throw UnfitValue("expects a whole number, not '" + v.stringValue() + "'");
            return *i;
        }
        default: wrongKind("a whole number", v);
    }
}

// Booleans are refused here, although integerOf takes them as 1 and 0. NaN and infinity pass
// through from a Float, so the caller must deal with them.
double doubleOf(const db::Value& v) {
    switch (v.kind()) {
        case db::Value::Kind::Integer: return static_cast<double>(v.integerValue());
        case db::Value::Kind::Float: return v.floatValue();
        case db::Value::Kind::Decimal: return v.decimalValue().toDouble();
        case db::Value::Kind::String: {
            auto d = db::Decimal::parse(v.stringValue());
            if (!d) throw UnfitValue("expects a number, not '" + v.stringValue() + "'");
            return d->toDouble();
        }
        default: wrongKind("a number", v);
    }
}

db::Decimal decimalOf(const db::Value& v) {
    switch (v.kind()) {
        case db::Value::Kind::Integer: return db::Decimal::fromInteger(v.integerValue());
        case db::Value::Kind::Decimal: return v.decimalValue();
        case db::Value::Kind::Float: {
            // Going through the printed form gives the decimal the digits a user would see, not
            // the long binary expansion of the double.
            auto d = db::Decimal::parse(db::FormatDouble(v.floatValue()));
            if (!d) throw UnfitValue("expects a decimal number, not " + db::FormatDouble(v.floatValue()));
            return *d;
        }
        case db::Value::Kind::String: {
            auto d = db::Decimal::parse(v.stringValue());
            if (!d) throw UnfitValue("expects a decimal number, not '" + v.stringValue() + "'");
            return *d;
        }
        default: wrongKind("a decimal number", v);
    }
}

// Accepts values from -limit to limit. For a Short the limit is 32767, so -32768, whose encoding
// is 00 00, is refused.
void checkRange(std::int64_t value, std::int64_t limit) {
    // The most negative value of the width would be stored as all zeros, which means NULL.
    if (value > limit || value < -limit)
        throw UnfitValue("value " + std::to_string(value) + " is out of range (-" + std::to_string(limit) + " to " +
                         std::to_string(limit) + ")");
}

// Counts days in the Paradox calendar: 1 Jan 0001 has Julian day 1721426 and gives 1.
std::int64_t daysOf(const db::Date& date) { return date.toJulianDay() - kDayZeroJdn; }

// Reads 17 bytes: a head byte with the sign in its top bit and the scale in its low six bits, then
// 32 digits, two to a byte. With scale 2, 12.34 is C2, fourteen zero bytes, 12 34; -12.34 is 42,
// fourteen FF bytes, ED CB, each digit being XORed with 0F.
db::Value decodeBcd(const unsigned char* p, std::uint8_t fieldScale) {
    bool negative = !(p[0] & 0x80);
    int scale = p[0] & 0x3F;
    // Six bits can express scales up to 63 but there are only 32 digits to split, so an impossible
    // scale gives way to the one in the field definition.
    if (scale > 32) scale = fieldScale;
    unsigned char flip = negative ? 0x0F : 0x00;
    std::string digits;
    // The index counts half-bytes, and 0 and 1 belong to the head byte. Even indexes are the high
    // half of a byte, odd ones the low half.
    for (int i = 2; i < 34; ++i) {
        unsigned char nibble = static_cast<unsigned char>(((i % 2) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) ^ flip);
        if (nibble > 9) throw BadValue("a BCD digit is not a decimal digit");
        digits.push_back(static_cast<char>('0' + nibble));
    }
    std::string text = (negative ? "-" : "") + digits.substr(0, 32 - scale);
    if (scale > 0) text += "." + digits.substr(32 - scale);
    auto d = db::Decimal::parse(text);
    if (!d) throw BadValue("a BCD value cannot be read");
    // The head byte's scale places the point, but the value returned takes the field's scale, so
    // values of one column agree even if their head bytes differ.
    return db::Value::decimal(d->rescaled(fieldScale));
}

// Scales the value to a whole number, spreads it over 32 digits and writes the 17 bytes that
// decodeBcd reads. For 12.34 at scale 2 the scaled number is 1234. The head byte is never zero, so
// a stored 0 stays distinct from NULL.
void encodeBcd(const db::Decimal& value, std::uint8_t scale, unsigned char* out) {
    auto scaled = value.toScaled(scale);
    // 10^32, the first magnitude that needs a 33rd digit. It exceeds 64 bits but fits easily in
    // 128, and it is computed once, on first use.
    static const __int128 limit = [] {
        __int128 l = 1;
        for (int i = 0; i < 32; ++i) l *= 10;
        return l;
    }();
    if (!scaled || *scaled >= limit || *scaled <= -limit)
        throw UnfitValue("value " + value.toString() + " has more than " + std::to_string(32 - scale) +
                         " digits before the point");
    bool negative = *scaled < 0;
    __int128 magnitude = negative ? -*scaled : *scaled;
    unsigned char nibbles[34] = {};
    // Fills from the last digit backwards, which leaves leading zeros in front. The range check
    // above guarantees that nothing of the magnitude remains after 32 steps.
    for (int i = 33; i >= 2; --i) {
        nibbles[i] = static_cast<unsigned char>(magnitude % 10);
        magnitude /= 10;
    }
    unsigned char flip = negative ? 0x0F : 0x00;
    out[0] = static_cast<unsigned char>((negative ? 0x40 : 0xC0) | scale);
    for (int i = 2; i < 34; i += 2)
        out[i / 2] = static_cast<unsigned char>(((nibbles[i] ^ flip) << 4) | (nibbles[i + 1] ^ flip));
}

}  // namespace

// This is a range test, so a type code placed between kMemo and kGraphic would count as a blob
// type too.
bool isBlobType(std::uint8_t type) { return type >= kMemo && type <= kGraphic; }

// Restores the sign bit, then extends the sign from the field's width to 64 bits. With width 2, 80
// 05 gives 5, and 7F FF gives FFFF, from which 65536 is subtracted to reach -1. The width must be
// from 1 to 8 bytes.
std::int64_t decodeInteger(const unsigned char* p, std::size_t width) {
    std::uint64_t raw = 0;
    for (std::size_t i = 0; i < width; ++i) raw = (raw << 8) | p[i];
    const std::uint64_t signBit = std::uint64_t(1) << (width * 8 - 1);
    raw ^= signBit;  // stored with the sign bit flipped
    if (raw & signBit) return static_cast<std::int64_t>(raw) - static_cast<std::int64_t>(signBit << 1);
    return static_cast<std::int64_t>(raw);
}

// Keeps only the low bytes and checks nothing, so a value too wide for the field would be cut
// silently; encodeFixed calls checkRange first. For example -1 in two bytes is FF FF and is stored
// as 7F FF.
void encodeInteger(std::int64_t value, unsigned char* out, std::size_t width) {
    std::uint64_t raw = static_cast<std::uint64_t>(value);
    for (std::size_t i = width; i-- > 0;) {
        out[i] = static_cast<unsigned char>(raw);
        raw >>= 8;
    }
    out[0] ^= 0x80;
}

db::TFieldDef fieldDefOf(const FieldLayout& f, int fieldNo, std::string name) {
    db::TFieldDef def;
    def.FieldNo = fieldNo;
    def.Name = std::move(name);
    switch (f.type) {
        case kAlpha: def.DataType = db::ftString; def.Size = f.sizeByte; break;
        case kDate: def.DataType = db::ftDate; break;
        case kShort: def.DataType = db::ftSmallint; break;
        case kLong: def.DataType = db::ftInteger; break;
        case kCurrency: def.DataType = db::ftCurrency; break;
        case kNumber: def.DataType = db::ftFloat; break;
        case kLogical: def.DataType = db::ftBoolean; break;
        case kMemo: def.DataType = db::ftMemo; break;
        case kBlob: def.DataType = db::ftBlob; break;
        case kFmtMemo: def.DataType = db::ftFmtMemo; break;
        case kOle: def.DataType = db::ftParadoxOle; break;
        case kGraphic: def.DataType = db::ftGraphic; break;
        case kTime: def.DataType = db::ftTime; break;
        case kTimestamp: def.DataType = db::ftDateTime; break;
        case kAutoInc: def.DataType = db::ftAutoInc; break;
        // For BCD the size byte holds the digits after the point, not a width, and the precision
        // is fixed because 32 digits are always stored.
        case kBcd: def.DataType = db::ftBCD; def.Size = f.sizeByte; def.Precision = 32; break;
        case kBytes: def.DataType = db::ftBytes; def.Size = f.sizeByte; break;
        default: def.DataType = db::ftUnknown; break;
    }
    return def;
}

// Goes the opposite way to fieldDefOf, but not every type survives the round trip: a Word becomes
// a Long and is then described as ftInteger.
FieldLayout layoutFor(const db::TFieldDef& def) {
    FieldLayout f;
    auto sized = [&](std::uint8_t type, int low, int high) {
        if (def.Size < low || def.Size > high)
            throw UnfitValue("size " + std::to_string(def.Size) + " is out of range (" + std::to_string(low) + " to " +
                             std::to_string(high) + ")");
        f.type = type;
        f.sizeByte = static_cast<std::uint8_t>(def.Size);
    };
    // Blob fields keep the first bytes of their value in the record: memos 10 by default, up to 240.
    auto blob = [&](std::uint8_t type, int defaultLeader) {
        // Size 0 stands for an unspecified size and selects the default. The stored size byte also
        // counts the 10-byte pointer, so a default memo gets 20 and the largest leader gives 250,
        // which still fits in a byte.
        int leader = def.Size ? def.Size : defaultLeader;
        if (leader > 240) throw UnfitValue("a blob field keeps at most 240 bytes in the record");
        f.type = type;
        f.sizeByte = static_cast<std::uint8_t>(leader + 10);
    };
    switch (def.DataType) {
        case db::ftString: sized(kAlpha, 1, 255); break;
        case db::ftBytes: sized(kBytes, 1, 255); break;
        case db::ftBCD:
            if (def.Size > 32) throw UnfitValue("a BCD field has at most 32 digits after the point");
            if (def.Precision > 32) throw UnfitValue("a BCD field holds at most 32 digits");
            f.type = kBcd;
            f.sizeByte = static_cast<std::uint8_t>(def.Size);
            break;
        case db::ftSmallint: f.type = kShort; break;
        case db::ftInteger:
            // A Long holds 32 bits and a Number 53 exactly: 64-bit integers take a BCD of 32
            // digits at scale 0.
            f.type = def.Integer64 ? kBcd : kLong;
            break;
        case db::ftWord: f.type = kLong; break;  // every Word fits a Long
        case db::ftBoolean: f.type = kLogical; break;
        case db::ftFloat: f.type = kNumber; break;
        case db::ftCurrency: f.type = kCurrency; break;
        case db::ftDate: f.type = kDate; break;
        case db::ftTime: f.type = kTime; break;
        case db::ftDateTime: f.type = kTimestamp; break;
        case db::ftAutoInc: f.type = kAutoInc; break;
        case db::ftMemo: blob(kMemo, 10); break;
        case db::ftFmtMemo: blob(kFmtMemo, 10); break;
        case db::ftBlob: blob(kBlob, 0); break;
        case db::ftGraphic: blob(kGraphic, 0); break;
        case db::ftParadoxOle: blob(kOle, 0); break;
        default:
            throw UnfitValue(std::string("Paradox tables have no field of type ") + db::FieldTypeText[def.DataType]);
    }
    // Types of fixed length take their natural width as size byte. BCD is left out because 0 is a
    // valid scale there and must not be overwritten by the width.
    if (f.sizeByte == 0 && f.type != kBcd) f.sizeByte = static_cast<std::uint8_t>(fieldWidth(f.type, 0));
    f.width = fieldWidth(f.type, f.sizeByte);
    return f;
}

// The caller must supply f.width readable bytes. The NULL test comes first for all types, so the
// branches below can count on at least one nonzero byte. Blob types end in the default branch and
// throw.
db::Value decodeFixed(const FieldLayout& f, const unsigned char* p, const CodePage& codePage) {
    if (allZero(p, f.width)) return db::Value::null();
    switch (f.type) {
        case kAlpha: {
            std::size_t len = 0;
            while (len < f.width && p[len]) ++len;
            return db::Value::string(codePage.toUtf8(std::string_view(reinterpret_cast<const char*>(p), len)));
        }
        // The whole width is returned, including trailing zeros, since padding cannot be told from
        // data.
        case kBytes: return db::Value::blob(std::string(reinterpret_cast<const char*>(p), f.width));
        case kShort:
        case kLong:
        case kAutoInc: return db::Value::integer(decodeInteger(p, f.width));
        case kLogical: {
            if (p[0] != 0x80 && p[0] != 0x81) throw BadValue("a logical value is neither true nor false");
            return db::Value::boolean(p[0] == 0x81);
        }
        case kNumber:
        case kCurrency: return db::Value::real(decodeDouble(p));
        case kDate: {
            std::int64_t days = decodeInteger(p, 4);
            db::Date d = db::Date::fromJulianDay(days + kDayZeroJdn);
            // Negative day numbers are accepted here, so dates before year 1 can be read, unlike
            // timestamps, which must not be negative.
            if (!d.isValid() || d.year > 9999 || d.year < -9999) throw BadValue("a date is out of range");
            return db::Value::date(d);
        }
        case kTime: {
            std::int64_t ms = decodeInteger(p, 4);
            if (ms < 0 || ms >= kMsPerDay) throw BadValue("a time is out of range");
            return db::Value::time(db::Time{ms * 1000});
        }
        case kTimestamp: {
            double ms = decodeDouble(p);
            if (!std::isfinite(ms) || ms < 0 || ms > 4e14) throw BadValue("a timestamp is out of range");
            // A timestamp is a double counting milliseconds from day 0. For noon on 1 Jan 0001 it
            // is 129,600,000: the floor gives day 1 and the remaining 43,200,000 ms become the
            // time.
            auto days = static_cast<std::int64_t>(std::floor(ms / kMsPerDay));
            auto micros = std::llround((ms - static_cast<double>(days) * kMsPerDay) * 1000.0);
            // Rounding to microseconds can lift the last instant of a day to a full 24 hours; it
            // is then carried over as midnight of the next day, so the time stays below one day.
            if (micros >= kMsPerDay * 1000) {
                ++days;
                micros -= kMsPerDay * 1000;
            }
            return db::Value::timestamp(db::Timestamp{db::Date::fromJulianDay(days + kDayZeroJdn), db::Time{micros}});
        }
        case kBcd: return decodeBcd(p, f.sizeByte);
        default: throw BadValue("the field type cannot be decoded");
    }
}

void encodeFixed(const FieldLayout& f, const db::Value& v, unsigned char* out, const CodePage& codePage) {
    // Clearing first serves two purposes: it stores NULL, and it pads text and bytes shorter than
    // the field. Each later branch throws before it writes, so a refused value leaves the field as
    // NULL.
    std::memset(out, 0, f.width);
    if (v.isNull()) return;
    switch (f.type) {
        case kAlpha: {
            if (v.kind() != db::Value::Kind::String) wrongKind("text", v);
            std::string bytes;
            try {
                bytes = codePage.fromUtf8(v.stringValue());
            } catch (const FormatError& e) {
                // Rethrown as UnfitValue so that the caller has one exception type to handle for a
                // value the field cannot take.
                throw UnfitValue(e.what());
            }
            // The length is compared after conversion, because the field's width counts code page
            // bytes, not UTF-8 bytes. Text that fills the field exactly has no terminator, which
            // decodeFixed allows for.
            if (bytes.size() > f.width)
                throw UnfitValue("text of " + std::to_string(bytes.size()) + " bytes is wider than the field (" +
                                 std::to_string(f.width) + ")");
            // decodeFixed stops at the first zero byte, so text after an embedded NUL would be
            // lost on reading.
            if (bytes.find('\0') != std::string::npos) throw UnfitValue("text holds a NUL character");
            std::memcpy(out, bytes.data(), bytes.size());
            return;
        }
        case kBytes: {
            const std::string* bytes = nullptr;
            if (v.kind() == db::Value::Kind::Blob) bytes = &v.blobValue();
            else if (v.kind() == db::Value::Kind::String) bytes = &v.stringValue();
            else wrongKind("bytes", v);
            if (bytes->size() > f.width)
                throw UnfitValue(std::to_string(bytes->size()) + " bytes are wider than the field (" +
                                 std::to_string(f.width) + ")");
            std::memcpy(out, bytes->data(), bytes->size());
            return;
        }
        case kShort:
        case kLong:
        case kAutoInc: {
            std::int64_t i = integerOf(v);
            checkRange(i, f.width == 2 ? 32767 : 2147483647);
            encodeInteger(i, out, f.width);
            return;
        }
        case kLogical:
            if (v.kind() == db::Value::Kind::Boolean) out[0] = v.booleanValue() ? 0x81 : 0x80;
            else if (v.kind() == db::Value::Kind::Integer && (v.integerValue() == 0 || v.integerValue() == 1))
                out[0] = v.integerValue() ? 0x81 : 0x80;
            else wrongKind("a boolean", v);
            return;
        case kNumber:
        case kCurrency: {
            double d = doubleOf(v);
            // A NaN with all 64 bits set would be complemented to eight zero bytes and read back
            // as NULL.
            if (std::isnan(d)) throw UnfitValue("NaN cannot be stored");
            encodeDouble(d, out);
            return;
        }
        case kDate: {
            if (v.kind() != db::Value::Kind::Date) wrongKind("a date", v);
            if (!v.dateValue().isValid()) throw UnfitValue("not a valid date");
            std::int64_t days = daysOf(v.dateValue());
            checkRange(days, 2147483647);
            encodeInteger(days, out, 4);
            return;
        }
        case kTime: {
            if (v.kind() != db::Value::Kind::Time) wrongKind("a time", v);
            // Rounds to the nearest millisecond: 1,499 microseconds give 1 and 1,500 give 2. The
            // sign is tested on the microseconds because -1 would round to 0 and pass.
            std::int64_t ms = (v.timeValue().micros + 500) / 1000;
            if (v.timeValue().micros < 0 || ms >= kMsPerDay) throw UnfitValue("not a time of day");
            encodeInteger(ms, out, 4);
            return;
        }
        case kTimestamp: {
            db::Timestamp ts;
            if (v.kind() == db::Value::Kind::Timestamp) ts = v.timestampValue();
            else if (v.kind() == db::Value::Kind::Date) ts.date = v.dateValue();
            else wrongKind("a timestamp", v);
            if (!ts.date.isValid() || daysOf(ts.date) < 1) throw UnfitValue("the timestamp is before 1 Jan 0001");
            // The fraction of a millisecond is kept, as the field is a double; decodeFixed
            // recovers it to the microsecond.
            double ms = static_cast<double>(daysOf(ts.date)) * kMsPerDay + static_cast<double>(ts.time.micros) / 1000.0;
            encodeDouble(ms, out);
            return;
        }
        case kBcd: encodeBcd(decimalOf(v), f.sizeByte, out); return;
        default: throw UnfitValue("this field type cannot be written");
    }
}

}  // namespace formats::paradox
