// Splitting one record's bytes into field texts and joining field texts into a record: separated
// fields with optional quoting (doubled quotes inside, line ends allowed within quotes), and
// fixed columns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace formats::text {

struct FieldText {
    std::string text;        // unquoted bytes, still in the file's code page
    bool quoted = false;     // it was written between quotes ("" is an empty text, not null)
    std::size_t start = 0;   // where the field begins in the record (its opening quote included)
};

// Splits a separated record. `quote` 0 disables quoting. A quote opens only at the start of a
// field; text after its closing quote is kept as it stands. Answers false when a quote is not
// closed (that field then runs to the end of the record).
bool splitRecord(std::string_view record, char separator, char quote, std::vector<FieldText>& fields);

// Appends `text` as one separated field: between quotes (inner quotes doubled) when `forceQuote`
// is set or when the text holds the separator, the quote or a line end. Answers false when it
// needs quotes and `quote` is 0.
bool appendField(std::string& record, std::string_view text, char separator, char quote, bool forceQuote);

// The bytes of the column range [offset, offset + width) of a fixed record, short or empty when
// the record ends before it.
std::string_view fixedSlice(std::string_view record, int offset, int width);

}  // namespace formats::text
