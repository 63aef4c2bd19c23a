/*
 * Finds, reads and appends the variable-length values that table records point to by block number.
 * The constructor takes the block size from the header, and reading and appending both turn block
 * numbers into file offsets with it. A read picks its way of finding the memo's end by layout: a
 * stored length, or a marker byte in the text. An append validates its memos, then assigns block
 * numbers, then writes the blocks and last the header pointer, so a refused memo or a full file
 * stops it before the first write.
 */
#include "formats/dbase/memo_file.h"

#include <algorithm>
#include <array>

#include "formats/common/format_error.h"

namespace formats::dbase {

namespace {

// FoxPro memo files keep their numbers big-endian. The casts come before the shifts because a byte
// would otherwise promote to a signed int, and shifting that by 24 could reach its sign bit.
std::uint32_t beU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint32_t leU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}
// The lowest byte goes first: 513 (0x0201) becomes 01 02 00 00.
std::string leBytes(std::uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
    return out;
}
std::string beBytes(std::uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * (3 - i)) & 0xFF);
    return out;
}

constexpr std::uint32_t kFoxProDefaultBlock = 64;
constexpr std::uint32_t kDBaseBlock = 512;
constexpr std::size_t kMemoWriteBytes = 4 << 20;  // appended memos are written in pieces of about this size

}  // namespace

MemoFile::MemoFile(const std::string& path, MemoLayout layout, bool writable)
    : file_(path, writable ? BinaryFile::Mode::ReadWrite : BinaryFile::Mode::Read), layout_(layout) {
    // Must run before any read or append, since both multiply or divide by blockSize_.
    readHeader();
}

void MemoFile::readHeader() {
    unsigned char h[512] = {};
    // A file shorter than 512 bytes leaves the rest of h zero. Eight bytes are the least that
    // reaches the FoxPro block size in bytes 6 and 7.
    std::size_t got = file_.readAt(0, h, sizeof h);
    if (got < 8) throw FormatError(file_.path(), "the memo file is too short (" + std::to_string(got) + " bytes) to have a header");
    switch (layout_) {
        case MemoLayout::FoxPro: {
            std::uint32_t size = static_cast<std::uint32_t>(h[6]) << 8 | h[7];
            blockSize_ = size == 0 ? 1 : size;  // some writers store 0 for byte-addressed memos
            break;
        }
        case MemoLayout::DBase4: {
            // Bytes 20 and 21 hold the block size, low byte first. A header that ends before them,
            // or a stored 0, falls back to 512, so the divisor in appendAll is never 0.
            std::uint32_t size = got >= 22 ? (static_cast<std::uint32_t>(h[21]) << 8 | h[20]) : 0;
            blockSize_ = size == 0 ? kDBaseBlock : size;
            break;
        }
        default:
            blockSize_ = kDBaseBlock;
            break;
    }
}

std::string MemoFile::readAfterHead(std::uint64_t block, std::uint64_t start, std::uint64_t length, std::string& problem) const {
    const std::uint64_t fileSize = window_.sizeFor(file_, start + 8 + length);
    // The length comes from the file and may be damaged, so the buffer is sized by what the file
    // can hold. With 1000 bytes in the file, a start of 512 and a claimed length of 600, 480 bytes
    // are available; those are returned and problem is set.
    const std::uint64_t available = fileSize > start + 8 ? fileSize - start - 8 : 0;
    std::string data(static_cast<std::size_t>(std::min(length, available)), '\0');
    data.resize(window_.read(file_, start + 8, data.data(), data.size()));
    if (data.size() < length)
        problem = "the memo at block " + std::to_string(block) + " claims " + std::to_string(length) +
                  " bytes but the memo file holds " + std::to_string(data.size()) + "; the rest is missing";
    return data;
}

std::optional<std::string> MemoFile::read(std::uint64_t block, std::string& problem) const {
    const std::uint64_t start = block * blockSize_;
    const std::uint64_t fileSize = window_.sizeFor(file_, start + 8);
    // Block 0 is the header, so it can never be a memo.
    if (block == 0 || start >= fileSize) {
        problem = "the memo pointer " + std::to_string(block) + " is past the end of the memo file";
        return std::nullopt;
    }
    if (layout_ == MemoLayout::FoxPro) {
        unsigned char head[8];
        if (window_.read(file_, start, head, 8) != 8) {
            problem = "the memo block " + std::to_string(block) + " is cut off by the end of the memo file";
            return std::nullopt;
        }
        // Bytes 4 to 7 of the head are the length of the data alone; the type in bytes 0 to 3 is
        // not looked at.
        return readAfterHead(block, start, beU32(head + 4), problem);
    }
    if (layout_ == MemoLayout::DBase4) {
        unsigned char head[8];
        if (window_.read(file_, start, head, 8) == 8 && head[0] == 0xFF && head[1] == 0xFF && head[2] == 0x08 &&
            head[3] == 0x00) {
            std::uint64_t length = leU32(head + 4);
            // A dBASE IV length counts its own 8-byte head: 13 means 5 bytes of data. Anything
            // below 8 would wrap around in the subtraction below.
            if (length < 8) {
                problem = "the memo at block " + std::to_string(block) + " has an impossible length " + std::to_string(length);
                return std::nullopt;
            }
            return readAfterHead(block, start, length - 8, problem);
        }
        // A block without the dBASE IV marker: some writers leave dBASE III memos in .dbt files of
        // this level, so read it that way.
    }
    // dBASE III: the text runs to 0x1A (written as 0x1A 0x1A).
    std::string data;
    std::array<char, 4096> chunk;
    for (std::uint64_t pos = start;;) {
        const std::size_t got = window_.read(file_, pos, chunk.data(), chunk.size());
        if (got == 0) break;
        // The search stops at got, because after a short read the rest of chunk holds bytes of the
        // round before or none at all.
        auto end = std::find(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got), '\x1A');
        data.append(chunk.data(), static_cast<std::size_t>(end - chunk.begin()));
        if (end != chunk.begin() + static_cast<std::ptrdiff_t>(got)) return data;
        pos += got;
    }
    // The text gathered so far is still returned, so a caller must look at problem even when it
    // gets a value.
    problem = "the memo at block " + std::to_string(block) + " has no end marker before the end of the memo file";
    return data;
}

