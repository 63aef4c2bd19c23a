// The row loops of RecordCodec, with fast paths for the field types that nearly every table
// holds: ASCII text, plain numbers, dates, logicals and 32-bit integers. A fast path either gives
// exactly the value or the bytes that the general path (record_codec.cpp) gives, or declines
// without writing anything, and the general path then does the field with its conversions,
// warnings and errors.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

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

// The fields whose numbers rightAlignedNumber() reads: 9 to 16 bytes, at most 6 decimals.
bool wordSizedNumber(std::size_t n, int decimals) { return n >= 9 && n <= 16 && decimals <= 6; }

// A right-aligned number in a word-sized field: blanks, an optional sign, digits and, when
// `decimals` is not 0, a point and exactly that many digits, at most seven digits in all, the
// last in the field's last byte. Read from the field's last eight bytes as one word: the point's
// byte is taken out (the bytes before it move up over it), then the digits' value is computed at
// once. False, for plainNumber(), for any other form.
// kPoint says whether the field has decimals (then 1..6), a constant for each caller, so that its
// loop does not test it.
template <bool kPoint>
[[gnu::always_inline]] inline bool rightAlignedNumber(const unsigned char* p, std::size_t n, int decimals, PlainNumber& out) {
    const auto places = kPoint ? static_cast<unsigned>(decimals) : 0u;
    std::uint64_t word = load8(p + n - 8);
    if (kPoint) {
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
    const std::size_t lead = n - 1 - digits - (kPoint ? 1 : 0);
    // Without a point it is in the word; with one, the word may be full (seven digits and the
    // point), so it is read from the field rather than chosen by a branch on the digits.
    const auto c = kPoint ? p[lead] : static_cast<unsigned char>(word >> (8 * (7 - digits)));
    out.negative = c == '-';
    const bool sign = out.negative || c == '+';
    if (!blankPrefix(p, sign ? lead : lead + 1)) return false;
    // The digits in the top bytes of the word, zeros below them.
    const unsigned below = 8 * (8 - digits);
    out.magnitude = eightDigitValue((word ^ (kOnes * '0')) >> below << below);
    out.scale = decimals;
    out.point = kPoint;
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
    std::string& text = slot.stringSlot();
    text.assign(reinterpret_cast<const char*>(p), n);  // as in asciiText16To32()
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
    // The whole field is copied and cut to the text: a copy of the field's size, the same for
    // every record, where one of the text's own length would branch on it.
    std::string& text = slot.stringSlot();
    text.assign(reinterpret_cast<const char*>(p), n);
    text.resize(length);
    return true;
}
#endif

}  // namespace

void RecordCodec::planFastFields() {
    fast_.clear();
    memoFields_ = false;
    bool anyNullBit = false;  // some visible field has a null flag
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
        anyNullBit = anyNullBit || f.nullBit >= 0;
        memoFields_ = memoFields_ || f.memo;
        covered += f.length;
    }
    // Fields lie end to end after the deletion flag (the header reader lays them out so).
    fieldsFillRecord_ = !anyNullBit && visible_.size() == header_.fields.size() && covered + 1 == header_.recordLength;
}

