// The fixed facts of the Paradox file layout: header offsets, type codes, little-endian helpers
// and the parsed form of a table (or primary index) header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats::paradox {

// File types at header offset 0x04.
enum FileType : std::uint8_t {
    kKeyedTable = 0,
    kPrimaryIndex = 1,
    kUnkeyedTable = 2,
};

// Field type codes of the field descriptors.
enum TypeCode : std::uint8_t {
    kAlpha = 0x01,
    kDate = 0x02,
    kShort = 0x03,
    kLong = 0x04,
    kCurrency = 0x05,
    kNumber = 0x06,
    kLogical = 0x09,
    kMemo = 0x0C,
    kBlob = 0x0D,
    kFmtMemo = 0x0E,
    kOle = 0x0F,
    kGraphic = 0x10,
    kTime = 0x14,
    kTimestamp = 0x15,
    kAutoInc = 0x16,
    kBcd = 0x17,
    kBytes = 0x18,
};

// Header offsets (all little-endian).
namespace off {
inline constexpr std::size_t recordSize = 0x00, headerSize = 0x02, fileType = 0x04, blockKB = 0x05,
                             recordCount = 0x06, nextBlock = 0x0A, fileBlocks = 0x0C, firstBlock = 0x0E,
                             lastBlock = 0x10, indexRoot = 0x1E, indexLevels = 0x20, fieldCount = 0x21,
                             keyFields = 0x23, encryption1 = 0x25, sortOrder = 0x29, changeCount1 = 0x2D,
                             version = 0x39, maxBlocks = 0x3A, autoInc = 0x49, encryption2 = 0x5C,
                             codePage = 0x6A;
}
inline constexpr std::size_t kDataHeaderEnd = 0x78;    // field list of version 4+ data files
inline constexpr std::size_t kCommonHeaderEnd = 0x58;  // field list of version 3 files and .px files
inline constexpr std::size_t kBlockHeaderSize = 6;     // next, previous, (records - 1) * record size
inline constexpr std::uint8_t kVersion7 = 0x0C;
inline constexpr std::uint32_t kEncryptionMarker = 0xFF00FF00u;

inline std::uint16_t getU16(const void* p) {
    auto* b = static_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t getU32(const void* p) {
    auto* b = static_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
inline void putU16(void* p, std::uint16_t v) {
    auto* b = static_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}
inline void putU32(void* p, std::uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::string u16Bytes(std::uint16_t v) {
    std::string s(2, '\0');
    putU16(s.data(), v);
    return s;
}
inline std::string u32Bytes(std::uint32_t v) {
    std::string s(4, '\0');
    putU32(s.data(), v);
    return s;
}

struct FieldLayout {
    std::uint8_t type = 0;
    std::uint8_t sizeByte = 0;  // as stored: the width, or the scale of a BCD field
    std::uint16_t width = 0;    // bytes in the record
    std::uint16_t offset = 0;   // from the start of the record
    std::string rawName;        // in the table's code page
};

struct Header {
    std::uint16_t recordSize = 0;
    std::uint16_t headerSize = 0;
    std::uint8_t fileType = 0;
    std::uint8_t blockKB = 0;
    std::uint32_t recordCount = 0;
    std::uint16_t fileBlocks = 0;
    std::uint16_t firstBlock = 0;
    std::uint16_t lastBlock = 0;
    std::uint16_t keyFields = 0;
    std::uint8_t version = 0;
    std::uint8_t sortOrder = 0;
    std::uint32_t autoInc = 0;
    std::uint16_t codePage = 0;  // 0 when the file does not say
    bool encrypted = false;
    std::vector<FieldLayout> fields;

    std::uint32_t blockSize() const { return std::uint32_t(blockKB) * 1024u; }
    std::uint32_t recordsPerBlock() const {
        return recordSize ? (blockSize() - kBlockHeaderSize) / recordSize : 0;
    }
    bool keyed() const { return fileType == kKeyedTable; }
    std::uint16_t keyWidth() const;
};

// Parses the header of a .db file from its first bytes (at least headerSize of them, or the whole
// file when shorter). Throws FormatError naming `path` for anything that cannot be a Paradox table.
Header parseHeader(std::string_view bytes, std::uint64_t fileSize, const std::string& path);

// Builds the complete header block of a new level-7 table (file type 0 or 2) or of its primary
// index (file type 1); `fields` carry their raw (code page) names.
std::string buildTableHeader(const Header& header, std::string_view rawTableName);
std::string buildIndexHeader(const Header& table, std::uint16_t recordCount, std::uint16_t fileBlocks,
                             std::uint8_t levels, std::string_view rawTableName);

// The width in the record of a field of this type and stored size byte; 0 for an unknown type.
std::uint16_t fieldWidth(std::uint8_t type, std::uint8_t sizeByte);

}  // namespace formats::paradox
