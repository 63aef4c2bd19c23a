// An exact decimal number of any precision: sign, digits and scale, never through a double.
// Values of up to nineteen digits, nearly all that tables hold, live in one 64-bit integer;
// longer ones keep their digits as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db {

class Decimal {
public:
    Decimal() = default;

    // Parses "[-+]digits[.digits]" (also ".5" and "5."); answers nothing for anything else.
    static std::optional<Decimal> parse(std::string_view text);
    // Parses as parse() does, into this decimal, reusing its storage (a reader refilling one
    // row per record); answers false and leaves the decimal as it was for text parse() refuses.
    bool assign(std::string_view text);
    // Sets ±magnitude / 10^scale in place (inline: readers set one per numeric field).
    void setScaled(bool negative, std::uint64_t magnitude, int scale) {
        if (magnitude >= kSmallLimit) {
            *this = fromMagnitude(negative, magnitude, scale);
            return;
        }
        negative_ = negative && magnitude != 0;
        big_ = false;
        small_ = magnitude;
        if (!digits_.empty()) digits_.clear();
        scale_ = scale < 0 ? 0 : scale;
    }
    static Decimal fromInteger(std::int64_t value);
    // value / 10^scale, exactly.
    static Decimal fromScaled(__int128 unscaled, int scale);

    bool isNegative() const { return negative_; }
    // The magnitude as one integer (the value is ±magnitude / 10^scale), when it is below 10^19;
    // false for the longer values, which keep their digits as text.
    bool smallMagnitude(std::uint64_t& magnitude) const {
        magnitude = small_;
        return !big_;
    }
    bool isZero() const { return big_ ? digits_ == "0" : small_ == 0; }
    int scale() const { return scale_; }
    // Digits without sign or point, at least scale + 1 of them ("0.05" has 3).
    int precision() const;

    // Plain text: "-12.50" keeps the scale's trailing zeros.
    std::string toString() const;
    // toString()'s text written into `out`, for a value of up to nineteen digits and a scale
    // below twenty; answers its length, 0 for any other value. For the hot paths that format a
    // decimal per row.
    static constexpr std::size_t kShortTextSize = 24;
    std::size_t toChars(char (&out)[kShortTextSize]) const;
    // toString()'s text appended to `out`, without a string of its own for a short value.
    void appendTo(std::string& out) const;
    double toDouble() const;
    // The value scaled to `scale` digits after the point, rounded half away from zero;
    // nothing when it does not fit 128 bits.
    std::optional<__int128> toScaled(int scale) const;
    // The integral value when there is no fractional part and it fits 64 bits.
    std::optional<std::int64_t> toInt64() const;
    Decimal rescaled(int scale) const;

    // The exact sum and difference, at the larger of the two scales.
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);

    // Numeric comparison, whatever the scales.
    friend int compare(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }

private:
    // The magnitude's digits padded with leading zeros to at least scale + 1.
    std::string paddedDigits() const;
    // Builds from digits (any leading zeros), choosing the 64-bit form when they fit.
    static Decimal fromDigits(bool negative, std::string digits, int scale);
    static Decimal fromMagnitude(bool negative, unsigned __int128 magnitude, int scale);

    static constexpr std::uint64_t kSmallLimit = 10'000'000'000'000'000'000ULL;  // 10^19

    bool negative_ = false;
    bool big_ = false;          // the magnitude is in digits_ rather than small_
    std::uint64_t small_ = 0;   // the magnitude, below 10^19
    std::string digits_;        // the magnitude's digits, no leading zeros ("0" for zero)
    int scale_ = 0;
};

}  // namespace db
