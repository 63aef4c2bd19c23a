// An open .dbf table: reads records in large chunks, and appends, updates and flags records as
// deleted in place. Each write opens the file for writing, holds an exclusive lock on it for the
// duration of the write, checks every value before changing a byte, stores memo values first,
// then the records, then the header's count and date.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/common/codepage.h"
#include "formats/common/file_io.h"
#include "formats/common/table_file.h"
#include "formats/dbase/header.h"
#include "formats/dbase/memo_file.h"
#include "formats/dbase/record_codec.h"

namespace formats::dbase {

class DbfTable final : public formats::TableFile {
public:
    DbfTable(const std::string& path, const formats::OpenOptions& options);
    // Brings the header up to date when writes are still held.
    ~DbfTable() override;

    const std::string& path() const override { return path_; }
    const std::vector<db::TFieldDef>& fields() const override { return fields_; }
    const std::vector<std::string>& warnings() const override { return warnings_; }
    std::string readOnlyReason() const override { return readOnlyReason_; }

    std::uint64_t recordCount() const override;
    std::unique_ptr<RecordReader> reader(std::vector<bool> wanted = {}) override;
    bool readRecord(RecordId id, db::Row& row) override;

    RecordId appendRecord(const db::Row& row) override;
    using TableFile::updateRecord;
    void updateRecord(RecordId id, const db::Row& row, const std::vector<bool>& changed) override;
    void deleteRecord(RecordId id) override;

    // Appends many rows with one lock, one write of the records and one header update: the bulk
    // path of a batch move. Answers the new records' ids, in order.
    std::vector<RecordId> appendRecords(const std::vector<db::Row>& rows) override;

    void holdWrites() override { holding_ = true; }
    void releaseWrites() override;

    // The last-update date that writes stamp into the header; today's date unless set.
    void setUpdateDate(const db::Date& date) { updateDate_ = date; }

    const Header& header() const { return header_; }
    const std::string& codePageName() const { return codePage_->name(); }
    // Records in the file, deleted ones included (the ids run from 1 to this).
    std::uint64_t estimatedRecordCount() const override { return records_; }

private:
    friend class DbfReader;
    struct WriteSession;

    void openMemo();
    void checkCounts(std::uint64_t fileSize);
    void decideReadOnly(const formats::OpenOptions& options);
    // The session of a write: the one held, or a new one (the file opened for writing, locked,
    // its count read again). endWrite() closes it unless writes are held.
    WriteSession& beginWrite();
    void endWrite();
    // Sets the record count; the header takes it with the date now, or the date waits for the
    // release when writes are held and the count did not change.
    void finishWrite(WriteSession& session, std::uint64_t newRecords);
    void writeHeaderCount(WriteSession& session);
    // Encodes a batch that needs more than the codec: autoincrement values filled in (autoNext:
    // visible field, next value) or memo values kept in `memos` for storeMemos().
    void encodeFilledRows(const std::vector<db::Row>& rows, std::vector<std::pair<std::size_t, std::int64_t>>& autoNext,
                          std::vector<std::vector<PendingMemo>>& memos, char* records) const;
    // Stores the memos of each record (memos[r] for the record at records + r * recordLength) with
    // one append, and points the records' fields at them.
    void storeMemos(WriteSession& session, const std::vector<std::vector<PendingMemo>>& memos, char* records);
    void readRaw(RecordId id, std::string& record) const;
    // What of a header says where and how the fields lie: the version, the header and record
    // lengths, each field's name, type, offset, length and decimals (not the date, the count or
    // an autoincrement's next value, which writes change).
    static std::string layoutOf(const Header& header);
    db::Date today() const;

    std::string path_;
    BinaryFile file_;
    Header header_;
    std::string layout_;  // layoutOf() the header as opened, names as the file spells them
    std::shared_ptr<const CodePage> codePage_;
    std::unique_ptr<RecordCodec> codec_;
    std::string memoPath_;
    std::unique_ptr<MemoFile> memo_;
    std::vector<db::TFieldDef> fields_;
    std::vector<std::string> warnings_;
    std::string readOnlyReason_;
    std::uint64_t records_ = 0;                    // records the reader trusts
    mutable std::optional<std::uint64_t> live_;   // counted on first ask, then kept up to date
    std::optional<db::Date> updateDate_;
    std::string appendBuffer_;                    // the records of the last batch appended
    std::unique_ptr<WriteSession> session_;       // open while a write runs, or while held
    bool holding_ = false;
};

}  // namespace formats::dbase