namespace {

// One decoder for each fast kind. Each answers false, having written nothing that counts, when
// the general path must go.

[[gnu::always_inline]] inline bool decodeAsciiText(const unsigned char* p, std::size_t length, db::Value& slot) {
#if defined(__SSE2__)
    if (length >= 16 && length <= 32) return asciiText16To32(p, length, slot);
#endif
    if (length >= 8 && length < 16) return asciiText8To15(p, length, slot);
    // The padding is ASCII, so the whole field is tested: whole words, no tail.
    if (!isAscii(p, length)) return false;
    std::size_t n = length;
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

// `wordSized` is wordSizedNumber() of the field.
[[gnu::always_inline]] inline bool decodeInteger(const unsigned char* p, std::size_t length, bool wordSized, db::Value& slot) {
    PlainNumber n;
    if (!(wordSized && rightAlignedNumber<false>(p, length, 0, n)) && (!plainNumber(p, length, n) || n.point)) return false;
    const auto v = static_cast<std::int64_t>(n.magnitude);
    slot.setInteger(n.negative ? -v : v);
    return true;
}

// `decimals` is at least 1: a number field without any is read by decodeInteger().
[[gnu::always_inline]] inline bool decodeDecimal(const unsigned char* p, std::size_t length, int decimals, bool wordSized,
                                                 db::Value& slot) {
    // The general path rescales a decimal of fewer places, and keeps one of more.
    PlainNumber n;
    if (!(wordSized && rightAlignedNumber<true>(p, length, decimals, n)) && (!plainNumber(p, length, n) || n.scale != decimals))
        return false;
    slot.decimalSlot().setScaled(n.negative, n.magnitude, n.scale);
    return true;
}

// The days of each month of two digits (none for 0 and 13..99), February's 29th left to
// Date::isValid().
constexpr auto kDaysInMonth = [] {
    std::array<std::uint8_t, 100> days{};
    const std::uint8_t year[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) days[m] = year[m - 1];
    return days;
}();

[[gnu::always_inline]] inline bool decodeDate(const unsigned char* p, db::Value& slot) {
    db::Date d;
    if (!eightDigitDate(p, d)) return false;
    // A year of four digits is at most 9999, a month of two at most 99.
    const bool plainlyValid = d.year > 0 && d.day - 1u < kDaysInMonth[d.month];
    if (!plainlyValid && !d.isValid()) return false;
    slot.setDate(d);
    return true;
}

[[gnu::always_inline]] inline bool decodeLogical(const unsigned char* p, db::Value& slot) {
    // Looked up, so that the only branch is on the byte being a logical at all: the compiler
    // turns comparisons into branches on the value, which real data does not let a predictor
    // guess.
    const LogicalByte meaning = kLogicalBytes[p[0]];
    if (meaning == LogicalByte::Other) return false;
    slot.setBoolean(meaning == LogicalByte::True);
    return true;
}

[[gnu::always_inline]] inline bool decodeIntegerLE(const unsigned char* p, db::Value& slot) {
    slot.setInteger(static_cast<std::int32_t>(le32(p)));
    return true;
}

// The values that a batch's fast paths declined, as record << 16 | field: the general path does
// them after the batch, in the order of the records and their fields, so that its warnings come
// in the file's order.
using Declined = std::vector<std::uint32_t>;
[[gnu::noinline]] void decline(Declined& declined, std::size_t record, std::size_t field) {
    declined.push_back(static_cast<std::uint32_t>(record << 16 | field));
}

// Calls use(std::true_type) or use(std::false_type) as `condition` is: a loop in `use` then has
// the condition as a constant.
template <class Use>
[[gnu::always_inline]] inline void withConstant(bool condition, Use use) {
    if (condition)
        use(std::true_type{});
    else
        use(std::false_type{});
}

// Runs `decode` over the field at `offset` of each of `count` records into the field's value
// `column` of each row. One kind and one layout for the whole loop: what depends on the field
// alone is worked out once, before it. Each kind's loop is a function of its own, flattened: the
// text's copy into the row is inlined, and the loop has the registers to itself.
template <class Decode>
[[gnu::noinline, gnu::flatten]] void decodeColumn(const unsigned char* const* records, std::size_t offset, db::Row* rows,
                                                  std::size_t column, std::size_t count, Declined& declined, Decode decode) {
    for (std::size_t r = 0; r < count; ++r)
        if (!decode(records[r] + offset, rows[r].data()[column])) decline(declined, r, column);
}

}  // namespace

// The rows that a reader fills go round (DbfReader hands them out and takes the caller's back),
// so their values mostly hold the kind that the field gives already: the setters overwrite them
// in place, and text keeps its buffer. Reading a table then allocates almost nothing per row.
[[gnu::always_inline]] inline bool RecordCodec::decodeFast(const FastField& f, const unsigned char* record, db::Value& slot) {
    const unsigned char* p = record + f.offset;
    switch (f.kind) {
        case Fast::AsciiText:
            return decodeAsciiText(p, f.length, slot);
        case Fast::Integer:
            return decodeInteger(p, f.length, wordSizedNumber(f.length, 0), slot);
        case Fast::Decimal:
            return decodeDecimal(p, f.length, f.decimals, wordSizedNumber(f.length, f.decimals), slot);
        case Fast::Date:
            return decodeDate(p, slot);
        case Fast::Logical:
            return decodeLogical(p, slot);
        case Fast::IntegerLE:
            return decodeIntegerLE(p, slot);
        case Fast::None:
            return false;
    }
    return false;
}

void RecordCodec::decode(const unsigned char* record, RecordId id, const std::vector<bool>& wanted, const MemoFile* memo,
                         db::Row& row, std::vector<std::string>& warnings, bool keepOthers) const {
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

void RecordCodec::decodeBatch(const unsigned char* const* records, const RecordId* ids, std::size_t count,
                              const std::vector<bool>& wanted, const MemoFile* memo, db::Row* rows,
                              std::vector<std::string>& warnings) const {
    const std::size_t fieldCount = fast_.size();
    for (std::size_t r = 0; r < count; ++r)
        if (rows[r].size() != fieldCount) rows[r].resize(fieldCount);
    Declined declined;
    for (std::size_t v = 0; v < fieldCount; ++v) {
        if (!wanted.empty() && (v >= wanted.size() || !wanted[v])) {
            for (std::size_t r = 0; r < count; ++r) rows[r][v].setNull();
            continue;
        }
        const FastField& f = fast_[v];
        if (f.nullBit >= 0) {
            for (std::size_t r = 0; r < count; ++r) {
                if (isNullFlagSet(f.nullBit, records[r]))
                    rows[r][v].setNull();
                else if (!decodeFast(f, records[r], rows[r][v]))
                    decline(declined, r, v);
            }
            continue;
        }
        // Locals, which the stores into the rows cannot be taken to change.
        const std::size_t offset = f.offset, length = f.length;
        const int decimals = f.decimals;
        switch (f.kind) {
            case Fast::AsciiText:
                decodeColumn(records, offset, rows, v, count, declined,
                             [length](const unsigned char* p, db::Value& slot) { return decodeAsciiText(p, length, slot); });
                break;
            case Fast::Integer:
                withConstant(wordSizedNumber(length, 0), [&](auto wordSized) {
                    decodeColumn(records, offset, rows, v, count, declined,
                                 [length, wordSized](const unsigned char* p, db::Value& slot) {
                                     return decodeInteger(p, length, wordSized, slot);
                                 });
                });
                break;
            case Fast::Decimal:
                withConstant(wordSizedNumber(length, decimals), [&](auto wordSized) {
                    decodeColumn(records, offset, rows, v, count, declined,
                                 [length, decimals, wordSized](const unsigned char* p, db::Value& slot) {
                                     return decodeDecimal(p, length, decimals, wordSized, slot);
                                 });
                });
                break;
            case Fast::Date:
                decodeColumn(records, offset, rows, v, count, declined,
                             [](const unsigned char* p, db::Value& slot) { return decodeDate(p, slot); });
                break;
            case Fast::Logical:
                decodeColumn(records, offset, rows, v, count, declined,
                             [](const unsigned char* p, db::Value& slot) { return decodeLogical(p, slot); });
                break;
            case Fast::IntegerLE:
                decodeColumn(records, offset, rows, v, count, declined,
                             [](const unsigned char* p, db::Value& slot) { return decodeIntegerLE(p, slot); });
                break;
            case Fast::None:
                for (std::size_t r = 0; r < count; ++r) decline(declined, r, v);
                break;
        }
    }
    if (!declined.empty()) decodeDeclined(declined, records, ids, memo, rows, warnings);
}

void RecordCodec::decodeDeclined(std::vector<std::uint32_t>& declined, const unsigned char* const* records, const RecordId* ids,
                                 const MemoFile* memo, db::Row* rows, std::vector<std::string>& warnings) const {
    std::sort(declined.begin(), declined.end());
    for (const std::uint32_t code : declined) {
        const std::size_t r = code >> 16, v = code & 0xFFFF;
        rows[r][v] = decodeOne(fast_[v].index, records[r], ids[r], memo, warnings);
    }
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
                         const UnchangedMemo& unchangedMemo, const std::vector<bool>& changed) const {
    checkRowSize(row);
    const std::size_t count = fast_.size();  // a local: writes through `record` may alias anything
    for (std::size_t v = 0; v < count; ++v) {
        if (v < changed.size() && !changed[v]) continue;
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

[[gnu::always_inline]] inline void RecordCodec::encodeNewRecord(const db::Row& row, char* record,
                                                                std::vector<PendingMemo>& memos) const {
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

void RecordCodec::encodeNew(const db::Row& row, char* record, std::vector<PendingMemo>& memos) const {
    encodeNewRecord(row, record, memos);
}

void RecordCodec::encodeNewRows(const db::Row* rows, std::size_t count, char* out) const {
    // Each row's values are a block of their own on the heap, and a batch of thousands is out of
    // the core's caches by the time it comes here: the values of the row a few ahead are asked
    // for now, so that the encoding does not wait for memory.
    constexpr std::size_t kAhead = 8;
    std::vector<PendingMemo> none;  // no memo fields: nothing is left here
    const std::size_t length = header_.recordLength;
    for (std::size_t r = 0; r < count; ++r) {
        if (r + kAhead < count)
            for (const db::Value& value : rows[r + kAhead]) __builtin_prefetch(&value);
        encodeNewRecord(rows[r], out + r * length, none);
    }
}

}  // namespace formats::dbase
