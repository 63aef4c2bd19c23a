/*
 * Translates between the header's language driver byte and a code page name. Several bytes can
 * share one page, so reading accepts them all while writing picks one fixed byte per page. The
 * reverse lookup searches through the forward one, which keeps the two directions in agreement.
 */
#include "formats/dbase/language_driver.h"

#include "formats/common/codepage.h"

namespace formats::dbase {

// A byte without an entry, 0 included, gives an empty string, so the caller must be ready for no
// name.
std::string codePageOfLanguageDriver(std::uint8_t driver) {
    switch (driver) {
        case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15: case 0x18: case 0x19:
        case 0x1B:
            return "CP437";
        case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16: case 0x1A: case 0x1D:
        case 0x25: case 0x37:
            return "CP850";
        case 0x03: case 0x57: case 0x58: case 0x59:
            return "CP1252";
        case 0x04: return "MACINTOSH";
        case 0x08: case 0x17: case 0x66: return "CP865";
        case 0x13: case 0x7B: return "CP932";
        case 0x1C: return "CP863";
        case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64: return "CP852";
        case 0x24: return "CP860";
        case 0x26: case 0x65: return "CP866";
        case 0x4D: case 0x7A: return "CP936";
        case 0x4E: case 0x79: return "CP949";
        case 0x4F: case 0x78: return "CP950";
        case 0x50: case 0x7C: return "CP874";
        case 0x67: return "CP861";
        case 0x6A: return "CP737";
        case 0x6B: return "CP857";
        case 0x7D: return "CP1255";
        case 0x7E: return "CP1256";
        case 0x96: return "MAC-CYRILLIC";
        case 0x97: return "MAC-CENTRALEUROPE";
        case 0xC8: return "CP1250";
        case 0xC9: return "CP1251";
        case 0xCA: return "CP1254";
        case 0xCB: return "CP1253";
        default: return {};
    }
}

std::uint8_t languageDriverOfCodePage(const std::string& codePage) {
    // Each page appears once: CP852 is read from five bytes but written as 0x64. A new page in the
    // switch needs an entry here before it can be written.
    static constexpr std::uint8_t kWritten[] = {0x01, 0x02, 0x03, 0x04, 0x08, 0x1C, 0x24, 0x64, 0x65, 0x67, 0x6A, 0x6B, 0x78,
                                                0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x96, 0x97, 0xC8, 0xC9, 0xCA, 0xCB};
    const std::string name = canonicalCodePageName(codePage);
    for (std::uint8_t driver : kWritten)
        if (codePageOfLanguageDriver(driver) == name) return driver;
    // Zero means that no driver byte stands for this page.
    return 0;
}

}  // namespace formats::dbase
