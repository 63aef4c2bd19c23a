/*
 * Reads the schema text of a table into a TextSchema and writes one back. parse goes through the
 * lines once, gathers the settings and the numbered fields in whatever order they come, and checks
 * what depends on several entries only after the last line. finishFields then decodes the field
 * names, which needs the final code page, and checks names and columns. renderSchema writes the
 * form that parse accepts. Errors are thrown as FormatError, from the parser with the path and,
 * where one is known, the line.
 */
#include "formats/text/schema.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "formats/common/codepage.h"
#include "formats/common/format_error.h"
#include "formats/text/text_decoder.h"

namespace formats::text {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Changes ASCII letters only, so keys compare without regard to case or locale, and other bytes
// pass through as they are.
std::string upperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A value with a trailing "; comment" removed. A lone ";" is a value (SEPARATOR = ;).
std::string_view withoutComment(std::string_view value) {
    // Starts at 1 so that a leading ';' stays a value. "TAB ; note" gives "TAB" and "; ; note"
    // gives ";", while a ';' without a blank before it is part of the value.
    for (std::size_t i = 1; i < value.size(); ++i)
        if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) return trim(value.substr(0, i));
    return value;
}

// Holds just the path for its messages; what is read is built up in locals of parse.
class SchemaParser {
public:
    SchemaParser(const std::string& path) : path_(path) {}

    [[noreturn]] void fail(int line, const std::string& what) const {
        throw FormatError(path_, line > 0 ? "line " + std::to_string(line) + ": " + what : what);
    }

    // One character: itself, or quoted ('x', "x"), or TAB / SPACE / NONE (0).
    char character(int line, std::string_view key, std::string_view value) const {
        // Tested first, so a lone quote character stands for itself. Values arrive trimmed, which
        // is why a blank has to be written as SPACE or between quotes. An empty value gives 0,
        // which for DELIMITER means no quoting.
        if (value.size() == 1) return value[0];
        if (value.size() == 3 && (value[0] == '"' || value[0] == '\'') && value[2] == value[0]) return value[1];
        std::string u = upperCase(value);
        if (u == "TAB" || u == "\\T") return '\t';
        if (u == "SPACE") return ' ';
        if (u.empty() || u == "NONE") return 0;
        fail(line, std::string(key) + " must be one character, not \"" + std::string(value) + "\"");
    }

