// Opening and reading a Paradox table.
#include "formats/paradox/px_table.h"

#include <algorithm>
#include <cstring>

#include "formats/common/format_error.h"
#include "formats/paradox/px_files.h"
#include "formats/paradox/px_values.h"

namespace formats::paradox {

namespace {
// Reads a keyed or unkeyed table by following its linked blocks. Opening parses the header, picks
// the code page, then walks the chain once, giving each record found an id and noting which block
// holds it; damage becomes warnings and a read-only reason where reading can still go on. Scans go
// block by block through the chain, while a single record is found by id through the two maps,
// blockOfId_ and chainIndexOfBlock_. Both paths end in decodeRecord, which turns an unreadable
// value into NULL with a warning. The maps must match chain_ at all times, so a change to the
// chain has to update them.
constexpr std::uint32_t kNotInChain = 0xFFFFFFFFu;
constexpr std::size_t kWarningLimit = 100;

}  // namespace

// The order of the steps matters: the code page needs the header, the field names need the code
// page, and the chain walk needs the header's record and block sizes. The companion checks come
// after the walk because they keep a read-only reason that is already set. The stamp is taken
// last, and beginWrite() later compares the file with it.
ParadoxTable::ParadoxTable(const std::string& path, const OpenOptions& options)
    : path_(path), options_(options), file_(path, BinaryFile::Mode::Read) {
    openFiles();
    const std::uint64_t size = file_.size();
    // At most the first 64 KiB are handed to the header parser; a smaller file is read whole.
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, 0x10000)), '\0');
    file_.readAt(0, head.data(), head.size());
    header_ = parseHeader(head, size, path_);
    if (header_.fileType == kPrimaryIndex) throw FormatError(path_, "is a Paradox primary index, not a table");
    chooseCodePage();
    rawTableName_ = stem(path_);
    for (std::size_t i = 0; i < header_.fields.size(); ++i) {
        const FieldLayout& f = header_.fields[i];
        std::string name = codePage_->toUtf8(f.rawName);
        // A field whose name decodes to nothing is named by its position, so the third field
        // becomes Field3.
        if (name.empty()) name = "Field" + std::to_string(i + 1);
        db::TFieldDef def = fieldDefOf(f, static_cast<int>(i + 1), name);
        def.Required = i < header_.keyFields && header_.keyed();
        defs_.push_back(def);
        // The first autoincrement field wins; the write code fills in that one alone.
        if (f.type == kAutoInc && autoIncField_ < 0) autoIncField_ = static_cast<int>(i);
    }
    loadChain();
    checkCompanions();
    stamp_ = fileStamp(path_);
}

void ParadoxTable::openFiles() {
    if (options_.readOnly) {
        readOnlyReason_ = "the table was opened read-only";
        return;
    }
    // The constructor has already opened the file for reading. If opening for writing throws, the
    // assignment does not take place and file_ keeps that read handle, so the table still opens,
    // with a reason that makes beginWrite() refuse.
    try {
        file_ = BinaryFile(path_, BinaryFile::Mode::ReadWrite);
    } catch (const ReadOnlyError&) {
        readOnlyReason_ = "the file is not writable";
    }
}

// A code page named in the options beats the one in the header. The difference shows on failure: a
// page the caller asked for is an error, whereas one that only the header declares falls back to
// CP437 with a warning.
void ParadoxTable::chooseCodePage() {
    std::string name = options_.codePage;
    // A table that declares no code page (0) is read in the one given for such tables, else in
    // the DOS code page of the early versions.
    const bool given = !name.empty() || (header_.codePage == 0 && !options_.fallbackCodePage.empty());
    if (name.empty()) {
        name = header_.codePage ? "CP" + std::to_string(header_.codePage) : given ? options_.fallbackCodePage : "CP437";
    }
    try {
        codePage_ = CodePage::get(name);
    } catch (const FormatError& e) {
        if (given) throw FormatError(path_, e.what());
        warn("the table declares code page " + std::to_string(header_.codePage) +
             ", which this system cannot convert; its text is read as CP437");
        codePage_ = CodePage::get("CP437");
    }
}

// Keeps a badly damaged table from filling memory with messages. The first 100 are stored, the
// 101st is replaced by one closing notice, and later ones only raise the counter, so the list
// stops at 101 entries.
void ParadoxTable::warn(const std::string& message) {
    if (warnings_.size() < kWarningLimit) {
        warnings_.push_back(path_ + ": " + message);
    } else if (++suppressedWarnings_ == 1) {
        warnings_.push_back(path_ + ": further warnings were left out");
    }
}

