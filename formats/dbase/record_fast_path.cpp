// The row loops of RecordCodec, with fast paths for the field types that nearly every table
// holds: ASCII text, plain numbers, dates, logicals and 32-bit integers. A fast path either gives
// exactly the value or the bytes that the general path (record_codec.cpp) gives, or declines
// without writing anything, and the general path then does the field with its conversions,
// warnings and errors.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/dbase/field_bytes.h"
#include "formats/dbase/field_format.h"
#include "formats/dbase/record_codec.h"

namespace formats::dbase {

namespace {

// What a logical field's byte means: T, t, Y, y true; F, f, N, n false; anything else is for
// the general path.
enum class LogicalByte : unsigned char { Other, True, False };
constexpr auto kLogicalBytes = [] {
    std::array<LogicalByte, 256> table{};
    for (unsigned char c : {'T', 't', 'Y', 'y'}) table[c] = LogicalByte::True;
    for (unsigned char c : {'F', 'f', 'N', 'n'}) table[c] = LogicalByte::False;
    return table;
}();

// A date's eight ASCII digits (YYYYMMDD), checked and converted together; false when any byte
// is not a digit.
bool eightDigitDate(const unsigned char* p, db::Date& date) {
    const std::uint64_t word = load8(p);
    // A digit (0x30..0x39) has the high nibble 3, and its low nibble plus 6 stays below 16.
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull, kZeros = 0x3030303030303030ull;
    if (((word & kHigh) ^ kZeros) | (((word & ~kHigh) + 0x0606060606060606ull) & kHigh)) return false;
    // Pairs of digits at once: bytes 0, 2, 4, 6 become YY, YY, MM, DD.
    const std::uint64_t pairs = ((word - kZeros) * 10 + ((word - kZeros) >> 8)) & 0x00FF00FF00FF00FFull;
    date.year = static_cast<std::int32_t>((pairs & 0xFF) * 100 + (pairs >> 16 & 0xFF));
    date.month = static_cast<std::uint8_t>(pairs >> 32 & 0xFF);
    date.day = static_cast<std::uint8_t>(pairs >> 48 & 0xFF);
    return true;
}

// A number field's bytes in the plainest form: blanks, a sign, at most 18 digits with at most
// one point, blanks. Anything else (commas, stars, exponents, longer numbers) is for the
// general path.
struct PlainNumber {
    std::uint64_t magnitude = 0;
    int scale = 0;  // digits after the point
    bool negative = false;
    bool point = false;
};

bool isBlankByte(unsigned char c) { return c == ' ' || c == 0; }

// Appends the digits at p[i].. to `value`; answers how many there were.
std::size_t digitRun(const unsigned char* p, std::size_t& i, std::size_t n, std::uint64_t& value) {
    const std::size_t first = i;
    for (; i < n; ++i) {
        const unsigned digit = static_cast<unsigned>(p[i]) - '0';
        if (digit > 9) break;
        value = value * 10 + digit;  // wraps past 19 digits, which are refused below
    }
    return i - first;
}

bool plainNumber(const unsigned char* p, std::size_t n, PlainNumber& out) {
    out = PlainNumber{};
    std::size_t i = 0;
    // Numbers are right-aligned: their leading blanks are skipped a word at a time.
    if (n >= 8) {
        const std::uint64_t notBlank = load8(p) ^ 0x2020202020202020ull;
        i = notBlank == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(notBlank) / 8);
    }
    while (i < n && isBlankByte(p[i])) ++i;
    if (i < n && (p[i] == '-' || p[i] == '+')) out.negative = p[i++] == '-';
    std::uint64_t value = 0;
    std::size_t digits = digitRun(p, i, n, value), fraction = 0;
    if (i < n && p[i] == '.') {
        out.point = true;
        ++i;
        fraction = digitRun(p, i, n, value);
    }
    digits += fraction;
    if (digits == 0 || digits > 18) return false;
    for (; i < n; ++i)
        if (!isBlankByte(p[i])) return false;
    out.magnitude = value;
    out.scale = static_cast<int>(fraction);
    return true;
}

// Numbers as nearly every program writes them: right-aligned, so that the last digit is the
// field's last byte. These are read eight bytes at a time (byte i of a word is the i-th of the
// eight bytes); anything else goes to plainNumber(), which reads any plain number a byte at a time.

// The high bit of each byte that is not an ASCII digit.
std::uint64_t nonDigitBytes(std::uint64_t word) {
    const std::uint64_t x = word ^ (kOnes * '0');  // digits become 0..9
    return (((x & (kOnes * 0x7F)) + kOnes * (0x80 - 10)) | x) & (kOnes * 0x80);
}
// The value of eight bytes of digit values (0..9), the first byte the most significant.
std::uint64_t eightDigitValue(std::uint64_t w) {
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;    // pairs
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFull;  // fours
    return (w * 10000 + (w >> 32)) & 0xFFFFFFFFull;
}
// True when the n bytes at p (n <= 16; at least 8 readable) are all blanks or NULs. Without a
// branch on n, which is the number's length in real data and not predictable: the first eight
// bytes (masked to n when fewer) and the eight that end at n (when n is 8 or more).
bool blankPrefix(const unsigned char* p, std::size_t n) {
    constexpr std::uint64_t kNotBlank = ~(kOnes * 0x20);  // ' ' and NUL differ only in that bit
    const std::uint64_t wide = 0 - static_cast<std::uint64_t>(n >= 8);  // all ones when n >= 8
    const std::uint64_t head = load8(p) & (((1ull << (8 * (n & 7))) - 1) | wide);
    const std::uint64_t tail = load8(p + (std::max<std::size_t>(n, 8) - 8)) & wide;
    return ((head | tail) & kNotBlank) == 0;
}

// A right-aligned number in a field of 9..16 bytes: blanks, an optional sign, digits and, when
// `decimals` (0..6) is not 0, a point and exactly that many digits, at most seven digits in all,
// the last in the field's last byte. Read from the field's last eight bytes as one word: the
// point's byte is taken out (the bytes before it move up over it), then the digits' value is
// computed at once. False, for plainNumber(), for any other form.
[[gnu::always_inline]] inline bool rightAlignedNumber(const unsigned char* p, std::size_t n, int decimals, PlainNumber& out) {
    const auto places = static_cast<unsigned>(decimals);
    if (n < 9 || n > 16 || places > 6) return false;
    std::uint64_t word = load8(p + n - 8);
    if (places > 0) {
        const unsigned point = 7 - places;  // the point's byte in the word
        if (static_cast<unsigned char>(word >> (8 * point)) != '.') return false;
        const std::uint64_t fraction = ~0ull << (8 * (point + 1));
        word = (word & fraction) | (word << 8 & ~fraction);  // byte 0 becomes 0, which is no digit
    }
    const std::uint64_t nonDigit = nonDigitBytes(word);
    if (nonDigit == 0) return false;  // eight digits, and more may come before them
    const auto digits = static_cast<unsigned>(__builtin_clzll(nonDigit) / 8);
    if (digits < std::max(places, 1u)) return false;
    // The byte before the digits: blank or a sign, and only blanks before it.
    const std::size_t lead = n - 1 - digits - (places > 0 ? 1 : 0);
    // Without a point it is in the word; with one, the word may be full (seven digits and the
    // point), so it is read from the field rather than chosen by a branch on the digits.
    const auto c = places > 0 ? p[lead] : static_cast<unsigned char>(word >> (8 * (7 - digits)));
    out.negative = c == '-';
    const bool sign = out.negative || c == '+';
    if (!blankPrefix(p, sign ? lead : lead + 1)) return false;
    // The digits in the top bytes of the word, zeros below them.
    const unsigned below = 8 * (8 - digits);
    out.magnitude = eightDigitValue((word ^ (kOnes * '0')) >> below << below);
    out.scale = decimals;
    out.point = places > 0;
    return true;
}

// A text field of 8 to 15 bytes, tested and trimmed as two words that cover it, in the way of
// asciiText16To32() below: false when a byte is not ASCII; otherwise the text without its
// trailing blanks and NULs goes into the slot, with no branch on its length.
[[gnu::always_inline]] inline bool asciiText8To15(const unsigned char* p, std::size_t n, db::Value& slot) {
    const std::uint64_t head = load8(p), tail = load8(p + n - 8);
    if ((head | tail) & (kOnes * 0x80)) return false;
    // The top bit of each byte that is neither blank nor NUL (the two differ only in bit 5).
    const auto kept = [](std::uint64_t word) {
        const std::uint64_t x = word & ~(kOnes * 0x20);
        return (((x & (kOnes * 0x7F)) + kOnes * 0x7F) | x) & (kOnes * 0x80);
    };
    // How many of each word's bytes go up to its last kept one (0 for none). The bit below the
    // bytes' top bits spares the bit scan its branch for an empty word.
    const auto upToLastKept = [](std::uint64_t bits) { return static_cast<std::size_t>(std::bit_width(bits | 1)) / 8; };
    const std::size_t inHead = upToLastKept(kept(head)), inTail = upToLastKept(kept(tail));
    // The tail's end when it keeps a byte (it then ends the text), else the head's: as a mask
    // and a maximum, as a branch on it would depend on the text.
    const std::size_t length = std::max(inHead, (n - 8 + inTail) & (0 - static_cast<std::size_t>(inTail != 0)));
    char bytes[16] = {};
    std::memcpy(bytes, &head, 8);
    std::memcpy(bytes + n - 8, &tail, 8);
    std::string& text = slot.stringSlot();
    text.assign(bytes, sizeof bytes);
    text.resize(length);
    return true;
}

#if defined(__SSE2__)
// A text field of 16 to 32 bytes, tested and trimmed as two 16-byte vectors that cover it (they
// overlap when it is shorter than 32): false when a byte is not ASCII; otherwise the text
// without its trailing blanks and NULs goes into the slot.
[[gnu::always_inline]] inline bool asciiText16To32(const unsigned char* p, std::size_t n, db::Value& slot) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    if (_mm_movemask_epi8(_mm_or_si128(head, tail)) != 0) return false;
    const auto kept = [](__m128i bytes) {  // a bit for each byte that is neither blank nor NUL
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        return ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
    };
    // Bit i for the field's byte i; the text ends after the last byte kept. Neither this nor the
    // copy below branches on the text's length, which real data does not let a predictor guess.
    const std::uint64_t keptBytes = kept(head) | std::uint64_t{kept(tail)} << (n - 16);
    // The bit width of 2x+1, less one, is that of x, 0 included, with no branch for 0 in the scan.
    const auto length = static_cast<std::size_t>(std::bit_width(2 * keptBytes + 1) - 1);
    // The field is copied whole, as 32 bytes, and cut to the text: a copy of a constant size is
    // two vector moves, where one of the text's own length is a call that branches on it.
    char bytes[32] = {};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + n - 16), tail);
    std::string& text = slot.stringSlot();
    text.assign(bytes, sizeof bytes);
    text.resize(length);
    return true;
}
#endif

}  // namespace

