// The demonstration data: an SQLite shop, a directory of table files of every format, and the
// alias configuration that names them.
#pragma once

#include <string>

namespace tbk {

// Writes DIR/shop.sqlite, DIR/demo/ (table files) and DIR/aliases.ini, replacing what an
// earlier run wrote. `rows` sizes the larger tables. Deterministic: the same call writes the
// same data.
void WriteSamples(const std::string& dir, long rows);

}  // namespace tbk
