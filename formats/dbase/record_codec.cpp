/*
 * Converts single fields between the raw bytes of a fixed-width record and db::Value, choosing the
 * conversion by the field's storage kind. Decoding looks at the null flag first and is forgiving:
 * bytes that make no sense become null or a best reading, with a warning. Encoding is strict and
 * throws when a value does not fit. Memo values are not written here: encodeField leaves pointer 0
 * in the record and queues the bytes, and setMemoPointer fills in the block number once there is
 * one. The blank record built at construction supplies the bytes of null fields.
 */
#include "formats/dbase/record_codec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "types/number_text.h"
#include "formats/common/format_error.h"
#include "formats/dbase/field_bytes.h"
#include "formats/dbase/warnings.h"

namespace formats::dbase {

namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;

// The first byte ends up highest, which is what makes stored bytes compare in the order of the
// numbers.
std::uint64_t be64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}
std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
// dBASE 7 stores numbers so that their bytes sort like their values: big-endian, positive
// numbers with the sign bit set, negative ones with every bit inverted.
double sortedToDouble(std::uint64_t bits) {
    // A set top bit marks a number that was not negative, so just that bit is cleared; otherwise
    // all bits are turned back. 1.0 is stored as BF F0 and six zero bytes, and -1.0 as 40 0F
    // followed by six FF bytes.
    bits = (bits & (1ull << 63)) ? bits & ~(1ull << 63) : ~bits;
    return std::bit_cast<double>(bits);
}
// Zero is stored as 80 and seven zero bytes. Eight zero bytes would come from a NaN with all bits
// set and from no ordinary number, which leaves that pattern free to mean null in decodeOne.
std::uint64_t doubleToSorted(double d) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    return (bits & (1ull << 63)) ? ~bits : bits | (1ull << 63);
}

// Zero bytes count as blank too, since some fields are filled with them instead of spaces.
bool isBlank(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0) return false;
    return true;
}
bool isZero(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// A millisecond count of a full day is refused, not carried into the next day; encodeField does
// that carry before it writes. The time is kept in microseconds, hence the factor 1000.
std::optional<db::Timestamp> timestampFromJulian(std::int64_t day, std::int64_t millis) {
    if (millis < 0 || millis >= kMillisPerDay) return std::nullopt;
    db::Date date = db::Date::fromJulianDay(day);
    if (!date.isValid()) return std::nullopt;
    return db::Timestamp{date, db::Time{millis * 1000}};
}

// The kind's number indexes the list without a bounds check, so the names must stay in the order
// of the Kind enumerators and grow with them.
std::string kindName(const db::Value& v) {
    static const char* names[] = {"null", "integer", "float", "decimal", "text", "boolean", "date", "time", "timestamp", "blob"};
    return names[static_cast<int>(v.kind())];
}

// Gives nothing when the value has no 64-bit integer form; the 32-bit range is checked by
// encodeField.
std::optional<std::int64_t> asInt64(const db::Value& v) {
    switch (v.kind()) {
        case db::Value::Kind::Integer: return v.integerValue();
        case db::Value::Kind::Decimal: return v.decimalValue().toInt64();
        case db::Value::Kind::Float: {
            double d = v.floatValue();
            // A double with a fraction, such as 2.5, is refused and not truncated. The bound
            // 9.0e18 lies below 2^63 (about 9.22e18), so the cast that follows is always defined.
            if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e18) return std::nullopt;
            return static_cast<std::int64_t>(d);
        }
        case db::Value::Kind::String: {
            auto d = db::Decimal::parse(v.stringValue());
            if (!d) return std::nullopt;
            return d->toInt64();
        }
        default: return std::nullopt;
    }
}

// The exact decimal of a number; a double counts as the shortest decimal that reads back as it.
std::optional<db::Decimal> asDecimal(const db::Value& v) {
    switch (v.kind()) {
        case db::Value::Kind::Integer: return db::Decimal::fromInteger(v.integerValue());
        case db::Value::Kind::Decimal: return v.decimalValue();
        case db::Value::Kind::Float:
            // NaN and the infinities have no decimal digits.
            if (!std::isfinite(v.floatValue())) return std::nullopt;
            return db::ParseNumberText(db::FormatDouble(v.floatValue()));
        case db::Value::Kind::String: return db::ParseNumberText(v.stringValue());
        default: return std::nullopt;
    }
}

