// Replacing a byte range of a file with bytes of another length: the rest of the file moves up
// or down in blocks, through BinaryFile, so the journal sees every change and memory stays small.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/common/file_io.h"

namespace formats::text {

// Replaces [offset, offset + oldLength) of `file` (currently `fileSize` bytes long) with
// `bytes`. A tail of up to one block is read whole before the first write; longer tails move
// block by block, always without overwriting a byte that has not moved yet.
void spliceFile(BinaryFile& file, std::uint64_t fileSize, std::uint64_t offset, std::uint64_t oldLength,
                std::string_view bytes);

}  // namespace formats::text
