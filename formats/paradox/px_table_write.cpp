// Appending, updating and deleting records of a Paradox table. A keyed table keeps its records in
// key order along the block chain (a full block splits in two) and its .px is rebuilt after each
// change; a block that empties leaves the chain and the file stays without holes.
#include <algorithm>
#include <cstring>

#include "formats/common/format_error.h"
#include "formats/paradox/px_files.h"
#include "formats/paradox/px_index.h"
#include "formats/paradox/px_table.h"
#include "formats/paradox/px_values.h"

namespace formats::paradox {

namespace {
// Changes a table in place under an exclusive lock. Append, update and delete each start with
// beginWrite(), do the checks that can refuse the change, store new blobs, change the blocks, and
// finish with the header counters and, where keys or counts moved, the primary index. chain_,
// firstKeys_, blockOfId_ and chainIndexOfBlock_ mirror the file and must change together with it,
// because block headers are written from chain_ and key searches start from firstKeys_. Code that
// alters the chain must therefore update memory first and then write the headers of the blocks
// whose neighbours changed.
constexpr std::uint32_t kNotInChain = 0xFFFFFFFFu;

// Zero bytes mark a field without a value; the autoincrement code uses this to tell NULL from a
// stored number.
bool allZero(const unsigned char* p, std::size_t n) {
    return std::all_of(p, p + n, [](unsigned char c) { return c == 0; });
}

}  // namespace

// A write holds the lock for its length only, or a statement's writes for theirs, as a dBASE table
// does: once a write is done, another connection or program may write (and this object notices it
// before its next write).
ParadoxTable::WriteGuard ParadoxTable::beginWrite() {
    if (!readOnlyReason_.empty()) throw ReadOnlyError(path_, readOnlyReason_);
    WriteGuard guard(*this);
    // While a statement holds its writes, locked_ stays true between them, so only the first write
    // takes the lock and compares the file.
    if (!locked_) {
        file_.lockExclusive(false);
        locked_ = true;
        // The comparison is made after the lock is taken, since before that another program could
        // still write between the check and our change. chain_ and the ids describe the file as it
        // was loaded, so writing over a changed one would place records wrongly.
        unsigned char head[0x12];
        file_.readExact(0, head, sizeof head);
        if (fileStamp(path_) != stamp_ || getU32(head + off::recordCount) != header_.recordCount ||
            getU16(head + off::fileBlocks) != header_.fileBlocks || getU16(head + off::firstBlock) != header_.firstBlock)
            throw FormatError(path_, "the table was changed by another program since it was opened; open it again");
    }
    // Blobs compared with new values are read as the file is now (a transaction given back may
    // have changed blocks).
    if (blobs_) blobs_->forgetReads();
    return guard;
}

// Does nothing while writes are held, which leaves the lock to releaseWrites(). The stamp is taken
// before unlocking; taken afterwards, it could include another program's write and hide it from
// the next check.
void ParadoxTable::endWrite() {
    if (!locked_ || holding_) return;
    stamp_ = fileStamp(path_);  // our own writes
    file_.unlock();
    locked_ = false;
}

// The flag must be cleared first, because endWrite() returns at once while it is set.
void ParadoxTable::releaseWrites() {
    holding_ = false;
    endWrite();
}

// Encodes and checks the values but writes nothing to disk. Blob values are only collected in
// `blobs`, and their fields stay zero in the record until storeBlobs() fills them, so a value that
// does not fit is refused before any file changes.
std::string ParadoxTable::encodeRecord(const db::Row& row, std::vector<PendingBlob>& blobs, const std::string* base,
                                       const std::vector<bool>& changed) {
    if (row.size() != header_.fields.size())
        throw FormatError(path_, "a record of this table has " + std::to_string(header_.fields.size()) + " fields, not " +
                                     std::to_string(row.size()));
    std::string record = base ? *base : std::string(header_.recordSize, '\0');
    auto* r = reinterpret_cast<unsigned char*>(record.data());
    for (std::size_t i = 0; i < header_.fields.size(); ++i) {
        // A list shorter than the row leaves the remaining fields marked as changed, which is also
        // why an empty list means all.
        if (i < changed.size() && !changed[i]) continue;
        const FieldLayout& f = header_.fields[i];
        const db::Value& v = row[i];
        // Clears the old value before encoding over a copy. A blob set to NULL is skipped further
        // down, so without this its old pointer and length would survive.
        if (base) std::memset(r + f.offset, 0, f.width);
        try {
            if (!isBlobType(f.type)) {
                encodeFixed(f, v, r + f.offset, *codePage_);
                continue;
            }
            if (v.isNull()) continue;
            std::string bytes;
            if (v.kind() == db::Value::Kind::Blob) {
                bytes = v.blobValue();
            } else if (v.kind() == db::Value::Kind::String) {
                try {
                    bytes = f.type == kMemo ? codePage_->fromUtf8(v.stringValue()) : v.stringValue();
                } catch (const FormatError& e) {
                    // Text that cannot be converted is turned into UnfitValue so that the handler
                    // below can add the field's name to the message.
                    throw UnfitValue(e.what());
                }
            } else {
                throw UnfitValue("expects text or bytes");
            }
            if (bytes.empty()) continue;  // an empty blob is stored as NULL
            // Puts back the 8-byte prefix that blobBytesOf() strips: four zero bytes and the size
            // of the picture. The size is taken before the insertion, so 100 bytes of picture
            // carry the size 100 and are stored as 108.
            if (f.type == kGraphic) bytes.insert(0, std::string(4, '\0') + u32Bytes(static_cast<std::uint32_t>(bytes.size())));
            blobs.push_back({i, std::move(bytes)});
        } catch (const UnfitValue& e) {
            throw ValueError(path_, "field '" + defs_[i].Name + "': " + e.what());
        }
    }
    return record;
}

// Fills in the blob fields that encodeRecord() left at zero: the leader with the first bytes, then
// pointer, length and modification number. On an update, `oldRecord` lets an unchanged value keep
// its place in the blob file.
void ParadoxTable::storeBlobs(std::string& record, std::vector<PendingBlob>& blobs, const std::string* oldRecord) {
    auto* r = reinterpret_cast<unsigned char*>(record.data());
    for (PendingBlob& blob : blobs) {
        const FieldLayout& f = header_.fields[blob.field];
        unsigned char* p = r + f.offset;
        const std::uint16_t leader = leaderSize(f);
        const auto length = static_cast<std::uint32_t>(blob.bytes.size());
        std::memcpy(p, blob.bytes.data(), std::min<std::size_t>(leader, length));
        putU32(p + leader + 4, length);
        if (length <= leader) continue;  // held whole in the record
        if (oldRecord) {
            const auto* o = reinterpret_cast<const unsigned char*>(oldRecord->data()) + f.offset;
            if (getU32(o + leader + 4) == length && blobs_) {
                try {
                    // The old blob is read and compared only when the lengths agree. If it is
                    // equal, its pointer, length and modification number (4 + 4 + 2 = 10 bytes)
                    // are copied, and releaseBlobs() later recognises the blob as kept by those
                    // same bytes. An old blob that cannot be read is treated as different.
                    if (blobs_->read(getU32(o + leader), length) == blob.bytes) {
                        std::memcpy(p + leader, o + leader, 10);  // unchanged: keep the stored blob
                        continue;
                    }
                } catch (const BadValue&) {
                }
            }
        }
        if (!blobs_) {
            std::string mb = companionPath(path_, "mb", "MB");
            BlobFile::create(mb);
            blobs_ = std::make_unique<BlobFile>(BinaryFile(mb, BinaryFile::Mode::ReadWrite));
        }
        BlobFile::Stored stored;
        try {
            stored = blobs_->write(blob.bytes);
        } catch (const UnfitValue& e) {
            throw ValueError(path_, "field '" + defs_[blob.field].Name + "': " + e.what());
        }
        putU32(p + leader, stored.pointer);
        putU16(p + leader + 8, stored.modification);
    }
}

// Gives up the places in the blob file that `record` points to. With `keptBy`, a blob whose 10
// bytes are the same in the new record is skipped, since that record still uses it.
void ParadoxTable::releaseBlobs(const std::string& record, const std::string* keptBy) {
    if (!blobs_) return;
    const auto* r = reinterpret_cast<const unsigned char*>(record.data());
    for (const FieldLayout& f : header_.fields) {
        if (!isBlobType(f.type)) continue;
        const unsigned char* p = r + f.offset + leaderSize(f);
        std::uint32_t pointer = getU32(p), length = getU32(p + 4);
        // A value held whole in the leader has no place in the blob file to give up.
        if (length <= leaderSize(f) || pointer == 0) continue;
        if (keptBy && std::memcmp(keptBy->data() + f.offset + leaderSize(f), p, 10) == 0) continue;
        blobs_->release(pointer, length);
    }
}

// Reads each block of the chain once to find the highest number in use. It is put off until an
// append needs a number, because opening a large table should not cost a full scan.
void ParadoxTable::scanAutoInc() {
    const FieldLayout& f = header_.fields[autoIncField_];
    for (const Block& block : chain_) {
        std::string bytes = readBlock(block.number);
        for (std::size_t s = 0; s < block.ids.size(); ++s) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + kBlockHeaderSize +
                            s * header_.recordSize + f.offset;
            if (!allZero(p, 4)) maxAutoInc_ = std::max(maxAutoInc_, decodeInteger(p, 4));
        }
    }
    autoIncScanned_ = true;
}