// "d.dddE+xx", every significant digit of `d` kept: how an F field holds a number too wide for
// its plain form.
std::string exponentForm(const db::Decimal& d) {
    // Works on the plain digits. For -1234.50 the digits are 123450 with the point after 4 of
    // them, so the exponent is 4 - 1 - 0 = 3 and the result is -1.2345E+03. For 0.00120 they are
    // 000120 with the point after 1 and the first nonzero digit at index 3, which gives 1 - 1 - 3
    // = -3 and 1.2E-03.
    std::string plain = d.toString();
    bool negative = !plain.empty() && plain[0] == '-';
    std::string digits;
    long pointAt = -1;
    for (char c : plain) {
        if (c == '.') pointAt = static_cast<long>(digits.size());
        else if (c != '-') digits += c;
    }
    // Without a point, the number ends where its digits end.
    if (pointAt < 0) pointAt = static_cast<long>(digits.size());
    std::size_t first = digits.find_first_not_of('0');
    // A zero has no leading digit to put before the point; its sign is dropped as well.
    if (first == std::string::npos) return "0";
    std::size_t last = digits.find_last_not_of('0');
    long exponent = pointAt - 1 - static_cast<long>(first);
    // Trailing zeros can go because the exponent is counted from the point: 1200 becomes 1.2E+03.
    std::string mantissa = digits.substr(first, last - first + 1);
    std::string out = negative ? "-" : "";
    out += mantissa[0];
    if (mantissa.size() > 1) out += "." + mantissa.substr(1);
    char e[16];
    // The width of 3 includes the sign, so the exponent has at least two digits.
    std::snprintf(e, sizeof e, "E%+03ld", exponent);
    return out + e;
}

std::optional<double> asDouble(const db::Value& v) {
    switch (v.kind()) {
        case db::Value::Kind::Integer: return static_cast<double>(v.integerValue());
        case db::Value::Kind::Float: return v.floatValue();
        case db::Value::Kind::Decimal: return v.decimalValue().toDouble();
        case db::Value::Kind::String: {
            const std::string& s = v.stringValue();
            double d = 0;
            auto r = std::from_chars(s.data(), s.data() + s.size(), d);
            // The whole text must be used up, so "1.5x" is refused and not read as 1.5. An empty
            // string fails too.
            if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
            return d;
        }
        default: return std::nullopt;
    }
}

std::optional<db::Timestamp> asTimestamp(const db::Value& v) {
    switch (v.kind()) {
        case db::Value::Kind::Timestamp: return v.timestampValue();
        // A date passes with a default time, so date and date-time fields accept either kind of
        // value.
        case db::Value::Kind::Date: return db::Timestamp{v.dateValue(), db::Time{}};
        case db::Value::Kind::String: return db::Timestamp::parse(v.stringValue());
        default: return std::nullopt;
    }
}

}  // namespace

// The parameter codePage has been moved from by the time decoder_ is set up, so decoder_ takes the
// member instead. That works only while codePage_ is declared before decoder_ in the class.
RecordCodec::RecordCodec(const std::string& path, const Header& header, std::shared_ptr<const CodePage> codePage)
    : path_(path), header_(header), codePage_(std::move(codePage)), decoder_(codePage_) {
    // Maps a value's position in a row to the index of its field. Fields without a positive
    // FieldNo get no place in a row but still occupy their bytes in the record.
    for (std::size_t i = 0; i < header_.fields.size(); ++i)
        if (header_.fields[i].def.FieldNo > 0) visible_.push_back(i);
    blank_ = makeBlankRecord();
    planFastFields();
}