void MemoFile::validate(std::string_view data) const {
    if (layout_ == MemoLayout::DBase3 && data.find('\x1A') != std::string_view::npos)
        throw FormatError(file_.path(), "a dBASE III memo cannot hold the byte 0x1A, which ends its text");
    // The limit leaves room for the 8 that the dBASE IV head adds to the length in 32 bits.
    if (data.size() > 0xFFFFFFF0u) throw FormatError(file_.path(), "a memo of " + std::to_string(data.size()) + " bytes is too long");
}

// The memos hold views, so the bytes behind them must live until this returns.
std::vector<std::uint32_t> MemoFile::appendAll(const std::vector<NewMemo>& memos) {
    for (const NewMemo& m : memos) validate(m.data);
    // The window may hold bytes from before this append.
    window_.forget();
    // New memos go at the end of the file, whatever the header's next-free pointer says: a pointer
    // below the end would overwrite memos, one past it (damage) would leave a hole.
    const std::uint64_t sizeInBlocks = (file_.size() + blockSize_ - 1) / blockSize_;
    const std::uint64_t headerBlocks = (512 + blockSize_ - 1) / blockSize_;
    // Both counts round up, so a new memo starts on a block boundary past the header. A 1000-byte
    // file with 512-byte blocks continues at block 2, offset 1024; with 64-byte blocks the header
    // alone takes 8.
    const std::uint64_t first = std::max(sizeInBlocks, headerBlocks);

    std::vector<std::uint32_t> blocks;
    std::uint64_t next = first;
    for (const NewMemo& m : memos) {
        // Each memo's head (FoxPro, dBASE IV) or end marker (dBASE III), as written below.
        const bool head = layout_ == MemoLayout::FoxPro || layout_ == MemoLayout::DBase4;
        // Must count the same bytes as the loop below writes, or the returned numbers would miss
        // their memos. In 64-byte blocks a FoxPro memo of 60 bytes needs 68 and so takes two.
        const std::uint64_t bytes = m.data.size() + (head ? 8 : 2);
        blocks.push_back(static_cast<std::uint32_t>(next));
        next += std::max<std::uint64_t>(1, (bytes + blockSize_ - 1) / blockSize_);
        if (next > 0xFFFFFFFFull) throw FormatError(file_.path(), "the memo file is full");
    }
    // The memos' blocks in writes of a few MiB, then the header's pointer past them.
    std::string payload;
    std::uint64_t payloadStart = first;
    for (const NewMemo& m : memos) {
        switch (layout_) {
            case MemoLayout::FoxPro:
                payload += beBytes(static_cast<std::uint32_t>(m.type)) + beBytes(static_cast<std::uint32_t>(m.data.size()));
                payload.append(m.data);
                break;
            case MemoLayout::DBase4:
                // The explicit length 4 keeps the zero byte, at which a plain literal would end.
                payload += std::string("\xFF\xFF\x08\x00", 4) + leBytes(static_cast<std::uint32_t>(m.data.size() + 8));
                payload.append(m.data);
                break;
            default:
                payload.append(m.data);
                payload += "\x1A\x1A";
                break;
        }
        // The buffer itself starts on a block boundary, so rounding up its whole size also rounds
        // up this memo.
        payload.resize((payload.size() + blockSize_ - 1) / blockSize_ * blockSize_, '\0');  // the next starts a block
        if (payload.size() >= kMemoWriteBytes) {
            file_.writeAt(payloadStart * blockSize_, payload);
            payloadStart += payload.size() / blockSize_;
            payload.clear();
        }
    }
    if (!payload.empty()) file_.writeAt(payloadStart * blockSize_, payload);
    const auto newNext = static_cast<std::uint32_t>(next);
    // Written last, so a failed block write leaves the old pointer in place.
    file_.writeAt(0, layout_ == MemoLayout::FoxPro ? beBytes(newNext) : leBytes(newNext));
    return blocks;
}

void MemoFile::create(const std::string& path, MemoLayout layout, const std::string& tableName) {
    BinaryFile file(path, BinaryFile::Mode::Create);
    std::string header(512, '\0');
    if (layout == MemoLayout::FoxPro) {
        // The header fills 512 / 64 = 8 blocks, so block 8 is the first free one.
        std::uint32_t blocks = 512 / kFoxProDefaultBlock;
        header.replace(0, 4, beBytes(blocks));
        header[6] = static_cast<char>(kFoxProDefaultBlock >> 8);
        header[7] = static_cast<char>(kFoxProDefaultBlock & 0xFF);
    } else {
        header.replace(0, 4, leBytes(1));
        if (layout == MemoLayout::DBase4) {
            // At most 8 bytes of the name are stored; a shorter one leaves zeros behind it.
            header.replace(8, std::min<std::size_t>(8, tableName.size()), tableName.substr(0, 8));
            header[20] = static_cast<char>(kDBaseBlock & 0xFF);
            header[21] = static_cast<char>(kDBaseBlock >> 8);
        } else {
            header[16] = 0x03;  // dBASE III marks its memo files with the version here
        }
    }
    file.writeAt(0, header);
}

}  // namespace formats::dbase