// Gives an appended record without a number the next one, and moves the counter past numbers the
// caller supplied. It must run before the key search, as the number may be part of the key.
void ParadoxTable::assignAutoInc(std::string& record, bool appending) {
    if (autoIncField_ < 0) return;
    auto* p = reinterpret_cast<unsigned char*>(record.data()) + header_.fields[autoIncField_].offset;
    if (allZero(p, 4)) {
        if (!appending) return;
        if (!autoIncScanned_) scanAutoInc();
        // Takes the larger of the header's counter and one above the highest number found, in case
        // the counter lags behind. With a counter of 5 and a highest number of 7, the record gets
        // 8 and the counter becomes 9.
        std::int64_t value = std::max<std::int64_t>(header_.autoInc, maxAutoInc_ + 1);
        if (value > 2147483647) throw FormatError(path_, "the autoincrement field has no values left");
        encodeInteger(value, p, 4);
    }
    std::int64_t value = decodeInteger(p, 4);
    maxAutoInc_ = std::max(maxAutoInc_, value);
    // A given number below the counter leaves it alone. After 2147483647 the counter stands at
    // 2147483648, which still fits its unsigned field, and the next append without a number is
    // refused.
    if (value >= std::int64_t(header_.autoInc)) header_.autoInc = static_cast<std::uint32_t>(value + 1);
}

