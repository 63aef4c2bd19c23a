// The warnings a table collects while reading, capped so that a badly damaged table of millions
// of records cannot fill memory with messages.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace formats::dbase {

inline constexpr std::size_t kMaxWarnings = 200;

// Adds `message` unless it is already listed (a table read twice reports its damage once).
inline void addWarning(std::vector<std::string>& warnings, std::string message) {
    for (const auto& w : warnings)
        if (w == message) return;
    if (warnings.size() < kMaxWarnings) warnings.push_back(std::move(message));
    else if (warnings.size() == kMaxWarnings) warnings.push_back("further warnings are not listed");
}

}  // namespace formats::dbase
