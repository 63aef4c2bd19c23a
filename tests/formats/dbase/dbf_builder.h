// Builds .dbf and memo files byte by byte, so that a test can show exactly the layout (or the
// damage) it is about without depending on our own writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbftest {

struct FieldSpec {
    std::string name;
    char type;
    std::uint8_t length;
    std::uint8_t decimals = 0;
    std::uint8_t flags = 0;  // Visual FoxPro field flags
};

struct DbfLayout {
    std::uint8_t version = 0x03;
    std::uint8_t languageDriver = 0x03;
    std::uint8_t tableFlags = 0;
    std::vector<FieldSpec> fields;
    std::vector<std::string> records;  // each the whole record, delete flag first
    bool dbase7 = false;               // 48-byte descriptors after a 32-byte driver name
    bool vfpBacklink = false;          // 263 bytes after the terminator
    bool eofMarker = true;
    std::int64_t recordCountOverride = -1;
};

inline void put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
inline std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    put32(s, 0, v);
    return s;
}
inline std::string be32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * (3 - i)) & 0xFF);
    return s;
}
inline std::string le64(std::uint64_t v) { return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32)); }

inline std::string buildDbf(const DbfLayout& layout) {
    const std::size_t descriptor = layout.dbase7 ? 48 : 32;
    const std::size_t first = layout.dbase7 ? 68 : 32;
    std::size_t headerLength = first + descriptor * layout.fields.size() + 1 + (layout.vfpBacklink ? 263 : 0);
    std::size_t recordLength = 1;
    // Character fields wider than 255 keep the high byte in the decimals byte.
    auto width = [&](const FieldSpec& f) -> std::size_t { return f.type == 'C' ? f.length + f.decimals * 256u : f.length; };
    for (const auto& f : layout.fields) recordLength += width(f);
    std::string h(headerLength, '\0');
    h[0] = static_cast<char>(layout.version);
    h[1] = 124;  // 2024
    h[2] = 3;
    h[3] = 1;
    put32(h, 4, static_cast<std::uint32_t>(layout.recordCountOverride >= 0 ? static_cast<std::size_t>(layout.recordCountOverride)
                                                                          : layout.records.size()));
    put16(h, 8, static_cast<std::uint32_t>(headerLength));
    put16(h, 10, static_cast<std::uint32_t>(recordLength));
    h[28] = static_cast<char>(layout.tableFlags);
    h[29] = static_cast<char>(layout.languageDriver);
    std::size_t at = first, offset = 1;
    for (const auto& f : layout.fields) {
        if (layout.dbase7) {
            h.replace(at, f.name.size(), f.name);
            h[at + 32] = f.type;
            h[at + 33] = static_cast<char>(f.length);
            h[at + 34] = static_cast<char>(f.decimals);
        } else {
            h.replace(at, f.name.size(), f.name);
            h[at + 11] = f.type;
            put32(h, at + 12, static_cast<std::uint32_t>(offset));
            h[at + 16] = static_cast<char>(f.length);
            h[at + 17] = static_cast<char>(f.decimals);
            h[at + 18] = static_cast<char>(f.flags);
        }
        offset += width(f);
        at += descriptor;
    }
    h[at] = '\x0D';
    for (const auto& r : layout.records) h += r;
    if (layout.eofMarker) h += '\x1A';
    return h;
}

// A dBASE III memo file: block 0 is the header, each memo starts on a 512-byte block.
inline std::string dbt3(const std::vector<std::string>& memos) {
    std::string out(512, '\0');
    for (const auto& m : memos) {
        std::string block = m + "\x1A\x1A";
        block.resize((block.size() + 511) / 512 * 512, '\0');
        out += block;
    }
    put32(out, 0, static_cast<std::uint32_t>(out.size() / 512));
    return out;
}

// A dBASE IV memo file with `blockSize`-byte blocks: FF FF 08 00, then the length with those 8 bytes.
inline std::string dbt4(const std::vector<std::string>& memos, std::uint32_t blockSize = 512) {
    std::string out(blockSize < 512 ? 512 : blockSize, '\0');
    put16(out, 20, blockSize);
    for (const auto& m : memos) {
        std::string block = std::string("\xFF\xFF\x08\x00", 4) + le32(static_cast<std::uint32_t>(m.size() + 8)) + m;
        block.resize((block.size() + blockSize - 1) / blockSize * blockSize, '\0');
        out += block;
    }
    put32(out, 0, static_cast<std::uint32_t>(out.size() / blockSize));
    return out;
}

// A FoxPro memo file: big-endian header and block headers (type 1 text, 2 object).
inline std::string fpt(const std::vector<std::pair<std::uint32_t, std::string>>& memos, std::uint32_t blockSize = 64) {
    std::string out(512, '\0');
    out[6] = static_cast<char>(blockSize >> 8);
    out[7] = static_cast<char>(blockSize & 0xFF);
    for (const auto& [type, m] : memos) {
        std::string block = be32(type) + be32(static_cast<std::uint32_t>(m.size())) + m;
        block.resize((block.size() + blockSize - 1) / blockSize * blockSize, '\0');
        out += block;
    }
    std::string next = be32(static_cast<std::uint32_t>(out.size() / blockSize));
    out.replace(0, 4, next);
    return out;
}

}  // namespace dbftest
