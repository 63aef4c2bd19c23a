/*
 * Picks the fields whose width the data decides, measures each value in bytes, and folds the
 * measures into a running width in which kNeedsMemo, once reached, stays.
 */
#include "db/drivers/local/text_field_width.h"

#include <algorithm>

#include "db/core/config.h"

namespace db::local {

std::vector<std::size_t> TextFieldsSizedByValues(const std::string& fileName, const std::vector<TFieldDef>& fields) {
    std::vector<std::size_t> out;
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || AsciiUpper(fileName.substr(dot)) != ".DBF") return out;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].DataType == ftMemo && fields[i].UnsizedText) out.push_back(i);
    return out;
}

int CharacterWidthNeeded(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null: return 0;
        case Value::Kind::Blob: return kNeedsMemo;
        case Value::Kind::String: {
            const std::string& text = value.stringValue();
            // Empty text is kept from back(), which is undefined on it, and needs width 0.
            if (text.size() > static_cast<std::size_t>(kMaxCharacterWidth) || (!text.empty() && text.back() == ' '))
                return kNeedsMemo;
            return static_cast<int>(text.size());
        }
        default: {
            const std::string text = value.AsString();
            return text.size() > static_cast<std::size_t>(kMaxCharacterWidth) ? kNeedsMemo : static_cast<int>(text.size());
        }
    }
}

int WidenedWidth(int current, int needed) {
    // Comes first because kNeedsMemo is -1, which the next test would take for a need that already
    // fits.
    if (current == kNeedsMemo || needed == kNeedsMemo) return kNeedsMemo;
    if (needed <= current) return current;
    // From 100, a need of 120 gives 200; from 200, 210 gives 254; from 0, 10 stays 10.
    if (current > 0) needed = std::max(needed, std::min(2 * current, kMaxCharacterWidth));
    return needed > kMaxCharacterWidth ? kNeedsMemo : needed;
}

}  // namespace db::local
