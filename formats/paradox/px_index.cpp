/*
 * Builds and updates the primary index, a tree whose leaf entries stand for the table's data
 * blocks. rebuild lays out all levels in memory, numbers their blocks and writes the whole file;
 * patch then changes one leaf entry and its ancestors in place. Both rely on the same widths,
 * level list and block numbers, which rebuild sets, so rebuild must run before patch.
 */
#include "formats/paradox/px_index.h"

#include <algorithm>
#include <cstring>

#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/paradox/px_values.h"

namespace formats::paradox {

// r must have room for recordSize_ bytes. A key shorter than keyWidth_ is padded with zeros and a
// longer one is cut.
void PrimaryIndex::encodeEntry(const IndexEntry& e, unsigned char* r) const {
    std::memset(r, 0, recordSize_);
    std::memcpy(r, e.key.data(), std::min(keyWidth_, e.key.size()));
    encodeInteger(e.block, r + keyWidth_, 2);
    // Counts above one data block can pass what a short holds; they are capped.
    encodeInteger(std::min<std::uint32_t>(e.records, 32767), r + keyWidth_ + 2, 2);
    encodeInteger(0, r + keyWidth_ + 4, 2);
}

// Block numbers start at 1, hence block - 1. With a 2048-byte header, 4096-byte blocks and 10-byte
// records, 409 entries fit a block; if the leaves start at block 2, leaf 410 is the second entry
// of block 3, at 2048 + 8192 + 6 + 10 = 10256.
std::uint64_t PrimaryIndex::entryOffset(std::size_t level, std::size_t index) const {
    const std::size_t block = firstBlockOfLevel_[level] + index / perBlock_;
    return headerSize_ + (block - 1) * blockSize_ + kBlockHeaderSize + (index % perBlock_) * recordSize_;
}

void PrimaryIndex::rebuild(const std::string& path, const Header& table, const std::string& rawTableName,
                           std::vector<IndexEntry> dataBlocks) {
    // Stays false until the file is written, so a rebuild that throws does not count as built.
    built_ = false;
    keyWidth_ = table.keyWidth();
    recordSize_ = keyWidth_ + 6;
    blockSize_ = table.blockSize();
    perBlock_ = (blockSize_ - kBlockHeaderSize) / recordSize_;

    levels_.assign(1, std::move(dataBlocks));
    // Each pass adds a level with one entry per block of the level below, until a level fits one
    // block. At 409 per block, 1000 leaves get 3 entries above them, covering 409, 409 and 182.
    while (levels_.back().size() > perBlock_) {
        const auto& below = levels_.back();
        std::vector<IndexEntry> above;
        for (std::size_t i = 0; i < below.size(); i += perBlock_) {
            IndexEntry e;
            e.key = below[i].key;
            for (std::size_t j = i; j < std::min(below.size(), i + perBlock_); ++j) e.records += below[j].records;
            above.push_back(e);
        }
        // The push comes last because it may move the stored levels, after which `below` would no
        // longer be valid.
        levels_.push_back(std::move(above));
    }
    // Blocks are numbered from the root down: the root is block 1, then each lower level in order.
    firstBlockOfLevel_.assign(levels_.size(), 0);
    std::size_t nextBlock = 1;
    // Continuing that example, the root takes block 1 and the leaves blocks 2 to 4, so nextBlock
    // ends at 5 and the total is 4.
    for (std::size_t l = levels_.size(); l-- > 0;) {
        firstBlockOfLevel_[l] = nextBlock;
        nextBlock += (levels_[l].size() + perBlock_ - 1) / perBlock_;
    }
    // Level 0 is left out: its entries keep the data block numbers the caller gave. Upper entries
    // point to index blocks, entry i to the i-th block of the level below.
    for (std::size_t l = 1; l < levels_.size(); ++l)
        for (std::size_t i = 0; i < levels_[l].size(); ++i)
            levels_[l][i].block = static_cast<std::uint16_t>(firstBlockOfLevel_[l - 1] + i);
    const bool empty = levels_[0].empty();
    const std::size_t totalBlocks = empty ? 0 : nextBlock - 1;
    if (totalBlocks > 0xFFFF) throw FormatError(path, "the primary index would need more than 65535 blocks");

    std::size_t entryCount = 0;
    for (const auto& level : levels_) entryCount += level.size();
    std::string bytes = buildIndexHeader(table, static_cast<std::uint16_t>(std::min<std::size_t>(entryCount, 0xFFFF)),
                                         static_cast<std::uint16_t>(totalBlocks),
                                         static_cast<std::uint8_t>(empty ? 0 : levels_.size()), rawTableName);
    headerSize_ = bytes.size();
    bytes.resize(headerSize_ + totalBlocks * blockSize_, '\0');
    for (std::size_t l = 0; l < levels_.size() && !empty; ++l) {
        const auto& level = levels_[l];
        for (std::size_t i = 0; i < level.size(); i += perBlock_) {
            const std::size_t number = firstBlockOfLevel_[l] + i / perBlock_;
            const std::size_t count = std::min(perBlock_, level.size() - i);
            auto* b = reinterpret_cast<unsigned char*>(bytes.data() + headerSize_ + (number - 1) * blockSize_);
            // The links run through the whole file across levels; block 1 has previous 0 and the
            // last block has next 0. The third number is the offset of the last record, so 182
            // entries of 10 bytes store 1810.
            putU16(b, static_cast<std::uint16_t>(number < totalBlocks ? number + 1 : 0));
            putU16(b + 2, static_cast<std::uint16_t>(number - 1));
            putU16(b + 4, static_cast<std::uint16_t>((count - 1) * recordSize_));
        }
        for (std::size_t i = 0; i < level.size(); ++i)
            encodeEntry(level[i], reinterpret_cast<unsigned char*>(bytes.data()) + entryOffset(l, i));
    }
    // The old handle is released before the same path is opened again.
    file_.reset();
    file_ = std::make_unique<BinaryFile>(path, fileExists(path) ? BinaryFile::Mode::ReadWrite : BinaryFile::Mode::Create);
    file_->writeAt(0, bytes);
    // A smaller index written over a larger one would otherwise keep old blocks at its end.
    if (file_->size() > bytes.size()) file_->truncate(bytes.size());
    built_ = true;
}

// Serves changes to an existing data block; the number of leaves stays the same, and leaf must be
// a valid index into level 0.
void PrimaryIndex::patch(const std::string& path, std::size_t leaf, const std::string& key, std::uint32_t records) {
    if (!file_ || file_->path() != path) file_ = std::make_unique<BinaryFile>(path, BinaryFile::Mode::ReadWrite);
    std::string entry(recordSize_, '\0');
    levels_[0][leaf].key = key;
    levels_[0][leaf].records = records;
    std::size_t index = leaf;
    // Goes from the leaf up, since each parent is computed from children already updated. One
    // entry per level is written: leaf 500 at 409 per block leads to entry 1 above, which sums the
    // leaves from 409 on.
    for (std::size_t l = 0; l < levels_.size(); ++l) {
        if (l > 0) {
            // The parent's key is its first child's key, its count the sum of its children's.
            IndexEntry& parent = levels_[l][index];
            const auto& below = levels_[l - 1];
            const std::size_t first = index * perBlock_;
            parent.key = below[first].key;
            parent.records = 0;
            for (std::size_t j = first; j < std::min(below.size(), first + perBlock_); ++j) parent.records += below[j].records;
        }
        encodeEntry(levels_[l][index], reinterpret_cast<unsigned char*>(entry.data()));
        file_->writeAt(entryOffset(l, index), entry);
        index /= perBlock_;
    }
}

}  // namespace formats::paradox
