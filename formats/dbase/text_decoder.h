// Turns a table's text into UTF-8. Single-byte code pages go through formats::CodePage's tables;
// multi-byte ones (CP932, CP936, CP949, CP950) through an iconv descriptor of our own that marks
// each undecodable byte with U+FFFD and goes on, so that a damaged value still reads.
#pragma once

#include <iconv.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "formats/common/codepage.h"

namespace formats::dbase {

class TextDecoder {
public:
    explicit TextDecoder(std::shared_ptr<const CodePage> page);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    std::string toUtf8(std::string_view bytes) const;
    const CodePage& page() const { return *page_; }
    // Shift-JIS and its kind: ASCII bytes may be the second half of a character there.
    bool multiByte() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

private:
    std::shared_ptr<const CodePage> page_;
    iconv_t descriptor_ = reinterpret_cast<iconv_t>(-1);  // set only for multi-byte code pages
    mutable std::mutex mutex_;
};

}  // namespace formats::dbase