void ParadoxTable::writeBlockHeader(std::uint16_t number, std::uint16_t next, std::uint16_t prev, std::size_t count) {
    unsigned char head[kBlockHeaderSize];
    putU16(head, next);
    putU16(head + 2, prev);
    // The counterpart of the count in loadChain(). With 50-byte records, 3 records are stored as
    // 100, one as 0 and an empty block as -50.
    auto addSize = static_cast<std::int16_t>(count ? (count - 1) * header_.recordSize : -int(header_.recordSize));
    putU16(head + 4, static_cast<std::uint16_t>(addSize));
    file_.writeAt(blockOffset(number), std::string_view(reinterpret_cast<char*>(head), sizeof head));
}

// Copies the state in memory to the file header. It must follow the changes to chain_,
// physicalBlocks_ and liveCount_, since the values are taken from there.
void ParadoxTable::writeCounters() {
    header_.recordCount = static_cast<std::uint32_t>(liveCount_);
    header_.fileBlocks = static_cast<std::uint16_t>(physicalBlocks_);
    header_.firstBlock = chain_.empty() ? 0 : chain_.front().number;
    header_.lastBlock = chain_.empty() ? 0 : chain_.back().number;
    // One write from the record count (0x06) to the end of the autoincrement value (0x4C).
    if (counterImage_.empty()) {
        // The bytes between the counters belong to other header fields. They are read once from
        // the file, so that writing the whole range puts them back unchanged.
        counterImage_.assign(off::autoInc + 4 - off::recordCount, '\0');
        file_.readExact(off::recordCount, counterImage_.data(), counterImage_.size());
    }
    auto at = [&](std::size_t offset) { return counterImage_.data() + (offset - off::recordCount); };
    putU32(at(off::recordCount), header_.recordCount);
    putU16(at(off::nextBlock), header_.fileBlocks);  // the next block to use: there are no free blocks
    putU16(at(off::fileBlocks), header_.fileBlocks);
    putU16(at(off::firstBlock), header_.firstBlock);
    putU16(at(off::lastBlock), header_.lastBlock);
    putU16(at(off::maxBlocks), header_.fileBlocks);
    putU32(at(off::autoInc), header_.autoInc);
    file_.writeAt(off::recordCount, counterImage_);
}

