#include "formats/dbase/dbf_table.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "types/scope_guard.h"
#include "formats/common/format_error.h"
#include "formats/common/scan_progress.h"
#include "formats/dbase/field_bytes.h"
#include "formats/dbase/language_driver.h"
#include "formats/dbase/text_decoder.h"
#include "formats/dbase/warnings.h"

namespace formats::dbase {

namespace {

// The reader decodes from buffers of about this size: large enough that the read calls cost
// little, small enough that a buffer's records are still in the core's own cache when decoded.
constexpr std::size_t kChunkBytes = 128 << 10;
// Chunks that a count reads between two reports of its pass (formats/common/scan_progress.h):
// a table of a few megabytes is counted without one.
constexpr std::uint64_t kChunksBetweenReports = 16;
constexpr std::size_t kFirstChunkBytes = 64 << 10;  // its first read: the first rows show at once
// An append's buffer for more records than this is not kept for the next batch.
constexpr std::size_t kKeptAppendBytes = 4 << 20;

std::string le32Bytes(std::uint32_t v) {
    std::string out(4, '\0');
    putLe(out.data(), v, 4);
    return out;
}

std::size_t recordsPerChunk(std::uint16_t recordLength, std::size_t chunkBytes = kChunkBytes) {
    return std::max<std::size_t>(1, chunkBytes / recordLength);
}

}  // namespace

struct DbfTable::WriteSession {
    BinaryFile file;
    std::unique_ptr<MemoFile> memo;
    bool headerDue = false;  // the count or date changed and the header does not say so yet
};

class DbfReader final : public RecordReader {
public:
    DbfReader(DbfTable& table, std::vector<bool> wanted) : table_(table), wanted_(std::move(wanted)) {}

    bool next(db::Row& row, RecordId& id) override {
        if (taken_ == batchCount_ && !fillBatch()) return false;
        // The caller's row takes the decoded one's place, to be filled again by a later batch:
        // the rows go round, and their values keep their kinds and buffers.
        row.swap(batch_[taken_]);
        id = ids_[taken_++];
        return true;
    }

    bool decodeMore(const std::vector<bool>& wanted, db::Row& row) override {
        if (taken_ == 0) return false;
        table_.codec_->decode(records_[taken_ - 1], ids_[taken_ - 1], wanted, table_.memo_.get(), row, table_.warnings_, true);
        return true;
    }

private:
    // Decodes the next live records of the chunk, up to a batch; false at the end of the table.
    // A batch lies within one chunk, so that its records stay in the buffer until the next batch.
    [[gnu::noinline]] bool fillBatch() {
        taken_ = batchCount_ = 0;
        std::size_t count = 0;
        while (count == 0) {
            if (position_ == count_ && !loadChunk()) return false;
            // Locals: the stores into ids_ could otherwise be taken to change the members.
            const std::size_t end = std::min(count_, position_ + batchLimit_), length = length_;
            const RecordId first = first_;
            const unsigned char* record = buffer_.data() + position_ * length;
            for (std::size_t p = position_; p < end; ++p, record += length) {
                records_[count] = record;
                ids_[count] = first + p;
                count += record[0] != '*';  // a deleted record's place is taken by the next
            }
            position_ = end;
        }
        table_.codec_->decodeBatch(records_.data(), ids_.data(), count, wanted_, table_.memo_.get(), batch_.data(),
                                   table_.warnings_);
        batchCount_ = count;  // only now: a decode that throws leaves no half-made rows to hand out
        return true;
    }

