// The .mb blob file: 4 KB blocks after a header block. A type-2 block run holds one large blob;
// a type-3 block packs up to 64 small blobs in 16-byte units; type 4 marks a free block.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/file_io.h"
#include "formats/common/read_window.h"

namespace formats::paradox {

class BlobFile {
public:
    explicit BlobFile(BinaryFile file);
    // Writes the header block of a new, empty blob file (fails when it exists).
    static void create(const std::string& path);

    const std::string& path() const { return file_.path(); }
    bool writable() const { return file_.writable(); }
    // True when the first block is a blob file header.
    bool headerLooksRight() const;

    // The `length` bytes that a record's blob pointer names. Throws BadValue saying what is wrong.
    // Reads go through a window of the file (read_window.h); this object's own writes forget it.
    std::string read(std::uint32_t pointer, std::uint32_t length) const;
    // Forgets the window: the next read sees the file as it is now (a new scan, one record read
    // again, a write).
    void forgetReads() const { window_.forget(); }

    struct Stored {
        std::uint32_t pointer = 0;
        std::uint16_t modification = 0;
    };
    // Stores a blob of at least one byte, reusing free space where it fits.
    Stored write(std::string_view data);
    // Gives back the space of a blob, but only when the pointer really names a blob of that length.
    void release(std::uint32_t pointer, std::uint32_t length);

private:
    enum : std::uint8_t { kUnknown = 0xFF, kHeaderBlock = 0, kContinuation = 1, kSingle = 2, kPacked = 3, kFree = 4 };
    void scan();
    std::uint32_t blockCount() const;
    std::uint16_t nextModification();
    bool tryPacked(std::uint32_t block, std::string_view data, Stored& stored);
    Stored writeSingle(std::string_view data);
    Stored writeNewPacked(std::string_view data);
    std::uint32_t findFreeRun(std::uint32_t count) const;
    // Where new blobs can go, kept in memory from scan() on: each block's type, the free blocks,
    // and the packed blocks by the longest run of free units each has (when it has a free slot).
    void setType(std::uint32_t block, std::uint8_t type);
    void setRoom(std::uint32_t block, std::uint32_t room);
    // The lowest packed block with room for `units` units; 0 when none has.
    std::uint32_t packedWithRoom(std::uint32_t units) const;

    BinaryFile file_;
    bool scanned_ = false;
    std::vector<std::uint8_t> blockTypes_;  // by block number, filled by scan()
    std::vector<std::uint8_t> packedRoom_;  // by block number: a packed block's longest free run (0: none)
    std::vector<std::set<std::uint32_t>> packedByRoom_;  // by that run: the packed blocks with it
    std::set<std::uint32_t> freeBlocks_;
    mutable ReadWindow window_;
};

}  // namespace formats::paradox
