// Guessing how a text table without a schema file is written: its field separator, its quote
// character and its character set, from a sample of its first bytes.
#pragma once

#include <string>
#include <string_view>

namespace formats::text {

struct Dialect {
    char separator = ',';
    char quote = '"';
};

// The separator (comma, semicolon, tab or bar) that splits the sample's lines into the most
// consistent number of fields, and the quote (double or single) that its fields are wrapped in.
Dialect sniffDialect(std::string_view sample);

// "UTF-8" when the sample is ASCII or valid UTF-8 (a sequence cut by the sample's end is
// allowed), else "CP1252".
std::string sniffCodePage(std::string_view sample);

}  // namespace formats::text
