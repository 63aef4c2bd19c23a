// Turns one record's bytes into a row of values and a row back into bytes, for one table's
// layout: its fields, FIXED or separated, its quote and separator, and its code page.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "types/value.h"
#include "formats/common/codepage.h"
#include "formats/text/record_codec.h"
#include "formats/text/schema.h"
#include "formats/text/text_decoder.h"

namespace formats::text {

struct Layout {
    std::vector<TextField> fields;
    bool fixed = false;
    char separator = ',';
    char quote = '"';
    // True for a table with a schema file: CHAR widths hold and CHAR values are always quoted.
    // A sniffed table of text fields quotes only where it must and has no widths to keep.
    bool hasSchema = true;
    std::shared_ptr<const CodePage> page;
    std::shared_ptr<const TextDecoder> decoder;  // the same code page, for reading
};

class RecordFormat {
public:
    explicit RecordFormat(Layout layout);
    const Layout& layout() const { return layout_; }

    // Decodes the record into `row` (one value per field; null where the text is empty, missing
    // or does not parse). Each problem found is added to `problems`, without the line number.
    // `wanted` (empty: all) marks the fields to decode; the others are left null.
    void decode(std::string_view record, const std::vector<bool>& wanted, db::Row& row,
                std::vector<std::string>& problems) const;

    // The record's new bytes (without a line end). `original` is the record as it is in the
    // file for an update (empty for an append): what lies outside the table's fields (extra
    // separated fields, FIXED columns between and after fields) is kept. Throws FormatError
    // without a path, naming the field, when a value does not fit. `changed` (empty: every
    // field) marks the fields to encode; the others keep their bytes from `original` as they are.
    std::string encode(const db::Row& row, std::string_view original, const std::vector<bool>& changed = {}) const;

private:
    std::string encodeValue(const TextField& field, const db::Value& value) const;
    Layout layout_;
    mutable std::vector<FieldText> split_;  // reused by decode
    std::size_t fixedWidth_ = 0;  // FIXED: the column after the last field
};

}  // namespace formats::text