void RecordCodec::planFastFields() {
    fast_.clear();
    anyNullBit_ = false;
    std::size_t covered = 0;
    for (std::size_t index : visible_) {
        const FieldLayout& f = header_.fields[index];
        FastField fast;
        fast.decimals = f.decimals;
        fast.length = f.length;
        fast.offset = f.offset;
        fast.nullBit = f.nullBit;
        fast.index = index;
        switch (f.storage) {
            // A multi-byte code page may give ASCII bytes other meanings: its text goes the general way.
            case Storage::Character: fast.kind = decoder_.multiByte() ? Fast::None : Fast::AsciiText; break;
            case Storage::NumberText: fast.kind = f.decimals == 0 ? Fast::Integer : Fast::Decimal; break;
            case Storage::DateText: fast.kind = f.length == 8 ? Fast::Date : Fast::None; break;
            case Storage::Logical: fast.kind = Fast::Logical; break;
            case Storage::IntegerLE: fast.kind = f.length == 4 ? Fast::IntegerLE : Fast::None; break;
            default: fast.kind = Fast::None; break;
        }
        fast_.push_back(fast);
        anyNullBit_ = anyNullBit_ || f.nullBit >= 0;
        covered += f.length;
    }
    // Fields lie end to end after the deletion flag (the header reader lays them out so).
    fieldsFillRecord_ = !anyNullBit_ && visible_.size() == header_.fields.size() && covered + 1 == header_.recordLength;
}