// Block numbers start at 1, and 0 means "no block" in the links. Block 1 begins right after the
// header and block 3 two block sizes further on. Callers must not pass 0.
std::uint64_t ParadoxTable::blockOffset(std::uint16_t number) const {
    return header_.headerSize + std::uint64_t(number - 1) * header_.blockSize();
}

// Follows the next links from the header's first block and builds chain_ with fresh record ids.
// Each oddity is warned about and then limited to what the file can hold, so the readable records
// stay available, but any damage makes the table read-only.
void ParadoxTable::loadChain() {
    const std::uint64_t size = file_.size();
    const std::uint32_t blockSize = header_.blockSize();
    const std::uint64_t dataBytes = size - header_.headerSize;
    // Rounds up, so that a last block cut short still counts: one full block and 100 more bytes
    // give 2. The cap is there because block numbers have 16 bits.
    physicalBlocks_ = static_cast<std::uint32_t>(std::min<std::uint64_t>((dataBytes + blockSize - 1) / blockSize, 0xFFFF));
    bool damaged = false;
    if (header_.fileBlocks > physicalBlocks_) {
        warn("the header counts " + std::to_string(header_.fileBlocks) + " blocks but the file holds " +
             std::to_string(physicalBlocks_));
        damaged = true;
    }
    // Marks the blocks already walked. Without it, a next link pointing back into the chain would
    // keep the loop running forever.
    std::vector<bool> visited(physicalBlocks_ + 1, false);
    std::uint16_t number = header_.firstBlock;
    std::uint64_t total = 0;
    const std::uint32_t perBlock = header_.recordsPerBlock();
    while (number != 0) {
        if (number > physicalBlocks_) {
            warn("a block pointer names block " + std::to_string(number) + " but the file holds " +
                 std::to_string(physicalBlocks_) + "; the blocks after it were skipped");
            damaged = true;
            break;
        }
        if (visited[number]) {
            warn("the block chain loops back to block " + std::to_string(number) + "; reading stopped there");
            damaged = true;
            break;
        }
        visited[number] = true;
        unsigned char head[kBlockHeaderSize] = {};
        std::size_t got = file_.readAt(blockOffset(number), head, sizeof head);
        std::uint16_t next = getU16(head);
        // The block header stores the offset of the last record rather than a count, and a
        // negative value means the block is empty. With 50-byte records, 100 stands for 100 / 50 +
        // 1 = 3 records and 0 for one record.
        auto addSize = static_cast<std::int16_t>(getU16(head + 4));
        std::uint32_t count = addSize < 0 ? 0 : std::uint32_t(addSize) / header_.recordSize + 1;
        if (addSize >= 0 && addSize % header_.recordSize != 0) {
            warn("block " + std::to_string(number) + " has a record size that does not divide its data size");
            damaged = true;
        }
        if (count > perBlock) {
            warn("block " + std::to_string(number) + " claims " + std::to_string(count) + " records but holds at most " +
                 std::to_string(perBlock));
            count = perBlock;
            damaged = true;
        }
        // The bytes of this block that really exist after its header, which is less than a full
        // block only at the end of the file. With 1000 such bytes and 300-byte records, 3 records
        // are kept and the others the block claims are reported as skipped.
        std::uint64_t available = got < kBlockHeaderSize ? 0 : std::min<std::uint64_t>(blockSize, size - blockOffset(number)) - kBlockHeaderSize;
        if (count > available / header_.recordSize) {
            warn("block " + std::to_string(number) + " is cut off at the end of the file; " +
                 std::to_string(count - available / header_.recordSize) + " records were skipped");
            count = static_cast<std::uint32_t>(available / header_.recordSize);
            damaged = true;
        }
        Block block;
        block.number = number;
        if (count == 0) ++emptyBlocksAtLoad_;
        // Ids are handed out in table order starting at 1, which leaves 0 free to mean "no
        // record". They exist in memory only and are given out anew at each open.
        for (std::uint32_t i = 0; i < count; ++i) block.ids.push_back(nextId_++);
        total += count;
        chain_.push_back(std::move(block));
        number = next;
    }
    if (total != header_.recordCount) {
        warn("the header counts " + std::to_string(header_.recordCount) + " records but the blocks hold " +
             std::to_string(total) + "; the records found were read");
        damaged = true;
    }
    liveCount_ = total;
    // Indexed directly by record id, so its size must equal nextId_; appendRecord() keeps the two
    // in step. Entry 0 stays unused.
    blockOfId_.assign(nextId_, 0);
    for (const Block& b : chain_)
        for (RecordId id : b.ids) blockOfId_[id] = b.number;
    reindexChain();
    // Writing relies on the counts and links being right, so a damaged chain is opened for reading
    // only. A reason found earlier is kept.
    if (damaged && readOnlyReason_.empty())
        readOnlyReason_ = "the table is damaged (see its warnings); it is read-only until it is repaired";
}

