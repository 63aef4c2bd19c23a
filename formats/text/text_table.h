// An open text table: the data file's records found once at open (where each starts and ends),
// read on demand, and rewritten in place for appends, updates and deletes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "formats/common/file_io.h"
#include "formats/common/table_file.h"
#include "formats/text/record_format.h"

namespace formats::text {

class TextTable : public TableFile {
public:
    // Opens `path` with the schema file beside it, or, without one, as delimited text with a
    // header line (every field text). Throws FormatError naming the file that fails.
    static std::unique_ptr<TextTable> open(const std::string& path, const OpenOptions& options);

    const std::string& path() const override { return path_; }
    const std::vector<db::TFieldDef>& fields() const override { return fields_; }
    const std::vector<std::string>& warnings() const override { return warnings_; }
    std::string readOnlyReason() const override { return readOnlyReason_; }
    std::uint64_t recordCount() const override { return live_; }
    std::unique_ptr<RecordReader> reader(std::vector<bool> wanted = {}) override;
    bool readRecord(RecordId id, db::Row& row) override;
    RecordId appendRecord(const db::Row& row) override;
    using TableFile::updateRecord;
    void updateRecord(RecordId id, const db::Row& row, const std::vector<bool>& changed) override;
    void deleteRecord(RecordId id) override;
    // A statement's writes share one opening of the file and its lock, from the first to the release.
    void holdWrites() override { holding_ = true; }
    void releaseWrites() override;
    // Appends the rows with one lock and one write; all or none (a row that does not fit fails
    // before any is written). Answers the id of the first.
    std::vector<RecordId> appendRecords(const std::vector<db::Row>& rows) override;

    // Whether a schema file describes the table (else its layout was sniffed).
    bool hasSchema() const { return format_->layout().hasSchema; }
    const Layout& layout() const { return format_->layout(); }

private:
    friend class TextReader;
    struct Entry {
        std::uint64_t offset = 0;
        std::uint64_t line = 0;  // physical line, for messages
        std::uint32_t length = 0;
        std::uint8_t eol = 0;
        bool alive = true;
    };

    TextTable(const std::string& path, BinaryFile file);
    void openWithSchema(const std::string& schemaPath, const OpenOptions& options);
    void openSniffed(const OpenOptions& options);
    void scanRecords(std::uint64_t start, std::uint64_t firstLine, char separator, char quote);
    void sizeSniffedFields();
    void addWarning(const std::string& message);
    void decodeEntry(const Entry& entry, std::string_view bytes, const std::vector<bool>& wanted, db::Row& row);
    std::string readEntry(const Entry& entry) const;
    Entry& liveEntry(RecordId id);
    std::string encode(const db::Row& row, std::string_view original, const std::vector<bool>& changed = {}) const;
    // One write: the file opened for writing and locked (its own opening, or the one held for a
    // statement's writes). When a write of its own opening ends, the file as it then is becomes
    // this table's own stamp, before the lock goes with the file (held writes: at the release).
    struct Write {
        std::optional<BinaryFile> owned;
        BinaryFile& file;
        TextTable& table;
        Write(BinaryFile&& opened, TextTable& owner) : owned(std::move(opened)), file(*owned), table(owner) {}
        Write(BinaryFile& held, TextTable& owner) : file(held), table(owner) {}
        Write(const Write&) = delete;
        Write& operator=(const Write&) = delete;
        ~Write() {
            if (owned) table.stamp_ = fileStamp(table.path_);
        }
    };
    Write beginWrite();
    void shiftAfter(std::size_t index, std::int64_t delta, std::int64_t lineDelta);

    std::string path_;
    BinaryFile file_;
    std::unique_ptr<RecordFormat> format_;
    std::vector<db::TFieldDef> fields_;
    std::vector<std::string> warnings_;
    std::unordered_set<std::string> warned_;
    std::string readOnlyReason_;
    std::vector<Entry> entries_;  // by RecordId - 1; deleted ones stay, marked
    std::uint64_t live_ = 0;
    std::uint64_t fileSize_ = 0;
    FileStamp stamp_;  // the file as this table last saw it: at open, or after its own last write
    bool holding_ = false;
    std::unique_ptr<BinaryFile> held_;  // open and locked from a held write to releaseWrites()
    std::uint64_t bomLength_ = 0;
    std::uint64_t dataEnd_ = 0;   // before a final end-of-file byte (0x1A), which stays last
    std::uint64_t nextLine_ = 1;
    std::string eol_ = "\r\n";    // what the file already uses
    std::uint64_t generation_ = 0;  // changes with every write, so readers refill their buffers
    bool endsWithLineEnd_ = false;  // known after our own append: the next needs no look
};

}  // namespace formats::text
