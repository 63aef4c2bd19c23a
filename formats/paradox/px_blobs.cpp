/*
 * Reads, stores and frees blobs in a file of 4 KB blocks. A pointer holds the block's offset in
 * its upper bits and, in its low byte, a slot number or 0xFF for a blob with blocks of its own.
 * read() needs only the file, while write() and release() build a map of the blocks in memory with
 * scan() and then keep it in step through setType() and setRoom(). write() puts a small blob in a
 * packed block and a large one in a run of blocks, and takes freed blocks before it lets the file
 * grow.
 */
#include "formats/paradox/px_blobs.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "formats/paradox/px_format.h"
#include "formats/paradox/px_values.h"

namespace formats::paradox {

namespace {
constexpr std::uint32_t kBlock = 4096;
constexpr std::uint32_t kSingleHeader = 9;      // type, block count, length, modification number
constexpr std::uint32_t kPackedTable = 12;      // 64 entries of 5 bytes start here
constexpr std::uint32_t kPackedFirstUnit = 21;  // data of a packed block starts at 21 * 16
constexpr std::uint32_t kPackedSlots = 64;
constexpr std::uint32_t kPackedLimit = 2048;    // larger blobs get a block run of their own
constexpr std::uint32_t kPackedHead = kPackedTable + kPackedSlots * 5;  // the block's head and slot table
constexpr std::uint32_t kUnitsInBlock = kBlock / 16;

// The longest run of free units in a packed block whose first kPackedHead bytes are at `b`, or 0
// when all its slots are taken. The runs are found as tryPacked() places a blob, so that a blob
// of that many units or fewer fits there.
std::uint32_t roomIn(const unsigned char* b) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> used;  // [first unit, end unit)
    bool freeSlot = false;
    for (std::uint32_t slot = 0; slot < kPackedSlots; ++slot) {
        const unsigned char* e = b + kPackedTable + slot * 5;
        if (e[0] == 0)
            freeSlot = true;
        else
            used.emplace_back(e[0], std::uint32_t(e[0]) + e[1]);
    }
    if (!freeSlot) return 0;
    std::sort(used.begin(), used.end());
    std::uint32_t start = kPackedFirstUnit, room = 0;
    for (const auto& [first, end] : used) {
        if (first > start) room = std::max(room, first - start);
        start = std::max(start, end);
    }
    // A damaged entry can end past the block (255 + 255 units), and the unsigned subtraction would
    // then wrap, hence the test.
    return start < kUnitsInBlock ? std::max(room, kUnitsInBlock - start) : room;
}
}  // namespace

BlobFile::BlobFile(BinaryFile file) : file_(std::move(file)) {}

void BlobFile::create(const std::string& path) {
    BinaryFile file(path, BinaryFile::Mode::Create);
    std::string header(kBlock, '\0');
    auto* b = reinterpret_cast<unsigned char*>(header.data());
    // The header block: type 0, one block long, modification count, then the sizes that every
    // blob file states (block 4 KB, sub-allocation unit 16 bytes, 64 slots, threshold 2 KB).
    putU16(b + 1, 1);
    putU16(b + 3, 1);
    b[5] = 0x82;
    b[6] = 0x73;
    b[7] = 0x02;
    b[9] = 0x29;
    putU16(b + 0x0B, 0x1000);
    putU16(b + 0x0D, 0x1000);
    b[0x10] = 0x10;
    putU16(b + 0x11, 0x0040);
    putU16(b + 0x13, 0x0800);
    file.writeAt(0, header);
}

bool BlobFile::headerLooksRight() const {
    unsigned char head[3] = {0xFF, 0, 0};
    return file_.readAt(0, head, 3) == 3 && head[0] == 0;
}

// Rounds up, so a short last block counts and a new block goes after it: 4097 bytes are 2 blocks,
// and the next one starts at 8192.
std::uint32_t BlobFile::blockCount() const {
    return static_cast<std::uint32_t>((file_.size() + kBlock - 1) / kBlock);
}

