#include "formats/paradox/px_index.h"

#include <algorithm>
#include <cstring>

#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/paradox/px_values.h"

namespace formats::paradox {

void writePrimaryIndex(const std::string& path, const Header& table, const std::string& rawTableName,
                       const std::vector<IndexEntry>& dataBlocks) {
    const std::size_t keyWidth = table.keyWidth();
    const std::size_t recordSize = keyWidth + 6;
    const std::size_t blockSize = table.blockSize();
    const std::size_t perBlock = (blockSize - kBlockHeaderSize) / recordSize;

    // levels[0] lists the data blocks; each level above lists the index blocks of the one below.
    std::vector<std::vector<IndexEntry>> levels{dataBlocks};
    while (levels.back().size() > perBlock) {
        const auto& below = levels.back();
        std::vector<IndexEntry> above;
        for (std::size_t i = 0; i < below.size(); i += perBlock) {
            IndexEntry e;
            e.key = below[i].key;
            for (std::size_t j = i; j < std::min(below.size(), i + perBlock); ++j) e.records += below[j].records;
            above.push_back(e);
        }
        levels.push_back(std::move(above));
    }
    // Blocks are numbered from the root down: the root is block 1, then each lower level in order.
    std::vector<std::size_t> firstBlockOfLevel(levels.size());
    std::size_t nextBlock = 1;
    for (std::size_t l = levels.size(); l-- > 0;) {
        firstBlockOfLevel[l] = nextBlock;
        nextBlock += (levels[l].size() + perBlock - 1) / perBlock;
    }
    for (std::size_t l = 1; l < levels.size(); ++l)
        for (std::size_t i = 0; i < levels[l].size(); ++i)
            levels[l][i].block = static_cast<std::uint16_t>(firstBlockOfLevel[l - 1] + i);
    const std::size_t totalBlocks = dataBlocks.empty() ? 0 : nextBlock - 1;
    if (totalBlocks > 0xFFFF) throw FormatError(path, "the primary index would need more than 65535 blocks");

    std::size_t entryCount = 0;
    for (const auto& level : levels) entryCount += level.size();
    const std::uint8_t levelCount = dataBlocks.empty() ? 0 : static_cast<std::uint8_t>(levels.size());
    std::string bytes = buildIndexHeader(table, static_cast<std::uint16_t>(std::min<std::size_t>(entryCount, 0xFFFF)),
                                         static_cast<std::uint16_t>(totalBlocks), levelCount, rawTableName);
    const std::size_t headerSize = bytes.size();
    bytes.resize(headerSize + totalBlocks * blockSize, '\0');
    if (!dataBlocks.empty()) {
        for (std::size_t l = levels.size(); l-- > 0;) {
            const auto& level = levels[l];
            for (std::size_t i = 0; i < level.size(); i += perBlock) {
                const std::size_t number = firstBlockOfLevel[l] + i / perBlock;
                const std::size_t count = std::min(perBlock, level.size() - i);
                auto* b = reinterpret_cast<unsigned char*>(bytes.data() + headerSize + (number - 1) * blockSize);
                putU16(b, static_cast<std::uint16_t>(number < totalBlocks ? number + 1 : 0));
                putU16(b + 2, static_cast<std::uint16_t>(number - 1));
                putU16(b + 4, static_cast<std::uint16_t>((count - 1) * recordSize));
                for (std::size_t j = 0; j < count; ++j) {
                    const IndexEntry& e = level[i + j];
                    unsigned char* r = b + kBlockHeaderSize + j * recordSize;
                    std::memcpy(r, e.key.data(), std::min(keyWidth, e.key.size()));
                    encodeInteger(e.block, r + keyWidth, 2);
                    // Counts above one data block can pass what a short holds; they are capped.
                    encodeInteger(std::min<std::uint32_t>(e.records, 32767), r + keyWidth + 2, 2);
                    encodeInteger(0, r + keyWidth + 4, 2);
                }
            }
        }
    }
    BinaryFile file(path, fileExists(path) ? BinaryFile::Mode::ReadWrite : BinaryFile::Mode::Create);
    file.writeAt(0, bytes);
    if (file.size() > bytes.size()) file.truncate(bytes.size());
}

}  // namespace formats::paradox
