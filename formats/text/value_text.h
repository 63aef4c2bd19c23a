// How field values are spelt in a text table: the parse and format of each schema type. Dates
// are written month/day/year (04/03/1994) and read in that form or as ISO YYYY-MM-DD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "types/field_type.h"
#include "types/value.h"

namespace formats::text {

// The field types a schema file can name.
enum class TextType { Char, Number, LongInt, Float, Bool, Date, Time, Timestamp };

std::optional<TextType> textTypeFromName(std::string_view name);
const char* textTypeName(TextType type);
db::TFieldType fieldTypeOf(TextType type);

// Parses the text of one field (already unquoted, blanks around it trimmed). Answers nothing
// when it does not parse as the type; CHAR never fails.
std::optional<db::Value> parseValue(TextType type, std::string_view text);

// The text that stands for a non-null value in a field of `type`. `decimals` > 0 fixes the
// digits after a FLOAT's point; `width` picks T/F over True/False for a narrow BOOL. Throws
// std::invalid_argument with the reason when the value's kind does not fit the type.
std::string formatValue(TextType type, const db::Value& value, int width, int decimals);

std::optional<db::Date> parseDate(std::string_view text);
std::optional<db::Time> parseTime(std::string_view text);
std::string formatDate(const db::Date& date);

}  // namespace formats::text
