// The language-driver byte (header byte 29) of a table and the code page it stands for.
#pragma once

#include <cstdint>
#include <string>

namespace formats::dbase {

// The code page of text in tables whose byte is 0 (or unknown) and that were opened without an
// override: Windows-1252, the code page of most tables written since the mid-nineties; every one
// of its bytes decodes, so nothing is lost on the way to UTF-8.
inline constexpr const char* kDefaultCodePage = "CP1252";
// The byte we write into new tables: Windows-1252.
inline constexpr std::uint8_t kDefaultLanguageDriver = 0x03;

// The iconv name for a language-driver byte; empty when the byte names none (0 or unknown).
std::string codePageOfLanguageDriver(std::uint8_t driver);
// The byte that new tables of a code page carry (the Windows or DOS driver that Visual FoxPro and
// dBASE write for it); 0 for a code page that no byte names (UTF-8, the ISO code pages).
std::uint8_t languageDriverOfCodePage(const std::string& codePage);

}  // namespace formats::dbase
