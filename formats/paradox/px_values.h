// Field types and values of Paradox records: the mapping onto the engine's field types, and the
// big-endian, sign-flipped encodings of fixed-width fields (blob fields are handled with the .mb).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "types/field_type.h"
#include "types/value.h"
#include "formats/common/codepage.h"
#include "formats/paradox/px_format.h"

namespace formats::paradox {

// A stored value that cannot be decoded (a damaged file); the reader turns it into NULL and a warning.
struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value that does not fit its field; the writer adds the file and field names.
struct UnfitValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool isBlobType(std::uint8_t type);
// Bytes of a blob field held in the record itself, before the 10-byte pointer.
inline std::uint16_t leaderSize(const FieldLayout& f) { return static_cast<std::uint16_t>(f.width - 10); }

// The engine's description of a stored field (name already in UTF-8).
db::TFieldDef fieldDefOf(const FieldLayout& field, int fieldNo, std::string name);
// The stored type and size byte for a requested field; throws UnfitValue for types the format lacks.
FieldLayout layoutFor(const db::TFieldDef& def);

// Decodes a fixed-width (non-blob) field; all-zero bytes are NULL. Throws BadValue.
db::Value decodeFixed(const FieldLayout& field, const unsigned char* bytes, const CodePage& codePage);
// Encodes a fixed-width field into `out` (field.width bytes). Throws UnfitValue.
void encodeFixed(const FieldLayout& field, const db::Value& value, unsigned char* out, const CodePage& codePage);

// Integer values of a Short, Long or AutoInc field as stored (used for autoincrement bookkeeping).
std::int64_t decodeInteger(const unsigned char* bytes, std::size_t width);
void encodeInteger(std::int64_t value, unsigned char* out, std::size_t width);

// The Julian day number of day 0 of the Paradox calendar (1 Jan 0001 is day 1).
inline constexpr std::int64_t kDayZeroJdn = 1721425;

}  // namespace formats::paradox
