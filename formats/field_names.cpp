/*
 * Makes a list of field names legal in two passes. The first fits each name to the format that
 * formatOf() finds for the path, and the second walks the results in order and adds a suffix where
 * an earlier field already holds the name. Both passes share one byte limit, 0 meaning none, so
 * the suffix counts toward the length.
 */
#include "formats/field_names.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "formats/table_files.h"

namespace formats {

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string cut(const std::string& s, std::size_t bytes) {
    if (s.size() <= bytes) return s;
    std::size_t n = bytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

std::string dbaseName(const std::string& name) {
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Works on bytes, so a letter that takes two bytes in UTF-8 becomes two underscores.
        out += u < 0x80 && (std::isalnum(u) || c == '_') ? static_cast<char>(std::toupper(u)) : '_';
    }
    // The F goes in front before the cut: 1234567890 becomes F123456789, and an empty name becomes
    // F.
    if (out.empty() || !std::isalpha(static_cast<unsigned char>(out[0]))) out = "F" + out;
    return out.substr(0, 10);
}

}  // namespace

std::vector<std::string> LegalFieldNames(const std::string& path, const std::vector<std::string>& names) {
    const TableFormat format = formatOf(path);
    std::size_t maxBytes = 0;  // no limit
    std::vector<std::string> out;
    for (const auto& name : names) {
        std::string legal = name;
        switch (format) {
            case TableFormat::DBase:
                legal = dbaseName(name);
                maxBytes = 10;
                break;
            case TableFormat::Paradox:
                maxBytes = 25;
                legal = cut(name.empty() ? std::string("FIELD") : name, maxBytes);
                break;
            case TableFormat::Text:
                std::replace_if(legal.begin(), legal.end(), [](char c) { return c == ',' || c == '\r' || c == '\n'; }, '_');
                if (legal.empty()) legal = "FIELD";
                break;
            case TableFormat::Unknown: break;
        }
        out.push_back(legal);
    }
    // Equal names, letter case ignored, are told apart by a suffix.
    std::set<std::string> taken;
    for (auto& name : out) {
        std::string candidate = name;
        for (int n = 2; taken.count(upper(candidate)); ++n) {
            const std::string suffix = "_" + std::to_string(n);
            // Starts from the legal name, not from the last candidate, so suffixes do not pile up:
            // a second CUSTOMERNA becomes CUSTOMER_2, a third CUSTOMER_3.
            candidate = (maxBytes ? cut(name, maxBytes - suffix.size()) : name) + suffix;
        }
        name = candidate;
        taken.insert(upper(name));
    }
    return out;
}

}  // namespace formats
