/*
 * Builds a Header from a table's leading bytes in two passes and encodes the small part that
 * changes later. The version byte gives the level, which sets where the descriptors start, how
 * long each is and which bytes mean what. The first pass checks the fixed fields and lays the
 * descriptors end to end; the second classifies each field, then deals out flag bits and visible
 * numbers, so it needs the finished list. The memo layout comes last because it can depend on memo
 * flags set by classification. Damage to the record geometry throws, while milder damage adds a
 * warning.
 */
#include "formats/dbase/header.h"

#include <algorithm>

#include <cstdio>

#include "formats/common/format_error.h"

namespace formats::dbase {

namespace {

// Reads two bytes, low one first: 0x2C 0x01 gives 300. The casts to unsigned char keep bytes from
// 0x80 up from being sign-extended into the high half. Nothing is checked here, so the caller must
// know that both bytes exist.
std::uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t u32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

std::string hexByte(std::uint8_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

// The name ends at the first NUL or after max bytes, so a name that fills its slot needs no NUL.
// An empty result is possible and helps parseHeader to recognise a blank descriptor.
std::string fieldName(const std::string& b, std::size_t at, std::size_t max) {
    std::string name;
    for (std::size_t i = 0; i < max && b[at + i] != '\0'; ++i) name += b[at + i];
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The storage and the type shown for one field; Unknown when the type letter or its length is
// not one this reader can decode safely.
void classify(FieldLayout& f, Level level, std::vector<std::string>& warnings, const std::string& path) {
    const bool vfp = level == Level::VisualFoxPro;
    const bool binaryFlag = vfp && (f.vfpFlags & 0x04) != 0;
    // Accepts a type at exactly one width. A field of another width keeps its offset and length,
    // so the fields after it still decode from the right place.
    auto fixed = [&](Storage s, std::uint16_t length, db::TFieldType type) {
        if (f.length != length) {
            warnings.push_back(path + ": field " + f.name + " of type " + f.type + " has length " +
                               std::to_string(f.length) + " instead of " + std::to_string(length) +
                               "; it reads as null and the table is read-only");
            f.storage = Storage::Unknown;
            f.def.DataType = db::ftUnknown;
            return;
        }
        f.storage = s;
        f.def.DataType = type;
    };
    // Four bytes select the binary block number; every other width is held to the ten-digit form,
    // so a length of 6 is reported as wrong against 10.
    auto memo = [&](db::TFieldType type, bool binary) {
        f.memo = true;
        f.binaryMemo = binary;
        if (f.length == 4) fixed(Storage::MemoBinary4, 4, type);
        else fixed(Storage::MemoText10, 10, type);
        // A rejected field has no usable block number; with the flag cleared, hasMemoFields() does
        // not count it when the memo layout is chosen.
        if (f.storage == Storage::Unknown) f.memo = false;
    };
    // A wide N field is a decimal whose precision leaves a character for the sign and one for
    // the point, so that a new table made from these definitions has the same widths.
    auto number = [&](bool isFloat) {
        f.storage = Storage::NumberText;
        if (f.decimals == 0) {
            // Four characters reach at most 9999, which fits 16 bits, and nine reach 999999999,
            // which fits 32. From ten on the field is a decimal without a point, so just the sign
            // is taken off: width 10 gives precision 9. An F field without decimals goes this way
            // too.
            f.def.DataType = f.length <= 4 ? db::ftSmallint : f.length <= 9 ? db::ftInteger : db::ftBCD;
            if (f.def.DataType == db::ftBCD) f.def.Precision = static_cast<std::uint16_t>(f.length - 1);
        } else if (isFloat) {
            f.def.DataType = db::ftFloat;
        } else {
            f.def.DataType = db::ftBCD;
            f.def.Size = f.decimals;
            // Width 10 with 2 decimals gives precision 8. In a narrow field the second term wins:
            // width 3 with 2 decimals gives 3, not 1, so the precision stays above the scale.
            f.def.Precision = static_cast<std::uint16_t>(std::max(f.length - 2, f.decimals + 1));
        }
    };
    switch (f.type) {
        case 'C':
            f.storage = binaryFlag ? Storage::CharBinary : Storage::Character;
            f.def.DataType = binaryFlag ? db::ftBytes : db::ftString;
            f.def.Size = f.length;
            break;
        case 'N': number(false); break;
        case 'F': number(true); break;
        case 'L': fixed(Storage::Logical, 1, db::ftBoolean); break;
        case 'D': fixed(Storage::DateText, 8, db::ftDate); break;
        case 'M': memo(binaryFlag ? db::ftBlob : db::ftMemo, binaryFlag); break;
        case 'B':
            if (vfp) fixed(Storage::DoubleLE, 8, db::ftFloat);
            else memo(db::ftBlob, true);
            break;
        case 'G': memo(db::ftDBaseOle, true); break;
        case 'P': memo(db::ftGraphic, true); break;
        case 'W': memo(db::ftBlob, true); break;
        case 'Y': fixed(Storage::Currency, 8, db::ftCurrency); break;
        case 'T': fixed(Storage::DateTimeVfp, 8, db::ftDateTime); break;
        case '@': fixed(Storage::TimestampSorted, 8, db::ftDateTime); break;
        case 'O': fixed(Storage::DoubleSorted, 8, db::ftFloat); break;
        case 'I':
        case '+':
            // The level, not the letter, picks the byte order. '+' is an auto-increment in every
            // level, whereas 'I' is one only if parseHeader found the flag bits.
            fixed(level == Level::DBase7 ? Storage::IntegerSorted : Storage::IntegerLE, 4,
                  f.autoIncrement || f.type == '+' ? db::ftAutoInc : db::ftInteger);
            if (f.type == '+') f.autoIncrement = true;
            break;
        case 'V':
            f.storage = binaryFlag ? Storage::VarBinary : Storage::VarChar;
            f.def.DataType = binaryFlag ? db::ftVarBytes : db::ftString;
            f.def.Size = f.length;
            break;
        case 'Q':
            f.storage = Storage::VarBinary;
            f.def.DataType = db::ftVarBytes;
            f.def.Size = f.length;
            break;
        case '0':
            // The definition's type is left alone, since parseHeader hides a field with this
            // storage.
            f.storage = Storage::NullFlags;
            break;
        default:
            warnings.push_back(path + ": field " + f.name + " has the unknown type " + hexByte(static_cast<std::uint8_t>(f.type)) +
                               "; it reads as null and the table is read-only");
            f.storage = Storage::Unknown;
            f.def.DataType = db::ftUnknown;
            break;
    }
}

}  // namespace

bool Header::hasMemoFields() const {
    for (const auto& f : fields)
        if (f.memo) return true;
    return false;
}

// Covers unknown type letters and known types of the wrong width alike, as classify() gives both
// the same storage. Hidden fields count as well.
bool Header::hasUnknownFields() const {
    for (const auto& f : fields)
        if (f.storage == Storage::Unknown) return true;
    return false;
}

// Answers the level alone. Bytes of one level can still differ in their memo files, as 0x03 and
// 0x83 do, so parseHeader looks at the version again for that.
Level levelOfVersion(const std::string& path, std::uint8_t version) {
    switch (version) {
        case 0x03:
        case 0x83:
            return Level::DBase3;
        case 0x05:  // dBASE 5 shares the dBASE IV layout
        case 0x43:
        case 0x63:
        case 0x8B:
        case 0xCB:
            return Level::DBase4;
        case 0x04:
        case 0x8C:
            return Level::DBase7;
        case 0xF5:
        case 0xFB:
            return Level::FoxPro;
        case 0x30:
        case 0x31:
        case 0x32:
            return Level::VisualFoxPro;
        case 0x02:
            throw FormatError(path, "version byte 0x02 (dBASE II or FoxBASE) is not supported: its header differs "
                                    "and the byte does not tell which");
        default:
            throw FormatError(path, "is not a dBASE or FoxPro table (unknown version byte " + hexByte(version) + ")");
    }
}

Header parseHeader(const std::string& path, const std::string& b, std::uint64_t fileSize) {
    if (fileSize == 0) throw FormatError(path, "is empty (0 bytes), not a dBASE table");
    // From here on the fixed bytes up to 31 can be read without further checks.
    if (b.size() < 32) throw FormatError(path, "is too short (" + std::to_string(b.size()) + " bytes) to be a dBASE table");
    Header h;
    h.version = static_cast<std::uint8_t>(b[0]);
    h.level = levelOfVersion(path, h.version);
    int year = static_cast<unsigned char>(b[1]);
    year += (year < 80) ? 2000 : 1900;  // FoxPro writes the year mod 100, dBASE since 1900
    // Brings every byte into 1980..2079: 24 and 124 both become 2024, 99 becomes 1999, and 180
    // first gives 2080 and then 1980.
    if (year >= 2080) year -= 100;
    h.lastUpdate = db::Date{year, static_cast<std::uint8_t>(b[2]), static_cast<std::uint8_t>(b[3])};
    h.recordCount = u32(b, 4);
    h.headerLength = u16(b, 8);
    h.recordLength = u16(b, 10);
    h.incompleteTransaction = b[14] != 0;
    h.encrypted = b[15] != 0;
    h.tableFlags = static_cast<std::uint8_t>(b[28]);
    h.languageDriver = static_cast<std::uint8_t>(b[29]);

    const bool db7 = h.level == Level::DBase7;
    const std::size_t descriptorSize = db7 ? 48 : 32;
    const std::size_t first = db7 ? 68 : 32;
    // Asks for at least one byte after the fixed part, the place of the terminator: 33 bytes, or
    // 69 in dBASE 7.
    if (h.headerLength < first + 1) throw FormatError(path, "the header length " + std::to_string(h.headerLength) + " is too small");
    if (h.headerLength > fileSize)
        throw FormatError(path, "the header length " + std::to_string(h.headerLength) + " is past the end of the file (" +
                                    std::to_string(fileSize) + " bytes)");
    // The smallest record is the delete flag and one byte of data.
    if (h.recordLength < 2) throw FormatError(path, "the record length " + std::to_string(h.recordLength) + " is too small");

    // Bounds all descriptor reads, also when the caller passed fewer bytes than the header
    // declares.
    const std::size_t end = std::min<std::size_t>(h.headerLength, b.size());
    std::size_t pos = first;
    bool terminated = false;
    // Running position in the record, starting after the delete flag. Fields of 10 and 8 bytes get
    // offsets 1 and 11 and leave 19 here, the record length they need.
    std::uint32_t offset = 1;
    while (pos < end) {
        // Tested before the room for a descriptor, because the terminator may be the last byte of
        // the header.
        if (b[pos] == '\x0D') {
            terminated = true;
            break;
        }
        // A descriptor cut off by the end is dropped, and the missing terminator is then reported
        // below.
        if (pos + descriptorSize > end) break;
        FieldLayout f;
        f.descriptorOffset = static_cast<std::uint32_t>(pos);
        if (db7) {
            f.name = fieldName(b, pos, 32);
            f.type = b[pos + 32];
            f.length = static_cast<unsigned char>(b[pos + 33]);
            f.decimals = static_cast<std::uint8_t>(b[pos + 34]);
            if (f.type == '+') f.nextAutoIncrement = u32(b, pos + 40);
        } else {
            f.name = fieldName(b, pos, 11);
            f.type = b[pos + 11];
            f.length = static_cast<unsigned char>(b[pos + 16]);
            f.decimals = static_cast<std::uint8_t>(b[pos + 17]);
            if (h.level == Level::VisualFoxPro) {
                f.vfpFlags = static_cast<std::uint8_t>(b[pos + 18]);
                // Both bits must be set; 0x04 alone is the binary flag that classify() reads.
                f.autoIncrement = (f.vfpFlags & 0x0C) == 0x0C;
                f.nextAutoIncrement = u32(b, pos + 19);
                f.autoIncrementStep = static_cast<std::uint8_t>(b[pos + 23]);
            }
            // FoxPro and Clipper keep character widths above 255 in the decimals byte.
            if (f.type == 'C' && h.level != Level::VisualFoxPro && f.decimals != 0) {
                // Length 44 with 1 in the decimals byte is 300 characters. This has to precede the
                // zero test below, as a width of 256 has a length byte of 0.
                f.length = static_cast<std::uint16_t>(f.length + f.decimals * 256);
                f.decimals = 0;
            }
        }
        // Comes before the zero-length test, which would otherwise refuse the table for a
        // zero-filled descriptor. Marking the list as terminated avoids a second warning.
        if (f.name.empty() && f.type == '\0') {
            h.warnings.push_back(path + ": the field list ends with a blank descriptor instead of 0x0D");
            terminated = true;
            break;
        }
        if (f.length == 0) throw FormatError(path, "field " + f.name + " has length 0");
        f.offset = offset;
        offset += f.length;
        h.fields.push_back(std::move(f));
        pos += descriptorSize;
    }
    if (!terminated) h.warnings.push_back(path + ": the field list has no 0x0D terminator within the header");
    if (h.fields.empty()) throw FormatError(path, "has no fields");
    // With a shorter record the last fields would reach into the next one.
    if (offset > h.recordLength)
        throw FormatError(path, "the fields need " + std::to_string(offset) + " bytes but a record is " +
                                    std::to_string(h.recordLength) + " bytes");
    if (offset < h.recordLength)
        h.warnings.push_back(path + ": records carry " + std::to_string(h.recordLength - offset) +
                             " bytes beyond the fields; they are kept as they are");

    int visible = 0;
    // Counts the flag bits dealt out so far. A nullable V field takes bits 0 and 1, and a nullable
    // C field after it takes bit 2.
    int bits = 0;
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        FieldLayout& f = h.fields[i];
        classify(f, h.level, h.warnings, path);
        if (h.level == Level::VisualFoxPro) {
            // The flag bits go in field order: a varying field's length bit, then its null bit.
            if (f.storage == Storage::VarChar || f.storage == Storage::VarBinary) f.varLengthBit = bits++;
            // Done before the hidden test, so a hidden nullable field still uses up its bit and
            // later fields keep their positions.
            if ((f.vfpFlags & 0x02) && f.storage != Storage::NullFlags) f.nullBit = bits++;
        }
        const bool hidden = f.storage == Storage::NullFlags || (h.level == Level::VisualFoxPro && (f.vfpFlags & 0x01));
        // If there are several such fields, the first one holds the flags.
        if (f.storage == Storage::NullFlags && h.nullFlagsField < 0) h.nullFlagsField = static_cast<int>(i);
        if (hidden) {
            f.def.FieldNo = 0;
            continue;
        }
        f.def.FieldNo = ++visible;
        f.def.Name = f.name;
    }
    if (bits > 0) {
        // One byte holds 8 flags. If 10 are needed, bits 8 and 9 are reset to -1 below; without a
        // flags field the capacity is 0 and all are reset.
        int capacity = h.nullFlagsField < 0 ? 0 : h.fields[static_cast<std::size_t>(h.nullFlagsField)].length * 8;
        if (capacity < bits) {
            h.warnings.push_back(path + ": the _NullFlags field holds " + std::to_string(capacity) + " flags but " +
                                 std::to_string(bits) + " are needed; the missing flags read as not set");
            for (auto& f : h.fields) {
                if (f.nullBit >= capacity) f.nullBit = -1;
                if (f.varLengthBit >= capacity) f.varLengthBit = -1;
            }
        }
    }
    if (visible == 0) throw FormatError(path, "has no visible fields");

    switch (h.version) {
        case 0x83: h.memoLayout = MemoLayout::DBase3; break;
        case 0x8B:
        case 0xCB:
        case 0x8C: h.memoLayout = MemoLayout::DBase4; break;
        case 0xF5:
        case 0xFB: h.memoLayout = MemoLayout::FoxPro; break;
        // These versions do not announce a memo file, so outside Visual FoxPro the fields decide,
        // and the layout stays None when no field is a memo.
        default:
            if (h.level == Level::VisualFoxPro) h.memoLayout = MemoLayout::FoxPro;
            else if (h.hasMemoFields()) h.memoLayout = h.level == Level::DBase3 ? MemoLayout::DBase3 : MemoLayout::DBase4;
            break;
    }
    return h;
}

std::string encodeDateAndCount(Level level, const db::Date& date, std::uint32_t count) {
    std::string out(7, '\0');
    int year = date.year - 1900;
    // 2024 is stored as 24 here and as 124 in the dBASE levels; parseHeader reads both back as
    // 2024. Years outside the byte's range are clamped to 0 or 255 below.
    if (level == Level::FoxPro || level == Level::VisualFoxPro) year = date.year % 100;
    out[0] = static_cast<char>(year < 0 ? 0 : year > 255 ? 255 : year);
    out[1] = static_cast<char>(date.month);
    out[2] = static_cast<char>(date.day);
    // Lowest byte first, as u32() reads it: 1000 becomes E8 03 00 00. Index 3 is byte 4 of the
    // file, because the result starts at byte 1.
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(3 + i)] = static_cast<char>(count >> (8 * i) & 0xFF);
    return out;
}

}  // namespace formats::dbase
