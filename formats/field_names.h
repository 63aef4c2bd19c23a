// Names for the fields of a new table that its format can hold: each name as it is when the
// format takes it, else shortened and cleaned to a legal name unlike the others.
#pragma once

#include <string>
#include <vector>

namespace formats {

// dBASE: 1 to 10 letters, digits or _, starting with a letter (kept in capitals). Paradox: at most
// 25 bytes. Text: no comma and no line end. Names that would be equal, letter case ignored, get
// the suffixes _2, _3, ... within the length.
std::vector<std::string> LegalFieldNames(const std::string& path, const std::vector<std::string>& names);

}  // namespace formats