// Rebuilds the map from block number to position in chain_. It must run after blocks are inserted,
// removed or renumbered, since locate() would otherwise look in the wrong block. Blocks that exist
// in the file but are not linked keep kNotInChain.
void ParadoxTable::reindexChain() {
    chainIndexOfBlock_.assign(std::size_t(physicalBlocks_) + 2, kNotInChain);
    for (std::size_t i = 0; i < chain_.size(); ++i) chainIndexOfBlock_[chain_[i].number] = static_cast<std::uint32_t>(i);
}

// Looks at the files beside the table and at its sort order for things that writing could not keep
// consistent. Such a finding never stops the table from opening; it sets a read-only reason,
// unless one is already there.
void ParadoxTable::checkCompanions() {
    bool hasBlobs = std::any_of(header_.fields.begin(), header_.fields.end(),
                                [](const FieldLayout& f) { return isBlobType(f.type); });
    std::string mb = findCompanion(path_, "mb");
    if (hasBlobs && mb.empty()) {
        warn("the blob file " + stem(path_) + ".mb is missing; blob values not held in the record read as NULL");
        if (readOnlyReason_.empty()) readOnlyReason_ = "the blob file (.mb) of the table is missing";
    } else if (!mb.empty() && hasBlobs) {
        // The blob file is opened for writing only while the table itself is still writable. If it
        // turns out to be read-only, it is opened again for reading and the whole table becomes
        // read-only, because a record and its blobs are written together.
        bool write = readOnlyReason_.empty();
        try {
            blobs_ = std::make_unique<BlobFile>(BinaryFile(mb, write ? BinaryFile::Mode::ReadWrite : BinaryFile::Mode::Read));
        } catch (const ReadOnlyError&) {
            blobs_ = std::make_unique<BlobFile>(BinaryFile(mb, BinaryFile::Mode::Read));
            readOnlyReason_ = "the blob file " + mb + " is not writable";
        }
        if (!blobs_->headerLooksRight()) {
            warn("the blob file " + mb + " does not start with a blob file header");
            if (readOnlyReason_.empty()) readOnlyReason_ = "the blob file of the table is damaged";
        }
    }
    // Text keys are kept in byte order, which is the "ascii" sort order; under another sort order
    // our inserts would put them where that order does not expect them.
    bool textKey = false;
    for (std::size_t i = 0; i < header_.keyFields && i < header_.fields.size(); ++i)
        textKey = textKey || header_.fields[i].type == kAlpha;
    if (header_.keyed() && textKey && header_.sortOrder != 0 && readOnlyReason_.empty())
        readOnlyReason_ = "the table is keyed on text under a language sort order (" + std::to_string(header_.sortOrder) +
                          ") that this program does not follow; it opens read-only so that its key order stays valid";
    std::vector<std::string> indexes = secondaryIndexFiles(path_);
    if (!indexes.empty() && readOnlyReason_.empty()) {
        std::string list;
        for (const auto& name : indexes) list += (list.empty() ? "" : ", ") + fileName(name);
        readOnlyReason_ = "the table has secondary indexes (" + list +
                          ") that this program does not maintain; it opens read-only so that they stay valid";
    }
}

std::string ParadoxTable::readBlock(std::uint16_t number) const {
    std::string bytes(header_.blockSize(), '\0');
    file_.readAt(blockOffset(number), bytes.data(), bytes.size());
    return bytes;
}

// Goes from id to block number, from there to chain position, and then searches the block's ids
// for the slot. It answers false for id 0, for ids not yet given out and for deleted records. The
// result holds only until the next change to the chain.
bool ParadoxTable::locate(RecordId id, Location& where) const {
    if (id == 0 || id >= blockOfId_.size() || blockOfId_[id] == 0) return false;
    std::uint32_t index = chainIndexOfBlock_[blockOfId_[id]];
    if (index == kNotInChain) return false;
    const auto& ids = chain_[index].ids;
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return false;
    where.chainIndex = index;
    where.slot = static_cast<std::size_t>(it - ids.begin());
    return true;
}

// An empty result is given as NULL, which matches encodeRecord(), where an empty blob is stored as
// NULL. A blob that cannot be read costs only this value, not the row.
db::Value ParadoxTable::decodeBlob(std::size_t field, const unsigned char* record, RecordId id) {
    const FieldLayout& f = header_.fields[field];
    try {
        std::string bytes = blobBytesOf(field, record);
        if (bytes.empty()) return db::Value::null();
        if (f.type == kMemo) return db::Value::string(codePage_->toUtf8(bytes));
        return db::Value::blob(std::move(bytes));
    } catch (const BadValue& e) {
        warn("record " + std::to_string(id) + ", field " + defs_[field].Name + ": " + e.what() + "; read as NULL");
        return db::Value::null();
    }
}