// Derives both links and the count from chain_, with 0 where there is no neighbour. chain_ must
// already have its new shape, and a change in the order of blocks needs this call for the
// neighbours as well.
void ParadoxTable::writeChainHeader(std::size_t i) {
    writeBlockHeader(chain_[i].number, i + 1 < chain_.size() ? chain_[i + 1].number : 0,
                     i > 0 ? chain_[i - 1].number : 0, chain_[i].ids.size());
}

// Adds the record at the end of the table, in the last block if it has room and otherwise in a new
// block at the end of the file. The caller must already have made an entry for `id` in blockOfId_.
void ParadoxTable::placeUnkeyed(const std::string& record, RecordId id) {
    const std::uint32_t perBlock = header_.recordsPerBlock();
    if (!chain_.empty() && chain_.back().ids.size() < perBlock) {
        Block& last = chain_.back();
        // The record is written before the header that counts it, so the count never covers a slot
        // that has not been filled.
        file_.writeAt(blockOffset(last.number) + kBlockHeaderSize + last.ids.size() * header_.recordSize, record);
        last.ids.push_back(id);
        blockOfId_[id] = last.number;
        writeChainHeader(chain_.size() - 1);
        return;
    }
    if (physicalBlocks_ >= 0xFFFF) throw FormatError(path_, "the table has reached its largest size (65535 blocks)");
    const auto number = static_cast<std::uint16_t>(physicalBlocks_ + 1);
    std::string block(header_.blockSize(), '\0');
    // The other header bytes can stay zero: a next link of 0 ends the chain, and a last-record
    // offset of 0 means exactly one record.
    putU16(block.data() + 2, chain_.empty() ? 0 : chain_.back().number);
    std::memcpy(block.data() + kBlockHeaderSize, record.data(), record.size());
    file_.writeAt(blockOffset(number), block);
    ++physicalBlocks_;
    chain_.push_back(Block{number, {id}});
    blockOfId_[id] = number;
    if (chainIndexOfBlock_.size() <= number) chainIndexOfBlock_.resize(std::size_t(number) + 1, kNotInChain);
    chainIndexOfBlock_[number] = static_cast<std::uint32_t>(chain_.size() - 1);
    // The former last block is linked to the new one only after the new block has been written.
    if (chain_.size() > 1) writeChainHeader(chain_.size() - 2);
}

