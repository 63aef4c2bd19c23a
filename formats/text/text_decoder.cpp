#include "formats/text/text_decoder.h"

#include <cerrno>

#include "formats/common/format_error.h"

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
    if (len == 0 || len > s.size()) return 0;
    for (std::size_t i = 1; i < len; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (len == 3 && ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0))) return 0;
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
    if (!utf8_) {
        descriptor_ = iconv_open("UTF-8", name.c_str());
        if (descriptor_ == reinterpret_cast<iconv_t>(-1))
            throw FormatError("", "the code page " + name + " is not supported on this system");
    }
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    asciiCompatible_ = utf8_ || convert(ascii) == ascii;
}

TextDecoder::~TextDecoder() {
    if (descriptor_ != reinterpret_cast<iconv_t>(-1)) iconv_close(descriptor_);
}

std::string TextDecoder::toUtf8(std::string_view bytes) const {
    if (utf8_) return isAscii(bytes) ? std::string(bytes) : repairUtf8(bytes);
    if (isAscii(bytes) && asciiCompatible_) return std::string(bytes);
    return convert(bytes);
}

std::string TextDecoder::convert(std::string_view bytes) const {
    std::lock_guard lock(mutex_);
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char* src = const_cast<char*>(bytes.data());
    std::size_t srcLeft = bytes.size();
    char buffer[4096];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        std::size_t r = iconv(descriptor_, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte that starts no character here: mark it and go on after it.
            out += kReplacement;
            ++src;
            --srcLeft;
            iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace formats::text
