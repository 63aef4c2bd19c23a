#include "formats/text/record_codec.h"

namespace formats::text {

bool splitRecord(std::string_view record, char separator, char quote, std::vector<FieldText>& fields) {
    fields.clear();
    bool closed = true;
    std::size_t i = 0;
    for (;;) {
        FieldText field;
        field.start = i;
        if (quote && i < record.size() && record[i] == quote) {
            field.quoted = true;
            ++i;
            closed = false;
            while (i < record.size()) {
                if (record[i] == quote) {
                    if (i + 1 < record.size() && record[i + 1] == quote) {
                        field.text += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                field.text += record[i++];
            }
        }
        std::size_t end = record.find(separator, i);
        if (end == std::string_view::npos) end = record.size();
        field.text.append(record.substr(i, end - i));
        fields.push_back(std::move(field));
        if (!closed) return false;
        if (end == record.size()) return true;
        i = end + 1;
    }
}

bool appendField(std::string& record, std::string_view text, char separator, char quote, bool forceQuote) {
    bool needs = forceQuote || text.find(separator) != std::string_view::npos ||
                 text.find_first_of("\r\n") != std::string_view::npos ||
                 (quote && !text.empty() && text.front() == quote);
    if (!needs) {
        record.append(text);
        return true;
    }
    if (!quote) return false;
    record += quote;
    for (char c : text) {
        if (c == quote) record += quote;
        record += c;
    }
    record += quote;
    return true;
}

std::string_view fixedSlice(std::string_view record, int offset, int width) {
    auto start = static_cast<std::size_t>(offset);
    if (start >= record.size()) return {};
    return record.substr(start, static_cast<std::size_t>(width));
}

}  // namespace formats::text
