// Conversion between a table file's code page and the UTF-8 used everywhere inside.
// Single-byte code pages convert through 256-entry tables built once; others go through iconv.
// A byte that a single-byte code page leaves undefined (0x81 in CP1252) reads as the character of
// the same number (U+0081) and writes back as that byte, so that no byte is lost through text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace formats {

// A code page name as the code pages of table files are written: "cp866", "IBM866" and "866" are
// "CP866", "windows-1251" is "CP1251"; any other name upper-cased, its blanks trimmed.
std::string canonicalCodePageName(std::string_view name);

class CodePage {
public:
    // `name` as iconv knows it ("CP1252", "CP437", "UTF-8", "ASCII"). Throws FormatError for a
    // code page that this system cannot convert.
    static std::shared_ptr<const CodePage> get(const std::string& name);

    const std::string& name() const { return name_; }
    std::string toUtf8(std::string_view bytes) const;
    // Throws FormatError (without a path) naming the first character that the code page lacks.
    std::string fromUtf8(std::string_view text) const;

    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

private:
    explicit CodePage(std::string name);
    struct Impl;
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace formats