    int number(int line, std::string_view text, const char* what, int low, int high) const {
        int v = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The end pointer must reach the end of the text, so "12x" is refused, as are an empty
        // text and a value too big for int. Leading zeros are fine: "05" is 5.
        if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || v < low || v > high)
            fail(line, std::string("the field's ") + what + " \"" + std::string(text) + "\" is not a number from " +
                           std::to_string(low) + " to " + std::to_string(high));
        return v;
    }

    TextField field(int line, std::string_view value) const {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        // Runs one step past the last character so that the final part is closed like the others.
        // "Name,CHAR,20" gives three parts, and a trailing comma adds an empty one, which fails
        // later if a number is due there.
        for (std::size_t i = 0; i <= value.size(); ++i)
            if (i == value.size() || value[i] == ',') {
                parts.push_back(trim(value.substr(start, i - start)));
                start = i + 1;
            }
        if (parts.size() < 3 || parts.size() > 5)
            fail(line, "a field entry must be name,type,width,decimals,offset, not \"" + std::string(value) + "\"");
        TextField f;
        f.line = line;
        f.name = std::string(parts[0]);
        if (f.name.empty()) fail(line, "the field has no name");
        auto type = textTypeFromName(parts[1]);
        if (!type) fail(line, "the field " + f.name + " has an unknown type \"" + std::string(parts[1]) + "\"");
        f.type = *type;
        f.width = number(line, parts[2], "width", 1, 32767);
        f.decimals = parts.size() > 3 ? number(line, parts[3], "decimals", 0, 99) : 0;
        // -1 marks an offset that was not given; finishFields refuses it for FIXED and turns it
        // into 0 otherwise.
        f.offset = parts.size() > 4 ? number(line, parts[4], "offset", 0, 1 << 20) : -1;
        return f;
    }

    TextSchema parse(std::string_view bytes) {
        // The UTF-8 byte order mark is skipped so that the first line is recognised; it has no say
        // in the code page.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        TextSchema schema;
        // Keyed by field number, so the entries may stand in any order and still come out sorted.
        std::map<int, TextField> numbered;
        // Zero means "not seen yet", which works because lineNo is at least 1 when these are set.
        int fileTypeLine = 0, charsetLine = 0, sectionLine = 0;
        int lineNo = 0;
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            std::size_t end = bytes.find('\n', pos);
            if (end == std::string_view::npos) end = bytes.size();
            std::string_view line = trim(bytes.substr(pos, end - pos));
            pos = end + 1;
            ++lineNo;
            if (line.empty() || line[0] == ';' || line[0] == '#') continue;
            if (line[0] == '[') {
                if (line.back() != ']') fail(lineNo, "a section header must end with ]");
                if (sectionLine) fail(lineNo, "a second section (the schema of one table has one section)");
                schema.tableName = std::string(trim(line.substr(1, line.size() - 2)));
                sectionLine = lineNo;
                continue;
            }
            std::size_t eq = line.find('=');
            if (eq == std::string_view::npos) fail(lineNo, "expected KEY = VALUE, not \"" + std::string(line) + "\"");
            std::string key = upperCase(trim(line.substr(0, eq)));
            std::string_view value = trim(line.substr(eq + 1));
            // A key that begins with FIELD and goes on must go on with a number, or the schema is
            // refused. Field1 and Field01 are the same number, so having both counts as a
            // duplicate.
            if (key.rfind("FIELD", 0) == 0 && key.size() > 5) {
                int n = number(lineNo, std::string_view(key).substr(5), "number", 1, 65535);
                if (numbered.count(n)) fail(lineNo, "Field" + std::to_string(n) + " is declared twice");
                numbered.emplace(n, field(lineNo, withoutComment(value)));
                continue;
            }
            value = withoutComment(value);
            if (key == "FILETYPE") {
                std::string u = upperCase(value);
                if (u != "VARYING" && u != "FIXED")
                    fail(lineNo, "FILETYPE must be VARYING or FIXED, not \"" + std::string(value) + "\"");
                schema.fixed = u == "FIXED";
                fileTypeLine = lineNo;
            } else if (key == "CHARSET") {
                auto page = codePageForCharset(value);
                if (!page) fail(lineNo, "the CHARSET \"" + std::string(value) + "\" is not a character set we know");
                schema.charset = std::string(value);
                schema.codePage = *page;
                charsetLine = lineNo;
            } else if (key == "DELIMITER") {
                schema.delimiter = character(lineNo, key, value);
            } else if (key == "SEPARATOR") {
                schema.separator = character(lineNo, key, value);
                if (!schema.separator) fail(lineNo, "SEPARATOR must not be empty");
            }
            // Other keys belong to other programs: they are left alone.
        }
        if (!fileTypeLine) fail(0, "the schema has no FILETYPE entry (VARYING or FIXED)");
        // Without a CHARSET entry the table is read as CP437, and charsetDeclared records that
        // this was assumed.
        if (!charsetLine) {
            schema.charset = "ascii";
            schema.codePage = "CP437";
            schema.charsetDeclared = false;
        }
        if (numbered.empty()) fail(0, "the schema declares no fields (Field1 = name,type,width,decimals,offset)");
        int expected = 1;
        // The map hands out the numbers in ascending order, so comparing with a counter finds the
        // first gap: Field1 and Field3 fail at 3 because 2 was expected. The schema's fields are
        // therefore in number order.
        for (auto& [n, f] : numbered) {
            if (n != expected) fail(f.line, "Field" + std::to_string(expected) + " is missing before Field" + std::to_string(n));
            ++expected;
            schema.fields.push_back(std::move(f));
        }
        if (!schema.fixed) {
            // Checked after the loop because either key may come last or be left out. FIXED tables
            // use neither character, so they skip this.
            char s = schema.separator, d = schema.delimiter;
            if (s == d || s == '\n' || s == '\r' || d == '\n' || d == '\r')
                fail(0, "SEPARATOR and DELIMITER must be two different characters other than line ends");
        }
        finishFields(schema);
        return schema;
    }

    // Must run after the code page is settled and the fields are in place, since it rewrites their
    // names as UTF-8 and fills in missing offsets.
    void finishFields(TextSchema& schema) const {
        TextDecoder decoder(CodePage::get(schema.codePage));
        std::map<std::string, int> names;
        for (auto& f : schema.fields) {
            f.name = decoder.toUtf8(f.name);
            // Names are compared in upper case after decoding, so Name and NAME clash; letters
            // outside ASCII differ by case.
            if (!names.emplace(upperCase(f.name), f.line).second) fail(f.line, "the field name " + f.name + " is used twice");
            if (schema.fixed && f.offset < 0) fail(f.line, "the field " + f.name + " has no offset (FIXED needs one)");
            if (f.offset < 0) f.offset = 0;
        }
        if (!schema.fixed) return;
        // Sorts pointers, leaving the fields in their declared order; schema.fields must not grow
        // or shrink while these are in use.
        std::vector<const TextField*> byOffset;
        for (const auto& f : schema.fields) byOffset.push_back(&f);
        std::stable_sort(byOffset.begin(), byOffset.end(), [](auto* a, auto* b) { return a->offset < b->offset; });
        for (std::size_t i = 1; i < byOffset.size(); ++i) {
            const TextField& a = *byOffset[i - 1];
            const TextField& b = *byOffset[i];
            // Once sorted, comparing neighbours is enough to rule out any overlap. A field at 0
            // with width 10 takes columns 0 to 9, so the next may start at 10 but not at 9. Gaps
            // between fields are allowed.
            if (b.offset < a.offset + a.width)
                fail(b.line, "the field " + b.name + " (columns " + std::to_string(b.offset) + " to " +
                                 std::to_string(b.offset + b.width - 1) + ") overlaps the field " + a.name);
        }
    }

