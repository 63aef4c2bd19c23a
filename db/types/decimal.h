// An exact decimal number of any precision: sign, digits and scale, never through a double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db {

class Decimal {
public:
    Decimal() = default;

    // Parses "[-+]digits[.digits]" (also "1e3"-free plain forms such as ".5" and "5.");
    // answers nothing for anything else.
    static std::optional<Decimal> parse(std::string_view text);
    static Decimal fromInteger(std::int64_t value);
    // value / 10^scale, exactly.
    static Decimal fromScaled(__int128 unscaled, int scale);

    bool isNegative() const { return negative_; }
    bool isZero() const { return digits_ == "0"; }
    int scale() const { return scale_; }
    // Significant digits without sign or point, no leading zeros ("0" for zero).
    const std::string& digits() const { return digits_; }
    int precision() const { return static_cast<int>(digits_.size()); }

    // Plain text: "-12.50" keeps the scale's trailing zeros.
    std::string toString() const;
    double toDouble() const;
    // The value scaled to `scale` digits after the point, rounded half away from zero;
    // nothing when it does not fit 128 bits.
    std::optional<__int128> toScaled(int scale) const;
    // The integral value when there is no fractional part and it fits 64 bits.
    std::optional<std::int64_t> toInt64() const;
    Decimal rescaled(int scale) const;

    // Numeric comparison, whatever the scales.
    friend int compare(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }

private:
    void normalize();
    bool negative_ = false;
    std::string digits_ = "0";  // all digits, the last `scale_` of them after the point
    int scale_ = 0;
};

}  // namespace db