// Pointer 0x2003 means offset 0x2000, slot 3; 0x20FF means the single blob that starts at 0x2000.
// Offset 0 is the file header, so it can stand for an empty pointer.
std::string BlobFile::read(std::uint32_t pointer, std::uint32_t length) const {
    const std::uint64_t offset = pointer & 0xFFFFFF00u;
    const std::uint32_t index = pointer & 0xFFu;
    const std::uint64_t size = window_.sizeFor(file_, offset + 1);
    if (offset == 0) throw BadValue("its blob pointer is empty");
    if (offset % kBlock != 0) throw BadValue("its blob pointer does not name a block");
    if (offset + kBlock > size + kBlock - 1 || offset >= size)
        throw BadValue("its blob pointer is past the end of " + file_.path());
    unsigned char head[kSingleHeader] = {};
    std::size_t got = window_.read(file_, offset, head, sizeof head);
    if (got < 3) throw BadValue("its blob block is truncated");
    if (head[0] == kSingle) {
        if (index != 0xFF) throw BadValue("its blob pointer names a slot in a single-blob block");
        if (got < kSingleHeader || getU32(head + 3) != length)
            throw BadValue("its blob length disagrees with the blob block");
        // Checked before the string is allocated, so a damaged length cannot ask for memory the
        // file has no data for.
        if (offset + kSingleHeader + length > window_.sizeFor(file_, offset + kSingleHeader + length))
            throw BadValue("its blob runs past the end of " + file_.path());
        std::string data(length, '\0');
        window_.readExact(file_, offset + kSingleHeader, data.data(), length);
        return data;
    }
    if (head[0] == kPacked) {
        if (index >= kPackedSlots) throw BadValue("its blob pointer names slot " + std::to_string(index) + " of 64");
        unsigned char entry[5];
        window_.readExact(file_, offset + kPackedTable + index * 5, entry, 5);
        std::uint32_t units = entry[1], tail = entry[4];
        // The slot gives the length as whole units plus the bytes used in the last one, 1 to 16:
        // 40 bytes are 3 units with tail 8, as 2 * 16 + 8 = 40. The test for zero units comes
        // first because units - 1 would wrap.
        if (entry[0] < kPackedFirstUnit || units == 0 || tail == 0 || tail > 16 || (units - 1) * 16 + tail != length)
            throw BadValue("its blob slot disagrees with the record");
        if (std::uint32_t(entry[0]) * 16 + length > kBlock) throw BadValue("its blob slot runs past its block");
        std::string data(length, '\0');
        window_.readExact(file_, offset + std::uint32_t(entry[0]) * 16, data.data(), length);
        return data;
    }
    if (head[0] == kFree) throw BadValue("its blob pointer names a free block");
    throw BadValue("its blob pointer names a block of unknown type " + std::to_string(head[0]));
}

void BlobFile::scan() {
    const std::uint32_t count = blockCount();
    blockTypes_.assign(count, kUnknown);
    packedRoom_.assign(count, 0);
    packedByRoom_.assign(kUnitsInBlock + 1, {});
    freeBlocks_.clear();
    if (count) blockTypes_[0] = kHeaderBlock;
    for (std::uint32_t i = 1; i < count;) {
        unsigned char head[kPackedHead] = {};
        file_.readAt(std::uint64_t(i) * kBlock, head, sizeof head);
        if (head[0] == kSingle) {
            // A stored count of 0 is taken as 1, or the loop would stand still, and a count past
            // the end of the file stops at the last block.
            std::uint32_t run = std::clamp<std::uint32_t>(getU16(head + 1), 1, count - i);
            blockTypes_[i] = kSingle;
            for (std::uint32_t j = 1; j < run; ++j) blockTypes_[i + j] = kContinuation;
            // Jumps over the whole run: its later blocks have no header, and blob bytes there
            // could pass for a block type.
            i += run;
            continue;
        }
        // Blocks of other types stay kUnknown and so are not picked for new blobs.
        if (head[0] == kPacked || head[0] == kFree) setType(i, head[0]);
        if (head[0] == kPacked) setRoom(i, roomIn(head));
        ++i;
    }
    scanned_ = true;
}

// Takes the block out of the index of its old type before it sets the new one, so that no block is
// listed both as free and as having packed room. It also grows the tables for a block just added
// at the end; setRoom() does not, so setType() has to come first for a new block.
void BlobFile::setType(std::uint32_t block, std::uint8_t type) {
    if (block >= blockTypes_.size()) {
        blockTypes_.resize(block + 1, kUnknown);
        packedRoom_.resize(block + 1, 0);
    }
    if (blockTypes_[block] == kFree) freeBlocks_.erase(block);
    if (blockTypes_[block] == kPacked) setRoom(block, 0);
    blockTypes_[block] = type;
    if (type == kFree) freeBlocks_.insert(block);
}