    // Reads the records after the last chunk's; false at the end of the table. Out of line, so
    // that next() stays small for the rows in between.
    [[gnu::noinline]] bool loadChunk() {
        if (nextToLoad_ > table_.records_) return false;
        const std::uint64_t want = std::min<std::uint64_t>(recordsPerChunk(static_cast<std::uint16_t>(length_), chunkBytes_),
                                                           table_.records_ - nextToLoad_ + 1);
        chunkBytes_ = std::min(chunkBytes_ * 4, kChunkBytes);
        buffer_.resize(want * length_);
        const std::size_t got =
            table_.file_.readAt(table_.header_.headerLength + (nextToLoad_ - 1) * length_, buffer_.data(), buffer_.size());
        count_ = got / length_;
        position_ = 0;
        if (count_ == 0) {
            addWarning(table_.warnings_, table_.path_ + ": the file ends before record " + std::to_string(nextToLoad_));
            return false;
        }
        first_ = nextToLoad_;
        nextToLoad_ += count_;
        return true;
    }

    // Records decoded together: enough that a field's loop runs long, few enough that their rows
    // stay in the core's own cache between the fields. Memo values may be large, and are read one
    // record at a time, so that no more than one record's are held.
    static constexpr std::size_t kBatchRecords = 64;

    DbfTable& table_;
    const std::size_t length_ = table_.header_.recordLength;
    std::vector<bool> wanted_;
    std::vector<unsigned char> buffer_;
    std::size_t chunkBytes_ = kFirstChunkBytes;
    RecordId nextToLoad_ = 1;
    RecordId first_ = 1;
    std::size_t count_ = 0;
    std::size_t position_ = 0;  // the next record of the chunk to put in a batch
    std::array<db::Row, kBatchRecords> batch_;
    std::array<const unsigned char*, kBatchRecords> records_{};
    std::array<RecordId, kBatchRecords> ids_{};
    const std::size_t batchLimit_ = table_.codec_->memoFields() ? 1 : kBatchRecords;
    std::size_t batchCount_ = 0;
    std::size_t taken_ = 0;  // rows of the batch that next() has handed out
};

DbfTable::DbfTable(const std::string& path, const formats::OpenOptions& options)
    : path_(path), file_(path, BinaryFile::Mode::Read) {
    const std::uint64_t size = file_.size();
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, 65535)), '\0');
    file_.readAt(0, head.data(), head.size());
    header_ = parseHeader(path_, head, size);
    for (auto& w : header_.warnings) addWarning(warnings_, w);
    layout_ = layoutOf(header_);

    std::string pageName = options.codePage;
    if (pageName.empty()) pageName = codePageOfLanguageDriver(header_.languageDriver);
    if (pageName.empty()) {
        pageName = options.fallbackCodePage.empty() ? std::string(kDefaultCodePage) : options.fallbackCodePage;
        if (header_.languageDriver != 0)
            addWarning(warnings_, path_ + ": the language driver byte " + std::to_string(header_.languageDriver) +
                                      " names no known code page; text is read as " + pageName);
    }
    try {
        codePage_ = CodePage::get(pageName);
    } catch (const FormatError& e) {
        throw FormatError(path_, e.what());
    }
    TextDecoder names(codePage_);
    for (auto& f : header_.fields) {
        f.name = names.toUtf8(f.name);
        if (f.def.FieldNo > 0) {
            f.def.Name = f.name;
            fields_.push_back(f.def);
        }
    }
    codec_ = std::make_unique<RecordCodec>(path_, header_, codePage_);
    openMemo();
    checkCounts(size);
    decideReadOnly(options);
}

void DbfTable::openMemo() {
    if (!header_.hasMemoFields()) return;
    MemoLayout layout = header_.memoLayout;
    std::string dbt = findCompanion(path_, "dbt"), fpt = findCompanion(path_, "fpt");
    if (layout == MemoLayout::FoxPro) memoPath_ = fpt;
    else if (!dbt.empty()) memoPath_ = dbt;
    else if (!fpt.empty() && header_.level == Level::DBase3) {
        memoPath_ = fpt;  // a FoxPro 2 table that kept the dBASE III version byte
        layout = MemoLayout::FoxPro;
    }
    if (memoPath_.empty()) {
        addWarning(warnings_, path_ + ": the memo file (" + std::string(layout == MemoLayout::FoxPro ? ".fpt" : ".dbt") +
                                  ") is missing; memo fields read as null");
        return;
    }
    try {
        memo_ = std::make_unique<MemoFile>(memoPath_, layout, false);
        header_.memoLayout = layout;
    } catch (const FormatError& e) {
        addWarning(warnings_, std::string(e.what()) + "; memo fields read as null");
        memoPath_.clear();
    }
}

