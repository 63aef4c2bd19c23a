/*
 * Breaks number text down into a sign, significant digits and a power of ten, and serves both
 * entry points from that form. Parsing writes the form out again as plain digits for
 * Decimal::parse, or hands over the trimmed text itself where it has no exponent. Comparison
 * orders two forms directly and builds no Decimal, so a large exponent costs it no zeros. Outer
 * zeros are gone from the digits, which is why "5" and "5.00" come out equal.
 */
#include "types/number_text.h"

#include <cstdlib>
#include <string>

namespace db {

namespace {

// Limits the power of ten of the first significant digit, not the written exponent: "1e1000"
// passes, while "10e1000" has its first digit at 1001 and is refused.
constexpr long kMaxExponent = 1000;

// A number's parts: its significant digits (no leading or trailing zeros; empty for zero) and
// the power of ten of the first of them.
struct Scientific {
    bool negative = false;
    std::string digits;
    long exponent = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Answers false for text that is not a number; `out` may then be half filled. "-0.050e3" gives
// pointAt 1, leadingZeros 2 and digits "50", cut to "5"; the exponent is 1 - 1 - 2 + 3 = 1, so the
// value is -5 × 10^1.
bool split(std::string_view text, Scientific& out) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    std::size_t i = 0;
    out = Scientific{};
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) out.negative = text[i++] == '-';
    long pointAt = -1;  // digits seen before the point
    long seen = 0;      // digits seen, leading zeros included
    long leadingZeros = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (out.digits.empty() && c == '0') ++leadingZeros;
            else out.digits += c;
            ++seen;
        } else if (c == '.' && pointAt < 0) {
            pointAt = seen;
        } else {
            break;
        }
    }
    // The digits alone cannot decide this: "0" leaves them empty and is a number, "-" and "."
    // leave them empty and are not.
    if (!any) return false;
    long exponent = 0;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') return false;
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
        if (i == text.size()) return false;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            // Further digits are dropped once a million is reached, so the exponent stays below
            // ten million and cannot overflow.
            if (exponent < 1'000'000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (pointAt < 0) pointAt = seen;
    while (!out.digits.empty() && out.digits.back() == '0') out.digits.pop_back();
    // Zero gets one form, without sign or exponent, so "-0", "0.00" and "0e5" are all alike.
    if (out.digits.empty()) {
        out.negative = false;
        out.exponent = 0;
        return true;
    }
    // The first significant digit stands at position leadingZeros; its power of ten is the
    // digits before the point less one, less its position.
    out.exponent = pointAt - 1 - leadingZeros + exponent;
    return true;
}

// Takes two nonzero forms. With equal exponents the digits line up from the first, so text order
// is numeric order: "12" sorts before "123", as 12 does before 12.3.
int compareMagnitudes(const Scientific& a, const Scientific& b) {
    if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
    int c = a.digits.compare(b.digits);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::optional<Decimal> ParseNumberText(std::string_view text) {
    Scientific s;
    if (!split(text, s)) return std::nullopt;
    if (s.digits.empty()) {
        // Zero keeps the scale it was written with where it has no exponent ("0.00").
        std::size_t point = text.find('.');
        if (point == std::string_view::npos || text.find_first_of("eE") != std::string_view::npos) return Decimal::fromInteger(0);
        // Both positions count from the start of the same text, so blanks and a sign cancel out:
        // in "0.00" the last digit is at 3 and the point at 1, giving scale 2.
        return Decimal::fromInteger(0).rescaled(static_cast<int>(text.find_last_of("0123456789") - point));
    }
    if (s.exponent > kMaxExponent || s.exponent < -kMaxExponent) return std::nullopt;
    // Without an exponent the written scale is kept ("1.50" stays 1.50).
    if (text.find_first_of("eE") == std::string_view::npos) {
        // split trimmed only its own copy of the view, and Decimal::parse takes no blanks.
        std::string_view trimmed = text;
        while (!trimmed.empty() && isBlank(trimmed.front())) trimmed.remove_prefix(1);
        while (!trimmed.empty() && isBlank(trimmed.back())) trimmed.remove_suffix(1);
        if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
        return Decimal::parse(trimmed);
    }
    // digits × 10^(exponent − digits + 1)
    long shift = s.exponent - static_cast<long>(s.digits.size()) + 1;
    std::string text10 = s.negative ? "-" : "";
    if (shift >= 0) {
        // "1.5e3" has digits "15" and exponent 3, so shift is 2 and the text becomes "1500".
        text10 += s.digits;
        text10.append(static_cast<std::size_t>(shift), '0');
    } else {
        // "1.5e-3" has digits "15" and scale 4: three zeros go in front to make "00015", and the
        // point goes in before the last four digits, "0.0015". The padding leaves at least one
        // digit before the point.
        long scale = -shift;
        std::string digits = s.digits;
        if (static_cast<long>(digits.size()) <= scale) digits.insert(0, static_cast<std::size_t>(scale - static_cast<long>(digits.size()) + 1), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(scale), 1, '.');
        text10 += digits;
    }
    return Decimal::parse(text10);
}

// The signs settle most pairs first; magnitudes are compared only between numbers of the same
// sign, and the result is turned round for negatives, where the larger magnitude is the smaller
// number.
int CompareNumberTexts(std::string_view a, std::string_view b) {
    Scientific x, y;
    bool xNumber = split(a, x), yNumber = split(b, y);
    if (xNumber && yNumber) {
        int signX = x.digits.empty() ? 0 : (x.negative ? -1 : 1);
        int signY = y.digits.empty() ? 0 : (y.negative ? -1 : 1);
        if (signX != signY) return signX < signY ? -1 : 1;
        if (signX == 0) return 0;
        int m = compareMagnitudes(x, y);
        return signX < 0 ? -m : m;
    }
    if (xNumber != yNumber) return xNumber ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace db