// The Row handed to the reader is the same one each time, so its values mostly hold the kind
// that the field gives already: the setters overwrite them in place, and text keeps its buffer.
// Reading a table then allocates almost nothing per row.
[[gnu::always_inline]] inline bool RecordCodec::decodeFast(const FastField& f, const unsigned char* record, db::Value& slot) {
    const unsigned char* p = record + f.offset;
    switch (f.kind) {
        case Fast::AsciiText: {
#if defined(__SSE2__)
            if (f.length >= 16 && f.length <= 32) return asciiText16To32(p, f.length, slot);
#endif
            if (f.length >= 8 && f.length < 16) return asciiText8To15(p, f.length, slot);
            // The padding is ASCII, so the whole field is tested: whole words, no tail.
            if (!isAscii(p, f.length)) return false;
            std::size_t n = f.length;
            // Trailing blanks a word at a time, then NULs and the rest byte by byte.
            while (n >= 8) {
                const std::uint64_t notBlank = load8(p + n - 8) ^ 0x2020202020202020ull;
                if (notBlank != 0) {
                    n -= static_cast<std::size_t>(__builtin_clzll(notBlank) / 8);
                    break;
                }
                n -= 8;
            }
            while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
            slot.stringSlot().assign(reinterpret_cast<const char*>(p), n);
            return true;
        }
        case Fast::Integer: {
            PlainNumber n;
            if (!rightAlignedNumber(p, f.length, 0, n) && (!plainNumber(p, f.length, n) || n.point)) return false;
            const auto v = static_cast<std::int64_t>(n.magnitude);
            slot.setInteger(n.negative ? -v : v);
            return true;
        }
        case Fast::Decimal: {
            // The general path rescales a decimal of fewer places, and keeps one of more.
            PlainNumber n;
            if (!rightAlignedNumber(p, f.length, f.decimals, n) && (!plainNumber(p, f.length, n) || n.scale != f.decimals))
                return false;
            slot.decimalSlot().setScaled(n.negative, n.magnitude, n.scale);
            return true;
        }
        case Fast::Date: {
            db::Date d;
            if (!eightDigitDate(p, d) || !d.isValid()) return false;
            slot.setDate(d);
            return true;
        }
        case Fast::Logical: {
            // Looked up, so that the only branch is on the byte being a logical at all: the
            // compiler turns comparisons into branches on the value, which real data does not
            // let a predictor guess.
            const LogicalByte meaning = kLogicalBytes[p[0]];
            if (meaning == LogicalByte::Other) return false;
            slot.setBoolean(meaning == LogicalByte::True);
            return true;
        }
        case Fast::IntegerLE:
            slot.setInteger(static_cast<std::int32_t>(le32(p)));
            return true;
        case Fast::None:
            return false;
    }
    return false;
}

