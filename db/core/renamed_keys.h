// The keys of rows that a live result edited: a row keeps being named by the key it was read
// with, and this tells the key it has now, until the rows are read again.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "db/core/driver.h"

namespace db {

class RenamedKeys {
public:
    // The key the row read with `key` has now.
    const RowKey& Current(const RowKey& key) const {
        for (const auto& [from, to] : renamed_)
            if (from == key) return to;
        return key;
    }
    // The row read with `readWith` now has the key `now`, which names no other row any more.
    void Follow(const RowKey& readWith, const RowKey& now) {
        std::erase_if(renamed_, [&](const auto& entry) { return entry.first == now; });
        auto it = std::find_if(renamed_.begin(), renamed_.end(), [&](const auto& entry) { return entry.first == readWith; });
        if (it != renamed_.end())
            it->second = now;
        else
            renamed_.emplace_back(readWith, now);
    }
    // The rows are read again: every row is named by its own key.
    void Clear() { renamed_.clear(); }

private:
    std::vector<std::pair<RowKey, RowKey>> renamed_;  // key read with -> key now
};

}  // namespace db
