#include "formats/dbase/text_decoder.h"

#include <iconv.h>

#include <cerrno>

namespace formats::dbase {

namespace {

// A code page is multi-byte when some byte above 0x7F does not decode on its own as a complete
// character (a lead byte).
bool isMultiByte(const std::string& name) {
    // In UTF-8 every byte below 0x80 is the ASCII character itself.
    if (name == "UTF-8" || name == "UTF8" || name == "utf-8" || name == "utf8") return false;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return true;  // unknown here: take the careful path
    bool multi = false;
    for (int b = 0x80; b < 0x100 && !multi; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char* src = &in;
        char* dst = out;
        std::size_t srcLeft = 1, dstLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        multi = iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) && errno == EINVAL;
    }
    iconv_close(cd);
    return multi;
}

}  // namespace

TextDecoder::TextDecoder(std::shared_ptr<const CodePage> page) : page_(std::move(page)), multiByte_(isMultiByte(page_->name())) {}

}  // namespace formats::dbase
