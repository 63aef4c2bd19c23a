// An open Paradox table: the header, the chain of data blocks in table order, and the identity of
// every record for as long as the object lives (records move between blocks when keyed inserts
// split blocks or deletes empty them; the map follows them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/common/codepage.h"
#include "formats/common/file_io.h"
#include "formats/common/table_file.h"
#include "formats/paradox/px_blobs.h"
#include "formats/paradox/px_format.h"
#include "formats/paradox/px_index.h"

namespace formats::paradox {

class ParadoxTable final : public TableFile {
public:
    ParadoxTable(const std::string& path, const OpenOptions& options);

    const std::string& path() const override { return path_; }
    const std::vector<db::TFieldDef>& fields() const override { return defs_; }
    const std::vector<std::string>& warnings() const override { return warnings_; }
    std::string readOnlyReason() const override { return readOnlyReason_; }
    std::size_t keyFieldCount() const override { return header_.keyed() ? header_.keyFields : 0; }
    std::uint64_t recordCount() const override { return liveCount_; }
    std::unique_ptr<RecordReader> reader(std::vector<bool> wanted = {}) override;
    bool readRecord(RecordId id, db::Row& row) override;

    RecordId appendRecord(const db::Row& row) override;
    using TableFile::updateRecord;
    void updateRecord(RecordId id, const db::Row& row, const std::vector<bool>& changed) override;
    void deleteRecord(RecordId id) override;
    void holdWrites() override { holding_ = true; }
    void releaseWrites() override;

private:
    friend class ParadoxReader;
    struct Block {
        std::uint16_t number = 0;
        std::vector<RecordId> ids;  // one per record, in slot order
    };
    struct Location {
        std::size_t chainIndex = 0;
        std::size_t slot = 0;
    };
    // A blob value waiting to be stored once the record has passed every check.
    struct PendingBlob {
        std::size_t field = 0;
        std::string bytes;
    };

    // Reading (px_table.cpp).
    void openFiles();
    void chooseCodePage();
    void loadChain();
    void checkCompanions();
    void warn(const std::string& message);
    std::string readBlock(std::uint16_t number) const;
    std::uint64_t blockOffset(std::uint16_t number) const;
    void decodeRecord(const unsigned char* record, RecordId id, const std::vector<bool>& wanted, db::Row& row);
    db::Value decodeBlob(std::size_t field, const unsigned char* record, RecordId id);
    bool locate(RecordId id, Location& where) const;
    void reindexChain();

    // Writing (px_table_write.cpp).
    // The lock of one write: taken by beginWrite(), let go when the guard goes unless the writes
    // are held (then at releaseWrites()).
    class WriteGuard {
    public:
        explicit WriteGuard(ParadoxTable& table) : table_(&table) {}
        WriteGuard(WriteGuard&& other) noexcept : table_(std::exchange(other.table_, nullptr)) {}
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;
        WriteGuard& operator=(WriteGuard&&) = delete;
        ~WriteGuard() {
            if (table_) table_->endWrite();
        }

    private:
        ParadoxTable* table_;
    };
    [[nodiscard]] WriteGuard beginWrite();
    void endWrite();
    // The record's bytes for `row`; with `base`, only the fields marked in `changed` (empty: all)
    // are encoded over a copy of it, and the others keep its bytes.
    std::string encodeRecord(const db::Row& row, std::vector<PendingBlob>& blobs, const std::string* base = nullptr,
                             const std::vector<bool>& changed = {});
    void storeBlobs(std::string& record, std::vector<PendingBlob>& blobs, const std::string* oldRecord);
    void releaseBlobs(const std::string& record, const std::string* keptBy);
    std::string blobBytesOf(std::size_t field, const unsigned char* record);
    void assignAutoInc(std::string& record, bool explicitValueGiven);
    void scanAutoInc();
    void placeUnkeyed(const std::string& record, RecordId id);
    Location findKeyed(const std::string& record, const RecordId* ignore);
    // Both answer whether the chain changed shape (a block added or removed).
    bool placeKeyed(const std::string& record, RecordId id, Location at);
    bool removeAt(Location at);
    void removeEmptyBlock(std::size_t chainIndex);
    void writeChainHeader(std::size_t chainIndex);
    void writeBlockHeader(std::uint16_t number, std::uint16_t next, std::uint16_t prev, std::size_t count);
    void writeCounters();
    void loadFirstKeys();
    void rebuildPrimaryIndex();
    // After a change to the block at `chainIndex` (or to the chain's shape when it is negative).
    void refreshPrimaryIndex(std::ptrdiff_t chainIndex);
    [[noreturn]] void keyViolation(const std::string& record);
    std::string keyText(const std::string& record);

    std::string path_;
    OpenOptions options_;
    BinaryFile file_;
    std::unique_ptr<BlobFile> blobs_;
    Header header_;
    std::string rawTableName_;
    std::vector<db::TFieldDef> defs_;
    std::vector<std::string> warnings_;
    std::size_t suppressedWarnings_ = 0;
    std::string readOnlyReason_;
    std::shared_ptr<const CodePage> codePage_;

    std::vector<Block> chain_;
    std::vector<std::uint32_t> chainIndexOfBlock_;  // by block number; npos32 when not in the chain
    std::vector<std::uint16_t> blockOfId_;          // by record id; 0 when the record is gone
    std::uint32_t physicalBlocks_ = 0;
    std::uint64_t liveCount_ = 0;
    RecordId nextId_ = 1;

    std::vector<std::string> firstKeys_;  // keyed tables: the first key of each chain block
    bool firstKeysLoaded_ = false;
    int autoIncField_ = -1;
    bool autoIncScanned_ = false;
    std::int64_t maxAutoInc_ = 0;
    bool locked_ = false;
    bool holding_ = false;
    // The file as this object last saw it (at open, or when its writes let the lock go): another
    // writer changes it, even where it leaves the counts as they were.
    FileStamp stamp_;
    std::string counterImage_;  // header bytes 0x06..0x4C as last written
    PrimaryIndex primaryIndex_;
    std::size_t emptyBlocksAtLoad_ = 0;
};

}  // namespace formats::paradox
