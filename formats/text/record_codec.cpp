/*
 * Cuts the bytes of a record into field texts and appends field texts to a record being built,
 * working on raw bytes without regard to types or null. splitRecord and appendField mirror each
 * other: the quotes and doubling that one adds, the other removes. fixedSlice serves records whose
 * columns have set places.
 */
#include "formats/text/record_codec.h"

namespace formats::text {

bool splitRecord(std::string_view record, char separator, char quote, std::vector<FieldText>& fields) {
    // The vector's strings are reused from record to record: no allocation once they are wide enough.
    std::size_t count = 0;
    bool closed = true;
    std::size_t i = 0;
    for (;;) {
        if (count == fields.size()) fields.emplace_back();
        FieldText& field = fields[count++];
        field.text.clear();
        field.quoted = false;
        field.start = i;
        if (quote && i < record.size() && record[i] == quote) {
            field.quoted = true;
            ++i;
            closed = false;
            while (i < record.size()) {
                std::size_t q = record.find(quote, i);
                if (q == std::string_view::npos) q = record.size();
                field.text.append(record.substr(i, q - i));
                i = q;
                if (i == record.size()) break;
                if (i + 1 < record.size() && record[i + 1] == quote) {
                    field.text += quote;
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
        }
        // Runs after a closing quote too, so what stands before the separator is appended:
        // "a""b"x,c gives a"bx and then c, which starts at 8. A separator at the very end yields
        // one more, empty field.
        std::size_t end = record.find(separator, i);
        if (end == std::string_view::npos) end = record.size();
        field.text.append(record.substr(i, end - i));
        if (!closed || end == record.size()) {
            fields.resize(count);
            return closed;
        }
        i = end + 1;
    }
}

bool appendField(std::string& record, std::string_view text, char separator, char quote, bool forceQuote) {
    // A quote counts only as the first character, since splitRecord opens quotes nowhere else: a"b
    // is written bare, while "ab becomes """ab".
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
    // substr throws when the start lies past the end, so short records are caught here.
    if (start >= record.size()) return {};
    return record.substr(start, static_cast<std::size_t>(width));
}

}  // namespace formats::text
