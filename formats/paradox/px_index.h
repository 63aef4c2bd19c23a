// The primary index (.px) of a keyed table: for every data block, its first key, its number and
// its record count; above that, as many levels as it takes for the root to fit one block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/paradox/px_format.h"

namespace formats::paradox {

struct IndexEntry {
    std::string key;  // the encoded key fields of the block's first record
    std::uint16_t block = 0;
    std::uint32_t records = 0;
};

// Rewrites the whole .px at `path` (creating it when missing) for data blocks listed in table order.
void writePrimaryIndex(const std::string& path, const Header& table, const std::string& rawTableName,
                       const std::vector<IndexEntry>& dataBlocks);

}  // namespace formats::paradox
