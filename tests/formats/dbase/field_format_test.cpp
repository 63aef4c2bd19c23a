// The field writers of the encoder's fast path against plain reference formatting, over every
// width, scale, sign and length they take, with guard bytes around each field: a writer must give
// the reference's bytes, or decline and leave the buffer as it was, and never touch a byte
// outside its field.
#include "formats/dbase/field_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace ff = formats::dbase::fieldformat;

namespace {

constexpr char kGuard = '#';
constexpr std::size_t kMargin = 40;  // guard bytes on either side of the field

// ±magnitude / 10^scale as the general path writes it, right-aligned in `width`; empty when longer.
std::string referenceNumber(std::size_t width, bool negative, std::uint64_t magnitude, int scale) {
    std::string digits = std::to_string(magnitude);
    if (digits.size() < static_cast<std::size_t>(scale) + 1) digits.insert(0, scale + 1 - digits.size(), '0');
    if (scale > 0) digits.insert(digits.size() - scale, ".");
    if (negative) digits.insert(0, "-");
    if (digits.size() > width) return {};
    return std::string(width - digits.size(), ' ') + digits;
}

// The magnitudes around every power of ten, and some others.
std::vector<std::uint64_t> magnitudes() {
    std::vector<std::uint64_t> out = {0, UINT64_MAX, 123456789012345678ull};
    std::uint64_t power = 1;
    for (int k = 0; k <= 19; ++k, power *= 10) {
        for (std::uint64_t m : {power - 1, power, power + 1, power * 2 - 1}) out.push_back(m);
        if (k == 19) break;
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 200; ++i) out.push_back(random() % 100'000'000);
    return out;
}

}  // namespace

TEST(FieldFormat, EightDigitsMatchPrintf) {
    std::vector<std::uint32_t> values = {0, 1, 9, 10, 99, 100, 9999, 10000, 12345678, 99999999, 10000000, 9999999};
    for (std::uint32_t v = 0; v < 100'000'000; v += 9973) values.push_back(v);
    for (std::uint32_t v : values) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%08u", v);
        const std::uint64_t word = ff::eightDigits(v);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&word), 8), expected) << v;
    }
}

TEST(FieldFormat, NumbersMatchTheReferenceInEveryWidth) {
    const auto all = magnitudes();
    for (std::size_t width = 1; width <= 34; ++width) {
        for (int scale = 0; scale <= 8; ++scale) {
            for (bool negative : {false, true}) {
                for (std::uint64_t magnitude : all) {
                    std::string buffer(kMargin + width + kMargin, kGuard);
                    const bool written = ff::putNumber(buffer.data() + kMargin, width, negative, magnitude, scale);
                    const std::string expected = referenceNumber(width, negative, magnitude, scale);
                    const std::string what = "width " + std::to_string(width) + " scale " + std::to_string(scale) +
                                             (negative ? " -" : " ") + std::to_string(magnitude);
                    ASSERT_EQ(written, !expected.empty()) << what;
                    const std::string field = written ? expected : std::string(width, kGuard);
                    ASSERT_EQ(buffer, std::string(kMargin, kGuard) + field + std::string(kMargin, kGuard)) << what;
                }
            }
        }
    }
}

TEST(FieldFormat, ShortTextIsPaddedOrDeclinedWhenNotAscii) {
    std::mt19937 random(11);
    for (std::size_t width = 1; width <= 32; ++width) {
        for (std::size_t n = 0; n <= width; ++n) {
            std::string text(n, ' ');
            for (char& c : text) c = static_cast<char>(0x21 + random() % 94);
            // Plain ASCII, then a byte with its top bit set at each place in turn.
            for (std::size_t bad = 0; bad <= n; ++bad) {
                std::string input = text;
                if (bad < n) input[bad] = static_cast<char>(0x80 | random() % 128);
                std::string buffer(kMargin + width + kMargin, kGuard);
                const bool written = ff::putShortAsciiText(buffer.data() + kMargin, width, input.data(), input.size());
                const std::string what =
                    "width " + std::to_string(width) + " length " + std::to_string(n) + " bad " + std::to_string(bad);
                ASSERT_EQ(written, bad == n) << what;
                const std::string field = written ? input + std::string(width - n, ' ') : std::string(width, kGuard);
                ASSERT_EQ(buffer, std::string(kMargin, kGuard) + field + std::string(kMargin, kGuard)) << what;
            }
        }
    }
}

TEST(FieldFormat, DatesAreEightDigits) {
    struct Case {
        int year, month, day;
        const char* bytes;
    } cases[] = {{2024, 2, 29, "20240229"}, {5, 1, 1, "00050101"}, {9999, 12, 31, "99991231"}, {1900, 10, 9, "19001009"}};
    for (const Case& c : cases) {
        std::string buffer(kMargin + 8 + kMargin, kGuard);
        ff::putDate(buffer.data() + kMargin, c.year, c.month, c.day);
        EXPECT_EQ(buffer, std::string(kMargin, kGuard) + c.bytes + std::string(kMargin, kGuard));
    }
}
