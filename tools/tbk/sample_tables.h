// The table files of the demonstration data, one writer per format.
#pragma once

#include <string>

namespace tbk {

// Replaces the sample tables of every format in `dir`.
void WriteSampleTables(const std::string& dir);

}  // namespace tbk
