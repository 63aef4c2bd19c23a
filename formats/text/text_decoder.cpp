/*
 * Turns a table's bytes into UTF-8 by one of three routes: plain ASCII is copied, UTF-8 is checked
 * and repaired here, and the rest goes through the code page. The constructor settles which routes
 * apply, and toUtf8 then changes no state.
 */
#include "formats/text/text_decoder.h"

namespace formats::text {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

bool isAscii(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The length of the valid UTF-8 sequence at the start of `s`, 0 when there is none.
std::size_t validSequence(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    std::size_t len = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A sequence cut off by the end of the bytes is invalid here.
    if (len == 0 || len > s.size()) return 0;
    for (std::size_t i = 1; i < len; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (len == 3 && ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0))) return 0;
    // F0 followed by less than 90 would be overlong, and F4 90 would start at U+110000.
    if (len == 4 && ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90))) return 0;
    return len;
}

}  // namespace

std::string repairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = validSequence(bytes.substr(i));
        if (len == 0) {
            out += kReplacement;
            // Moves on one byte, so that a good character after a broken sequence survives: E2 82
            // 41 becomes two U+FFFD and an A.
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

TextDecoder::TextDecoder(std::shared_ptr<const CodePage> page) : page_(std::move(page)) {
    const std::string& name = page_->name();
    utf8_ = name == "UTF-8" || name == "UTF8" || name == "utf-8" || name == "utf8";
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    // Tested by converting the bytes 1 to 127 and comparing.
    asciiCompatible_ = utf8_ || page_->toUtf8(ascii) == ascii;
}

std::string TextDecoder::toUtf8(std::string_view bytes) const {
    // The shortcut needs both tests: in a page that is not ASCII compatible, bytes below 0x80 may
    // stand for other characters.
    if (isAscii(bytes) && asciiCompatible_) return std::string(bytes);
    if (utf8_) return repairUtf8(bytes);
    return page_->toUtf8(bytes);
}

}  // namespace formats::text