void RecordCodec::decode(const unsigned char* record, RecordId id, const std::vector<bool>& wanted, const MemoFile* memo,
                         db::Row& row, std::vector<std::string>& warnings, bool keepOthers) const {
    if (wanted.empty() && !anyNullBit_) {
        decodeEvery(record, id, memo, row, warnings);
        return;
    }
    const std::size_t count = fast_.size();
    if (row.size() != count) row.resize(count);
    const FastField* fields = fast_.data();
    db::Value* slots = row.data();
    for (std::size_t v = 0; v < count; ++v) {
        db::Value& slot = slots[v];
        if (!wanted.empty() && (v >= wanted.size() || !wanted[v])) {
            if (!keepOthers) slot.setNull();
            continue;
        }
        const FastField& f = fields[v];
        if (f.nullBit >= 0 && isNullFlagSet(f.nullBit, record)) {
            slot.setNull();
            continue;
        }
        if (decodeFast(f, record, slot)) continue;
        slot = decodeOne(f.index, record, id, memo, warnings);
    }
}

void RecordCodec::decodeEvery(const unsigned char* record, RecordId id, const MemoFile* memo, db::Row& row,
                              std::vector<std::string>& warnings) const {
    const std::size_t count = fast_.size();
    if (row.size() != count) row.resize(count);
    db::Value* slot = row.data();
    for (const FastField *f = fast_.data(), *end = f + count; f != end; ++f, ++slot)
        if (!decodeFast(*f, record, *slot)) decodeGeneral(f->index, record, id, memo, warnings, *slot);
}

