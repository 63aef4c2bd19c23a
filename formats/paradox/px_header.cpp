// Reading and writing the header block of .db and .px files.
#include <cstring>

#include "formats/common/format_error.h"
#include "formats/paradox/px_format.h"

namespace formats::paradox {

namespace {

// Sizes accepted when reading. New tables use only 4, 8, 16 or 32. Refusing 0 here also keeps the
// subtraction in recordsPerBlock from wrapping.
bool validBlockKB(std::uint8_t kb) {
    return kb == 1 || kb == 2 || kb == 3 || kb == 4 || kb == 8 || kb == 16 || kb == 32;
}

// The table name sits in a slot of fixed length, whatever the name's own length. Reader and
// writers share this value, because the field names start right after the slot.
std::size_t tableNameLength(std::uint8_t version) { return version >= kVersion7 ? 261 : 79; }

// Version 4+ data files carry a second header part (code page, encryption) before the field list.
bool hasDataHeader(std::uint8_t version, std::uint8_t fileType) {
    // The test is on the version byte, so 3 and 4 take the short layout. A primary index (type 1)
    // has no second part at any version.
    return version >= 5 && (fileType == 0 || fileType == 2 || fileType == 3 || fileType == 5 || fileType == 6 ||
                            fileType == 8);
}

// Tables we write sort alpha keys byte by byte: the "ascii" sort order.
constexpr std::uint8_t kAsciiSortOrder = 0x00;
constexpr std::string_view kAsciiSortOrderId = "ascii";

}  // namespace

std::uint16_t Header::keyWidth() const {
    std::uint16_t width = 0;
    // The bound on fields.size() matters for index headers, which parseHeader returns before it
    // compares keyFields with the field count.
    for (std::size_t i = 0; i < keyFields && i < fields.size(); ++i) width += fields[i].width;
    return width;
}

// A result of 0 makes parseHeader refuse the field, so an alpha or bytes field with size byte 0 is
// refused along with unknown types.
std::uint16_t fieldWidth(std::uint8_t type, std::uint8_t sizeByte) {
    switch (type) {
        case kAlpha:
        case kBytes: return sizeByte;
        case kDate:
        case kLong:
        case kTime:
        case kAutoInc: return 4;
        case kShort: return 2;
        case kCurrency:
        case kNumber:
        case kTimestamp: return 8;
        case kLogical: return 1;
        // The size byte of a BCD field is its scale and has no effect on the width.
        case kBcd: return 17;
        case kMemo:
        case kBlob:
        case kFmtMemo:
        case kOle:
        // Blob fields keep at least 10 bytes in the record; a smaller size byte counts as bad.
        case kGraphic: return sizeByte >= 10 ? sizeByte : 0;
        default: return 0;
    }
}

// Reads the fixed part first, checks it, and only then walks the field list and the names. The
// order matters: later reads rely on the sizes checked before them.
Header parseHeader(std::string_view bytes, std::uint64_t fileSize, const std::string& path) {
    if (fileSize == 0) throw FormatError(path, "the file is empty (0 bytes), not a Paradox table");
    // These 0x58 bytes cover the fixed values read at once, the last of which, autoInc, ends at
    // 0x4D. The code page and the second encryption word lie further on and wait until the full
    // header is known to be present.
    if (bytes.size() < kCommonHeaderEnd)
        throw FormatError(path, "the file is too short to be a Paradox table (" + std::to_string(fileSize) + " bytes)");
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    Header h;
    h.recordSize = getU16(b + off::recordSize);
    h.headerSize = getU16(b + off::headerSize);
    h.fileType = b[off::fileType];
    h.blockKB = b[off::blockKB];
    h.recordCount = getU32(b + off::recordCount);
    h.fileBlocks = getU16(b + off::fileBlocks);
    h.firstBlock = getU16(b + off::firstBlock);
    h.lastBlock = getU16(b + off::lastBlock);
    h.keyFields = getU16(b + off::keyFields);
    h.version = b[off::version];
    h.sortOrder = b[off::sortOrder];
    h.autoInc = getU32(b + off::autoInc);
    std::uint16_t fieldCount = getU16(b + off::fieldCount);

    if (h.version < 3 || h.version > kVersion7)
        throw FormatError(path, "unknown Paradox file version " + std::to_string(h.version) + " (3 to 12 are known)");
    if (h.fileType > 8) throw FormatError(path, "unknown Paradox file type " + std::to_string(h.fileType));
    if (h.fileType != kKeyedTable && h.fileType != kUnkeyedTable && h.fileType != kPrimaryIndex)
        throw FormatError(path, "is a Paradox secondary index, not a table");
    if (!validBlockKB(h.blockKB))
        throw FormatError(path, "bad block size of " + std::to_string(h.blockKB) + " KB in the header");
    if (h.recordSize == 0) throw FormatError(path, "the header gives a record size of 0");
    if (h.headerSize < kDataHeaderEnd || h.headerSize > fileSize)
        throw FormatError(path, "bad header size " + std::to_string(h.headerSize) + " for a file of " +
                                    std::to_string(fileSize) + " bytes");
    // From here on, every position below headerSize can be read from bytes.
    if (bytes.size() < h.headerSize) throw FormatError(path, "the header is truncated");
    // At least one record must fit beside the block header, so a 1 KB block allows records of up
    // to 1018 bytes. This also keeps recordsPerBlock from being 0.
    if (h.recordSize + kBlockHeaderSize > h.blockSize())
        throw FormatError(path, "the record size " + std::to_string(h.recordSize) + " does not fit a block of " +
                                    std::to_string(h.blockSize()) + " bytes");
    if (fieldCount == 0 || fieldCount > 1024) throw FormatError(path, "bad field count " + std::to_string(fieldCount));

    bool dataHeader = hasDataHeader(h.version, h.fileType);
    // Level 3 keeps the encryption word at 0x25; later levels put a marker there and the word at 0x5C.
    std::uint32_t encryption1 = getU32(b + off::encryption1);
    // With the second header part, either 0 or the marker at 0x25 is normal, and the word at 0x5C
    // must be 0 as well. In the short layout any nonzero word, even the marker, means encrypted.
    if (dataHeader)
        h.encrypted = (encryption1 != 0 && encryption1 != kEncryptionMarker) || getU32(b + off::encryption2) != 0;
    else
        h.encrypted = encryption1 != 0;
    if (h.encrypted)
        throw FormatError(path, "the table is encrypted (password protected); encrypted Paradox tables cannot be read");
    if (dataHeader) h.codePage = getU16(b + off::codePage);

    std::size_t pos = dataHeader ? kDataHeaderEnd : kCommonHeaderEnd;
    const std::size_t end = h.headerSize;
    // Captures pos by reference, so each call measures from the current position. It must be
    // called before the bytes are read.
    auto need = [&](std::size_t n, const char* what) {
        if (pos + n > end) throw FormatError(path, std::string("the header is cut off in the ") + what);
    };
    need(std::size_t(fieldCount) * 2, "field list");
    std::uint32_t total = 0;
    for (std::uint16_t i = 0; i < fieldCount; ++i) {
        FieldLayout f;
        f.type = b[pos];
        f.sizeByte = b[pos + 1];
        pos += 2;
        f.width = fieldWidth(f.type, f.sizeByte);
        if (f.width == 0)
            throw FormatError(path, "field " + std::to_string(i + 1) + " has an unknown type code " +
                                        std::to_string(f.type) + " or a bad size " + std::to_string(f.sizeByte));
        if (f.type == kBcd && f.sizeByte > 32)
            throw FormatError(path, "BCD field " + std::to_string(i + 1) + " has a scale of " +
                                        std::to_string(f.sizeByte) + " (at most 32)");
        // The cast could wrap, but total keeps the full 32-bit sum and must match the 16-bit
        // record size below, so a header with wrapped offsets is refused.
        f.offset = static_cast<std::uint16_t>(total);
        total += f.width;
        h.fields.push_back(f);
    }
    if (h.fileType == kPrimaryIndex) {
        // An index record is the key followed by three 2-byte numbers, as
        // PrimaryIndex::encodeEntry writes them: a 4-byte key makes a record of 10.
        if (total + 6 != h.recordSize) throw FormatError(path, "the index record size disagrees with its fields");
        return h;  // an index has no field names
    }
    if (total != h.recordSize)
        throw FormatError(path, "the fields add up to " + std::to_string(total) + " bytes but the header gives a record size of " +
                                    std::to_string(h.recordSize));
    if (h.keyFields > fieldCount)
        throw FormatError(path, "the header names " + std::to_string(h.keyFields) + " key fields of " +
                                    std::to_string(fieldCount));
    // Skips the pointer area and the name slot. With 3 fields at version 12 that is 4 + 12 + 261 =
    // 277 bytes.
    need(4 + std::size_t(fieldCount) * 4 + tableNameLength(h.version), "table name");
    pos += 4 + std::size_t(fieldCount) * 4 + tableNameLength(h.version);
    for (auto& f : h.fields) {
        // The search stops at the end of the header, so a name without its zero byte is an error,
        // not a read into the data blocks. If pos has reached the end, the search covers nothing
        // and also fails.
        const void* nul = std::memchr(b + pos, 0, end - pos);
        if (!nul) throw FormatError(path, "the field names run past the end of the header");
        std::size_t len = static_cast<const unsigned char*>(nul) - (b + pos);
        f.rawName.assign(reinterpret_cast<const char*>(b + pos), len);
        pos += len + 1;
    }
    return h;
}

namespace {

// The parts common to data and index headers.
void putCommon(std::string& out, const Header& h, std::uint16_t recordSize, std::uint8_t fileType,
               std::uint32_t recordCount, std::uint16_t fileBlocks, std::uint16_t fieldCount) {
    auto* b = reinterpret_cast<unsigned char*>(out.data());
    putU16(b + off::recordSize, recordSize);
    // The header size is taken from the buffer, so the caller must have given it its final length
    // already.
    putU16(b + off::headerSize, static_cast<std::uint16_t>(out.size()));
    b[off::fileType] = fileType;
    b[off::blockKB] = h.blockKB;
    putU32(b + off::recordCount, recordCount);
    // One count fills the next, used, last and maximum block numbers: a file written here has its
    // blocks in order from 1 to fileBlocks, with none spare. When the count is 0, the first and
    // last block are 0 too.
    putU16(b + off::nextBlock, fileBlocks);
    putU16(b + off::fileBlocks, fileBlocks);
    putU16(b + off::firstBlock, fileBlocks ? 1 : 0);
    putU16(b + off::lastBlock, fileBlocks);
    putU16(b + off::fieldCount, fieldCount);
    b[off::version] = kVersion7;
    putU16(b + off::maxBlocks, fileBlocks);
    b[0x3E] = 0x1F;  // constant in every level-7 file seen
    b[0x3F] = 0x0F;
}

// An exact multiple still gains a unit: 402 gives 2048, and 2048 gives 4096. At least one zero
// byte therefore follows the used part.
std::size_t roundUpToHeaderUnit(std::size_t n) { return (n / 0x800 + 1) * 0x800; }

}  // namespace

// Measures all the parts first, then fills a zeroed buffer front to back. The sum in `used` must
// match the parts written below, or the copies would run past what was counted. One field named
// "ID" uses 120 + 2 + 4 + 4 + 261 + 3 + 2 + 6 = 402 bytes. The limits in layoutTable (255 fields,
// 25-byte names) give at most 9061, rounded to 10240, which fits the 16-bit header size.
std::string buildTableHeader(const Header& h, std::string_view rawTableName) {
    const std::size_t n = h.fields.size();
    std::size_t namesLength = 0;
    for (const auto& f : h.fields) namesLength += f.rawName.size() + 1;
    const std::size_t nameLen = tableNameLength(kVersion7);
    const std::size_t used =
        kDataHeaderEnd + n * 2 + 4 + n * 4 + nameLen + namesLength + n * 2 + kAsciiSortOrderId.size() + 1;
    std::string out(roundUpToHeaderUnit(used), '\0');
    auto* b = reinterpret_cast<unsigned char*>(out.data());
    putCommon(out, h, h.recordSize, h.fileType, h.recordCount, h.fileBlocks, static_cast<std::uint16_t>(n));
    if (h.fileType == kKeyedTable) putU16(b + off::keyFields, h.keyFields);
    // The word at 0x5C stays 0 from the zeroed buffer, and parseHeader takes that pair as not
    // encrypted.
    putU32(b + off::encryption1, kEncryptionMarker);  // the encryption word lives at 0x5C from level 4 on
    b[off::sortOrder] = kAsciiSortOrder;
    b[off::changeCount1] = 1;
    putU32(b + off::autoInc, h.autoInc);
    putU16(b + 0x51, static_cast<std::uint16_t>(used));  // the size of the header's used part
    b[0x56] = 0x20;
    putU16(b + 0x58, 0x0100 | kVersion7);  // the version again, in the data header
    putU16(b + 0x5A, 0x0100 | kVersion7);
    putU16(b + 0x64, static_cast<std::uint16_t>(n + 1));  // the highest field id
    putU16(b + off::codePage, h.codePage);
    b[0x6C] = 1;
    b[0x6D] = 1;
    std::size_t pos = kDataHeaderEnd;
    for (const auto& f : h.fields) {
        b[pos++] = f.type;
        b[pos++] = f.sizeByte;
    }
    pos += 4 + n * 4;  // run-time pointers: zero on disk
    // A long name is cut to 260 bytes, so the slot still ends in a zero byte.
    std::memcpy(b + pos, rawTableName.data(), std::min(rawTableName.size(), nameLen - 1));
    pos += nameLen;
    for (const auto& f : h.fields) {
        std::memcpy(b + pos, f.rawName.data(), f.rawName.size());
        // The extra 1 steps over a byte that is already zero and ends the name, as parseHeader
        // expects.
        pos += f.rawName.size() + 1;
    }
    // Field ids are numbered from 1 in record order, which agrees with the highest id stored at
    // 0x64.
    for (std::size_t i = 0; i < n; ++i) {
        putU16(b + pos, static_cast<std::uint16_t>(i + 1));
        pos += 2;
    }
    std::memcpy(b + pos, kAsciiSortOrderId.data(), kAsciiSortOrderId.size());
    return out;
}

// Describes the key alone: the field count is the table's keyFields, and the types come from its
// leading fields. keyFields must not exceed fields.size(), as the loop below does not check it.
// The field list starts at 0x58, where parseHeader looks for it in a type 1 file.
std::string buildIndexHeader(const Header& table, std::uint16_t recordCount, std::uint16_t fileBlocks,
                             std::uint8_t levels, std::string_view rawTableName) {
    const std::size_t n = table.keyFields;
    const std::size_t nameLen = tableNameLength(kVersion7);
    const std::size_t used = kCommonHeaderEnd + n * 2 + 4 + nameLen;
    std::string out(roundUpToHeaderUnit(used), '\0');
    auto* b = reinterpret_cast<unsigned char*>(out.data());
    putCommon(out, table, static_cast<std::uint16_t>(table.keyWidth() + 6), kPrimaryIndex, recordCount, fileBlocks,
              static_cast<std::uint16_t>(n));
    // PrimaryIndex::rebuild numbers blocks from the root, so the root is block 1 whenever there
    // are blocks.
    putU16(b + off::indexRoot, fileBlocks ? 1 : 0);
    b[off::indexLevels] = levels;
    b[off::sortOrder] = kAsciiSortOrder;
    putU32(b + off::autoInc, 1);
    putU16(b + 0x51, static_cast<std::uint16_t>(used));
    std::size_t pos = kCommonHeaderEnd;
    for (std::size_t i = 0; i < n; ++i) {
        b[pos++] = table.fields[i].type;
        b[pos++] = table.fields[i].sizeByte;
    }
    pos += 4;
    std::memcpy(b + pos, rawTableName.data(), std::min(rawTableName.size(), nameLen - 1));
    return out;
}

}  // namespace formats::paradox
