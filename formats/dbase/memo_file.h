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
#include "formats/common/read_window.h"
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
    // Reads go through a window of the file (read_window.h).
    std::optional<std::string> read(std::uint64_t block, std::string& problem) const;
    // Forgets the window: the next read sees the file as it is now (a new scan, one record read
    // again, a write).
    void forgetReads() const { window_.forget(); }

    // Throws FormatError when `data` cannot be stored in this layout (before writing anything).
    void validate(std::string_view data) const;
    struct NewMemo {
        std::string_view data;
        MemoBlockType type = MemoBlockType::Text;
    };
    // Appends the memos one after another, their blocks written together (in pieces of a few
    // MiB) and the header's next-block pointer once; answers their block numbers, in order.
    // Checks every memo before writing anything.
    std::vector<std::uint32_t> appendAll(const std::vector<NewMemo>& memos);

    BinaryFile& file() { return file_; }

    // Writes the header of an empty memo file of `layout` at `path` (which must not exist).
    static void create(const std::string& path, MemoLayout layout, const std::string& tableName);

private:
    void readHeader();
    // The `length` bytes after a block's 8-byte head at `start`, cut to what the file holds (and
    // said in `problem`).
    std::string readAfterHead(std::uint64_t block, std::uint64_t start, std::uint64_t length, std::string& problem) const;

    BinaryFile file_;
    MemoLayout layout_;
    std::uint32_t blockSize_ = 512;
    mutable ReadWindow window_;
};

}  // namespace formats::dbase