void BlobFile::setRoom(std::uint32_t block, std::uint32_t room) {
    if (packedRoom_[block] != 0) packedByRoom_[packedRoom_[block]].erase(block);
    // Fits a byte: an empty packed block has the largest room, 256 - 21 = 235 units.
    packedRoom_[block] = static_cast<std::uint8_t>(room);
    if (room != 0) packedByRoom_[room].insert(block);
}

// Looks through every room size that is large enough and takes the lowest block number, not the
// tightest fit. 0 can mean none because block 0 is the header.
std::uint32_t BlobFile::packedWithRoom(std::uint32_t units) const {
    std::uint32_t best = 0;
    for (std::uint32_t room = std::max<std::uint32_t>(units, 1); room < packedByRoom_.size(); ++room)
        if (!packedByRoom_[room].empty() && (best == 0 || *packedByRoom_[room].begin() < best))
            best = *packedByRoom_[room].begin();
    return best;
}

// The count is kept in the file header, so it carries on when the file is opened again. A new file
// starts at 1, its first blob gets 2, and after 65535 comes 1, not 0.
std::uint16_t BlobFile::nextModification() {
    unsigned char count[2] = {};
    file_.readAt(3, count, 2);
    std::uint16_t next = static_cast<std::uint16_t>(getU16(count) + 1);
    if (next == 0) next = 1;
    file_.writeAt(3, u16Bytes(next));
    return next;
}

// Takes the first run that is long enough, relying on the set's ascending order: with blocks 3, 5,
// 6 and 7 free, a run of 2 starts at 5.
std::uint32_t BlobFile::findFreeRun(std::uint32_t count) const {
    std::uint32_t run = 0, first = 0, previous = 0;
    for (const std::uint32_t block : freeBlocks_) {
        if (run > 0 && block == previous + 1) {
            ++run;
        } else {
            run = 1;
            first = block;
        }
        if (run == count) return first;
        previous = block;
    }
    return 0;
}

bool BlobFile::tryPacked(std::uint32_t block, std::string_view data, Stored& stored) {
    std::string bytes(kBlock, '\0');
    file_.readAt(std::uint64_t(block) * kBlock, bytes.data(), kBlock);
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    const std::uint32_t units = static_cast<std::uint32_t>((data.size() + 15) / 16);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> used;  // [first unit, end unit)
    int freeSlot = -1;
    // Goes from the last slot down, so the highest free slot is used first.
    for (int slot = kPackedSlots - 1; slot >= 0; --slot) {
        const unsigned char* e = b + kPackedTable + slot * 5;
        if (e[0] == 0) {
            if (freeSlot < 0) freeSlot = slot;
            continue;
        }
        used.emplace_back(e[0], std::uint32_t(e[0]) + e[1]);
    }
    std::sort(used.begin(), used.end());
    std::uint32_t start = kPackedFirstUnit;
    for (const auto& [first, end] : used) {
        // Stops at the first gap that is wide enough. With units 21-23 and 30-31 in use, a blob of
        // 6 units starts at 24, since 30 >= 24 + 6.
        if (first >= start + units) break;
        start = std::max(start, end);
    }
    if (freeSlot < 0 || start + units > kUnitsInBlock) {
        // The cap at units - 1 is what ends the loop in write(): packedWithRoom() cannot offer
        // this block again for the same size. It relies on the blob having at least one byte, as
        // units - 1 would wrap at 0.
        setRoom(block, std::min(roomIn(b), units - 1));  // what the block really has, less than asked
        return false;
    }
    stored.modification = nextModification();
    // Points into the block's image, so roomIn(b) below already counts the new blob without
    // another read.
    unsigned char* entry = b + kPackedTable + freeSlot * 5;
    entry[0] = static_cast<unsigned char>(start);
    entry[1] = static_cast<unsigned char>(units);
    putU16(entry + 2, stored.modification);
    entry[4] = static_cast<unsigned char>(data.size() % 16 ? data.size() % 16 : 16);
    const std::uint64_t base = std::uint64_t(block) * kBlock;
    // The data goes first: if this write fails, the slot still reads as free.
    file_.writeAt(base + start * 16, data);
    file_.writeAt(base + kPackedTable + freeSlot * 5, std::string_view(reinterpret_cast<char*>(entry), 5));
    setRoom(block, roomIn(b));
    stored.pointer = static_cast<std::uint32_t>(base) | static_cast<std::uint32_t>(freeSlot);
    return true;
}