// The shortcut is closed to multi-byte code pages, whose text goes through the decoder even when
// its bytes all look like ASCII.
std::string RecordCodec::text(const unsigned char* p, std::size_t n) const {
    // Most text is ASCII, which every code page we read keeps as it is.
    if (!decoder_.multiByte() && isAscii(p, n)) return std::string(reinterpret_cast<const char*>(p), n);
    return decoder_.toUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

// Tests any bit of the flags column, both null bits and the bits that mark a stored length. Bit 10
// is found in byte 1 under the mask 4. A field without such a bit (-1), or a table without the
// column, answers false.
bool RecordCodec::isNullFlagSet(int bit, const unsigned char* record) const {
    if (bit < 0 || header_.nullFlagsField < 0) return false;
    const FieldLayout& nf = header_.fields[static_cast<std::size_t>(header_.nullFlagsField)];
    return (record[nf.offset + static_cast<std::size_t>(bit / 8)] >> (bit % 8) & 1) != 0;
}

void RecordCodec::setFlag(int bit, bool on, char* record) const {
    // Doing nothing here lets encodeField pass a field's bit without first asking whether it has
    // one.
    if (bit < 0 || header_.nullFlagsField < 0) return;
    const FieldLayout& nf = header_.fields[static_cast<std::size_t>(header_.nullFlagsField)];
    char& byte = record[nf.offset + static_cast<std::size_t>(bit / 8)];
    const char mask = static_cast<char>(1 << (bit % 8));
    // Up to eight flags share a byte, so only the masked bit may change.
    byte = on ? static_cast<char>(byte | mask) : static_cast<char>(byte & ~mask);
}

// A pointer is either a 4-byte little-endian number or decimal digits. No digits at all gives 0,
// which means no memo; a character that is not a digit gives UINT64_MAX, which decodeOne must
// catch before it asks the memo file.
std::uint64_t RecordCodec::memoPointer(const FieldLayout& f, const unsigned char* record) const {
    const unsigned char* p = record + f.offset;
    if (f.storage == Storage::MemoBinary4) return le32(p);
    std::string_view digits = trimmed(p, f.length);
    std::uint64_t block = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return UINT64_MAX;
        block = block * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return block;
}

db::Value RecordCodec::decodeOne(std::size_t index, const unsigned char* record, RecordId id, const MemoFile* memo,
                                 std::vector<std::string>& warnings) const {
    const FieldLayout& f = header_.fields[index];
    // The flag wins over the field's bytes, which then need not mean anything.
    if (f.nullBit >= 0 && isNullFlagSet(f.nullBit, record)) return db::Value();
    const unsigned char* p = record + f.offset;
    auto warn = [&](const std::string& what) {
        addWarning(warnings, path_ + ": record " + std::to_string(id) + ", field " + f.name + ": " + what);
    };
    switch (f.storage) {
        case Storage::Character: {
            // Spaces and zero bytes at the end count as padding, so trailing blanks that belonged
            // to a value do not come back. Leading ones stay.
            std::size_t n = f.length;
            while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
            return db::Value::string(text(p, n));
        }
        case Storage::CharBinary:
            // Keeps the full width, padding included, because in binary data a trailing space may
            // be content.
            return db::Value::blob(std::string(reinterpret_cast<const char*>(p), f.length));
        case Storage::NumberText: {
            std::string_view text = trimmed(p, f.length);
            if (text.empty()) return db::Value();
            if (text.find_first_not_of('*') == std::string_view::npos) {
                warn("the number overflowed its width (" + std::string(text) + "); read as null");
                return db::Value();
            }
            // Plain integers are most numbers: parse them without building a decimal.
            if (std::int64_t v = 0; f.decimals == 0 && parseSmallInteger(text, v)) return db::Value::integer(v);
            // Declared out here because text may become a view of it and is still read further
            // down. A decimal comma is turned into a point: 12,5 becomes 12.5.
            std::string s;
            if (text.find(',') != std::string_view::npos) {
                s.assign(text);
                for (char& c : s)
                    if (c == ',') c = '.';
                text = s;
            }
            if (auto d = db::Decimal::parse(text)) {
                // A field without decimals answers an integer where 64 bits can hold it and a
                // decimal beyond that.
                if (f.decimals == 0) {
                    if (auto i = d->toInt64()) return db::Value::integer(*i);
                    return db::Value::decimal(std::move(*d));
                }
                // Missing decimals are filled up but extra ones are kept: in a field with two
                // decimals 1.5 reads as 1.50, while 1.234 stays 1.234.
                return db::Value::decimal(d->scale() < f.decimals ? d->rescaled(f.decimals) : std::move(*d));
            }
            // Text that the decimal parser refuses may still read as a double, but only if the
            // parse reaches its last character.
            double real = 0;
            auto r = std::from_chars(text.data(), text.data() + text.size(), real);
            if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return db::Value::real(real);
            warn("\"" + std::string(text) + "\" is not a number; read as null");
            return db::Value();
        }
        case Storage::Logical:
            switch (p[0]) {
                case 'T': case 't': case 'Y': case 'y': return db::Value::boolean(true);
                case 'F': case 'f': case 'N': case 'n': return db::Value::boolean(false);
                // These three stand for a value that was not filled in, so they give null without
                // a warning.
                case '?': case ' ': case 0: return db::Value();
                default:
                    warn("the logical byte " + std::to_string(p[0]) + " is neither true nor false; read as null");
                    return db::Value();
            }
        case Storage::DateText: {
            // An empty date is no damage and gives no warning.
            if (isBlank(p, 8) || std::memcmp(p, "00000000", 8) == 0) return db::Value();
            int parts[3] = {0, 0, 0};
            // Year, month and day follow one another without separators: 20240229 gives 2024, 2
            // and 29.
            const int widths[3] = {4, 2, 2};
            std::size_t at = 0;
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < widths[k]; ++i, ++at) {
                    if (p[at] < '0' || p[at] > '9') {
                        warn("\"" + std::string(reinterpret_cast<const char*>(p), 8) + "\" is not a date; read as null");
                        return db::Value();
                    }
                    parts[k] = parts[k] * 10 + (p[at] - '0');
                }
            // Two digits are at most 99, so the casts lose nothing; a month of 13 is left for
            // isValid to refuse.
            db::Date d{parts[0], static_cast<std::uint8_t>(parts[1]), static_cast<std::uint8_t>(parts[2])};
            if (!d.isValid()) {
                warn("\"" + std::string(reinterpret_cast<const char*>(p), 8) + "\" is not a valid date; read as null");
                return db::Value();
            }
            return db::Value::date(d);
        }
        case Storage::MemoText10:
        case Storage::MemoBinary4: {
            std::uint64_t block = memoPointer(f, record);
            if (block == UINT64_MAX) {
                warn("the memo pointer is not a number; read as null");
                return db::Value();
            }
            // Without a block, a text memo is an empty string but a binary one is null.
            // encodeField relies on this difference when it decides which empty values need a
            // block.
            if (block == 0) return f.binaryMemo ? db::Value() : db::Value::string({});
            if (!memo) return db::Value();
            std::string problem;
            auto bytes = memo->read(block, problem);
            // A problem does not mean that there are no bytes: a memo cut short gives a warning
            // and also what could be read.
            if (!problem.empty()) warn(problem);
            if (!bytes) return db::Value();
            if (f.binaryMemo) return db::Value::blob(std::move(*bytes));
            return db::Value::string(text(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
        }
        case Storage::DoubleLE:
            // No bit pattern is set aside for null here, so a null written to a field without a
            // null bit reads back as 0.
            return db::Value::real(std::bit_cast<double>(le64(p)));
        case Storage::DoubleSorted:
            if (isZero(p, 8)) return db::Value();
            return db::Value::real(sortedToDouble(be64(p)));
        case Storage::TimestampSorted: {
            if (isZero(p, 8)) return db::Value();
            double ms = sortedToDouble(be64(p));
            // A NaN passes both comparisons, hence the separate test. The upper bound keeps the
            // rounded value well inside 64 bits.
            if (!std::isfinite(ms) || ms < 0 || ms > 1e17) {
                warn("the timestamp is out of range; read as null");
                return db::Value();
            }
            auto total = static_cast<std::int64_t>(std::llround(ms));
            // The stored number counts milliseconds from Julian day 0. A count of 212544000001000
            // splits into day 2460000 and 1000 ms, one second after that day's start.
            auto ts = timestampFromJulian(total / kMillisPerDay, total % kMillisPerDay);
            if (!ts) {
                warn("the timestamp is out of range; read as null");
                return db::Value();
            }
            return db::Value::timestamp(*ts);
        }
        case Storage::Currency:
            // The amount is a whole number of ten-thousandths, so it stays exact: 12345 reads as
            // 1.2345.
            return db::Value::decimal(db::Decimal::fromScaled(static_cast<std::int64_t>(le64(p)), 4));
        case Storage::DateTimeVfp: {
            std::uint32_t day = le32(p), ms = le32(p + 4);
            // Day 0 means an empty field, whatever the milliseconds say.
            if (day == 0) return db::Value();
            auto ts = timestampFromJulian(day, ms);
            if (!ts) {
                warn("the date-time (day " + std::to_string(day) + ", " + std::to_string(ms) + " ms) is out of range; read as null");
                return db::Value();
            }
            return db::Value::timestamp(*ts);
        }
        case Storage::IntegerLE:
            // The cast through 32 signed bits restores negative numbers: four FF bytes read as -1.
            return db::Value::integer(static_cast<std::int32_t>(le32(p)));
        case Storage::IntegerSorted:
            if (isZero(p, 4)) return db::Value();
            // The sign bit is stored flipped so that the bytes sort like the numbers: 80 00 00 01
            // is 1 and 7F FF FF FF is -1.
            return db::Value::integer(static_cast<std::int32_t>(be32(p) ^ 0x80000000u));
        case Storage::VarChar:
        case Storage::VarBinary: {
            std::size_t n = f.length;
            // A set bit means the value is shorter than the field and its length sits in the
            // field's last byte; a clear bit means it fills the field. In a field of 10 bytes, abc
            // is stored with a last byte of 3.
            if (f.varLengthBit >= 0 && isNullFlagSet(f.varLengthBit, record)) {
                n = p[f.length - 1];
                // A value as long as the field would leave no room for the length byte, so such a
                // length must be damage.
                if (n >= f.length) {
                    warn("the stored length " + std::to_string(n) + " exceeds the field; read as the whole field");
                    n = f.length;
                }
            } else if (f.varLengthBit < 0 && f.storage == Storage::VarChar) {
                while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
            }
            if (f.storage == Storage::VarBinary) return db::Value::blob(std::string(reinterpret_cast<const char*>(p), n));
            return db::Value::string(text(p, n));
        }
        case Storage::NullFlags:
        case Storage::Unknown:
            return db::Value();
    }
    return db::Value();
}

// A row holds values for the visible fields only, in the order of visible_; hidden ones such as
// the flags column are not counted.
void RecordCodec::checkRowSize(const db::Row& row) const {
    if (row.size() != visible_.size())
        throw FormatError(path_, "a record needs " + std::to_string(visible_.size()) + " values but " +
                                     std::to_string(row.size()) + " were given");
}

// Callers go on to use the value they have just tested, so this must never return.
void RecordCodec::fail(const FieldLayout& f, const std::string& why) const {
    throw ValueError(path_, "field " + f.name + ": " + why);
}

// Starts from spaces, which is how an empty text field looks, and zeroes the fields that hold
// binary data. Left as spaces, a 4-byte integer would read as 538976288. A new binary storage kind
// has to join the list below.
std::string RecordCodec::makeBlankRecord() const {
    std::string record(header_.recordLength, ' ');
    for (const auto& f : header_.fields) {
        switch (f.storage) {
            case Storage::MemoBinary4: case Storage::DoubleLE: case Storage::DoubleSorted: case Storage::TimestampSorted:
            case Storage::Currency: case Storage::DateTimeVfp: case Storage::IntegerLE: case Storage::IntegerSorted:
            case Storage::VarChar: case Storage::VarBinary: case Storage::NullFlags:
                record.replace(f.offset, f.length, f.length, '\0');
                break;
            default:
                break;
        }
    }
    return record;
}

void RecordCodec::setMemoPointer(std::size_t index, std::uint32_t block, char* record) const {
    const FieldLayout& f = header_.fields[index];
    if (f.storage == Storage::MemoBinary4) {
        putLe(record + f.offset, block, 4);
        return;
    }
    // In a text pointer block 0 is written as all blanks, and memoPointer reads that back as 0.
    std::string digits = block == 0 ? std::string() : std::to_string(block);
    // The digits are right-aligned: block 123 in 10 bytes is seven spaces and then 123. The
    // subtraction needs a field at least as wide as the digits, of which a 32-bit number can have
    // 10.
    std::memset(record + f.offset, ' ', f.length - digits.size());
    std::memcpy(record + f.offset + f.length - digits.size(), digits.data(), digits.size());
}

// A blob's bytes go in unconverted; any other value is turned into text and then into the table's
// code page.
std::string RecordCodec::textBytes(const FieldLayout& f, const db::Value& value) const {
    if (value.kind() == db::Value::Kind::Blob) return value.blobValue();
    std::string text = value.kind() == db::Value::Kind::String ? value.stringValue() : value.AsString();
    // The conversion's error does not know the field, so it is thrown again as a ValueError that
    // names it.
    try {
        return codePage_->fromUtf8(text);
    } catch (const FormatError& e) {
        fail(f, e.what());
    }
}

// Overwrites the field inside an existing record buffer. Flags can change before a value is found
// not to fit, so a buffer is complete only if no call for it has thrown. Queued memos still have
// to be appended to the memo file, and their block numbers put in with setMemoPointer.
void RecordCodec::encodeField(std::size_t index, const db::Value& value, char* record,
                              std::vector<PendingMemo>& memos) const {
    const FieldLayout& f = header_.fields[index];
    const std::size_t at = f.offset;
    // Every caller gives exactly the field's bytes.
    auto put = [&](std::string_view bytes) { std::memcpy(record + at, bytes.data(), std::min<std::size_t>(bytes.size(), f.length)); };
    // Copies `bytes` into the field, blank-padded on the right or (numbers) on the left.
    auto padded = [&](std::string_view bytes, bool rightAligned) {
        // Needs bytes no longer than the field, or gap would wrap around to a huge count; each
        // caller checks the size first.
        const std::size_t gap = f.length - bytes.size();
        char* out = record + at;
        std::memset(rightAligned ? out : out + bytes.size(), ' ', gap);
        std::memcpy(rightAligned ? out + gap : out, bytes.data(), bytes.size());
    };
    auto rightJustified = [&](const std::string& text) {
        if (text.size() > f.length)
            fail(f, "the value " + text + " does not fit its width of " + std::to_string(f.length));
        padded(text, true);
    };
    auto cannot = [&]() { fail(f, "cannot hold a " + kindName(value) + " value (" + value.AsString() + ")"); };

    // The flags column takes its bits through setFlag alone, so a value given for it must not
    // overwrite them.
    if (f.storage == Storage::Unknown || f.storage == Storage::NullFlags) return;
    if (value.isNull()) {
        // Together with the zero bytes put below, the set bit says that the stored length is 0.
        if (f.storage == Storage::VarChar || f.storage == Storage::VarBinary) setFlag(f.varLengthBit, true, record);
        put(std::string_view(blank_).substr(at, f.length));
        setFlag(f.nullBit, true, record);
        return;
    }
    // The buffer may still carry the flag of an earlier null.
    setFlag(f.nullBit, false, record);
    switch (f.storage) {
        case Storage::Character:
        case Storage::CharBinary: {
            if (value.kind() == db::Value::Kind::String && !decoder_.multiByte() &&
                isAscii(value.stringValue().data(), value.stringValue().size())) {
                const std::string& text = value.stringValue();  // ASCII is the same in every code page we write
                if (text.size() > f.length)
                    fail(f, "the text is " + std::to_string(text.size()) + " bytes long but the field holds " + std::to_string(f.length));
                padded(text, false);
                return;
            }
            std::string bytes = textBytes(f, value);
            // The width counts bytes of the table's code page, so the size is checked after
            // conversion: an é is two bytes in UTF-8 but one in Windows-1252.
            if (bytes.size() > f.length)
                fail(f, "the text is " + std::to_string(bytes.size()) + " bytes long but the field holds " + std::to_string(f.length));
            padded(bytes, false);
            return;
        }
        case Storage::NumberText: {
            std::string text;
            if (value.kind() == db::Value::Kind::Float) {
                // Rounded half away from zero on the double's shortest decimal, as text would be.
                auto d = asDecimal(value);
                if (!d) fail(f, "cannot hold " + db::FormatDouble(value.floatValue()));
                // Going through the shortest decimal makes 2.675 round to 2.68 in a field with two
                // decimals, although the double itself lies slightly below 2.675.
                text = d->rescaled(f.decimals).toString();
            } else if (value.kind() == db::Value::Kind::Integer && f.decimals == 0) {
                text = std::to_string(value.integerValue());
            } else if (value.kind() == db::Value::Kind::Decimal && value.decimalValue().scale() == f.decimals) {
                // The decimal already has as many places as the field, so its text needs no
                // rounding.
                text = value.decimalValue().toString();
            } else if (auto d = asDecimal(value)) {
                text = d->rescaled(f.decimals).toString();
            } else {
                cannot();
            }
            // Where the width is tight, the zero before the point is the one digit that can go.
            if (text.size() > f.length && (text.rfind("0.", 0) == 0 || text.rfind("-0.", 0) == 0))
                text.erase(text[0] == '-' ? 1 : 0, 1);
            // An F field takes the exponent form of a number whose plain digits do not fit.
            if (text.size() > f.length && f.type == 'F') {
                // The exponent form carries all digits of the value, so it is taken only when
                // rounding to the field's decimals would not have changed the number. If it is too
                // wide as well, the plain text stays and is refused below.
                if (auto d = asDecimal(value); d && d->rescaled(f.decimals) == *d) {
                    std::string e = exponentForm(*d);
                    if (e.size() <= f.length) text = e;
                }
            }
            // Keeps the message readable: a number of hundreds of digits is shown in exponent form
            // instead.
            if (text.size() > f.length && text.size() > 40) {
                auto d = db::ParseNumberText(text);
                fail(f, "the value " + (d ? exponentForm(*d) : text.substr(0, 40) + "...") + " does not fit its width of " +
                            std::to_string(f.length));
            }
            rightJustified(text);
            return;
        }
        case Storage::Logical: {
            bool b = false;
            // A value that cannot be read as true or false throws here, and cannot() turns that
            // into an error naming the field.
            try {
                b = value.AsBoolean();
            } catch (const std::invalid_argument&) {
                cannot();
            }
            put(b ? "T" : "F");
            return;
        }
        case Storage::DateText: {
            auto ts = asTimestamp(value);
            if (!ts) cannot();
            // A time of day is refused, not silently dropped.
            if (ts->time.micros != 0) fail(f, "a date field cannot hold the time of " + value.AsString());
            if (!ts->date.isValid()) cannot();
            char digits[8];
            int year = ts->date.year;
            // Filled from the last digit back, so a short year gets leading zeros: 987 becomes
            // 0987.
            for (int i = 3; i >= 0; --i, year /= 10) digits[i] = static_cast<char>('0' + year % 10);
            digits[4] = static_cast<char>('0' + ts->date.month / 10);
            digits[5] = static_cast<char>('0' + ts->date.month % 10);
            digits[6] = static_cast<char>('0' + ts->date.day / 10);
            digits[7] = static_cast<char>('0' + ts->date.day % 10);
            put(std::string_view(digits, 8));
            return;
        }
        case Storage::MemoText10:
        case Storage::MemoBinary4: {
            std::string bytes;
            // Binary memos take the bytes as they are, even from a string; text memos go through
            // the code page.
            if (f.binaryMemo) {
                if (value.kind() == db::Value::Kind::Blob) bytes = value.blobValue();
                else if (value.kind() == db::Value::Kind::String) bytes = value.stringValue();
                else cannot();
            } else {
                bytes = textBytes(f, value);
            }
            // No block number exists yet, so the record says "no memo" until the queued bytes have
            // been appended.
            setMemoPointer(index, 0, record);
            // Block 0 already reads back as empty text. An empty binary value is queued all the
            // same, since block 0 would read back as null.
            if (bytes.empty() && !f.binaryMemo) return;
            // The type reaches the file only in the FoxPro layout, whose block heads have a place
            // for it.
            MemoBlockType type = f.type == 'G' ? MemoBlockType::Object : f.type == 'P' ? MemoBlockType::Picture : MemoBlockType::Text;
            memos.push_back(PendingMemo{index, std::move(bytes), type});
            return;
        }
        case Storage::DoubleLE:
        case Storage::DoubleSorted: {
            auto d = asDouble(value);
            if (!d) cannot();
            // Both kinds store the same 64 bits of the double; the sorted kind also transforms
            // them and puts the highest byte first.
            if (f.storage == Storage::DoubleLE) putLe(record + at, std::bit_cast<std::uint64_t>(*d), 8);
            else putBe(record + at, doubleToSorted(*d), 8);
            return;
        }
        case Storage::Currency: {
            // The 128-bit type lets the scaled amount be compared with the 64-bit limits before it
            // is narrowed. 12.5 becomes 125000, and the largest amount is 922337203685477.5807.
            std::optional<__int128> scaled;
            if (auto d = asDecimal(value)) {
                scaled = d->toScaled(4);
            } else {
                cannot();
            }
            if (!scaled || *scaled > INT64_MAX || *scaled < INT64_MIN) fail(f, "the amount " + value.AsString() + " is out of range");
            putLe(record + at, static_cast<std::uint64_t>(static_cast<std::int64_t>(*scaled)), 8);
            return;
        }
        case Storage::DateTimeVfp:
        case Storage::TimestampSorted: {
            auto ts = asTimestamp(value);
            if (!ts || !ts->date.isValid()) cannot();
            std::int64_t day = ts->date.toJulianDay();
            std::int64_t ms = (ts->time.micros + 500) / 1000;
            // Rounding to milliseconds can reach the end of the day: 23:59:59.9996 becomes
            // 86400000 ms, which decodeOne would refuse, so it is written as 0 ms of the next day.
            if (ms >= kMillisPerDay) {
                ms -= kMillisPerDay;
                ++day;
            }
            if (f.storage == Storage::DateTimeVfp) {
                putLe(record + at, static_cast<std::uint64_t>(day), 4);
                putLe(record + at + 4, static_cast<std::uint64_t>(ms), 4);
            } else {
                // The sum is exact as a double: even at the end of the year 9999 it is about
                // 4.6e14, far below 2^53.
                putBe(record + at, doubleToSorted(static_cast<double>(day * kMillisPerDay + ms)), 8);
            }
            return;
        }
        case Storage::IntegerLE:
        case Storage::IntegerSorted: {
            auto v = asInt64(value);
            if (!v) cannot();
            if (*v < INT32_MIN || *v > INT32_MAX) fail(f, "the integer " + std::to_string(*v) + " does not fit 32 bits");
            // The sorted form flips the sign bit, as decodeOne undoes it: -1 is stored as 7F FF FF
            // FF.
            if (f.storage == Storage::IntegerLE) putLe(record + at, static_cast<std::uint32_t>(*v), 4);
            else putBe(record + at, static_cast<std::uint32_t>(*v) ^ 0x80000000u, 4);
            return;
        }
        case Storage::VarChar:
        case Storage::VarBinary: {
            // A string meant for a binary field keeps its bytes; only text fields need the code
            // page.
            std::string bytes = f.storage == Storage::VarBinary && value.kind() == db::Value::Kind::String
                                    ? value.stringValue()
                                    : textBytes(f, value);
            if (bytes.size() > f.length)
                fail(f, "the value is " + std::to_string(bytes.size()) + " bytes long but the field holds " + std::to_string(f.length));
            // A value that fills the field has no spare byte for its length, and the clear bit
            // says so.
            if (bytes.size() == f.length) {
                setFlag(f.varLengthBit, false, record);
                put(bytes);
            } else if (f.varLengthBit >= 0) {
                setFlag(f.varLengthBit, true, record);
                std::string stored = bytes + std::string(f.length - bytes.size(), '\0');
                // The value is shorter than the field, so the last byte is free for the length:
                // abc in 5 bytes is stored as 61 62 63 00 03.
                stored.back() = static_cast<char>(bytes.size());
                put(stored);
            } else {
                padded(bytes, false);
            }
            return;
        }
        // Both kinds have already returned near the top; they are listed so that the switch names
        // them.
        case Storage::NullFlags:
        case Storage::Unknown:
            return;
    }
}

}  // namespace formats::dbase