// Reads the start of each block's first record, where the key fields lie, so that a key search
// needs to read just one whole block. The list is loaded once; afterwards each insertion, split
// and removal must keep it parallel to chain_.
void ParadoxTable::loadFirstKeys() {
    if (firstKeysLoaded_) return;
    const std::size_t width = header_.keyWidth();
    firstKeys_.clear();
    std::string previous;
    for (const Block& block : chain_) {
        if (!block.ids.empty()) {
            previous.assign(width, '\0');
            file_.readExact(blockOffset(block.number) + kBlockHeaderSize, previous.data(), width);
        }
        firstKeys_.push_back(previous);  // an empty block sorts with the block before it
    }
    firstKeysLoaded_ = true;
}

// Finds the block and slot where the record keeps the key order, and throws if the search meets
// the same key in another record. Callers use it before writing, so a refused key leaves the file
// as it was.
ParadoxTable::Location ParadoxTable::findKeyed(const std::string& record, const RecordId* ignore) {
    loadFirstKeys();
    const std::size_t width = header_.keyWidth();
    const std::string key = record.substr(0, width);
    if (chain_.empty()) return {0, 0};
    // Picks the last block whose first key is not above the new key. With first keys A, F and M,
    // key H goes to the block of F; a key below A goes to the first block. Both std::string and
    // memcmp compare bytes as unsigned, so this search and the one inside the block agree on the
    // order.
    auto it = std::upper_bound(firstKeys_.begin(), firstKeys_.end(), key);
    std::size_t ci = it == firstKeys_.begin() ? 0 : static_cast<std::size_t>(it - firstKeys_.begin()) - 1;
    const Block& block = chain_[ci];
    std::string bytes = readBlock(block.number);
    std::size_t low = 0, high = block.ids.size();
    while (low < high) {
        std::size_t mid = (low + high) / 2;
        int c = std::memcmp(bytes.data() + kBlockHeaderSize + mid * header_.recordSize, key.data(), width);
        if (c == 0) {
            if (ignore && block.ids[mid] == *ignore) return {ci, mid};
            keyViolation(record);
        }
        if (c < 0) low = mid + 1;
        else high = mid;
    }
    // `low` is now the first slot with a greater key, or one past the last record, and the new
    // record goes there.
    return {ci, low};
}

// `at` must come from findKeyed() on the chain as it is now; that call also loads the firstKeys_
// used here. A result of true tells the caller that a block was added, so index entries no longer
// match by position.
bool ParadoxTable::placeKeyed(const std::string& record, RecordId id, Location at) {
    const std::size_t width = header_.keyWidth();
    const std::size_t rs = header_.recordSize;
    if (chain_.empty()) {
        placeUnkeyed(record, id);
        firstKeys_ = {record.substr(0, width)};
        return true;
    }
    const std::size_t ci = at.chainIndex;
    Block& block = chain_[ci];
    std::string bytes = readBlock(block.number);
    std::string data = bytes.substr(kBlockHeaderSize, block.ids.size() * rs);
    data.insert(at.slot * rs, record);
    std::vector<RecordId> ids = block.ids;
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at.slot), id);
    if (ids.size() <= header_.recordsPerBlock()) {
        // Writes from the insertion slot to the end of the records, because all records behind it
        // moved up by one.
        file_.writeAt(blockOffset(block.number) + kBlockHeaderSize + at.slot * rs, std::string_view(data).substr(at.slot * rs));
        block.ids = std::move(ids);
        blockOfId_[id] = block.number;
        writeChainHeader(ci);
        // Needed when the record lands in slot 0, where it becomes the block's first key; for
        // other slots the value stays the same.
        firstKeys_[ci] = data.substr(0, width);
        return false;
    }
    // A full block splits: the upper half moves into a new block linked right after it.
    if (physicalBlocks_ >= 0xFFFF) throw FormatError(path_, "the table has reached its largest size (65535 blocks)");
    const auto number = static_cast<std::uint16_t>(physicalBlocks_ + 1);
    // The new record is already counted here. A block for 4 records that would get a fifth keeps 2
    // and passes 3 to the new block.
    const std::size_t left = ids.size() / 2;
    std::vector<RecordId> rightIds(ids.begin() + static_cast<std::ptrdiff_t>(left), ids.end());
    ids.resize(left);
    chain_[ci].ids = ids;
    // Inserting may move the vector's elements, so the reference `block` must not be used from
    // here on; the code below goes through chain_[ci] instead.
    chain_.insert(chain_.begin() + static_cast<std::ptrdiff_t>(ci) + 1, Block{number, rightIds});
    firstKeys_.insert(firstKeys_.begin() + static_cast<std::ptrdiff_t>(ci) + 1, data.substr(left * rs, width));
    firstKeys_[ci] = data.substr(0, width);
    ++physicalBlocks_;
    reindexChain();
    // The new block is written first, with its header, then the back link of the block after it,
    // and the old block is cut down last. That way the moved records already exist in their new
    // place before the old block drops them.
    std::string fresh(header_.blockSize(), '\0');
    std::memcpy(fresh.data() + kBlockHeaderSize, data.data() + left * rs, rightIds.size() * rs);
    file_.writeAt(blockOffset(number), fresh);
    writeChainHeader(ci + 1);
    if (ci + 2 < chain_.size()) writeChainHeader(ci + 2);
    // Covers the whole data area, so the slots of the moved records are cleared as well.
    std::string kept(header_.blockSize() - kBlockHeaderSize, '\0');
    std::memcpy(kept.data(), data.data(), left * rs);
    file_.writeAt(blockOffset(chain_[ci].number) + kBlockHeaderSize, kept);
    writeChainHeader(ci);
    // Sets the entries of both halves, since the new record may have landed in either one.
    for (RecordId moved : chain_[ci].ids) blockOfId_[moved] = chain_[ci].number;
    for (RecordId moved : rightIds) blockOfId_[moved] = number;
    return true;
}