// A blob field holds a leader with the first bytes of the value, then a 4-byte pointer and a
// 4-byte length. A value no longer than the leader lies whole in the record, so a length of 7 with
// a 10-byte leader needs no blob file; a longer one is read through the pointer.
std::string ParadoxTable::blobBytesOf(std::size_t field, const unsigned char* record) {
    const FieldLayout& f = header_.fields[field];
    const unsigned char* p = record + f.offset;
    const std::uint16_t leader = leaderSize(f);
    const std::uint32_t pointer = getU32(p + leader);
    const std::uint32_t length = getU32(p + leader + 4);
    if (length == 0) return {};
    std::string bytes;
    if (length <= leader) {
        bytes.assign(reinterpret_cast<const char*>(p), length);
    } else {
        if (!blobs_) throw BadValue("the blob file is missing");
        bytes = blobs_->read(pointer, length);
    }
    if (f.type == kGraphic) bytes.erase(0, std::min<std::size_t>(8, bytes.size()));  // a graphic's own prefix
    return bytes;
}

// An empty `wanted` means all fields. Fields that are not wanted, or lie past the end of a shorter
// list, stay NULL, which also saves reading their blobs.
void ParadoxTable::decodeRecord(const unsigned char* record, RecordId id, const std::vector<bool>& wanted, db::Row& row) {
    row.assign(header_.fields.size(), db::Value::null());
    for (std::size_t i = 0; i < header_.fields.size(); ++i) {
        if (!wanted.empty() && (i >= wanted.size() || !wanted[i])) continue;
        const FieldLayout& f = header_.fields[i];
        if (isBlobType(f.type)) {
            row[i] = decodeBlob(i, record, id);
            continue;
        }
        try {
            row[i] = decodeFixed(f, record + f.offset, *codePage_);
        } catch (const BadValue& e) {
            warn("record " + std::to_string(id) + ", field " + defs_[i].Name + ": " + e.what() + "; read as NULL");
        }
    }
}

// Scans the chain one block at a time. It refers to the table without owning it, so the table must
// outlive the reader.
class ParadoxReader final : public RecordReader {
public:
    ParadoxReader(ParadoxTable& table, std::vector<bool> wanted) : table_(table), wanted_(std::move(wanted)) {}

    bool next(db::Row& row, RecordId& id) override {
        while (chainPos_ < table_.chain_.size()) {
            if (!loaded_) {
                const auto& block = table_.chain_[chainPos_];
                bytes_ = table_.readBlock(block.number);
                // Ids and bytes are copied at the same moment, so slot numbers fit both even if a
                // write changes the block during the scan.
                ids_ = block.ids;
                slot_ = 0;
                loaded_ = true;
            }
            if (slot_ < ids_.size()) {
                const auto* record = reinterpret_cast<const unsigned char*>(bytes_.data()) + kBlockHeaderSize +
                                     slot_ * table_.header_.recordSize;
                id = ids_[slot_++];
                table_.decodeRecord(record, id, wanted_, row);
                return true;
            }
            ++chainPos_;
            loaded_ = false;
        }
        return false;
    }

private:
    ParadoxTable& table_;
    std::vector<bool> wanted_;
    std::size_t chainPos_ = 0;
    std::size_t slot_ = 0;
    bool loaded_ = false;
    std::string bytes_;
    std::vector<RecordId> ids_;
};

std::unique_ptr<RecordReader> ParadoxTable::reader(std::vector<bool> wanted) {
    if (blobs_) blobs_->forgetReads();  // the scan reads the blobs as they are now
    return std::make_unique<ParadoxReader>(*this, std::move(wanted));
}

// Reads the record from the file again instead of using a buffered block, so it shows writes made
// since a scan passed it. An id that locates nothing gives false and leaves the row as it was.
bool ParadoxTable::readRecord(RecordId id, db::Row& row) {
    Location at;
    if (!locate(id, at)) return false;
    std::string record(header_.recordSize, '\0');
    file_.readExact(blockOffset(chain_[at.chainIndex].number) + kBlockHeaderSize + at.slot * header_.recordSize,
                    record.data(), record.size());
    if (blobs_) blobs_->forgetReads();  // one record read again: its blobs as they are now
    decodeRecord(reinterpret_cast<const unsigned char*>(record.data()), id, {}, row);
    return true;
}

}  // namespace formats::paradox
