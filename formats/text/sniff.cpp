/*
 * Guesses a text table's separator, quote and character set from its first bytes. sniffDialect
 * cuts the sample into records once per candidate quote, has score split them at each of four
 * separators, and keeps the best pair. sniffCodePage walks the bytes as UTF-8 until one breaks the
 * pattern. Nothing is kept between calls, and an empty sample yields comma, double quote and
 * UTF-8.
 */
#include "formats/text/sniff.h"

#include <vector>

#include "formats/text/record_codec.h"

namespace formats::text {

namespace {

// The sample's first records, split at line ends outside quotes.
std::vector<std::string_view> sampleRecords(std::string_view sample, char quote, std::size_t most) {
    std::vector<std::string_view> records;
    std::size_t start = 0;
    bool inQuotes = false;
    for (std::size_t i = 0; i < sample.size() && records.size() < most; ++i) {
        char c = sample[i];
        // A doubled quote inside a quoted value flips the state twice and so leaves it as it was.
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

struct Score {
    std::size_t consistent = 0;  // records with as many fields as the header
    std::size_t headerFields = 1;
    bool quoted = false;         // some field was wrapped in the quote
};

// Needs at least one record: the first is the header the others are measured against. It also
// matches itself, so consistent is at least 1.
Score score(const std::vector<std::string_view>& records, char separator, char quote) {
    Score s;
    std::vector<FieldText> fields;
    splitRecord(records[0], separator, quote, fields);
    s.headerFields = fields.size();
    for (auto r : records) {
        splitRecord(r, separator, quote, fields);
        if (fields.size() == s.headerFields) ++s.consistent;
        for (const auto& f : fields) s.quoted = s.quoted || f.quoted;
    }
    return s;
}

}  // namespace

Dialect sniffDialect(std::string_view sample) {
    if (sample.substr(0, 3) == "\xEF\xBB\xBF") sample.remove_prefix(3);
    Dialect best;
    Score bestScore;
    // Single quotes are tried only when no double quote appears.
    std::vector<char> quotes = {'"'};
    if (sample.find('"') == std::string_view::npos && sample.find('\'') != std::string_view::npos) quotes.push_back('\'');
    for (char quote : quotes) {
        auto records = sampleRecords(sample, quote, 50);
        if (records.empty()) continue;
        for (char separator : {',', ';', '\t', '|'}) {
            Score s = score(records, separator, quote);
            if (s.headerFields < 2 || (quote != '"' && !s.quoted)) continue;
            // More matching records win, then more header fields; on a full tie the earlier
            // separator stays. For the lines a;b;c and 1,5;2;3 the comma gives a one-field header
            // and is passed over, and the semicolon wins with 3 fields in 2 records.
            if (s.consistent > bestScore.consistent ||
                (s.consistent == bestScore.consistent && s.headerFields > bestScore.headerFields)) {
                best = Dialect{separator, quote};
                bestScore = s;
            }
        }
    }
    return best;
}

std::string sniffCodePage(std::string_view sample) {
    std::size_t i = 0;
    while (i < sample.size()) {
        auto c = static_cast<unsigned char>(sample[i]);
        std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // C0 and C1 could lead only overlong forms, so they rule out UTF-8 too.
        if (len == 0 || (len == 2 && c < 0xC2)) return "CP1252";
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= sample.size()) return "UTF-8";  // cut by the end of the sample
            // In CP1252 an e-acute is E9, which as UTF-8 announces three bytes; a plain letter
            // after it ends the guess here.
            if ((static_cast<unsigned char>(sample[i + k]) & 0xC0) != 0x80) return "CP1252";
        }
        i += len;
    }
    return "UTF-8";
}

}  // namespace formats::text
