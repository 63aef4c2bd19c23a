/*
 * Implements a signed decimal number with a scale, held either as a 64-bit integer or, when the
 * magnitude reaches kSmallLimit, as a string of digits. Results pass through factories that strip
 * leading zeros and pick the small form whenever it fits. Arithmetic and comparison try 128-bit
 * integers first and fall back to digit strings made by paddedDigits(). Zero must not carry a
 * minus sign, since compare() looks at the signs before the magnitudes.
 */
#include "types/decimal.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace db {

namespace {

// Callers keep n at 19 or less. Even a full 64-bit number times 10^19 is about 1.8e38, which still
// fits an unsigned 128-bit product.
unsigned __int128 pow10(int n) {
    unsigned __int128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

std::string digitsOf(unsigned __int128 v) {
    // Division of a 128-bit number is a library call: most magnitudes fit 64 bits.
    if (v <= UINT64_MAX) {
        // The largest 64-bit value has 20 digits. to_chars writes no terminator, so the string
        // ends at the pointer it returns.
        char digits[20];
        return std::string(digits, std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(v)).ptr);
    }
    std::string out;
    do {
        out += static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace

// A negative scale is raised to 0 without changing the magnitude, and the sign is dropped for
// zero.
Decimal Decimal::fromMagnitude(bool negative, unsigned __int128 magnitude, int scale) {
    if (magnitude >= kSmallLimit) return fromDigits(negative, digitsOf(magnitude), scale);
    Decimal d;
    d.small_ = static_cast<std::uint64_t>(magnitude);
    d.negative_ = negative && magnitude != 0;
    d.scale_ = std::max(scale, 0);
    return d;
}

// Expects only the characters 0 to 9. Leading zeros are removed first so that the length reflects
// the magnitude; an empty or all-zero string becomes "0".
Decimal Decimal::fromDigits(bool negative, std::string digits, int scale) {
    std::size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? std::string("0") : digits.substr(first);
    // Nineteen digits stay below 10^19 and so fit 64 bits, but they may still reach kSmallLimit,
    // hence the second test on the value.
    if (digits.size() <= 19) {
        unsigned __int128 v = 0;
        for (char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
        if (v < kSmallLimit) {
            Decimal d;
            d.small_ = static_cast<std::uint64_t>(v);
            d.negative_ = negative && v != 0;
            d.scale_ = std::max(scale, 0);
            return d;
        }
    }
    Decimal d;
    d.big_ = true;
    d.digits_ = std::move(digits);
    d.negative_ = negative;
    d.scale_ = std::max(scale, 0);
    return d;
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    Decimal d;
    if (!d.assign(text)) return std::nullopt;
    return d;
}

// Accepts an optional sign, digits and at most one point; ".5" and "5." both pass, while a lone
// sign, spaces or an exponent fail. The object is not changed until the whole text has been
// checked. For "-045.20" the scan ends with v = 4520, four significant digits and scale 2.
bool Decimal::assign(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t v = 0;
    int significant = 0;
    int scale = 0;
    bool point = false;
    bool any = false;
    for (std::size_t j = i; j < text.size(); ++j) {
        char c = text[j];
        if (c >= '0' && c <= '9') {
            any = true;
            if (point) ++scale;
            // Leading zeros do not count, so "0.05" has one significant digit while its scale is
            // still 2.
            if (significant > 0 || c != '0') ++significant;
            // Accumulation stops after 18 digits, which keeps v from overflowing. The count goes
            // on and tells whether v is complete.
            if (significant <= 18) v = v * 10 + static_cast<std::uint64_t>(c - '0');
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!any) return false;
    if (significant <= 18) {
        setScaled(negative, v, scale);
        return true;
    }
    // v is incomplete for longer numbers, so the digits are gathered again from the text, which
    // the loop above has already validated.
    std::string digits;
    for (std::size_t j = i; j < text.size(); ++j)
        if (text[j] != '.') digits += text[j];
    *this = fromDigits(negative, std::move(digits), scale);
    return true;
}

Decimal Decimal::fromInteger(std::int64_t value) { return fromScaled(value, 0); }

Decimal Decimal::fromScaled(__int128 unscaled, int scale) {
    bool negative = unscaled < 0;
    // The negation is done on the unsigned type because the smallest __int128 has no positive
    // counterpart in the signed one.
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(unscaled) : static_cast<unsigned __int128>(unscaled);
    return fromMagnitude(negative, magnitude, scale);
}

// Pads with zeros on the left to at least scale_ + 1 digits, so there is a digit before the point:
// 5 at scale 2 becomes "005", printed as 0.05.
std::string Decimal::paddedDigits() const {
    std::string digits = big_ ? digits_ : digitsOf(small_);
    std::size_t keep = static_cast<std::size_t>(scale_) + 1;
    if (digits.size() < keep) digits.insert(0, keep - digits.size(), '0');
    return digits;
}

// Counts the padding as well, so 0.05 has precision 3.
int Decimal::precision() const { return static_cast<int>(paddedDigits().size()); }

std::string Decimal::toString() const {
    std::string digits = paddedDigits();
    std::string out;
    if (negative_) out += '-';
    std::size_t intLen = digits.size() - static_cast<std::size_t>(scale_);
    out.append(digits, 0, intLen);
    if (scale_ > 0) {
        out += '.';
        out.append(digits, intLen, std::string::npos);
    }
    return out;
}

// Returns the length written, or 0 when the value is in the long form or has too large a scale. A
// success writes at least one character, so 0 is unambiguous, and callers must then use
// toString(). No terminator is written.
std::size_t Decimal::toChars(char (&out)[kShortTextSize]) const {
    if (big_ || scale_ > 19) return 0;
    char digits[kShortTextSize];
    std::size_t count = 0;
    std::uint64_t rest = small_;
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    const std::size_t scale = static_cast<std::size_t>(scale_);
    while (count < scale + 1) digits[count++] = '0';  // at least one digit before the point
    char* p = out;
    if (negative_) *p++ = '-';
    // The digits were stored lowest first, so index `scale` is the units digit and the point
    // follows it. For 1234 at scale 2 this writes 1, 2, the point, 3, 4.
    for (std::size_t i = count; i-- > 0;) {
        *p++ = digits[i];
        if (i == scale && scale > 0) *p++ = '.';
    }
    return static_cast<std::size_t>(p - out);
}

void Decimal::appendTo(std::string& out) const {
    char text[kShortTextSize];
    if (std::size_t n = toChars(text))
        out.append(text, n);
    else
        out += toString();
}

double Decimal::toDouble() const {
    // Below 2^53 the integer and the power of ten are exact doubles, so one division rounds
    // correctly; longer numbers go through the text.
    if (!big_ && small_ < (1ULL << 53) && scale_ <= 22) {
        // 10^22 is the largest power of ten that a double holds exactly, so the table ends there
        // and scale_ can index it directly.
        static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        double d = static_cast<double>(small_) / powers[scale_];
        return negative_ ? -d : d;
    }
    return std::strtod(toString().c_str(), nullptr);
}

Decimal Decimal::rescaled(int scale) const {
    if (scale < 0) scale = 0;
    if (!big_) {
        // Widening only appends zeros, so it is exact.
        if (scale >= scale_ && scale - scale_ <= 19) return fromMagnitude(negative_, small_ * pow10(scale - scale_), scale);
        if (scale < scale_ && scale_ - scale <= 19) {
            // Round half away from zero.
            unsigned __int128 divisor = pow10(scale_ - scale);
            // For 2.345 at scale 2, 2345 / 10 gives q = 234 and r = 5; twice 5 reaches 10, so the
            // result is 2.35. The sign is kept apart, so -2.345 becomes -2.35.
            unsigned __int128 q = small_ / divisor, r = small_ % divisor;
            if (r * 2 >= divisor) ++q;
            return fromMagnitude(negative_, q, scale);
        }
    }
    // Long numbers, and shifts of more than 19 places, are handled digit by digit with the same
    // rounding.
    std::string digits = paddedDigits();
    if (scale >= scale_) return fromDigits(negative_, digits.append(static_cast<std::size_t>(scale - scale_), '0'), scale);
    std::size_t drop = static_cast<std::size_t>(scale_ - scale);
    if (drop >= digits.size()) return fromDigits(negative_, "0", scale);
    // The first dropped digit alone decides the rounding and must be read before the erase.
    bool roundUp = digits[digits.size() - drop] >= '5';
    digits.erase(digits.size() - drop);
    // The carry turns trailing nines into zeros and raises the digit before them. If all were
    // nines, a 1 goes in front: "999" becomes "1000".
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) digits.insert(0, 1, '1');
        else ++digits[static_cast<std::size_t>(i)];
    }
    return fromDigits(negative_, std::move(digits), scale);
}

// Rounds to `scale` when digits must be dropped, so a value returned here is not necessarily
// exact.
std::optional<__int128> Decimal::toScaled(int scale) const {
    Decimal d = rescaled(scale);
    if (!d.big_) return d.negative_ ? -static_cast<__int128>(d.small_) : static_cast<__int128>(d.small_);
    // Any 38-digit number fits an unsigned 128-bit integer, so the loop cannot wrap. The later
    // test then rejects what exceeds the signed maximum of about 1.7e38.
    if (d.digits_.size() > 38) return std::nullopt;
    unsigned __int128 v = 0;
    for (char c : d.digits_) v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > static_cast<unsigned __int128>(~static_cast<unsigned __int128>(0) >> 1)) return std::nullopt;
    return d.negative_ ? -static_cast<__int128>(v) : static_cast<__int128>(v);
}

std::optional<std::int64_t> Decimal::toInt64() const {
    // Rounding to scale 0 changes the value only when there is a fraction, so 5.00 passes and 5.01
    // does not.
    if (rescaled(0) != *this) return std::nullopt;  // a fractional part
    auto v = toScaled(0);
    if (!v || *v > INT64_MAX || *v < INT64_MIN) return std::nullopt;
    return static_cast<std::int64_t>(*v);
}

namespace {

// The sum or (bigger minus smaller) difference of two magnitudes written as digits of the same
// length.
std::string addDigits(const std::string& x, const std::string& y) {
    // One extra place in front takes the final carry, as in 99 + 01 = 100. A leading zero left
    // there is stripped by fromDigits().
    std::string out(x.size() + 1, '0');
    int carry = 0;
    for (std::size_t i = x.size(); i-- > 0;) {
        int d = (x[i] - '0') + (y[i] - '0') + carry;
        out[i + 1] = static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    out[0] = static_cast<char>('0' + carry);
    return out;
}
// The first operand must not be the smaller one, or the last borrow would be lost. Both strings
// must have the same length.
std::string subtractDigits(const std::string& bigger, const std::string& smaller) {
    std::string out(bigger.size(), '0');
    int borrow = 0;
    for (std::size_t i = bigger.size(); i-- > 0;) {
        int d = (bigger[i] - '0') - (smaller[i] - '0') - borrow;
        // A negative digit borrows ten from the next place: 3 - 8 gives -5, written as 5 with a
        // borrow of 1.
        borrow = d < 0 ? 1 : 0;
        out[i] = static_cast<char>('0' + d + 10 * borrow);
    }
    return out;
}

}  // namespace

// The result takes the larger scale of the two, so 1.5 + 0.25 is computed as 150 + 25 at scale 2
// and no digit is lost.
Decimal operator+(const Decimal& a, const Decimal& b) {
    const int scale = std::max(a.scale_, b.scale_);
    // The limit is 18, one less than in compare(), because these products are signed: a 64-bit
    // number times 10^18 is about 1.8e37, and the sum of two such still fits.
    if (!a.big_ && !b.big_ && scale - std::min(a.scale_, b.scale_) <= 18) {
        __int128 x = static_cast<__int128>(a.small_ * pow10(scale - a.scale_));
        __int128 y = static_cast<__int128>(b.small_ * pow10(scale - b.scale_));
        return Decimal::fromScaled((a.negative_ ? -x : x) + (b.negative_ ? -y : y), scale);
    }
    std::string x = a.paddedDigits(), y = b.paddedDigits();
    // Zeros on the right line up the decimal points; zeros on the left then equalize the lengths,
    // so that comparing the strings compares the numbers.
    x.append(static_cast<std::size_t>(scale - a.scale_), '0');
    y.append(static_cast<std::size_t>(scale - b.scale_), '0');
    const std::size_t width = std::max(x.size(), y.size());
    x.insert(0, width - x.size(), '0');
    y.insert(0, width - y.size(), '0');
    if (a.negative_ == b.negative_) return Decimal::fromDigits(a.negative_, addDigits(x, y), scale);
    // The larger magnitude gives the sign. Equal magnitudes cancel to a zero without a minus.
    if (x >= y) return Decimal::fromDigits(a.negative_ && x != y, subtractDigits(x, y), scale);
    return Decimal::fromDigits(b.negative_, subtractDigits(y, x), scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    Decimal negated = b;
    // Zero keeps its plus sign when negated, as the rest of the class expects.
    negated.negative_ = !b.negative_ && !b.isZero();
    return a + negated;
}

int compare(const Decimal& a, const Decimal& b) {
    // Different signs settle the order at once, which works only because zero is not stored as
    // negative.
    if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
    int magnitude;
    int scale = std::max(a.scale_, b.scale_);
    if (!a.big_ && !b.big_ && scale - std::min(a.scale_, b.scale_) <= 19) {
        unsigned __int128 x = a.small_ * pow10(scale - a.scale_), y = b.small_ * pow10(scale - b.scale_);
        magnitude = x < y ? -1 : (x == y ? 0 : 1);
    } else {
        std::string x = a.paddedDigits(), y = b.paddedDigits();
        x.append(static_cast<std::size_t>(scale - a.scale_), '0');
        y.append(static_cast<std::size_t>(scale - b.scale_), '0');
        // Strips leading zeros but leaves one digit when the number is zero. After that a longer
        // string is the larger magnitude, and equal lengths compare as text.
        x.erase(0, std::min(x.find_first_not_of('0'), x.size() - 1));
        y.erase(0, std::min(y.find_first_not_of('0'), y.size() - 1));
        if (x.size() != y.size()) magnitude = x.size() < y.size() ? -1 : 1;
        else magnitude = x < y ? -1 : (x == y ? 0 : 1);
    }
    // For two negative numbers the larger magnitude is the smaller value, so the result is
    // reversed.
    return a.negative_ ? -magnitude : magnitude;
}

}  // namespace db