void DbfTable::checkCounts(std::uint64_t fileSize) {
    const std::uint64_t length = header_.recordLength;
    const std::uint64_t data = fileSize - header_.headerLength;
    const std::uint64_t physical = data / length;
    records_ = std::min<std::uint64_t>(header_.recordCount, physical);
    if (header_.recordCount > physical)
        addWarning(warnings_, path_ + ": the header counts " + std::to_string(header_.recordCount) + " records but the file holds " +
                                  std::to_string(physical) + "; " + std::to_string(physical) + " are read");
    else if (header_.recordCount < physical)
        addWarning(warnings_, path_ + ": the file holds " + std::to_string(physical) + " records but the header counts " +
                                  std::to_string(header_.recordCount) + "; only those are read");
    // What follows the records should be the end-of-file byte at most.
    std::uint64_t tailStart = header_.headerLength + physical * length;
    std::uint64_t tail = fileSize - tailStart;
    if (tail > 0 && header_.recordCount >= physical) {
        std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(tail, length)), '\0');
        file_.readAt(tailStart, bytes.data(), bytes.size());
        if (bytes.find_first_not_of(std::string("\x1A\0", 2)) != std::string::npos)
            addWarning(warnings_, path_ + ": the file ends with " + std::to_string(tail) +
                                      " bytes that are not a whole record; they are skipped");
    }
}

void DbfTable::decideReadOnly(const formats::OpenOptions& options) {
    auto refuse = [&](const std::string& why) {
        if (readOnlyReason_.empty()) readOnlyReason_ = why;
    };
    if (options.readOnly) refuse("the table was opened read-only");
    if (::access(path_.c_str(), W_OK) != 0) refuse(std::string("the file cannot be written: ") + std::strerror(errno));
    if (header_.tableFlags & 0x01) {
        const bool fox = header_.level == Level::FoxPro || header_.level == Level::VisualFoxPro;
        refuse(std::string("the table has a production index (") + (fox ? ".cdx" : ".mdx") +
               ") that this program does not maintain; writing would leave it stale");
    }
    if (header_.incompleteTransaction) refuse("the table is marked as being inside an unfinished dBASE IV transaction");
    if (header_.encrypted) refuse("the table is encrypted");
    if (header_.hasUnknownFields()) refuse("the table has fields of a type this program cannot write");
    if (header_.hasMemoFields() && !memo_) refuse("the memo file is missing or unreadable");
    // A writer that holds the file may be between its records and the count that covers them: the
    // counts are then judged under the write lock (beginWrite), not here.
    try {
        file_.lockShared(false);
        file_.unlock();
    } catch (const FormatError&) {
        return;
    }
    const std::uint64_t size = file_.size();
    const std::uint64_t physical = (size - header_.headerLength) / header_.recordLength;
    if (header_.recordCount != physical)
        refuse("the record count in the header disagrees with the file's size; the table needs repair before it is written");
    const std::uint64_t tailStart = header_.headerLength + physical * header_.recordLength;
    if (size > tailStart) {
        std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size - tailStart, header_.recordLength)), '\0');
        file_.readAt(tailStart, bytes.data(), bytes.size());
        if (bytes.find_first_not_of(std::string("\x1A\0", 2)) != std::string::npos)
            refuse("the file ends with bytes that are not a whole record; the table needs repair before it is written");
    }
}

