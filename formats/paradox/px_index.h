// The primary index (.px) of a keyed table: for every data block, its first key, its number and
// its record count; above that, as many levels as it takes for the root to fit one block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "formats/common/file_io.h"
#include "formats/paradox/px_format.h"

namespace formats::paradox {

struct IndexEntry {
    std::string key;  // the encoded key fields of the block's first record
    std::uint16_t block = 0;
    std::uint32_t records = 0;
};

class PrimaryIndex {
public:
    // Lays out the levels for the data blocks (in table order) and writes the whole file at `path`,
    // creating it when missing.
    void rebuild(const std::string& path, const Header& table, const std::string& rawTableName,
                 std::vector<IndexEntry> dataBlocks);
    // The data block at position `leaf` has a new first key or record count while the levels keep
    // their shape: only the entries on its path to the root are rewritten.
    void patch(const std::string& path, std::size_t leaf, const std::string& key, std::uint32_t records);
    bool built() const { return built_; }
    std::size_t leafCount() const { return levels_.empty() ? 0 : levels_[0].size(); }

private:
    void encodeEntry(const IndexEntry& entry, unsigned char* out) const;
    std::uint64_t entryOffset(std::size_t level, std::size_t index) const;

    bool built_ = false;
    std::unique_ptr<BinaryFile> file_;  // the .px, kept open between patches
    std::vector<std::vector<IndexEntry>> levels_;  // [0] lists the data blocks
    std::vector<std::size_t> firstBlockOfLevel_;
    std::size_t keyWidth_ = 0, recordSize_ = 0, blockSize_ = 0, perBlock_ = 1, headerSize_ = 0;
};

}  // namespace formats::paradox
