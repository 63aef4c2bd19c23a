// Turns a table's text into UTF-8 through formats::CodePage, and knows whether the code page is
// multi-byte (CP932, CP936, CP949, CP950): there a byte below 0x80 may be the second half of a
// character, so text that looks like ASCII still has to go through the converter.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "formats/common/codepage.h"

namespace formats::dbase {

class TextDecoder {
public:
    explicit TextDecoder(std::shared_ptr<const CodePage> page);

    std::string toUtf8(std::string_view bytes) const { return page_->toUtf8(bytes); }
    const CodePage& page() const { return *page_; }
    bool multiByte() const { return multiByte_; }

private:
    std::shared_ptr<const CodePage> page_;
    bool multiByte_ = false;
};

}  // namespace formats::dbase