std::uint64_t DbfTable::recordCount() const {
    if (live_) return *live_;
    const std::size_t length = header_.recordLength;
    std::vector<unsigned char> buffer(recordsPerChunk(header_.recordLength) * length);
    std::uint64_t live = 0, chunks = 0;
    for (RecordId next = 1; next <= records_;) {
        std::uint64_t want = std::min<std::uint64_t>(buffer.size() / length, records_ - next + 1);
        std::size_t got = file_.readAt(header_.headerLength + (next - 1) * length, buffer.data(), want * length) / length;
        if (got == 0) break;
        for (std::size_t i = 0; i < got; ++i)
            if (buffer[i * length] != '*') ++live;
        next += got;
        if (++chunks % kChunksBetweenReports == 0) ReportScanProgress(path_);
    }
    live_ = live;
    return live;
}

std::unique_ptr<RecordReader> DbfTable::reader(std::vector<bool> wanted) {
    if (memo_) memo_->forgetReads();  // the scan reads the memos as they are now
    return std::make_unique<DbfReader>(*this, std::move(wanted));
}

void DbfTable::readRaw(RecordId id, std::string& record) const {
    record.resize(header_.recordLength);
    file_.readExact(header_.headerLength + (id - 1) * header_.recordLength, record.data(), record.size());
}

bool DbfTable::readRecord(RecordId id, db::Row& row) {
    if (id == 0 || id > records_) return false;
    std::string record;
    readRaw(id, record);
    if (record[0] == '*') return false;
    if (memo_) memo_->forgetReads();  // one record read again: its memos as they are now
    codec_->decode(reinterpret_cast<const unsigned char*>(record.data()), id, {}, memo_.get(), row, warnings_);
    return true;
}

db::Date DbfTable::today() const {
    if (updateDate_) return *updateDate_;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return db::Date{local.tm_year + 1900, static_cast<std::uint8_t>(local.tm_mon + 1), static_cast<std::uint8_t>(local.tm_mday)};
}

DbfTable::WriteSession& DbfTable::beginWrite() {
    if (!readOnlyReason_.empty()) throw ReadOnlyError(path_, "the table is read-only: " + readOnlyReason_);
    // A held session keeps its lock: nobody else has written since it began.
    if (session_) return *session_;
    auto opened = std::make_unique<WriteSession>(WriteSession{BinaryFile(path_, BinaryFile::Mode::ReadWrite), nullptr});
    WriteSession& session = *opened;
    session.file.lockExclusive();
    // Memos compared with new values are read as the file is now (a transaction given back may
    // have cut blocks that new memos then took).
    if (memo_) memo_->forgetReads();
    // Another program may have appended since we looked: take the header's count again. One that
    // gave the table other fields would have records written in the old layout at the wrong places.
    std::string bytes(header_.headerLength, '\0');
    bytes.resize(session.file.readAt(0, bytes.data(), bytes.size()));
    if (layoutOf(parseHeader(path_, bytes, session.file.size())) != layout_)
        throw FormatError(path_, "the table's fields were changed by another program since it was opened; open it again");
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint64_t count = le32(head + 4);
    const std::uint64_t size = session.file.size();
    const std::uint64_t physical = size < header_.headerLength ? 0 : (size - header_.headerLength) / header_.recordLength;
    if (count > physical)
        throw FormatError(path_, "the header now counts " + std::to_string(count) + " records but the file holds " +
                                     std::to_string(physical) + "; another program may be writing it");
    if (count < physical)
        throw ReadOnlyError(path_, "the table is read-only: the record count in the header disagrees with the file's size; "
                                   "the table needs repair before it is written");
    // Fewer records than we knew: another program packed the table, and our record numbers now
    // name other records.
    if (count < records_)
        throw FormatError(path_, "the table holds " + std::to_string(count) + " records, not the " + std::to_string(records_) +
                                     " it held when it was read: another program packed it; open it again");
    if (count != records_) {
        records_ = count;
        live_.reset();
    }
    if (header_.hasMemoFields()) session.memo = std::make_unique<MemoFile>(memoPath_, header_.memoLayout, true);
    session_ = std::move(opened);
    return *session_;
}