private:
    // A reference, so the path has to outlive the parser; parseSchema uses the parser within a
    // single expression.
    const std::string& path_;
};

std::string twoDigits(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

// The reverse of character: 0 becomes an empty value, and tab and blank become words because
// trimming would remove them.
std::string characterText(char c) {
    if (c == 0) return "";
    if (c == '\t') return "TAB";
    if (c == ' ') return "SPACE";
    return std::string(1, c);
}

}  // namespace

std::optional<std::string> codePageForCharset(std::string_view charset) {
    std::string u = upperCase(trim(charset));
    static const std::map<std::string, std::string> known = {
        {"ASCII", "CP437"},       {"PARADOX ASCII", "CP437"}, {"INTL", "CP437"},      {"OEM", "CP437"},
        {"DOS", "CP437"},         {"ANSI", "CP1252"},          {"ANSII", "CP1252"},    {"ANSI INTL", "CP1252"},
        {"ANSII INTL", "CP1252"}, {"DBWINUS0", "CP1252"},      {"DBWINWE0", "CP1252"}, {"WINDOWS", "CP1252"},
        {"UTF-8", "UTF-8"},       {"UTF8", "UTF-8"},
    };
    // The listed names win; anything else is tried as a code page name, and a FormatError from
    // that lookup becomes "unknown", so the caller can report it with its own line number.
    auto it = known.find(u);
    if (it != known.end()) return it->second;
    if (u.empty()) return std::nullopt;
    try {
        return CodePage::get(u)->name();
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

TextSchema parseSchema(const std::string& path, std::string_view bytes) { return SchemaParser(path).parse(bytes); }

// Numbers the fields from 1 without gaps, as parse demands. Field names go back from UTF-8 to the
// schema's code page, while the table name is written as it stands, just as parse leaves it
// undecoded.
std::string renderSchema(const TextSchema& schema) {
    auto page = CodePage::get(schema.codePage);
    std::string out = "[" + schema.tableName + "]\r\n";
    out += std::string("FILETYPE = ") + (schema.fixed ? "FIXED" : "VARYING") + "\r\n";
    out += "CHARSET = " + schema.charset + "\r\n";
    if (!schema.fixed) {
        out += "DELIMITER = " + characterText(schema.delimiter) + "\r\n";
        out += "SEPARATOR = " + characterText(schema.separator) + "\r\n";
    }
    for (std::size_t i = 0; i < schema.fields.size(); ++i) {
        const TextField& f = schema.fields[i];
        // A comma would shift the parts that follow when the entry is split again, and a line end
        // would cut the entry in two.
        if (f.name.find_first_of(",\r\n") != std::string::npos)
            throw FormatError("", "the field name \"" + f.name + "\" cannot hold a comma or a line end in a text table");
        out += "Field" + std::to_string(i + 1) + " = " + page->fromUtf8(f.name) + "," + textTypeName(f.type) + "," +
               std::to_string(f.width) + "," + twoDigits(f.decimals) + "," + twoDigits(f.offset) + "\r\n";
    }
    return out;
}

}  // namespace formats::text
