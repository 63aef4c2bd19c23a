// The engine's 23 field types, in the order of its enumeration, and the display text of each.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace db {

enum TFieldType : std::uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
};

inline constexpr int kFieldTypeCount = 23;

// What every field list shows as a field's type, indexed by TFieldType.
extern const std::array<const char*, kFieldTypeCount> FieldTypeText;

// Blob-like types hold their data outside the record in most file formats.
bool FieldTypeIsBlob(TFieldType type);

// What one field of a table or result is: number from 1, name, type and size.
struct TFieldDef {
    int FieldNo = 0;
    std::string Name;
    TFieldType DataType = ftUnknown;
    std::uint16_t Size = 0;   // width for strings and bytes, scale for BCD, 0 otherwise
    std::uint16_t Precision = 0;  // total digits of a BCD field; 0 when not known
    bool Required = false;
    // An integer field whose values may take all 64 bits (an SQLite INTEGER, a PostgreSQL bigint),
    // as its source's type says; false where the type keeps them within 32 bits (a Paradox Long,
    // a text LONGINT, a PostgreSQL integer). A new table file gives such a field a type that holds
    // every 64-bit integer where its own integer type is narrower.
    bool Integer64 = false;
    // A text field whose type declares no length (an SQLite TEXT, a PostgreSQL text or varchar):
    // its values may be of any length, short ones as often as long ones. A memo field of a table
    // file is declared a memo and is not one of these. A new dBASE table sizes such a field by
    // the values it takes.
    bool UnsizedText = false;
};

// A field to create: its name and type, with the size and precision TFieldDef describes. The
// table being created numbers its fields itself.
inline TFieldDef MakeFieldDef(std::string name, TFieldType type, std::uint16_t size = 0, std::uint16_t precision = 0) {
    TFieldDef def;
    def.Name = std::move(name);
    def.DataType = type;
    def.Size = size;
    def.Precision = precision;
    return def;
}

}  // namespace db
