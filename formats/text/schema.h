// The schema file (.sch) that sits beside a text table: an INI section naming the table, the
// layout (FIXED columns or VARYING separated fields), the character set, and one entry per field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/text/value_text.h"

namespace formats::text {

struct TextField {
    std::string name;  // UTF-8
    TextType type = TextType::Char;
    int width = 0;
    int decimals = 0;
    int offset = 0;  // FIXED: the field's first column, from 0
    int line = 0;    // where the schema file declares it, for messages
};

struct TextSchema {
    std::string tableName;
    bool fixed = false;
    std::string charset = "ANSI";  // as the file spells it
    std::string codePage = "CP1252";  // the iconv name it stands for
    bool charsetDeclared = true;      // false: the schema has no CHARSET, and codePage is the default
    char delimiter = '"';  // VARYING: quotes around CHAR values; 0 for none
    char separator = ',';  // VARYING: between fields
    std::vector<TextField> fields;
};

// Parses a schema file. Throws FormatError naming `path` and the line of a missing or bad entry.
TextSchema parseSchema(const std::string& path, std::string_view bytes);
// The schema file's text (CRLF lines). Throws FormatError when a field name cannot be written in
// the schema's code page or holds a comma.
std::string renderSchema(const TextSchema& schema);
// The iconv code page that a CHARSET entry names ("ascii" is the DOS code page 437, "ANSI" the
// Windows code page 1252, iconv names pass through); nothing when it names none we know.
std::optional<std::string> codePageForCharset(std::string_view charset);

}  // namespace formats::text
