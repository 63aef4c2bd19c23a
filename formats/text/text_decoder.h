// The table's bytes to UTF-8, never failing and never stopping: a byte that does not decode
// becomes U+FFFD and decoding goes on. formats::CodePage::toUtf8 cannot be used on bytes that
// fail to decode in a code page it converts through iconv (it locks its mutex twice and hangs),
// so text outside ASCII goes through a descriptor of our own here.
#pragma once

#include <iconv.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "formats/common/codepage.h"

namespace formats::text {

class TextDecoder {
public:
    explicit TextDecoder(std::shared_ptr<const CodePage> page);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    std::string toUtf8(std::string_view bytes) const;
    const CodePage& page() const { return *page_; }
    // Whether ASCII bytes stand for themselves, as the separators and quotes of a text table need.
    bool asciiCompatible() const { return asciiCompatible_; }

private:
    std::string convert(std::string_view bytes) const;
    std::shared_ptr<const CodePage> page_;
    bool utf8_ = false;
    bool asciiCompatible_ = false;
    iconv_t descriptor_ = reinterpret_cast<iconv_t>(-1);
    mutable std::mutex mutex_;
};

// Valid UTF-8 as it is; each byte of an invalid sequence becomes U+FFFD.
std::string repairUtf8(std::string_view bytes);

}  // namespace formats::text