// Takes the record out of its block and closes the gap. It leaves blockOfId_ for the removed id to
// the caller, which either clears it or places the record again. True means that the block became
// empty and left the chain.
bool ParadoxTable::removeAt(Location at) {
    const std::size_t rs = header_.recordSize;
    Block& block = chain_[at.chainIndex];
    block.ids.erase(block.ids.begin() + static_cast<std::ptrdiff_t>(at.slot));
    if (block.ids.empty()) {
        removeEmptyBlock(at.chainIndex);
        return true;
    }
    std::string bytes = readBlock(block.number);
    // The id has already been erased, so the file still holds one record more than `ids`. Removing
    // slot 1 of 4 moves slots 2 and 3 down and leaves slot 3 zeroed.
    std::string data = bytes.substr(kBlockHeaderSize, (block.ids.size() + 1) * rs);
    data.erase(at.slot * rs, rs);
    data.append(rs, '\0');  // the freed last slot is cleared
    file_.writeAt(blockOffset(block.number) + kBlockHeaderSize + at.slot * rs, std::string_view(data).substr(at.slot * rs));
    writeChainHeader(at.chainIndex);
    if (firstKeysLoaded_) firstKeys_[at.chainIndex] = data.substr(0, header_.keyWidth());
    return false;
}

// Unlinks the block and then fills its place with the last block of the file. With 5 blocks and
// block 2 freed, block 5 is copied to place 2, takes that number, and the file is cut at the old
// start of block 5. The table order stays the same, so firstKeys_ needs no second change.
void ParadoxTable::removeEmptyBlock(std::size_t ci) {
    const std::uint16_t freed = chain_[ci].number;
    chain_.erase(chain_.begin() + static_cast<std::ptrdiff_t>(ci));
    if (firstKeysLoaded_) firstKeys_.erase(firstKeys_.begin() + static_cast<std::ptrdiff_t>(ci));
    // After the erase, ci - 1 and ci are the former neighbours of the block; their headers now
    // point to each other.
    if (ci > 0) writeChainHeader(ci - 1);
    if (ci < chain_.size()) writeChainHeader(ci);
    // The lookup of the last block below needs positions that already account for the removed
    // block.
    reindexChain();
    // Keep the file without holes: the physically last block moves into the freed place.
    const auto last = static_cast<std::uint16_t>(physicalBlocks_);
    if (freed != last) {
        std::uint32_t j = chainIndexOfBlock_[last];
        if (j == kNotInChain) {
            writeBlockHeader(freed, 0, 0, 0);  // a stray block of a foreign file stays where it is
            return;
        }
        file_.writeAt(blockOffset(freed), readBlock(last));
        chain_[j].number = freed;
        for (RecordId moved : chain_[j].ids) blockOfId_[moved] = freed;
        // The copied header is still right, because it names its neighbours and not itself. Only
        // the neighbours hold the old number and must be written again.
        if (j > 0) writeChainHeader(j - 1);
        if (j + 1 < chain_.size()) writeChainHeader(j + 1);
    }
    file_.truncate(blockOffset(last));
    --physicalBlocks_;
    reindexChain();
}

