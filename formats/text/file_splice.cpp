#include "formats/text/file_splice.h"

#include <algorithm>
#include <string>

namespace formats::text {

namespace {
constexpr std::uint64_t kBlock = 1 << 20;
}

void spliceFile(BinaryFile& file, std::uint64_t fileSize, std::uint64_t offset, std::uint64_t oldLength,
                std::string_view bytes) {
    const std::uint64_t tailStart = offset + oldLength;
    const std::uint64_t tailLength = fileSize - tailStart;
    const std::uint64_t newTailStart = offset + bytes.size();
    if (newTailStart == tailStart || tailLength == 0) {
        // In place, or at the end (an append): nothing moves.
        if (!bytes.empty()) file.writeAt(offset, bytes);
        if (newTailStart < tailStart) file.truncate(newTailStart);
        return;
    }
    std::string block;
    if (tailLength <= kBlock) {
        // The usual case: read the whole tail first, then write once and cut.
        block.resize(static_cast<std::size_t>(tailLength));
        file.readExact(tailStart, block.data(), block.size());
        std::string all(bytes);
        all += block;
        if (!all.empty()) file.writeAt(offset, all);
    } else if (newTailStart < tailStart) {
        // Shrinking: move the tail down front to back, then write the new bytes.
        for (std::uint64_t done = 0; done < tailLength;) {
            std::uint64_t n = std::min(kBlock, tailLength - done);
            block.resize(static_cast<std::size_t>(n));
            file.readExact(tailStart + done, block.data(), block.size());
            file.writeAt(newTailStart + done, block);
            done += n;
        }
        if (!bytes.empty()) file.writeAt(offset, bytes);
    } else {
        // Growing: move the tail up back to front so that no byte is overwritten before it moved.
        for (std::uint64_t left = tailLength; left > 0;) {
            std::uint64_t n = std::min(kBlock, left);
            left -= n;
            block.resize(static_cast<std::size_t>(n));
            file.readExact(tailStart + left, block.data(), block.size());
            file.writeAt(newTailStart + left, block);
        }
        file.writeAt(offset, bytes);
    }
    std::uint64_t newSize = newTailStart + tailLength;
    if (newSize < fileSize) file.truncate(newSize);
}

}  // namespace formats::text
