// Writers of the common fields' bytes for the record encoder's fast path: numbers, dates and
// short ASCII text. The usual sizes are built in registers and stored a word or a vector at a
// time, with no loop over the digits and no call for the padding: bulk appends spend most of
// their time here. Each writer stores only inside its field.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/dbase/field_bytes.h"

namespace formats::dbase::fieldformat {

constexpr std::uint64_t kBlanks = kOnes * ' ';

inline void store8(char* out, std::uint64_t w) { std::memcpy(out, &w, 8); }
inline void store4(char* out, std::uint32_t w) { std::memcpy(out, &w, 4); }
inline std::uint32_t load4(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// How many decimal digits `v` has (1 for 0): from its bit length, corrected by one compare.
inline int digitCount(std::uint64_t v) {
    static constexpr std::uint64_t kPowers[20] = {1ull,
                                                  10ull,
                                                  100ull,
                                                  1000ull,
                                                  10000ull,
                                                  100000ull,
                                                  1000000ull,
                                                  10000000ull,
                                                  100000000ull,
                                                  1000000000ull,
                                                  10000000000ull,
                                                  100000000000ull,
                                                  1000000000000ull,
                                                  10000000000000ull,
                                                  100000000000000ull,
                                                  1000000000000000ull,
                                                  10000000000000000ull,
                                                  100000000000000000ull,
                                                  1000000000000000000ull,
                                                  10000000000000000000ull};
    const int bits = 64 - __builtin_clzll(v | 1);
    const int guess = bits * 1233 >> 12;  // 1233 / 4096 is just above log10(2)
    return guess + ((v | 1) >= kPowers[guess] ? 1 : 0);
}

// The eight ASCII digits of v (below 10^8) with leading zeros, the most significant in byte 0
// of the word (the first byte in memory). Both halves of each step work side by side in one
// word: 4+4 digits, then 2+2+2+2, then single digits; the divisions are multiplications that are
// exact for these ranges (x * 10486 >> 20 is x / 100 below 10^4, x * 103 >> 10 is x / 10 below 100).
inline std::uint64_t eightDigits(std::uint32_t v) {
    const std::uint64_t high = v / 10000;
    std::uint64_t w = high | (v - high * 10000) << 32;
    const std::uint64_t hundreds = (w * 10486 >> 20) & 0x0000007F0000007Full;
    w = hundreds | (w - hundreds * 100) << 16;
    const std::uint64_t tens = (w * 103 >> 10) & 0x000F000F000F000Full;
    w = tens | (w - tens * 10) << 8;
    return w + kOnes * '0';
}

// A number of at most seven digits in a field of 8 to 24 bytes, as putNumber() writes it, built
// in one word (byte i of the word is the i-th character); false, with nothing written, for
// anything else.
inline bool putSmallNumber(char* field, std::size_t width, bool negative, std::uint64_t magnitude, unsigned scale) {
    if (magnitude >= 10'000'000 || scale > 6 || width < 8 || width > 24) return false;
    const unsigned digits = std::max(static_cast<unsigned>(digitCount(magnitude)), scale + 1);
    const unsigned point = scale > 0 ? 1 : 0;
    const unsigned lead = 8 - digits - point;  // bytes before the number in the word: 0..7
    if (negative && lead == 0) return false;
    std::uint64_t text = eightDigits(static_cast<std::uint32_t>(magnitude));
    if (point != 0) {
        // The whole digits move one byte to the front (the first one out: a zero, as there are
        // at most seven digits) and the point goes into the gap.
        const unsigned at = 7 - scale;
        const std::uint64_t fraction = ~0ull << (8 * (at + 1));
        text = (text & fraction) | (text >> 8 & ((1ull << (8 * at)) - 1)) | std::uint64_t{'.'} << (8 * at);
    }
    // The zeros before the number become blanks; the sign turns the last of them into '-'.
    const std::uint64_t before = (1ull << (8 * lead)) - 1;
    text = (text & ~before) | (kBlanks & before);
    if (negative) text |= std::uint64_t{'-' ^ ' '} << (8 * (lead - 1));
    store8(field, kBlanks);
    if (width > 16) store8(field + width - 16, kBlanks);
    store8(field + width - 8, text);
    return true;
}

// Writes the last `count` digits of `v` so that they end just before `end`, two at a time;
// answers what is left of `v` (v / 10^count). Constant divisors only: no division instruction.
inline std::uint64_t putDigitPairs(char* end, std::uint64_t v, int count) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    for (; count >= 2; count -= 2) {
        const std::uint64_t pair = v % 100;
        v /= 100;
        end -= 2;
        std::memcpy(end, kPairs + 2 * pair, 2);
    }
    if (count == 1) {
        end[-1] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return v;
}

// Writes ±magnitude / 10^scale right-aligned in a field of `width` bytes with blanks before it:
// "-" when negative, at least one digit before the point, exactly `scale` after it ("0.05",
// "-12.50", "7"), which is the text of std::to_string and Decimal::toString. False, with nothing
// written, when it does not fit. Short numbers in common widths take the one-word path.
inline bool putNumber(char* field, std::size_t width, bool negative, std::uint64_t magnitude, int scale) {
    if (scale < 0 || scale > 18) return false;
    if (putSmallNumber(field, width, negative, magnitude, static_cast<unsigned>(scale))) return true;
    const int digits = std::max(digitCount(magnitude), scale + 1);
    const std::size_t length = static_cast<std::size_t>((negative ? 1 : 0) + digits + (scale > 0 ? 1 : 0));
    if (length > width) return false;
    char* end = field + width;
    if (scale > 0) {
        magnitude = putDigitPairs(end, magnitude, scale);
        end -= scale;
        *--end = '.';
    }
    const int whole = digits - scale;
    putDigitPairs(end, magnitude, whole);
    end -= whole;
    if (negative) *--end = '-';
    std::memset(field, ' ', static_cast<std::size_t>(end - field));
    return true;
}

// Writes a valid date (year 1..9999) as its eight digits YYYYMMDD.
inline void putDate(char* out, int year, int month, int day) {
    store8(out, eightDigits(static_cast<std::uint32_t>(year * 10000 + month * 100 + day)));
}

// Fills a field of up to 32 bytes with blanks, as two pieces that overlap.
inline void fillBlanks(char* out, std::size_t width) {
    if (width >= 16) {  // up to 32: the first and the last 16 bytes
        store8(out, kBlanks);
        store8(out + 8, kBlanks);
        store8(out + width - 16, kBlanks);
        store8(out + width - 8, kBlanks);
    } else if (width >= 8) {
        store8(out, kBlanks);
        store8(out + width - 8, kBlanks);
    } else if (width >= 4) {
        store4(out, static_cast<std::uint32_t>(kBlanks));
        store4(out + width - 4, static_cast<std::uint32_t>(kBlanks));
    } else {
        for (std::size_t i = 0; i < width; ++i) out[i] = ' ';
    }
}

// Copies n bytes (n <= width <= 32) of ASCII text into the width-byte field at out, blanks
// after them; false, with nothing written, when one of the bytes is not ASCII. The text and
// the padding are each moved as two pieces that overlap: two vectors, two words or two halves.
inline bool putShortAsciiText(char* out, std::size_t width, const char* text, std::size_t n) {
    constexpr std::uint64_t kHigh = kOnes * 0x80;
    if (n >= 16) {
#if defined(__SSE2__)
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + n - 16));
        if (_mm_movemask_epi8(_mm_or_si128(head, tail)) != 0) return false;
        fillBlanks(out, width);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), head);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), tail);
#else
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
        fillBlanks(out, width);
        std::memcpy(out, text, n);
#endif
        return true;
    }
    // Shorter text: two words, two halves or three bytes, read and tested before anything is written.
    std::uint64_t first = 0, last = 0;
    if (n >= 8) {
        first = load8(text);
        last = load8(text + n - 8);
    } else if (n >= 4) {
        first = load4(text);
        last = load4(text + n - 4);
    } else if (n > 0) {
        first = static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[n / 2]) << 8 |
                static_cast<unsigned char>(text[n - 1]) << 16;
    }
    if ((first | last) & kHigh) return false;
    fillBlanks(out, width);
    if (n >= 8) {
        store8(out, first);
        store8(out + n - 8, last);
    } else if (n >= 4) {
        store4(out, static_cast<std::uint32_t>(first));
        store4(out + n - 4, static_cast<std::uint32_t>(last));
    } else if (n > 0) {
        out[0] = static_cast<char>(first);
        out[n / 2] = static_cast<char>(first >> 8);
        out[n - 1] = static_cast<char>(first >> 16);
    }
    return true;
}

}  // namespace formats::dbase::fieldformat