// Builds the readable key for the error message. A part that cannot be decoded appears as a
// question mark, so the key violation is still what gets reported.
std::string ParadoxTable::keyText(const std::string& record) {
    std::string text;
    for (std::size_t i = 0; i < header_.keyFields; ++i) {
        const FieldLayout& f = header_.fields[i];
        std::string part;
        try {
            part = decodeFixed(f, reinterpret_cast<const unsigned char*>(record.data()) + f.offset, *codePage_).AsString();
        } catch (const BadValue&) {
            part = "?";
        }
        text += (i ? ", " : "") + part;
    }
    return text;
}

void ParadoxTable::keyViolation(const std::string& record) {
    std::size_t slash = path_.find_last_of('/');
    std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    throw KeyViolation(path_, "key violation: table " + name + " already has a record with the key (" + keyText(record) + ")");
}

// Collects one entry for each block that holds records; an empty block has no first key of its own
// to list. An index file found beside the table is reused, otherwise one is created under the
// companion name.
void ParadoxTable::rebuildPrimaryIndex() {
    loadFirstKeys();
    std::vector<IndexEntry> entries;
    for (std::size_t i = 0; i < chain_.size(); ++i)
        if (!chain_[i].ids.empty())
            entries.push_back(IndexEntry{firstKeys_[i], chain_[i].number, static_cast<std::uint32_t>(chain_[i].ids.size())});
    std::string px = findCompanion(path_, "px");
    if (px.empty()) px = companionPath(path_, "px", "PX");
    primaryIndex_.rebuild(px, header_, rawTableName_, std::move(entries));
}

// Patches a single leaf when the index has the same shape as the chain, and otherwise writes the
// index anew. The levels live only in memory and start out unbuilt, so the first refresh after
// opening is a full rebuild. `chainIndex` may be zero or more only if no other block changed its
// first key or count.
void ParadoxTable::refreshPrimaryIndex(std::ptrdiff_t chainIndex) {
    std::string px = findCompanion(path_, "px");
    // Leaf i is chain block i only while no block of the chain is empty (ours never are).
    if (chainIndex < 0 || px.empty() || !primaryIndex_.built() || emptyBlocksAtLoad_ > 0 ||
        primaryIndex_.leafCount() != chain_.size()) {
        rebuildPrimaryIndex();
        return;
    }
    const auto ci = static_cast<std::size_t>(chainIndex);
    primaryIndex_.patch(px, ci, firstKeys_[ci], static_cast<std::uint32_t>(chain_[ci].ids.size()));
}