void RecordCodec::decodeGeneral(std::size_t field, const unsigned char* record, RecordId id, const MemoFile* memo,
                                std::vector<std::string>& warnings, db::Value& slot) const {
    slot = decodeOne(field, record, id, memo, warnings);
}

// Null values, conversions between kinds and values that do not fit go the general way.
[[gnu::always_inline]] inline bool RecordCodec::encodeFast(const FastField& f, const db::Value& value, char* record) {
    char* out = record + f.offset;
    const db::Value::Kind kind = value.kind();
    switch (f.kind) {
        case Fast::AsciiText: {
            if (kind != db::Value::Kind::String) return false;
            const std::string& text = value.stringValue();  // ASCII is the same in every code page we write
            if (text.size() > f.length) return false;
            if (f.length <= 32) return fieldformat::putShortAsciiText(out, f.length, text.data(), text.size());
            if (!isAscii(text.data(), text.size())) return false;
            std::memcpy(out, text.data(), text.size());
            std::memset(out + text.size(), ' ', f.length - text.size());
            return true;
        }
        case Fast::Integer:
        case Fast::Decimal: {
            if (kind == db::Value::Kind::Integer && f.decimals == 0) {
                const std::int64_t v = value.integerValue();
                const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
                return fieldformat::putNumber(out, f.length, v < 0, magnitude, 0);
            }
            if (kind != db::Value::Kind::Decimal) return false;
            const db::Decimal& d = value.decimalValue();
            std::uint64_t magnitude = 0;
            return d.scale() == f.decimals && d.smallMagnitude(magnitude) &&
                   fieldformat::putNumber(out, f.length, d.isNegative(), magnitude, d.scale());
        }
        case Fast::Date: {
            if (kind != db::Value::Kind::Date || !value.dateValue().isValid()) return false;
            const db::Date& d = value.dateValue();
            fieldformat::putDate(out, d.year, d.month, d.day);  // the year is 1..9999, as the date is valid
            return true;
        }
        case Fast::Logical:
            if (kind != db::Value::Kind::Boolean) return false;
            out[0] = value.booleanValue() ? 'T' : 'F';
            return true;
        case Fast::IntegerLE: {
            if (kind != db::Value::Kind::Integer) return false;
            const std::int64_t v = value.integerValue();
            if (v < INT32_MIN || v > INT32_MAX) return false;
            putLe(out, static_cast<std::uint32_t>(v), 4);
            return true;
        }
        case Fast::None:
            return false;
    }
    return false;
}

void RecordCodec::encode(const db::Row& row, char* record, std::vector<PendingMemo>& memos,
                         const UnchangedMemo& unchangedMemo) const {
    checkRowSize(row);
    const std::size_t count = fast_.size();  // a local: writes through `record` may alias anything
    for (std::size_t v = 0; v < count; ++v) {
        const FastField& f = fast_[v];
        const db::Value& value = row[v];
        if (encodeFast(f, value, record)) {
            if (f.nullBit >= 0) setFlag(f.nullBit, false, record);
            continue;
        }
        if (header_.fields[f.index].memo && !value.isNull() && unchangedMemo && unchangedMemo(f.index, value)) continue;
        encodeField(f.index, value, record, memos);
    }
}

void RecordCodec::encodeNew(const db::Row& row, char* record, std::vector<PendingMemo>& memos) const {
    if (!fieldsFillRecord_) {
        std::memcpy(record, blank_.data(), blank_.size());
        encode(row, record, memos);
        return;
    }
    // Every byte but the deletion flag belongs to one field, and every field is written whole
    // (a field that the fast path declines starts from its blank bytes, as in encode()).
    const std::size_t count = fast_.size();  // locals: writes through `record` may alias anything
    if (row.size() != count) checkRowSize(row);
    record[0] = ' ';
    const FastField* fields = fast_.data();
    const db::Value* values = row.data();
    for (std::size_t v = 0; v < count; ++v) {
        const FastField& f = fields[v];
        if (encodeFast(f, values[v], record)) continue;
        std::memcpy(record + f.offset, blank_.data() + f.offset, f.length);
        encodeField(f.index, values[v], record, memos);
    }
}

}  // namespace formats::dbase