std::string DbfTable::layoutOf(const Header& header) {
    std::string key;
    const auto number = [&key](std::uint64_t n) { key += std::to_string(n) + ','; };
    number(header.version);
    number(header.headerLength);
    number(header.recordLength);
    for (const FieldLayout& f : header.fields) {
        key += f.name + '\0' + f.type;
        number(f.offset);
        number(f.length);
        number(f.decimals);
    }
    return key;
}

void DbfTable::endWrite() {
    if (!holding_) session_.reset();
}

void DbfTable::finishWrite(WriteSession& session, std::uint64_t newRecords) {
    // A new count is written at once, so that whoever opens the file sees every record written;
    // only the date of updates and deletes waits for the release of held writes.
    const bool counted = newRecords != records_;
    records_ = newRecords;
    session.headerDue = true;
    if (!holding_ || counted) writeHeaderCount(session);
}

void DbfTable::writeHeaderCount(WriteSession& session) {
    session.file.writeAt(1, encodeDateAndCount(header_.level, today(), static_cast<std::uint32_t>(records_)));
    session.headerDue = false;
}

void DbfTable::releaseWrites() {
    holding_ = false;
    std::unique_ptr<WriteSession> session = std::move(session_);
    if (session && session->headerDue) writeHeaderCount(*session);
}

DbfTable::~DbfTable() {
    try {
        releaseWrites();
    } catch (const std::exception&) {
        // Only a date waits for the release (counts are written at once): a file that cannot
        // take it now keeps its older date.
    }
}

void DbfTable::storeMemos(WriteSession& session, const std::vector<std::vector<PendingMemo>>& memos, char* records) {
    std::vector<MemoFile::NewMemo> all;
    for (const auto& pending : memos)
        for (const auto& m : pending) all.push_back({m.bytes, m.type});
    if (all.empty()) return;
    const std::vector<std::uint32_t> blocks = session.memo->appendAll(all);
    std::size_t next = 0;
    for (std::size_t r = 0; r < memos.size(); ++r)
        for (const auto& m : memos[r]) codec_->setMemoPointer(m.field, blocks[next++], records + r * header_.recordLength);
}

// One row at a time: the next autoincrement values go into a copy of the row.
void DbfTable::encodeFilledRows(const std::vector<db::Row>& rows, std::vector<std::pair<std::size_t, std::int64_t>>& autoNext,
                                std::vector<std::vector<PendingMemo>>& memos, char* records) const {
    const auto& visible = codec_->visible();
    std::vector<PendingMemo> scratch;
    db::Row filled;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const db::Row* row = &rows[r];
        if (!autoNext.empty()) {
            filled = rows[r];
            if (filled.size() != visible.size()) filled.resize(visible.size());
            for (auto& [v, next] : autoNext) {
                const auto step = std::max<std::int64_t>(1, header_.fields[visible[v]].autoIncrementStep);
                if (filled[v].isNull()) {
                    filled[v] = db::Value::integer(next);
                    next += step;
                } else if (filled[v].kind() == db::Value::Kind::Integer) {
                    next = std::max(next, filled[v].integerValue() + step);
                }
            }
            if (rows[r].size() == visible.size()) row = &filled;
        }
        std::vector<PendingMemo>& pending = memos.empty() ? scratch : memos[r];
        codec_->encodeNew(*row, records + r * header_.recordLength, pending);
        for (const auto& m : pending)
            if (memo_) memo_->validate(m.bytes);
    }
}

RecordId DbfTable::appendRecord(const db::Row& row) { return appendRecords({row}).front(); }

