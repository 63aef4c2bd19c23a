// Small readers and writers of a record's bytes that both the general and the fast field paths
// use: little- and big-endian integers, words of eight bytes, trimming, plain integers, the ASCII test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace formats::dbase {

// Word-at-a-time work: a constant with 1 in each byte, and eight bytes as one word (byte i of
// the word is p[i] on the little-endian machines we build for).
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline std::uint64_t load8(const void* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

inline std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }

inline void putLe(char* out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>(v >> (8 * i) & 0xFF);
}
inline void putBe(char* out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>(v >> (8 * (bytes - 1 - i)) & 0xFF);
}

// The bytes without the blanks and NULs that pad them on either side.
inline std::string_view trimmed(const unsigned char* p, std::size_t n) {
    std::size_t b = 0, e = n;
    while (b < e && (p[b] == ' ' || p[b] == 0)) ++b;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == 0)) --e;
    return std::string_view(reinterpret_cast<const char*>(p) + b, e - b);
}

// [+-]digits, at most 18 of them: the integers of numeric fields, without from_chars' generality.
inline bool parseSmallInteger(std::string_view text, std::int64_t& out) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size() || text.size() - i > 18) return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (digit > 9) return false;
        v = v * 10 + digit;
    }
    out = negative ? -v : v;
    return true;
}

// No byte has its top bit set; tested eight bytes at a time, as nearly all text is ASCII.
inline bool isAscii(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        high |= word;
    }
    for (; i < n; ++i) high |= p[i];
    return (high & 0x8080808080808080ull) == 0;
}

}  // namespace formats::dbase
