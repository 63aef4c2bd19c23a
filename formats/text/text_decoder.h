// The table's bytes to UTF-8, never failing: a byte that does not decode becomes U+FFFD. The code
// page does that for its own bytes; UTF-8 itself is checked here, since the code page passes it
// through as it stands, and a text file said (or guessed) to be UTF-8 may hold other bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "formats/common/codepage.h"

namespace formats::text {

class TextDecoder {
public:
    explicit TextDecoder(std::shared_ptr<const CodePage> page);

    std::string toUtf8(std::string_view bytes) const;
    const CodePage& page() const { return *page_; }
    // Whether ASCII bytes stand for themselves, as the separators and quotes of a text table need.
    bool asciiCompatible() const { return asciiCompatible_; }

private:
    std::shared_ptr<const CodePage> page_;
    bool utf8_ = false;
    bool asciiCompatible_ = false;
};

// Valid UTF-8 as it is; each byte of an invalid sequence becomes U+FFFD.
std::string repairUtf8(std::string_view bytes);

}  // namespace formats::text