std::vector<RecordId> DbfTable::appendRecords(const std::vector<db::Row>& rows) {
    if (!readOnlyReason_.empty()) throw ReadOnlyError(path_, "the table is read-only: " + readOnlyReason_);
    if (rows.empty()) return {};
    const std::size_t length = header_.recordLength;
    const auto& visible = codec_->visible();
    // Every value is checked and encoded before the file is touched.
    std::vector<std::pair<std::size_t, std::int64_t>> autoNext;  // field index, next value
    for (std::size_t v = 0; v < visible.size(); ++v)
        if (header_.fields[visible[v]].autoIncrement) autoNext.emplace_back(v, header_.fields[visible[v]].nextAutoIncrement);
    // All records of the batch are encoded into one buffer, kept between batches so that a bulk
    // load does not allocate (and fault in) a fresh one each time.
    std::string& block = appendBuffer_;
    block.resize(rows.size() * length + 1);
    std::vector<std::vector<PendingMemo>> memos(header_.hasMemoFields() ? rows.size() : 0);
    // Nothing to fill in and no memos to keep: the codec takes the whole batch in one call.
    if (autoNext.empty() && memos.empty())
        codec_->encodeNewRows(rows.data(), rows.size(), block.data());
    else
        encodeFilledRows(rows, autoNext, memos, block.data());
    block.back() = '\x1A';
    WriteSession& session = beginWrite();
    const db::ScopeExit end([this] { endWrite(); });
    const std::uint64_t first = records_ + 1;
    storeMemos(session, memos, block.data());
    session.file.writeAt(header_.headerLength + records_ * length, block);
    // A buffer for more than a few MiB of records is not worth keeping.
    if (block.capacity() > kKeptAppendBytes) std::string().swap(block);
    for (auto& [v, next] : autoNext) {
        FieldLayout& f = header_.fields[visible[v]];
        f.nextAutoIncrement = next;
        const std::size_t at = f.descriptorOffset + (header_.level == Level::DBase7 ? 40 : 19);
        session.file.writeAt(at, le32Bytes(static_cast<std::uint32_t>(next)));
    }
    if (live_) *live_ += rows.size();
    finishWrite(session, records_ + rows.size());
    std::vector<RecordId> ids(rows.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = first + i;
    return ids;
}

void DbfTable::updateRecord(RecordId id, const db::Row& row, const std::vector<bool>& changed) {
    WriteSession& session = beginWrite();
    const db::ScopeExit end([this] { endWrite(); });
    if (id == 0 || id > records_) throw FormatError(path_, "there is no record " + std::to_string(id));
    std::string current;
    session.file.readExact(header_.headerLength + (id - 1) * header_.recordLength, current.assign(header_.recordLength, '\0').data(),
                           header_.recordLength);
    if (current[0] == '*') throw FormatError(path_, "record " + std::to_string(id) + " is deleted");
    std::string record = current;
    std::vector<PendingMemo> memos;
    const auto* bytes = reinterpret_cast<const unsigned char*>(current.data());
    // A memo that already holds the value keeps its blocks; only changed memos are appended.
    codec_->encode(row, record.data(), memos, [&](std::size_t field, const db::Value& value) {
        std::vector<std::string> ignored;
        return codec_->decodeOne(field, bytes, id, memo_.get(), ignored) == value;
    }, changed);
    storeMemos(session, {std::move(memos)}, record.data());  // checks every memo before writing
    if (record != current) session.file.writeAt(header_.headerLength + (id - 1) * header_.recordLength, record);
    finishWrite(session, records_);
}

void DbfTable::deleteRecord(RecordId id) {
    WriteSession& session = beginWrite();
    const db::ScopeExit end([this] { endWrite(); });
    if (id == 0 || id > records_) throw FormatError(path_, "there is no record " + std::to_string(id));
    const std::uint64_t at = header_.headerLength + (id - 1) * header_.recordLength;
    char flag = 0;
    session.file.readExact(at, &flag, 1);
    if (flag == '*') return;
    session.file.writeAt(at, "*");
    if (live_) --*live_;
    finishWrite(session, records_);
}

}  // namespace formats::dbase