// Expects at most kPackedLimit bytes. That is 128 units, and an empty block has 235, so
// tryPacked() finds room and its result is not looked at. The block is written out first because
// tryPacked() reads it back, and the zeros clear any slot table left from earlier use.
BlobFile::Stored BlobFile::writeNewPacked(std::string_view data) {
    std::uint32_t block = findFreeRun(1);
    if (block == 0) block = blockCount();
    std::string bytes(kBlock, '\0');
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    b[0] = kPacked;
    putU16(b + 1, 1);
    file_.writeAt(std::uint64_t(block) * kBlock, bytes);
    setType(block, kPacked);
    Stored stored;
    tryPacked(block, data, stored);
    return stored;
}

BlobFile::Stored BlobFile::writeSingle(std::string_view data) {
    // The header takes part of the first block: 8183 bytes fill 2 blocks exactly, 8184 need 3.
    const std::uint32_t run = static_cast<std::uint32_t>((data.size() + kSingleHeader + kBlock - 1) / kBlock);
    std::uint32_t block = findFreeRun(run);
    if (block == 0) block = blockCount();
    Stored stored;
    stored.modification = nextModification();
    std::string bytes(std::size_t(run) * kBlock, '\0');
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    b[0] = kSingle;
    putU16(b + 1, static_cast<std::uint16_t>(run));
    putU32(b + 3, static_cast<std::uint32_t>(data.size()));
    putU16(b + 7, stored.modification);
    std::memcpy(b + kSingleHeader, data.data(), data.size());
    file_.writeAt(std::uint64_t(block) * kBlock, bytes);
    setType(block, kSingle);
    for (std::uint32_t j = 1; j < run; ++j) setType(block + j, kContinuation);
    stored.pointer = block * kBlock + 0xFF;
    return stored;
}

BlobFile::Stored BlobFile::write(std::string_view data) {
    window_.forget();  // the blocks it changes may be in the window
    if (!scanned_) scan();
    if (data.size() > 0x7FFFFFFF || (data.size() + kBlock) / kBlock > 0xFFFF)
        throw UnfitValue("a blob of " + std::to_string(data.size()) + " bytes is too large for a blob file");
    if (data.size() > kPackedLimit) return writeSingle(data);
    // The lowest packed block with room for it; one that turns out to have less says so and is
    // passed over.
    const auto units = static_cast<std::uint32_t>((data.size() + 15) / 16);
    Stored stored;
    for (std::uint32_t block = packedWithRoom(units); block != 0; block = packedWithRoom(units))
        if (tryPacked(block, data, stored)) return stored;
    return writeNewPacked(data);
}

void BlobFile::release(std::uint32_t pointer, std::uint32_t length) {
    try {
        // A pointer that fails the checks in read() is ignored, and its space stays in use.
        read(pointer, length);  // only a pointer that names exactly this blob gives space back
    } catch (const BadValue&) {
        return;
    }
    window_.forget();  // the blocks it changes may be in the window
    if (!scanned_) scan();
    const std::uint32_t block = pointer / kBlock;
    const std::uint32_t index = pointer & 0xFF;
    if (index == 0xFF) {
        unsigned char head[3];
        file_.readExact(std::uint64_t(block) * kBlock, head, 3);
        std::uint32_t run = std::clamp<std::uint32_t>(getU16(head + 1), 1, blockCount() - block);
        // Each block gets its own free mark, because scan() reads them one by one and a smaller
        // blob may later take just part of the run. Only the first byte changes; the rest of the
        // old data stays until the block is reused.
        for (std::uint32_t j = 0; j < run; ++j) {
            file_.writeAt(std::uint64_t(block + j) * kBlock, std::string(1, char(kFree)));
            setType(block + j, kFree);
        }
    } else {
        // A zero first unit marks the slot as free. The block remains a packed block even when its
        // last blob goes, with all 235 units open to small blobs but not to a single-blob run.
        file_.writeAt(std::uint64_t(block) * kBlock + kPackedTable + index * 5, std::string(5, '\0'));
        unsigned char head[kPackedHead] = {};
        file_.readAt(std::uint64_t(block) * kBlock, head, sizeof head);
        if (block < blockTypes_.size() && blockTypes_[block] == kPacked) setRoom(block, roomIn(head));
    }
}

}  // namespace formats::paradox
