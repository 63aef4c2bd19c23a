// The table header of a .dbf file: its level, counts, flags and field layout, parsed from the
// bytes before the first record and written back for the fields that change (count, date).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "types/datetime.h"
#include "types/field_type.h"

namespace formats::dbase {

// The families of the format that lay out headers, fields and memos differently.
enum class Level { DBase3, DBase4, DBase7, FoxPro, VisualFoxPro };

enum class MemoLayout { None, DBase3, DBase4, FoxPro };

// How a field's bytes decode; chosen once per field so that the record loop is a plain switch.
enum class Storage : std::uint8_t {
    Character,      // C: text padded with blanks
    CharBinary,     // C with the VFP binary flag: raw bytes
    NumberText,     // N, F: ASCII digits
    Logical,        // L
    DateText,       // D: YYYYMMDD
    MemoText10,     // M/B/G/P in dBASE and FoxPro 2: ten ASCII digits of a block number
    MemoBinary4,    // M/G/P/W in Visual FoxPro: a little-endian block number
    DoubleLE,       // B in Visual FoxPro
    DoubleSorted,   // O in dBASE 7: big-endian with the sign bit flipped
    TimestampSorted,// @ in dBASE 7: like O, milliseconds since day 0 of the Julian calendar
    Currency,       // Y: int64 / 10^4
    DateTimeVfp,    // T: Julian day + milliseconds, little-endian
    IntegerLE,      // I, + in Visual FoxPro
    IntegerSorted,  // I, + in dBASE 7: big-endian with the sign bit flipped
    VarChar,        // V: VFP varchar
    VarBinary,      // Q: VFP varbinary
    NullFlags,      // _NullFlags: hidden
    Unknown,        // a type this reader does not know: read as null, the table is read-only
};

struct FieldLayout {
    std::string name;
    char type = 'C';
    std::uint32_t offset = 0;  // within the record, the delete flag at 0
    std::uint16_t length = 0;
    std::uint8_t decimals = 0;
    std::uint8_t vfpFlags = 0;
    Storage storage = Storage::Character;
    bool memo = false;           // points into the memo file
    bool binaryMemo = false;     // memo data is raw bytes, not text
    bool autoIncrement = false;
    std::int64_t nextAutoIncrement = 0;  // the value the next append takes
    std::uint8_t autoIncrementStep = 1;
    std::uint32_t descriptorOffset = 0;  // where the field's descriptor starts in the header
    int nullBit = -1;            // bit in _NullFlags that marks the value null
    int varLengthBit = -1;       // bit in _NullFlags that says the last byte holds the length
    db::TFieldDef def;           // what the layers above see (FieldNo counts visible fields)
};

struct Header {
    std::uint8_t version = 0x03;
    Level level = Level::DBase3;
    MemoLayout memoLayout = MemoLayout::None;
    db::Date lastUpdate;
    std::uint32_t recordCount = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    bool incompleteTransaction = false;
    bool encrypted = false;
    std::uint8_t tableFlags = 0;      // byte 28
    std::uint8_t languageDriver = 0;  // byte 29
    std::vector<FieldLayout> fields;  // every field in file order, hidden ones included
    int nullFlagsField = -1;          // index into fields, -1 when none
    std::vector<std::string> warnings;

    bool hasMemoFields() const;
    bool hasUnknownFields() const;
};

// Parses the header from the table file's leading bytes. `bytes` is everything up to the header
// length (or the whole file when shorter). Throws FormatError naming `path` when the header cannot
// be trusted at all; tolerable damage is reported in Header::warnings.
Header parseHeader(const std::string& path, const std::string& bytes, std::uint64_t fileSize);

// The level, memo layout and storage that a version byte implies; throws for a refused byte.
Level levelOfVersion(const std::string& path, std::uint8_t version);

// Header bytes 1..7: the last-update date and the record count, as the level writes them.
std::string encodeDateAndCount(Level level, const db::Date& date, std::uint32_t count);

}  // namespace formats::dbase
