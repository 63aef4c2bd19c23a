// Numbers written as text in any notation SQL and table files use: "12", "-0.50", ".5", "1e14",
// "1.5E+300". They are parsed into exact decimals and compared exactly, never through a double.
#pragma once

#include <optional>
#include <string_view>

#include "types/decimal.h"

namespace db {

// "[-+]digits[.digits][(e|E)[-+]digits]" with blanks around it, as an exact decimal; nothing for
// anything else, or for an exponent that would make it more than 1000 digits long.
std::optional<Decimal> ParseNumberText(std::string_view text);

// Orders two texts as numbers where both are numbers (exactly: "0.1" < "0.10000000000000001",
// "5" = "5.00"); a number before any text that is not one; two such texts byte by byte.
int CompareNumberTexts(std::string_view a, std::string_view b);

}  // namespace db
