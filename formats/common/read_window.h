// Reads of a file through a window of it kept from the read before, which grows while the reads
// go forward: a scan that reads the values a table keeps in a side file (memos, blobs), which lie
// in about the order of the records, makes few read calls instead of a few per value.
//
// The window holds the file as it was when read, like a scan's own buffer of records. Its owner
// forgets it wherever the file must be seen as it is now: a new scan, one record read again, and
// before a write (its own writes to the file, or a transaction given back, change bytes it holds).
// A read that goes past a window that ended with the file asks the file again, so values that
// were appended since are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/common/file_io.h"

namespace formats {

class ReadWindow {
public:
    // Up to `length` bytes of `file` at `offset`; answers how many the file had.
    std::size_t read(const BinaryFile& file, std::uint64_t offset, void* out, std::size_t length);
    // Exactly `length` bytes, or the FormatError of BinaryFile::readExact().
    void readExact(const BinaryFile& file, std::uint64_t offset, void* out, std::size_t length);
    // The file's size, asked of the file again when `needed` bytes would go past what it last said.
    std::uint64_t sizeFor(const BinaryFile& file, std::uint64_t needed);
    // Drops the window and the size: the next read sees the file as it is now.
    void forget();

private:
    std::vector<char> bytes_;
    std::uint64_t start_ = 0;
    bool toEnd_ = false;           // the window's read stopped at the end of the file
    std::size_t nextBytes_ = 0;    // the next window's size (0: the first); grows with each refill
    std::uint64_t knownSize_ = 0;  // 0 until asked
};

}  // namespace formats
