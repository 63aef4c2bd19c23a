// The memo file beside a table (.dbt or .fpt): values too long for the record, addressed by
// block number. Reads tolerate damage (they say what went wrong); writes only ever append new
// blocks, so a failed or interrupted write never touches a memo that a record still points to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/file_io.h"
#include "formats/dbase/header.h"

namespace formats::dbase {

// What a FoxPro memo block says its data is.
enum class MemoBlockType : std::uint32_t { Picture = 0, Text = 1, Object = 2 };

class MemoFile {
public:
    MemoFile(const std::string& path, MemoLayout layout, bool writable);

    const std::string& path() const { return file_.path(); }
    MemoLayout layout() const { return layout_; }
    std::uint32_t blockSize() const { return blockSize_; }

    // The bytes of the memo at `block`; nothing when it cannot be read, with the reason in
    // `problem`. A memo cut short by the end of the file answers what is there and says so.
    // Reads go through a window of the file kept from the read before, which grows while reads
    // go forward: a scan reads its memos in about block order, so it makes few read calls. The
    // window holds the file as it was when read, like a scan's own buffer of records.
    std::optional<std::string> read(std::uint64_t block, std::string& problem) const;
    // Forgets the window and the file's size: the next read sees the file as it is now (a new
    // scan, one record read again, after a write through another handle).
    void forgetReads() const;

    // Throws FormatError when `data` cannot be stored in this layout (before writing anything).
    void validate(std::string_view data) const;
    // Appends `data` as a new memo and answers its block number.
    std::uint32_t append(std::string_view data, MemoBlockType type);

    BinaryFile& file() { return file_; }

    // Writes the header of an empty memo file of `layout` at `path` (which must not exist).
    static void create(const std::string& path, MemoLayout layout, const std::string& tableName);

private:
    void readHeader();
    // The `length` bytes after a block's 8-byte head at `start`, cut to what the file holds (and
    // said in `problem`).
    std::string readAfterHead(std::uint64_t block, std::uint64_t start, std::uint64_t length, std::string& problem) const;
    // Up to `length` bytes at `offset` through the window; answers how many the file had.
    std::size_t readThrough(std::uint64_t offset, char* out, std::size_t length) const;
    // The file's size, asked of the file again when `needed` bytes would go past what it last said.
    std::uint64_t sizeFor(std::uint64_t needed) const;

    BinaryFile file_;
    MemoLayout layout_;
    std::uint32_t blockSize_ = 512;
    mutable std::vector<char> window_;
    mutable std::uint64_t windowStart_ = 0;
    mutable bool windowToEnd_ = false;         // the window's read stopped at the end of the file
    mutable std::size_t nextWindowBytes_ = 0;  // the next window's size; grows with each refill
    mutable std::uint64_t knownSize_ = 0;      // 0 until asked
};

}  // namespace formats::dbase
