#include "formats/dbase/text_decoder.h"

#include <cerrno>

namespace formats::dbase {

namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

// A code page is multi-byte when some byte above 0x7F does not decode on its own as a complete
// character (a lead byte).
bool isMultiByte(iconv_t cd) {
    for (int b = 0x80; b < 0x100; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char* src = &in;
        char* dst = out;
        std::size_t srcLeft = 1, dstLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) && errno == EINVAL) return true;
    }
    return false;
}

}  // namespace

TextDecoder::TextDecoder(std::shared_ptr<const CodePage> page) : page_(std::move(page)) {
    const std::string& name = page_->name();
    if (name == "UTF-8" || name == "UTF8" || name == "utf-8" || name == "utf8") return;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == kNone) return;
    if (isMultiByte(cd)) descriptor_ = cd;
    else iconv_close(cd);
}

TextDecoder::~TextDecoder() {
    if (descriptor_ != kNone) iconv_close(descriptor_);
}

std::string TextDecoder::toUtf8(std::string_view bytes) const {
    if (descriptor_ == kNone) return page_->toUtf8(bytes);
    std::lock_guard lock(mutex_);
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(bytes.size() * 2);
    char* src = const_cast<char*>(bytes.data());
    std::size_t srcLeft = bytes.size();
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        std::size_t r = iconv(descriptor_, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence: mark one byte and go on after it.
            out += "\xEF\xBF\xBD";
            ++src;
            --srcLeft;
            iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace formats::dbase
