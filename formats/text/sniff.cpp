#include "formats/text/sniff.h"

#include <vector>

#include "formats/text/record_codec.h"

namespace formats::text {

namespace {

// The sample's first records, split at line ends outside double quotes.
std::vector<std::string_view> sampleRecords(std::string_view sample, char quote, std::size_t most) {
    std::vector<std::string_view> records;
    std::size_t start = 0;
    bool inQuotes = false;
    for (std::size_t i = 0; i < sample.size() && records.size() < most; ++i) {
        char c = sample[i];
        if (c == quote) inQuotes = !inQuotes;
        else if (c == '\n' && !inQuotes) {
            std::string_view r = sample.substr(start, i - start);
            if (!r.empty() && r.back() == '\r') r.remove_suffix(1);
            if (!r.empty()) records.push_back(r);
            start = i + 1;
        }
    }
    // The last line counts only when the sample holds the whole of it.
    if (records.size() < most && start < sample.size() && !inQuotes) records.push_back(sample.substr(start));
    return records;
}

}  // namespace

Dialect sniffDialect(std::string_view sample) {
    if (sample.substr(0, 3) == "\xEF\xBB\xBF") sample.remove_prefix(3);
    Dialect best;
    auto records = sampleRecords(sample, '"', 50);
    if (records.empty()) return best;
    std::size_t bestConsistent = 0, bestFields = 1;
    std::vector<FieldText> fields;
    for (char separator : {',', ';', '\t', '|'}) {
        splitRecord(records[0], separator, '"', fields);
        std::size_t headerFields = fields.size();
        if (headerFields < 2) continue;
        std::size_t consistent = 0;
        for (auto r : records) {
            splitRecord(r, separator, '"', fields);
            if (fields.size() == headerFields) ++consistent;
        }
        if (consistent > bestConsistent || (consistent == bestConsistent && headerFields > bestFields)) {
            best.separator = separator;
            bestConsistent = consistent;
            bestFields = headerFields;
        }
    }
    // Single quotes only when no double quote appears and some field is wrapped in them.
    if (sample.find('"') == std::string_view::npos) {
        for (auto r : records) {
            splitRecord(r, best.separator, 0, fields);
            for (const auto& f : fields)
                if (f.text.size() >= 2 && f.text.front() == '\'' && f.text.back() == '\'') best.quote = '\'';
        }
    }
    return best;
}

std::string sniffCodePage(std::string_view sample) {
    std::size_t i = 0;
    while (i < sample.size()) {
        auto c = static_cast<unsigned char>(sample[i]);
        std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || (len == 2 && c < 0xC2)) return "CP1252";
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= sample.size()) return "UTF-8";  // cut by the end of the sample
            if ((static_cast<unsigned char>(sample[i + k]) & 0xC0) != 0x80) return "CP1252";
        }
        i += len;
    }
    return "UTF-8";
}

}  // namespace formats::text
