#include "db/types/decimal.h"

#include <algorithm>
#include <cstdlib>

namespace db {

// Collects the digits with the point removed and counts those after it: "-12.50" gives digits
// "1250" and scale 2. ".5" and "5." pass, while an empty text, a lone sign or point, a second
// point or a blank gives nothing.
std::optional<Decimal> Decimal::parse(std::string_view text) {
    std::size_t i = 0;
    Decimal d;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        d.negative_ = text[i] == '-';
        ++i;
    }
    std::string digits;
    int scale = 0;
    bool point = false;
    bool any = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            any = true;
            if (point) ++scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!any) return std::nullopt;
    d.digits_ = digits;
    d.scale_ = scale;
    d.normalize();
    return d;
}

Decimal Decimal::fromInteger(std::int64_t value) {
    return fromScaled(value, 0);
}

Decimal Decimal::fromScaled(__int128 unscaled, int scale) {
    Decimal d;
    d.negative_ = unscaled < 0;
    // Negates as unsigned, because the lowest __int128 has no positive counterpart in the signed
    // type.
    unsigned __int128 magnitude = d.negative_ ? -static_cast<unsigned __int128>(unscaled)
                                              : static_cast<unsigned __int128>(unscaled);
    std::string digits;
    do {
        digits += static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    std::reverse(digits.begin(), digits.end());
    d.digits_ = digits;
    d.scale_ = std::max(scale, 0);
    d.normalize();
    return d;
}

// Makes the digit string at least scale_ + 1 long: ".05" arrives as "05" with scale 2 and becomes
// "005", while "00012.5" becomes "125".
void Decimal::normalize() {
    // Keep enough digits to hold the scale, drop other leading zeros.
    std::size_t keep = static_cast<std::size_t>(scale_) + 1;
    std::size_t first = 0;
    while (first + keep < digits_.size() && digits_[first] == '0') ++first;
    digits_.erase(0, first);
    if (digits_.size() < keep) digits_.insert(0, keep - digits_.size(), '0');
    if (std::all_of(digits_.begin(), digits_.end(), [](char c) { return c == '0'; })) negative_ = false;
}

std::string Decimal::toString() const {
    std::string out;
    if (negative_) out += '-';
    std::size_t intLen = digits_.size() - static_cast<std::size_t>(scale_);
    out.append(digits_, 0, intLen);
    if (scale_ > 0) {
        out += '.';
        out.append(digits_, intLen, std::string::npos);
    }
    return out;
}

double Decimal::toDouble() const {
    // Up to 15 digits the integer and the power of ten are exact doubles, so one division
    // rounds correctly; longer numbers go through the text.
    if (digits_.size() <= 15 && scale_ <= 22) {
        static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        long long v = 0;
        for (char c : digits_) v = v * 10 + (c - '0');
        double d = static_cast<double>(v) / powers[scale_];
        return negative_ ? -d : d;
    }
    return std::strtod(toString().c_str(), nullptr);
}

// A larger scale only appends zeros, so the value stays exact; a smaller one rounds and carries.
// 9.99 to scale 1 drops the last 9, turns "99" into "00" and puts a 1 in front: "100", read as
// 10.0.
Decimal Decimal::rescaled(int scale) const {
    if (scale < 0) scale = 0;
    Decimal d = *this;
    if (scale >= scale_) {
        d.digits_.append(static_cast<std::size_t>(scale - scale_), '0');
        d.scale_ = scale;
        return d;
    }
    // Round half away from zero on the first dropped digit.
    std::size_t drop = static_cast<std::size_t>(scale_ - scale);
    bool roundUp = d.digits_[d.digits_.size() - drop] >= '5';
    d.digits_.resize(d.digits_.size() - drop);
    d.scale_ = scale;
    if (roundUp) {
        int i = static_cast<int>(d.digits_.size()) - 1;
        while (i >= 0 && d.digits_[static_cast<std::size_t>(i)] == '9') d.digits_[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) d.digits_.insert(0, 1, '1');
        else ++d.digits_[static_cast<std::size_t>(i)];
    }
    d.normalize();
    return d;
}

std::optional<__int128> Decimal::toScaled(int scale) const {
    Decimal d = rescaled(scale);
    // Any 38 digits fit a signed 128-bit integer, but not any 39, so the loop below cannot
    // overflow.
    if (d.digits_.size() > 38) return std::nullopt;
    __int128 v = 0;
    for (char c : d.digits_) v = v * 10 + (c - '0');
    return d.negative_ ? -v : v;
}

std::optional<std::int64_t> Decimal::toInt64() const {
    // Zeros after the point are accepted, so 5.00 gives 5 and 5.01 gives nothing instead of being
    // rounded.
    for (std::size_t i = digits_.size() - static_cast<std::size_t>(scale_); i < digits_.size(); ++i)
        if (digits_[i] != '0') return std::nullopt;
    auto v = toScaled(0);
    if (!v || *v > INT64_MAX || *v < INT64_MIN) return std::nullopt;
    return static_cast<std::int64_t>(*v);
}

int compare(const Decimal& a, const Decimal& b) {
    if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
    // The larger scale means neither side is rounded. With equal scales and no spare leading
    // zeros, the longer string is the larger magnitude, and equal lengths compare as text: 1.5 and
    // 1.25 become "150" and "125".
    int scale = std::max(a.scale_, b.scale_);
    Decimal x = a.rescaled(scale), y = b.rescaled(scale);
    int magnitude;
    if (x.digits_.size() != y.digits_.size())
        magnitude = x.digits_.size() < y.digits_.size() ? -1 : 1;
    else
        magnitude = x.digits_.compare(y.digits_) < 0 ? -1 : (x.digits_ == y.digits_ ? 0 : 1);
    return a.negative_ ? -magnitude : magnitude;
}

}  // namespace db