RecordId ParadoxTable::appendRecord(const db::Row& row) {
    const WriteGuard write = beginWrite();
    std::vector<PendingBlob> blobs;
    std::string record = encodeRecord(row, blobs);
    assignAutoInc(record, true);
    Location at;
    // The search comes before storeBlobs(), so a duplicate key is refused before anything reaches
    // the blob file.
    if (header_.keyed()) at = findKeyed(record, nullptr);
    storeBlobs(record, blobs, nullptr);
    const RecordId id = nextId_++;
    // Makes room for the new id, which the placing methods then fill with its block number.
    blockOfId_.push_back(0);
    bool reshaped = false;
    if (header_.keyed()) reshaped = placeKeyed(record, id, at);
    else placeUnkeyed(record, id);
    ++liveCount_;
    writeCounters();
    if (header_.keyed()) refreshPrimaryIndex(reshaped ? -1 : static_cast<std::ptrdiff_t>(at.chainIndex));
    return id;
}

// Rewrites the record where it stands unless its key changes, in which case it is removed and
// inserted again under the same id. Fields not marked as changed keep their bytes.
void ParadoxTable::updateRecord(RecordId id, const db::Row& row, const std::vector<bool>& changed) {
    const WriteGuard write = beginWrite();
    Location at;
    if (!locate(id, at)) throw FormatError(path_, "there is no record " + std::to_string(id) + " to update");
    std::string old(header_.recordSize, '\0');
    const std::uint64_t where = blockOffset(chain_[at.chainIndex].number) + kBlockHeaderSize + at.slot * header_.recordSize;
    file_.readExact(where, old.data(), old.size());
    std::vector<PendingBlob> blobs;
    std::string record = encodeRecord(row, blobs, &old, changed);
    if (autoIncField_ >= 0) {
        const FieldLayout& f = header_.fields[autoIncField_];
        // Must come before assignAutoInc(), which would otherwise see zero bytes and leave the
        // field without a number.
        if (allZero(reinterpret_cast<const unsigned char*>(record.data()) + f.offset, 4))
            std::memcpy(record.data() + f.offset, old.data() + f.offset, 4);  // a NULL keeps the number
        assignAutoInc(record, false);
    }
    const std::size_t width = header_.keyWidth();
    // The key fields lie at the start of the record, so comparing the first key-width bytes is
    // enough.
    const bool keyChanged = header_.keyed() && std::memcmp(record.data(), old.data(), width) != 0;
    if (keyChanged) findKeyed(record, &id);  // throws on a key violation before anything changes
    storeBlobs(record, blobs, &old);
    if (keyChanged) {
        removeAt(at);
        // Searches again because the removal may have shifted slots or dropped a whole block,
        // which would make the first result point to the wrong place.
        placeKeyed(record, id, findKeyed(record, &id));
    } else {
        file_.writeAt(where, record);
    }
    // The old blobs are given up only after the new record is in the file, so that the stored
    // record does not point to a released place.
    releaseBlobs(old, &record);
    writeCounters();
    // A changed key can touch two blocks, which a patch of one leaf cannot cover. Without a key
    // change, first keys and counts stay the same and the index needs no work.
    if (keyChanged) refreshPrimaryIndex(-1);
}

void ParadoxTable::deleteRecord(RecordId id) {
    const WriteGuard write = beginWrite();
    Location at;
    if (!locate(id, at)) throw FormatError(path_, "there is no record " + std::to_string(id) + " to delete");
    // The record is read before its removal because its blob pointers are needed afterwards to
    // release the blobs.
    std::string old(header_.recordSize, '\0');
    file_.readExact(blockOffset(chain_[at.chainIndex].number) + kBlockHeaderSize + at.slot * header_.recordSize,
                    old.data(), old.size());
    const bool reshaped = removeAt(at);
    // From now on locate() finds nothing for this id. Ids are not given out again, so a caller
    // still holding it cannot reach a different record.
    blockOfId_[id] = 0;
    --liveCount_;
    releaseBlobs(old, nullptr);
    writeCounters();
    // When the block survives, only its count and perhaps its first key changed, so one leaf is
    // enough; a removed block shifts the entries behind it and calls for a rebuild.
    if (header_.keyed()) refreshPrimaryIndex(reshaped ? -1 : static_cast<std::ptrdiff_t>(at.chainIndex));
}

}  // namespace formats::paradox
